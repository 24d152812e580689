// Overlay panel: whole imageable area, or only inside (defined area) or only
// outside (undefined area) the print-area rectangles of the side.

#include <string.h>

#include "rip/core/memory_file.h"
#include "rip/image/compress.h"
#include "rip/image/overlay.h"
#include "rip/image/image.h"
#include "rip/platform/platform.h"
#include "rip/ribbons/ribbons.h"

namespace {

// Builds the overlay panel of one card side as run-length records in that side's spool file. The
// panel's position among the buffers comes from the ribbon's panel counts, and a file that already
// holds data is returned as it is. Otherwise a base line serves the rows no rectangle crosses, a
// mask line is redrawn for the others, and consecutive rows with equal spans share one record.
// Both lines live in the device's line buffers, so a call overwrites what those held.
constexpr DWORD kRects = 5;
constexpr LONG kHeadPositions = 768;
constexpr LONG kHalfHead = 384;
constexpr LONG kLinesPerRecord = 256;
constexpr BYTE kPLineTag = 0x8C;

enum class Area { None, Defined, Undefined };

struct SideBits {
    DWORD full, defined, undefined, overlay;
};
constexpr SideBits kFront = {0x4000, 0x8000, 0x10000, 0x200000};
constexpr SideBits kBack = {0x400000, 0x800000, 0x1000000, 0x20000000};

// Full beats defined, and defined beats undefined. None also covers a missing overlay bit and
// gives the level to the whole imageable area, not a blank panel.
Area area_mode(DWORD flags, const SideBits &b)
{
    if (!(flags & b.overlay) || (flags & b.full))
        return Area::None;
    if (flags & b.defined)
        return Area::Defined;
    if (flags & b.undefined)
        return Area::Undefined;
    return Area::None;
}

// 'put_level()' - Head position p takes the level: low nibbles hold 0..383, high nibbles 384..767.
void put_level(BYTE *line, LONG p, BYTE level)
{
    // Positions past the head are dropped. With level 8, position 400 sets the high nibble of
    // line[18] (2 + 400 - 384) to 8 and keeps its low nibble, which belongs to position 16.
    if (p < 0 || p >= kHeadPositions)
        return;
    BYTE &b = line[2 + (p % kHalfHead)];
    b = p < kHalfHead ? (BYTE)((b & 0xF0) | level) : (BYTE)((b & 0x0F) | (level << 4));
}

void clear_line(BYTE *line)
{
    memset(line, 0, PLINE_LEN);
    line[0] = kPLineTag;
}

OemFile *fail(DWORD err)
{
    SetLastError(err);
    return nullptr;
}

bool same_spans(const RipSpan *a, DWORD na, const RipSpan *b, DWORD nb)
{
    if (na != nb)
        return false;
    for (DWORD i = 0; i < na; i++)
        if (a[i].lStart != b[i].lStart || a[i].lEnd != b[i].lEnd)
            return false;
    return true;
}

} // namespace

extern "C" {

OemFile *ripOverlayData(PDEV *pdev, DWORD dwSide)
{
    const DevMode *dm = &pdev->devmode;
    const bool backOnly = (dm->dwFeatureFlags & 0x2) != 0;
    // With back-only printing side 0 also takes the back's flags and rectangles.
    const bool back = dwSide == 1 || backOnly;

    LONG index;
    if (dwSide == 0 || (dwSide == 1 && backOnly)) {
        index = OemRibbonsGetPanelCount(dm, 65, 1, 0);
    } else if (dwSide == 1) {
        LONG all = OemRibbonsGetPanelCount(dm, 3, 1, 0);
        LONG spooled = OemRibbonsGetPanelCount(dm, 65, 2, 0);
        // Checked before adding, since -1 + 3 would pass as a valid index.
        index = (all < 0 || spooled < 0) ? -1 : all + spooled;
    } else {
        return fail(ERROR_INVALID_DATA);
    }
    const BufFamily &files = pdev->spoolFiles;
    if (index < 0 || (DWORD)index >= files.count || !files.pBuffers)
        return fail(ERROR_INVALID_DATA);
    auto *file = reinterpret_cast<OemFile *>(files.pBuffers + (size_t)index * files.elemSize);
    if (OemFileGetSize(file) != 0)
        return file;

    const BufFamily &lines = pdev->plines;
    if (lines.count < 2 || lines.elemSize < PLINE_LEN || !lines.pBuffers)
        return fail(ERROR_INVALID_DATA);
    BYTE *base = lines.pBuffers;
    BYTE *mask = lines.pBuffers + lines.elemSize;

    const BYTE level = dm->lRibbonType == 9 ? OVERLAY_LEVEL_TYPE9 : OVERLAY_LEVEL;
    const Area area = area_mode(dm->dwPrintAreaFlags, back ? kBack : kFront);
    const RECTL *rects = back ? dm->rcOverlayBack : dm->rcOverlayFront;
    const LONG W = pdev->rcImageablePx.right - pdev->rcImageablePx.left;
    const LONG H = pdev->rcImageablePx.bottom - pdev->rcImageablePx.top;
    const LONG m = (LONG)ripGetMarginWidth(pdev);

    clear_line(base);
    // In defined mode the base stays blank, as rows without a rectangle lie outside the area.
    if (area != Area::Defined)
        for (LONG c = 0; c < W; c++)
            put_level(base, m + c, level);

    // One element more than the rectangles, for the closing span the extraction writes.
    RipSpan spans[kRects + 1];
    RipSpan next[kRects + 1];
    for (LONG y = 0; y < H;) {
        LONG n = 1;
        BYTE *line = base;
        if (area == Area::None) {
            n = H - y < kLinesPerRecord ? H - y : kLinesPerRecord;
        } else {
            DWORD count = ripExtractRectData(spans, rects, kRects, 0, y);
            if (count > 0) {
                line = mask;
                clear_line(mask);
                const bool defined = area == Area::Defined;
                DWORD s = 0;
                for (LONG c = 0; c < W; c++) {
                    // Spans are sorted and disjoint, so s only moves forward; lEnd is exclusive.
                    while (s < count && c >= spans[s].lEnd)
                        s++;
                    bool inside = s < count && c >= spans[s].lStart;
                    if (inside == defined)
                        put_level(mask, m + c, level);
                }
            }
            // For one rectangle over rows 100 to 299 and H = 1000 the runs are 100, 200, 256, 256
            // and 188.
            while (y + n < H && n < kLinesPerRecord) {
                DWORD nc = ripExtractRectData(next, rects, kRects, 0, y + n);
                if (!same_spans(spans, count, next, nc))
                    break;
                n++;
            }
        }
        // Holds the repeats after the first row, so 256 rows fit the byte as 255.
        line[1] = (BYTE)(n - 1);
        DWORD written = 0;
        if (!OemWritePLine(file, line, PLINE_LEN, &written))
            return nullptr;
        y += n;
    }
    return file;
}
}
