/*
 * What every panel kernel shares: the two-pass fill of a panel line, the
 * side of the line and the work buffers the kernels read.
 * Internal to the image pipeline (C++ only).
 */
#pragma once

#include <initializer_list>
#include <string.h>

#include "rip/core/page_flow.h"
#include "rip/image/image.h"
#include "rip/image/lanes.h"

namespace ripimage {

/*
 * Two-pass fill of one panel line.  Pixel x lands on head position margin + x:
 * positions below 384 are whole data bytes (low pass), positions 384..767 the
 * high nibble of data byte position - 384 (high pass), the rest are dropped.
 */
struct PanelFill {
    DWORD pixels; /* pixels that reach the head: low + high */
    DWORD low;    /* pixels of the low pass */
    DWORD first;  /* data byte of the first low-pass pixel */
    LONG hiBase;  /* data byte of high-pass pixel x is hiBase + x */

    PanelFill(DWORD count, DWORD margin)
    {
        if (count > RIP_MAX_LINE_PIXELS)
            count = RIP_MAX_LINE_PIXELS;
        first = margin < RIP_PLINE_DATA ? margin : RIP_PLINE_DATA;
        low = count < RIP_PLINE_DATA - first ? count : RIP_PLINE_DATA - first;
        DWORD start = margin - first < RIP_PLINE_DATA ? margin - first : RIP_PLINE_DATA;
        DWORD high = count - low < RIP_PLINE_DATA - start ? count - low : RIP_PLINE_DATA - start;
        pixels = low + high;
        hiBase = (LONG)start - (LONG)low;
    }

    /* Tag, repeat count 0 and zeroed data: unreached head positions get no heat. */
    static BYTE *begin(BYTE *line)
    {
        line[0] = RIP_PLINE_TAG;
        line[1] = 0;
        memset(line + 2, 0, RIP_PLINE_DATA);
        return line + 2;
    }

    void put(BYTE *data, DWORD x, DWORD level) const
    {
        if (x < low)
            data[first + x] = (BYTE)level;
        else
            data[hiBase + (LONG)x] |= (BYTE)(level << 4);
    }

    /* The whole panel line from the dot levels of pixels 0 .. pixels-1, both passes. */
    void store(BYTE *line, const BYTE *level) const
    {
        BYTE *data = begin(line);
        // Sixteen bytes a step: the low pass is a few hundred bytes, too short for a block copy.
        // The fields are read once: the byte stores could alias them.
        typedef BYTE Chunk __attribute__((vector_size(16)));
        const DWORD lowEnd = low, to = pixels;
        BYTE *lowData = data + first;
        DWORD i = 0;
        for (; i + sizeof(Chunk) <= lowEnd; i += sizeof(Chunk)) {
            Chunk c;
            memcpy(&c, level + i, sizeof(c));
            memcpy(lowData + i, &c, sizeof(c));
        }
        for (; i < lowEnd; i++)
            lowData[i] = level[i];
        BYTE *high = data + hiBase;
        DWORD x = lowEnd;
        for (; x + sizeof(Chunk) <= to; x += sizeof(Chunk)) {
            Chunk h, lv;
            memcpy(&h, high + x, sizeof(h));
            memcpy(&lv, level + x, sizeof(lv));
            h |= lv << 4;
            memcpy(high + x, &h, sizeof(h));
        }
        for (; x < to; x++)
            high[x] |= (BYTE)(level[x] << 4);
    }
};

/* A panel line's fill with, for each 64-byte step of the data, the bytes of its low and high pass. */
struct MaskedFill : PanelFill {
    static constexpr DWORD kSteps = RIP_PLINE_DATA / 64;
    static_assert(RIP_PLINE_DATA % 64 == 0, "the data is whole steps");
    unsigned long long lowPass[kSteps], highPass[kSteps];

