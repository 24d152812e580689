/*
 * The widest registers the ripping kernels may use.  Each kernel still asks the
 * processor what it has; the cap only holds it to narrower code, so that one
 * machine can run (and the tests can compare) every width.  Internal to the
 * image pipeline.
 */
#pragma once

namespace ripimage {

/* Bits of the widest kernels allowed: 512 (the default), 256, or 128 for the 16-lane code. */
int laneCap();

/* Allows kernels of at most bits from now on; returns the cap before. */
int capLanes(int bits);

/* Bits of the widest kernels this processor runs: 512, 256 or 128. */
int processorLanes();

} // namespace ripimage
