/*
 * Error diffusion of many resin lines at once: one register lane a line,
 * line j + 1 kWaveLag pixels behind line j (the kernel reaches two pixels
 * ahead on the two lines below), so that each step is whole registers.
 * Internal to the image pipeline.
 */
#pragma once

#include <stdint.h>

#include "rip/platform/windef.h"

namespace ripimage {

/* Pixels a line of the wavefront runs behind the line above it. */
constexpr DWORD kWaveLag = 4;
/* Most lines in flight (the widest registers' 16-bit lanes). */
constexpr DWORD kWaveMaxLanes = 32;

/* Lines the wavefront takes at once on this processor under the lane cap; 0 for none. */
DWORD waveLanes();

/*
 * Diffuses `lines` lines of n pixels (1 <= lines <= waveLanes()): vc holds, on
 * entry, the ink of line j's pixel x at element (x + kWaveLag * j) * lanes + j
 * and zero elsewhere; on return the same element holds the error that reached
 * the pixel (the pixel is on when ink plus error is above 127).  rows[s] is the pair of row A's
 * element s (low half) and row B's element s - kWaveLag as they stood before
 * the lines, zero outside the line; it has n + kWaveLag * (lines - 1) + 1 entries.
 */
void waveDiffuse(SHORT *vc, const int32_t *rows, DWORD n, DWORD lines, DWORD lanes);

} // namespace ripimage
