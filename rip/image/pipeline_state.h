/* Per-device state of the image pipeline (line, kernel and compression state). */
#pragma once

#include "rip/platform/windef.h"

#define RIP_MAX_PANELS 5

typedef struct _RipPipelineState {
    DWORD dwReserved;
    /* Fifth user area of each kind (overlay, resin) and side (front, back).
       The DevMode arrays have no element for it; only the area setup reads it. */
    RECTL rcArea5[2][2];

    /* Line compression, one element per panel index.  The kernels write the
       current line through pCurPLine and set its length; emitting a line swaps
       the two pointers instead of copying. */
    BYTE *pCurPLine[RIP_MAX_PANELS];
    BYTE *pPrevPLine[RIP_MAX_PANELS];
    DWORD dwCurPLineLen[RIP_MAX_PANELS];  /* 0 nothing to write, 3 blank, 386 data */
    DWORD dwPrevPLineLen[RIP_MAX_PANELS]; /* length of the held line */
    DWORD dwBlankRun[RIP_MAX_PANELS];     /* blank lines the held blank line stands for */
    BOOL bNibbleBlank;                    /* dot level 1 counts as blank (resin-only ribbons) */
} RipPipelineState;
