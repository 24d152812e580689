// Cards printed through kavri-printer-app: a server on a loopback port, a printer
// with a file: device, documents sent with ipptool, the stream read back.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cups/cups.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/printer-app/app_server.h"
#include "tests/support/filter_run.h"
#include "tools/lib/card_preview.h"
#include "tools/lib/raster_writer.h"
#include "tools/lib/stream_reader.h"

namespace {

// CUPS_DATADIR of the test process, for the filter run in-process; given back at the end.
class DataDirForFilter {
public:
    void set(const std::string &dir)
    {
        if (const char *old = getenv("CUPS_DATADIR"))
            old_ = old, hadOld_ = true;
        setenv("CUPS_DATADIR", dir.c_str(), 1);
        set_ = true;
    }
    ~DataDirForFilter()
    {
        if (set_ && hadOld_)
            setenv("CUPS_DATADIR", old_.c_str(), 1);
        else if (set_)
            unsetenv("CUPS_DATADIR");
    }

private:
    std::string old_;
    bool hadOld_ = false, set_ = false;
};

class PrinterAppTest : public AppPrinterTest {
protected:
    void SetUp() override
    {
        AppPrinterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The filter beside the server reads the server's colour profiles.
        dataDir.set(server.dataDir());
    }

    // Prints and waits; the printer stream of the job.
    std::vector<unsigned char> printCard(const std::string &file, const std::string &format,
                                         const std::vector<std::string> &attrs)
    {
        std::string why;
        int job = server.print("kt4", file, format, attrs, &why);
        EXPECT_GT(job, 0) << why;
        JobOutcome outcome = server.waitForJob("kt4", job);
        EXPECT_EQ(outcome.state, IPP_JSTATE_COMPLETED) << outcome.message << "\n" << server.logTail();
        return AppServer::deviceBytes(device);
    }

