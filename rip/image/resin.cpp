/*
 * Resin panel halftoning: each dot is first set on or off (clustered ordered
 * dither or error diffusion), then given a dot level from the heat the head
 * keeps around it.
 */
#include "rip/image/image.h"
#include "rip/image/panel_line.h"

using namespace ripimage;

extern "C" {

const BYTE cNewHeatLevelStd[56] = {15, 15, 15, 15, 14, 14, 14, 14, 13, 13, 13, 13, 12, 12, 12, 12,
                                   11, 11, 11, 11, 10, 10, 10, 10, 9,  9,  9,  9,  8,  8,  8,  8,
                                   7,  7,  7,  7,  7,  7,  6,  6,  6,  6,  6,  6,  5,  5,  5,  5,
                                   0,  0,  0,  0,  0,  0,  0,  0};
const BYTE cNewHeatLevelPrm[64] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 14, 14, 14, 14,
                                   13, 13, 13, 12, 12, 12, 12, 12, 11, 11, 11, 11, 11, 11, 11, 11,
                                   10, 10, 10, 10, 10, 10, 10, 10, 9,  9,  9,  9,  9,  9,  9,  8,
                                   8,  8,  8,  8,  8,  8,  8,  8,  0,  0,  0,  0,  0,  0,  0,  0};
const BYTE cNewHeatLevelRw[64] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                                  15, 15, 15, 15, 15, 15, 14, 14, 14, 14, 14, 14, 14, 13, 13, 13,
                                  13, 13, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 11, 11, 11, 11,
                                  11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 10, 10, 10, 10, 10};
const BYTE cNewHeatLevelMet[48] = {15, 15, 15, 14, 14, 14, 14, 13, 13, 13, 13, 13, 12, 12, 12, 12,
                                   12, 12, 11, 11, 11, 11, 11, 11, 11, 10, 10, 10, 10, 10, 10, 9,
                                   9,  9,  9,  9,  9,  9,  9,  9,  8,  8,  8,  8,  8,  8,  8,  8};
const BYTE cNewHeatLevelStdErr[64] = {15, 15, 15, 15, 15, 14, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10,
                                      9,  8,  8,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  6,  6,  6,
                                      6,  6,  6,  6,  6,  6,  6,  6,  5,  5,  5,  5,  5,  5,  5,  5,
                                      5,  5,  5,  5,  5,  5,  5,  5,  0,  0,  0,  0,  0,  0,  0,  0};
const BYTE cNewHeatLevelClrErr[56] = {15, 15, 15, 14, 14, 14, 13, 13, 13, 12, 12, 12, 11, 11, 11, 10,
                                      10, 10, 9,  9,  9,  8,  8,  8,  8,  7,  7,  7,  7,  7,  7,  7,
                                      7,  7,  7,  7,  7,  7,  7,  7,  6,  6,  6,  6,  6,  6,  6,  6,
                                      0,  0,  0,  0,  0,  0,  0,  0};
const BYTE cNewHeatLevelPrmErr[64] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 14, 14, 14, 14,
                                      13, 13, 13, 13, 12, 12, 12, 12, 11, 11, 11, 11, 11, 11, 11, 11,
                                      10, 10, 10, 10, 10, 10, 10, 10, 9,  9,  9,  9,  9,  9,  9,  8,
                                      8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8};
const BYTE cNewHeatLevelMetErr[48] = {15, 15, 15, 15, 15, 15, 15, 15, 14, 14, 14, 14, 14, 14, 14, 14,
                                      13, 13, 13, 13, 12, 12, 12, 12, 12, 12, 11, 11, 11, 11, 11, 11,
                                      11, 10, 10, 10, 10, 10, 10, 9,  9,  9,  9,  9,  9,  9,  9,  9};

} // extern "C"

