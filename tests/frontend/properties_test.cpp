// The settings hand-over: key values from option texts, the order of the
// calls, the read-back log by name, and the user areas.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/filter.h"
#include "frontend/options.h"
#include "frontend/properties.h"
#include "tests/frontend/option_harness.h"
#include "rip/api/kavririp.h"

namespace {

// Opens a RIP handle whose output goes to a sink that reports every byte as taken, and checks what
// the front end hands to the RIP. resolveOptions() fills the option variables, PrinterProperties()
// turns them into RIP calls recorded in gRipCalls, and ripCalls() picks out those of one function.
// PrintPrinterProperties() logs the settings read back, so it has to follow the hand-over. The
// record is global, so tests that inspect it clear it just before the step they look at.
unsigned long discard(unsigned char *, unsigned long count, void *) { return count; }

class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h = KavriRipEnable(L"Kavri Card Printer", discard, nullptr);
        hKavriRip = h;
    }
    void TearDown() override
    {
        if (h)
            KavriRipDisable(h);
        // Cleared so that the next test cannot meet a handle that is already disabled.
        hKavriRip = nullptr;
    }
    // Resolves the options, hands them over and returns the recorded calls of fn.
    std::vector<RipCall> handOver(const char *options, const std::string &fn)
    {
        // Swallows the messages of this run. Tests that check messages therefore go through the
        // same steps by hand under a capture of their own.
        MessageCapture quiet;
        resolveOptions(options);
        gRipCalls.clear();
        PrinterProperties(h);
        return ripCalls(fn);
    }
    static long valueOfKey(const std::vector<RipCall> &sets, long key)
    {
        for (const RipCall &c : sets)
            if (c.args[0] == key)
                return c.args[1];
        // A key that was not sent gives -999, which no case expects, so it fails the comparison
        // instead of passing for a 0.
        return -999;
    }
    HKAVRIRIP h = nullptr;
};

TEST_F(HandOverTest, DefaultsGoOutInTheirOrder)
{
    std::vector<RipCall> sets = handOver("", "Set");
    // Pairs of key and value: keys 33, 34 and 35 carry the built-in balances 32, 36 and 42. The
    // comparison covers order and count too, so an added, dropped or moved setting fails here.
    const std::vector<std::pair<long, long>> expected = {
        {0, 1},   {1, 1},   {10, 0},  {11, 0},  {12, 0},  {13, 0},  {14, 0},  {15, 0},  {16, 0},  {17, 0},  {30, 0},
        {31, 0},  {32, 0},  {33, 32}, {34, 36}, {35, 42}, {36, 0},  {37, 0},  {38, 0},  {39, 0},  {50, 0},  {51, 0},
        {70, 0},  {71, 0},  {72, 0},  {90, 0},  {91, 0},  {120, 0}, {121, 0}, {122, 0}, {123, 0}};
    std::vector<std::pair<long, long>> got;
    for (const RipCall &c : sets)
        got.push_back({c.args[0], c.args[1]});
    EXPECT_EQ(got, expected);

    // Track by track, keys 0..4: density, character size, ASCII offset, LRC, parity.
    const std::vector<std::vector<long>> mag = {{0, 1, 2}, {1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 1, 2},
                                                {0, 2, 0}, {1, 2, 0}, {2, 2, 2}, {3, 2, 1}, {4, 2, 2},
                                                {0, 3, 2}, {1, 3, 0}, {2, 3, 2}, {3, 3, 1}, {4, 3, 2}};
    // Each call is key, track, value: {0, 1, 2} sets track 1 to 210 bpi and {0, 2, 0} sets track 2
    // to 75 bpi.
    std::vector<std::vector<long>> gotMag;
    for (const RipCall &c : gRipCalls)
        if (c.fn == "MagSet")
            gotMag.push_back(c.args);
    EXPECT_EQ(gotMag, mag);
    EXPECT_TRUE(ripCalls("AreaSet").empty());
    // The areas come between the general keys and the tracks.
    EXPECT_EQ(gRipCalls[sets.size()].fn, "MagSet");
}

