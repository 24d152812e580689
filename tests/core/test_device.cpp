// Device life cycle: geometry, capability records, surface, reset, release and the driver table.

#include <gtest/gtest.h>

#include <string.h>

#include "rip/core/device.h"
#include "rip/core/devmode.h"
#include "rip/core/page_flow.h"
#include "rip/platform/platform.h"

namespace {

// Running total of the bytes the driver sends to its sink. SetUp zeroes it, and ResetTest::start
// zeroes it again after the document has been opened, so a test reads only what was sent after
// that point.
unsigned long gWritten = 0;
// Stands in for the output channel through gpWriteFunc. It drops the data and reports all n bytes
// as taken, so no test here exercises a short or failed write.
unsigned long count_bytes(unsigned char *, unsigned long n, void *)
{
    gWritten += n;
    return n;
}

// Each test edits the settings record in first and then calls enable(), because the device takes
// its settings at creation. Changes made after that have to go to p->devmode. gi and di receive
// the capability records of the most recent enable() call only.
struct DeviceTest : ::testing::Test {
    HANDLE h = nullptr;
    DevMode in;
    GDIINFO gi;
    DEVINFO di;
    void SetUp() override
    {
        ASSERT_TRUE(OpenPrinterW(L"KT450cx", &h, nullptr));
        ASSERT_TRUE(OemDevModeGetDefault(h, &in, L"KT450cx"));
        gpWriteFunc = count_bytes;
        gWritten = 0;
    }
    // gtest runs this even when an ASSERT in SetUp has failed. The sink is a global, so it is
    // taken out again here and not left for tests of other fixtures.
    void TearDown() override
    {
        gpWriteFunc = nullptr;
        ClosePrinter(h);
    }
    PDEV *enable()
    {
        // Both records are filled with 0xEE first, so a field the driver does not write shows up
        // as 0xEE and cannot pass for a zero. A null result is possible, and some tests want it,
        // so the check is left to the caller.
        memset(&gi, 0xEE, sizeof(gi));
        memset(&di, 0xEE, sizeof(di));
        return DrvEnablePDEV(&in, nullptr, 0, nullptr, sizeof(gi), reinterpret_cast<ULONG *>(&gi), sizeof(di), &di,
                             nullptr, nullptr, h);
    }
    // A size given in tenths of a millimetre: the physical card is the request and the printable
    // area the whole request, clipped to the imageable area of the form found.  The paper update
    // at creation turns a given size into a paper code, so the size is given to the device itself.
    BOOL given_size(PDEV *p, SHORT width, SHORT length)
    {
        // Bits 0x4 and 0x8 mark the length and the width as given. Without them the two sizes
        // stored below would not count as a request. The return value tells whether a usable area
        // was left.
        p->devmode.dmFields |= 0xC;
        p->devmode.dmPaperWidth = width;
        p->devmode.dmPaperLength = length;
        return OemGetFormMetrics(p);
    }
};

void expect_rect(const RECTL &r, LONG l, LONG t, LONG rt, LONG b)
{
    // EXPECT is used so that one wrong edge does not hide the other three.
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rt);
    EXPECT_EQ(r.bottom, b);
}

TEST_F(DeviceTest, DefaultCardGeometry)
{
    PDEV *p = enable();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pSelf, p);
    EXPECT_EQ(p->pSelf2, p);
    EXPECT_EQ(p->dwSignature, 0x4F454D50u);
    EXPECT_EQ(p->hPrinter, h);
    // Micrometres become pixels at 300 dpi as um * 300 / 25400. The CR80 form is 54018 x 85937 um,
    // which gives 638 x 1015, and its imageable edges 170, 53849 and 85768 give 2, 636 and 1013.
    EXPECT_EQ(p->szlPaperPx.cx, 638);
    EXPECT_EQ(p->szlPaperPx.cy, 1015);
    expect_rect(p->rcPrintablePx, 2, 2, 636, 1013);
    expect_rect(p->rcImageablePx, 2, 2, 636, 1013);
    expect_rect(p->rcImageablePx2, 2, 2, 636, 1013);
    EXPECT_EQ(p->szlPhysicalPx.cx, 638);
    EXPECT_EQ(p->szlPhysicalPx.cy, 1015);
    EXPECT_EQ(p->szlPrintableUm.cx, 53849 - 170);
    EXPECT_EQ(p->szlPrintableUm.cy, 85768 - 170);
    EXPECT_STREQ(p->pszDataFile, L"CUPS Driver");
    EXPECT_NE(p->hModule, nullptr);
    EXPECT_EQ(p->bNewOsVersion, 0u);
    EXPECT_EQ(p->devmode.dmPaperSize, 257);
    DrvDisablePDEV(p);
}

