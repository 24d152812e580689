// The KT450cx on USB as CUPS finds it: cups-driverd suggests the PPD for the
// printer's IEEE 1284 device ID, and for no other printer's.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/cupsd_harness.h"

namespace {

struct DeviceIdCase {
    const char *name;
    const char *deviceId;
    bool suggested;
};

// What a printer may report: the fields in its own order and case, more of them.
const DeviceIdCase kDeviceIdCases[] = {
    {"Reported", "MFG:Kavri;MDL:KT450cx;CMD:KT4;", true},
    {"OtherCaseMoreFields", "MFG:KAVRI;CMD:KT4;MDL:kt450cx;CLS:PRINTER;SN:0042;", true},
    {"OtherModel", "MFG:Kavri;MDL:KT300;CMD:KT4;", false},
    {"OtherMaker", "MFG:Acme;MDL:KT450cx;CMD:PCL;", false},
};

class LpinfoDeviceId : public ::testing::TestWithParam<DeviceIdCase> {};

TEST_P(LpinfoDeviceId, SuggestsThePpdForTheKT450cxOnly)
{
    std::string why = cupsdUnavailableReason();
    if (!why.empty())
        GTEST_SKIP() << "No private cupsd: " << why;
    PrivateCupsd cupsd;
    ASSERT_TRUE(cupsd.start()) << cupsd.error();
    // lpinfo acts on -m where it stands: the device ID comes first.
    CommandResult r = cupsd.cups({"lpinfo", "--device-id", GetParam().deviceId, "-m"});
    bool listed = r.output.find("kavri/kt4.ppd Kavri KT450cx") != std::string::npos;
    EXPECT_EQ(listed, GetParam().suggested) << "lpinfo --device-id '" << GetParam().deviceId << "':\n"
                                            << r.output.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(DeviceIds, LpinfoDeviceId, ::testing::ValuesIn(kDeviceIdCases),
                         [](const auto &c) { return std::string(c.param.name); });

} // namespace