struct MappingCase {
    const char *options;
    long key;
    long value;
};

TEST_F(HandOverTest, TextsMapToKeyValues)
{
    // Texts are compared without regard to case. A 0 does not identify one text: YMCFKO gives the
    // same 0 as YMCKO. The two sides differ as well, since VisualSecurityUpperLeftLumiseal gives
    // 19 for the front key 90 but 0 for the back key 91.
    const MappingCase cases[] = {
        {"PageSize=CR90", 0, 1},
        {"PageSize=cr79", 0, 0},
        {"Ribbon=YMCKO", 10, 0},
        {"Ribbon=YMCFKO", 10, 0},
        {"Ribbon=metallicresin", 10, 6},
        {"Ribbon=BODyeSubBlackWithOverlay", 10, 8},
        {"ColorMatching=System", 11, 0},
        {"ColorMatching=ICC", 11, 0},
        {"ColorMatching=Algebraic", 11, 1},
        {"ColorMatching=monitor", 11, 2},
        {"resindither=Photo", 12, 1},
        {"PrintBothSides", 13, 1},
        {"MirrorPrintBack=true", 16, 1},
        {"dyesubintensity=-30", 36, -30},
        {"VOffset=5", 50, 5},
        {"HOffset=-7", 51, -7},
        {"MagEncodingMode=jis2", 70, 1},
        {"MagEncodingMode=Raw", 70, 2},
        {"MagEncodingMode=custom", 70, 0},
        {"coercivity=LOW", 71, 1},
        {"ShiftDataLeft=True", 72, 1},
        {"PrintAreaFront=VisualSecurityUpperLeftLumiseal", 90, 19},
        {"PrintAreaFront=omitmagstripeprintonly", 90, 14},
        {"PrintAreaBack=VisualSecurityUpperLeftLumiseal", 91, 0},
        {"PrintAreaBack=OmitSignatureAreaPrintOnly", 91, 17},
        {"kpanelareafront=AreaDefined", 120, 2},
        {"kpanelareaback=FullCard", 121, 1},
        {"kpanelareaback=half", 121, 0},
        {"KPanelOnlyBack=true", 123, 1},
    };
    for (const MappingCase &c : cases) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(valueOfKey(handOver(c.options, "Set"), c.key), c.value);
    }
}

