/*
 * Colour adjustment tables: the built-in colour-adjustment records and curve
 * table, the tables of algebraic colour matching built from them, and the
 * luminance table of the monochrome kernels.
 */
#include "rip/image/image.h"
#include "rip/image/lanes.h"
#include "rip/image/panel_line.h"
#include "rip/platform/resources.h"

using namespace ripimage;

/* Resources are byte images of little-endian 16-bit values. */
#define W(v) (BYTE)((v) & 0xFF), (BYTE)(((v) >> 8) & 0xFF)
// Lays a record out as thirteen little-endian words: the ribbon code, then four A, four B and four
// D values in the order yellow, magenta, cyan, black. A negative code survives the byte split: -1
// is stored as FF FF and reads back as -1 through the SHORT cast.
#define FAREC(code, a0, a1, a2, a3, b0, b1, b2, b3, d0, d1, d2, d3) \
    W(code), W(a0), W(a1), W(a2), W(a3), W(b0), W(b1), W(b2), W(b3), W(d0), W(d1), W(d2), W(d3)
// A and B add up to 128 for each colour ink, so full ink in a grey pixel stays full: 255 * 116 +
// 255 * 12 = 32640, and 32640 >> 7 = 255. The zeros for black give it all-zero tables.
#define FACOLOUR(code) FAREC(code, 116, 100, 96, 0, 12, 28, 32, 0, 18, 14, 8, 0)
#define FAMONO(code) FAREC(code, 128, 128, 128, 0, 0, 0, 0, 0, 50, 50, 50, 0)

extern "C" {

const BYTE gFAColor[RIP_FACOLOR_RECORDS * RIP_FACOLOR_RECORD_SIZE] = {
    FACOLOUR(0), FACOLOUR(1), FACOLOUR(2), FACOLOUR(-1), FACOLOUR(-2), FACOLOUR(-3), FACOLOUR(-6),
    FAMONO(3),   FAMONO(4),   FAMONO(5),   FAMONO(6),    FAMONO(7),    FAMONO(8),    FAMONO(-7),
};

/* curve[i] = 255 * (i / 255)^3, rounded. */
const BYTE gCurveTable[512] = {
    W(0), W(0), W(0), W(0), W(0), W(0), W(0), W(0), W(0), W(0), W(0), W(0), W(0), W(0), W(0), W(0),
    W(0), W(0), W(0), W(0), W(0), W(0), W(0), W(0), W(0), W(0), W(0), W(0), W(0), W(0), W(0), W(0),
    W(1), W(1), W(1), W(1), W(1), W(1), W(1), W(1), W(1), W(1), W(1), W(1), W(1), W(1), W(1), W(2),
    W(2), W(2), W(2), W(2), W(2), W(2), W(2), W(3), W(3), W(3), W(3), W(3), W(3), W(3), W(4), W(4),
    W(4), W(4), W(4), W(5), W(5), W(5), W(5), W(6), W(6), W(6), W(6), W(6), W(7), W(7), W(7), W(8),
    W(8), W(8), W(8), W(9), W(9), W(9), W(10), W(10), W(10), W(11), W(11), W(12), W(12), W(12), W(13), W(13),
    W(14), W(14), W(14), W(15), W(15), W(16), W(16), W(17), W(17), W(18), W(18), W(19), W(19), W(20), W(20), W(21),
    W(22), W(22), W(23), W(23), W(24), W(25), W(25), W(26), W(27), W(27), W(28), W(29), W(29), W(30), W(31), W(32),
    W(32), W(33), W(34), W(35), W(35), W(36), W(37), W(38), W(39), W(40), W(40), W(41), W(42), W(43), W(44), W(45),
    W(46), W(47), W(48), W(49), W(50), W(51), W(52), W(53), W(54), W(55), W(56), W(57), W(58), W(60), W(61), W(62),
    W(63), W(64), W(65), W(67), W(68), W(69), W(70), W(72), W(73), W(74), W(76), W(77), W(78), W(80), W(81), W(82),
    W(84), W(85), W(87), W(88), W(90), W(91), W(93), W(94), W(96), W(97), W(99), W(101), W(102), W(104), W(105), W(107),
    W(109), W(111), W(112), W(114), W(116), W(118), W(119), W(121), W(123), W(125), W(127), W(129), W(131), W(132), W(134), W(136),
    W(138), W(140), W(142), W(144), W(147), W(149), W(151), W(153), W(155), W(157), W(159), W(162), W(164), W(166), W(168), W(171),
    W(173), W(175), W(178), W(180), W(182), W(185), W(187), W(190), W(192), W(195), W(197), W(200), W(202), W(205), W(207), W(210),
    W(213), W(215), W(218), W(221), W(223), W(226), W(229), W(232), W(235), W(237), W(240), W(243), W(246), W(249), W(252), W(255),
};

} // extern "C"

