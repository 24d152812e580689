// Option resolution: job, PPD default, built-in default, with their messages.

#include <string.h>

#include <sstream>
#include <string>

#include <cups/cups.h>
#include <gtest/gtest.h>

#include "frontend/options.h"
#include "tests/frontend/option_harness.h"

namespace {

// Runs option strings through resolveOptions() and checks what it leaves in the global Opt_ and
// OptSet_ variables and which debug lines it writes. The fixture captures those lines for a whole
// test, so they pile up over repeated calls, while each call resolves the globals anew. A PPD
// opened by a test is kept in ppd and closed by the destructor. The last test does without the
// fixture and checks the wording and columns of usage_string.
class OptionsTest : public ::testing::Test {
protected:
    TmpdirScope dir;
    MessageCapture messages;
    ppd_file_t *ppd = nullptr;

    void withPpd(const std::string &body) { ppd = openTestPpd(dir, body); ASSERT_NE(ppd, nullptr); }
    ~OptionsTest() override
    {
        // ppd stays null in tests that resolve without a PPD. This body runs before the members
        // are destroyed, so the PPD is closed while its temporary directory still exists.
        if (ppd)
            ppdClose(ppd);
    }
};

// The default 9 differs from the 3 that a job asks for below, so the resolved number tells which
// source won.
const char kOverlayHeatPpd[] = "*OpenUI *OverlayHeat/Overlay Heat: PickOne\n"
                               "*DefaultOverlayHeat: 9\n"
                               "*OverlayHeat 9/Nine: \"\"\n"
                               "*OverlayHeat 3/Three: \"\"\n"
                               "*CloseUI: *OverlayHeat\n";

TEST_F(OptionsTest, JobValueWinsAndThePpdIsNotConsulted)
{
    withPpd(kOverlayHeatPpd);
    resolveOptions("overlayheat=3", ppd);
    EXPECT_EQ(Opt_overlayheat, 3);
    EXPECT_TRUE(messages.hasLine("DEBUG: overlayheat='3'"));
    // The right value alone would not show that the later sources were skipped; the absence of
    // both messages does.
    EXPECT_EQ(messages.text().find("From ppd file: overlayheat"), std::string::npos);
    EXPECT_EQ(messages.text().find("Defaulting option overlayheat"), std::string::npos);
}

TEST_F(OptionsTest, PpdDefaultChoiceIsUsedWithItsMessage)
{
    withPpd(kOverlayHeatPpd);
    resolveOptions("", ppd);
    EXPECT_EQ(Opt_overlayheat, 9);
    EXPECT_TRUE(messages.hasLine("DEBUG: From ppd file: overlayheat='9'"));
}

TEST_F(OptionsTest, TheQueuePpdGivesThePageSize)
{
    ppd = ppdOpenFile(projectPPD().c_str());
    ASSERT_NE(ppd, nullptr);
    resolveOptions("", ppd);
    EXPECT_STREQ(Opt_cardsize, "CR80");
    EXPECT_TRUE(messages.hasLine("DEBUG: From ppd file: PageSize='CR80'"));
}

TEST_F(OptionsTest, BuiltInDefaultsWithTheirMessages)
{
    resolveOptions("");
    EXPECT_EQ(Opt_yellowbalance, 32);
    EXPECT_EQ(Opt_magentabalance, 36);
    EXPECT_EQ(Opt_cyanbalance, 42);
    EXPECT_STREQ(Opt_ribbon, "YMCKO");
    EXPECT_STREQ(Opt_mag2bitdensity, "75bpi");
    // Area arrays count from 0 and option names from 1: index 4 belongs to the name ending in 5,
    // as in BackUserDefVerticalSize5 below.
    EXPECT_EQ(Opt_FrontUserDefHorizontalSize[0], 20);
    EXPECT_EQ(Opt_BackUserDefVerticalSize[4], 20);
    EXPECT_TRUE(messages.hasLine("DEBUG: Defaulting option yellowbalance to '32'"));
    EXPECT_TRUE(messages.hasLine("DEBUG: Defaulting option Ribbon to 'YMCKO'"));
    EXPECT_TRUE(messages.hasLine("DEBUG: Defaulting option BackUserDefVerticalSize5 to '20'"));
    // Job-only options say nothing when absent.
    for (const char *name : {"MagTrack1", "Duplex", "PrintFromFile", "PrintToFile", "TeeToFile", "ArgsFile"})
        EXPECT_EQ(messages.text().find(name), std::string::npos) << name;
}

struct ParseCase {
    const char *options;
    int *var;
    int expected;
};

TEST_F(OptionsTest, OnOffAndIntegerParsing)
{
    const ParseCase cases[] = {
        {"PrintBothSides", &Opt_printbothsides, 1},
        {"PrintBothSides=yes", &Opt_printbothsides, 0},
        {"PrintBothSides=tRuE", &Opt_printbothsides, 1},
        {"Duplex=True PrintBothSides=False", &Opt_printbothsides, 1},
        {"Duplex=DuplexNoTumble PrintBothSides=True", &Opt_printbothsides, 0},
        {"HOffset=-7", &Opt_hoffset, -7},
        {"HOffset=abc", &Opt_hoffset, 0},
        {"VOffset=12px", &Opt_voffset, 12},
        {"OVERLAYHEAT=4", &Opt_overlayheat, 4},
        {"frontuserdefarea3enabled=TRUE", &Opt_FrontUserDefAreaEnabled[2], 1},
        {"FrontUserDefHorizontalSize3=100", &Opt_FrontUserDefHorizontalSize[2], 100},
        {"BackUserDefYOrigin=7", &Opt_BackUserDefYOrigin[0], 7},
        {"BackUserDefXOrigin5=1020", &Opt_BackUserDefXOrigin[4], 1020},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.options);
        resolveOptions(c.options);
        EXPECT_EQ(*c.var, c.expected);
    }
}

