/*
 * The error-diffusion wavefront at each register width the processor may
 * have.  The body is written once (resin_wavefront_body.h) and compiled for
 * each width inside its own target region, so that the narrower build never
 * holds an instruction of the wider one.
 */
#include "rip/image/resin_wavefront.h"

#include <string.h>

#include <utility>

#include "rip/image/lane_width.h"

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#include <immintrin.h>
// Clang defines __GNUC__ too, but lacks the __builtin_shuffle the body relies on, so it is
// excluded by name.
#define KAVRI_WAVEFRONT 1
#endif

namespace ripimage {

#if defined(KAVRI_WAVEFRONT)
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl")
#define KAVRI_WAVE_NS wave512
#define KAVRI_WAVE_BYTES 64
// run() divides by 48 with this: the high half of sum * 10923, shifted right by 3, less the sign
// word. For 96 the high half is 16, giving 2; for -96 it is -17, shifted to -3, and taking away -1
// gives -2.
#define KAVRI_WAVE_MULHI(a, b) _mm512_mulhi_epi16((__m512i)(a), (__m512i)(b))
#include "rip/image/resin_wavefront_body.h"
#undef KAVRI_WAVE_NS
#undef KAVRI_WAVE_BYTES
#undef KAVRI_WAVE_MULHI
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2")
#define KAVRI_WAVE_NS wave256
#define KAVRI_WAVE_BYTES 32
#define KAVRI_WAVE_MULHI(a, b) _mm256_mulhi_epi16((__m256i)(a), (__m256i)(b))
#include "rip/image/resin_wavefront_body.h"
#undef KAVRI_WAVE_NS
#undef KAVRI_WAVE_BYTES
#undef KAVRI_WAVE_MULHI
#pragma GCC pop_options
#endif

DWORD waveLanes()
{
#if defined(KAVRI_WAVEFRONT)
    // The processor is asked once, but laneCap() on every call; a cap of 256 gives 16 lanes even
    // where 32 would run.
    static const bool widest = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    static const bool wide = __builtin_cpu_supports("avx2");
    if (widest && laneCap() >= 512)
        return wave512::kWords;
    if (wide && laneCap() >= 256)
        return wave256::kWords;
#endif
    // With 0 lanes the three functions below match no width and leave their outputs untouched.
    return 0;
}

// The lines' pixels turned into steps (a register of every lane's pixel of the step),
// diffused, and turned back.
#define KAVRI_WAVE_WIDTH(ns)                                                                              \
    if (lanes == ns::kWords) {                                                                           \
        ns::toSteps(pixels, kWaveRowStride, vc, steps);                                                  \
        ns::run(vc, rows, n, lines);                                                                     \
        ns::fromSteps(vc, pixels, kWaveRowStride, steps);                                                \
        return;                                                                                          \
    }

// Elements outside pixels 0 .. n-1 can come back nonzero, so a reused buffer must be zeroed there
// again before the next batch.
void waveDiffuse(SHORT *pixels, const int32_t *rows, SHORT *vc, DWORD n, DWORD lines, DWORD lanes)
{
    // The last line starts kWaveLag * (lines - 1) steps late: 600 pixels in 32 lines take 724
    // steps, which toSteps() rounds up to 736, within kWaveSteps.
    const DWORD steps = n + kWaveLag * (lines - 1);
#if defined(KAVRI_WAVEFRONT)
    KAVRI_WAVE_WIDTH(wave512)
    KAVRI_WAVE_WIDTH(wave256)
#endif
    (void)pixels, (void)rows, (void)vc, (void)steps, (void)lines, (void)lanes;
}

// An ink of 100 with error 40 makes 140: the dot is on and t is 140 - 255 = -115. Inks and errors
// are also read in whole registers past n.
void waveDots(const BYTE *ink, const SHORT *q, DWORD n, BYTE *on, SHORT *t, DWORD lanes)
{
#if defined(KAVRI_WAVEFRONT)
    if (lanes == wave512::kWords)
        return wave512::dots(ink, q, n, on, t);
    if (lanes == wave256::kWords)
        return wave256::dots(ink, q, n, on, t);
#endif
    (void)ink, (void)q, (void)n, (void)on, (void)t, (void)lanes;
}

// Reads start one element on: for n = 100 at 32 lanes the last block reads ink and q up to element
// 128, so both need 129 elements.
void waveTests(const BYTE *ink, const SHORT *q, DWORD n, BYTE *nextOn, BYTE *offTest, DWORD lanes)
{
#if defined(KAVRI_WAVEFRONT)
    if (lanes == wave512::kWords)
        return wave512::tests(ink, q, n, nextOn, offTest);
    if (lanes == wave256::kWords)
        return wave256::tests(ink, q, n, nextOn, offTest);
#endif
    (void)ink, (void)q, (void)n, (void)nextOn, (void)offTest, (void)lanes;
}

} // namespace ripimage
