/*
 * Dye-sublimation panels: heat-history corrected dye dots through a 4 x 4
 * ordered dither, the black resin dot of the four-colour ribbons, and the
 * smoothing of the history between lines.
 */
#include <array>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

#if defined(KAVRI_SHUFFLE_LOOKUPS)
/*
 * The inks and K marks of the whole 32-pixel chunks of a line, where the
 * processor has 256-bit lanes: the pixels' bytes gathered by channel with
 * shuffles; returns the pixels done (the rest take the 16-lane way).
 */
__attribute__((target("avx2"))) DWORD loadInksWide(const DWORD *pixels, DWORD n, DWORD pageFlags, BYTE *y, BYTE *m,
                                                  BYTE *c, BYTE *k)
{
    typedef BYTE Wide __attribute__((vector_size(32)));
    const bool autoBlack = (pageFlags & 0x40) != 0, clearColour = (pageFlags & 0xC0) == 0xC0;
    // Within each 128-bit half: the four pixels' red bytes, then green, blue and K.
    const __m256i gather = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                            9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    // After the unpacking the halves hold pixels 0-3, 8-11, ... and 4-7, 12-15, ...: back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const Wide full = (Wide)_mm256_set1_epi8((char)255), near = (Wide)_mm256_set1_epi8((char)244);
    DWORD x = 0;
    for (; x + 32 <= n; x += 32) {
        __m256i t[4];
        for (int i = 0; i < 4; i++) {
            __m256i q;
            memcpy(&q, pixels + x + 8 * i, sizeof(q));
            t[i] = _mm256_shuffle_epi8(q, gather);
        }
        __m256i rg01 = _mm256_unpacklo_epi32(t[0], t[1]), bk01 = _mm256_unpackhi_epi32(t[0], t[1]);
        __m256i rg23 = _mm256_unpacklo_epi32(t[2], t[3]), bk23 = _mm256_unpackhi_epi32(t[2], t[3]);
        Wide red = (Wide)_mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(rg01, rg23), order);
        Wide green = (Wide)_mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(rg01, rg23), order);
        Wide blue = (Wide)_mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(bk01, bk23), order);
        Wide ik = (Wide)_mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(bk01, bk23), order);
        Wide iy = full - blue, im = full - green, ic = full - red;
        if (autoBlack) {
            Wide black = (Wide)(iy > near) & (Wide)(im > near) & (Wide)(ic > near);
            ik |= black;
            if (clearColour) {
                iy &= ~black;
                im &= ~black;
                ic &= ~black;
            }
        }
        memcpy(y + x, &iy, sizeof(iy));
        memcpy(m + x, &im, sizeof(im));
        memcpy(c + x, &ic, sizeof(ic));
        memcpy(k + x, &ik, sizeof(ik));
    }
    return x;
}
#endif

#if defined(KAVRI_SHUFFLE_LOOKUPS)
/*
 * The inks and K marks of the whole line in 64-pixel chunks, where the
 * processor has 512-bit byte permutes: each channel gathered from four
 * registers of pixels by two rounds of permutes; the pixels past the line
 * are read as white.  Returns the pixels done.
 */
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) DWORD loadInks512(const DWORD *pixels, DWORD n,
                                                                                   DWORD pageFlags, BYTE *y, BYTE *m,
                                                                                   BYTE *c, BYTE *k)
{
    typedef BYTE V __attribute__((vector_size(64)));
    const bool autoBlack = (pageFlags & 0x40) != 0, clearColour = (pageFlags & 0xC0) == 0xC0;
    // Red then green (or blue then K) of 32 pixels from two registers; then the halves of two such.
    V redGreen, blueK, lowHalves, highHalves;
    for (DWORD i = 0; i < 32; i++) {
        redGreen[i] = (BYTE)(4 * i);
        redGreen[32 + i] = (BYTE)(4 * i + 1);
        blueK[i] = (BYTE)(4 * i + 2);
        blueK[32 + i] = (BYTE)(4 * i + 3);
        lowHalves[i] = (BYTE)i;
        lowHalves[32 + i] = (BYTE)(64 + i);
        highHalves[i] = (BYTE)(32 + i);
        highHalves[32 + i] = (BYTE)(96 + i);
    }
    const __m512i white = _mm512_set1_epi32(0x00FFFFFF), full = _mm512_set1_epi8((char)255),
                  near = _mm512_set1_epi8((char)244);
    DWORD x = 0;
    for (; x < n; x += 64) {
        __m512i q[4];
        pixels64(pixels, x, n, white, q);
        __m512i rg01 = _mm512_permutex2var_epi8(q[0], (__m512i)redGreen, q[1]);
        __m512i rg23 = _mm512_permutex2var_epi8(q[2], (__m512i)redGreen, q[3]);
        __m512i bk01 = _mm512_permutex2var_epi8(q[0], (__m512i)blueK, q[1]);
        __m512i bk23 = _mm512_permutex2var_epi8(q[2], (__m512i)blueK, q[3]);
        __m512i ic = _mm512_sub_epi8(full, _mm512_permutex2var_epi8(rg01, (__m512i)lowHalves, rg23));
        __m512i im = _mm512_sub_epi8(full, _mm512_permutex2var_epi8(rg01, (__m512i)highHalves, rg23));
        __m512i iy = _mm512_sub_epi8(full, _mm512_permutex2var_epi8(bk01, (__m512i)lowHalves, bk23));
        __m512i ik = _mm512_permutex2var_epi8(bk01, (__m512i)highHalves, bk23);
        if (autoBlack) {
            __mmask64 black = _mm512_cmpgt_epu8_mask(iy, near) & _mm512_cmpgt_epu8_mask(im, near) &
                              _mm512_cmpgt_epu8_mask(ic, near);
            ik = _mm512_mask_mov_epi8(ik, black, full);
            if (clearColour) {
                iy = _mm512_maskz_mov_epi8(~black, iy);
                im = _mm512_maskz_mov_epi8(~black, im);
                ic = _mm512_maskz_mov_epi8(~black, ic);
            }
        }
        _mm512_storeu_si512(y + x, iy);
        _mm512_storeu_si512(m + x, im);
        _mm512_storeu_si512(c + x, ic);
        _mm512_storeu_si512(k + x, ik);
    }
    return x;
}
#endif