TEST_F(OptionsTest, MessagesSpellTheNameAsTheTableDoes)
{
    resolveOptions("OVERLAYHEAT=4 duplex=false");
    EXPECT_TRUE(messages.hasLine("DEBUG: overlayheat='4'"));
    EXPECT_TRUE(messages.hasLine("DEBUG: Duplex='false'"));
}

TEST_F(OptionsTest, UserAreasResolveFrontOneBackOneThenTheRest)
{
    resolveOptions("");
    std::vector<std::string> enabled;
    // Keeps the text after the fixed prefix, such as "FrontUserDefArea2Enabled to '0'", so the
    // vector records the order in which the areas were resolved.
    for (const std::string &l : messages.lines())
        if (l.find("Enabled to") != std::string::npos)
            enabled.push_back(l.substr(strlen("DEBUG: Defaulting option ")));
    const std::vector<std::string> expected = {
        "FrontUserDefAreaEnabled to '0'",  "BackUserDefAreaEnabled to '0'",   "FrontUserDefArea2Enabled to '0'",
        "FrontUserDefArea3Enabled to '0'", "FrontUserDefArea4Enabled to '0'", "FrontUserDefArea5Enabled to '0'",
        "BackUserDefArea2Enabled to '0'",  "BackUserDefArea3Enabled to '0'",  "BackUserDefArea4Enabled to '0'",
        "BackUserDefArea5Enabled to '0'"};
    EXPECT_EQ(enabled, expected);
    EXPECT_TRUE(messages.hasLine("DEBUG: Defaulting option FrontUserDefYOrigin2 to '0'"));
}

TEST_F(OptionsTest, JobOnlyTextsAreFlaggedAndForgottenByTheNextJob)
{
    resolveOptions("MagTrack2=%3B123 ArgsFile=/tmp/a");
    EXPECT_EQ(OptSet_magtrack2, 1);
    EXPECT_STREQ(Opt_magtrack2, "%3B123");
    EXPECT_EQ(OptSet_argsfile, 1);
    EXPECT_TRUE(messages.hasLine("DEBUG: MagTrack2='%3B123'"));
    // The second call must clear both flag and text, or one job's track data would be carried into
    // the next.
    resolveOptions("");
    EXPECT_EQ(OptSet_magtrack2, 0);
    EXPECT_EQ(OptSet_argsfile, 0);
    EXPECT_STREQ(Opt_magtrack2, "");
}

