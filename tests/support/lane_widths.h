// The widths of the ripping kernels a test can run: a case per width, the processor's
// own answer deciding which of them this machine runs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "rip/image/lane_width.h"

namespace kavritest {

struct LaneWidth {
    const char *name;
    int bits; // 128: the 16-lane code
};

inline const LaneWidth kLaneWidths[] = {{"Width512", 512}, {"Width256", 256}, {"Width16", 128}};

inline std::string laneWidthName(const ::testing::TestParamInfo<LaneWidth> &info) { return info.param.name; }

inline void PrintTo(const LaneWidth &w, std::ostream *os) { *os << w.name; }

// Holds the kernels to a width for its lifetime; false from runs() when the processor lacks it.
class LaneCap {
public:
    explicit LaneCap(int bits) : before_(ripimage::capLanes(bits)), runs_(bits <= ripimage::processorLanes()) {}
    ~LaneCap() { ripimage::capLanes(before_); }
    LaneCap(const LaneCap &) = delete;
    LaneCap &operator=(const LaneCap &) = delete;
    bool runs() const { return runs_; }

private:
    int before_;
    bool runs_;
};

} // namespace kavritest

// Skips the rest of the test, saying why, where the processor has no kernels of this width.
#define KAVRI_SKIP_UNLESS_LANES(cap, width)                                                             \
    do {                                                                                               \
        if (!(cap).runs())                                                                             \
            GTEST_SKIP() << "this processor has no " << (width).bits << "-bit registers for the kernels"; \
    } while (0)
