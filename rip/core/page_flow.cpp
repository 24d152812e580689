// Document, page and band flow: opens and closes documents and pages on the
// device and turns the surface's band into print lines for the pipeline.

#include <string.h>

#include "rip/core/buffer_families.h"
#include "rip/core/memory_file.h"
#include "rip/image/compress.h"
#include "rip/image/image.h"
#include "rip/image/lanes.h"
#include "rip/image/resin_batch.h"
#include "rip/printer/printer.h"
#include "rip/ribbons/ribbons.h"
#include "rip/core/page_flow.h"
#include "rip/platform/platform.h"

namespace {

// Takes a document from start to end on a validated surface, with bits in dwState deciding which
// call is allowed next. Starting a page whitens the surface and resets the page's buffers; sending
// it walks the band line by line through rasterising, compressing and spooling, then finalises and
// sends the result. OemRasterizeBandLines does the walk for a callback and works out from
// orientation, rotation and mirroring where reading starts and in which direction it goes.
// dwPageCount rises after a successful send, and its parity tells front from back.
constexpr DWORD kMaxPrintWidth = 672;

// A flag whose capability bit is missing counts as off.
bool in_effect(DWORD caps, DWORD flags, DWORD bit) { return (caps & bit) && (flags & bit); }

bool fail(DWORD error)
{
    SetLastError(error);
    return false;
}

} // namespace

