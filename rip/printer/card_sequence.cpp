// The command sequence of one card: NUL block, start of page, magnetic block,
// offsets, start of graphics, the sides with their panels and overlays, the
// flip between them, finishing, end of page.

#include "rip/core/page_flow.h"
#include "rip/mag/magnetics.h"
#include "rip/platform/platform.h"
#include "rip/printer/printer.h"
#include "rip/ribbons/ribbons.h"
#include "rip/text/metadata.h"

namespace {

// Turns the finished sides of a card into its printer command stream. OemSendPage drives the rest:
// on a two-sided job it returns early for the front, then after the back it writes the whole card
// once per copy, reading settings from the devmode and panels from the spool files. The smaller
// functions either send one packet or only test a condition, and one that has nothing to send
// reports success. The first failure ends the card at once, and bytes already written stay in the
// stream.
constexpr DWORD kPortInitNulls = 512;
constexpr DWORD kPortInitPiece = 50;
// Four digits of the offset field: the largest shift it can carry.
constexpr LONG kMaxOffsetShift = 9999;

const BYTE kFlip[] = {0x1B, 0x00, 0x02, 'F'};

BOOL fail(DWORD err)
{
    SetLastError(err);
    return FALSE;
}

// 'append_offset()' - ESC 00 02, the letter, and v as an optional minus sign and four digits.
DWORD append_offset(BYTE *p, char letter, LONG v)
{
    DWORD n = 0;
    p[n++] = 0x1B;
    p[n++] = 0x00;
    p[n++] = 0x02;
    p[n++] = (BYTE)letter;
    if (v < 0)
        p[n++] = '-';
    LONG mag = v < 0 ? -v : v;
    // Leading zeros come from formatting 10000 + mag and dropping its first digit.
    char digits[12];
    // The magnitude must not exceed 9999, or the sum would gain a sixth digit. For v = -40 the
    // text is 10040, digits 1 to 4 are 0040, and the field ends in -0040.
    LONGToASCII(10000 + mag, digits);
    for (int k = 1; k <= 4; k++)
        p[n++] = (BYTE)digits[k];
    return n;
}

} // namespace

