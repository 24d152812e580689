/*
 * Print-line rasterization: print-area clipping, colour matching and the
 * choice of panel kernels by ribbon, side and split ribbon.
 */
#include <stdint.h>

#include "rip/image/image.h"
#include "rip/image/panel_line.h"
#include "rip/image/resin_batch.h"
#include "rip/ribbons/ribbons.h"

using namespace ripimage;

namespace {

enum KernelPath : BYTE {
    kPathResin,     /* resin kernel of the resin-dither setting, panel 0 */
    kPathDye3,      /* yellow, magenta, cyan */
    kPathKPanelDye4, /* K-panel marking, then dye panels and black resin */
    kPathDye1,      /* black dye of the BO ribbon */
};

/* Kernels of one ribbon: split ribbon on an odd page, split on an even page, not split. */
struct RibbonDispatch {
    LONG code;
    KernelPath splitOdd;
    KernelPath splitEven;
    KernelPath notSplit;
};

constexpr RibbonDispatch kDispatch[] = {
    {0, kPathResin, kPathDye3, kPathKPanelDye4},
    {1, kPathResin, kPathDye3, kPathKPanelDye4},
    {-1, kPathResin, kPathDye3, kPathKPanelDye4},
    {2, kPathResin, kPathKPanelDye4, kPathKPanelDye4},
    {-2, kPathResin, kPathKPanelDye4, kPathKPanelDye4},
    {3, kPathResin, kPathResin, kPathResin},
    {4, kPathResin, kPathResin, kPathResin},
    {5, kPathResin, kPathResin, kPathResin},
    {6, kPathResin, kPathResin, kPathResin},
    {7, kPathResin, kPathResin, kPathResin},
    {9, kPathResin, kPathResin, kPathResin},
    {8, kPathDye1, kPathDye1, kPathDye1},
};

const RibbonDispatch *findDispatch(LONG code)
{
    for (const RibbonDispatch &d : kDispatch)
        if (d.code == code)
            return &d;
    return nullptr;
}

/* Print-area bits of one side of dwPrintAreaFlags. */
struct AreaBits {
    DWORD full, defined, undefined, print;
};
constexpr AreaBits kPrintAreaBits[2] = {
    {0x4000, 0x8000, 0x10000, 0x100000},         /* front */
    {0x400000, 0x800000, 0x1000000, 0x10000000}, /* back */
};

constexpr DWORD kWhite = 0x00FFFFFF;

/* A line column of a span: left of the line is 0, beyond the 32-bit range its end. */
LONG spanColumn(int64_t column)
{
    return column < 0 ? 0 : column > INT32_MAX ? INT32_MAX : (LONG)column;
}

} // namespace

extern "C" {

DWORD ripGetMarginWidth(PDEV *pdev)
{
    // 672 + 96 - 17: the head is wider than the widest line and its first 17 positions sit off the card.
    // The offset is stored unchecked from the job: sum in 64 bits so it cannot wrap.
    int64_t m = 751 - (int64_t)pdev->szlPaperPx.cx + pdev->rcImageablePx.left + pdev->devmode.lOffsetVertical;
    if (m < 0)
        return 0;
    return m > RIP_MAX_LINE_PIXELS ? RIP_MAX_LINE_PIXELS : (DWORD)m;
}

DWORD ripExtractRectData(RipSpan *spans, const RECTL *rects, DWORD rectCount, LONG x, LONG y)
{
    DWORD n = 0;
    for (DWORD i = 0; i < rectCount; i++) {
        const RECTL &r = rects[i];
        if (r.top <= y && y < r.bottom && r.left < r.right && r.right > x) {
            // Rectangles come from job options and may lie anywhere in 32 bits: a span
            // further off than the 32-bit range is as far past the line as the range's end.
            spans[n].lStart = spanColumn((int64_t)r.left - x);
            spans[n].lEnd = spanColumn((int64_t)r.right - x);
            n++;
        }
    }
    for (DWORD pass = 1; pass < n; pass++)
        for (DWORD i = 0; i + pass < n; i++)
            if (spans[i].lStart > spans[i + 1].lStart) {
                RipSpan t = spans[i];
                spans[i] = spans[i + 1];
                spans[i + 1] = t;
            }
    DWORD i = 0;
    while (i + 1 < n) {
        if (spans[i].lEnd >= spans[i + 1].lStart) {
            if (spans[i + 1].lEnd > spans[i].lEnd)
                spans[i].lEnd = spans[i + 1].lEnd;
            for (DWORD j = i + 1; j + 1 < n; j++)
                spans[j] = spans[j + 1];
            n--;
        } else {
            i++;
        }
    }
    spans[n].lStart = 0;
    spans[n].lEnd = 0;
    return n;
}

void ripDoDefinedPrintArea(PDEV *pdev, DWORD *pixels, DWORD count, DWORD x0, DWORD line)
{
    if (!pdev || !pixels)
        return;
    const DevMode &dm = pdev->devmode;
    bool back = isBackLine(pdev);
    const AreaBits &bits = kPrintAreaBits[back];
    DWORD f = dm.dwPrintAreaFlags;
    if (!(f & bits.print) || (f & bits.full))
        return;
    bool defined = (f & bits.defined) != 0;
    if (!defined && !(f & bits.undefined))
        return;

    RipSpan spans[6];
    LONG x = (LONG)x0 + pdev->rcImageablePx.left;
    LONG y = (LONG)line + pdev->rcImageablePx.top;
    DWORD n = ripExtractRectData(spans, back ? dm.rcOverlayBack : dm.rcOverlayFront, 5, x, y);
    forEachRange(spans, n, (LONG)count, !defined, [&](LONG start, LONG end) {
        for (LONG i = start; i < end; i++)
            pixels[i] = kWhite;
    });
}

void ripDoFSMColorTransform(DWORD *pixels, DWORD count)
{
    if (!pixels)
        return;
    DWORD lastIn = kWhite, lastOut = kWhite;
    for (DWORD i = 0; i < count; i++) {
        DWORD px = pixels[i];
        if (px == lastIn) {
            pixels[i] = lastOut;
            continue;
        }
        lastIn = px;
        if ((px & 0xFFFFFF) != 0xFFFFFF) {
            LONG c0 = 255 - (LONG)(px & 0xFF);
            LONG c1 = 255 - (LONG)((px >> 8) & 0xFF);
            LONG c2 = 255 - (LONG)((px >> 16) & 0xFF);
            LONG m12 = c1 < c2 ? c1 : c2;
            LONG m02 = c0 < c2 ? c0 : c2;
            LONG k = c0 < m12 ? c0 : m12;
            LONG n2 = (56 * c2 + 28 * c0 + 4 * m12 - 24 * m02) / 64;
            LONG n1 = (60 * c1 - 4 * m12 + 8 * k) / 64;
            LONG n0 = (44 * c0 + 20 * c1 - 20 * m12 + 24 * k - 4 * m02) / 64;
            px = (px & 0xFF000000u) | (DWORD)(255 - n0) | ((DWORD)(255 - n1) << 8) | ((DWORD)(255 - n2) << 16);
        }
        lastOut = px;
        pixels[i] = px;
    }
}

} // extern "C"

