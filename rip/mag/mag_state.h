/* Per-device state of the magnetic track capture. */
#pragma once

#include "rip/platform/windef.h"

typedef struct _RipMagState {
    DWORD dwReserved;
} RipMagState;