    MaskedFill(DWORD count, DWORD margin) : PanelFill(count, margin)
    {
        const LONG lowFrom = (LONG)first, lowTo = lowFrom + (LONG)low;
        const LONG highFrom = hiBase + (LONG)low, highTo = hiBase + (LONG)pixels;
        for (DWORD j = 0; j < kSteps; j++) {
            const LONG d = (LONG)(64 * j);
            lowPass[j] = spanMask(lowFrom - d, lowTo - d);
            highPass[j] = spanMask(highFrom - d, highTo - d);
        }
    }
};

#if defined(KAVRI_SHUFFLE_LOOKUPS)
/*
 * PanelFill::store sixty-four data bytes a step: each byte is its low-pass
 * level or zero, with its high-pass level in the high nibble, both read by
 * masked loads (the lanes outside a pass read nothing); with dropOnes,
 * level 1 is stored as 0.
 */
KAVRI_WIDEST void storeLine512(const MaskedFill &fill, BYTE *line, const BYTE *level, bool dropOnes = false)
{
    line[0] = RIP_PLINE_TAG;
    line[1] = 0;
    BYTE *data = line + 2;
    const __m512i one = _mm512_set1_epi8(1), highNibble = _mm512_set1_epi8((char)0xF0);
    for (DWORD j = 0; j < MaskedFill::kSteps; j++) {
        const LONG d = (LONG)(64 * j);
        __m512i low = _mm512_maskz_loadu_epi8(fill.lowPass[j], level + (d - (LONG)fill.first));
        __m512i high = _mm512_maskz_loadu_epi8(fill.highPass[j], level + (d - fill.hiBase));
        if (dropOnes) {
            low = _mm512_maskz_mov_epi8(_mm512_cmpneq_epi8_mask(low, one), low);
            high = _mm512_maskz_mov_epi8(_mm512_cmpneq_epi8_mask(high, one), high);
        }
        high = _mm512_and_si512(_mm512_slli_epi16(high, 4), highNibble);
        _mm512_storeu_si512(data + d, _mm512_or_si512(low, high));
    }
}
#endif

/* The line belongs to the back with back-side-only printing or on a back page. */
inline bool isBackLine(const PDEV *pdev)
{
    return (pdev->devmode.dwFeatureFlags & 0x2) || OemIsBackPage(pdev);
}

/* Buffer index of a family, or null when the family has no such buffer of at least `size` bytes. */
inline BYTE *familyBuffer(const BufFamily &f, DWORD index, DWORD size)
{
    if (!f.pBuffers || index >= f.count || f.elemSize < size)
        return nullptr;
    return f.pBuffers + (size_t)index * f.elemSize;
}

/* Start of history row `row`, or null when the history family is too small for rows 0..row. */
inline BYTE *historyRow(const PDEV *pdev, DWORD row)
{
    const BufFamily &f = pdev->historyBufs;
    if (!f.pBuffers || f.elemSize < RIP_HISTORY_ROW || row >= f.count)
        return nullptr;
    return f.pBuffers + (size_t)row * RIP_HISTORY_ROW;
}

/* The current line buffer of a panel, or null when the compression state has none. */
inline BYTE *panelLine(PDEV *pdev, DWORD panel)
{
    return panel < RIP_MAX_PANELS ? pdev->pipe.pCurPLine[panel] : nullptr;
}

inline WORD readLE16(const BYTE *p) { return (WORD)(p[0] | (p[1] << 8)); }

} // namespace ripimage

namespace ripimage {

/*
 * Calls f(start, end) for each range of [0, count) that a span list covers
 * (inside) or leaves out (!inside), each clipped to the line.  A range with a
 * negative start or length ends the walk.
 */
template <class F>
void forEachRange(const RipSpan *spans, DWORD spanCount, LONG count, bool inside, F f)
{
    auto visit = [&](LONG start, LONG end) {
        if (start < 0 || end < start)
            return false;
        if (end > count)
            end = count;
        if (start < end)
            f(start, end);
        return true;
    };
    if (inside) {
        for (DWORD i = 0; i < spanCount; i++)
            if (!visit(spans[i].lStart, spans[i].lEnd))
                return;
        return;
    }
    LONG from = 0;
    for (DWORD i = 0; i < spanCount; i++) {
        if (!visit(from, spans[i].lStart))
            return;
        from = spans[i].lEnd;
    }
    visit(from, count);
}

} // namespace ripimage