/*
 * Inks of every pixel of a line, a byte row per ink, and the K marks.  Whole
 * rows at once are cheaper than a cache of the last pixel: the loop vectorises.
 */
struct LineInks {
    // Room for a 64-lane chunk and its right neighbours past the widest line.
    static constexpr DWORD kRow = kLineRow + 64;
    alignas(64) BYTE y[kRow];
    alignas(64) BYTE m[kRow];
    alignas(64) BYTE c[kRow];
    alignas(64) BYTE k[kRow];

    /* Pixels 0..n-1; automatic black moves near-black composite to the resin panel. */
    void load(const DWORD *pixels, DWORD n, DWORD pageFlags)
    {
        const bool autoBlack = (pageFlags & 0x40) != 0, clearColour = (pageFlags & 0xC0) == 0xC0;
        const DWORD whole = n & ~(kLanes - 1);
        DWORD from = 0;
#if defined(KAVRI_SHUFFLE_LOOKUPS)
        static const bool widest = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
        static const bool wide = __builtin_cpu_supports("avx2");
        if (widest && laneCap() >= 512)
            from = loadInks512(pixels, n, pageFlags, y, m, c, k);
        else if (wide && laneCap() >= 256)
            from = loadInksWide(pixels, n, pageFlags, y, m, c, k);
#endif
        for (DWORD x = from; x < wholeLanes(n); x += kLanes) {
            DWORD px[kLanes];
            if (x < whole) {
                memcpy(px, pixels + x, sizeof(px));
            } else {
                // The pixels past the line are white: no ink, no mark.
                for (DWORD i = 0; i < kLanes; i++)
                    px[i] = x + i < n ? pixels[x + i] : 0x00FFFFFF;
            }
            Lanes red, green, blue, ik;
            splitPixels(px, red, green, blue, ik);
            Lanes iy = 255 - blue, im = 255 - green, ic = 255 - red;
            if (autoBlack) {
                Lanes black = (Lanes)(iy > 244) & (Lanes)(im > 244) & (Lanes)(ic > 244);
                ik |= black;
                if (clearColour) {
                    iy &= ~black;
                    im &= ~black;
                    ic &= ~black;
                }
            }
            store(y + x, iy);
            store(m + x, im);
            store(c + x, ic);
            store(k + x, ik);
        }
        for (DWORD x = wholeLanes(n); x < wholeLanes(n) + kLanes; x++)
            y[x] = m[x] = c[x] = k[x] = 0;
    }
};

/*
 * Whether the four dither cells of a line (head positions base .. base + 3 on
 * line y) are those of the table the family builds: with them the dot levels
 * are arithmetic on whole lanes.  The cells are those of line y & 3 whatever
 * the base, so the table is compared once for its four kinds of line, again
 * when the table epoch moves (a table filled, a page started).
 */
bool isStandardDither(const BYTE *dither, DWORD base, DWORD line)
{
    static BYTE standard[RIP_DYE_DITHER_SIZE];
    static const bool made = OemDithrTblGetDataDST(standard);
    static const BYTE *askedTable = nullptr;
    static DWORD askedEpoch = 0;
    static bool verdict[4];
    (void)base;
    if (!made)
        return false;
    if (dither != askedTable || askedEpoch != luminanceEpoch) {
        for (DWORD y = 0; y < 4; y++) {
            verdict[y] = true;
            for (DWORD j = 0; j < 4; j++) {
                const DWORD cell = ditherCell(j, y) * 256;
                verdict[y] = verdict[y] && memcmp(dither + cell, standard + cell, 256) == 0;
            }
        }
        askedTable = dither;
        askedEpoch = luminanceEpoch;
    }
    return verdict[line & 3];
}

/* The pattern values of the four dither cells of a line (head positions base .. base + 3), a byte each. */
inline DWORD ditherPattern4(DWORD base, DWORD line)
{
    DWORD four = 0;
    for (DWORD j = 0; j < 4; j++)
        four |= (DWORD)kDitherPattern[ditherCell(base + j, line)] << (8 * j);
    return four;
}