namespace {

/* S: neighbour heat sum (at most 45); A: running average (at most 31). */
enum HeatMode : BYTE { kModeS, kModeA };

/* Heat table and mode of each halftone, and where the threshold matrix sits, by ribbon. */
struct ResinFacts {
    LONG code;
    const BYTE *ordered;
    HeatMode orderedMode;
    const BYTE *diffused;
    HeatMode diffusedMode;
    DWORD matrixOffset; /* behind the dye dither table on the colour ribbons */
};

constexpr ResinFacts kResinFacts[] = {
    {3, cNewHeatLevelStd, kModeS, cNewHeatLevelStdErr, kModeA, 0},
    {4, cNewHeatLevelPrm, kModeA, cNewHeatLevelPrmErr, kModeA, 0},
    {7, cNewHeatLevelPrm, kModeA, cNewHeatLevelPrmErr, kModeA, 0},
    {5, cOriginalHeatLevel, kModeS, cNewHeatLevelClrErr, kModeA, 0},
    {6, cNewHeatLevelMet, kModeS, cNewHeatLevelMetErr, kModeS, 0},
    {9, cNewHeatLevelRw, kModeA, nullptr, kModeA, 0},
    {0, cNewHeatLevelPrm, kModeA, cNewHeatLevelPrmErr, kModeA, RIP_DYE_DITHER_SIZE},
    {1, cNewHeatLevelPrm, kModeA, cNewHeatLevelPrmErr, kModeA, RIP_DYE_DITHER_SIZE},
    {2, cNewHeatLevelPrm, kModeA, cNewHeatLevelPrmErr, kModeA, RIP_DYE_DITHER_SIZE},
    {-1, cNewHeatLevelPrm, kModeA, cNewHeatLevelPrmErr, kModeA, RIP_DYE_DITHER_SIZE},
    {-2, cNewHeatLevelPrm, kModeA, cNewHeatLevelPrmErr, kModeA, RIP_DYE_DITHER_SIZE},
};

const ResinFacts *findFacts(LONG code)
{
    for (const ResinFacts &f : kResinFacts)
        if (f.code == code)
            return &f;
    return nullptr;
}

/* Heat index of the cell h[0] from its neighbours; nextOn is the look-ahead's verdict. */
inline DWORD resinHeat(HeatMode mode, const BYTE *h, bool nextOn)
{
    DWORD h0 = h[-1] & 31, h1 = h[0] & 31, h2 = h[1] & 31;
    if (mode == kModeS)
        return cPreviousPixelHeat[h0] + cCurrentPixelHeat[h1] + cFollowingPixelHeat[h2] + (nextOn ? 5 : 0);
    return ((((h2 >> 1) + (nextOn ? 16 : 0) + h0) >> 1) + h1) >> 1;
}

/* Heat the first lines of a page add to a dot: the history builds up over eight lines. */
inline DWORD ramp(DWORD line) { return line < 8 ? 2 * line : 16; }

/* Luminance ink of the last pixel seen. */
class LumCache {
public:
    explicit LumCache(const WORD *t) : t_(t) {}
    DWORD get(DWORD px)
    {
        if (px != last_) {
            last_ = px;
            ink_ = luminanceInk(t_, px);
        }
        return ink_;
    }

private:
    const WORD *t_;
    DWORD last_ = 0x00FFFFFF;
    DWORD ink_ = 0;
};

/* What both resin kernels need; null members when a work buffer is missing. */
struct ResinLine {
    BYTE *out = nullptr;
    BYTE *hist = nullptr; /* cell of pixel 0 */
    const WORD *lum = nullptr;

    explicit ResinLine(PDEV *pdev)
    {
        out = panelLine(pdev, 0);
        BYTE *row = historyRow(pdev, 0);
        hist = row ? row + 1 : nullptr;
        lum = reinterpret_cast<const WORD *>(familyBuffer(pdev->luminTblBufs, 0, RIP_LUMIN_SIZE));
    }
    bool ok() const { return out && hist && lum; }
};

} // namespace