TEST_F(DeviceTest, Cr79GivesItsOwnFigures)
{
    in.dmPaperSize = 258;
    PDEV *p = enable();
    ASSERT_NE(p, nullptr);
    // 52400 x 84150 um, imageable 170, 170, 52070, 83905, at 300 dpi
    EXPECT_EQ(p->szlPaperPx.cx, 618);
    EXPECT_EQ(p->szlPaperPx.cy, 993);
    expect_rect(p->rcPrintablePx, 2, 2, 615, 991);
    EXPECT_EQ(gi.ulHorzRes, 613u);
    EXPECT_EQ(gi.ulVertRes, 989u);
    DrvDisablePDEV(p);
}

TEST_F(DeviceTest, CapabilityRecords)
{
    PDEV *p = enable();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(gi.ulVersion, 0x4015u);
    EXPECT_EQ(gi.ulTechnology, 2u);
    // A negative size means micrometres in this record, where a positive one would mean
    // millimetres. The value is the printable width, 53849 - 170 = 53679, and not the width of the
    // card.
    EXPECT_EQ((LONG)gi.ulHorzSize, -53679);
    EXPECT_EQ((LONG)gi.ulVertSize, -85598);
    // The resolution covers the printable area only, 636 - 2 = 634 by 1013 - 2 = 1011. The full
    // card of 638 x 1015 appears in szlPhysSize, and ptlPhysOffset says where the printable area
    // starts on it.
    EXPECT_EQ(gi.ulHorzRes, 634u);
    EXPECT_EQ(gi.ulVertRes, 1011u);
    EXPECT_EQ(gi.cBitsPixel, 32u);
    EXPECT_EQ(gi.cPlanes, 1u);
    EXPECT_EQ(gi.ulNumColors, 8u);
    EXPECT_EQ(gi.flRaster, 0u);
    EXPECT_EQ(gi.ulLogPixelsX, 300u);
    EXPECT_EQ(gi.ulLogPixelsY, 300u);
    EXPECT_EQ(gi.flTextCaps, 0x3FFFu);
    EXPECT_EQ(gi.ulAspectX, 300u);
    EXPECT_EQ(gi.ulAspectY, 300u);
    // The diagonal of the two aspect values: the square root of 300 * 300 + 300 * 300 is 424.26,
    // cut to 424.
    EXPECT_EQ(gi.ulAspectXY, 424u);
    EXPECT_EQ(gi.xStyleStep, 1);
    EXPECT_EQ(gi.yStyleStep, 1);
    EXPECT_EQ(gi.denStyleStep, 12);
    EXPECT_EQ(gi.ptlPhysOffset.x, 2);
    EXPECT_EQ(gi.ptlPhysOffset.y, 2);
    EXPECT_EQ(gi.szlPhysSize.cx, 638);
    EXPECT_EQ(gi.szlPhysSize.cy, 1015);
    EXPECT_EQ(gi.ciDevice.Red.x, 6380);
    EXPECT_EQ(gi.ciDevice.Blue.y, 932);
    EXPECT_EQ(gi.ciDevice.AlignmentWhite.x, 3127);
    EXPECT_EQ(gi.ciDevice.BlueGamma, 12500);
    EXPECT_EQ(gi.ciDevice.MagentaInCyanDye, 585);
    EXPECT_EQ(gi.ciDevice.YellowInCyanDye, 120);
    EXPECT_EQ(gi.ciDevice.MagentaInYellowDye, 10000);
    EXPECT_EQ(gi.ulHTPatternSize, 5u);
    EXPECT_EQ(gi.ulHTOutputFormat, 2u);
    EXPECT_EQ(gi.flHTFlags, 2u);
    EXPECT_EQ(gi.ulPhysicalPixelGamma, 0u); // the whole record was written

    EXPECT_EQ(di.flGraphicsCaps, 0x020081DFu);
    EXPECT_EQ(di.lfDefaultFont.lfHeight, 0);
    EXPECT_EQ(di.cFonts, 0u);
    EXPECT_EQ(di.iDitherFormat, 6u);
    EXPECT_EQ(di.cxDither, 0);
    EXPECT_EQ(di.hpalDefault, 0x0c0c0c0cu);
    EXPECT_EQ(di.flGraphicsCaps2, 0u);
    // The device keeps the same palette handle that it reports in hpalDefault.
    EXPECT_EQ(p->hPalette, reinterpret_cast<HPALETTE>((uintptr_t)0x0c0c0c0c));
    DrvDisablePDEV(p);
}