/* The dot levels through a table other than the built one: each of the n inks read in its cell's entries. */
inline void ditherLevels(BYTE *level, DWORD n, const BYTE *dither, DWORD base, DWORD line)
{
    const BYTE *cell[4];
    for (DWORD j = 0; j < 4; j++)
        cell[j] = dither + ditherCell(base + j, line) * 256;
    for (DWORD x = 0; x < n; x++)
        level[x] = cell[x & 3][level[x]];
}

/*
 * The dye dots of one panel line: each ink less the heat left around its dot
 * (the cell h[x], its neighbours h[x-1], already this line's, and h[x+1], the
 * line before's), the new heat of every cell, and the dot levels through the
 * dither.  A cell's new heat depends on its own ink and heat only, so a chunk
 * of sixteen cells is renewed at once and the left neighbours shifted in from
 * the chunk before; the cells right of a chunk are still the line before's.
 * The built dither puts ink v one step above v >> 4 when v & 15 reaches the
 * cell's pattern value (never from the top step); any other table is read
 * entry by entry afterwards.
 */
KAVRI_LANE_CLONES void dyePanel(const PanelFill &fill, BYTE *out, BYTE *h, const BYTE *v, const BYTE *dither, bool standard,
              DWORD base, DWORD line)
{
    const DWORD n = fill.pixels;
    alignas(16) BYTE level[kLineRow];
    // The cells repeat every four pixels: four pattern values fill the lanes.
    typedef DWORD Words __attribute__((vector_size(16)));
    const DWORD four = ditherPattern4(base, line);
    const Lanes pattern = (Lanes)(Words{} + four);

    Lanes prev = splat(h[-1]);
    for (DWORD x = 0; x < n; x += kLanes) {
        Lanes o = load(h + x), right = load(h + x + 1), iv = load(v + x);
        Lanes fresh = select((Lanes)(iv != 0), (o >> 1) + (iv >> 2), o + (Lanes)(o != 0));
        Lanes c = quarter(o, half(shiftIn(prev, fresh), right));
        Lanes corrected = select((Lanes)(iv >= c), iv - c, iv);
        if (standard) {
            Lanes up = (Lanes)((corrected & 15) >= pattern) & (Lanes)(corrected < 240);
            store(level + x, (corrected >> 4) + (up & 1));
        } else {
            store(level + x, corrected);
        }
        storeFirst(h + x, fresh, n - x);
        prev = fresh;
    }
    if (!standard)
        ditherLevels(level, n, dither, base, line);
    fill.store(out, level);
}

#if defined(KAVRI_SHUFFLE_LOOKUPS)
/*
 * dyePanel W cells at a time, for processors with registers of W bytes: the
 * same arithmetic on every cell, the left neighbours shifted in across the
 * register.  Inlined into a function built for those registers.
 */
template <DWORD W> struct LaneTypes;
template <> struct LaneTypes<32> {
    typedef BYTE V __attribute__((vector_size(32)));
    typedef DWORD Words __attribute__((vector_size(32)));
};

template <DWORD W>
inline __attribute__((always_inline)) void dyePanelLanes(const PanelFill &fill, BYTE *level, BYTE *h, const BYTE *v,
                                                         const BYTE *dither, bool standard, DWORD base, DWORD line)
{
    typedef typename LaneTypes<W>::V V;
    typedef typename LaneTypes<W>::Words Words;
    const DWORD n = fill.pixels;
    // The cells repeat every four pixels: four pattern values fill the lanes.
    const DWORD four = ditherPattern4(base, line);
    const V pattern = (V)(Words{} + four);
    // Lane i takes lane i - 1 of this chunk, lane 0 the last lane of the one before.
    static constexpr auto kLeftOf = [] {
        std::array<BYTE, W> idx{};
        idx[0] = (BYTE)(2 * W - 1);
        for (DWORD i = 1; i < W; i++)
            idx[i] = (BYTE)(i - 1);
        return idx;
    }();
    V leftOf;
    memcpy(&leftOf, kLeftOf.data(), sizeof(leftOf));
    static constexpr auto kLane = [] {
        std::array<BYTE, W> idx{};
        for (DWORD i = 0; i < W; i++)
            idx[i] = (BYTE)i;
        return idx;
    }();
    V lane;
    memcpy(&lane, kLane.data(), sizeof(lane));

    V prev = {};
    prev[W - 1] = h[-1];
    for (DWORD x = 0; x < n; x += W) {
        V o, right, iv;
        memcpy(&o, h + x, sizeof(o));
        memcpy(&right, h + x + 1, sizeof(right));
        memcpy(&iv, v + x, sizeof(iv));
        V inked = (V)(iv != 0);
        V fresh = (((o >> 1) + (iv >> 2)) & inked) | ((o + (V)(o != 0)) & ~inked);
        V left = __builtin_shuffle(fresh, prev, leftOf);
        // floor((a + b) / 2) is (a & b) + ((a ^ b) >> 1): the heat around the dot, a quarter of it.
        V around = (left & right) + ((left ^ right) >> 1);
        V c = ((o & around) + ((o ^ around) >> 1)) >> 1;
        V enough = (V)(iv >= c);
        V corrected = ((iv - c) & enough) | (iv & ~enough);
        if (standard) {
            V up = (V)((corrected & 15) >= pattern) & (V)(corrected < 240);
            V lv = (corrected >> 4) + (up & 1);
            memcpy(level + x, &lv, sizeof(lv));
        } else {
            memcpy(level + x, &corrected, sizeof(corrected));
        }
        // Past the line the cells keep the heat they had: a whole store, the old cells merged back.
        if (n - x < W) {
            V keep = (V)(lane < V{} + (BYTE)(n - x));
            fresh = (fresh & keep) | (o & ~keep);
        }
        memcpy(h + x, &fresh, sizeof(fresh));
        prev = fresh;
    }
    if (!standard)
        ditherLevels(level, n, dither, base, line);
}

