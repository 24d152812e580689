/*
 * Sixteen bytes at a time, through the compiler's vector extensions (plain
 * SSE2 on x86-64, NEON elsewhere): the kernels' per-dot arithmetic over a
 * whole line.  Internal to the image pipeline.
 */
#pragma once

#include <string.h>

#include "rip/image/image.h"

namespace ripimage {

typedef BYTE Lanes __attribute__((vector_size(16)));

constexpr DWORD kLanes = 16;

/* Room for the per-pixel values of a line in whole lanes, with a lane to spare for neighbours. */
constexpr DWORD kLineRow = RIP_MAX_LINE_PIXELS + 2 * kLanes;

inline DWORD wholeLanes(DWORD n) { return (n + kLanes - 1) & ~(kLanes - 1); }

inline Lanes load(const BYTE *p)
{
    Lanes v;
    memcpy(&v, p, sizeof(v));
    return v;
}

inline void store(BYTE *p, Lanes v) { memcpy(p, &v, sizeof(v)); }

inline Lanes splat(BYTE b) { return Lanes{} + b; }

/* Lane-wise a where mask is set, else b; masks are the all-ones lanes of a comparison. */
inline Lanes select(Lanes mask, Lanes a, Lanes b) { return (a & mask) | (b & ~mask); }

inline Lanes mask(Lanes cond) { return (Lanes)cond; }

/* floor((a + b) / 2) and floor((a + b) / 4) without leaving 8 bits. */
inline Lanes half(Lanes a, Lanes b) { return (a >> 1) + (b >> 1) + (a & b & 1); }
inline Lanes quarter(Lanes a, Lanes b) { return (a >> 2) + (b >> 2) + (((a & 3) + (b & 3)) >> 2); }

} // namespace ripimage
