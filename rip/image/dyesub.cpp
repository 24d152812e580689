/*
 * Dye-sublimation panels: heat-history corrected dye dots through a 4 x 4
 * ordered dither, the black resin dot of the four-colour ribbons, and the
 * smoothing of the history between lines.
 */
#include "rip/image/image.h"
#include "rip/image/lanes.h"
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

/* Dither cell of head position p on line y: all panels of a pixel share it. */
inline DWORD ditherCell(DWORD p, DWORD y) { return ((p & 3) << 2) | (y & 3); }

/*
 * Inks of every pixel of a line, a byte row per ink, and the K marks.  Whole
 * rows at once are cheaper than a cache of the last pixel: the loop vectorises.
 */
struct LineInks {
    alignas(32) BYTE y[kLineRow];
    alignas(32) BYTE m[kLineRow];
    alignas(32) BYTE c[kLineRow];
    alignas(32) BYTE k[kLineRow];

    /* Pixels 0..n-1; automatic black moves near-black composite to the resin panel. */
    void load(const DWORD *pixels, DWORD n, DWORD pageFlags)
    {
        const bool autoBlack = (pageFlags & 0x40) != 0, clearColour = (pageFlags & 0xC0) == 0xC0;
        for (DWORD x = 0; x < n; x++) {
            DWORD px = pixels[x];
            BYTE iy = (BYTE)(255 - ((px >> 16) & 0xFF)), im = (BYTE)(255 - ((px >> 8) & 0xFF));
            BYTE ic = (BYTE)(255 - (px & 0xFF)), ik = (BYTE)(px >> 24);
            bool black = autoBlack && iy > 244 && im > 244 && ic > 244;
            bool clear = black && clearColour;
            y[x] = clear ? 0 : iy;
            m[x] = clear ? 0 : im;
            c[x] = clear ? 0 : ic;
            k[x] = black ? 255 : ik;
        }
        // Whole lanes: the pixels past the line are white.
        for (DWORD x = n; x < wholeLanes(n) + kLanes; x++)
            y[x] = m[x] = c[x] = k[x] = 0;
    }
};

/*
 * The dye dots of one panel line: each ink less the heat left around its dot
 * (the cell h[x], its neighbours h[x-1], already this line's, and h[x+1], the
 * line before's), and the new heat of every cell.  A cell's new heat depends
 * on its own ink and heat only, so the new row is made first and the
 * corrections then read it: both loops vectorise.
 */
void dyeRow(BYTE *h, const BYTE *v, DWORD n, BYTE *corrected)
{
    const DWORD w = wholeLanes(n);
    // fresh[0] is the left guard, fresh[1 + x] the new heat of cell x.
    alignas(16) BYTE old[kLineRow], fresh[kLineRow];
    memcpy(old, h, w + 1);
    fresh[0] = h[-1];
    for (DWORD x = 0; x < w; x += kLanes) {
        Lanes o = load(old + x), iv = load(v + x);
        Lanes cooled = o + (Lanes)(o != 0);
        store(fresh + 1 + x, select((Lanes)(iv != 0), (o >> 1) + (iv >> 2), cooled));
    }
    memcpy(h, fresh + 1, n);
    for (DWORD x = 0; x < w; x += kLanes) {
        Lanes o = load(old + x), iv = load(v + x);
        Lanes c = quarter(o, half(load(fresh + x), load(old + x + 1)));
        store(corrected + x, select((Lanes)(iv >= c), iv - c, iv));
    }
}

/* Dot levels of corrected inks through the dither: cell[j] serves the pixels x with x & 3 == j. */
void ditherRow(const BYTE *dither, DWORD base, DWORD line, const BYTE *corrected, DWORD n, BYTE *level)
{
    const BYTE *cell[4];
    for (DWORD j = 0; j < 4; j++)
        cell[j] = dither + ditherCell(base + j, line) * 256;
    DWORD x = 0;
    for (; x + 4 <= n; x += 4) {
        level[x] = cell[0][corrected[x]];
        level[x + 1] = cell[1][corrected[x + 1]];
        level[x + 2] = cell[2][corrected[x + 2]];
        level[x + 3] = cell[3][corrected[x + 3]];
    }
    for (; x < n; x++)
        level[x] = cell[x & 3][corrected[x]];
}

/* One dye panel: history row h (cell of pixel 0) and inks v into the panel line `out`. */
void dyePanel(const PanelFill &fill, BYTE *out, BYTE *h, const BYTE *v, const BYTE *dither, DWORD base,
              DWORD line)
{
    alignas(32) BYTE corrected[kLineRow], level[kLineRow];
    dyeRow(h, v, fill.pixels, corrected);
    ditherRow(dither, base, line, corrected, fill.pixels, level);
    fill.store(out, level);
}