TEST_F(DeviceTest, CapabilityRecordsAreCopiedOnlyAsFarAsTheCallerAsks)
{
    // The first buffer is larger than the 8 bytes asked for and the second is larger than the
    // record itself, so both limits of the copy can be seen in the 0xEE filling.
    BYTE caps[400], info[600];
    memset(caps, 0xEE, sizeof(caps));
    memset(info, 0xEE, sizeof(info));
    PDEV *p = DrvEnablePDEV(&in, nullptr, 0, nullptr, 8, reinterpret_cast<ULONG *>(caps), sizeof(info), info, nullptr,
                            nullptr, h);
    ASSERT_NE(p, nullptr);
    // The low byte of version 0x4015 comes first. Bytes 0 to 7 hold the version and the
    // technology, and byte 8 must still carry the filling.
    EXPECT_EQ(caps[0], 0x15);
    EXPECT_EQ(caps[4], 2);
    EXPECT_EQ(caps[8], 0xEE);
    // The caller offers 600 bytes but the record ends after 492, so the copy stops at the smaller
    // of the two sizes.
    EXPECT_EQ(info[491], 0);
    EXPECT_EQ(info[492], 0xEE);
    DrvDisablePDEV(p);
}

TEST_F(DeviceTest, MonochromeReportsOneBitButKeepsA32BitSurface)
{
    in.dmColor = 1;
    PDEV *p = enable();
    ASSERT_NE(p, nullptr);
    // One bit and two colours are only what is reported to the caller. The bitmap drawn on keeps
    // format 6, 32 bits per pixel, as on a colour device.
    EXPECT_EQ(gi.cBitsPixel, 1u);
    EXPECT_EQ(gi.ulNumColors, 2u);
    ASSERT_NE(DrvEnableSurface(p), nullptr);
    EXPECT_EQ(EngLockSurface(p->hSurface)->iBitmapFormat, 6u);
    DrvDisableSurface(p);
    DrvDisablePDEV(p);
}

TEST_F(DeviceTest, PrintableAreaIsClippedToTheImageableArea)
{
    PDEV *p = enable();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(given_size(p, 540, 859));
    // physical 54000 x 85900 um; printable (0, 0, 54000, 85900) clipped to (170, 170, 53849, 85768)
    EXPECT_EQ(p->szlPhysicalPx.cx, 637);
    EXPECT_EQ(p->szlPhysicalPx.cy, 1014);
    expect_rect(p->rcPrintablePx, 2, 2, 636, 1013);
    // The clipped rectangle is kept in micrometres in the form selection. The pixel rectangle
    // above is the same area after conversion.
    expect_rect(p->devmode.formSel.rcPrintable, 170, 170, 53849, 85768);
    EXPECT_EQ(p->szlPrintableUm.cx, 53679);
    DrvDisablePDEV(p);
}

