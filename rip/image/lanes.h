/*
 * Sixteen bytes at a time, through the compiler's vector extensions (plain
 * SSE2 on x86-64, NEON elsewhere): the kernels' per-dot arithmetic over a
 * whole line.  Internal to the image pipeline.
 */
#pragma once

#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "rip/image/image.h"
#include "rip/image/lane_width.h"

namespace ripimage {

typedef BYTE Lanes __attribute__((vector_size(16)));

constexpr DWORD kLanes = 16;

/* Room for the per-pixel values of a line in whole lanes, with a lane to spare for neighbours. */
constexpr DWORD kLineRow = RIP_MAX_LINE_PIXELS + 2 * kLanes;

inline DWORD wholeLanes(DWORD n) { return (n + kLanes - 1) & ~(kLanes - 1); }

/* Bits from..to-1 of a 64-bit mask, the range clipped to 0..64: the lanes of a 64-lane step that it covers. */
constexpr unsigned long long spanMask(LONG from, LONG to)
{
    from = from < 0 ? 0 : from;
    to = to > 64 ? 64 : to;
    if (to <= from)
        return 0;
    return (to == 64 ? ~0ull : (1ull << to) - 1) & ~((1ull << from) - 1);
}

/* The first `left` lanes of a 16-lane step, all of them from 16 on. */
constexpr unsigned short firstLanes16(DWORD left) { return left >= 16 ? 0xFFFF : (unsigned short)((1u << left) - 1); }

inline Lanes load(const BYTE *p)
{
    Lanes v;
    memcpy(&v, p, sizeof(v));
    return v;
}

inline void store(BYTE *p, Lanes v) { memcpy(p, &v, sizeof(v)); }

inline Lanes splat(BYTE b) { return Lanes{b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b}; }

/* Lane-wise a where mask is set, else b; masks are the all-ones lanes of a comparison. */
inline Lanes select(Lanes mask, Lanes a, Lanes b) { return (a & mask) | (b & ~mask); }

inline Lanes mask(Lanes cond) { return (Lanes)cond; }

/* Lanes 15 of prev and 0..14 of cur: each lane's left neighbour across a chunk boundary. */
inline Lanes shiftIn(Lanes prev, Lanes cur)
{
#if defined(__SSE2__)
    return (Lanes)_mm_or_si128(_mm_slli_si128((__m128i)cur, 1), _mm_srli_si128((__m128i)prev, 15));
#else
    Lanes r;
    r[0] = prev[15];
    for (int i = 1; i < 16; i++)
        r[i] = cur[i - 1];
    return r;
#endif
}

/* Stores the first `count` lanes only (the rest of a chunk past the line). */
inline void storeFirst(BYTE *p, Lanes v, DWORD count)
{
    if (count >= kLanes)
        store(p, v);
    else
        memcpy(p, &v, count);
}

/* Sixteen pixels split into their red, green, blue and K bytes. */
inline void splitPixels(const DWORD *px, Lanes &r, Lanes &g, Lanes &b, Lanes &k)
{
#if defined(__SSE2__)
    __m128i q[4];
    memcpy(q, px, sizeof(q));
    const __m128i low = _mm_set1_epi32(0xFF);
    auto channel = [&](int shift) {
        __m128i c[4];
        for (int i = 0; i < 4; i++)
            c[i] = _mm_and_si128(_mm_srli_epi32(q[i], shift), low);
        return (Lanes)_mm_packus_epi16(_mm_packs_epi32(c[0], c[1]), _mm_packs_epi32(c[2], c[3]));
    };
    r = channel(0);
    g = channel(8);
    b = channel(16);
    k = channel(24);
#else
    for (DWORD i = 0; i < kLanes; i++) {
        r[i] = (BYTE)px[i];
        g[i] = (BYTE)(px[i] >> 8);
        b[i] = (BYTE)(px[i] >> 16);
        k[i] = (BYTE)(px[i] >> 24);
    }
#endif
}

/* floor((a + b) / 2) and floor((a + b) / 4) without leaving 8 bits. */
inline Lanes half(Lanes a, Lanes b)
{
#if defined(__SSE2__)
    // The processor's average rounds up: take the odd bit back off.
    return (Lanes)_mm_avg_epu8((__m128i)a, (__m128i)b) - ((a ^ b) & 1);
#else
    return (a >> 1) + (b >> 1) + (a & b & 1);
#endif
}
inline Lanes quarter(Lanes a, Lanes b) { return half(a, b) >> 1; }

} // namespace ripimage

