/* Per-device state of the magnetic track capture. */
#pragma once

#include "rip/platform/windef.h"

typedef struct _RipMagState {
    DWORD dwReserved;
    /* Page count + 1 of the page whose hand-over filled each track (0: none yet).
       A back page hands the track texts over again; its text replaces the front's. */
    DWORD dwTrackPage[3];
} RipMagState;
