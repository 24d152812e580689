// The overlay block of a side, and the finishing step of a split-ribbon card
// whose front overlay is laid after the back's resin.

#include "rip/core/memory_file.h"
#include "rip/image/overlay.h"
#include "rip/platform/platform.h"
#include "rip/printer/printer.h"
#include "rip/ribbons/ribbons.h"

namespace {

// Sends the overlay of a side as a panel block, or holds it back on a split-ribbon card.
// OemSpecialCMYKORequired is the shared test: while it is true, OemSendOverlay sends nothing for
// sides 0 and 1, and step 3 of OemSendLaminationData flips the card and asks again with 2. Both
// must use the same test, or the overlay would be lost or laid twice.
constexpr BYTE kOverlayCode = '4';
constexpr LONG kOverlayPanelType = 4;
constexpr DWORD kFrontOverlay = 0x400;
constexpr DWORD kBackOverlay = 0x20000000;

} // namespace

extern "C" {

BOOL OemSpecialCMYKORequired(PDEV *pdev)
{
    const DevMode &dm = pdev->devmode;
    return OemRibbonsGetSpecialCMYKOSupport(&dm) && (dm.dwFeatureFlags & 0x4) && (dm.dwFeatureCaps & 0x1) &&
           dm.dmDuplex != 1 && (dm.dwPageFlags & kFrontOverlay) && !(dm.dwPageFlags & kBackOverlay);
}

BOOL OemSendOverlay(PDEV *pdev, DWORD dwWhich)
{
    if (dwWhich > 3) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    const DevMode &dm = pdev->devmode;
    // The low bit picks the side, so 2 is the front again; the higher value only gets past the
    // postponement below.
    const DWORD side = dwWhich & 1;
    if (!(dm.dwPageFlags & (side ? kBackOverlay : kFrontOverlay)))
        return TRUE;
    if (OemRibbonsGetPanelCount(&dm, 2, 3, 0) < 1)
        return TRUE;
    // The front overlay of a split-ribbon card waits for the finishing step.
    if (dwWhich <= 1 && OemSpecialCMYKORequired(pdev))
        return TRUE;
    if ((dm.dwFeatureCaps & 0x40) && (dm.dwFeatureFlags & 0x40))
        return TRUE;

    OemFile *file = ripOverlayData(pdev, side);
    if (!file)
        return FALSE;
    LONG heat = OemRibbonsGetPanelHeatCode(&dm, side ? 2 : 1, kOverlayPanelType);
    BYTE cmd[CMD_PANEL_START_MAX];
    DWORD len = OemBuildPanelStart(cmd, kOverlayCode, heat, OemSaturateLong(-4LL * dm.lOffsetHorizontal), 0);
    return OemSendPanelBlock(pdev, cmd, len, file);
}

LONG OemSendLaminationData(PDEV *pdev, DWORD dwStep)
{
    if (dwStep > 3) {
        SetLastError(ERROR_INVALID_DATA);
        return -1;
    }
    if (dwStep != 3)
        return (LONG)(dwStep & 1);
    // The back was printed last, so the flip must come before the front overlay.
    if (OemSpecialCMYKORequired(pdev) &&
        (!OemSendFlipSide(pdev) || !OemSendOverlay(pdev, 2) || !OemSendTransferImage(pdev, 0)))
        return -1;
    return 0;
}
}
