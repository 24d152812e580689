// The KT450cx on USB as the Printer Application finds it: PAPPL hands every
// device's IEEE 1284 device ID to the app's auto-add callback (the autoadd
// sub-command, the server at start, a printer added with the driver "auto"),
// which names the KT450cx driver for a KT450cx and no driver otherwise.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "printer-app/driver.h"
#include "printer-app/usb_autoadd.h"
#include "tests/printer-app/app_server.h"

namespace {

struct AutoAddCase {
    const char *name;
    const char *deviceId;
    bool matches;
};

// The keys long or short, the fields in any order and case, the model exact.
const AutoAddCase kAutoAddCases[] = {
    {"Reported", "MFG:Kavri;MDL:KT450cx;CMD:KT4;", true},
    {"LongKeysOtherCase", "MANUFACTURER:KAVRI;COMMAND SET:KT4;MODEL:kt450cx;CLASS:PRINTER;", true},
    {"SpacesAfterTheColons", "MFG: Kavri; MDL: KT450cx; CMD: KT4;", true},
    {"OtherModel", "MFG:Kavri;MDL:KT450;CMD:KT4;", false},
    {"ModelAsPrefix", "MFG:Kavri;MDL:KT450cxe;CMD:KT4;", false},
    {"OtherMaker", "MFG:Acme;MDL:KT450cx;CMD:KT4;", false},
    {"NoModel", "MFG:Kavri;CMD:KT4;", false},
    {"Empty", "", false},
};

class AutoAdd : public ::testing::TestWithParam<AutoAddCase> {};

TEST_P(AutoAdd, NamesTheDriverForAKT450cxOnly)
{
    const char *driver = kavriAppAutoAdd("USB printer", "usb://Kavri/KT450cx?serial=1", GetParam().deviceId, nullptr);
    if (GetParam().matches)
        EXPECT_STREQ(driver, kKavriDriverName);
    else
        EXPECT_EQ(driver, nullptr) << driver;
}

INSTANTIATE_TEST_SUITE_P(DeviceIds, AutoAdd, ::testing::ValuesIn(kAutoAddCases),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(AutoAddDeviceId, IsThePpdsAndMatches)
{
    EXPECT_EQ(kavriAppAutoAdd(nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_STREQ(kavriAppAutoAdd(nullptr, "usb://x", kKavriDeviceID, nullptr), kKavriDriverName);
    // CUPS matches the same text in the PPD.
    std::ifstream ppd(KAVRI_BUILD_PPD);
    std::string line, found;
    while (std::getline(ppd, line))
        if (line.rfind("*1284DeviceID:", 0) == 0)
            found = line;
    EXPECT_EQ(found, std::string("*1284DeviceID: \"") + kKavriDeviceID + "\"");
    // The server offers PAPPL's autoadd sub-command, which only a callback brings.
    CommandResult help = runCommand({AppServer::binary(), "--help"});
    EXPECT_NE(help.output.find("  autoadd "), std::string::npos) << help.output;
}

} // namespace