TEST_F(HandOverTest, TrackFormatsMapPerTrack)
{
    // The result of 300bpi depends on the track: 2 on track 1 but 0 on track 2, in each case the
    // value that track has by default.
    const struct {
        const char *options;
        std::vector<long> call;   // key, track, value
    } cases[] = {
        {"mag2bitdensity=210BPI", {0, 2, 2}},
        {"mag2bitdensity=300bpi", {0, 2, 0}},
        {"mag1bitdensity=300bpi", {0, 1, 2}},
        {"mag3bitdensity=128bpi", {0, 3, 1}},
        {"mag3charsize=8bits", {1, 3, 2}},
        {"mag1charsize=9bits", {1, 1, 1}},
        {"mag1asciioffset=bogus", {2, 1, 1}},
        {"mag2asciioffset=NULL", {2, 2, 0}},
        {"mag2lrcgeneration=odd", {3, 2, 2}},
        {"mag3magparity=none", {4, 3, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        // The loop compares only a matching call, so without this flag a call that was not made
        // would pass unnoticed.
        bool found = false;
        for (const RipCall &call : handOver(c.options, "MagSet"))
            if (call.args[0] == c.call[0] && call.args[1] == c.call[1]) {
                EXPECT_EQ(call.args, c.call);
                found = true;
            }
        EXPECT_TRUE(found);
    }
}

TEST_F(HandOverTest, AnEnabledFrontAreaIsBothOverlayAndResin)
{
    MessageCapture messages;
    resolveOptions("FrontUserDefArea3Enabled=true FrontUserDefXOrigin3=10 FrontUserDefYOrigin3=20 "
                   "FrontUserDefHorizontalSize3=30 FrontUserDefVerticalSize3=40 BackUserDefXOrigin3=5");
    gRipCalls.clear();
    PrinterProperties(h);
    std::vector<RipCall> areas = ripCalls("AreaSet");
    ASSERT_EQ(areas.size(), 2u);
    // The arguments are kind, area, side, X, Y, width and height, with kind 0 for overlay and 1
    // for resin. The back X origin of 5 appears in neither call, because back area 3 is not
    // enabled.
    EXPECT_EQ(areas[0].args, (std::vector<long>{0, 3, 1, 10, 20, 30, 40}));
    EXPECT_EQ(areas[1].args, (std::vector<long>{1, 3, 1, 10, 20, 30, 40}));
    int setupLines = 0;
    for (const std::string &l : messages.lines())
        setupLines += l.find("user-defined area") != std::string::npos;
    // Two calls but one message: it is written per area and not per kind.
    EXPECT_EQ(setupLines, 1);
    EXPECT_TRUE(messages.hasLine("DEBUG: Setting up front user-defined area 3 X=10, Y=20, width=30, height=40"));
}

TEST_F(HandOverTest, BackAreasUseTheBackArraysAndSideTwo)
{
    MessageCapture messages;
    resolveOptions("BackUserDefAreaEnabled=true BackUserDefArea5Enabled=true BackUserDefXOrigin5=7");
    gRipCalls.clear();
    PrinterProperties(h);
    std::vector<RipCall> areas = ripCalls("AreaSet");
    // Two enabled areas times two kinds. The first call is area 1 as overlay, the last area 5 as
    // resin; the 20 by 20 size is the built-in default.
    ASSERT_EQ(areas.size(), 4u);
    EXPECT_EQ(areas[0].args, (std::vector<long>{0, 1, 2, 0, 0, 20, 20}));
    EXPECT_EQ(areas[3].args, (std::vector<long>{1, 5, 2, 7, 0, 20, 20}));
    EXPECT_TRUE(messages.hasLine("DEBUG: Setting up back user-defined area 5 X=7, Y=0, width=20, height=20"));
}

TEST_F(HandOverTest, ReadBackLogsEverySettingByName)
{
    MessageCapture messages;
    resolveOptions("MagEncodingMode=JIS2 coercivity=high FrontUserDefArea3Enabled=true FrontUserDefXOrigin3=10 "
                   "FrontUserDefYOrigin3=20 FrontUserDefHorizontalSize3=30 FrontUserDefVerticalSize3=40");
    PrinterProperties(h);
    EXPECT_EQ(PrintPrinterProperties(h), 0);
    // A value shows as its name if it has one, otherwise as a number, like the yellow balance.
    // Track 2 has density 0, whose lookup yields the key's own name, hence the same word on both
    // sides of that line.
    const char *expected[] = {
        "DEBUG: KavriRipSetupGet: eKR_page_size = eKR_page_size_CR80",
        "DEBUG: KavriRipSetupGet: eKR_ribbon_type = eKR_ribbon_type_YMCKO",
        "DEBUG: KavriRipSetupGet: eKR_print_both_sides = 0",
        "DEBUG: KavriRipSetupGet: eKR_yellow_balance = 32",
        "DEBUG: KavriRipSetupGet: eKR_encoding_mode = eKR_encoding_mode_JIS",
        // High coercivity is the empty group, so its read fails and shows the JIS read's value.
        "DEBUG: KavriRipSetupGet: eKR_coercivity = eKR_coercivity_loco",
        "DEBUG: KavriRipSetupGet: eKR_print_area_front = eKR_print_area_full_card_print_and_overlay",
        "DEBUG: KavriRipSetupMagGet: Mag Trk1 eKR_mag_bit_density = eKR_mag_bit_density_210bpi",
        // Key 1 of the track group finds the density's value row of the same number first.
        "DEBUG: KavriRipSetupMagGet: Mag Trk1 eKR_mag_bit_density_128bpi = eKR_mag_character_size_7bits",
        "DEBUG: KavriRipSetupMagGet: Mag Trk2 eKR_mag_bit_density = eKR_mag_bit_density",
        "DEBUG: KavriRipSetupAreaGet: Side 1, Area 3, eKR_area_overlay  X=10, Y=20, width=30, height=40",
        "DEBUG: KavriRipSetupAreaGet: Side 1, Area 3, eKR_area_resin  X=10, Y=20, width=30, height=40",
    };
    for (const char *line : expected)
        EXPECT_TRUE(messages.hasLine(line)) << line;

    int readBackLines = 0;
    for (const std::string &l : messages.lines())
        readBackLines += l.rfind("DEBUG: KavriRipSetup", 0) == 0;
    // 30 general settings, 5 keys on each of 3 tracks, and 5 areas on 2 sides in 2 kinds.
    EXPECT_EQ(readBackLines, 30 + 15 + 20);
    // Resin areas first, front then back for each area, then the overlay areas.
    std::vector<std::string> areaLines;
    for (const std::string &l : messages.lines())
        if (l.rfind("DEBUG: KavriRipSetupAreaGet: ", 0) == 0)
            areaLines.push_back(l.substr(29, l.find("  X=") - 29));
    ASSERT_EQ(areaLines.size(), 20u);
    EXPECT_EQ(areaLines[0], "Side 1, Area 1, eKR_area_resin");
    EXPECT_EQ(areaLines[1], "Side 2, Area 1, eKR_area_resin");
    EXPECT_EQ(areaLines[9], "Side 2, Area 5, eKR_area_resin");
    EXPECT_EQ(areaLines[10], "Side 1, Area 1, eKR_area_overlay");
}

TEST_F(HandOverTest, NameLookupsWithTheirQuirks)
{
    const struct {
        std::string got;
        const char *expected;
    } cases[] = {
        {lenum2str(0, 0), "eKR_page_size"},
        {lenum2str(0, 123), "eKR_kpanel_only_back"},
        {lenum2str(0, 1), "eKR_page_size_CR80"},   // key 0 shares parent 0 with the top level
        {lenum2str(0, 200), "?? (200)"},
        {lenum2str(2, 1), "eKR_area_resin"},
        {lenum2str(1, 1), "eKR_mag_bit_density_128bpi"},
        {lenum2str(1, 2), "eKR_mag_bit_density_210bpi"},
        {renum2str(0, 0, 0), "eKR_page_size"},
        {renum2str(1, 0, 0), "eKR_mag_bit_density"},
        {renum2str(0, 0, 4), "eKR_page_size_CUSTOM"},
        {renum2str(0, 13, 1), "1"},
        {renum2str(0, 31, -5), "-5"},
        {renum2str(0, 10, 42), "?? (42)"},
        {renum2str(0, 91, 19), "eKR_print_area_visual_security_upper_left_lumiseal"},
        {renum2str(1, 4, 2), "eKR_mag_parity_odd"},
        {renum2str(3, 0, 7), "?? (7)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST_F(HandOverTest, ATrackTextIsDecodedAndSentWithItsNumber)
{
    MessageCapture messages;
    // Track 3 is named first, yet track 1 is sent first: the order is by track and not by job
    // text. Each %XX becomes one character, so %3B1234%3D5%3F is sent as ;1234=5?, while the log
    // shows the text as given.
    resolveOptions("MagTrack3=%3B1234%3D5%3F MagTrack1=%25B1");
    gRipCalls.clear();
    check_for_magnetic_encoding_request();
    std::vector<RipCall> sent = ripCalls("MagEncode");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].args[0], 1);
    EXPECT_EQ(sent[0].text, L"%B1");
    EXPECT_EQ(sent[1].args[0], 3);
    EXPECT_EQ(sent[1].text, L";1234=5?");
    EXPECT_TRUE(messages.hasLine("DEBUG: Encoding track 1 with string '%25B1'"));
    EXPECT_TRUE(messages.hasLine("DEBUG: Encoding track 3 with string '%3B1234%3D5%3F'"));

    // Resolving an empty job clears the track flags of the one before, so nothing is encoded and
    // the result is 0.
    resolveOptions("");
    gRipCalls.clear();
    EXPECT_EQ(check_for_magnetic_encoding_request(), 0);
    EXPECT_TRUE(ripCalls("MagEncode").empty());
}

} // namespace