__attribute__((target("avx2"))) void dyePanel256(const PanelFill &fill, BYTE *out, BYTE *h, const BYTE *v,
                                                 const BYTE *dither, bool standard, DWORD base, DWORD line)
{
    alignas(64) BYTE level[kLineRow];
    dyePanelLanes<32>(fill, level, h, v, dither, standard, base, line);
    fill.store(out, level);
}

/* floor((a + b) / 2): the processor's average rounds up, (a ^ b) & 1 takes it back. */
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"), always_inline)) inline __m512i half512(__m512i a,
                                                                                                      __m512i b,
                                                                                                      __m512i one)
{
    return _mm512_sub_epi8(_mm512_avg_epu8(a, b), _mm512_ternarylogic_epi32(a, b, one, 0x28));
}

/*
 * dyePanel sixty-four cells at a time with 512-bit registers: the same
 * arithmetic, the halves as the processor's rounding average less the odd
 * bit, the choices by mask registers.
 */
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void
dyePanel512(const MaskedFill &fill, BYTE *out, BYTE *h, const BYTE *v, const BYTE *dither, bool standard, DWORD base,
            DWORD line)
{
    typedef Bytes512 V;
    const DWORD n = fill.pixels;
    alignas(64) BYTE level[kLineRow];
    const DWORD four = ditherPattern4(base, line);
    // Sixteen less each cell's pattern value: what takes an ink to the next step.
    const __m512i toNext = _mm512_sub_epi8(_mm512_set1_epi8(16), _mm512_set1_epi32((int)four)),
                  one = _mm512_set1_epi8(1);
    // Lane i takes lane i - 1 of this chunk, lane 0 the last lane of the one before.
    const V leftOf = leftOf512();
    __m512i prev = _mm512_maskz_set1_epi8(1ull << 63, (char)h[-1]);
    for (DWORD x = 0; x < n; x += 64) {
        __m512i o = (__m512i)bytesAt(h + x), right = (__m512i)bytesAt(h + x + 1), iv = (__m512i)bytesAt(v + x);
        __m512i warm = (__m512i)(((V)o >> 1) + ((V)iv >> 2));
        __m512i cool = _mm512_subs_epu8(o, one); // a cell without ink cools by one
        __m512i fresh = _mm512_mask_blend_epi8(_mm512_test_epi8_mask(iv, iv), cool, warm);
        __m512i left = _mm512_permutex2var_epi8(fresh, (__m512i)leftOf, prev);
        __m512i c = (__m512i)((V)half512(o, half512(left, right, one), one) >> 1);
        __m512i corrected = _mm512_mask_sub_epi8(iv, _mm512_cmpge_epu8_mask(iv, c), iv, c);
        if (standard) {
            // v >> 4, one more where v & 15 reaches the pattern value p: (v + 16 - p) >> 4, the sum
            // saturating at the top step (v of 240 and more) where the step must not rise.
            __m512i lv = (__m512i)((V)_mm512_adds_epu8(corrected, toNext) >> 4);
            _mm512_store_si512(level + x, lv);
        } else {
            _mm512_store_si512(level + x, corrected);
        }
        // Past the line the cells keep the heat they had.
        if (n - x < 64)
            fresh = _mm512_mask_blend_epi8(spanMask(0, (LONG)(n - x)), o, fresh);
        memcpy(h + x, &fresh, sizeof(fresh));
        prev = fresh;
    }
    if (!standard)
        ditherLevels(level, n, dither, base, line);
    storeLine512(fill, out, level);
}
#endif

/* One dye panel line through the widest lanes the processor has. */
void dyePanelLine(const MaskedFill &fill, BYTE *out, BYTE *h, const BYTE *v, const BYTE *dither, bool standard,
                  DWORD base, DWORD line)
{
#if defined(KAVRI_SHUFFLE_LOOKUPS)
    static const int width = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") ? 64
                             : __builtin_cpu_supports("avx2")                                            ? 32
                                                                                                         : 16;
    const int cap = laneCap();
    if (width == 64 && cap >= 512)
        return dyePanel512(fill, out, h, v, dither, standard, base, line);
    if (width >= 32 && cap >= 256)
        return dyePanel256(fill, out, h, v, dither, standard, base, line);
#endif
    dyePanel(fill, out, h, v, dither, standard, base, line);
}

