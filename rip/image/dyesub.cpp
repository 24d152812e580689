/*
 * Dye-sublimation panels: heat-history corrected dye dots through a 4 x 4
 * ordered dither, the black resin dot of the four-colour ribbons, and the
 * smoothing of the history between lines.
 */
#include "rip/image/image.h"
#include "rip/image/panel_line.h"

using namespace ripimage;

extern "C" {

const BYTE cPreviousPixelHeat[32] = {0, 1, 2, 3, 3, 4, 5, 6, 4, 5, 6,  7,  7,  8,  9,  10,
                                     5, 6, 7, 8, 8, 9, 10, 11, 9, 10, 11, 12, 12, 13, 14, 15};
const BYTE cCurrentPixelHeat[32] = {0, 1, 2, 3, 3, 4, 5, 6, 4, 5, 6,  7,  7,  8,  9,  10,
                                    5, 6, 7, 8, 8, 9, 10, 11, 9, 10, 11, 12, 12, 13, 14, 15};
const BYTE cFollowingPixelHeat[32] = {0, 0, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 5, 5, 6,  6,
                                      4, 4, 5, 5, 6, 6, 7, 7, 7, 7, 8, 8, 9, 9, 10, 10};
const BYTE cOriginalHeatLevel[48] = {15, 15, 15, 15, 15, 15, 15, 15, 14, 14, 14, 14, 14, 14, 13, 13,
                                     13, 13, 13, 13, 12, 12, 12, 12, 11, 11, 11, 11, 11, 11, 11, 11,
                                     10, 10, 10, 10, 9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  0,  0};

} // extern "C"

namespace {

/* The dither: a pattern value per cell, and 16 steps of start level and width. */
constexpr BYTE kDitherPattern[16] = {1, 13, 4, 16, 9, 5, 12, 8, 3, 15, 2, 14, 11, 7, 10, 6};
struct DitherStep {
    BYTE start;
    BYTE width;
};
constexpr DitherStep kDitherSteps[16] = {
    {0, 16},   {16, 16},  {32, 16},  {48, 16},  {64, 16},  {80, 16},  {96, 16},  {112, 16},
    {128, 16}, {144, 16}, {160, 16}, {176, 16}, {192, 16}, {208, 16}, {224, 16}, {240, 16},
};

/* Inks of one pixel and its K mark. */
struct Inks {
    DWORD y, m, c, k;
};

/* Inks of the last pixel seen: a run of equal pixels costs one conversion. */
class InkCache {
public:
    explicit InkCache(DWORD pageFlags)
        : autoBlack_((pageFlags & 0x40) != 0), clearColour_((pageFlags & 0xC0) == 0xC0)
    {
    }

    const Inks &get(DWORD px)
    {
        if (px != last_) {
            last_ = px;
            inks_.y = 255 - ((px >> 16) & 0xFF);
            inks_.m = 255 - ((px >> 8) & 0xFF);
            inks_.c = 255 - (px & 0xFF);
            inks_.k = px >> 24;
            // Near-black composite prints better on the resin panel.
            if (autoBlack_ && inks_.y > 244 && inks_.m > 244 && inks_.c > 244) {
                inks_.k = 255;
                if (clearColour_)
                    inks_.y = inks_.m = inks_.c = 0;
            }
        }
        return inks_;
    }

private:
    bool autoBlack_, clearColour_;
    DWORD last_ = 0x00FFFFFF;
    Inks inks_{0, 0, 0, 0};
};

/*
 * One dye dot: the ink less the heat left around the dot (cell h[0], its
 * neighbours h[-1], already this line's, and h[1], the line before's), then
 * the new heat of the cell.  Returns the corrected ink.
 */
inline DWORD dyeDot(BYTE *h, DWORD v)
{
    if (v == 0) {
        if (h[0])
            h[0]--;
        return 0;
    }
    DWORD c = (h[0] + ((h[-1] + h[1]) >> 1)) >> 2;
    h[0] = (BYTE)((h[0] >> 1) + (v >> 2));
    return v < c ? v : v - c;
}

/* Dither cell of head position p on line y: all panels of a pixel share it. */
inline DWORD ditherCell(DWORD p, DWORD y) { return ((p & 3) << 2) | (y & 3); }

/* Sets the lengths of the panels a kernel could not fill: no line for them. */
void noLine(PDEV *pdev, std::initializer_list<DWORD> panels)
{
    SetLastError(ERROR_INVALID_DATA);
    for (DWORD p : panels)
        if (p < RIP_MAX_PANELS)
            pdev->pipe.dwCurPLineLen[p] = 0;
}

} // namespace