#undef FAMONO
#undef FACOLOUR
#undef FAREC
#undef W

namespace {

/* Values of a colour-adjustment record. */
enum { kCode = 0, kA = 1, kB = 5, kD = 9 };
/* Tables of one channel in the 6144-byte buffer: linear, curve, balance. */
enum { kL = 0, kQ = 1, kR = 2 };
constexpr DWORD kChannels = 4; /* yellow, magenta, cyan, black */

// Both ends count as in range; a setting outside leaves the record's values as they are.
inline bool inRange(SHORT v) { return v >= -50 && v <= 50; }

// Each channel holds three tables of 256 words in a row, so the balance table of cyan (channel 2)
// starts at word (2 * 3 + 2) * 256 = 2048. The buffer must hold all 6144 bytes; nothing here
// checks it.
inline WORD *table(BYTE *tables, DWORD channel, DWORD kind)
{
    return reinterpret_cast<WORD *>(tables) + (channel * 3 + kind) * 256;
}

inline const WORD *table(const BYTE *tables, DWORD channel, DWORD kind)
{
    return reinterpret_cast<const WORD *>(tables) + (channel * 3 + kind) * 256;
}

/* 0 below zero, 255 from 32768 on, else the sum scaled down by 128. */
inline DWORD clip(LONG s)
{
    if (s < 0)
        return 0;
    // The bound is needed because 32768 >> 7 is 256, one more than a byte holds, while 32767 >> 7
    // is still 255.
    return s >= 32768 ? 255 : (DWORD)(s >> 7);
}

} // namespace