    DataDirForFilter dataDir;
};

// A page of test raster: white with a black bar, a red one and a dull blue one (a colour
// the ICC stage changes), in the colour space given.
KavriRasterPage testPage(unsigned colorSpace, unsigned shift = 0, unsigned width = 638, unsigned height = 1015)
{
    KavriRasterPage p;
    p.width = width;
    p.height = height;
    p.colorSpace = colorSpace;
    p.bars.push_back({100 + shift, 200 + shift, 0, 0, 0});
    p.bars.push_back({300, 420, 255, 0, 0, 100 + shift, 600});
    p.bars.push_back({480, 560, 90, 90, 220, 300, 900});
    return p;
}

// The same card through the app (IPP attributes) and through the filter (its options).
struct SameCardCase {
    const char *label;
    std::vector<std::string> attrs;
    std::string filterOptions;
    unsigned pages;
    unsigned width = 638, height = 1015; // of the pages
    bool turnBack = false;               // the filter's back page is the app's half a turn round
    bool grey = false;                   // the filter's pages are the app's in grey
};

// The page as it looks half a turn round.
KavriRasterPage turnedHalf(KavriRasterPage p)
{
    for (KavriRasterBar &b : p.bars) {
        unsigned y1 = std::min(b.y1, p.height);
        b = {p.width - b.x1, p.width - b.x0, b.r, b.g, b.b, p.height - y1, p.height - b.y0};
    }
    return p;
}

// The page in grey: each colour its luminance, (77 R + 150 G + 29 B + 128) / 256.
KavriRasterPage greyed(KavriRasterPage p)
{
    for (KavriRasterBar &b : p.bars)
        b.r = b.g = b.b = (unsigned char)((77 * b.r + 150 * b.g + 29 * b.b + 128) >> 8);
    return p;
}

void PrintTo(const SameCardCase &c, std::ostream *os) { *os << c.label; }

class SameCardAsFilter : public PrinterAppTest, public ::testing::WithParamInterface<SameCardCase> {};

// Every card option reaches the RIP as the filter hands it over: the printer stream of
// a PWG raster job equals the filter's stream for the same pixels and options.
TEST_P(SameCardAsFilter, StreamEqualsTheFilters)
{
    const SameCardCase &c = GetParam();
    std::vector<KavriRasterPage> pwg, cups;
    for (unsigned i = 0; i < c.pages; i++) {
        pwg.push_back(testPage(19, 40 * i, c.width, c.height));
        KavriRasterPage page = testPage(1, 40 * i, c.width, c.height);
        if (c.turnBack && i % 2 == 1)
            page = turnedHalf(page);
        cups.push_back(c.grey ? greyed(page) : page);
    }
    std::string raster = server.dir() + "/card.pwg";
    ASSERT_TRUE(kavriWriteRasterFile(raster, pwg));
    std::vector<unsigned char> app = printCard(raster, "image/pwg-raster", c.attrs);

    TempDir dir;
    FilterRun filter = runFilterOnPages(dir, cups, c.filterOptions);
    ASSERT_EQ(filter.status, 0) << filter.messages;
    ASSERT_FALSE(app.empty()) << server.logTail();
    EXPECT_EQ(app.size(), filter.out.size());
    EXPECT_TRUE(app == filter.out) << "the app's stream differs from the filter's";
}

const SameCardCase kSameCardCases[] = {
    {"Defaults", {}, "", 1},
    {"PremiumResinWithHeat",
     {"keyword kavri-ribbon premium-resin", "integer kavri-resin-heat-front 7", "keyword kavri-resin-dither photo"},
     "Ribbon=PremiumResin resinheatfront=7 resindither=photo", 1},
    {"ColourAndOffsets",
     {"integer kavri-contrast 10", "integer kavri-gamma -5", "integer kavri-yellow-balance 0",
      "integer kavri-cyan-balance -50", "integer kavri-dye-sub-intensity 20", "integer kavri-vertical-offset 20",
      "integer kavri-horizontal-offset -12", "keyword kavri-color-matching algebraic"},
     "contrast=10 gamma=-5 yellowbalance=0 cyanbalance=-50 dyesubintensity=20 VOffset=20 HOffset=-12 "
     "ColorMatching=Algebraic",
     1},
    {"AreasAndOverlay",
     {"keyword kavri-print-area-front omit-mag-stripe-print-and-overlay", "keyword kavri-k-panel-area-front full-card",
      "boolean kavri-k-panel-only-front true", "integer kavri-overlay-heat 5", "boolean kavri-mirror-print-front true"},
     "PrintAreaFront=OmitMagStripePrintAndOverlay kpanelareafront=fullcard KPanelOnlyFront=True overlayheat=5 "
     "MirrorPrintFront=True",
     1},
    {"MagneticTracks",
     {"text kavri-mag-track-1 \"%25ABC%3F\"", "text kavri-mag-track-2 \"1234\"", "keyword kavri-coercivity low",
      "boolean kavri-shift-data-left true"},
     "MagTrack1=%25ABC%3F MagTrack2=1234 coercivity=low ShiftDataLeft=True", 1},
    {"EncodeOnly", {"boolean kavri-disable-printing true", "text kavri-mag-track-3 \"99\"",
                    "keyword kavri-encoding-mode jis2"},
     "DisablePrinting=True MagTrack3=99 MagEncodingMode=JIS2", 1},
    {"TwoSidedSplitRibbon",
     {"keyword sides two-sided-long-edge", "boolean kavri-split-ribbon true", "integer kavri-resin-heat-back -3",
      "boolean kavri-mirror-print-back true", "keyword kavri-print-area-back full-card-print-only"},
     "PrintBothSides=True SplitRibbon=True resinheatback=-3 MirrorPrintBack=True PrintAreaBack=FullCardPrintOnly", 2},
    // A client that does not know the attribute sends the keyword as a name.
    {"CR79", {"keyword media om_cr79_52.4x84.15mm", "name kavri-ribbon ymcko-half"},
     "PageSize=CR79 Ribbon=YMCKOHalf", 1, 619, 994},
    // An everywhere queue's -o PageSize=52.4x84.15mm: a media-col with a size and no name.
    {"CR79BySize",
     {"collection media-col {MEMBER collection media-size {MEMBER integer x-dimension 5240 MEMBER integer "
      "y-dimension 8415}}"},
     "PageSize=CR79", 1, 619, 994},
    // Flipped on the short edge, the back is printed half a turn round.
    {"TwoSidedShortEdge", {"keyword sides two-sided-short-edge"}, "PrintBothSides=True", 2, 638, 1015, true},
    {"Monochrome", {"keyword print-color-mode monochrome"}, "", 1, 638, 1015, false, true},
    // The filter's ICC stage, from the same profiles.
    {"SystemColourMatching", {"keyword kavri-color-matching system"}, "ColorMatching=System", 1},
};

INSTANTIATE_TEST_SUITE_P(Options, SameCardAsFilter, ::testing::ValuesIn(kSameCardCases),
                         [](const ::testing::TestParamInfo<SameCardCase> &p) { return p.param.label; });

// What the printer tells a client: the card media with their sizes and margins, 300
// dpi, colour and monochrome, two-sided long edge, and the card options with ranges.
TEST_F(PrinterAppTest, PrinterAttributesDescribeTheCardPrinter)
{
    // "all", and the media database, which "all" leaves out.
    auto get = [this](const char *requested) {
        http_t *http =
            httpConnect2("127.0.0.1", server.port(), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
        ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, server.printerUri("kt4").c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, requested);
        ipp_t *response = http ? cupsDoRequest(http, request, "/ipp/print/kt4") : nullptr;
        httpClose(http);
        return response;
    };
    ipp_t *response = get("all");
    ASSERT_NE(response, nullptr);
    auto strings = [response](const char *name) {
        std::vector<std::string> values;
        ipp_attribute_t *a = ippFindAttribute(response, name, IPP_TAG_ZERO);
        for (int i = 0; a && i < ippGetCount(a); i++)
            values.push_back(ippGetString(a, i, nullptr));
        return values;
    };
    EXPECT_EQ(strings("media-supported"),
              (std::vector<std::string>{"om_cr80_54.02x85.94mm", "om_cr79_52.4x84.15mm"}));
    EXPECT_EQ(strings("media-default"), (std::vector<std::string>{"om_cr80_54.02x85.94mm"}));
    EXPECT_EQ(strings("sides-supported"), (std::vector<std::string>{"one-sided", "two-sided-long-edge", "two-sided-short-edge"}));
    EXPECT_EQ(strings("print-color-mode-supported"), (std::vector<std::string>{"auto", "color", "monochrome"}));
    EXPECT_EQ(strings("kavri-ribbon-supported").size(), 9u);
    EXPECT_EQ(strings("kavri-color-matching-supported"),
              (std::vector<std::string>{"system", "none", "algebraic", "monitor"}));
    EXPECT_EQ(strings("kavri-print-area-back-supported").size(), 18u);

    ipp_attribute_t *res = ippFindAttribute(response, "printer-resolution-supported", IPP_TAG_RESOLUTION);
    ASSERT_NE(res, nullptr);
    ipp_res_t units;
    int y = 0;
    EXPECT_EQ(ippGetResolution(res, 0, &y, &units), 300);
    EXPECT_EQ(y, 300);

    ipp_attribute_t *heat = ippFindAttribute(response, "kavri-overlay-heat-supported", IPP_TAG_RANGE);
    ASSERT_NE(heat, nullptr);
    int upper = 0;
    EXPECT_EQ(ippGetRange(heat, 0, &upper), -99);
    EXPECT_EQ(upper, 99);

    ippDelete(response);

    // Every entry of the media database: a card size with margins of 0.17 mm.
    response = get("media-col-database");
    ipp_attribute_t *db = ippFindAttribute(response, "media-col-database", IPP_TAG_BEGIN_COLLECTION);
    ASSERT_NE(db, nullptr);
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < ippGetCount(db); i++) {
        ipp_t *col = ippGetCollection(db, i);
        ipp_t *size = ippGetCollection(ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION), 0);
        sizes.emplace_back(ippGetInteger(ippFindAttribute(size, "x-dimension", IPP_TAG_INTEGER), 0),
                           ippGetInteger(ippFindAttribute(size, "y-dimension", IPP_TAG_INTEGER), 0));
        for (const char *margin :
             {"media-left-margin", "media-right-margin", "media-top-margin", "media-bottom-margin"})
            EXPECT_EQ(ippGetInteger(ippFindAttribute(col, margin, IPP_TAG_INTEGER), 0), 17) << margin;
    }
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{5402, 8594}, {5240, 8415}}));
    ippDelete(response);
}