extern "C" {

BOOL OemDithrTblGetDataDST(BYTE *pTable)
{
    if (!pTable) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    for (DWORD r = 0; r < 16; r++)
        for (DWORD v = 0; v < 256; v++) {
            DWORD step = 15;
            while (step > 0 && kDitherSteps[step].start > v)
                step--;
            const DitherStep &s = kDitherSteps[step];
            DWORD level = step;
            if (step != 15 && kDitherPattern[r] <= ((v - s.start) * 16) / s.width)
                level++;
            pTable[r * 256 + v] = (BYTE)level;
        }
    return 1;
}

void ripSmoothDyeSubHistory(BYTE *pHistory, DWORD rows)
{
    if (!pHistory)
        return;
    BYTE *scratch = pHistory + (size_t)rows * RIP_HISTORY_ROW;
    for (DWORD r = 0; r < rows; r++) {
        BYTE *row = pHistory + (size_t)r * RIP_HISTORY_ROW;
        memset(scratch, 0, 7);
        memcpy(scratch + 7, row, RIP_MAX_LINE_PIXELS);
        memset(scratch + 7 + RIP_MAX_LINE_PIXELS, 0, 7);
        // Running sum of the 15 bytes centred on byte k.
        DWORD sum = 0;
        for (DWORD i = 0; i < 14; i++)
            sum += scratch[i];
        for (DWORD k = 0; k < RIP_MAX_LINE_PIXELS; k++) {
            sum += scratch[k + 14];
            row[k] = (BYTE)(sum / 15);
            sum -= scratch[k];
        }
    }
}

void ripDyeSub1Color(PDEV *pdev, DWORD *pixels, DWORD count, DWORD margin, DWORD x0, DWORD line)
{
    if (!pdev)
        return;
    BYTE *out = panelLine(pdev, 0);
    BYTE *hist = historyRow(pdev, 1) ? historyRow(pdev, 0) : nullptr;
    const BYTE *dither = familyBuffer(pdev->dithrTblBufs, 0, RIP_DYE_DITHER_SIZE);
    const WORD *lum = reinterpret_cast<const WORD *>(familyBuffer(pdev->luminTblBufs, 0, RIP_LUMIN_SIZE));
    if (!pixels || !out || !hist || !dither || !lum)
        return noLine(pdev, {0});

    PanelFill fill(count, margin);
    BYTE *d = PanelFill::begin(out);
    BYTE *h = hist + 1;
    DWORD last = 0x00FFFFFF, ink = 0;
    DWORD base = margin + x0;
    for (DWORD x = 0; x < fill.pixels; x++) {
        if (pixels[x] != last) {
            last = pixels[x];
            ink = luminanceInk(lum, last);
        }
        const BYTE *cell = dither + ditherCell(base + x, line) * 256;
        fill.put(d, x, cell[dyeDot(h + x, ink)]);
    }
    pdev->pipe.dwCurPLineLen[0] = RIP_PLINE_SIZE;
    ripSmoothDyeSubHistory(hist, 1);
}

void ripDyeSub3Color(PDEV *pdev, DWORD *pixels, DWORD count, DWORD margin, DWORD x0, DWORD line)
{
    if (!pdev)
        return;
    BYTE *out[3] = {panelLine(pdev, 0), panelLine(pdev, 1), panelLine(pdev, 2)};
    BYTE *hist = historyRow(pdev, 3) ? historyRow(pdev, 0) : nullptr;
    const BYTE *dither = familyBuffer(pdev->dithrTblBufs, 0, RIP_DYE_DITHER_SIZE);
    if (!pixels || !out[0] || !out[1] || !out[2] || !hist || !dither)
        return noLine(pdev, {0, 1, 2});

    PanelFill fill(count, margin);
    BYTE *dy = PanelFill::begin(out[0]), *dm = PanelFill::begin(out[1]), *dc = PanelFill::begin(out[2]);
    BYTE *hy = hist + 1, *hm = hy + RIP_HISTORY_ROW, *hc = hm + RIP_HISTORY_ROW;
    InkCache inks(0);
    DWORD base = margin + x0;
    for (DWORD x = 0; x < fill.pixels; x++) {
        const Inks &p = inks.get(pixels[x]);
        const BYTE *cell = dither + ditherCell(base + x, line) * 256;
        fill.put(dy, x, cell[dyeDot(hy + x, p.y)]);
        fill.put(dm, x, cell[dyeDot(hm + x, p.m)]);
        fill.put(dc, x, cell[dyeDot(hc + x, p.c)]);
    }
    for (DWORD i = 0; i < 3; i++)
        pdev->pipe.dwCurPLineLen[i] = RIP_PLINE_SIZE;
    ripSmoothDyeSubHistory(hist, 3);
}

void ripDyeSub4Color(PDEV *pdev, DWORD *pixels, DWORD count, DWORD margin, DWORD x0, DWORD line)
{
    if (!pdev)
        return;
    LONG ribbon = pdev->devmode.lRibbonType;
    // Behind a fluorescent panel the black resin panel is the fifth.
    DWORD kPanel = (ribbon == -1 || ribbon == -2) ? 4 : 3;
    BYTE *out[3] = {panelLine(pdev, 0), panelLine(pdev, 1), panelLine(pdev, 2)};
    BYTE *outK = panelLine(pdev, kPanel);
    BYTE *hist = historyRow(pdev, 4) ? historyRow(pdev, 0) : nullptr;
    const BYTE *dither = familyBuffer(pdev->dithrTblBufs, 0, RIP_DYE_DITHER_SIZE);
    if (!pixels || !out[0] || !out[1] || !out[2] || !outK || !hist || !dither)
        return noLine(pdev, {0, 1, 2, kPanel});

    PanelFill fill(count, margin);
    BYTE *dy = PanelFill::begin(out[0]), *dm = PanelFill::begin(out[1]), *dc = PanelFill::begin(out[2]);
    BYTE *dk = PanelFill::begin(outK);
    BYTE *hy = hist + 1, *hm = hy + RIP_HISTORY_ROW, *hc = hm + RIP_HISTORY_ROW;
    BYTE *hk = hist + 4 * RIP_HISTORY_ROW + 1;
    InkCache inks(pdev->devmode.dwPageFlags);
    DWORD base = margin + x0;
    DWORD n = fill.pixels;
    for (DWORD x = 0; x < n; x++) {
        Inks p = inks.get(pixels[x]);
        const BYTE *cell = dither + ditherCell(base + x, line) * 256;
        fill.put(dy, x, cell[dyeDot(hy + x, p.y)]);
        fill.put(dm, x, cell[dyeDot(hm + x, p.m)]);
        fill.put(dc, x, cell[dyeDot(hc + x, p.c)]);

        BYTE *h = hk + x;
        DWORD heat = cPreviousPixelHeat[h[-1] & 31] + cCurrentPixelHeat[h[0] & 31] + cFollowingPixelHeat[h[1] & 31];
        DWORD level;
        if (p.k) {
            // The looked-ahead pixel's inks and mark decide; the last pixel has no follower.
            Inks held = p;
            if (x + 1 < n) {
                held = inks.get(pixels[x + 1]);
                if (held.k)
                    heat += 5;
            }
            h[0] = (BYTE)(((h[0] & 31) >> 1) + 16);
            level = cOriginalHeatLevel[heat];
            if (held.y | held.m | held.c)
                level = level ? level - 1 : 0;
            else
                level = level > 12 ? 15 : level + 2;
        } else {
            h[0] = (BYTE)(h[0] >> 1);
            level = heat <= ((p.y | p.m | p.c) ? 13u : 23u) ? 1 : 0;
        }
        fill.put(dk, x, level);
    }
    for (DWORD i = 0; i < 3; i++)
        pdev->pipe.dwCurPLineLen[i] = RIP_PLINE_SIZE;
    pdev->pipe.dwCurPLineLen[kPanel] = RIP_PLINE_SIZE;
    ripSmoothDyeSubHistory(hist, 3);
}

} // extern "C"
