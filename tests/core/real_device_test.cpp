// The families and geometry of a device built the way the RIP builds it: the
// default record through DrvEnablePDEV and DrvEnableSurface, no hand-made fields.

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "rip/core/buffer_families.h"
#include "rip/core/device.h"
#include "rip/core/devmode.h"
#include "rip/core/memory_file.h"
#include "rip/image/image.h"
#include "rip/platform/platform.h"
#include "tests/support/enabled_device.h"

namespace {

struct RealDevice : EnabledDeviceTest {
    // A device of the default record, or of the default record changed by edit.
    PDEV *enable(void (*edit)(DevMode &) = nullptr)
    {
        DevMode in = defaultRecord();
        if (edit)
            edit(in);
        return enableWith(edit ? &in : nullptr);
    }
};

struct FamilyExpect {
    const char *name;
    BufFamily PDEV::*record;
    DWORD count, size;
};

TEST_F(RealDevice, DefaultRecordCreatesEveryFamilyByItsTable)
{
    pdev = enable();
    ASSERT_NE(pdev, nullptr);
    ASSERT_NE(DrvEnableSurface(pdev), nullptr);
    // YMCKO on one side, graphics resin dither, text on the K panel, a magnetic encoder.
    const FamilyExpect expected[] = {
        {"extract", &PDEV::extractBufs, 0, 2688},
        {"plines", &PDEV::plines, 8, 386},
        {"spool", &PDEV::spoolFiles, 5, sizeof(OemFile)},
        {"clip", &PDEV::clipDataBufs, 0, 0},
        {"dither", &PDEV::dithrTblBufs, 1, 4352},
        {"errorDif", &PDEV::errorDifBufs, 0, 1352},
        {"faColor", &PDEV::faColorBufs, 1, 6144},
        {"gamma", &PDEV::gammaTblBufs, 0, 0},
        {"history", &PDEV::historyBufs, 5, 3430},
        {"sharpen", &PDEV::sharpenBufs, 1, 64 * 634 + 2072},
        {"lumin", &PDEV::luminTblBufs, 0, 1536},
        {"magTrack", &PDEV::magTrackBufs, 5, 203},
        {"metaData", &PDEV::metaDataBufs, 1, 512},
        {"miscData", &PDEV::miscDataBufs, 1, 24576},
        {"passThru", &PDEV::passThruBufs, 1, sizeof(OemFile)},
        {"printCom", &PDEV::printComBufs, 0, 0},
    };
    for (const FamilyExpect &e : expected) {
        SCOPED_TRACE(e.name);
        const BufFamily &f = pdev->*e.record;
        EXPECT_EQ(f.count, e.count);
        EXPECT_EQ(f.elemSize, e.size);
        EXPECT_EQ(f.pBuffers != nullptr, e.count != 0);
    }

    // The dither buffer holds the dye table and behind it the threshold matrix.
    std::vector<BYTE> dst(4096), odt(256);
    OemDithrTblGetDataDST(dst.data());
    OemDithrTblGetDataODT(odt.data());
    EXPECT_EQ(0, memcmp(pdev->dithrTblBufs.pBuffers, dst.data(), 4096));
    EXPECT_EQ(0, memcmp(pdev->dithrTblBufs.pBuffers + 4096, odt.data(), 256));
    // The colour-adjustment tables are those of the device's record.
    std::vector<BYTE> fa(6144);
    ASSERT_TRUE(OemFAColorGetData(pdev, fa.data()));
    EXPECT_EQ(0, memcmp(pdev->faColorBufs.pBuffers, fa.data(), fa.size()));
    for (DWORD i = 0; i < 8; i++)
        EXPECT_EQ(pdev->plines.pBuffers[i * 386], 0x8C) << i;

    DrvDisableSurface(pdev);
    for (const FamilyExpect &e : expected)
        EXPECT_EQ((pdev->*e.record).pBuffers, nullptr) << e.name;
}

TEST_F(RealDevice, ResinRibbonWithPhotoDitherPutsTheMatrixFirstAndMakesErrorRows)
{
    pdev = enable([](DevMode &dm) {
        dm.lRibbonType = 3; // K standard
        dm.dwResinDither = 1;
    });
    ASSERT_NE(pdev, nullptr);
    ASSERT_NE(DrvEnableSurface(pdev), nullptr);
    std::vector<BYTE> odt(256);
    OemDithrTblGetDataODT(odt.data());
    EXPECT_EQ(0, memcmp(pdev->dithrTblBufs.pBuffers, odt.data(), 256));
    EXPECT_EQ(pdev->errorDifBufs.count, 2u);
    EXPECT_EQ(pdev->plines.count, 2u);
    EXPECT_EQ(pdev->historyBufs.count, 1u);  // one resin panel, no dye
    EXPECT_EQ(pdev->luminTblBufs.count, 1u); // one image panel
    EXPECT_EQ(pdev->miscDataBufs.elemSize, 1024u);
    EXPECT_EQ(pdev->hTextSurface, nullptr);
    // The luminance table of the family gives the ink of pure red.
    const WORD *lum = reinterpret_cast<const WORD *>(pdev->luminTblBufs.pBuffers);
    EXPECT_EQ(255 - ((lum[255] + lum[256 + 0] + lum[512 + 0]) >> 8), 179);
}

TEST_F(RealDevice, TwoSidedSplitRibbonCountsBothSides)
{
    pdev = enable([](DevMode &dm) {
        dm.dmDuplex = 2;
        dm.dwFeatureFlags |= 0x4; // split ribbon
    });
    ASSERT_NE(pdev, nullptr);
    ASSERT_NE(DrvEnableSurface(pdev), nullptr);
    EXPECT_EQ(pdev->plines.count, 6u);     // 2 * max(3, 1)
    EXPECT_EQ(pdev->spoolFiles.count, 6u); // Y M C O, then K O
    EXPECT_EQ(pdev->historyBufs.count, 4u);
    EXPECT_EQ(pdev->luminTblBufs.count, 1u);
    EXPECT_EQ(pdev->extractBufs.count, 1u); // the back page is read turned
}

// The host's engine handle is kept for the device; an invalid record is refused.
TEST_F(RealDevice, CompletePDEVStoresTheEngineHandle)
{
    pdev = enable();
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(pdev->hEngine, nullptr);
    int engine = 0;
    DrvCompletePDEV(pdev, reinterpret_cast<HDEV>(&engine));
    EXPECT_EQ(pdev->hEngine, reinterpret_cast<HANDLE>(&engine));
    EXPECT_NE(DrvEnableSurface(pdev), nullptr);

    pdev->dwSignature = 0;
    SetLastError(0);
    DrvCompletePDEV(pdev, nullptr);
    EXPECT_EQ(GetLastError(), 13u);
    EXPECT_EQ(pdev->hEngine, reinterpret_cast<HANDLE>(&engine));
    pdev->dwSignature = PDEV_SIGNATURE;
}

// Code 9 is a ribbon the settings record accepts and the kernels know, but the
// catalogue does not: its panel counts are -1, so no surface can be made for it.
TEST_F(RealDevice, RibbonNineHasNoSurface)
{
    pdev = enable([](DevMode &dm) { dm.lRibbonType = 9; });
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(pdev->devmode.lRibbonType, 9);
    SetLastError(0);
    EXPECT_EQ(DrvEnableSurface(pdev), nullptr);
    EXPECT_EQ(GetLastError(), 13u);
    EXPECT_EQ(pdev->plines.pBuffers, nullptr);
    EXPECT_EQ(pdev->hSurface, nullptr);
}

// A stored form whose imageable area is empty leaves the device nothing to print on.
TEST_F(RealDevice, EmptyPrintableAreaFailsTheDeviceWithInvalidData)
{
    DWORD size = 0;
    ASSERT_TRUE(OemRegistryGetDataSize(h, &size, REGKEY_FORMS));
    std::vector<BYTE> forms(size);
    DWORD needed = 0;
    ASSERT_TRUE(OemRegistryGetData(h, forms.data(), size, &needed, REGKEY_FORMS));
    FORM_INFO_1 cr80;
    memcpy(&cr80, forms.data(), sizeof(cr80));
    ASSERT_EQ(cr80.Size.cx, 54018);
    auto storeWidth = [&](LONG width) {
        FORM_INFO_1 f = cr80;
        f.ImageableArea.right = f.ImageableArea.left + width;
        memcpy(forms.data(), &f, sizeof(f));
        ASSERT_TRUE(OemRegistrySetData(h, forms.data(), size, REGKEY_FORMS));
    };

    storeWidth(0);
    SetLastError(0);
    EXPECT_EQ(enable(), nullptr);
    EXPECT_EQ(GetLastError(), 13u);

    // A sliver of 1 mm is still a printable area.
    storeWidth(1000);
    pdev = enable();
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(pdev->szlPrintableUm.cx, 1000);
}

} // namespace
