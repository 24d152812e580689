/* Per-device state of the image pipeline (line, kernel and compression state). */
#pragma once

#include "rip/platform/windef.h"

typedef struct _RipPipelineState {
    DWORD dwReserved;
} RipPipelineState;