namespace ripimage {

/*
 * A 32-entry heat table that is the sum of its entries at 1, 2, 4, 8 and 16
 * over the bits of the index (the neighbour heat tables are): looked up in
 * lanes as five masked adds.  `ok` is false for a table of any other shape.
 */
struct BitSumTable {
    bool ok = true;
    Lanes weight[5] = {};

    explicit BitSumTable(const BYTE *t)
    {
        for (int b = 0; b < 5; b++)
            weight[b] = splat(t[1 << b]);
        for (int i = 0; i < 32; i++) {
            int sum = 0;
            for (int b = 0; b < 5; b++)
                sum += (i >> b & 1) ? t[1 << b] : 0;
            ok = ok && sum == t[i];
        }
    }

    /* Entries at index & 31, lane by lane. */
    Lanes operator()(Lanes index) const
    {
        Lanes r = {};
        for (int b = 0; b < 5; b++)
            r += (Lanes)((index & splat((BYTE)(1 << b))) != 0) & weight[b];
        return r;
    }
};

/*
 * A non-increasing dot-level table as its first entry less a drop at each
 * index where it falls (the heat level tables are): looked up in lanes as a
 * compare and a subtract per drop.  `ok` is false for a table that rises.
 */
struct StepTable {
    bool ok = true;
    Lanes first = {};
    DWORD drops = 0;
    Lanes at[64] = {};
    Lanes by[64] = {};

    StepTable(const BYTE *t, DWORD size)
    {
        first = splat(t[0]);
        for (DWORD i = 1; i < size && i < 64; i++) {
            if (t[i] > t[i - 1])
                ok = false;
            else if (t[i] < t[i - 1]) {
                at[drops] = splat((BYTE)i);
                by[drops++] = splat((BYTE)(t[i - 1] - t[i]));
            }
        }
    }

    /* Entries at index, lane by lane; every index must lie inside the table. */
    Lanes operator()(Lanes index) const
    {
        Lanes r = first;
        for (DWORD s = 0; s < drops; s++)
            r -= (Lanes)(index >= at[s]) & by[s];
        return r;
    }
};

} // namespace ripimage

namespace ripimage {

/* Luminance inks 0 (white) .. 255 (black) of pixels 0..n-1 through the three weight tables. */
inline DWORD luminanceOf(const WORD *t, DWORD px)
{
    return 255 - ((t[px & 0xFF] + t[256 + ((px >> 8) & 0xFF)] + t[512 + ((px >> 16) & 0xFF)]) >> 8);
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
/*
 * The standard weights' luminance inks of the whole 32-pixel chunks of a line,
 * with 256-bit registers (redBlue and green as luminanceRow makes them);
 * returns the pixels done.
 */
__attribute__((target("avx2"))) inline DWORD luminanceRowWide(const DWORD *pixels, DWORD n, BYTE *ink, DWORD redBlue,
                                                              DWORD green)
{
    const __m256i bytes = _mm256_set1_epi32(0x00FF00FF), rbw = _mm256_set1_epi32((int)redBlue),
                  gw = _mm256_set1_epi32((int)green), full = _mm256_set1_epi8((char)255);
    // The packs work inside each 128-bit half: the dwords of four pixels back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    DWORD x = 0;
    for (; x + 32 <= n; x += 32) {
        __m256i sum[4];
        for (int i = 0; i < 4; i++) {
            __m256i px;
            memcpy(&px, pixels + x + 8 * i, sizeof(px));
            __m256i rb = _mm256_and_si256(px, bytes), g = _mm256_and_si256(_mm256_srli_epi32(px, 8), bytes);
            sum[i] = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(rb, rbw), _mm256_madd_epi16(g, gw)), 8);
        }
        __m256i lum = _mm256_packus_epi16(_mm256_packs_epi32(sum[0], sum[1]), _mm256_packs_epi32(sum[2], sum[3]));
        __m256i out = _mm256_sub_epi8(full, _mm256_permutevar8x32_epi32(lum, order));
        memcpy(ink + x, &out, sizeof(out));
    }
    return x;
}

