// Interim declarations of the print-line helpers the overlay builder uses;
// the pipeline's own header takes over once it is there.
#pragma once
#if __has_include("rip/image/image.h")
#include "rip/image/image.h"
#else
#include "rip/core/pdev.h"
/* One span of a card line: columns [lStart, lEnd) of the line. */
typedef struct _RipSpan {
    LONG lStart;
    LONG lEnd;
} RipSpan;
extern "C" {
DWORD ripGetMarginWidth(PDEV *pdev);
DWORD ripExtractRectData(RipSpan *spans, const RECTL *rects, DWORD rectCount, LONG x, LONG y);
}
#endif