TEST_F(DeviceTest, EmptyPrintableAreaFails)
{
    PDEV *p = enable();
    ASSERT_NE(p, nullptr);
    // 0.1 x 0.1 mm finds the nearest larger form, but nothing of it lies inside the imageable area.
    EXPECT_FALSE(given_size(p, 1, 1));
    // 1 x 1 mm keeps a corner of it.
    EXPECT_TRUE(given_size(p, 10, 10));
    // A size of 10 is 1000 um. Clipping leaves 170 to 1000 um on both axes, and 1000 * 300 / 25400
    // = 11.8 gives 11.
    expect_rect(p->rcPrintablePx, 2, 2, 11, 11);
    DrvDisablePDEV(p);
}

TEST_F(DeviceTest, DeviceWithoutAFormFailsWithInvalidData)
{
    DWORD zero = 0;
    // The form count is set to zero only after SetUp has built the default record, so the failure
    // comes from creating the device and not from the settings.
    ASSERT_TRUE(OemRegistrySetData(h, reinterpret_cast<BYTE *>(&zero), sizeof(zero), REGKEY_FORMS_COUNT));
    // The last error is cleared first, so the 13 (invalid data) below must come from the call
    // under test. The other error checks in these tests work the same way.
    SetLastError(0);
    EXPECT_EQ(enable(), nullptr);
    EXPECT_EQ(GetLastError(), 13u);
}

TEST_F(DeviceTest, PortraitSurface)
{
    PDEV *p = enable();
    ASSERT_NE(p, nullptr);
    HSURF s = DrvEnableSurface(p);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s, p->hSurface);
    SURFOBJ *so = EngLockSurface(s);
    EXPECT_EQ(so->sizlBitmap.cx, 634);
    EXPECT_EQ(so->sizlBitmap.cy, 1011);
    EXPECT_EQ(so->iBitmapFormat, 6u);
    // The row step is 634 pixels * 4 bytes = 2536, and it is negative because the rows are stored
    // bottom-up.
    EXPECT_EQ(so->lDelta, -2536);
    EXPECT_EQ(so->dhpdev, p);
    EXPECT_NE(OemValidateSurface(so), nullptr);
    // The band is given in card coordinates. It starts at the printable corner 2, 2, while the
    // bitmap's own pixels start at 0, 0.
    expect_rect(p->rclBand, 2, 2, 636, 1013);
    // Text on the K panel is on in the default record and the ribbon has four image panels.
    ASSERT_NE(p->hTextSurface, nullptr);
    SURFOBJ *text = EngLockSurface(p->hTextSurface);
    EXPECT_EQ(text->iBitmapFormat, 1u);
    EXPECT_EQ(text->sizlBitmap.cx, 634);
    EXPECT_EQ(text->sizlBitmap.cy, 1011);

    // Disabling the surface must also clear the handles and the line buffers in the device.
    // DrvDisablePDEV runs afterwards and would otherwise find stale values.
    DrvDisableSurface(p);
    EXPECT_EQ(p->hSurface, nullptr);
    EXPECT_EQ(p->hTextSurface, nullptr);
    EXPECT_EQ(p->plines.pBuffers, nullptr);
    DrvDisablePDEV(p);
}

TEST_F(DeviceTest, NoTextBitmapWithoutTheOptionOrTheColourPanels)
{
    // Two independent conditions are tried in turn: first the option bit is cleared on a colour
    // ribbon, then the bit is set again with a ribbon that has only one panel. Either one is
    // enough to leave out the text bitmap.
    in.dwPageFlags &= ~0x10u;
    PDEV *p = enable();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(DrvEnableSurface(p), nullptr);
    EXPECT_EQ(p->hTextSurface, nullptr);
    DrvDisablePDEV(p); // releases the surface too

    in.dwPageFlags |= 0x10u;
    in.lRibbonType = 3; // one resin panel
    p = enable();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(DrvEnableSurface(p), nullptr);
    EXPECT_EQ(p->hTextSurface, nullptr);
    // The colour method is derived again when the device is created, so the one-panel ribbon turns
    // it to 1 although the caller's record was not changed by hand.
    EXPECT_EQ(p->devmode.dmICMMethod, 1u);
    DrvDisablePDEV(p);
}

