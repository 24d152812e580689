/* Per-device state of the image pipeline (line, kernel and compression state). */
#pragma once

#include "rip/platform/windef.h"

typedef struct _RipPipelineState {
    DWORD dwReserved;
    /* Fifth user area of each kind (overlay, resin) and side (front, back).
       The DevMode arrays have no element for it; only the area setup reads it. */
    RECTL rcArea5[2][2];
} RipPipelineState;
