// The queue's PPD as ppdc builds it: conformance, option vocabulary, defaults, card forms.

#include <math.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cups/ppd.h>
#include <cups/raster.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/cupsd_harness.h"
#include "tests/support/filter_run.h"

namespace {

// Checks the built PPD in two ways: once with the cupstestppd program, then through libcups's own
// parser, where each test opens the file afresh with this guard and asserts that it parsed. The
// table of userOptions() drives the check of the defaults, and a second table pins the count and
// the two ends of chosen option lists. The last test compares the page sizes, converted by
// points(), and then marks each form and has libcups interpret the marked choices into a raster
// header. Marking changes the open PPD, so within that test the defaults are marked again before
// each form.
struct PpdFile {
    // ppdOpenFile() gives null when the file is missing or does not parse, so a test asserts f.ppd
    // before it reads through it.
    ppd_file_t *ppd = ppdOpenFile(KAVRI_BUILD_PPD);
    ~PpdFile()
    {
        // A failed ASSERT returns from the test body, and the PPD is still closed here.
        if (ppd)
            ppdClose(ppd);
    }
};

// Every option a user sets, with the filter's built-in default as its default choice.
struct OptionDefault {
    // Both are strings, not pointers, because the rows for the user-defined areas are put together
    // at run time.
    std::string keyword;
    std::string def;
};

// Fixed rows come first, then 2 sides x 5 areas x 5 options = 50 generated ones. Case is free in
// keywords and values, since the test compares both without regard to it.
std::vector<OptionDefault> userOptions()
{
    std::vector<OptionDefault> table = {
        {"HOffset", "0"},          {"VOffset", "0"},
        {"DisableCMM", "False"},   {"ColorMatching", "None"},
        {"DisablePrinting", "False"}, {"PrintBothSides", "False"},
        {"SplitRibbon", "False"},  {"MirrorPrintFront", "False"},
        {"MirrorPrintBack", "False"}, {"ShiftDataLeft", "False"},
        {"KPanelOnlyFront", "False"}, {"KPanelOnlyBack", "False"},
        {"Ribbon", "YMCKO"},       {"MagEncodingMode", "ISO"},
        {"PageSize", "CR80"},      {"resindither", "graphics"},
        {"contrast", "0"},         {"gamma", "0"},
        {"yellowbalance", "32"},   {"magentabalance", "36"},
        {"cyanbalance", "42"},     {"dyesubintensity", "0"},
        {"resinheatfront", "0"},   {"resinheatback", "0"},
        {"overlayheat", "0"},      {"coercivity", "high"},
        {"PrintAreaFront", "FullCardPrintAndOverlay"}, {"PrintAreaBack", "FullCardPrintAndOverlay"},
        {"kpanelareafront", "none"}, {"kpanelareaback", "none"},
        {"mag1bitdensity", "210bpi"}, {"mag1charsize", "7bits"}, {"mag1asciioffset", "space"},
        {"mag1lrcgeneration", "even"}, {"mag1magparity", "odd"},
        {"mag2bitdensity", "75bpi"}, {"mag2charsize", "5bits"}, {"mag2asciioffset", "zero"},
        {"mag2lrcgeneration", "even"}, {"mag2magparity", "odd"},
        {"mag3bitdensity", "210bpi"}, {"mag3charsize", "5bits"}, {"mag3asciioffset", "zero"},
        {"mag3lrcgeneration", "even"}, {"mag3magparity", "odd"},
    };
    for (const char *side : {"Front", "Back"}) {
        for (int area = 1; area <= 5; area++) {
            // The first area has no number: area 1 gives "FrontUserDefXOrigin", area 3
            // "FrontUserDefXOrigin3". In the Enabled keyword the number stands before the last
            // word, as in "FrontUserDefArea3Enabled".
            std::string n = area == 1 ? "" : std::to_string(area);
            std::string s = side;
            table.push_back({s + "UserDefArea" + n + "Enabled", "False"});
            table.push_back({s + "UserDefHorizontalSize" + n, "20"});
            table.push_back({s + "UserDefVerticalSize" + n, "20"});
            table.push_back({s + "UserDefXOrigin" + n, "0"});
            table.push_back({s + "UserDefYOrigin" + n, "0"});
        }
    }
    return table;
}

// An inch is 25400 micrometres or 72 points: 54018 gives 153.12. Dividing by a double keeps the
// fraction that integer division would cut.
double points(int micrometres) { return micrometres / 25400.0 * 72.0; }

} // namespace

