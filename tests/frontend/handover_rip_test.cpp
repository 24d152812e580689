// The hand-over seen from the RIP: the settings record of the real device after
// PrinterProperties, and the families its surface then gets; and a replay whose
// path is refused.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/filter.h"
#include "frontend/options.h"
#include "frontend/properties.h"
#include "rip/core/pdev.h"
#include "tests/frontend/option_harness.h"

namespace {

unsigned long discard(unsigned char *, unsigned long count, void *) { return count; }

void expectRect(const RECTL &r, LONG l, LONG t, LONG rt, LONG b)
{
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rt);
    EXPECT_EQ(r.bottom, b);
}

TEST(HandOverToTheRip, JobOptionsEndUpInTheDevicesRecord)
{
    HKAVRIRIP h = KavriRipEnable(L"Kavri Card Printer", discard, nullptr);
    ASSERT_NE(h, nullptr);
    hKavriRip = h;
    PDEV *pdev = static_cast<PDEV *>(h->dhpdev);
    {
        MessageCapture quiet;
        resolveOptions("PageSize=CR79 Ribbon=StandardResin PrintBothSides resindither=Photo coercivity=low "
                       "MagEncodingMode=JIS2 PrintAreaFront=OmitMagStripePrintAndOverlay "
                       "PrintAreaBack=OmitSmartChipPrintOnly kpanelareafront=FullCard KPanelOnlyBack=True "
                       "overlayheat=5 resinheatfront=7 resinheatback=-3 contrast=10 HOffset=4 VOffset=-2 "
                       "mag2bitdensity=210bpi FrontUserDefArea2Enabled=True FrontUserDefXOrigin2=10 "
                       "FrontUserDefYOrigin2=20 FrontUserDefHorizontalSize2=30 FrontUserDefVerticalSize2=40");
        PrinterProperties(h);
    }
    const DevMode &dm = pdev->devmode;
    EXPECT_EQ(dm.lCardSize, 1);       // CR79
    EXPECT_EQ(dm.dmOrientation, 2);   // the line surface is a column
    EXPECT_EQ(dm.lRibbonType, 3);
    EXPECT_EQ(dm.dwColorMatching, 0u);
    EXPECT_EQ(dm.dwResinDither, 1u);
    EXPECT_EQ(dm.dmDuplex, 2);
    EXPECT_EQ(dm.dwEncodingMode, 3u); // JIS
    EXPECT_EQ(dm.dwFeatureFlags, 0x1000u | 0x80u); // low coercivity; no split, no shift
    EXPECT_EQ(dm.dwFeatureFlags2, 0u);
    EXPECT_EQ(dm.dwPageFlags, 0x410u); // the back prints without overlay
    EXPECT_EQ(dm.dwPrintAreaFlags, 0x10000u | 0x40000u | 0x100000u | 0x200000u   // front: omit stripe
                                       | 0x1000000u | 0x2000000u | 0x10000000u // back: omit chip, print
                                       | 0x4u | 0x200u);                       // K panel
    EXPECT_EQ(dm.sSharpness, 0);
    EXPECT_EQ(dm.colorData.sContrast, 10);
    EXPECT_EQ(dm.colorData.sYellowBalance, 32);
    EXPECT_EQ(dm.colorData.sMagentaBalance, 36);
    EXPECT_EQ(dm.colorData.sCyanBalance, 42);
    EXPECT_EQ(dm.lResinHeatFront[0], 7); // K standard: resin index 0
    EXPECT_EQ(dm.lResinHeatBack[0], -3);
    EXPECT_EQ(dm.lOverlayHeat, 5);
    EXPECT_EQ(dm.lOffsetVertical, -2);
    EXPECT_EQ(dm.lOffsetHorizontal, 4);
    EXPECT_EQ(dm.dwMagTrackFormat[0], 0x02420204u);
    EXPECT_EQ(dm.dwMagTrackFormat[1], 0x04410204u); // 210 bpi
    EXPECT_EQ(dm.dwMagTrackFormat[2], 0x04410204u);
    // The omitted regions of the CR79 card (524 x 841 tenths of a millimetre: W = 618, L = 993),
    // then the user area 2 as overlay and resin area.
    expectRect(dm.rcOverlayFront[0], 393, 0, 588, 993);
    expectRect(dm.rcOverlayBack[0], 275, 106, 405, 260);
    expectRect(dm.rcOverlayFront[2], 10, 20, 40, 60);
    expectRect(dm.rcResinFront[2], 10, 20, 40, 60);
    expectRect(dm.rcOverlayFront[1], 0, 0, 0, 0);

    // The surface made next follows these settings.
    ASSERT_EQ(KavriRipCreateSurface(h), 1);
    EXPECT_EQ(h->sizlBitmap.cx, 1);
    EXPECT_EQ(h->sizlBitmap.cy, 613); // the CR79 printable width
    EXPECT_EQ(pdev->plines.count, 2u);
    EXPECT_EQ(pdev->spoolFiles.count, 2u);
    EXPECT_EQ(pdev->errorDifBufs.count, 2u);
    EXPECT_EQ(pdev->extractBufs.count, 1u); // landscape pages are read with a pixel step
    EXPECT_EQ(pdev->sharpenBufs.elemSize, 64u * 989 + 2072); // the CR79 printable height
    KavriRipDeleteSurface(h);
    KavriRipDisable(h);
    hKavriRip = nullptr;
}

// A replay file outside the temporary directory is refused like a missing one:
// the message, the raster drained, nothing printed and status 0.
TEST(RefusedReplay, DrainsTheInputAndSucceeds)
{
    TmpdirScope tmp;
    TempDir elsewhere;
    writeFile(elsewhere.file("replay.prn"), "must not be sent");
    KavriRasterPage page;
    page.height = 8;
    std::string ras = tmp.file("job.ras");
    ASSERT_TRUE(kavriWriteRasterFile(ras, {page}));
    setenv("PPD", projectPPD().c_str(), 1);
    FilterRun r = runFilterOnStdin({"7", "user", "title", "1", "PrintFromFile=" + elsewhere.file("replay.prn")},
                                   readText(ras));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(r.hasLine("DEBUG: Cannot open '" + elsewhere.file("replay.prn") +
                          "' for reading: not a file inside the temporary directory"))
        << r.messages;
    EXPECT_EQ(r.messages.find("TEST: standard input not drained"), std::string::npos);
}

} // namespace