/*
 * The black resin dots of the four-colour ribbons from the K marks (history
 * row h, cell of pixel 0).  A cell's new heat depends on its own mark and
 * heat only, so the new row is made first; the heat sums then read this
 * line's left neighbour and the line before's right one.
 */
/* Dot level of one black resin dot from its heat sum, its mark and the inks that decide. */
inline BYTE resinKLevel(DWORD heat, bool marked, bool inked)
{
    if (!marked)
        return heat <= (inked ? 13u : 23u) ? 1 : 0;
    DWORD lv = cOriginalHeatLevel[heat];
    if (inked)
        return (BYTE)(lv ? lv - 1 : 0);
    return (BYTE)(lv > 12 ? 15 : lv + 2);
}

KAVRI_LANE_CLONES void resinKRowLanes(const PanelFill &fill, BYTE *out, BYTE *h, const LineInks &in)
{
    static const BitSumTable previous(cPreviousPixelHeat), current(cCurrentPixelHeat), following(cFollowingPixelHeat);
    static const StepTable original(cOriginalHeatLevel, sizeof(cOriginalHeatLevel));
    static const bool lanes = previous.ok && current.ok && following.ok && original.ok;

    const DWORD n = fill.pixels, w = wholeLanes(n);
    alignas(16) BYTE old[kLineRow], fresh[kLineRow], level[kLineRow];
    // No mark on the line and a cold K row (guard included): every heat sum is that of
    // three cold cells, the row stays cold, and an unmarked dot's level follows from it.
    const DWORD coldHeat = (DWORD)cPreviousPixelHeat[0] + cCurrentPixelHeat[0] + cFollowingPixelHeat[0];
    if (coldHeat <= 13 && n) {
        Lanes any = {};
        for (DWORD x = 0; x < w; x += kLanes)
            any |= load(in.k + x) | load(h - 1 + x);
        any |= load(h - 1 + w - kLanes + 2); // cells up to h[n], the last pixel's right neighbour
        bool cold = true;
        for (DWORD j = 0; j < kLanes; j++)
            cold = cold && any[j] == 0;
        if (cold) {
            memset(level, 1, n);
            fill.store(out, level);
            return;
        }
    }
    memcpy(old, h, w + 1);
    fresh[0] = h[-1];
    for (DWORD x = 0; x < w; x += kLanes) {
        Lanes o = load(old + x);
        store(fresh + 1 + x, select((Lanes)(load(in.k + x) != 0), ((o & 31) >> 1) + 16, o >> 1));
    }
    memcpy(h, fresh + 1, n);
    // The heat sum reads this line's left neighbour (fresh[x]) and the line before's right one.
    auto heatAt = [&](DWORD x) {
        return (DWORD)cPreviousPixelHeat[fresh[x] & 31] + cCurrentPixelHeat[old[x] & 31] +
               cFollowingPixelHeat[old[x + 1] & 31];
    };
    auto inkedAt = [&](DWORD x) { return (in.y[x] | in.m[x] | in.c[x]) != 0; };
    if (lanes) {
#if defined(KAVRI_SHUFFLE_LOOKUPS)
        static const ShuffleTable previousQ(cPreviousPixelHeat, 32), currentQ(cCurrentPixelHeat, 32),
            followingQ(cFollowingPixelHeat, 32), originalQ(cOriginalHeatLevel, sizeof(cOriginalHeatLevel));
        auto heatOf = [&](DWORD x) {
            return previousQ(load(fresh + x) & 31) + currentQ(load(old + x) & 31) + followingQ(load(old + x + 1) & 31);
        };
        auto levelOf = [&](Lanes heat) { return originalQ(heat); };
#else
        auto heatOf = [&](DWORD x) {
            return previous(load(fresh + x)) + current(load(old + x)) + following(load(old + x + 1));
        };
        auto levelOf = [&](Lanes heat) { return original(heat); };
#endif
        for (DWORD x = 0; x < w; x += kLanes) {
            Lanes heat = heatOf(x);
            Lanes inked = (Lanes)((load(in.y + x) | load(in.m + x) | load(in.c + x)) != 0);
            Lanes plain = (Lanes)(heat <= select(inked, splat(13), splat(23))) & 1;
            // A marked dot: the following pixel's mark adds heat, its inks decide.
            Lanes nextMarked = (Lanes)(load(in.k + x + 1) != 0);
            Lanes nextInked = (Lanes)((load(in.y + x + 1) | load(in.m + x + 1) | load(in.c + x + 1)) != 0);
            Lanes lv = levelOf(heat + (nextMarked & 5));
            Lanes dimmer = lv - ((Lanes)(lv != 0) & 1);
            Lanes bolder = select((Lanes)(lv > 12), splat(15), lv + 2);
            Lanes marked = select(nextInked, dimmer, bolder);
            store(level + x, select((Lanes)(load(in.k + x) != 0), marked, plain));
        }
        // The last pixel has no follower: its own inks decide.
        if (n && in.k[n - 1])
            level[n - 1] = resinKLevel(heatAt(n - 1), true, inkedAt(n - 1));
    } else {
        for (DWORD x = 0; x < n; x++) {
            bool marked = in.k[x] != 0, last = x + 1 == n;
            DWORD heat = heatAt(x) + (marked && !last && in.k[x + 1] ? 5 : 0);
            level[x] = resinKLevel(heat, marked, marked && !last ? inkedAt(x + 1) : inkedAt(x));
        }
    }
    fill.store(out, level);
}

