// Interim span extraction: the rectangles crossing a card line as sorted, merged spans.
#if !__has_include("rip/image/image.h")
#include "rip/image/raster_interim.h"

// Keeps the non-empty rectangles that cross row y and end right of x, makes their columns relative
// to x, sorts them by start and merges those that overlap or touch: [0, 10) and [10, 20) become
// [0, 20). The closing {0, 0} means s needs rectCount + 1 elements.
extern "C" DWORD ripExtractRectData(RipSpan *s, const RECTL *rects, DWORD rectCount, LONG x, LONG y)
{
    DWORD n = 0;
    for (DWORD r = 0; r < rectCount; r++) {
        const RECTL &rc = rects[r];
        if (rc.top <= y && y < rc.bottom && rc.left < rc.right && rc.right > x)
            s[n++] = {rc.left - x > 0 ? rc.left - x : 0, rc.right - x};
    }
    for (DWORD i = 0; i < n; i++)
        for (DWORD j = 0; j + 1 < n - i; j++)
            if (s[j].lStart > s[j + 1].lStart) {
                RipSpan t = s[j];
                s[j] = s[j + 1];
                s[j + 1] = t;
            }
    for (DWORD i = 0; i + 1 < n;) {
        if (s[i].lEnd >= s[i + 1].lStart) {
            if (s[i + 1].lEnd > s[i].lEnd)
                s[i].lEnd = s[i + 1].lEnd;
            for (DWORD j = i + 1; j + 1 < n; j++)
                s[j] = s[j + 1];
            // i stays put, so the grown span is tested against its new neighbour.
            n--;
        } else {
            i++;
        }
    }
    s[n] = {0, 0};
    return n;
}
#endif
