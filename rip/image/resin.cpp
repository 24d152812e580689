/*
 * Resin panel halftoning: each dot is first set on or off (clustered ordered
 * dither or error diffusion), then given a dot level from the heat the head
 * keeps around it.
 */
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "rip/image/image.h"
#include "rip/image/lanes.h"
#include "rip/image/panel_line.h"
#include "rip/image/resin_batch.h"
#include "rip/image/resin_wavefront.h"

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

/* A form of each level table made once for the fast paths; found by the table it was made from. */
template <class Form>
const Form *formOf(const BYTE *table)
{
    struct Entry {
        const BYTE *table;
        Form form;
    };
    static const Entry entries[] = {
        {cNewHeatLevelStd, {cNewHeatLevelStd, sizeof(cNewHeatLevelStd)}},
        {cNewHeatLevelPrm, {cNewHeatLevelPrm, sizeof(cNewHeatLevelPrm)}},
        {cNewHeatLevelRw, {cNewHeatLevelRw, sizeof(cNewHeatLevelRw)}},
        {cNewHeatLevelMet, {cNewHeatLevelMet, sizeof(cNewHeatLevelMet)}},
        {cNewHeatLevelStdErr, {cNewHeatLevelStdErr, sizeof(cNewHeatLevelStdErr)}},
        {cNewHeatLevelClrErr, {cNewHeatLevelClrErr, sizeof(cNewHeatLevelClrErr)}},
        {cNewHeatLevelPrmErr, {cNewHeatLevelPrmErr, sizeof(cNewHeatLevelPrmErr)}},
        {cNewHeatLevelMetErr, {cNewHeatLevelMetErr, sizeof(cNewHeatLevelMetErr)}},
        {cOriginalHeatLevel, {cOriginalHeatLevel, sizeof(cOriginalHeatLevel)}},
    };
    for (const Entry &e : entries)
        if (e.table == table)
            return &e.form;
    return nullptr;
}

/* The level tables as lane lookups; null for one that rises. */
const StepTable *stepsOf(const BYTE *table)
{
    const StepTable *steps = formOf<StepTable>(table);
    return steps && steps->ok ? steps : nullptr;
}

#if defined(KAVRI_SHUFFLE_LOOKUPS)
/* The level tables for lookups by shuffles (any of the level tables). */
const ShuffleTable *shuffleOf(const BYTE *table) { return formOf<ShuffleTable>(table); }
#endif

/* The neighbour tables as lane lookups; null when one is not a sum over its index bits. */
struct NeighbourLanes {
    BitSumTable previous{cPreviousPixelHeat}, current{cCurrentPixelHeat}, following{cFollowingPixelHeat};
    bool ok() const { return previous.ok && current.ok && following.ok; }
};
const NeighbourLanes *neighbourLanes()
{
    static const NeighbourLanes t;
    return t.ok() ? &t : nullptr;
}

/*
 * Heat, history and dot level of every dot of a resin line once each dot is
 * known on or off: on[x] and the two next-on verdicts (nextOn for an on dot,
 * offTest for an off dot in mode A) are 0 or 0xFF.  h is the history row
 * (cell of pixel 0); the new heat of a cell depends on its own dot only, so
 * the new row comes first and the heat sums then read it.  offLimit is the
 * highest heat at which an off dot still gets the lowest level.
 */
struct ResinDots {
    alignas(16) BYTE on[kLineRow];
    alignas(16) BYTE nextOn[kLineRow];
    alignas(16) BYTE offTest[kLineRow];
};

#if defined(KAVRI_SHUFFLE_LOOKUPS)
/*
 * resinLevels thirty-two cells at a time, where the processor has 256-bit
 * lanes: the tables of up to 64 entries looked up by byte shuffles in both
 * halves of the register, the left neighbours shifted in across them.
 */
typedef BYTE Wide __attribute__((vector_size(32)));
#define KAVRI_WIDE inline __attribute__((target("avx2"), always_inline))