#if defined(KAVRI_SHUFFLE_LOOKUPS)
/* A table of up to 64 entries in a register: looked up by a byte permute. */
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"), always_inline)) inline Bytes512
tableOf(const BYTE *t, DWORD size)
{
    Bytes512 v = {};
    for (DWORD i = 0; i < size && i < 64; i++)
        v[i] = t[i];
    return v;
}

/* Whether any of the `count` bytes at a or the `count + 2` bytes at b is set. */
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"), always_inline)) inline bool
anySet(const BYTE *a, const BYTE *b, DWORD count)
{
    __m512i any = _mm512_setzero_si512();
    DWORD i = 0;
    for (; i + 64 <= count; i += 64)
        any = _mm512_or_si512(any, _mm512_or_si512((__m512i)bytesAt(a + i), (__m512i)bytesAt(b + i)));
    any = _mm512_or_si512(any, _mm512_maskz_loadu_epi8(spanMask(0, (LONG)(count - i)), a + i));
    any = _mm512_or_si512(any, _mm512_maskz_loadu_epi8(spanMask(0, (LONG)(count + 2 - i)), b + i));
    return _mm512_test_epi8_mask(any, any) != 0;
}

/* The panel line of a cold black row: every dot of the line at level 1, both passes. */
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"), always_inline)) inline void
storeColdLine512(const MaskedFill &fill, BYTE *line)
{
    line[0] = RIP_PLINE_TAG;
    line[1] = 0;
    BYTE *data = line + 2;
    const __m512i low = _mm512_set1_epi8(1), high = _mm512_set1_epi8(0x10);
    for (DWORD j = 0; j < MaskedFill::kSteps; j++) {
        __m512i bytes =
            _mm512_or_si512(_mm512_maskz_mov_epi8(fill.lowPass[j], low), _mm512_maskz_mov_epi8(fill.highPass[j], high));
        _mm512_storeu_si512(data + 64 * j, bytes);
    }
}

/*
 * resinKRow sixty-four cells at a time, with 512-bit registers and byte
 * permutes: the heat tables are looked up whole, and the new row is made in
 * place, this line's left neighbours shifted in from the chunk before.
 */
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void resinKRow512(const MaskedFill &fill, BYTE *out,
                                                                                   BYTE *h, const LineInks &in)
{
    typedef Bytes512 V;
    const DWORD n = fill.pixels, w = wholeLanes(n);
    alignas(64) BYTE level[kLineRow];
    // The cold line of resinKRowLanes: the same marks and cells (up to h[w]) looked at.
    const DWORD coldHeat = (DWORD)cPreviousPixelHeat[0] + cCurrentPixelHeat[0] + cFollowingPixelHeat[0];
    if (coldHeat <= 13 && n && !anySet(in.k, h - 1, w)) {
        storeColdLine512(fill, out);
        return;
    }
    const V previous = tableOf(cPreviousPixelHeat, 32), current = tableOf(cCurrentPixelHeat, 32),
            following = tableOf(cFollowingPixelHeat, 32),
            original = tableOf(cOriginalHeatLevel, sizeof(cOriginalHeatLevel));
    const V leftOf = leftOf512();
    const V lane = laneIndex512();
    // The last pixel's own cell as it was: the row is renewed in place.
    const BYTE lastOld = n ? h[n - 1] : 0;
    V prev = {};
    prev[63] = h[-1];
    const V none = {};
    for (DWORD x = 0; x < n; x += 64) {
        V o = bytesAt(h + x), right = bytesAt(h + x + 1);
        V mark = (V)(bytesAt(in.k + x) != none);
        V fresh = ((((o & 31) >> 1) + 16) & mark) | ((o >> 1) & ~mark);
        V left = __builtin_shuffle(fresh, prev, leftOf);
        V heat = __builtin_shuffle(previous, left & 31) + __builtin_shuffle(current, o & 31) +
                 __builtin_shuffle(following, right & 31);
        V inked = (V)((bytesAt(in.y + x) | bytesAt(in.m + x) | bytesAt(in.c + x)) != none);
        V limit = (inked & 13) | (~inked & 23);
        V plain = (V)(heat <= limit) & 1;
        // A marked dot: the following pixel's mark adds heat, its inks decide.
        V nextMarked = (V)(bytesAt(in.k + x + 1) != none);
        V nextInked = (V)((bytesAt(in.y + x + 1) | bytesAt(in.m + x + 1) | bytesAt(in.c + x + 1)) != none);
        V lv = __builtin_shuffle(original, heat + (nextMarked & 5));
        V dimmer = lv - ((V)(lv != none) & 1);
        V bolder = ((V)(lv > 12) & 15) | (~(V)(lv > 12) & (lv + 2));
        V marked = (nextInked & dimmer) | (~nextInked & bolder);
        V lvl = (mark & marked) | (~mark & plain);
        memcpy(level + x, &lvl, sizeof(lvl));
        // Past the line the cells keep their heat.
        if (n - x < 64) {
            V keep = (V)(lane < (BYTE)(n - x));
            fresh = (fresh & keep) | (o & ~keep);
        }
        memcpy(h + x, &fresh, sizeof(fresh));
        prev = fresh;
    }
    // The last pixel has no follower: its own inks decide.
    if (n && in.k[n - 1]) {
        const BYTE leftNew = n >= 2 ? h[n - 2] : h[-1];
        const DWORD heat = (DWORD)cPreviousPixelHeat[leftNew & 31] + cCurrentPixelHeat[lastOld & 31] +
                           cFollowingPixelHeat[h[n] & 31];
        level[n - 1] = resinKLevel(heat, true, (in.y[n - 1] | in.m[n - 1] | in.c[n - 1]) != 0);
    }
    storeLine512(fill, out, level);
}
#endif

