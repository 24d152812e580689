/* The overlay panel: built from the print-area settings, not from the page's pixels. */
#pragma once

#include "rip/core/pdev.h"
#include "rip/platform/windef.h"

typedef struct _OemFile OemFile;

/* Dot level of the overlay: 8, or 4 for ribbon type 9. */
#define OVERLAY_LEVEL 8
#define OVERLAY_LEVEL_TYPE9 4

#ifdef __cplusplus
extern "C" {
#endif

/* Fills the side's (0 front, 1 back) overlay spool file unless it holds data; the file, or null (13). */
OemFile *ripOverlayData(PDEV *pdev, DWORD dwSide);

#ifdef __cplusplus
}
#endif