KAVRI_WIDE Wide loadW(const BYTE *p)
{
    Wide w;
    memcpy(&w, p, sizeof(w));
    return w;
}
KAVRI_WIDE Wide selectW(Wide m, Wide a, Wide b) { return (a & m) | (b & ~m); }
KAVRI_WIDE Wide splatW(BYTE b) { return (Wide)_mm256_set1_epi8((char)b); }

/* A ShuffleTable's quarters in both halves of a 256-bit register. */
struct WideShuffle {
    __m256i quarter[4];
    DWORD quarters;
};
__attribute__((target("avx2"))) WideShuffle widen(const ShuffleTable &t)
{
    WideShuffle w;
    w.quarters = t.quarters;
    for (DWORD q = 0; q < 4; q++)
        w.quarter[q] = _mm256_broadcastsi128_si256((__m128i)t.quarter[q]);
    return w;
}
KAVRI_WIDE Wide lookW(const WideShuffle &t, Wide index)
{
    __m256i low = (__m256i)(index & 15);
    Wide high = index >> 4;
    Wide r = (Wide)_mm256_shuffle_epi8(t.quarter[0], low);
    for (DWORD q = 1; q < t.quarters; q++)
        r = selectW((Wide)(high == splatW((BYTE)q)), (Wide)_mm256_shuffle_epi8(t.quarter[q], low), r);
    return r;
}