/* The black resin dots of one line through the widest lanes the processor has. */
void resinKRow(const MaskedFill &fill, BYTE *out, BYTE *h, const LineInks &in)
{
#if defined(KAVRI_SHUFFLE_LOOKUPS)
    static const bool widest = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    if (widest && laneCap() >= 512)
        return resinKRow512(fill, out, h, in);
#endif
    resinKRowLanes(fill, out, h, in);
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
    // The kernels ask again whether a table is the standard one.
    luminanceTablesChanged();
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

} // extern "C"

namespace {

#if defined(KAVRI_SHUFFLE_LOOKUPS)
/* Dwords n .. n + 15 of the pair (lo, hi): a shift across two registers. */
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"), always_inline)) inline __m512i alignDwords(__m512i hi,
                                                                                                         __m512i lo,
                                                                                                         int n)
{
    typedef int D __attribute__((vector_size(64)));
    const D by = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return (__m512i)__builtin_shuffle((D)lo, (D)hi, by + n);
}

/* Step j of the row's cells (64 j .. 64 j + 63), zeros from the last smoothed cell on. */
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"), always_inline)) inline __m512i
cellStep512(const BYTE *cells, DWORD j)
{
    const LONG left = (LONG)RIP_MAX_LINE_PIXELS - 1 - (LONG)(64 * j);
    if (left >= 64) {
        __m512i v;
        memcpy(&v, cells + 64 * j, sizeof(v));
        return v;
    }
    return _mm512_maskz_loadu_epi8(spanMask(0, left), cells + 64 * j);
}

/*
 * The sums of the four bytes at 16 l + j .. 16 l + j + 3 of v, for j 0..7 of
 * each 128-bit lane l, as words: the double-block sum of absolute differences
 * against zero, its quadruplets at offsets 0..3 of dwords 0, 1 and 4..7 of
 * dwords 1, 2.
 */
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"), always_inline)) inline __m512i sum4Of(__m512i v)
{
    return _mm512_dbsad_epu8(_mm512_setzero_si512(), v, 0x94);
}

/*
 * ripSmoothDyeSubHistory with 512-bit registers: the fifteen bytes centred on
 * each byte as four sums of four less the sixteenth byte, the sums of four
 * taken by the processor's double-block sums of differences, sixty-four
 * bytes a step (the low eight words of each lane, then the high eight).  The
 * row is read at the cells' own 64-byte steps, where the panel kernel has
 * just stored them, and shifted in registers, so that no load waits on two
 * stores; it is written in place a step behind.
 */
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void smoothHistory512(BYTE *pHistory, DWORD rows)
{
    typedef WORD V __attribute__((vector_size(64)));
    typedef BYTE Bytes __attribute__((vector_size(64)));
    constexpr DWORD kPad = 7, kSpan = RIP_MAX_LINE_PIXELS + 2 * kPad, kSteps = (RIP_MAX_LINE_PIXELS + 63) / 64;
    BYTE *scratch = pHistory + (size_t)rows * RIP_HISTORY_ROW;
    const __m512i zero = _mm512_setzero_si512();
    // Bytes 7 .. 70 of a pair of registers.
    Bytes from7;
    for (DWORD i = 0; i < 64; i++)
        from7[i] = (BYTE)(7 + i);
    for (DWORD r = 0; r < rows; r++) {
        BYTE *row = pHistory + (size_t)r * RIP_HISTORY_ROW;
        const BYTE *cells = row + 1; // the cells of pixels 0 ..: the panel kernel's steps
        // The row between its zeros is f[i] = row[i - 7]: f's step j is cells 64 j - 8 .. 64 j + 55,
        // and its window at j + d the cells from 64 j + d - 8.
        __m512i cellsBefore = _mm512_maskz_set1_epi8(1ull << 63, (char)row[0]);
        __m512i cellsNow = cellStep512(cells, 0);
        for (DWORD j = 0; j < kSteps; j++) {
            __m512i cellsNext = j + 1 < kSteps ? cellStep512(cells, j + 1) : zero;
            __m512i f = alignDwords(cellsNow, cellsBefore, 14);
            __m512i middle = _mm512_add_epi16(sum4Of(cellsNow), sum4Of(alignDwords(cellsNext, cellsNow, 1)));
            __m512i low = _mm512_add_epi16(_mm512_add_epi16(sum4Of(f), sum4Of(alignDwords(cellsNow, cellsBefore, 15))),
                                           middle);
            __m512i high = _mm512_add_epi16(middle, _mm512_add_epi16(sum4Of(alignDwords(cellsNext, cellsNow, 2)),
                                                                     sum4Of(alignDwords(cellsNext, cellsNow, 3))));
            __m512i sixteenth = _mm512_permutex2var_epi8(cellsNow, (__m512i)from7, cellsNext);
            low = _mm512_sub_epi16(low, _mm512_unpacklo_epi8(sixteenth, zero));
            high = _mm512_sub_epi16(high, _mm512_unpackhi_epi8(sixteenth, zero));
            __m512i out = _mm512_packus_epi16((__m512i)((V)low / 15), (__m512i)((V)high / 15));
            // The scratch row keeps the last row as it was, between its zeros.
            if (r + 1 == rows)
                _mm512_mask_storeu_epi8(scratch + 64 * j, spanMask(0, (LONG)(kSpan - 64 * j)), f);
            _mm512_mask_storeu_epi8(row + 64 * j, spanMask(0, (LONG)(RIP_MAX_LINE_PIXELS - 64 * j)), out);
            cellsBefore = cellsNow;
            cellsNow = cellsNext;
        }
    }
}
#endif

} // namespace