extern "C" {

BOOL OemIsDuplexJob(const PDEV *pdev)
{
    // With the capability bit set, every dmDuplex value but 1 counts as duplex, 0 included.
    return (pdev->devmode.dwFeatureCaps & 0x1) && pdev->devmode.dmDuplex != 1;
}

BOOL OemIsBackPage(const PDEV *pdev)
{
    // The count rises only once a page has been sent, so during a page it is that page's
    // zero-based index: 0 is a front, 1 its back.
    return OemIsDuplexJob(pdev) && (pdev->dwPageCount & 1);
}

BOOL OemPageReadOrder(const PDEV *pdev, BOOL backPage, BOOL *pLandscape, BOOL *pRotate, BOOL *pMirror)
{
    const DevMode &dm = pdev->devmode;
    BOOL landscape = (dm.dmFields & 0x1) && dm.dmOrientation == 2;
    BOOL mirror = in_effect(dm.dwPageCaps, dm.dwPageFlags, 0x200);
    BOOL rotateFront = in_effect(dm.dwPageCaps, dm.dwPageFlags, 0x100);
    BOOL rotateBack = in_effect(dm.dwPageCaps, dm.dwPageFlags, 0x40000000);
    BOOL rotate = rotateFront;
    // Without this capability both sides start from the front setting. With it, a duplex job
    // chooses by side and a single-sided job by feature bit 0x2. The portrait inversion below
    // comes last: a duplex portrait job with no rotation flags reads its front unrotated and its
    // back rotated.
    if (dm.dwPageCaps & 0x40000000) {
        if (OemIsDuplexJob(pdev))
            rotate = backPage ? rotateBack : rotateFront;
        else
            rotate = in_effect(dm.dwFeatureCaps, dm.dwFeatureFlags, 0x2) ? rotateBack : rotateFront;
    }
    // A portrait back is printed turned over, so its rotation is the inverse.
    if (backPage && !landscape)
        rotate = !rotate;
    *pLandscape = landscape;
    *pRotate = rotate;
    *pMirror = mirror;
    return TRUE;
}

PDEV *OemValidateSurface(SURFOBJ *pso)
{
    PDEV *pdev = pso ? static_cast<PDEV *>(pso->dhpdev) : nullptr;
    // The null test on pdev comes first and also covers a null pso, so the later tests can
    // dereference both.
    if (!pdev || pdev->pSelf != pdev || pdev->pSelf2 != pdev || pdev->dwSignature != PDEV_SIGNATURE ||
        !pso->pvBits || !pso->pvScan0 || pso->iBitmapFormat != BMF_32BPP || pso->iType != STYPE_BITMAP) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return pdev;
}

BOOL OemStartDoc(SURFOBJ *pso, LPCWSTR, DWORD) { return OemValidateSurface(pso) != nullptr; }
BOOL OemStartPage(SURFOBJ *pso) { return OemValidateSurface(pso) != nullptr; }
BOOL OemEndPage(SURFOBJ *pso) { return OemValidateSurface(pso) != nullptr; }
BOOL OemEndDoc(SURFOBJ *pso) { return OemValidateSurface(pso) != nullptr; }

BOOL DrvStartBanding(SURFOBJ *, POINTL *) { return TRUE; }
BOOL DrvNextBand(SURFOBJ *, POINTL *) { return TRUE; }

BOOL DrvStartDoc(SURFOBJ *pso, LPCWSTR pwszDocName, DWORD dwJobId)
{
    PDEV *pdev = OemValidateSurface(pso);
    if (!pdev)
        return FALSE;
    if (pdev->dwState & PDEV_STATE_DOC_OPEN)
        return fail(ERROR_GEN_FAILURE);

    if (pdev->pszDocName) {
        GlobalFree(pdev->pszDocName);
        pdev->pszDocName = nullptr;
    }
    if (pwszDocName) {
        size_t len = wcslen(pwszDocName);
        pdev->pszDocName = static_cast<LPWSTR>(GlobalAlloc(GMEM_ZEROINIT, (len + 1) * sizeof(WCHAR)));
        if (!pdev->pszDocName)
            return fail(ERROR_OUTOFMEMORY);
        wmemcpy(pdev->pszDocName, pwszDocName, len + 1);
    }
    // A carried-over document keeps the count, so a front already sent (count 1) is followed by
    // its back. The bit is cleared only after OemStartDoc succeeds.
    if (!(pdev->dwState & PDEV_STATE_CARRIED_OVER))
        pdev->dwPageCount = 0;
    if (!OemStartDoc(pso, pwszDocName, dwJobId))
        return FALSE;
    pdev->dwState &= ~PDEV_STATE_CARRIED_OVER;
    pdev->dwState |= PDEV_STATE_DOC_OPEN;
    return TRUE;
}

BOOL DrvStartPage(SURFOBJ *pso)
{
    PDEV *pdev = OemValidateSurface(pso);
    if (!pdev)
        return FALSE;
    if (pdev->dwState & PDEV_STATE_PAGE_OPEN)
        return fail(ERROR_GEN_FAILURE);

    RECTL whole = {0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
    EngEraseSurface(pso, &whole, 0xFFFFFF);
    // The kernels ask again whether the luminance table is the standard one.
    ripimage::luminanceTablesChanged();

    if (!OemSpoolFilesReset(pdev) || !OemErrorDifBufsReset(pdev) || !OemHistoryBufsReset(pdev) ||
        !OemMagTrackBufsReset(pdev) || !OemMetaDataBufsReset(pdev) || !OemPassThruBufsReset(pdev) ||
        !OemCompressInitialize(pdev))
        return FALSE;

    ripimage::ripResinBatchReset(pdev);
    pdev->dwLineNumber = 0;
    // Only the side about to be printed is cleared; the other side's values survive.
    if (OemIsBackPage(pdev))
        memset(pdev->dwLeadingBlankBack, 0, sizeof(pdev->dwLeadingBlankBack));
    else
        memset(pdev->dwLeadingBlankFront, 0, sizeof(pdev->dwLeadingBlankFront));

    if (!OemStartPage(pso))
        return FALSE;
    // Set last, so a start that failed on the way leaves the page closed and can be repeated.
    pdev->dwState |= PDEV_STATE_PAGE_OPEN;
    return TRUE;
}

BOOL OemRasterizeBandLines(SURFOBJ *pso, OEMBANDLINEPROC pfnLine, void *pCtx)
{
    PDEV *pdev = OemValidateSurface(pso);
    if (!pdev)
        return FALSE;

    BOOL L, R, M;
    OemPageReadOrder(pdev, OemIsBackPage(pdev), &L, &R, &M);

    const RECTL &band = pdev->rclBand;
    LONG W = band.right - band.left;
    LONG H = band.bottom - band.top;
    DWORD n = (DWORD)(L ? H : W);
    DWORD m = (DWORD)(L ? W : H);
    // Pixels past the limit are dropped at the far end of the reading direction: a portrait band
    // 700 wide read from the right delivers columns 699 down to 28.
    if (n > kMaxPrintWidth)
        n = kMaxPrintWidth;
    if (n == 0 || m == 0)
        return fail(ERROR_INVALID_DATA);
    // Lines are read from the surface's first row and column on: a band larger than the
    // surface (settings changed after the surface was made) would be read past its end.
    if (W > pso->sizlBitmap.cx || H > pso->sizlBitmap.cy)
        return fail(ERROR_INVALID_DATA);

    DWORD margin = ripGetMarginWidth(pdev);

    // A = start at scan line 0, B = start at the left column, by landscape, rotate, mirror.
    static const bool kStartA[8] = {true, true, false, false, false, true, true, false};
    static const bool kStartB[8] = {true, false, false, true, true, true, false, false};
    // Portrait with nothing set is row 0 and starts at the top left; portrait rotated is row 2 and
    // starts at the bottom right, which turns the page by 180 degrees.
    int row = (L ? 4 : 0) + (R ? 2 : 0) + (M ? 1 : 0);
    bool A = kStartA[row], B = kStartB[row];

    const ptrdiff_t delta = pso->lDelta;
    BYTE *cur = static_cast<BYTE *>(pso->pvBits) + (A ? (1 - (ptrdiff_t)H) * delta : 0) +
                (B ? 0 : 4 * (ptrdiff_t)W - 4);
    ptrdiff_t lineStep, pixelStep;
    bool inPlace;
    if (!L) {
        lineStep = A ? delta : -delta;
        inPlace = B;
        // Used only when the line starts at the right; a line starting at the left is passed on in
        // place.
        pixelStep = -4;
    } else {
        // In landscape a print line is a surface column, so lines lie 4 bytes apart and pixels one
        // scan line apart.
        lineStep = B ? 4 : -4;
        pixelStep = A ? delta : -delta;
        // A column surface read top down is the line as it lies: the caller's to write anew.
        inPlace = W == 1 && pixelStep == 4 && (pdev->dwState & PDEV_STATE_LINE_IN_SURFACE);
    }
    // The copy buffer is needed only when lines are not read in place, and must then hold n
    // pixels, at most 672 * 4 = 2688 bytes.
    if ((!inPlace && !pdev->extractBufs.pBuffers) || !pdev->plines.pBuffers)
        return fail(ERROR_INVALID_DATA);

    DWORD minColor = OemIcmColorTranslateColor(pdev, 0x020202);
    // Raises each of the three colour bytes to at least 2: 0x010300 becomes 0x020302.
    for (int shift = 0; shift < 24; shift += 8)
        if (((minColor >> shift) & 0xFF) < 2)
            minColor = (minColor & ~(0xFFu << shift)) | (2u << shift);
    pdev->dwMinColor = minColor;

    DWORD *copy = reinterpret_cast<DWORD *>(pdev->extractBufs.pBuffers);
    for (DWORD y = 0; y < m; y++, cur += lineStep) {
        DWORD *line;
        if (inPlace) {
            line = reinterpret_cast<DWORD *>(cur);
        } else if (pixelStep == 4) {
            // A step of 4 means scan lines one pixel wide, so the column is contiguous and one
            // block copy takes it.
            memcpy(copy, cur, (size_t)n * 4);
            line = copy;
        } else if (pixelStep == -4) {
            // Right to left along a scan line: a reversed copy, which vectorises.
            const DWORD *src = reinterpret_cast<const DWORD *>(cur);
            // The cast matters: negating the unsigned x would wrap to a huge positive index
            // instead of stepping back.
            for (DWORD x = 0; x < n; x++)
                copy[x] = src[-(ptrdiff_t)x];
            line = copy;
        } else {
            const BYTE *src = cur;
            for (DWORD x = 0; x < n; x++, src += pixelStep)
                memcpy(&copy[x], src, 4);
            line = copy;
        }
        pfnLine(pCtx, pdev, line, n, margin);
        // Raised after the callback, which therefore sees its own line's number. Numbering runs on
        // over repeated calls until DrvStartPage resets it.
        pdev->dwLineNumber++;
    }
    return TRUE;
}

// The rendered panel lines of a print line: compressed, spooled.
static void emit_line(PDEV *pdev)
{
    OemCompressPLine(pdev);
    OemSpoolPLineData(pdev);
}

// One print line through the pipeline: rasterise, compress, spool.  Their
// results do not stop the band.  An error-diffused resin line may wait in the
// page's batch, which emits it in its turn.
static void pipeline_line(void *, PDEV *pdev, DWORD *line, DWORD count, DWORD margin)
{
    // A true result means the batch has taken over emitting the line; emitting it here too would
    // spool it twice.
    if (!ripimage::ripRasterizePLineBatched(pdev, line, count, margin, 0, pdev->dwLineNumber, emit_line))
        emit_line(pdev);
}

BOOL RasterizeBand(SURFOBJ *pso) { return OemRasterizeBandLines(pso, pipeline_line, nullptr); }

BOOL DrvSendPage(SURFOBJ *pso)
{
    PDEV *pdev = OemValidateSurface(pso);
    if (!pdev)
        return FALSE;
    if (!(pdev->dwState & PDEV_STATE_PAGE_OPEN))
        return fail(ERROR_GEN_FAILURE);
    if (!(pdev->dwState & PDEV_STATE_LINES_DELIVERED) && !RasterizeBand(pso))
        return FALSE;
    // Lines still waiting in the batch must be compressed and spooled before compression is
    // finalised.
    ripimage::ripResinBatchFlush(pdev, emit_line);
    if (!OemCompressFinalize(pdev) || !OemEndPage(pso) || !OemSendPage(pso))
        return FALSE;
    // Reached only when every step succeeded. After a failure the page stays open and uncounted,
    // so DrvStartPage refuses a new one while the send can be called again.
    pdev->dwPageCount++;
    pdev->dwState &= ~PDEV_STATE_PAGE_OPEN;
    return TRUE;
}

BOOL DrvEndDoc(SURFOBJ *pso, FLONG /*fl*/)
{
    PDEV *pdev = OemValidateSurface(pso);
    if (!pdev)
        return FALSE;
    if (!(pdev->dwState & PDEV_STATE_DOC_OPEN))
        return fail(ERROR_GEN_FAILURE);

    // A duplex card whose back never came is finished with a blank back.
    if (OemIsDuplexJob(pdev) && (pdev->dwPageCount & 1) && !(pdev->dwState & PDEV_STATE_CARRIED_OVER)) {
        DrvStartPage(pso);
        // Makes DrvSendPage skip rasterising, so no lines are produced for the blank back. Cleared
        // afterwards, or the next page would lose its lines as well.
        pdev->dwState |= PDEV_STATE_LINES_DELIVERED;
        DrvSendPage(pso);
        pdev->dwState &= ~PDEV_STATE_LINES_DELIVERED;
    }
    if (!OemEndDoc(pso))
        return FALSE;
    if (pdev->pszDocName) {
        GlobalFree(pdev->pszDocName);
        pdev->pszDocName = nullptr;
    }
    pdev->dwState &= ~PDEV_STATE_DOC_OPEN;
    return TRUE;
}

// A side is blank when all its spool files are empty; any dwSide but 1 means the front. FALSE also
// reports a bad panel range, told apart by ERROR_INVALID_DATA.
BOOL OemIsPageBlank(PDEV *pdev, DWORD dwSide)
{
    const DevMode *dm = &pdev->devmode;
    LONG first, number;
    if (dwSide == 1) {
        first = OemRibbonsGetPanelCount(dm, 3, 1, 0);
        number = OemRibbonsGetPanelCount(dm, 0xC1, 2, 0);
    } else {
        first = 0;
        number = OemRibbonsGetPanelCount(dm, 0xC1, 1, 0);
    }
    if (first < 0 || number < 0 || pdev->spoolFiles.count < (DWORD)(first + number)) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // With first 4 and number 2, files 4 and 5 are checked, which needs at least 6 spool files.
    // Records lie elemSize bytes apart, so the address is computed in bytes.
    for (LONG i = first; i < first + number; i++)
        if (OemFileGetSize(reinterpret_cast<OemFile *>(pdev->spoolFiles.pBuffers + (size_t)i * pdev->spoolFiles.elemSize)) != 0)
            return FALSE;
    return TRUE;
}

} // extern "C"