// The printer-wide settings (track formats, user-defined areas) come from the file
// beside the state file and reach the RIP as the filter's options do.
TEST(PrinterAppSettings, PrinterWideSettingsReachTheCardAsTheFiltersOptions)
{
    if (access(AppServer::binary().c_str(), X_OK) != 0 || access("/usr/bin/ipptool", X_OK) != 0)
        GTEST_SKIP() << "kavri-printer-app or ipptool is missing";
    AppServer server;
    {
        std::ofstream f(server.dir() + "/kavri-printer-app-cards.state");
        f << "Printer 1\nFrontUserDefAreaEnabled True\nFrontUserDefHorizontalSize 200\n"
             "FrontUserDefVerticalSize 300\nFrontUserDefXOrigin 40\nFrontUserDefYOrigin 100\n"
             "BackUserDefArea3Enabled True\nBackUserDefXOrigin3 10\nmag2bitdensity 210bpi\n"
             "mag2charsize 7bits\nmag2magparity even\nFrontUserDefVerticalSize2 5000\n";
    }
    ASSERT_TRUE(server.start()) << server.error();
    std::string device = server.addPrinter("kt4");
    ASSERT_FALSE(device.empty());
    std::string raster = server.dir() + "/card.pwg";
    ASSERT_TRUE(kavriWriteRasterFile(raster, {testPage(19)}));
    int job = server.print("kt4", raster, "image/pwg-raster",
                           {"keyword kavri-print-area-front user-defined-area-print-only",
                            "text kavri-mag-track-2 \"12345\""});
    ASSERT_GT(job, 0);
    ASSERT_EQ(server.waitForJob("kt4", job).state, IPP_JSTATE_COMPLETED) << server.logTail();

    // The out-of-range height of area 2 in the file is dropped, as the page would refuse it.
    TempDir dir;
    FilterRun filter = runFilterOnPages(dir, {testPage(1)},
                                        "PrintAreaFront=UserDefinedAreaPrintOnly FrontUserDefAreaEnabled=True "
                                        "FrontUserDefHorizontalSize=200 FrontUserDefVerticalSize=300 "
                                        "FrontUserDefXOrigin=40 FrontUserDefYOrigin=100 BackUserDefArea3Enabled=True "
                                        "BackUserDefXOrigin3=10 mag2bitdensity=210bpi mag2charsize=7bits "
                                        "mag2magparity=even MagTrack2=12345");
    ASSERT_EQ(filter.status, 0);
    std::vector<unsigned char> app = AppServer::deviceBytes(device);
    ASSERT_FALSE(app.empty());
    EXPECT_TRUE(app == filter.out) << "app " << app.size() << " bytes, filter " << filter.out.size();
}

