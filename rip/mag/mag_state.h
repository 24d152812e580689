/* Per-device state of the magnetic track capture. */
#pragma once

#include "rip/platform/windef.h"

typedef struct _RipMagState {
    DWORD dwReserved;
    /* Page count + 1 of the page whose hand-over filled each track (0: none yet).
       A back page hands the track texts over again; its text replaces the front's. */
    DWORD dwTrackPage[3];
    /* The dwTrackPage of a capture that lost a character (above 0xFF, or past the buffer), 0 for
       none: the track's text is not what was handed over, and the encoder refuses it. */
    DWORD dwTrackSpoilt[3];
} RipMagState;