extern "C" {

BOOL OemDithrTblGetDataODT(BYTE *pMatrix)
{
    // 32 clusters, each two columns wide and four rows high, filled row by row.
    static constexpr BYTE kClusterRow[32] = {0, 8, 0, 8, 0, 8, 0, 8, 4, 12, 4, 12, 4, 12, 4, 12,
                                             0, 8, 0, 8, 0, 8, 0, 8, 4, 12, 4, 12, 4, 12, 4, 12};
    static constexpr BYTE kClusterCol[32] = {0, 8, 8, 0, 4, 12, 12, 4, 2, 10, 10, 2, 6, 14, 14, 6,
                                             2, 10, 10, 2, 6, 14, 14, 6, 0, 8, 8, 0, 4, 12, 12, 4};
    if (!pMatrix) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    for (DWORD i = 0; i < 256; i++) {
        DWORD e = (i & 15) | ((i >> 3) & 16);
        DWORD d = (i >> 4) & 7;
        DWORD row = kClusterRow[e] + (d >> 1), col = kClusterCol[e] + (d & 1);
        pMatrix[row * 16 + col] = (BYTE)(i == 255 ? 255 : i + 1);
    }
    return 1;
}

void ripResin1ColorOrdered(PDEV *pdev, DWORD *pixels, DWORD count, DWORD margin, DWORD x0, DWORD line)
{
    if (!pdev)
        return;
    const ResinFacts *facts = findFacts(pdev->devmode.lRibbonType);
    if (!facts || !facts->ordered) {
        pdev->pipe.dwCurPLineLen[0] = 0;
        return;
    }
    ResinLine rl(pdev);
    const BYTE *matrix = familyBuffer(pdev->dithrTblBufs, 0, facts->matrixOffset + RIP_THRESHOLD_SIZE);
    if (!pixels || !rl.ok() || !matrix) {
        SetLastError(ERROR_INVALID_DATA);
        pdev->pipe.dwCurPLineLen[0] = 0;
        return;
    }
    const BYTE *mrow = matrix + facts->matrixOffset + (line & 15) * 16;
    const BYTE *table = facts->ordered;
    HeatMode mode = facts->orderedMode;
    // K standard takes no preheat on unprinted dots.
    DWORD lowest = pdev->devmode.lRibbonType == 3 ? 0 : 1;
    DWORD add = ramp(line);

    PanelFill fill(count, margin);
    BYTE *d = PanelFill::begin(rl.out);
    LumCache ink(rl.lum);
    DWORD base = margin + x0;
    DWORD n = fill.pixels;
    for (DWORD x = 0; x < n; x++) {
        BYTE *h = rl.hist + x;
        DWORD p = base + x;
        DWORD v = ink.get(pixels[x]);
        DWORD nextThreshold = mrow[(p + 1) & 15];
        DWORD level;
        if (v >= mrow[p & 15]) {
            DWORD next = x + 1 < n ? ink.get(pixels[x + 1]) : 0;
            bool nextOn = mode == kModeA ? next >= nextThreshold : next != 0;
            DWORD heat = resinHeat(mode, h, nextOn);
            h[0] = (BYTE)(((h[0] & 31) >> 1) + add);
            level = table[heat];
        } else {
            DWORD heat = resinHeat(mode, h, mode == kModeA && v >= nextThreshold);
            h[0] = (BYTE)(h[0] >> 1);
            level = heat <= 14 ? 1 : 0;
        }
        fill.put(d, x, level == 1 ? lowest : level);
    }
    pdev->pipe.dwCurPLineLen[0] = RIP_PLINE_SIZE;
}

void ripResin1ColorErrDiff(PDEV *pdev, DWORD *pixels, DWORD count, DWORD margin, DWORD /*x0*/, DWORD line)
{
    if (!pdev)
        return;
    const ResinFacts *facts = findFacts(pdev->devmode.lRibbonType);
    if (!facts || !facts->diffused) {
        pdev->pipe.dwCurPLineLen[0] = 0;
        return;
    }
    ResinLine rl(pdev);
    SHORT *rowA = reinterpret_cast<SHORT *>(familyBuffer(pdev->errorDifBufs, 0, RIP_ERROR_ROW_SIZE));
    SHORT *rowB = reinterpret_cast<SHORT *>(familyBuffer(pdev->errorDifBufs, 1, RIP_ERROR_ROW_SIZE));
    if (!pixels || !rl.ok() || !rowA || !rowB) {
        SetLastError(ERROR_INVALID_DATA);
        pdev->pipe.dwCurPLineLen[0] = 0;
        return;
    }
    // Two guard elements on the left of each row.
    SHORT *a = rowA + 2, *b = rowB + 2;
    const BYTE *table = facts->diffused;
    HeatMode mode = facts->diffusedMode;
    DWORD add = ramp(line);

    PanelFill fill(count, margin);
    BYTE *d = PanelFill::begin(rl.out);
    LumCache ink(rl.lum);
    DWORD n = fill.pixels;
    LONG c1 = 0, c2 = 0;
    auto acc = [](SHORT &e, LONG v) { e = (SHORT)(e + v); };
    for (LONG x = 0; x < (LONG)n; x++) {
        BYTE *h = rl.hist + x;
        LONG v = (LONG)ink.get(pixels[x]);
        LONG t = v + a[x] / 48;
        bool on = t > 127;
        if (on)
            t -= 255;
        // Jarvis-Judice-Ninke: 7 5 on this line, 3 5 7 5 3 on the next, 1 3 5 3 1 on the one after.
        a[x] = (SHORT)(b[x] + 7 * t);
        b[x] = (SHORT)(5 * t + c1);
        c1 = 3 * t + c2;
        c2 = t;
        acc(a[x + 1], 7 * t);
        acc(a[x + 2], 5 * t);
        acc(a[x - 1], 5 * t);
        acc(a[x - 2], 3 * t);
        acc(b[x + 1], 5 * t);
        acc(b[x + 2], 3 * t);
        acc(b[x - 1], 3 * t);
        acc(b[x - 2], t);

        LONG carried = a[x + 1] / 48;
        DWORD level;
        if (on) {
            LONG next = x + 1 < (LONG)n ? (LONG)ink.get(pixels[x + 1]) : 0;
            DWORD heat = resinHeat(mode, h, next + carried > 127);
            h[0] = (BYTE)(((h[0] & 31) >> 1) + add);
            level = table[heat];
        } else {
            DWORD heat = resinHeat(mode, h, mode == kModeA && v + carried > 127);
            h[0] = (BYTE)(h[0] >> 1);
            level = heat <= 9 ? 1 : 0;
        }
        fill.put(d, (DWORD)x, level);
    }
    pdev->pipe.dwCurPLineLen[0] = RIP_PLINE_SIZE;
}

} // extern "C"
