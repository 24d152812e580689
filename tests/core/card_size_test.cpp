// A card size chosen after the device was enabled: the record's form follows it at
// once, the device's geometry at its next surface.  The CR79 figures are worked out
// by hand from its form (52400 x 84150 um, imageable 170, 170, 52070, 83905) at 300 dpi:
// um x 300 / 25400, truncated: 618 x 993 pixels, imageable and printable (2, 2, 615, 991),
// so 613 x 989 printable pixels; margin 751 - 618 + 2 = 135.

#include <gtest/gtest.h>

#include <string.h>

#include <ostream>
#include <string>

#include "rip/core/device.h"
#include "rip/core/devmode.h"
#include "rip/image/image.h"
#include "rip/platform/platform.h"
#include "tests/support/enabled_device.h"

inline bool operator==(const RECTL &a, const RECTL &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream &operator<<(std::ostream &os, const RECTL &r)
{
    return os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

struct CardSizeTest : EnabledDeviceTest {
    // A device of the printer's defaults, or of the defaults with the given paper code.
    PDEV *enable(SHORT paperSize = 0)
    {
        DevMode in = defaultRecord();
        if (paperSize)
            in.dmPaperSize = paperSize;
        return enableWith(&in);
    }
    // What the card-size key does: the code, then the paper update.
    BOOL setCardSize(LONG code)
    {
        pdev->devmode.lCardSize = code;
        return OemPDEVUpdateCardSize(pdev);
    }
    SIZEL bitmapSize(HSURF s)
    {
        SURFOBJ *so = EngLockSurface(s);
        EXPECT_NE(so, nullptr);
        SIZEL size = so ? so->sizlBitmap : SIZEL{-1, -1};
        if (so)
            EngUnlockSurface(so);
        return size;
    }
};

struct SurfaceCase {
    const char *label;
    SHORT orientation;
    RECTL band;        // rclBand
    SIZEL bitmap;      // main and K-text bitmaps
    DWORD sharpenSize; // 64 x pixels along the print line + 2072
};

void PrintTo(const SurfaceCase &c, std::ostream *os) { *os << c.label; }

// Landscape turns the band within the card: (993 - 991, 2, 993 - 2, 615).
const SurfaceCase kSurfaceCases[] = {
    {"portrait", 1, {2, 2, 615, 991}, {613, 989}, 64 * 613 + 2072},
    {"landscape", 2, {2, 2, 991, 615}, {989, 613}, 64 * 989 + 2072},
};

struct Cr79Surface : CardSizeTest, ::testing::WithParamInterface<SurfaceCase> {};

TEST_P(Cr79Surface, FormAtOnceGeometryAtTheNextSurface)
{
    const SurfaceCase &c = GetParam();
    pdev = enable();
    ASSERT_NE(pdev, nullptr);
    DevMode &dm = pdev->devmode;
    dm.dmOrientation = c.orientation;
    // The enable chose CR80 by its paper code 257; the card size must win over it.
    ASSERT_EQ(dm.dmPaperSize, 257);
    ASSERT_TRUE(setCardSize(1));

    EXPECT_EQ(dm.lCardSize, 1);
    EXPECT_EQ(dm.dmPaperSize, 258);
    EXPECT_EQ(std::wstring(dm.dmFormName), L"CR79");
    EXPECT_EQ(dm.dmPaperWidth, 524);
    EXPECT_EQ(dm.dmPaperLength, 841);
    const FormSelection &fs = dm.formSel;
    EXPECT_EQ(fs.dwFormIndex, 1u);
    EXPECT_EQ(std::wstring(fs.szFormName), L"CR79");
    EXPECT_EQ(fs.szlForm.cx, 52400);
    EXPECT_EQ(fs.szlForm.cy, 84150);
    EXPECT_EQ(fs.rcFormImageable, (RECTL{170, 170, 52070, 83905}));
    EXPECT_EQ(fs.szlPhysical.cx, 52400);
    EXPECT_EQ(fs.szlPhysical.cy, 84150);
    EXPECT_EQ(fs.rcPrintable, (RECTL{170, 170, 52070, 83905}));
    // The device keeps its CR80 geometry until a surface is made.
    EXPECT_EQ(pdev->szlPaperPx.cx, 638);

    ASSERT_NE(DrvEnableSurface(pdev), nullptr);
    EXPECT_EQ(pdev->szlPaperPx.cx, 618);
    EXPECT_EQ(pdev->szlPaperPx.cy, 993);
    EXPECT_EQ(pdev->szlPhysicalPx.cx, 618);
    EXPECT_EQ(pdev->szlPhysicalPx.cy, 993);
    EXPECT_EQ(pdev->rcImageablePx, (RECTL{2, 2, 615, 991}));
    EXPECT_EQ(pdev->rcImageablePx2, (RECTL{2, 2, 615, 991}));
    EXPECT_EQ(pdev->rcPrintablePx, (RECTL{2, 2, 615, 991}));
    EXPECT_EQ(pdev->szlPrintableUm.cx, 52070 - 170);
    EXPECT_EQ(pdev->szlPrintableUm.cy, 83905 - 170);
    EXPECT_EQ(ripGetMarginWidth(pdev), 135u);
    EXPECT_EQ(pdev->rclBand, c.band);
    SIZEL main = bitmapSize(pdev->hSurface);
    EXPECT_EQ(main.cx, c.bitmap.cx);
    EXPECT_EQ(main.cy, c.bitmap.cy);
    ASSERT_NE(pdev->hTextSurface, nullptr); // K-panel text on a YMCKO side
    SIZEL text = bitmapSize(pdev->hTextSurface);
    EXPECT_EQ(text.cx, c.bitmap.cx);
    EXPECT_EQ(text.cy, c.bitmap.cy);
    EXPECT_EQ(pdev->sharpenBufs.elemSize, c.sharpenSize);
}

INSTANTIATE_TEST_SUITE_P(CardSize, Cr79Surface, ::testing::ValuesIn(kSurfaceCases),
                         [](const ::testing::TestParamInfo<SurfaceCase> &i) { return std::string(i.param.label); });

TEST_F(CardSizeTest, ASurfaceInUseKeepsTheGeometryItWasMadeWith)
{
    pdev = enable();
    ASSERT_NE(pdev, nullptr);
    ASSERT_NE(DrvEnableSurface(pdev), nullptr);
    ASSERT_TRUE(setCardSize(1));
    EXPECT_EQ(pdev->rcPrintablePx, (RECTL{2, 2, 636, 1013}));
    EXPECT_EQ(pdev->rclBand, (RECTL{2, 2, 636, 1013}));
    DrvDisableSurface(pdev);
    ASSERT_NE(DrvEnableSurface(pdev), nullptr);
    EXPECT_EQ(pdev->rcPrintablePx, (RECTL{2, 2, 615, 991}));
    EXPECT_EQ(pdev->rclBand, (RECTL{2, 2, 615, 991}));
}

// Back from CR79: code 0 is CR80, and so is every code without a form of its own, which
// keeps reading back as set.  For code 0 the record is the default device's, byte for byte.
TEST_F(CardSizeTest, CodesOtherThanCr79GiveTheFirstForm)
{
    PDEV *reference = enable();
    ASSERT_NE(reference, nullptr);
    const struct {
        LONG code;
        bool sameAsDefault;
    } cases[] = {{0, true}, {-1, false}, {-2, false}, {-3, false}, {7, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        pdev = enable(258);
        ASSERT_NE(pdev, nullptr);
        ASSERT_EQ(pdev->szlPaperPx.cx, 618);
        ASSERT_TRUE(setCardSize(c.code));
        const DevMode &dm = pdev->devmode;
        EXPECT_EQ(dm.lCardSize, c.code);
        EXPECT_EQ(dm.dmPaperSize, 257);
        EXPECT_EQ(std::wstring(dm.dmFormName), L"CR80");
        EXPECT_EQ(dm.dmPaperWidth, 540);
        EXPECT_EQ(dm.formSel.dwFormIndex, 0u);
        if (c.sameAsDefault) {
            EXPECT_EQ(memcmp(&dm, &reference->devmode, sizeof(dm)), 0);
        }
        ASSERT_NE(DrvEnableSurface(pdev), nullptr);
        EXPECT_EQ(pdev->szlPaperPx.cx, 638);
        EXPECT_EQ(pdev->szlPaperPx.cy, 1015);
        EXPECT_EQ(pdev->rcPrintablePx, (RECTL{2, 2, 636, 1013}));
        EXPECT_EQ(ripGetMarginWidth(pdev), 115u);
        DrvDisablePDEV(pdev);
        pdev = nullptr;
    }
    DrvDisablePDEV(reference);
}

// CR80 jobs set the card size too: the default record must come out of it unchanged.
TEST_F(CardSizeTest, Cr80OnTheDefaultRecordChangesNoByte)
{
    DevMode dm, before;
    ASSERT_TRUE(OemDevModeGetDefault(h, &dm, L"KT450cx"));
    before = dm;
    ASSERT_TRUE(OemDevModeUpdateCardSize(h, &dm));
    EXPECT_EQ(memcmp(&dm, &before, sizeof(dm)), 0);
}

TEST_F(CardSizeTest, WithoutAFormTheRecordIsLeftAsItWas)
{
    DevMode dm, before;
    ASSERT_TRUE(OemDevModeGetDefault(h, &dm, L"KT450cx"));
    dm.lCardSize = 1;
    before = dm;
    // No printer handle: no forms list to choose from.
    EXPECT_FALSE(OemDevModeUpdateCardSize(nullptr, &dm));
    EXPECT_EQ(memcmp(&dm, &before, sizeof(dm)), 0);
    EXPECT_FALSE(OemDevModeUpdateCardSize(h, nullptr));

    pdev = enable();
    ASSERT_NE(pdev, nullptr);
    HANDLE kept = pdev->hPrinter;
    pdev->hPrinter = nullptr;
    pdev->devmode.lCardSize = 1;
    EXPECT_FALSE(OemPDEVUpdateCardSize(pdev));
    pdev->hPrinter = kept;
    // Nothing to measure again: the surface is CR80's.
    ASSERT_NE(DrvEnableSurface(pdev), nullptr);
    EXPECT_EQ(pdev->szlPaperPx.cx, 638);

    SetLastError(0);
    EXPECT_FALSE(OemPDEVUpdateCardSize(nullptr));
    EXPECT_EQ(GetLastError(), 13u);
}

} // namespace
