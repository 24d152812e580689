// A device the way the RIP builds one: the printer opened for the test and the
// record enabled through DrvEnablePDEV; disabled and closed after the test.
#pragma once

#include <gtest/gtest.h>

#include "rip/core/devinfo.h"
#include "rip/core/device.h"
#include "rip/core/devmode.h"
#include "rip/platform/platform.h"

struct EnabledDeviceTest : ::testing::Test {
    HANDLE h = nullptr;
    PDEV *pdev = nullptr;
    GDIINFO gi;
    DEVINFO di;

    void SetUp() override { ASSERT_TRUE(OpenPrinterW(L"KT450cx", &h, nullptr)); }
    void TearDown() override
    {
        if (pdev)
            DrvDisablePDEV(pdev);
        ClosePrinter(h);
    }
    // The printer's default record, for a test to change before enabling it.
    DevMode defaultRecord()
    {
        DevMode in;
        OemDevModeGetDefault(h, &in, L"KT450cx");
        return in;
    }
    // A device of the record given; null asks the RIP for its own defaults.
    PDEV *enableWith(DevMode *in)
    {
        return DrvEnablePDEV(in, nullptr, 0, nullptr, sizeof(gi), reinterpret_cast<ULONG *>(&gi), sizeof(di), &di,
                             nullptr, nullptr, h);
    }
};