__attribute__((target("avx2"))) void resinLevelsWide(const ResinDots &d, DWORD n, BYTE *h, HeatMode mode,
                                                     const ShuffleTable &table, DWORD add, BYTE offLimit, BYTE *level)
{
    static const ShuffleTable previousQ(cPreviousPixelHeat, 32), currentQ(cCurrentPixelHeat, 32),
        followingQ(cFollowingPixelHeat, 32);
    const WideShuffle levels = widen(table), previous = widen(previousQ), current = widen(currentQ),
                      following = widen(followingQ);
    constexpr DWORD kWide = sizeof(Wide);
    // Lane i takes lane i - 1 of this chunk, lane 0 lane 31 of the one before.
    static constexpr BYTE kLeftOf[kWide] = {63, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                            15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
    Wide leftOf;
    memcpy(&leftOf, kLeftOf, sizeof(leftOf));
    const Wide addW = splatW((BYTE)add), limit = splatW(offLimit);
    Wide prev = {};
    prev[kWide - 1] = h[-1];
    for (DWORD x = 0; x < n; x += kWide) {
        Wide o = loadW(h + x), right = loadW(h + x + 1);
        Wide on = loadW(d.on + x), next = loadW(d.nextOn + x);
        Wide fresh = selectW(on, ((o & 31) >> 1) + addW, o >> 1);
        Wide h0 = __builtin_shuffle(fresh, prev, leftOf) & 31, h1 = o & 31, h2 = right & 31;
        Wide heat;
        if (mode == kModeS)
            heat = lookW(previous, h0) + lookW(current, h1) + lookW(following, h2) + (on & next & 5);
        else
            heat = (((((h2 >> 1) + (selectW(on, next, loadW(d.offTest + x)) & 16) + h0) >> 1) + h1) >> 1);
        Wide off = (Wide)(heat <= limit) & 1;
        Wide lv = selectW(on, lookW(levels, heat), off);
        memcpy(level + x, &lv, sizeof(lv));
        memcpy(h + x, &fresh, n - x < kWide ? n - x : kWide);
        prev = fresh;
    }
}

/*
 * The same sixty-four cells at a time, where the processor has 512-bit registers
 * with byte permutes: a table of up to 64 entries is one permute of the cell indices.
 */

/* A ShuffleTable's entries in one register, zeros past its end. */
KAVRI_WIDEST Bytes512 table64(const ShuffleTable &t)
{
    // The quarters past the table's end hold zeros: the whole 64 bytes are one load.
    static_assert(sizeof(t.quarter) == sizeof(Bytes512), "four quarters fill a register");
    Bytes512 w;
    memcpy(&w, t.quarter, sizeof(w));
    return w;
}
KAVRI_WIDEST Bytes512 select64(Bytes512 m, Bytes512 a, Bytes512 b) { return (a & m) | (b & ~m); }
/* Entries at index, lane by lane; the permute reads the low six bits, and every index lies inside the table. */
KAVRI_WIDEST Bytes512 look64(Bytes512 t, Bytes512 index) { return __builtin_shuffle(t, index); }

__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void
resinLevels512(const ResinDots &d, DWORD n, BYTE *h, HeatMode mode, const ShuffleTable &table, DWORD add, BYTE offLimit,
               BYTE *level)
{
    static const ShuffleTable previousQ(cPreviousPixelHeat, 32), currentQ(cCurrentPixelHeat, 32),
        followingQ(cFollowingPixelHeat, 32);
    const Bytes512 levels = table64(table), previous = table64(previousQ), current = table64(currentQ),
                 following = table64(followingQ);
    constexpr DWORD kWide = sizeof(Bytes512);
    const Bytes512 leftOf = leftOf512();
    const Bytes512 addW = Bytes512{} + (BYTE)add, limit = Bytes512{} + offLimit;
    Bytes512 prev = {};
    prev[kWide - 1] = h[-1];
    for (DWORD x = 0; x < n; x += kWide) {
        Bytes512 o, right, on, next, offTest;
        memcpy(&o, h + x, sizeof(o));
        memcpy(&right, h + x + 1, sizeof(right));
        memcpy(&on, d.on + x, sizeof(on));
        memcpy(&next, d.nextOn + x, sizeof(next));
        Bytes512 fresh = select64(on, ((o & 31) >> 1) + addW, o >> 1);
        Bytes512 h0 = __builtin_shuffle(fresh, prev, leftOf) & 31, h1 = o & 31, h2 = right & 31;
        Bytes512 heat;
        if (mode == kModeS) {
            heat = look64(previous, h0) + look64(current, h1) + look64(following, h2) + (on & next & 5);
        } else {
            memcpy(&offTest, d.offTest + x, sizeof(offTest));
            heat = (((((h2 >> 1) + (select64(on, next, offTest) & 16) + h0) >> 1) + h1) >> 1);
        }
        Bytes512 off = (Bytes512)(heat <= limit) & 1;
        Bytes512 lv = select64(on, look64(levels, heat), off);
        memcpy(level + x, &lv, sizeof(lv));
        _mm512_mask_storeu_epi8(h + x, spanMask(0, (LONG)(n - x)), (__m512i)fresh);
        prev = fresh;
    }
}

/*
 * The ordered dither's verdicts of the whole line (w pixels, whole lanes) sixty-four at a
 * time, the last step through masks.  The matrix row repeats every sixteen columns, so
 * every step sees the same thresholds: the row turned by the first column s.
 */
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void
orderedDots512(const BYTE *ink, DWORD w, const BYTE *mrow, DWORD s, bool modeA, ResinDots &d)
{
    Bytes512 rows;
    for (DWORD i = 0; i < 4; i++)
        memcpy(reinterpret_cast<BYTE *>(&rows) + 16 * i, mrow, 16);
    const Bytes512 lane = laneIndex512();
    const Bytes512 threshold = __builtin_shuffle(rows, (lane + (BYTE)s) & 15);
    const Bytes512 nextThreshold = __builtin_shuffle(rows, (lane + (BYTE)(s + 1)) & 15);
    for (DWORD x = 0; x < w; x += 64) {
        const __mmask64 inside = spanMask(0, (LONG)(w - x));
        Bytes512 v = (Bytes512)_mm512_maskz_loadu_epi8(inside, ink + x);
        Bytes512 next = (Bytes512)_mm512_maskz_loadu_epi8(inside, ink + x + 1);
        Bytes512 on = (Bytes512)(v >= threshold), offTest = (Bytes512)(v >= nextThreshold);
        Bytes512 nextOn = modeA ? (Bytes512)(next >= nextThreshold) : (Bytes512)(next != 0);
        _mm512_mask_storeu_epi8(d.on + x, inside, (__m512i)on);
        _mm512_mask_storeu_epi8(d.nextOn + x, inside, (__m512i)nextOn);
        _mm512_mask_storeu_epi8(d.offTest + x, inside, (__m512i)offTest);
    }
}

/* The panel line of the ordered dither's levels, built for the registers that store it. */
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void
storeLevels512(const MaskedFill &fill, BYTE *line, const BYTE *level, bool dropOnes)
{
    storeLine512(fill, line, level, dropOnes);
}
#endif

KAVRI_LANE_CLONES void resinLevels(const ResinDots &d, DWORD n, BYTE *h, HeatMode mode, const BYTE *table, DWORD add, BYTE offLimit,
                 BYTE *level)
{
    const StepTable *steps = stepsOf(table);
    const NeighbourLanes *nb = neighbourLanes();
    if (steps && (mode == kModeA || nb)) {
#if defined(KAVRI_SHUFFLE_LOOKUPS)
        static const bool widest = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
        if (widest && laneCap() >= 512)
            return resinLevels512(d, n, h, mode, *shuffleOf(table), add, offLimit, level);
        static const bool wide = __builtin_cpu_supports("avx2");
        if (wide && laneCap() >= 256)
            return resinLevelsWide(d, n, h, mode, *shuffleOf(table), add, offLimit, level);
#endif
        // Sixteen cells renewed at once, their left neighbours shifted in from the chunk
        // before; the cells right of a chunk are still the line before's.
#if defined(KAVRI_SHUFFLE_LOOKUPS)
        const ShuffleTable &levels = *shuffleOf(table);
        static const ShuffleTable previous(cPreviousPixelHeat, 32), current(cCurrentPixelHeat, 32),
            following(cFollowingPixelHeat, 32);
#else
        const StepTable &levels = *steps;
        const BitSumTable &previous = nb->previous, &current = nb->current, &following = nb->following;
#endif
        Lanes prev = splat(h[-1]);
        for (DWORD x = 0; x < n; x += kLanes) {
            Lanes o = load(h + x), right = load(h + x + 1);
            Lanes on = load(d.on + x), next = load(d.nextOn + x);
            Lanes fresh = select(on, ((o & 31) >> 1) + splat((BYTE)add), o >> 1);
            Lanes h0 = shiftIn(prev, fresh) & 31, h1 = o & 31, h2 = right & 31;
            Lanes heat;
            if (mode == kModeS)
                heat = previous(h0) + current(h1) + following(h2) + (on & next & 5);
            else
                heat = (((((h2 >> 1) + (select(on, next, load(d.offTest + x)) & 16) + h0) >> 1) + h1) >> 1);
            Lanes off = (Lanes)(heat <= offLimit) & 1;
            store(level + x, select(on, levels(heat), off));
            storeFirst(h + x, fresh, n - x);
            prev = fresh;
        }
        return;
    }
    alignas(16) BYTE old[kLineRow], fresh[kLineRow];
    memcpy(old, h, n + 1);
    fresh[0] = h[-1];
    for (DWORD x = 0; x < n; x++) {
        bool on = d.on[x] != 0;
        fresh[1 + x] = (BYTE)(on ? ((old[x] & 31) >> 1) + add : old[x] >> 1);
        const BYTE cells[3] = {fresh[x], old[x], old[x + 1]};
        DWORD heat = resinHeat(mode, cells + 1, on ? d.nextOn[x] != 0 : mode == kModeA && d.offTest[x] != 0);
        level[x] = on ? table[heat] : heat <= offLimit ? 1 : 0;
    }
    memcpy(h, fresh + 1, n);
}

/*
 * What a line whose pixel errors are t[0 .. n-1] (t[-2], t[-1], t[n], t[n+1]
 * zero) adds to the guards and the two elements past the line of the error
 * rows: they accumulate from line to line.
 */
void diffuseEdges(SHORT *a, SHORT *b, const SHORT *t, DWORD n)
{
    auto at = [&](LONG i) { return (LONG)t[i]; };
    const LONG end = (LONG)n;
    a[-2] = (SHORT)(a[-2] + 3 * at(0)), a[-1] = (SHORT)(a[-1] + 5 * at(0) + 3 * at(1));
    b[-2] = (SHORT)(b[-2] + at(0)), b[-1] = (SHORT)(b[-1] + 3 * at(0) + at(1));
    a[end] = (SHORT)(a[end] + 5 * at(end - 2) + 7 * at(end - 1)), a[end + 1] = (SHORT)(a[end + 1] + 5 * at(end - 1));
    b[end] = (SHORT)(b[end] + 3 * at(end - 2) + 5 * at(end - 1)), b[end + 1] = (SHORT)(b[end + 1] + 3 * at(end - 1));
}

/*
 * The error rows after such a line: a[x] = b[x] as it stood plus 3 5 7 5 3 times
 * the errors around x, b[x] = 1 3 5 3 1 times them, the edges as above.  16-bit
 * wrapping sums, as element by element.  The line's own elements are apart from
 * the edges', so the two are made in either order.
 */
void diffuseRows(SHORT *a, SHORT *b, const SHORT *t, DWORD n)
{
    typedef SHORT Words __attribute__((vector_size(16)));
    auto at = [&](LONG i) { return (LONG)t[i]; };
    DWORD x = 0;
    for (; x + 8 <= n; x += 8) {
        Words m2, m1, z, p1, p2, bx;
        memcpy(&m2, t + x - 2, 16);
        memcpy(&m1, t + x - 1, 16);
        memcpy(&z, t + x, 16);
        memcpy(&p1, t + x + 1, 16);
        memcpy(&p2, t + x + 2, 16);
        memcpy(&bx, b + x, 16);
        Words outer = m2 + p2, inner = m1 + p1;
        Words ax = bx + 3 * outer + 5 * inner + 7 * z;
        Words nb = outer + 3 * inner + 5 * z;
        memcpy(a + x, &ax, 16);
        memcpy(b + x, &nb, 16);
    }
    for (; x < n; x++) {
        LONG i = (LONG)x;
        LONG outer = at(i - 2) + at(i + 2), inner = at(i - 1) + at(i + 1);
        a[i] = (SHORT)(b[i] + 3 * outer + 5 * inner + 7 * at(i));
        b[i] = (SHORT)(outer + 3 * inner + 5 * at(i));
    }
    diffuseEdges(a, b, t, n);
}

/* The error rows, each past its two guard elements; null when the family is missing. */
struct ErrorRows {
    SHORT *a = nullptr, *b = nullptr;

    explicit ErrorRows(PDEV *pdev)
    {
        SHORT *rowA = reinterpret_cast<SHORT *>(familyBuffer(pdev->errorDifBufs, 0, RIP_ERROR_ROW_SIZE));
        SHORT *rowB = reinterpret_cast<SHORT *>(familyBuffer(pdev->errorDifBufs, 1, RIP_ERROR_ROW_SIZE));
        if (rowA && rowB)
            a = rowA + 2, b = rowB + 2;
    }
    bool ok() const { return a && b; }
};

/* The dot verdicts of a line from its inks and the error reaching each pixel (q, with room
   for one more), its errors t (t[-2], t[-1], t[n], t[n+1] zero) and the rows after it
   (their edges only unless wholeRows: see below). */
void diffusedDots(const ErrorRows &rows, const BYTE *ink, SHORT *q, DWORD n, DWORD lanes, ResinDots &d, SHORT *t,
                  bool wholeRows)
{
    waveDots(ink, q, n, d.on, t, lanes);
    t[n] = t[n + 1] = 0;
    // The next pixel's verdict is its own dot's; an off dot's test takes its ink with the
    // error carried to the next pixel.  Past the last pixel: ink 0, and row A's element there.
    SHORT past = (SHORT)(rows.a[n] + 7 * t[n - 1] + 5 * t[(LONG)n - 2]);
    q[n] = (SHORT)(past / 48);
    waveTests(ink, q, n, d.nextOn, d.offTest, lanes);
    // A row element of the line depends on row B and the last line only, so the lines
    // before the batch's last two add to the edges alone.
    if (wholeRows)
        diffuseRows(rows.a, rows.b, t, n);
    else
        diffuseEdges(rows.a, rows.b, t, n);
    for (DWORD x = n; x < wholeLanes(n); x++)
        d.on[x] = d.nextOn[x] = d.offTest[x] = 0;
}

/*
 * The page's error-diffused lines held for the wavefront, behind the error rows
 * in the same allocation: their inks, as bytes and as the wavefront's rows
 * (resin_wavefront.h), its work rows, the lines' numbers and the fill they share.
 */
struct ResinBatch {
    DWORD lines, lanes, count, margin, pixels;
    DWORD lineNumber[kWaveMaxLanes];
    int32_t rows[kWaveSteps + 1];
    SHORT vc[kWaveSteps * kWaveMaxLanes];
    SHORT lanePixels[kWaveMaxLanes * kWaveRowStride];
    BYTE ink[kWaveMaxLanes][kLineRow];
};
static_assert(sizeof(ResinBatch) <= RIP_RESIN_BATCH_SIZE, "the batch fits behind the error rows");
static_assert(RIP_MAX_LINE_PIXELS + kWaveLag * (kWaveMaxLanes - 1) <= kWaveSteps, "room for the widest batch");

/* The batch of the device, or null when its error rows are not the RIP's own family. */
ResinBatch *batchOf(PDEV *pdev)
{
    const BufFamily &f = pdev->errorDifBufs;
    if (!f.pBuffers || f.count != 2 || f.elemSize != RIP_ERROR_ROW_SIZE)
        return nullptr;
    return reinterpret_cast<ResinBatch *>(f.pBuffers + 2 * RIP_ERROR_ROW_SIZE);
}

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
    MaskedFill fill(count, margin);
    const DWORD n = fill.pixels, w = wholeLanes(n);
    const DWORD base = margin + x0;
    alignas(16) BYTE ink[kLineRow], level[kLineRow];
    luminanceRow(rl.lum, pixels, n, ink);
    ResinDots d;
    const HeatMode mode = facts->orderedMode;
    // The last pixel's follower is ink 0.
#if defined(KAVRI_SHUFFLE_LOOKUPS)
    static const bool widest = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    if (widest && laneCap() >= 512) {
        orderedDots512(ink, w, mrow, base & 15, mode == kModeA, d);
    } else
#endif
    {
        // The thresholds repeat every 16 columns: the lanes of every chunk see the same ones, the
        // matrix row turned by the first column (read from two copies of the row side by side).
        static_assert(kLanes == 16, "a chunk is one matrix row");
        alignas(16) BYTE twice[32];
        memcpy(twice, mrow, 16);
        memcpy(twice + 16, mrow, 16);
        const Lanes threshold = load(twice + (base & 15)), nextThreshold = load(twice + ((base + 1) & 15));
        for (DWORD x = 0; x < w; x += kLanes) {
            Lanes v = load(ink + x), next = load(ink + x + 1);
            store(d.on + x, (Lanes)(v >= threshold));
            store(d.nextOn + x, mode == kModeA ? (Lanes)(next >= nextThreshold) : (Lanes)(next != 0));
            store(d.offTest + x, (Lanes)(v >= nextThreshold));
        }
    }
    resinLevels(d, n, rl.hist, mode, facts->ordered, ramp(line), 14, level);
    // K standard takes no preheat on unprinted dots.
    const bool noPreheat = pdev->devmode.lRibbonType == 3;
#if defined(KAVRI_SHUFFLE_LOOKUPS)
    if (widest && laneCap() >= 512) {
        storeLevels512(fill, rl.out, level, noPreheat);
        pdev->pipe.dwCurPLineLen[0] = RIP_PLINE_SIZE;
        return;
    }
#endif
    if (noPreheat)
        for (DWORD x = 0; x < w; x += kLanes) {
            Lanes lv = load(level + x);
            store(level + x, lv & ~(Lanes)(lv == 1));
        }
    fill.store(rl.out, level);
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
    SHORT *__restrict a = rowA + 2, *__restrict b = rowB + 2;
    PanelFill fill(count, margin);
    const DWORD n = fill.pixels;
    alignas(16) BYTE ink[kLineRow], level[kLineRow];
    luminanceRow(rl.lum, pixels, n, ink);
    ResinDots d;
    // Jarvis-Judice-Ninke: 7 5 on this line, 3 5 7 5 3 on the next, 1 3 5 3 1 on the one after.
    // Row A takes each pixel's row-B value plus 7t and row B starts anew with 5t, so once
    // the line's errors t are known both rows follow from them alone: the sequential loop
    // keeps only what decides the dots (the error reaching pixel x and the one carried
    // to x + 1), and the rows are rebuilt afterwards eight elements at a time.
    // err[2 + x] is the error of pixel x; two zeros on each side stand for no pixel.
    alignas(16) SHORT err[kLineRow + 8] = {};
    SHORT *t = err + 2;
    // The error carried to pixel x + 1 is the one that pixel then reads: one division a pixel.
    LONG t1 = 0, carried = a[0] / 48;
    for (LONG x = 0; x < (LONG)n; x++) {
        // The verdict and the next pixel's sum both start from the carried error at once:
        // 7e is 7v + 7 * carried, less 7 * 255 when the dot is on.
        LONG v = ink[x];
        LONG rest = a[x + 1] + 5 * t1 + 7 * v;
        // A mask, not a branch: the verdicts of a photo are as good as random.
        LONG on = -(LONG)(carried > 127 - v);
        LONG e = v + carried - (on & 255);
        // The next-on verdicts see the error carried to the next pixel; the last pixel's follower is ink 0.
        // Both outcomes are divided while the verdict is made, so the chain from one carried error
        // to the next is the sum, one division and a select; the division by 48 of a 16-bit value
        // is a multiply and shifts on whole registers (exact for every 16-bit value).
        LONG sum = rest + 7 * carried;
        LONG ifOff = (SHORT)sum, ifOn = (SHORT)(sum - 7 * 255);
        ifOff = ((ifOff * 10923) >> 19) - (ifOff >> 31);
        ifOn = ((ifOn * 10923) >> 19) - (ifOn >> 31);
        carried = ifOff + ((ifOn - ifOff) & on);
        d.on[x] = (BYTE)on;
        d.nextOn[x] = (LONG)ink[x + 1] + carried > 127 ? 0xFF : 0;
        d.offTest[x] = v + carried > 127 ? 0xFF : 0;
        t[x] = (SHORT)e;
        t1 = e;
    }
    diffuseRows(a, b, t, n);
    for (DWORD x = n; x < wholeLanes(n); x++)
        d.on[x] = d.nextOn[x] = d.offTest[x] = 0;
    resinLevels(d, n, rl.hist, facts->diffusedMode, facts->diffused, ramp(line), 9, level);
    fill.store(rl.out, level);
    pdev->pipe.dwCurPLineLen[0] = RIP_PLINE_SIZE;
}

} // extern "C"

