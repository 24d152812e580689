#include "rip/image/lane_width.h"

#include <atomic>

namespace ripimage {

namespace {
// Read once a line by each kernel: a relaxed load costs nothing beside the line.
std::atomic<int> gCap{512};
} // namespace

int laneCap() { return gCap.load(std::memory_order_relaxed); }

int capLanes(int bits) { return gCap.exchange(bits, std::memory_order_relaxed); }

int processorLanes()
{
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
    if (__builtin_cpu_supports("avx512bw"))
        return 512;
    if (__builtin_cpu_supports("avx2"))
        return 256;
#endif
    return 128;
}

} // namespace ripimage
