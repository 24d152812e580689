// The settings records of the value store: the default on the handle, the
// current one on a second handle of the same printer.

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "rip/core/devmode.h"
#include "rip/platform/platform.h"

namespace {

TEST(DevmodeStore, DefaultIsStoredOnTheHandle)
{
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(L"Kavri Card Printer", &h, nullptr));
    DevMode dm;
    ASSERT_TRUE(OemDevModeGetDefault(h, &dm, L"Kavri Card Printer"));
    dm.dmOrientation = 2;
    EXPECT_TRUE(OemRegistrySetDevmodeDefault(h, &dm, sizeof(dm)));

    DevMode back;
    memset(&back, 0, sizeof(back));
    DWORD type = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(h, L"DevmodeDefault", &type, reinterpret_cast<BYTE *>(&back), sizeof(back), &needed), 0u);
    EXPECT_EQ(needed, 1796u);
    EXPECT_EQ(memcmp(&back, &dm, sizeof(dm)), 0);
    ClosePrinter(h);
}

TEST(DevmodeStore, CurrentGoesToASecondHandleThatDoesNotOutliveTheCall)
{
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(L"Kavri Card Printer", &h, nullptr));
    DevMode dm;
    ASSERT_TRUE(OemDevModeGetDefault(h, &dm, L"Kavri Card Printer"));
    EXPECT_TRUE(OemRegistrySetDevmodeCurrent(h, &dm, sizeof(dm)));
    // Each handle has its own store: nothing reached this one.
    BYTE buf[4];
    DWORD needed = 0;
    EXPECT_EQ(GetPrinterDataW(h, L"DevmodeCurrent", nullptr, buf, sizeof(buf), &needed), 2u);
    ClosePrinter(h);

    // The printer name is read with room for 260 characters: a longer one cannot be reopened.
    std::wstring longName(260, L'n');
    ASSERT_TRUE(OpenPrinterW(longName.c_str(), &h, nullptr));
    EXPECT_FALSE(OemRegistrySetDevmodeCurrent(h, &dm, sizeof(dm)));
    ClosePrinter(h);
}

} // namespace