/*
 * The black resin dots of the four-colour ribbons from the K marks (history
 * row h, cell of pixel 0).  A cell's new heat depends on its own mark and
 * heat only, so the new row is made first; the heat sums then read this
 * line's left neighbour and the line before's right one.
 */
void resinKRow(const PanelFill &fill, BYTE *out, BYTE *h, const LineInks &in)
{
    const DWORD n = fill.pixels, w = wholeLanes(n);
    alignas(16) BYTE old[kLineRow], fresh[kLineRow], level[kLineRow];
    memcpy(old, h, w + 1);
    fresh[0] = h[-1];
    for (DWORD x = 0; x < w; x += kLanes) {
        Lanes o = load(old + x);
        store(fresh + 1 + x, select((Lanes)(load(in.k + x) != 0), ((o & 31) >> 1) + 16, o >> 1));
    }
    memcpy(h, fresh + 1, n);
    const BYTE *left = fresh;
    for (DWORD x = 0; x < n; x++) {
        DWORD heat = cPreviousPixelHeat[left[x] & 31] + cCurrentPixelHeat[old[x] & 31] +
                     cFollowingPixelHeat[old[x + 1] & 31];
        DWORD inked = in.y[x] | in.m[x] | in.c[x];
        DWORD lv;
        if (in.k[x]) {
            // The looked-ahead pixel's inks and mark decide; the last pixel has no follower.
            if (x + 1 < n) {
                if (in.k[x + 1])
                    heat += 5;
                inked = in.y[x + 1] | in.m[x + 1] | in.c[x + 1];
            }
            lv = cOriginalHeatLevel[heat];
            if (inked)
                lv = lv ? lv - 1 : 0;
            else
                lv = lv > 12 ? 15 : lv + 2;
        } else {
            lv = heat <= (inked ? 13u : 23u) ? 1 : 0;
        }
        level[x] = (BYTE)lv;
    }
    fill.store(out, level);
}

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
    constexpr DWORD kPad = 7, kSpan = RIP_MAX_LINE_PIXELS + 2 * kPad;
    BYTE *scratch = pHistory + (size_t)rows * RIP_HISTORY_ROW;
    for (DWORD r = 0; r < rows; r++) {
        BYTE *row = pHistory + (size_t)r * RIP_HISTORY_ROW;
        memset(scratch, 0, kPad);
        memcpy(scratch + kPad, row, RIP_MAX_LINE_PIXELS);
        memset(scratch + kPad + RIP_MAX_LINE_PIXELS, 0, kPad);
        // The 15 bytes centred on byte k as sums of 8, 4, 2 and 1: a few vector adds a byte.
        alignas(32) WORD s2[kSpan], s4[kSpan], s8[kSpan];
        for (DWORD i = 0; i + 1 < kSpan; i++)
            s2[i] = (WORD)(scratch[i] + scratch[i + 1]);
        for (DWORD i = 0; i + 3 < kSpan; i++)
            s4[i] = (WORD)(s2[i] + s2[i + 2]);
        for (DWORD i = 0; i + 7 < kSpan; i++)
            s8[i] = (WORD)(s4[i] + s4[i + 4]);
        for (DWORD k = 0; k < RIP_MAX_LINE_PIXELS; k++)
            row[k] = (BYTE)((WORD)(s8[k] + s4[k + 8] + s2[k + 12] + scratch[k + 14]) / 15);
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
    alignas(32) BYTE ink[kLineRow];
    for (DWORD x = 0; x < fill.pixels; x++)
        ink[x] = (BYTE)luminanceInk(lum, pixels[x]);
    memset(ink + fill.pixels, 0, kLineRow - fill.pixels);
    dyePanel(fill, out, hist + 1, ink, dither, margin + x0, line);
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
    LineInks in;
    in.load(pixels, fill.pixels, 0);
    const DWORD base = margin + x0;
    const BYTE *ink[3] = {in.y, in.m, in.c};
    for (DWORD i = 0; i < 3; i++) {
        dyePanel(fill, out[i], hist + 1 + i * RIP_HISTORY_ROW, ink[i], dither, base, line);
        pdev->pipe.dwCurPLineLen[i] = RIP_PLINE_SIZE;
    }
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
    LineInks in;
    in.load(pixels, fill.pixels, pdev->devmode.dwPageFlags);
    const DWORD base = margin + x0;
    const BYTE *ink[3] = {in.y, in.m, in.c};
    for (DWORD i = 0; i < 3; i++) {
        dyePanel(fill, out[i], hist + 1 + i * RIP_HISTORY_ROW, ink[i], dither, base, line);
        pdev->pipe.dwCurPLineLen[i] = RIP_PLINE_SIZE;
    }
    resinKRow(fill, outK, hist + 4 * RIP_HISTORY_ROW + 1, in);
    pdev->pipe.dwCurPLineLen[kPanel] = RIP_PLINE_SIZE;
    ripSmoothDyeSubHistory(hist, 3);
}

} // extern "C"