// kavri-color-matching=system sets up the filter's ICC stage at job start, with its
// messages in the job's log, and the card's colours change; with none they do not.
TEST_F(PrinterAppTest, SystemColourMatchingTransformsTheCard)
{
#ifndef KAVRI_BUILD_PROFILES
    GTEST_SKIP() << "the build's colour profiles are unknown";
#endif
    std::string raster = server.dir() + "/card.pwg";
    ASSERT_TRUE(kavriWriteRasterFile(raster, {testPage(19)}));
    std::vector<unsigned char> icc = printCard(raster, "image/pwg-raster", {"keyword kavri-color-matching system"});
    std::string log = server.logTail(100000);
    size_t on = log.find("Perform ICC colormanagement = 1");
    EXPECT_NE(on, std::string::npos) << log;

    std::string second = server.addPrinter("none");
    ASSERT_FALSE(second.empty());
    int job = server.print("none", raster, "image/pwg-raster", {"keyword kavri-color-matching none"});
    ASSERT_GT(job, 0);
    ASSERT_EQ(server.waitForJob("none", job).state, IPP_JSTATE_COMPLETED);
    std::vector<unsigned char> none = AppServer::deviceBytes(second);
    log = server.logTail(100000);
    EXPECT_NE(log.find("Perform ICC colormanagement = 0", on == std::string::npos ? 0 : on), std::string::npos)
        << log;

    ASSERT_FALSE(icc.empty());
    ASSERT_FALSE(none.empty());
    EXPECT_FALSE(icc == none) << "the transform changed no pixel";
}