// Values that do not fit their field are refused whole and the option falls back.
TEST_F(OptionsTest, OverlongValuesAreRefusedAsIfAbsent)
{
    withPpd("*OpenUI *Ribbon/Ribbon: PickOne\n*DefaultRibbon: PremiumResin\n"
            "*Ribbon PremiumResin/Premium: \"\"\n*CloseUI: *Ribbon\n");
    std::string ribbon255(255, 'r'), ribbon256(256, 'r');
    std::string track1023(1023, '1'), track1024(1024, '1');

    resolveOptions(("Ribbon=" + ribbon255 + " MagTrack1=" + track1023).c_str(), ppd);
    // 255 characters fit the field, but name no ribbon.
    EXPECT_STREQ(Opt_ribbon, "PremiumResin");
    EXPECT_TRUE(messages.hasLine("WARNING: Ribbon='" + ribbon255 +
                                 "' is not one of its values; using the PPD's default 'PremiumResin'"));
    EXPECT_EQ(OptSet_magtrack1, 1);
    EXPECT_EQ(std::string(Opt_magtrack1), track1023);

    resolveOptions(("Ribbon=" + ribbon256 + " MagTrack1=" + track1024 + " PrintToFile=/tmp/" + track1024).c_str(), ppd);
    EXPECT_STREQ(Opt_ribbon, "PremiumResin");
    EXPECT_EQ(OptSet_magtrack1, 0);
    EXPECT_EQ(OptSet_printtofile, 0);
    EXPECT_TRUE(messages.hasLine("DEBUG: Ignoring option Ribbon: its value is longer than 255 characters"));
    EXPECT_TRUE(messages.hasLine("DEBUG: Ignoring option MagTrack1: its value is longer than 1023 characters"));
    EXPECT_TRUE(messages.hasLine("DEBUG: Ignoring option PrintToFile: its value is longer than 1023 characters"));
    EXPECT_TRUE(messages.hasLine("DEBUG: From ppd file: Ribbon='PremiumResin'"));
}

TEST_F(OptionsTest, ControlCharactersOfValuesAreEscaped)
{
    resolveOptions("Ribbon='YMCKO\nPPD: *cupsFilter2: \"x\"' MagTrack1='a\r\x01'");
    EXPECT_FALSE(messages.anyLineStarts("PPD:"));
    EXPECT_TRUE(messages.hasLine("DEBUG: Ribbon='YMCKO\\nPPD: *cupsFilter2: \"x\"'"));
    EXPECT_TRUE(messages.hasLine("DEBUG: MagTrack1='a\\r\\x01'"));
    EXPECT_TRUE(messages.hasLine("WARNING: Ribbon='YMCKO\\nPPD: *cupsFilter2: \"x\"' is not one of its values; "
                                 "using the default 'YMCKO'"));
    EXPECT_STREQ(Opt_ribbon, "YMCKO");
    EXPECT_STREQ(Opt_magtrack1, "a\r\x01");
}

// A value that is not one of the option's: one warning with the value given and
// the value used, which is the reading kept where it is in range, else the
// PPD's default where that one is sound, else the built-in one.
struct BadValueCase {
    const char *label;
    const char *options;
    const char *ppdBody;   // lines of a test PPD; null: no PPD
    int *number;           // the variable that must hold expected
    int expected;
    char *text;            // or the text variable that must hold expectedText
    const char *expectedText;
    const char *warning;   // the one WARNING line, or null for none
};

void PrintTo(const BadValueCase &c, std::ostream *os) { *os << c.label; }

const char kContrastPpd[] = "*OpenUI *Contrast/Contrast: PickOne\n*DefaultContrast: 5\n"
                            "*Contrast 5/Five: \"\"\n*CloseUI: *Contrast\n"
                            "*OpenUI *Ribbon/Ribbon: PickOne\n*DefaultRibbon: PremiumResin\n"
                            "*Ribbon PremiumResin/Premium: \"\"\n*CloseUI: *Ribbon\n";
