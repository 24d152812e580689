// The device of the setup tests: the printer's default settings in a valid
// device, and the surface object the setup calls take as their handle.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "rip/api/setup.h"
#include "rip/core/pdev.h"
#include "tests/support/device_fixture.h"

class SetupTest : public ::testing::Test, protected TestDevice {
protected:
    SetupTest() : dm(pdev->devmode), h(&so) {}

    // The settings as they were before the call under test.
    DevMode Snapshot() const { return dm; }
    static bool Same(const DevMode &a, const DevMode &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    DevMode &dm;
    HKAVRIRIP h;
};

inline bool operator==(const RECTL &a, const RECTL &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::ostream &operator<<(std::ostream &os, const RECTL &r)
{
    return os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