extern "C" {

BOOL OemSendPortInitNulls(PDEV *pdev)
{
    static const BYTE zeros[kPortInitPiece] = {};
    // The header announces all 512 bytes before any are written, so the pieces below are the body
    // of one packet and must add up to exactly that length.
    if (!OemSendHeaderPacket(pdev, PACKET_PORT_INIT, (LONG)kPortInitNulls))
        return FALSE;
    for (DWORD sent = 0; sent < kPortInitNulls; sent += kPortInitPiece) {
        // Ten full pieces make 500 bytes, and the last one is cut to the remaining 12.
        DWORD n = kPortInitNulls - sent < kPortInitPiece ? kPortInitNulls - sent : kPortInitPiece;
        if (!OemWritePrinterBytes(pdev, zeros, n))
            return FALSE;
    }
    return TRUE;
}

BOOL OemSendStartofPage(PDEV *pdev)
{
    // Room for the longest case: four bytes for the R command and five for X Z. Both travel in one
    // packet.
    BYTE cmd[9];
    DWORD n = 0;
    if (pdev->devmode.lCardSize == 1) {
        const BYTE cr79[] = {0x1B, 0x00, 0x02, 'R'};
        for (BYTE b : cr79)
            cmd[n++] = b;
    }
    const BYTE start[] = {0x1B, 0x00, 0x02, 'X', 'Z'};
    for (BYTE b : start)
        cmd[n++] = b;
    return OemSendCommandPacket(pdev, PACKET_START_OF_PAGE, cmd, n);
}

BOOL OemSendOffsets(PDEV *pdev)
{
    LONG off = pdev->devmode.lOffsetHorizontal;
    if (off == 0)
        return TRUE;
    // Multiplied in 64 bits and clamped before narrowing, so an extreme setting cannot wrap. An
    // offset of 10 gives -40, and one of -3000 gives 12000, which is sent as 9999.
    long long shift = -4LL * off;
    LONG v = (LONG)(shift > kMaxOffsetShift ? kMaxOffsetShift : shift < -kMaxOffsetShift ? -kMaxOffsetShift : shift);
    // Each of the two fields takes at most nine bytes: prefix and letter make four, then a sign
    // and four digits.
    BYTE cmd[2 * 9];
    DWORD n = append_offset(cmd, 'O', v);
    n += append_offset(cmd + n, 'o', v);
    return OemSendCommandPacket(pdev, PACKET_OFFSETS, cmd, n);
}

BOOL OemSendStartofGraphics(PDEV *pdev)
{
    LONG type = OemRibbonsGetTypeCode(&pdev->devmode);
    LONG heat = OemRibbonsGetPrintHeat(&pdev->devmode);
    // Both queries answer -1 for an unknown ribbon. This has to be tested before the casts below,
    // which would turn -1 into the valid-looking byte 0xFF.
    if (type < 0 || heat < 0)
        return fail(ERROR_INVALID_DATA);
    const BYTE cmd[] = {0x1B, 0x00, 0x02, 'J', (BYTE)type, (BYTE)heat};
    return OemSendCommandPacket(pdev, PACKET_START_OF_GRAPHICS, cmd, sizeof(cmd));
}

BOOL OemSendFlipSide(PDEV *pdev)
{
    if (!(pdev->devmode.dwFeatureCaps & 0x1))
        return TRUE;
    return OemSendCommandPacket(pdev, PACKET_SIDE, kFlip, sizeof(kFlip));
}

BOOL OemSendBackSide(PDEV *pdev, DWORD dwSide)
{
    // Only the end of the front (side 0) turns the card; after the back there is no further side
    // to print.
    if (dwSide != 0 || !OemIsDuplexJob(pdev))
        return TRUE;
    return OemSendFlipSide(pdev);
}

BOOL OemSendEndofPage(PDEV *pdev)
{
    const BYTE cmd[] = {0x1B, 0x00, 0x02, 'j'};
    return OemSendCommandPacket(pdev, PACKET_END_OF_PAGE, cmd, sizeof(cmd));
}

BOOL OemSendSkipGraphics(PDEV *pdev)
{
    const DevMode &dm = pdev->devmode;
    // All four conditions must hold; a nonzero lamination side count alone is enough to keep the
    // graphics.
    return (dm.dwPageCaps & 0x10000) && (dm.dwFeatureCaps & 0x40) && (dm.dwFeatureFlags & 0x40) &&
           dm.dwLamSides == 0;
}

BOOL OemSendTransferImage(PDEV *pdev, DWORD dwSide)
{
    const DevMode *dm = &pdev->devmode;
    long long need;
    // The back's panels are stored behind the front's, so checking side 1 needs room for both
    // sides, while side 0 needs only its own panels.
    if (dwSide == 1) {
        LONG front = OemRibbonsGetPanelCount(dm, 67, 1, 0);
        LONG back = OemRibbonsGetPanelCount(dm, 65, 2, 0);
        if (front < 0 || back < 0)
            return fail(ERROR_INVALID_DATA);
        need = (long long)front + back;
    } else {
        LONG front = OemRibbonsGetPanelCount(dm, 65, 1, 0);
        if (front < 0)
            return fail(ERROR_INVALID_DATA);
        need = front;
    }
    // Only the number of spool files is compared; their content is not looked at, and an empty
    // panel file is acceptable.
    if ((long long)pdev->spoolFiles.count < need)
        return fail(ERROR_INVALID_DATA);
    return TRUE;
}

BOOL OemSendPage(SURFOBJ *pso)
{
    PDEV *pdev = OemValidateSurface(pso);
    if (!pdev)
        return FALSE;
    const BOOL duplex = OemIsDuplexJob(pdev);

    // The front of a two-sided card waits in its spool files for the back.
    if (duplex && (pdev->dwPageCount & 1) == 0)
        return TRUE;
    // The tracks are encoded before the first byte of the card: a text the stripe cannot
    // carry exactly fails the card while nothing of it has reached the printer.
    if ((pdev->devmode.dwPageCaps & 0x8000) && !OemMagEncodeData(pdev))
        return FALSE;
    if (pdev->dwPageCount == 0 && !OemSendPortInitNulls(pdev))
        return FALSE;

    const DWORD lastSide = duplex ? 1 : 0;
    for (SHORT copy = 0; copy < pdev->devmode.dmCopies; copy++) {
        if (!OemSendMetaData(pdev) || !OemSendStartofPage(pdev) || !OemSendMagnetics(pdev))
            return FALSE;
        if (OemSendSkipGraphics(pdev))
            continue;
        if (!OemSendOffsets(pdev) || !OemSendStartofGraphics(pdev))
            return FALSE;
        for (DWORD side = 0; side <= lastSide; side++) {
            if (!OemSendColorPanelData(pdev, side) || !OemSendOverlay(pdev, side) ||
                OemSendLaminationData(pdev, side) < 0 || !OemSendTransferImage(pdev, side))
                return FALSE;
            if (duplex && !OemSendBackSide(pdev, side))
                return FALSE;
        }
        if (OemSendLaminationData(pdev, duplex ? 3 : 2) < 0 || !OemSendEndofPage(pdev))
            return FALSE;
    }
    return TRUE;
}
}