// A PNG goes through PAPPL's own image path: one card on the resin ribbon, K panel
// only, the track announced before the graphics.
TEST_F(PrinterAppTest, PngOnAResinRibbonWithATrack)
{
    std::string png = server.dir() + "/card.png";
    ASSERT_TRUE(writePng(png, 300, 470, 100, 150));
    std::vector<unsigned char> stream =
        printCard(png, "image/png", {"keyword kavri-ribbon standard-resin", "text kavri-mag-track-1 \"%25ABC%3F\""});

    std::vector<KavriCommand> graphics = commandsOf(stream, KavriCmd::StartOfGraphics);
    ASSERT_EQ(graphics.size(), 1u);
    EXPECT_STREQ(kavriRibbonName(graphics[0].value), "K standard");
    std::vector<KavriCommand> panels = commandsOf(stream, KavriCmd::PanelStart);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].code, '3');
    std::vector<KavriCommand> tracks = commandsOf(stream, KavriCmd::MagTrack);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].value, '1');
    EXPECT_LT(tracks[0].offset, graphics[0].offset);
    EXPECT_EQ(commandsOf(stream, KavriCmd::EndOfPage).size(), 1u);
}

// Monochrome pages come as grey lines: a black and white card is the same on a resin ribbon either way.
TEST_F(PrinterAppTest, MonochromeIsTheSameResinCard)
{
    std::string png = server.dir() + "/card.png";
    ASSERT_TRUE(writePng(png, 300, 470, 100, 150));
    std::vector<unsigned char> colour = printCard(png, "image/png", {"keyword kavri-ribbon standard-resin"});
    std::string second = server.addPrinter("mono");
    ASSERT_FALSE(second.empty());
    int job = server.print("mono", png, "image/png",
                           {"keyword kavri-ribbon standard-resin", "keyword print-color-mode monochrome"});
    ASSERT_GT(job, 0);
    ASSERT_EQ(server.waitForJob("mono", job).state, IPP_JSTATE_COMPLETED);
    std::vector<unsigned char> grey = AppServer::deviceBytes(second);
    ASSERT_FALSE(colour.empty());
    EXPECT_TRUE(grey == colour) << "monochrome " << grey.size() << " bytes, colour " << colour.size();
}

// Copies of a PNG are cards of their own.
TEST_F(PrinterAppTest, CopiesAreWholeCards)
{
    std::string png = server.dir() + "/card.png";
    ASSERT_TRUE(writePng(png, 300, 470, 100, 150));
    std::vector<unsigned char> stream = printCard(png, "image/png", {"integer copies 2"});
    EXPECT_EQ(commandsOf(stream, KavriCmd::StartOfPage).size(), 2u);
    EXPECT_EQ(commandsOf(stream, KavriCmd::EndOfPage).size(), 2u);
}

// Copies of a one-page image printed two-sided are cards of their own with blank
// backs: the same card again, each one flipped once.
TEST_F(PrinterAppTest, TwoSidedCopiesOfOnePageAreSeparateCards)
{
    std::string png = server.dir() + "/card.png";
    ASSERT_TRUE(writePng(png, 300, 470, 100, 150));
    std::vector<unsigned char> three =
        printCard(png, "image/png", {"keyword sides two-sided-long-edge", "integer copies 3"});

    // A port initialisation, where the card has one, comes before the first card only.
    std::vector<KavriCommand> start = commandsOf(three, KavriCmd::StartOfPage);
    ASSERT_EQ(start.size(), 3u);
    EXPECT_EQ(commandsOf(three, KavriCmd::Flip).size(), 3u);
    EXPECT_EQ(commandsOf(three, KavriCmd::EndOfPage).size(), 3u);
    auto card = [&](size_t i) {
        auto from = three.begin() + (long)start[i].packetOffset;
        auto to = i + 1 < start.size() ? three.begin() + (long)start[i + 1].packetOffset : three.end();
        return std::vector<unsigned char>(from, to);
    };
    EXPECT_TRUE(card(0) == card(1)) << "copy 2 differs from copy 1";
    EXPECT_TRUE(card(0) == card(2)) << "copy 3 differs from copy 1";
}

