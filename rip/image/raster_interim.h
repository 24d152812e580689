// Interim declarations of the print-line helpers the overlay builder uses.
#pragma once
#include "rip/core/pdev.h"
extern "C" {
DWORD ripGetMarginWidth(PDEV *pdev);
LONG ripExtractRectData(LONG *pSpans, const RECTL *pRects, LONG cRects, LONG x, LONG y);
}