TEST(Ppd, CupstestppdFindsNoError)
{
    // cupstestppd wants the filter of cupsFilter2 in a ServerBin: give it one holding ours.
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("filter").c_str(), 0755), 0);
    // The link must have the program name that the cupsFilter2 line ends with, because cupstestppd
    // looks for that name in the filter folder under CUPS_SERVERBIN.
    ASSERT_EQ(symlink(kavriBuildProducts().filter.c_str(), dir.file("filter/rastertokavri").c_str()), 0);
    // An empty path means the build has no PDF filter, and then there is nothing to link.
    if (!kavriBuildProducts().pdfFilter.empty()) {
        ASSERT_EQ(symlink(kavriBuildProducts().pdfFilter.c_str(), dir.file("filter/pdftokavri").c_str()), 0);
    }
    CommandResult r = runCommand({"cupstestppd", KAVRI_BUILD_PPD}, {"CUPS_SERVERBIN=" + dir.path}, 60);
    // Asserted first, as the status and output of a run that was stopped say nothing about the
    // PPD.
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(std::string(KAVRI_BUILD_PPD) + ": PASS"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("FAIL"), std::string::npos) << r.output;
}

TEST(Ppd, NamesTheFilterAndTheModel)
{
    PpdFile f;
    ASSERT_NE(f.ppd, nullptr);
    ppd_attr_t *filter = ppdFindAttr(f.ppd, "cupsFilter2", nullptr);
    ASSERT_NE(filter, nullptr);
    // The four fields are the type taken, the type produced, the cost and the program. They are
    // compared as one string, so a change in any of them shows.
    EXPECT_STREQ(filter->value, "application/vnd.cups-raster application/vnd.cups-kavri-kt4 0 rastertokavri");
    EXPECT_EQ(ppdFindAttr(f.ppd, "cupsFilter", nullptr), nullptr);
    EXPECT_STREQ(f.ppd->manufacturer, "Kavri");
    EXPECT_STREQ(f.ppd->modelname, "Kavri KT450cx");
    // The nickname ends in the version, so a new version in the PPD has to be entered here too.
    EXPECT_STREQ(f.ppd->nickname, "Kavri KT450cx, 1.0.0.7");
    EXPECT_TRUE(f.ppd->color_device);
}

TEST(Ppd, EveryUserOptionDefaultsToTheBuiltInValue)
{
    PpdFile f;
    ASSERT_NE(f.ppd, nullptr);
    for (const OptionDefault &o : userOptions()) {
        SCOPED_TRACE(o.keyword);
        // The filter looks keywords up without regard to case, and so does libcups.
        ppd_option_t *opt = ppdFindOption(f.ppd, o.keyword.c_str());
        // A missing option ends the whole test here, while a wrong default is reported and the
        // loop goes on to the next row.
        ASSERT_NE(opt, nullptr);
        EXPECT_EQ(strcasecmp(opt->defchoice, o.def.c_str()), 0) << opt->defchoice;
        // The default must also be one of the listed choices, as the PPD stores its name
        // separately from the list.
        EXPECT_NE(ppdFindChoice(opt, opt->defchoice), nullptr);
        // Every choice names a value only: the filter reads it, no PostScript code carries it.
        if (strcmp(opt->keyword, "PageSize") != 0) {
            // PageSize is left out because its choices carry the setpagedevice code that sets the
            // page's dimensions.
            for (int i = 0; i < opt->num_choices; i++)
                EXPECT_STREQ(opt->choices[i].code, "") << opt->choices[i].choice;
        }
    }
    // The track texts and the debugging files are per job: they stay out of the PPD.
    for (const char *jobOnly : {"MagTrack1", "MagTrack2", "MagTrack3", "Duplex", "PrintToFile", "TeeToFile",
                                "PrintFromFile", "ArgsFile"})
        EXPECT_EQ(ppdFindOption(f.ppd, jobOnly), nullptr) << jobOnly;
}