// A two-page PDF printed two-sided is one card: the first page on the front, the
// flip, the second page on the back; copies repeat the whole card.
TEST_F(PrinterAppTest, TwoPagePdfIsOneTwoSidedCard)
{
    std::string pdf = makeTwoPagePdf(server.dir());
    if (pdf.empty())
        GTEST_SKIP() << "Ghostscript is not installed";
    std::vector<unsigned char> stream =
        printCard(pdf, "application/pdf", {"keyword sides two-sided-long-edge", "integer copies 2"});

    EXPECT_EQ(commandsOf(stream, KavriCmd::Flip).size(), 2u);
    EXPECT_EQ(commandsOf(stream, KavriCmd::EndOfPage).size(), 2u);
    std::vector<KavriCardPicture> cards;
    ASSERT_TRUE(kavriRenderCards(stream.data(), stream.size(), cards));
    ASSERT_EQ(cards.size(), 2u);
    const KavriCardPicture &card = cards[0];
    ASSERT_TRUE(card.twoSided);
    ASSERT_FALSE(card.sides[0].empty());
    ASSERT_FALSE(card.sides[1].empty());
    // Page 1: a red block over most of the card; page 2: a black square near its lower left corner.
    const unsigned char *red = card.sides[0].at(250, 500);
    EXPECT_GT(red[0], 160);
    EXPECT_LT(red[1], 120);
    const unsigned char *beside = card.sides[0].at(550, 820);
    EXPECT_GT(beside[0] + beside[1] + beside[2], 500) << "the front is blank beside the block";
    const unsigned char *black = card.sides[1].at(180, 820);
    EXPECT_LT(black[0] + black[1] + black[2], 200);
    const unsigned char *white = card.sides[1].at(250, 300);
    EXPECT_GT(white[0] + white[1] + white[2], 500);
}

// A card option the printer does not take ends the job before anything is sent, with
// a message that names the attribute.
struct BadValueCase {
    const char *label;
    std::string attr;
    std::string name;
};

void PrintTo(const BadValueCase &c, std::ostream *os) { *os << c.label; }

class BadValue : public PrinterAppTest, public ::testing::WithParamInterface<BadValueCase> {};

TEST_P(BadValue, EndsTheJobWithNoCard)
{
    std::string png = server.dir() + "/card.png";
    ASSERT_TRUE(writePng(png, 300, 470, 100, 150));
    int job = server.print("kt4", png, "image/png", {GetParam().attr});
    ASSERT_GT(job, 0);
    JobOutcome outcome = server.waitForJob("kt4", job);
    EXPECT_EQ(outcome.state, IPP_JSTATE_ABORTED);
    EXPECT_NE(outcome.message.find("'" + GetParam().name + "'"), std::string::npos) << outcome.message;
    EXPECT_TRUE(AppServer::deviceBytes(device).empty());
}

const BadValueCase kBadValues[] = {
    {"HeatOutOfRange", "integer kavri-overlay-heat 500", "kavri-overlay-heat"},
    {"OffsetBelowRange", "integer kavri-vertical-offset -101", "kavri-vertical-offset"},
    {"UnknownRibbon", "keyword kavri-ribbon rainbow", "kavri-ribbon"},
    {"BackAreaOfTheFrontOnly", "keyword kavri-print-area-back visual-security-upper-left-lumiseal",
     "kavri-print-area-back"},
    {"NumberAsKeyword", "keyword kavri-contrast high", "kavri-contrast"},
    {"TwoValues", "integer kavri-gamma 1,2", "kavri-gamma"},
};

INSTANTIATE_TEST_SUITE_P(Attributes, BadValue, ::testing::ValuesIn(kBadValues),
                         [](const ::testing::TestParamInfo<BadValueCase> &p) { return p.param.label; });

// Printers and their defaults are in the state file: a new server on the same
// folder prints on the default ribbon set before.
TEST_F(PrinterAppTest, PrintersAndDefaultsSurviveARestart)
{
    ASSERT_TRUE(server.setDefault("kt4", "kavri-ribbon-default", "premium-resin"));
    std::string dir = server.dir();
    server.keepDir();
    server.stop();

    AppServer again(dir);
    ASSERT_TRUE(again.start()) << again.error();
    std::string png = dir + "/card.png";
    ASSERT_TRUE(writePng(png, 300, 470, 100, 150));
    int job = again.print("kt4", png, "image/png", {});
    ASSERT_GT(job, 0) << again.logTail();
    EXPECT_EQ(again.waitForJob("kt4", job).state, IPP_JSTATE_COMPLETED);
    std::vector<unsigned char> stream = AppServer::deviceBytes(device);
    std::vector<KavriCommand> graphics = commandsOf(stream, KavriCmd::StartOfGraphics);
    ASSERT_EQ(graphics.size(), 1u);
    EXPECT_STREQ(kavriRibbonName(graphics[0].value), "K premium");
}

} // namespace
