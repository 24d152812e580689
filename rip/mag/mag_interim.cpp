// Interim magnetic block: the coercivity command and, for an encode-only card,
// the encode-only command; no track is encoded yet.
#include "rip/mag/mag_interim.h"
#include "rip/printer/printer.h"

extern "C" BOOL OemSendMagnetics(PDEV *pdev)
{
    const DevMode &dm = pdev->devmode;
    if (!(dm.dwPageCaps & 0x8000))
        return TRUE;
    if (dm.dwFeatureCaps & 0x80) {
        const BYTE coercivity[] = {0x1B, 0x00, 0x02, (BYTE)((dm.dwFeatureFlags & 0x80) ? 'w' : 'W')};
        if (!OemSendCommandPacket(pdev, PACKET_MAGNETIC, coercivity, sizeof(coercivity)))
            return FALSE;
    }
    if (OemSendSkipGraphics(pdev)) {
        const BYTE encodeOnly[] = {0x1B, 0x00, 0x02, 'i', 0x1B, 0x00, 0x02, 'e'};
        if (!OemSendCommandPacket(pdev, PACKET_MAGNETIC, encodeOnly, sizeof(encodeOnly)))
            return FALSE;
    }
    return TRUE;
}
