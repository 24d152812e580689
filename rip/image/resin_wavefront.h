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

/* Elements a lane's row has before its pixel 0, and from one lane's row to the next (a
   cache line more than a power of two, so that the rows of a step fall in different sets). */
constexpr DWORD kWaveRowPad = 160;
constexpr DWORD kWaveRowStride = 1056;
/* Steps of the widest batch, in whole registers of every width. */
constexpr DWORD kWaveSteps = 800;

/*
 * Diffuses `lines` lines of n pixels (1 <= lines <= lanes = waveLanes()).
 * Lane j's row starts at pixels + j * kWaveRowStride (its pixel 0, with
 * kWaveRowPad elements before it): on entry it holds the inks, and zero for
 * the kWaveRowPad elements before pixel 0 and those from pixel n on; on
 * return its pixels 0 .. n-1 hold the error that reached each pixel
 * (the pixel is on when ink plus error is above 127), the rest anything.
 * rows[s] is the pair of row A's element s (low half) and row B's element
 * s - kWaveLag as they stood before the lines, zero outside the line; it has
 * n + kWaveLag * (lines - 1) + 1 entries.  vc is room for kWaveSteps * lanes.
 */
void waveDiffuse(SHORT *pixels, const int32_t *rows, SHORT *vc, DWORD n, DWORD lines, DWORD lanes);

/*
 * A line's dots from its inks and the errors reaching its pixels (q[0 .. n-1]),
 * at a width of waveLanes(): on[x] 0xFF above 127, the pixel's error t[x]; both
 * written in whole registers past n (room up to n rounded up to 32).
 */
void waveDots(const BYTE *ink, const SHORT *q, DWORD n, BYTE *on, SHORT *t, DWORD lanes);

/* The look-ahead tests: nextOn[x] is ink[x + 1] + q[x + 1] above 127, offTest[x] ink[x] + q[x + 1]; as above. */
void waveTests(const BYTE *ink, const SHORT *q, DWORD n, BYTE *nextOn, BYTE *offTest, DWORD lanes);

} // namespace ripimage