namespace {

/* OemRasterizePLine; with emit, an error-diffused resin line may go into the page's batch (*taken),
   and any other line emits the batch before it is rendered. */
BOOL rasterizeLine(PDEV *pdev, DWORD *pixels, DWORD count, DWORD margin, DWORD x0, DWORD line, RipLineEmit emit,
                   bool *taken)
{
    *taken = false;
    if (!pdev || !pixels) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    const DevMode &dm = pdev->devmode;
    if (dm.dwFeatureFlags & 0x40) {
        if (emit)
            ripResinBatchFlush(pdev, emit);
        return TRUE;
    }
    if (count > RIP_MAX_LINE_PIXELS)
        count = RIP_MAX_LINE_PIXELS;

    ripDoDefinedPrintArea(pdev, pixels, count, x0, line);

    bool colour = OemRibbonsGetColorSupport(&dm, RIBBON_SIDE_OF_PAGE, pdev->dwPageCount) > 0;
    if (colour && dm.dwColorMatching == 1)
        OemFAColorTransform(pdev, familyBuffer(pdev->faColorBufs, 0, RIP_FACOLOR_SIZE), pixels, count);
    else if (colour && dm.dwColorMatching == 2)
        ripDoFSMColorTransform(pixels, count);

    const RibbonDispatch *d = findDispatch(dm.lRibbonType);
    bool split = (dm.dwFeatureFlags & 0x4) && dm.dmDuplex != 1;
    KernelPath path = !d ? kPathResin : !split ? d->notSplit : (pdev->dwPageCount & 1) ? d->splitOdd : d->splitEven;
    bool diffused = d && path == kPathResin && dm.dwResinDither == 1;
    if (emit && !diffused)
        ripResinBatchFlush(pdev, emit);
    if (!d) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    switch (path) {
    case kPathResin:
        if (diffused && emit && ripResinBatchTake(pdev, pixels, count, margin, line, emit))
            *taken = true;
        else if (diffused)
            ripResin1ColorErrDiff(pdev, pixels, count, margin, x0, line);
        else
            ripResin1ColorOrdered(pdev, pixels, count, margin, x0, line);
        break;
    case kPathDye3:
        ripDyeSub3Color(pdev, pixels, count, margin, x0, line);
        break;
    case kPathKPanelDye4:
        ripDoKPanelGraphics(pdev, pixels, count, x0, line);
        ripDyeSub4Color(pdev, pixels, count, margin, x0, line);
        break;
    case kPathDye1:
        ripDyeSub1Color(pdev, pixels, count, margin, x0, line);
        break;
    }
    return TRUE;
}

} // namespace

extern "C" BOOL OemRasterizePLine(PDEV *pdev, DWORD *pixels, DWORD count, DWORD margin, DWORD x0, DWORD line)
{
    bool taken;
    return rasterizeLine(pdev, pixels, count, margin, x0, line, nullptr, &taken);
}

bool ripimage::ripRasterizePLineBatched(PDEV *pdev, DWORD *pixels, DWORD count, DWORD margin, DWORD x0, DWORD line,
                                        RipLineEmit emit)
{
    bool taken;
    rasterizeLine(pdev, pixels, count, margin, x0, line, emit, &taken);
    return taken;
}