TEST_F(DeviceTest, LandscapeTurnsBitmapBandAndCapabilities)
{
    in.dmOrientation = 2;
    PDEV *p = enable();
    ASSERT_NE(p, nullptr);
    // physical 637 x 1014, printable (2, 2)-(636, 1013): unequal margins
    ASSERT_TRUE(given_size(p, 540, 859));
    // enable() wrote gi before given_size changed the geometry, so the capabilities have to be
    // fetched again.
    ASSERT_TRUE(OemGetDevCapsInfo(reinterpret_cast<ULONG *>(&gi), sizeof(gi), p));
    EXPECT_EQ(gi.ulHorzRes, 1011u);
    EXPECT_EQ(gi.ulVertRes, 634u);
    EXPECT_EQ((LONG)gi.ulHorzSize, -85598);
    EXPECT_EQ((LONG)gi.ulVertSize, -53679);
    EXPECT_EQ(gi.szlPhysSize.cx, 1014);
    EXPECT_EQ(gi.szlPhysSize.cy, 637);
    // The long axis is mirrored when the page is turned. The offset is what remains on the far
    // side, 1014 - (1011 + 2) = 1. The default card has a margin of 2 at both ends and could not
    // show the difference.
    EXPECT_EQ(gi.ptlPhysOffset.x, 1014 - (1011 + 2));
    EXPECT_EQ(gi.ptlPhysOffset.y, 2);

    ASSERT_NE(DrvEnableSurface(p), nullptr);
    SURFOBJ *so = EngLockSurface(p->hSurface);
    EXPECT_EQ(so->sizlBitmap.cx, 1011);
    EXPECT_EQ(so->sizlBitmap.cy, 634);
    EXPECT_EQ(so->lDelta, -4044);
    // Top 2 and bottom 1013 become right 1014 - 2 = 1012 and left 1014 - 1013 = 1. The width stays
    // 1011, which matches the bitmap.
    expect_rect(p->rclBand, 1014 - 1013, 2, 1014 - 2, 636);
    DrvDisableSurface(p);
    DrvDisablePDEV(p);
}

TEST_F(DeviceTest, LandscapeNeedsTheOrientationField)
{
    in.dmOrientation = 2;
    PDEV *p = enable();
    ASSERT_NE(p, nullptr);
    // dmOrientation still says 2. Without its bit in dmFields the value is ignored and the surface
    // comes out 634 wide, as in portrait.
    p->devmode.dmFields &= ~0x1u; // orientation no longer given
    ASSERT_NE(DrvEnableSurface(p), nullptr);
    EXPECT_EQ(EngLockSurface(p->hSurface)->sizlBitmap.cx, 634);
    DrvDisablePDEV(p);
}

TEST_F(DeviceTest, FreeLeavesARecordWithAnOverwrittenSignatureAlone)
{
    PDEV *p = enable();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(DrvEnableSurface(p), nullptr);
    // Both handles are saved so that the refused free can be shown to have changed nothing.
    HANDLE module = p->hModule;
    HSURF surface = p->hSurface;
    p->dwSignature = 0;
    SetLastError(0);
    OemPDEVFree(p);
    EXPECT_EQ(GetLastError(), 13u);
    // Still ours: the fields are intact and the surface can be used.
    EXPECT_EQ(p->hModule, module);
    EXPECT_EQ(p->hSurface, surface);
    EXPECT_EQ(EngLockSurface(surface)->sizlBitmap.cx, 634);
    // The signature has to be put back before the second call, or that call would be refused as
    // well and the device would stay allocated.
    p->dwSignature = PDEV_SIGNATURE;
    OemPDEVFree(p);
}

TEST_F(DeviceTest, EntryPointsRefuseAnInvalidDevice)
{
    PDEV *p = enable();
    ASSERT_NE(p, nullptr);
    // A device counts as valid only while its self pointers hold. One cleared pointer is enough
    // for both entry points to refuse, and it is restored so that DrvDisablePDEV accepts the
    // device.
    p->pSelf2 = nullptr;
    SetLastError(0);
    EXPECT_EQ(DrvEnableSurface(p), nullptr);
    EXPECT_EQ(GetLastError(), 13u);
    SetLastError(0);
    EXPECT_FALSE(DrvResetPDEV(p, p));
    EXPECT_EQ(GetLastError(), 13u);
    p->pSelf2 = p;
    DrvDisablePDEV(p);
}