extern "C" {

KAVRI_LANE_CLONES void ripSmoothDyeSubHistory(BYTE *pHistory, DWORD rows)
{
    if (!pHistory)
        return;
#if defined(KAVRI_SHUFFLE_LOOKUPS)
    static const bool wide = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    if (wide && laneCap() >= 512)
        return smoothHistory512(pHistory, rows);
#endif
    constexpr DWORD kPad = 7, kSpan = RIP_MAX_LINE_PIXELS + 2 * kPad;
    BYTE *scratch = pHistory + (size_t)rows * RIP_HISTORY_ROW;
    // The row between seven zeros on each side, widened to 16 bits, then the 15 bytes
    // centred on byte k as sums of 8, 4, 2 and 1: a few vector adds a byte.
    alignas(16) WORD s1[kSpan], s2[kSpan], s4[kSpan], s8[kSpan];
    for (DWORD i = 0; i < kPad; i++)
        s1[i] = s1[kPad + RIP_MAX_LINE_PIXELS + i] = 0;
    for (DWORD r = 0; r < rows; r++) {
        BYTE *row = pHistory + (size_t)r * RIP_HISTORY_ROW;
        for (DWORD i = 0; i < RIP_MAX_LINE_PIXELS; i++)
            s1[kPad + i] = row[i];
        for (DWORD i = 0; i + 1 < kSpan; i++)
            s2[i] = (WORD)(s1[i] + s1[i + 1]);
        for (DWORD i = 0; i + 3 < kSpan; i++)
            s4[i] = (WORD)(s2[i] + s2[i + 2]);
        for (DWORD i = 0; i + 7 < kSpan; i++)
            s8[i] = (WORD)(s4[i] + s4[i + 4]);
        for (DWORD k = 0; k < RIP_MAX_LINE_PIXELS; k++)
            row[k] = (BYTE)((WORD)(s8[k] + s4[k + 8] + s2[k + 12] + s1[k + 14]) / 15);
    }
    // The scratch row keeps the last row as it was, between its zeros.
    if (rows)
        for (DWORD i = 0; i < kSpan; i++)
            scratch[i] = (BYTE)s1[i];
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

    MaskedFill fill(count, margin);
    alignas(16) BYTE ink[kLineRow];
    luminanceRow(lum, pixels, fill.pixels, ink);
    dyePanelLine(fill, out, hist + 1, ink, dither, isStandardDither(dither, margin + x0, line), margin + x0, line);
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

    MaskedFill fill(count, margin);
    LineInks in;
    in.load(pixels, fill.pixels, 0);
    const DWORD base = margin + x0;
    const BYTE *ink[3] = {in.y, in.m, in.c};
    const bool standard = isStandardDither(dither, base, line);
    for (DWORD i = 0; i < 3; i++) {
        dyePanelLine(fill, out[i], hist + 1 + i * RIP_HISTORY_ROW, ink[i], dither, standard, base, line);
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

    MaskedFill fill(count, margin);
    LineInks in;
    in.load(pixels, fill.pixels, pdev->devmode.dwPageFlags);
    const DWORD base = margin + x0;
    const BYTE *ink[3] = {in.y, in.m, in.c};
    const bool standard = isStandardDither(dither, base, line);
    for (DWORD i = 0; i < 3; i++) {
        dyePanelLine(fill, out[i], hist + 1 + i * RIP_HISTORY_ROW, ink[i], dither, standard, base, line);
        pdev->pipe.dwCurPLineLen[i] = RIP_PLINE_SIZE;
    }
    resinKRow(fill, outK, hist + 4 * RIP_HISTORY_ROW + 1, in);
    pdev->pipe.dwCurPLineLen[kPanel] = RIP_PLINE_SIZE;
    ripSmoothDyeSubHistory(hist, 3);
}

} // extern "C"