const char kUnsoundHeatPpd[] = "*OpenUI *OverlayHeat/Overlay Heat: PickOne\n*DefaultOverlayHeat: 500\n"
                               "*OverlayHeat 500/Hot: \"\"\n*CloseUI: *OverlayHeat\n";
const char kUnsoundRibbonPpd[] = "*OpenUI *Ribbon/Ribbon: PickOne\n*DefaultRibbon: Rainbow\n"
                                 "*Ribbon Rainbow/Rainbow: \"\"\n*CloseUI: *Ribbon\n";

const BadValueCase kBadValues[] = {
    {"WrapsToOne", "contrast=65537", nullptr, &Opt_contrast, 0, nullptr, nullptr,
     "WARNING: contrast='65537' is not a whole number from -50 to 50; using the default 0"},
    {"WrapsToMinusOne", "dyesubintensity=65535", nullptr, &Opt_dyesubintensity, 0, nullptr, nullptr,
     "WARNING: dyesubintensity='65535' is not a whole number from -99 to 99; using the default 0"},
    {"BeyondLong", "yellowbalance=99999999999999999999", nullptr, &Opt_yellowbalance, 32, nullptr, nullptr,
     "WARNING: yellowbalance='99999999999999999999' is not a whole number from -50 to 50; using the default 32"},
    {"TrailingLettersKeepTheReading", "contrast=12abc", nullptr, &Opt_contrast, 12, nullptr, nullptr,
     "WARNING: contrast='12abc' is not a whole number from -50 to 50; using 12"},
    {"NoDigitsReadAsZero", "HOffset=abc", nullptr, &Opt_hoffset, 0, nullptr, nullptr,
     "WARNING: HOffset='abc' is not a whole number from -100 to 100; using 0"},
    {"AboveTheRangeTakesThePpdDefault", "contrast=500", kContrastPpd, &Opt_contrast, 5, nullptr, nullptr,
     "WARNING: contrast='500' is not a whole number from -50 to 50; using the PPD's default 5"},
    {"AreaBelowItsRange", "BackUserDefXOrigin5=-3", nullptr, &Opt_BackUserDefXOrigin[4], 0, nullptr, nullptr,
     "WARNING: BackUserDefXOrigin5='-3' is not a whole number from 0 to 1020; using the default 0"},
    {"UnsoundPpdDefault", "", kUnsoundHeatPpd, &Opt_overlayheat, 0, nullptr, nullptr,
     "WARNING: overlayheat='500' is not a whole number from -99 to 99; using the default 0"},
    {"UnknownRibbon", "Ribbon=YMCFKO", nullptr, nullptr, 0, Opt_ribbon, "YMCKO",
     "WARNING: Ribbon='YMCFKO' is not one of its values; using the default 'YMCKO'"},
    {"UnknownRibbonTakesThePpdDefault", "Ribbon=YMCFKO", kContrastPpd, nullptr, 0, Opt_ribbon, "PremiumResin",
     "WARNING: Ribbon='YMCFKO' is not one of its values; using the PPD's default 'PremiumResin'"},
    {"FrontOnlyAreaOnTheBack", "PrintAreaBack=VisualSecurityUpperLeftLumiseal", nullptr, nullptr, 0,
     Opt_printareaback, "FullCardPrintAndOverlay",
     "WARNING: PrintAreaBack='VisualSecurityUpperLeftLumiseal' is not one of its values; using the default "
     "'FullCardPrintAndOverlay'"},
    {"UnknownDensity", "mag2bitdensity=300bpi", nullptr, nullptr, 0, Opt_mag2bitdensity, "75bpi",
     "WARNING: mag2bitdensity='300bpi' is not one of its values; using the default '75bpi'"},
    {"UnsoundPpdKeyword", "", kUnsoundRibbonPpd, nullptr, 0, Opt_ribbon, "YMCKO",
     "WARNING: Ribbon='Rainbow' is not one of its values; using the default 'YMCKO'"},
    {"NeitherTrueNorFalse", "PrintBothSides=yes", nullptr, &Opt_printbothsides, 0, nullptr, nullptr,
     "WARNING: PrintBothSides='yes' is neither True nor False; using False"},
    // Values of the option's own are taken without a word.
    {"RangeEdges", "contrast=-50 gamma=+50", nullptr, &Opt_contrast, -50, nullptr, nullptr, nullptr},
    {"KeywordInOtherCase", "Ribbon=premiumresin", nullptr, nullptr, 0, Opt_ribbon, "premiumresin", nullptr},
    {"IccIsKnown", "ColorMatching=ICC", nullptr, nullptr, 0, Opt_colormatching, "ICC", nullptr},
    {"CupsDuplexValue", "Duplex=DuplexNoTumble PrintBothSides=True", nullptr, &Opt_printbothsides, 0, nullptr,
     nullptr, nullptr},
};