/* Pixels x .. x + 63 of a line of n in four registers, those past the line (never read) as `past`. */
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void pixels64(const DWORD *pixels, DWORD x, DWORD n,
                                                                                __m512i past, __m512i q[4])
{
    if (x + 64 <= n) {
        memcpy(q, pixels + x, 4 * sizeof(__m512i));
        return;
    }
    for (DWORD i = 0; i < 4; i++) {
        const DWORD from = x + 16 * i, left = from < n ? n - from : 0;
        q[i] = _mm512_mask_loadu_epi32(past, firstLanes16(left), pixels + from);
    }
}

/* The same sixty-four pixels at a time, with 512-bit registers: the whole line. */
__attribute__((target("avx512f,avx512bw"))) inline DWORD luminanceRow512(const DWORD *pixels, DWORD n, BYTE *ink,
                                                                          DWORD redBlue, DWORD green)
{
    // Shifts, masks and the permute as plain vector arithmetic: the compiler's own intrinsics
    // for them warn of an uninitialised merge operand.
    typedef DWORD Dwords __attribute__((vector_size(64)));
    typedef BYTE Bytes __attribute__((vector_size(64)));
    const Dwords bytes = Dwords{} + 0x00FF00FFu;
    const __m512i rbw = _mm512_set1_epi32((int)redBlue), gw = _mm512_set1_epi32((int)green);
    // The packs work inside each 128-bit quarter: the dwords of four pixels back in order.
    const Dwords order = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    // The last step reads and writes only the line's own pixels, through masks.
    for (DWORD x = 0; x < n; x += 64) {
        const DWORD left = n - x;
        __m512i q[4], sum[4];
        pixels64(pixels, x, n, _mm512_setzero_si512(), q);
        for (int i = 0; i < 4; i++) {
            Dwords px = (Dwords)q[i];
            __m512i rb = (__m512i)(px & bytes), g = (__m512i)((px >> 8) & bytes);
            sum[i] = (__m512i)((Dwords)_mm512_add_epi32(_mm512_madd_epi16(rb, rbw), _mm512_madd_epi16(g, gw)) >> 8);
        }
        __m512i lum = _mm512_packus_epi16(_mm512_packs_epi32(sum[0], sum[1]), _mm512_packs_epi32(sum[2], sum[3]));
        Bytes out = (Bytes)__builtin_shuffle((Dwords)lum, order);
        out = (BYTE)255 - out;
        _mm512_mask_storeu_epi8(ink + x, spanMask(0, (LONG)left), (__m512i)out);
    }
    return n;
}
#endif

/*
 * Whether a luminance table holds the standard weights is asked once, not on every
 * line: the answer holds for that table until the epoch moves, which it does when
 * a table is filled (OemLuminTblGetData) and when a page starts.
 */
inline DWORD luminanceEpoch = 1; /* the dye dither table's verdict keeps to it too */
inline void luminanceTablesChanged() { luminanceEpoch++; }

/*
 * The luminance inks of a whole line, and zeros for a lane past it.  With
 * the weights the family builds (77, 151 and 28 times the channel) the sums
 * are taken sixteen pixels at a time; other tables are read pixel by pixel.
 */
