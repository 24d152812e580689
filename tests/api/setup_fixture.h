// A hand-built device for the setup tests: a valid PDEV holding the default
// settings the setup calls read, and a surface object pointing at it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "rip/api/setup.h"
#include "rip/core/pdev.h"

inline void FillDefaultSettings(DevMode &dm)
{
    std::memset(&dm, 0, sizeof dm);
    dm.dmOrientation = 1;
    dm.dmPaperSize = 257;
    dm.dmPaperLength = 859;
    dm.dmPaperWidth = 540;
    dm.dmPrintQuality = 300;
    dm.dmYResolution = 300;
    dm.dmDuplex = 1;
    dm.dwSignature = DEVMODE_SIGNATURE;
    dm.dwPageCaps = 0x60018500;
    dm.dwPageFlags = 0x20000410;
    dm.lCardSize = 0;
    dm.lRibbonType = 0;
    dm.dwMagTrackFormat[0] = 0x02420204;
    dm.dwMagTrackFormat[1] = 0x04410201;
    dm.dwMagTrackFormat[2] = 0x04410204;
    dm.dwColorMatching = 3;
    for (SHORT &s : dm.colorData.sColorTable)
        s = 511;
    dm.colorData.sContrast = dm.colorData.sGamma = dm.colorData.sYellowBalance = 255;
    dm.colorData.sMagentaBalance = dm.colorData.sCyanBalance = dm.colorData.sColorReserved = 255;
    dm.dwFeatureCaps = 0x001A31F3;
    dm.dwFeatureFlags = 0x00001000;
    const LONG heat[4] = {20, -15, 0, -15};
    const LONG heat2[4] = {-15, 0, 0, 0};
    std::memcpy(dm.lResinHeatFront, heat, sizeof heat);
    std::memcpy(dm.lResinHeatBack, heat, sizeof heat);
    std::memcpy(dm.lHeatFront2, heat2, sizeof heat2);
    std::memcpy(dm.lHeatBack2, heat2, sizeof heat2);
    dm.dwPrintAreaFlags = 0x30704000;
    dm.dwFeatureCaps2 = 0x00080808;
    dm.wMagTrackBpi[0] = 210;
    dm.wMagTrackBpi[1] = 75;
    dm.wMagTrackBpi[2] = 210;
}

class SetupTest : public ::testing::Test {
protected:
    SetupTest() : pdev(std::make_unique<PDEV>()), dm(pdev->devmode)
    {
        pdev->pSelf = pdev->pSelf2 = pdev.get();
        pdev->dwSignature = PDEV_SIGNATURE;
        FillDefaultSettings(dm);
        surf.dhpdev = pdev.get();
        h = &surf;
    }

    // The settings as they were before the call under test.
    DevMode Snapshot() const { return dm; }
    static bool Same(const DevMode &a, const DevMode &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    std::unique_ptr<PDEV> pdev;
    DevMode &dm;
    SURFOBJ surf{};
    HKAVRIRIP h = nullptr;
};

inline bool operator==(const RECTL &a, const RECTL &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::ostream &operator<<(std::ostream &os, const RECTL &r)
{
    return os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