TEST_F(DeviceTest, AllocationFailuresLeaveNothingHalfBuilt)
{
    // The failure point moves on by one in each round, so creation is interrupted at a different
    // step each time. It is switched off with 0 before any release. Either result is accepted, but
    // a device that was returned must be released.
    for (DWORD n = 1; n <= 12; n++) {
        SCOPED_TRACE(n);
        KavriPlatformFailAllocation(n);
        PDEV *p = enable();
        KavriPlatformFailAllocation(0);
        if (p)
            DrvDisablePDEV(p);
    }
    PDEV *p = enable();
    ASSERT_NE(p, nullptr);
    // The same device is used for all six rounds, so anything left over from a failed attempt
    // would be met by the next one.
    for (DWORD n = 1; n <= 6; n++) {
        SCOPED_TRACE(n);
        KavriPlatformFailAllocation(n);
        HSURF s = DrvEnableSurface(p);
        KavriPlatformFailAllocation(0);
        // A failed call must leave no surface, text bitmap or buffers behind in the device.
        // DrvDisableSurface is called below in either case, so it must also cope with a device
        // that has none.
        if (!s) {
            EXPECT_EQ(p->hSurface, nullptr);
            EXPECT_EQ(p->hTextSurface, nullptr);
            EXPECT_EQ(p->plines.pBuffers, nullptr);
            EXPECT_EQ(p->extractBufs.pBuffers, nullptr);
        }
        DrvDisableSurface(p);
    }
    DrvDisablePDEV(p);
}

TEST_F(DeviceTest, PatternArrayIsCleared)
{
    // The addresses are only non-null markers that are not used as surfaces. They make it visible
    // that the driver writes null into each of the three slots.
    HSURF patterns[3] = {&gi, &di, &in};
    PDEV *p = DrvEnablePDEV(&in, nullptr, 3, patterns, sizeof(gi), reinterpret_cast<ULONG *>(&gi), sizeof(di), &di,
                            nullptr, nullptr, h);
    ASSERT_NE(p, nullptr);
    for (HSURF s : patterns)
        EXPECT_EQ(s, nullptr);
    DrvDisablePDEV(p);
}

TEST_F(DeviceTest, DriverPathNameNeedsAFolderInTheDataFile)
{
    PDEV *p = enable();
    ASSERT_NE(p, nullptr);
    SetLastError(0);
    EXPECT_EQ(OemPDEVGetDriverPathName(p, L"x.dat"), nullptr); // "CUPS Driver" has no folder
    EXPECT_EQ(GetLastError(), 13u);

    // The path is replaced in place. The old text goes back through GlobalFree and the new one
    // comes from GlobalAlloc, so the device still owns the same kind of block when it is disabled.
    GlobalFree(p->pszDataFile);
    const wchar_t path[] = L"C:\\drivers\\kt4\\KT4.GPD";
    p->pszDataFile = static_cast<LPWSTR>(GlobalAlloc(GMEM_ZEROINIT, sizeof(path)));
    memcpy(p->pszDataFile, path, sizeof(path));
    LPWSTR name = OemPDEVGetDriverPathName(p, L"x.dat");
    ASSERT_NE(name, nullptr);
    // Everything after the last backslash is replaced by the file name. With a null name, as
    // below, the folder and its backslash remain. The result belongs to the caller, who frees it.
    EXPECT_STREQ(name, L"C:\\drivers\\kt4\\x.dat");
    GlobalFree(name);
    name = OemPDEVGetDriverPathName(p, nullptr);
    EXPECT_STREQ(name, L"C:\\drivers\\kt4\\");
    GlobalFree(name);
    EXPECT_EQ(OemPDEVGetMaxPrintWidth(p), 672u);
    DrvDisablePDEV(p);
}