class BadOptionValue : public ::testing::TestWithParam<BadValueCase> {};

TEST_P(BadOptionValue, WarnsOnceAndUsesTheRightValue)
{
    const BadValueCase &c = GetParam();
    TmpdirScope dir;
    ppd_file_t *ppd = c.ppdBody ? openTestPpd(dir, c.ppdBody) : nullptr;
    ASSERT_TRUE(!c.ppdBody || ppd);
    MessageCapture messages;
    resolveOptions(c.options, ppd);
    if (c.number) {
        EXPECT_EQ(*c.number, c.expected);
    }
    if (c.text) {
        EXPECT_STREQ(c.text, c.expectedText);
    }
    std::vector<std::string> warnings;
    for (const std::string &l : messages.lines())
        if (l.rfind("WARNING: ", 0) == 0)
            warnings.push_back(l);
    EXPECT_EQ(warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    if (ppd)
        ppdClose(ppd);
}

INSTANTIATE_TEST_SUITE_P(Options, BadOptionValue, ::testing::ValuesIn(kBadValues),
                         [](const ::testing::TestParamInfo<BadValueCase> &p) { return p.param.label; });

TEST(UsageText, LayoutOfTheHelpText)
{
    std::string text = usage_string;
    EXPECT_EQ(text.rfind("\nSupported options for the Kavri KT4 CUPS driver are listed below.  Note that\n", 0), 0u);
    EXPECT_NE(text.find("\n  $ lpr -o \"PrintBothSides=True Magtrack1=%25THIS%20IS%20A%20TEST%3F\" card.jpg\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nIt is not required to specify \"=True\" for boolean options.\n"
                        "  $ lpr -o \"PrintBothSides Magtrack1=%25THIS%20IS%20A%20TEST%3F\" card.jpg\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n\n\nSupported options:\n\n  --version                   # Prints driver version and exits\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n  Ribbon                      <YMCKO | YMCKOHalf | YMCKOK | PremiumResin | \n"
                        "                               StandardResin | ColoredResin | MetallicResin | \n"),
              std::string::npos);
    // What each track takes, after the track lines.
    EXPECT_NE(text.find("\n  MagTrack3                   <url_encoded_string>\n"
                        "                               A track takes only what its encoding writes exactly;"),
              std::string::npos);
    EXPECT_NE(text.find("track 1 ' ' to '_' (at most 135"), std::string::npos);
    const std::string tail = "  HOffset                     <integer> (0)\n"
                             "  VOffset                     <integer> (0)\n\n\n\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // Every option line puts its value in column 30.
    size_t start = text.find("Supported options:\n");
    std::istringstream in(text.substr(start));
    for (std::string line; std::getline(in, line);)
        if (line.size() > 2 && line[2] != ' ' && line[0] == ' ') {
            SCOPED_TRACE(line);
            ASSERT_GT(line.size(), 30u);
            EXPECT_EQ(line.substr(28, 2), "  ");
            EXPECT_NE(line[30], ' ');
        }
}

} // namespace
