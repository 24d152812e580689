// Panel data transfer: each non-empty panel of a side goes out as one block,
// panel-start command, the panel's spool file unchanged, end of panel.

#include <string.h>

#include "rip/core/memory_file.h"
#include "rip/platform/platform.h"
#include "rip/printer/printer.h"
#include "rip/ribbons/ribbons.h"

namespace {

// Sends the spooled image panels of one side and provides the panel-block builder that the overlay
// uses as well. OemSendColorPanelData works out code, heat, start and end for each panel,
// OemBuildPanelStart turns them into text, and OemSendPanelBlock frames command, file and
// terminator under a single header.
const BYTE kEndOfPanel[CMD_END_OF_PANEL_LEN] = {0x1B, 0x00, 0x02, 'c'};

BOOL printing_disabled(const DevMode &dm) { return (dm.dwFeatureCaps & 0x40) && (dm.dwFeatureFlags & 0x40); }

// 'half_panel_end()' - Last field of a half panel: twice the lines by which it
// ends above the printable height, or 0 when it reaches that far.
LONG half_panel_end(const PDEV *pdev, LONG sideCode, LONG panel, LONG leading)
{
    double ratio = 0;
    if (!OemRibbonsGetHalfPanelSupport(&pdev->devmode, sideCode, panel, &ratio))
        return 0;
    // The ratio times the resolution gives the panel's length in lines, truncated. With B = 402,
    // leading = 100 and H = 1000, w is -498 and the field becomes -996.
    LONG B = (LONG)(pdev->devmode.dmYResolution * ratio);
    LONG H = pdev->rcPrintablePx.bottom - pdev->rcPrintablePx.top;
    long long w = (long long)leading + B - H;
    return w < 0 ? OemSaturateLong(2 * w) : 0;
}

} // namespace

extern "C" {

DWORD OemBuildPanelStart(BYTE *pCmd, BYTE bCode, LONG lHeat, LONG lStart, LONG lLast)
{
    DWORD n = 0;
    pCmd[n++] = 0x1B;
    pCmd[n++] = 0x00;
    pCmd[n++] = 0x02;
    pCmd[n++] = 'C';
    pCmd[n++] = bCode;
    const LONG fields[3] = {lHeat, lStart, lLast};
    for (LONG v : fields) {
        pCmd[n++] = ',';
        // LONGToASCII also writes a NUL, which its count leaves out, so the next comma or the
        // semicolon overwrites it. Code 4 with heat 21, start -40 and last 0 reads C4,21,-40,0;
        // after the prefix.
        n += LONGToASCII(v, reinterpret_cast<char *>(pCmd + n));
    }
    pCmd[n++] = ';';
    return n;
}

BOOL OemSendPanelBlock(PDEV *pdev, const BYTE *pCmd, DWORD cbCmd, OemFile *pFile)
{
    DWORD size = OemFileGetSize(pFile);
    // The length must match what follows exactly: a 1000-byte file with a 15-byte command and the
    // 4-byte terminator announces 1019.
    return OemSendHeaderPacket(pdev, PACKET_PANEL, (LONG)(size + cbCmd + CMD_END_OF_PANEL_LEN)) &&
           OemWritePrinterBytes(pdev, pCmd, cbCmd) && OemSendOemFile(pdev, pFile) &&
           OemSendCommandPacket(pdev, PACKET_END_OF_PANEL, kEndOfPanel, sizeof(kEndOfPanel));
}

BOOL OemSendColorPanelData(PDEV *pdev, DWORD dwSide)
{
    const DevMode &dm = pdev->devmode;
    const bool back = dwSide == 1;
    const LONG sideCode = back ? 2 : 1;
    const LONG colorCode = OemRibbonsGetPanelColorCode(&dm, sideCode);
    // Back panels follow the front's in the spool family, so the front's count is the index of the
    // first one.
    const LONG first = back ? OemRibbonsGetPanelCount(&dm, 3, 1, 0) : 0;
    const LONG count = OemRibbonsGetPanelCount(&dm, 65, sideCode, 0);
    const BufFamily &files = pdev->spoolFiles;
    // Counts are -1 for an unknown ribbon, and the sign is checked before the sum is cast to
    // unsigned.
    if (first < 0 || count < 0 || !files.pBuffers || files.count < (DWORD)(first + count)) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    const DWORD *leadingBlanks = back ? pdev->dwLeadingBlankBack : pdev->dwLeadingBlankFront;
    const bool fluorescent = dm.lRibbonType == -1 || dm.lRibbonType == -2;

    for (LONG i = 0; i < count; i++) {
        if (printing_disabled(dm))
            return TRUE;
        auto *file = reinterpret_cast<OemFile *>(files.pBuffers + (size_t)(first + i) * files.elemSize);
        if (OemFileGetSize(file) == 0)
            continue;
        // Fluorescent and K panels both take the resin heat rule.
        LONG panelType = (fluorescent && i == 4) ? 3 : i;
        // Type 4 would select the overlay heat in this query, which is why the fluorescent
        // ribbon's panel 4 is passed as 3.
        LONG heat = OemRibbonsGetPanelHeatCode(&dm, sideCode, panelType);
        // Leading blanks are read for the first five panels only; a later index counts as having
        // none.
        LONG leading = i < 5 ? (LONG)leadingBlanks[i] : 0;
        // Blank lines move the start forward and the offset moves it back, both doubled: 100 blank
        // lines and an offset of 10 give 180.
        LONG start = OemSaturateLong(2LL * leading - 2LL * dm.lOffsetHorizontal);
        LONG last = half_panel_end(pdev, sideCode, i, leading);

        BYTE cmd[CMD_PANEL_START_MAX];
        DWORD len = OemBuildPanelStart(cmd, OemRibbonsGetPanelColorCode2(colorCode, dm.lRibbonType, i), heat,
                                       start, last);
        if (!OemSendPanelBlock(pdev, cmd, len, file))
            return FALSE;
    }
    return TRUE;
}
}