inline void luminanceRow(const WORD *t, const DWORD *pixels, DWORD n, BYTE *ink)
{
    static WORD standard[RIP_LUMIN_SIZE / 2];
    static const bool made = OemLuminTblGetData(reinterpret_cast<BYTE *>(standard));
    static const WORD *askedTable = nullptr;
    static DWORD askedEpoch = 0;
    static bool isStandard = false;
    if (t != askedTable || askedEpoch != luminanceEpoch) {
        isStandard = made && memcmp(t, standard, sizeof(standard)) == 0;
        askedTable = t;
        askedEpoch = luminanceEpoch;
    }
    DWORD x = 0;
#if defined(__SSE2__)
    if (isStandard) {
        // Red and blue, then green, as 16-bit pairs of each pixel: one multiply-add each.
        const __m128i bytes = _mm_set1_epi32(0x00FF00FF);
        const __m128i redBlue = _mm_set1_epi32((int)((DWORD)standard[1] | (DWORD)standard[513] << 16));
        const __m128i green = _mm_set1_epi32((int)standard[257]);
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
        static const bool widest = __builtin_cpu_supports("avx512bw"), wide = __builtin_cpu_supports("avx2");
        if (widest && laneCap() >= 512)
            x = luminanceRow512(pixels, n, ink, (DWORD)standard[1] | (DWORD)standard[513] << 16, (DWORD)standard[257]);
        else if (wide && laneCap() >= 256)
            x = luminanceRowWide(pixels, n, ink, (DWORD)standard[1] | (DWORD)standard[513] << 16, (DWORD)standard[257]);
#endif
        for (; x + kLanes <= n; x += kLanes) {
            __m128i sum[4];
            for (int i = 0; i < 4; i++) {
                __m128i px;
                memcpy(&px, pixels + x + 4 * i, sizeof(px));
                __m128i rb = _mm_and_si128(px, bytes), g = _mm_and_si128(_mm_srli_epi32(px, 8), bytes);
                sum[i] = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(rb, redBlue), _mm_madd_epi16(g, green)), 8);
            }
            Lanes lum = (Lanes)_mm_packus_epi16(_mm_packs_epi32(sum[0], sum[1]), _mm_packs_epi32(sum[2], sum[3]));
            store(ink + x, 255 - lum);
        }
    }
#else
    (void)made;
#endif
    for (; x < n; x++)
        ink[x] = (BYTE)luminanceOf(t, pixels[x]);
    memset(ink + n, 0, wholeLanes(n) + kLanes - n);
}

} // namespace ripimage

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
/* Table lookups by byte shuffles; the kernels that use them are built for SSSE3 and AVX2 as well. */
#define KAVRI_SHUFFLE_LOOKUPS 1
#define KAVRI_LANE_CLONES __attribute__((target_clones("avx2", "ssse3", "default")))
#else
#define KAVRI_LANE_CLONES
#endif

namespace ripimage {

#if defined(KAVRI_SHUFFLE_LOOKUPS)
/* The 512-bit kernels' register of sixty-four bytes, and what builds them. */
typedef BYTE Bytes512 __attribute__((vector_size(64)));
#define KAVRI_WIDEST inline __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"), always_inline))

KAVRI_WIDEST Bytes512 bytesAt(const BYTE *p)
{
    Bytes512 v;
    memcpy(&v, p, sizeof(v));
    return v;
}

/* Lane i holds i. */
KAVRI_WIDEST Bytes512 laneIndex512()
{
    Bytes512 lane;
    for (DWORD i = 0; i < 64; i++)
        lane[i] = (BYTE)i;
    return lane;
}

/* The permute by which lane i takes lane i - 1 of a register, lane 0 the last lane of the one before (the second operand). */
KAVRI_WIDEST Bytes512 leftOf512()
{
    Bytes512 leftOf;
    leftOf[0] = 127;
    for (DWORD i = 1; i < 64; i++)
        leftOf[i] = (BYTE)(i - 1);
    return leftOf;
}

/* A byte table of up to 64 entries in 16-byte quarters: any entry by shuffles and selects. */
struct ShuffleTable {
    Lanes quarter[4] = {};
    DWORD quarters = 0;

    ShuffleTable(const BYTE *t, DWORD size)
    {
        quarters = (size + 15) / 16;
        for (DWORD i = 0; i < size && i < 64; i++)
            quarter[i / 16][i % 16] = t[i];
    }

    /* Entries at index, lane by lane; every index must lie inside the table. */
    Lanes operator()(Lanes index) const
    {
        Lanes low = index & 15, high = index >> 4;
        Lanes r = __builtin_shuffle(quarter[0], low);
        for (DWORD q = 1; q < quarters; q++)
            r = select((Lanes)(high == splat((BYTE)q)), __builtin_shuffle(quarter[q], low), r);
        return r;
    }
};
#endif

} // namespace ripimage