// Sets up the moment at which a reset happens: two devices made from the same settings, the old
// one with an open document and one side already sent. The tests then differ only in the duplex
// value given to start().
struct ResetTest : DeviceTest {
    PDEV *oldDev = nullptr, *newDev = nullptr;
    SURFOBJ *oldSurface = nullptr;
    void start(SHORT duplex)
    {
        // The duplex setting must be in the record before both devices are created from it.
        in.dmDuplex = duplex;
        oldDev = enable();
        newDev = enable();
        ASSERT_TRUE(oldDev && newDev);
        ASSERT_NE(DrvEnableSurface(oldDev), nullptr);
        oldSurface = EngLockSurface(oldDev->hSurface);
        ASSERT_TRUE(DrvStartDoc(oldSurface, L"card", 1));
        // The page count and the ribbon type are set on the old device only, so the test can tell
        // whether the new one received them.
        oldDev->dwPageCount = 1; // the front of a card has been sent
        oldDev->devmode.lRibbonType = 7;
        gWritten = 0;
    }
    // Either device may be null if start() stopped early. Both are released before the base class
    // closes the printer handle they were created with.
    void TearDown() override
    {
        if (oldDev)
            DrvDisablePDEV(oldDev);
        if (newDev)
            DrvDisablePDEV(newDev);
        DeviceTest::TearDown();
    }
};

TEST_F(ResetTest, DuplexFrontCarriesOverToTheNewDevice)
{
    start(2);
    // The descriptors are copied before the reset, because the reset clears them in the old
    // device.
    const BufFamily spool = oldDev->spoolFiles, tracks = oldDev->magTrackBufs, pass = oldDev->passThruBufs;
    ASSERT_NE(spool.pBuffers, nullptr);
    ASSERT_NE(tracks.pBuffers, nullptr);
    ASSERT_TRUE(DrvResetPDEV(oldDev, newDev));
    EXPECT_EQ(newDev->spoolFiles.pBuffers, spool.pBuffers);
    EXPECT_EQ(newDev->spoolFiles.count, spool.count);
    EXPECT_EQ(newDev->magTrackBufs.pBuffers, tracks.pBuffers);
    // The pass-through family is not required to exist, so this also holds when both pointers are
    // null. The other two families were checked beforehand.
    EXPECT_EQ(newDev->passThruBufs.pBuffers, pass.pBuffers);
    // The buffers are moved and not shared. Both devices are released in TearDown, and a pointer
    // left here would refer to memory the new device now holds.
    EXPECT_EQ(oldDev->spoolFiles.pBuffers, nullptr);
    EXPECT_EQ(oldDev->spoolFiles.count, 0u);
    EXPECT_EQ(oldDev->magTrackBufs.count, 0u);
    EXPECT_EQ(oldDev->passThruBufs.pBuffers, nullptr);
    EXPECT_EQ(newDev->dwPageCount, 1u);
    EXPECT_EQ(newDev->devmode.lRibbonType, 7);
    EXPECT_TRUE(newDev->dwState & PDEV_STATE_CARRIED_OVER);
    // The old document is closed without a blank back.
    EXPECT_FALSE(oldDev->dwState & PDEV_STATE_DOC_OPEN);
    EXPECT_EQ(gWritten, 0u);

    // The new device adopts the moved families when its surface is enabled.
    ASSERT_NE(DrvEnableSurface(newDev), nullptr);
    EXPECT_EQ(newDev->spoolFiles.pBuffers, spool.pBuffers);
}

TEST_F(ResetTest, SimplexDocumentIsOnlyEnded)
{
    start(1);
    ASSERT_TRUE(DrvResetPDEV(oldDev, newDev));
    // With nothing to join on a second side, the buffers stay with the old device and the new one
    // starts at page zero. Only the open document is closed.
    EXPECT_NE(oldDev->spoolFiles.pBuffers, nullptr);
    EXPECT_EQ(newDev->spoolFiles.pBuffers, nullptr);
    EXPECT_EQ(newDev->dwPageCount, 0u);
    EXPECT_FALSE(newDev->dwState & PDEV_STATE_CARRIED_OVER);
    EXPECT_FALSE(oldDev->dwState & PDEV_STATE_DOC_OPEN);
}

TEST_F(ResetTest, OpenDocumentNeedsTheOldSurface)
{
    start(2);
    HSURF s = oldDev->hSurface;
    // Ending the open document needs a surface to work on, so the reset is refused without one.
    // The handle is put back below so that TearDown can release the surface.
    oldDev->hSurface = nullptr;
    SetLastError(0);
    EXPECT_FALSE(DrvResetPDEV(oldDev, newDev));
    EXPECT_EQ(GetLastError(), 13u);
    oldDev->hSurface = s;
}

