// Enabling the RIP with the caller's settings record and getting the printer handle back.

#include <gtest/gtest.h>
#include <string.h>

#include "rip/api/kavririp.h"
#include "rip/core/devmode.h"
#include "rip/core/pdev.h"
#include "rip/platform/platform.h"

namespace {

// Claims the whole count as written, so the RIP sees no write failure and no bytes are kept. Its
// address also identifies the callback in gpWriteFunc.
unsigned long discard(unsigned char *, unsigned long count, void *) { return count; }

DevMode printerDefaults()
{
    // The record is filled through a temporary handle, closed before the copy is returned, so no
    // test inherits an open printer.
    DevMode dm;
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(L"Kavri Card Printer", &h, nullptr));
    EXPECT_TRUE(OemDevModeGetDefault(h, &dm, L"Kavri Card Printer"));
    ClosePrinter(h);
    return dm;
}

TEST(RipEnableEx, TakesTheCallersRecordAndHandsBackThePrinter)
{
    DevMode dm = printerDefaults();
    // If the default were already landscape, the later checks for 2 would pass even with the
    // caller's record ignored.
    ASSERT_NE(dm.dmOrientation, 2);
    dm.dmFields |= 0x1;
    dm.dmOrientation = 2;
    HANDLE hPrinter = nullptr;
    HKAVRIRIP h = KavriRipEnableEx(L"Kavri Card Printer", discard, nullptr, &dm, &hPrinter);
    ASSERT_EQ(h, &gSurfObj);
    PDEV *pdev = static_cast<PDEV *>(h->dhpdev);
    ASSERT_NE(pdev, nullptr);
    EXPECT_NE(hPrinter, nullptr);
    EXPECT_EQ(pdev->hPrinter, hPrinter);
    EXPECT_EQ(pdev->devmode.dmOrientation, 2);
    // The record's landscape reaches the line surface: one pixel wide.
    ASSERT_TRUE(KavriRipCreateSurface(h));
    EXPECT_EQ(h->sizlBitmap.cx, 1);
    KavriRipDeleteSurface(h);
    KavriRipDisable(h);
    EXPECT_EQ(gSurfObj.dhpdev, nullptr);
}

TEST(RipEnableEx, WithoutARecordThePrinterDefaultsAreUsed)
{
    DevMode defaults = printerDefaults();
    HANDLE hPrinter = nullptr;
    HKAVRIRIP h = KavriRipEnableEx(L"Kavri Card Printer", discard, nullptr, nullptr, &hPrinter);
    ASSERT_NE(h, nullptr);
    PDEV *pdev = static_cast<PDEV *>(h->dhpdev);
    EXPECT_EQ(pdev->hPrinter, hPrinter);
    EXPECT_EQ(pdev->devmode.dmOrientation, defaults.dmOrientation);
    KavriRipDisable(h);
}

TEST(RipEnableEx, PrinterThatCannotBeOpenedEnablesNothing)
{
    DevMode dm = printerDefaults();
    // A marker that is neither null nor a real handle shows that a failed enable leaves the output
    // argument unwritten.
    HANDLE hPrinter = reinterpret_cast<HANDLE>(0x1);
    // Armed only after printerDefaults(), which opens the printer itself and would otherwise use
    // up the failure.
    KavriPlatformFailAllocation(1); // the printer handle
    // The address of dm doubles as the callback parameter, giving gpWriteParam a recognisable
    // value.
    EXPECT_EQ(KavriRipEnableEx(L"Kavri Card Printer", discard, &dm, &dm, &hPrinter), nullptr);
    KavriPlatformFailAllocation(0);
    EXPECT_EQ(hPrinter, reinterpret_cast<HANDLE>(0x1));
    EXPECT_EQ(gpWriteFunc, &discard);
    EXPECT_EQ(gpWriteParam, &dm);
}

} // namespace