// Pins the length of each list and its two ends. Ranges count both ends: -50 to 50 is 101 choices,
// -99 to 99 is 199, and 0 to 1020 in steps of 10 is 103.
TEST(Ppd, ChoicesCoverTheRangesAndNames)
{
    PpdFile f;
    ASSERT_NE(f.ppd, nullptr);
    struct Expect {
        const char *keyword;
        int count;
        const char *first;
        const char *last;
    };
    const Expect table[] = {
        {"Ribbon", 9, "YMCKO", "BODyeSubBlackWithOverlay"},
        {"ColorMatching", 4, "System", "Monitor"},
        {"PageSize", 2, "CR80", "CR79"},
        {"PrintAreaFront", 26, "FullCardPrintAndOverlay", "VisualSecurityLowerRightLumiseal"},
        {"PrintAreaBack", 18, "FullCardPrintAndOverlay", "OmitSignatureAreaPrintOnly"},
        {"KPanelAreaFront", 4, "None", "AreaUndefined"},
        {"MagEncodingMode", 3, "ISO", "Raw"},
        {"Coercivity", 2, "High", "Low"},
        {"Mag2BitDensity", 3, "75bpi", "210bpi"},
        {"Mag3AsciiOffset", 3, "Null", "Zero"},
        {"Contrast", 101, "-50", "50"},
        {"CyanBalance", 101, "-50", "50"},
        {"DyeSubIntensity", 199, "-99", "99"},
        {"OverlayHeat", 199, "-99", "99"},
        {"HOffset", 201, "-100", "100"},
        {"BackUserDefYOrigin5", 103, "0", "1020"},
    };
    for (const Expect &e : table) {
        SCOPED_TRACE(e.keyword);
        ppd_option_t *opt = ppdFindOption(f.ppd, e.keyword);
        ASSERT_NE(opt, nullptr);
        // The count is asserted because the last index below is taken from it: a shorter list
        // would be read past its end.
        ASSERT_EQ(opt->num_choices, e.count);
        EXPECT_STREQ(opt->choices[0].choice, e.first);
        EXPECT_STREQ(opt->choices[e.count - 1].choice, e.last);
    }
}

TEST(Ppd, CardFormsAndTheRasterTheFilterGets)
{
    PpdFile f;
    ASSERT_NE(f.ppd, nullptr);
    // Sizes and imageable areas of the printer's forms (micrometres, top-left origin),
    // turned into PostScript points measured from the bottom-left corner.
    struct Form {
        const char *name;
        // right and bottom are positions from the top-left corner, not margins: CR80's right
        // margin is 54018 - 53849 = 169.
        int width, height, left, top, right, bottom;
    };
    const Form forms[] = {
        {"CR80", 54018, 85937, 170, 170, 53849, 85768},
        {"CR79", 52400, 84150, 170, 170, 52070, 83905},
    };
    for (const Form &form : forms) {
        SCOPED_TRACE(form.name);
        ppd_size_t *size = ppdPageSize(f.ppd, form.name);
        ASSERT_NE(size, nullptr);
        // The tolerance of 0.01 point is about 3.5 micrometres, enough for the rounding of the
        // numbers in the PPD.
        EXPECT_NEAR(size->width, points(form.width), 0.01);
        EXPECT_NEAR(size->length, points(form.height), 0.01);
        EXPECT_NEAR(size->left, points(form.left), 0.01);
        EXPECT_NEAR(size->right, points(form.right), 0.01);
        // The vertical axis turns over: CR80's bottom is 85937 - 85768 = 169 micrometres, 0.48
        // points, and its top 85937 - 170 = 85767, 243.12 points.
        EXPECT_NEAR(size->bottom, points(form.height - form.bottom), 0.01);
        EXPECT_NEAR(size->top, points(form.height - form.top), 0.01);

        // Goes before the page size, which it would otherwise set back to the default. It also
        // clears the form marked in the pass before.
        ppdMarkDefaults(f.ppd);
        ppdMarkOption(f.ppd, "PageSize", form.name);
        cups_page_header2_t header;
        ASSERT_EQ(cupsRasterInterpretPPD(&header, f.ppd, 0, nullptr, nullptr), 0) << cupsRasterErrorString();
        EXPECT_EQ(header.cupsColorSpace, CUPS_CSPACE_RGB);
        EXPECT_EQ(header.cupsColorOrder, CUPS_ORDER_CHUNKED);
        EXPECT_EQ(header.cupsBitsPerColor, 8u);
        EXPECT_EQ(header.HWResolution[0], 300u);
        EXPECT_EQ(header.HWResolution[1], 300u);
        // The raster covers the imageable area: the form's printable pixels at 300 dpi.
        EXPECT_EQ(header.cupsWidth, (unsigned)lround((form.right - form.left) * 300 / 25400.0));
        // CR80 gives 634 x 1011 and CR79 613 x 989. Rounding matters: CR79's width comes to
        // 612.99, which a plain cast would cut to 612.
        EXPECT_EQ(header.cupsHeight, (unsigned)lround((form.bottom - form.top) * 300 / 25400.0));
    }
}