namespace ripimage {

bool ripResinBatchTake(PDEV *pdev, DWORD *pixels, DWORD count, DWORD margin, DWORD line, RipLineEmit emit)
{
    ResinBatch *bt = batchOf(pdev);
    const DWORD lanes = waveLanes();
    const ResinFacts *facts = findFacts(pdev->devmode.lRibbonType);
    ResinLine rl(pdev);
    PanelFill fill(count, margin);
    const DWORD n = fill.pixels;
    // Whatever the one-line kernel refuses, it refuses now, after the lines before it.
    if (!bt || !lanes || !facts || !facts->diffused || !pixels || !rl.ok() || !ErrorRows(pdev).ok() || n == 0) {
        ripResinBatchFlush(pdev, emit);
        return false;
    }
    if (bt->lines && (bt->lanes != lanes || bt->count != count || bt->margin != margin))
        ripResinBatchFlush(pdev, emit);
    if (bt->lines == 0)
        bt->lanes = lanes, bt->count = count, bt->margin = margin, bt->pixels = n;
    const DWORD j = bt->lines;
    BYTE *ink = bt->ink[j];
    luminanceRow(rl.lum, pixels, n, ink);
    SHORT *row = bt->lanePixels + (size_t)j * kWaveRowStride + kWaveRowPad;
    memset(row - kWaveRowPad, 0, sizeof(SHORT) * kWaveRowPad);
    for (DWORD x = 0; x < n; x++)
        row[x] = ink[x];
    // What the steps read of the row: up to a lag a lane before pixel 0, a register and a
    // batch's lag past the line.
    memset(row + n, 0, sizeof(SHORT) * kWaveRowPad);
    bt->lineNumber[j] = line;
    if (++bt->lines == lanes)
        ripResinBatchFlush(pdev, emit);
    return true;
}

void ripResinBatchFlush(PDEV *pdev, RipLineEmit emit)
{
    ResinBatch *bt = batchOf(pdev);
    if (!bt || !bt->lines)
        return;
    const DWORD lines = bt->lines, lanes = bt->lanes, n = bt->pixels;
    bt->lines = 0;
    const ResinFacts *facts = findFacts(pdev->devmode.lRibbonType);
    ErrorRows rows(pdev);
    if (!facts || !facts->diffused || !rows.ok())
        return;
    const DWORD steps = n + kWaveLag * (lines - 1);
    for (DWORD s = 0; s <= steps; s++) {
        WORD fromA = s < n ? (WORD)rows.a[s] : 0;
        WORD fromB = s >= kWaveLag && s - kWaveLag < n ? (WORD)rows.b[s - kWaveLag] : 0;
        bt->rows[s] = (int32_t)(fromA | (DWORD)fromB << 16);
    }
    waveDiffuse(bt->lanePixels + kWaveRowPad, bt->rows, bt->vc, n, lines, lanes);

    const PanelFill fill(bt->count, bt->margin);
    const DWORD saved = pdev->dwLineNumber;
    for (DWORD j = 0; j < lines; j++) {
        // The panel line moves with every line emitted.
        ResinLine rl(pdev);
        if (!rl.ok()) {
            SetLastError(ERROR_INVALID_DATA);
            break;
        }
        ResinDots d;
        // err[2 + x] is the error of pixel x; the two before the line stand for no pixel.
        alignas(16) SHORT err[kLineRow + 8];
        err[0] = err[1] = 0;
        alignas(16) BYTE level[kLineRow];
        diffusedDots(rows, bt->ink[j], bt->lanePixels + (size_t)j * kWaveRowStride + kWaveRowPad, n, lanes, d, err + 2, j + 2 >= lines);
        const DWORD line = bt->lineNumber[j];
        resinLevels(d, n, rl.hist, facts->diffusedMode, facts->diffused, ramp(line), 9, level);
        fill.store(rl.out, level);
        pdev->pipe.dwCurPLineLen[0] = RIP_PLINE_SIZE;
        // The compression counts blank lines against the line's own number.
        pdev->dwLineNumber = line;
        emit(pdev);
    }
    pdev->dwLineNumber = saved;
}

void ripResinBatchReset(PDEV *pdev)
{
    if (ResinBatch *bt = batchOf(pdev))
        bt->lines = 0;
}

} // namespace ripimage
