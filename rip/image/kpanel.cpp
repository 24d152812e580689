/*
 * K-panel extraction: which pixels' black goes to the resin K panel.
 */
#include "rip/image/image.h"
#include "rip/image/lanes.h"
#include "rip/image/panel_line.h"

using namespace ripimage;

namespace {

/* K-panel bits of one side of dwPrintAreaFlags; the area bits are tested in this order. */
struct KPanelBits {
    DWORD full, defined, undefined, only;
};
constexpr KPanelBits kKPanelBits[2] = {
    {0x4, 0x8, 0x10, 0x100},  /* front */
    {0x20, 0x40, 0x80, 0x200}, /* back */
};

/* The darkest channels still count as black: text antialiased or dithered to 1 or 2 stays resin. */
constexpr DWORD kNearBlackMax = 2;
constexpr DWORD kMark = 0xFF000000;
/* White with the mark: the pixel prints on the K panel and nowhere else. */
constexpr DWORD kKOnly = 0xFFFFFFFF;

inline bool nearBlack(DWORD px)
{
    return ((px & 0xFF) <= kNearBlackMax) & (((px >> 8) & 0xFF) <= kNearBlackMax) &
           (((px >> 16) & 0xFF) <= kNearBlackMax);
}

/*
 * Marks the near-black pixels of [from, to): (pixel & keep) | set.  Eight
 * pixels at a time: a pixel is near black when its three colour bytes all are.
 */
KAVRI_LANE_CLONES void markNearBlackLanes(DWORD *pixels, DWORD from, DWORD to, DWORD set, DWORD keep)
{
    // Eight pixels a step: one register where the processor has 256-bit ones, two elsewhere.
    typedef BYTE Bytes __attribute__((vector_size(32)));
    typedef DWORD Words __attribute__((vector_size(32)));
    const Bytes darkest = (Bytes){} + (BYTE)kNearBlackMax;
    DWORD i = from;
    for (; i + 8 <= to; i += 8) {
        Words px;
        memcpy(&px, pixels + i, sizeof(px));
        Words dark = (Words)((Bytes)px <= darkest) & 0x00FFFFFF;
        Words hit = (Words)(dark == 0x00FFFFFF);
        px = (hit & ((px & keep) | set)) | (~hit & px);
        memcpy(pixels + i, &px, sizeof(px));
    }
    for (; i < to; i++)
        if (nearBlack(pixels[i]))
            pixels[i] = (pixels[i] & keep) | set;
}

#if defined(KAVRI_SHUFFLE_LOOKUPS)
/*
 * markNearBlack sixteen pixels a step with 512-bit registers: a colour byte
 * is near black when taking the darkest value off it saturates at zero, and
 * only the marked pixels are stored.
 */
__attribute__((target("avx512f,avx512bw"))) void markNearBlack512(DWORD *pixels, DWORD from, DWORD to, DWORD set,
                                                                  DWORD keep)
{
    const __m512i darkest = _mm512_set1_epi8((char)kNearBlackMax), colour = _mm512_set1_epi32(0x00FFFFFF),
                  keepBits = _mm512_set1_epi32((int)keep), setBits = _mm512_set1_epi32((int)set);
    for (DWORD i = from; i < to; i += 16) {
        const __mmask16 inside = firstLanes16(to - i);
        __m512i px = _mm512_maskz_loadu_epi32(inside, pixels + i);
        __mmask16 hit = _mm512_mask_testn_epi32_mask(inside, _mm512_subs_epu8(px, darkest), colour);
        _mm512_mask_storeu_epi32(pixels + i, hit, _mm512_or_si512(_mm512_and_si512(px, keepBits), setBits));
    }
}
#endif

/* Marks the near-black pixels of [from, to) through the widest lanes the processor has. */
void markNearBlack(DWORD *pixels, DWORD from, DWORD to, DWORD set, DWORD keep)
{
#if defined(KAVRI_SHUFFLE_LOOKUPS)
    static const bool widest = __builtin_cpu_supports("avx512bw");
    if (widest && laneCap() >= 512)
        return markNearBlack512(pixels, from, to, set, keep);
#endif
    markNearBlackLanes(pixels, from, to, set, keep);
}

enum class KArea { None, Full, Defined, Undefined };

KArea areaOf(DWORD flags, const KPanelBits &b)
{
    if (flags & b.full)
        return KArea::Full;
    if (flags & b.defined)
        return KArea::Defined;
    if (flags & b.undefined)
        return KArea::Undefined;
    return KArea::None;
}

} // namespace

extern "C" void ripDoKPanelGraphics(PDEV *pdev, DWORD *pixels, DWORD count, DWORD x0, DWORD line)
{
    if (!pdev || !pixels)
        return;
    const DevMode &dm = pdev->devmode;
    const bool back = isBackLine(pdev);
    const KPanelBits &bits = kKPanelBits[back];
    const KArea area = areaOf(dm.dwPrintAreaFlags, bits);
    if (area == KArea::None)
        return;
    const bool only = (dm.dwPrintAreaFlags & bits.only) != 0;
    // No kernel reads past the widest line, so neither does the marking.
    if (count > RIP_MAX_LINE_PIXELS)
        count = RIP_MAX_LINE_PIXELS;

    const DWORD set = only ? kKOnly : kMark, keep = only ? 0 : 0xFFFFFFFF;
    auto mark = [&](DWORD from, DWORD to) { markNearBlack(pixels, from, to, set, keep); };
    if (area == KArea::Full) {
        mark(0, count);
        return;
    }

    RipSpan spans[6];
    const LONG x = (LONG)x0 + pdev->rcImageablePx.left;
    const LONG y = (LONG)line + pdev->rcImageablePx.top;
    const DWORD n = ripExtractRectData(spans, back ? dm.rcResinBack : dm.rcResinFront, 5, x, y);
    forEachRange(spans, n, (LONG)count, area == KArea::Defined,
                 [&](LONG start, LONG end) { mark((DWORD)start, (DWORD)end); });
}