extern "C" {

// Works the user's settings into a record in place, so the caller passes its own copy. Black, the
// fourth value of each group, is left alone.
BOOL OemFAColorMergeColorData(SHORT *rec, const DevMode *pdm)
{
    const KavriColorData &cd = pdm->colorData;
    if (inRange(cd.sContrast))
        for (int ch = 0; ch < 3; ch++)
            rec[kA + ch] = (SHORT)(cd.sContrast - rec[kB + ch] + 128);
    // Gamma moves weight between the straight line and the curve while A + B stays the same: +10
    // turns 116 and 12 into 106 and 22.
    if (inRange(cd.sGamma))
        for (int ch = 0; ch < 3; ch++) {
            rec[kB + ch] = (SHORT)(rec[kB + ch] + cd.sGamma);
            rec[kA + ch] = (SHORT)(rec[kA + ch] - cd.sGamma);
        }
    const SHORT balance[3] = {cd.sYellowBalance, cd.sMagentaBalance, cd.sCyanBalance};
    // A balance replaces the record's D instead of adding to it: 10 gives 40, whatever was there.
    for (int ch = 0; ch < 3; ch++)
        if (inRange(balance[ch]))
            rec[kD + ch] = (SHORT)(50 - balance[ch]);
    return 1;
}

// Picks the record for the ribbon type, merges the settings and multiplies the values out into
// per-channel tables for OemFAColorTransform. On failure pTables is not written.
BOOL OemFAColorGetData(PDEV *pdev, BYTE *pTables)
{
    ULONG recSize = 0, curveSize = 0;
    const BYTE *recs = static_cast<const BYTE *>(EngFindResource(pdev ? pdev->hModule : nullptr, RES_FACOLOR, 0, &recSize));
    const BYTE *curveBytes = static_cast<const BYTE *>(EngFindResource(pdev ? pdev->hModule : nullptr, RES_CURVETABLE, 0, &curveSize));
    if (!pdev || !pTables || !recs || !curveBytes || curveSize < 512) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    SHORT rec[RIP_FACOLOR_RECORD_VALUES];
    bool found = false;
    // The first matching code wins, and an incomplete record at the end is never read.
    for (ULONG off = 0; !found && off + RIP_FACOLOR_RECORD_SIZE <= recSize; off += RIP_FACOLOR_RECORD_SIZE) {
        if ((SHORT)readLE16(recs + off) != pdev->devmode.lRibbonType)
            continue;
        for (int v = 0; v < RIP_FACOLOR_RECORD_VALUES; v++)
            rec[v] = (SHORT)readLE16(recs + off + 2 * v);
        found = true;
    }
    if (!found) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    OemFAColorMergeColorData(rec, &pdev->devmode);

    for (DWORD ch = 0; ch < kChannels; ch++) {
        WORD *L = table(pTables, ch, kL), *Q = table(pTables, ch, kQ), *R = table(pTables, ch, kR);
        LONG a = rec[kA + ch], b = rec[kB + ch], d = rec[kD + ch];
        for (LONG p = 0; p < 256; p++) {
            LONG c = readLE16(curveBytes + 2 * p);
            // A * p can pass 32767 (216 * 255 = 55080), so this table is read back unsigned; the
            // curve table can go negative after a gamma change and is read back as SHORT.
            L[p] = (WORD)(a * p);
            // Black follows a steeper curve: roughly the curve squared.
            Q[p] = ch == 3 ? (WORD)(SHORT)((c * (c + 1) * b) >> 8) : (WORD)(SHORT)(c * b);
            R[p] = (WORD)(SHORT)(c * d);
        }
    }
    return TRUE;
}

// Rewrites the pixels in place: yellow comes from bits 16 to 23, magenta from bits 8 to 15, cyan
// from the low byte, and black is the top byte.
BOOL OemFAColorTransform(PDEV *, const BYTE *pTables, DWORD *pixels, DWORD count)
{
    if (!pTables || !pixels) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    const WORD *L[kChannels], *Q[kChannels], *R[kChannels];
    for (DWORD ch = 0; ch < kChannels; ch++) {
        L[ch] = table(pTables, ch, kL);
        Q[ch] = table(pTables, ch, kQ);
        R[ch] = table(pTables, ch, kR);
    }
    // The balance is taken off only the part of an ink above the grey share k, so greys keep their
    // ink. With A 116, B 12 and D 18, v = 255 and k = 0 give 29580 + 3060 - 4590 = 28050, and >> 7
    // makes 219.
    auto ink = [&](DWORD ch, LONG v, LONG k) {
        return clip((LONG)L[ch][v] + (SHORT)Q[ch][v] - (SHORT)R[ch][v - k]);
    };
    // Runs of equal pixels reuse the last result; the pair starts at white, which maps to itself.
    DWORD lastIn = 0x00FFFFFF, lastOut = 0x00FFFFFF;
    for (DWORD i = 0; i < count; i++) {
        DWORD px = pixels[i];
        if (px == lastIn) {
            pixels[i] = lastOut;
            continue;
        }
        lastIn = px;
        if (px == 0x00FFFFFF) {
            lastOut = px;
            continue;
        }
        LONG y = 255 - (LONG)((px >> 16) & 0xFF), m = 255 - (LONG)((px >> 8) & 0xFF), c = 255 - (LONG)(px & 0xFF);
        // k is the smallest of the three inks, so v - k is never a negative index.
        LONG k = y < m ? y : m;
        if (c < k)
            k = c;
        // A black value already in the pixel is kept; only a zero one is worked out from the grey
        // share.
        DWORD kByte = px >> 24;
        if (kByte == 0)
            kByte = clip((LONG)L[3][k] + (SHORT)Q[3][k]);
        DWORD y2 = ink(0, y, k), m2 = ink(1, m, k), c2 = ink(2, c, k);
        px = (kByte << 24) | (255 - c2) | ((255 - m2) << 8) | ((255 - y2) << 16);
        lastOut = px;
        pixels[i] = px;
    }
    return TRUE;
}

BOOL OemLuminTblGetData(BYTE *pTable)
{
    if (!pTable) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    WORD *t = reinterpret_cast<WORD *>(pTable);
    ripimage::luminanceTablesChanged();
    // The weights add up to 256, so the three entries for 255 sum to 65280, which fits a WORD and
    // has 255 as its high byte.
    for (WORD i = 0; i < 256; i++) {
        t[i] = (WORD)(77 * i);
        t[256 + i] = (WORD)(151 * i);
        t[512 + i] = (WORD)(28 * i);
    }
    return 1;
}

} // extern "C"