TEST(DriverTable, EnableDriverHandsOutTheTable)
{
    DRVENABLEDATA ded = {};
    ASSERT_TRUE(DrvEnableDriver(0x20000, sizeof(ded), &ded));
    EXPECT_EQ(ded.iDriverVersion, 0x20000u);
    ASSERT_EQ(ded.c, 27u);
    EXPECT_EQ(ded.pdrvfn, gadrvfn);
    // The position of each function index in the table is checked, not just its presence.
    const ULONG order[27] = {0, 1, 2, 3, 4, 64, 65, 66, 18, 20, 74, 69, 19, 71, 31, 14, 15, 16, 7, 23, 35, 33, 32, 34, 57, 58, 24};
    for (int i = 0; i < 27; i++) {
        EXPECT_EQ(gadrvfn[i].iFunc, order[i]) << i;
        EXPECT_NE(gadrvfn[i].pfn, nullptr) << i;
    }
    // Looks a function up by its index as a caller of the table would. A missing index gives null,
    // which fails the comparison.
    auto find = [](ULONG index) {
        for (const DRVFN &f : gadrvfn)
            if (f.iFunc == index)
                return f.pfn;
        return PFN(nullptr);
    };
    EXPECT_EQ(find(0), reinterpret_cast<PFN>(DrvEnablePDEV));
    EXPECT_EQ(find(4), reinterpret_cast<PFN>(DrvDisableSurface));
    EXPECT_EQ(find(7), reinterpret_cast<PFN>(DrvResetPDEV));
    EXPECT_EQ(find(32), reinterpret_cast<PFN>(DrvSendPage));
    EXPECT_EQ(find(35), reinterpret_cast<PFN>(DrvStartDoc));
    EXPECT_EQ(find(58), reinterpret_cast<PFN>(DrvNextBand));

    SetLastError(0);
    // One below the lowest accepted version is refused with error 119, the same code as for a
    // reply buffer that is too small.
    EXPECT_FALSE(DrvEnableDriver(0x1FFFF, sizeof(ded), &ded));
    EXPECT_EQ(GetLastError(), 119u);
    SetLastError(0);
    EXPECT_FALSE(DrvEnableDriver(0x20000, 11, &ded));
    EXPECT_EQ(GetLastError(), 119u);
    // The reply holds a native table pointer: a reply of the 32-bit record's 12 bytes is too small.
    SetLastError(0);
    EXPECT_FALSE(DrvEnableDriver(0x20000, 12, &ded));
    EXPECT_EQ(GetLastError(), 119u);
}

TEST(DriverTable, QueryDriverInfoAndModuleEntry)
{
    DWORD buf = 0, needed = 0;
    ASSERT_TRUE(DrvQueryDriverInfo(1, &buf, 4, &needed));
    EXPECT_EQ(buf, 1u);
    EXPECT_EQ(needed, 4u);
    SetLastError(0);
    // The size is checked against the 4 bytes of the answer and gives 122 (buffer too small). An
    // unknown query kind gives 87 (invalid parameter) even though the buffer is large enough.
    EXPECT_FALSE(DrvQueryDriverInfo(1, &buf, 3, &needed));
    EXPECT_EQ(GetLastError(), 122u);
    SetLastError(0);
    EXPECT_FALSE(DrvQueryDriverInfo(2, &buf, 4, &needed));
    EXPECT_EQ(GetLastError(), 87u);

    HANDLE before = ghInstance;
    int token = 0;
    // Reason 0 is detach and must leave the instance handle alone. Reason 1 is attach and stores
    // it.
    EXPECT_TRUE(DllMain(&token, 0));
    EXPECT_EQ(ghInstance, before);
    EXPECT_TRUE(DllMain(&token, 1));
    EXPECT_EQ(ghInstance, &token);
    // The handle is global and token is a local variable, so the old value is restored for the
    // tests that follow.
    ghInstance = before;
}

} // namespace
