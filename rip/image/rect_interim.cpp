// Interim span extraction: the rectangles crossing a card line as sorted, merged spans.
#include "rip/image/raster_interim.h"

extern "C" LONG ripExtractRectData(LONG *pSpans, const RECTL *pRects, LONG cRects, LONG x, LONG y)
{
    LONG n = 0;
    for (LONG r = 0; r < cRects; r++) {
        const RECTL &rc = pRects[r];
        if (rc.top <= y && y < rc.bottom && rc.left < rc.right && rc.right > x) {
            pSpans[2 * n] = rc.left - x > 0 ? rc.left - x : 0;
            pSpans[2 * n + 1] = rc.right - x;
            n++;
        }
    }
    for (LONG i = 0; i < n; i++)
        for (LONG j = 0; j + 1 < n - i; j++)
            if (pSpans[2 * j] > pSpans[2 * j + 2]) {
                LONG s = pSpans[2 * j], e = pSpans[2 * j + 1];
                pSpans[2 * j] = pSpans[2 * j + 2];
                pSpans[2 * j + 1] = pSpans[2 * j + 3];
                pSpans[2 * j + 2] = s;
                pSpans[2 * j + 3] = e;
            }
    for (LONG i = 0; i + 1 < n;) {
        if (pSpans[2 * i + 1] >= pSpans[2 * i + 2]) {
            if (pSpans[2 * i + 3] > pSpans[2 * i + 1])
                pSpans[2 * i + 1] = pSpans[2 * i + 3];
            for (LONG j = i + 1; j + 1 < n; j++) {
                pSpans[2 * j] = pSpans[2 * j + 2];
                pSpans[2 * j + 1] = pSpans[2 * j + 3];
            }
            n--;
        } else {
            i++;
        }
    }
    pSpans[2 * n] = 0;
    pSpans[2 * n + 1] = 0;
    return n;
}
