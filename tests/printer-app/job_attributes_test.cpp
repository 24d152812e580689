// IPP job attributes as card behaviour: the card by name or size, sides, colour
// mode, quality and intent, and raster pages of other sizes placed on the card.

#ifdef KAVRI_HAVE_APP_ROUTE

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "printer-app/job_attributes.h"

namespace {

struct CardCase {
    const char *label;
    int width, length;
    int card; // -1: no card
};

void PrintTo(const CardCase &c, std::ostream *os) { *os << c.label; }

class CardBySize : public ::testing::TestWithParam<CardCase> {};

TEST_P(CardBySize, MatchesWithinHalfAMillimetre)
{
    EXPECT_EQ(kavriCardForSize(GetParam().width, GetParam().length), GetParam().card);
}

const CardCase kCardCases[] = {
    {"Cr80", 5402, 8594, 0},
    {"Cr79", 5240, 8415, 1},
    {"Cr79Landscape", 8415, 5240, 1},
    {"Cr79InWholePoints", 5239, 8414, 1}, // 148.5 x 238.5 pt as a client rounds them
    {"BetweenTheCards", 5321, 8505, -1},
    {"A4", 21000, 29700, -1},
    {"FourBySix", 10160, 15240, -1},
    {"None", 0, 0, -1},
};

INSTANTIATE_TEST_SUITE_P(Sizes, CardBySize, ::testing::ValuesIn(kCardCases),
                         [](const ::testing::TestParamInfo<CardCase> &p) { return p.param.label; });

struct PlanCase {
    const char *label;
    KavriJobAttributes attrs;
    int card;
    bool twoSided, turnBacks, grey;
    const char *note; // a piece of the one note expected, "" for none
};

void PrintTo(const PlanCase &c, std::ostream *os) { *os << c.label; }

class Planning : public ::testing::TestWithParam<PlanCase> {};

KavriJobAttributes with(void (*edit)(KavriJobAttributes &))
{
    KavriJobAttributes a;
    a.mediaName = "om_cr80_54.02x85.94mm";
    a.mediaWidth = 5402, a.mediaLength = 8594;
    edit(a);
    return a;
}

TEST_P(Planning, GivesTheCardBehaviour)
{
    const PlanCase &c = GetParam();
    KavriJobPlan plan = kavriPlanJob(c.attrs, 0);
    EXPECT_EQ(plan.card, c.card);
    EXPECT_EQ(plan.twoSided, c.twoSided);
    EXPECT_EQ(plan.turnBacks, c.turnBacks);
    EXPECT_EQ(plan.grey, c.grey);
    if (*c.note) {
        ASSERT_EQ(plan.notes.size(), 1u);
        EXPECT_NE(plan.notes[0].find(c.note), std::string::npos) << plan.notes[0];
    } else {
        EXPECT_TRUE(plan.notes.empty()) << plan.notes[0];
    }
}

const PlanCase kPlanCases[] = {
    {"Defaults", with([](KavriJobAttributes &) {}), 0, false, false, false, ""},
    {"Cr79ByName", with([](KavriJobAttributes &a) { a.mediaName = "om_cr79_52.4x84.15mm"; }), 1, false, false, false,
     ""},
    {"Cr79ByPageSizeText", with([](KavriJobAttributes &a) { a.mediaName = "CR79"; }), 1, false, false, false, ""},
    // An everywhere queue's media-col: a size and a name of its own making.
    {"Cr79BySizeOnly",
     with([](KavriJobAttributes &a) {
         a.mediaName = "custom_52.4x84.15mm_52.4x84.15mm";
         a.mediaWidth = 5240, a.mediaLength = 8415;
     }),
     1, false, false, false, ""},
    // A raster page of CR79's size decides, whatever the media says.
    {"Cr79ByTheRasterPage", with([](KavriJobAttributes &a) { a.pageWidth = 5240, a.pageLength = 8415; }), 1, false,
     false, false, ""},
    {"LetterIsNoCard",
     with([](KavriJobAttributes &a) {
         a.mediaName = "na_letter_8.5x11in";
         a.mediaWidth = 21590, a.mediaLength = 27940;
         a.scaling = KavriScaling::Fit;
     }),
     0, false, false, false, "is no card: printed on CR80, the page scaled by print-scaling 'fit'"},
    {"LongEdge", with([](KavriJobAttributes &a) { a.sides = "two-sided-long-edge"; }), 0, true, false, false, ""},
    {"ShortEdgeTurnsTheBacks", with([](KavriJobAttributes &a) { a.sides = "two-sided-short-edge"; }), 0, true, true,
     false, ""},
    {"Monochrome", with([](KavriJobAttributes &a) { a.colorMode = "monochrome"; }), 0, false, false, true, ""},
    {"HighQuality", with([](KavriJobAttributes &a) { a.quality = 5; }), 0, false, false, false,
     "print-quality 'high' is printed at normal quality"},
    {"DraftQuality", with([](KavriJobAttributes &a) { a.quality = 3; }), 0, false, false, false,
     "print-quality 'draft'"},
    {"RelativeIntent", with([](KavriJobAttributes &a) { a.intent = "relative"; }), 0, false, false, false, ""},
    // PDF and PostScript pages are placed by their own program: fitted, in colour, the backs as they come.
    {"DocumentShortEdge",
     with([](KavriJobAttributes &a) {
         a.sides = "two-sided-short-edge";
         a.placedByProgram = true;
     }),
     0, true, false, false, "is printed as 'two-sided-long-edge'"},
    {"DocumentMonochrome",
     with([](KavriJobAttributes &a) {
         a.colorMode = "monochrome";
         a.placedByProgram = true;
     }),
     0, false, false, false, "'monochrome' is printed in colour"},
    {"DocumentFillAsked",
     with([](KavriJobAttributes &a) {
         a.scaling = KavriScaling::Fill;
         a.scalingGiven = a.placedByProgram = true;
     }),
     0, false, false, false, "print-scaling 'fill' is printed as 'fit'"},
    {"DocumentFillByDefault", with([](KavriJobAttributes &a) { a.placedByProgram = true; }), 0, false, false, false,
     ""},
    {"PerceptualIntent", with([](KavriJobAttributes &a) { a.intent = "perceptual"; }), 0, false, false, false,
     "print-rendering-intent 'perceptual' is printed as 'relative'"},
    {"PageOverrides", with([](KavriJobAttributes &a) { a.overrides = true; }), 0, false, false, false,
     "overrides are not applied"},
};

INSTANTIATE_TEST_SUITE_P(Attributes, Planning, ::testing::ValuesIn(kPlanCases),
                         [](const ::testing::TestParamInfo<PlanCase> &p) { return p.param.label; });

TEST(Planning, OptionsNameTheCardAndTheSides)
{
    KavriJobAttributes a;
    a.mediaWidth = 5240, a.mediaLength = 8415, a.sides = "two-sided-short-edge";
    cups_option_t *options = nullptr;
    int n = kavriAddPlanOptions(kavriPlanJob(a, 0), 0, &options);
    EXPECT_STREQ(cupsGetOption("PageSize", n, options), "CR79");
    EXPECT_STREQ(cupsGetOption("PrintBothSides", n, options), "True");
    cupsFreeOptions(n, options);
}

// A page of w x h at 300 dpi, white with a black square over [x0, x1) x [y0, y1).
std::vector<std::vector<unsigned char>> squarePage(unsigned w, unsigned h, unsigned x0, unsigned x1, unsigned y0,
                                                   unsigned y1)
{
    std::vector<std::vector<unsigned char>> lines(h, std::vector<unsigned char>((size_t)w * 3, 255));
    for (unsigned y = y0; y < y1; y++)
        for (unsigned x = x0; x < x1; x++)
            lines[y][x * 3] = lines[y][x * 3 + 1] = lines[y][x * 3 + 2] = 0;
    return lines;
}

cups_page_header2_t headerOf(unsigned w, unsigned h)
{
    cups_page_header2_t header = kavriCardHeader(w, h, 300);
    return header;
}

bool dark(const KavriImage &page, unsigned x, unsigned y) { return page.at(x, y)[0] < 100; }

// Fits a page through the fitter; the placed page.
KavriImage fit(const std::vector<std::vector<unsigned char>> &lines, const KavriJobPlan &plan, bool back)
{
    KavriPageFitter fitter;
    unsigned w = (unsigned)lines[0].size() / 3, h = (unsigned)lines.size();
    fitter.begin(headerOf(w, h), plan, back, 638, 1015);
    EXPECT_FALSE(fitter.passes());
    for (const auto &l : lines)
        EXPECT_TRUE(fitter.add(l.data()));
    KavriImage page;
    std::string why;
    EXPECT_TRUE(fitter.finish(page, why)) << why;
    return page;
}

// A 4 x 6 inch page (1200 x 1800) with a square in its lower right corner: fitted, it is
// 638 x 957 from row 29 (scale 0.532), and the square lies at columns 585..637, rows 932..985.
// Cut to the card's top-left corner, the square would be lost.
TEST(PageFitter, OversizedPageIsScaledWhole)
{
    KavriJobPlan plan;
    plan.scaling = KavriScaling::Fit;
    KavriImage page = fit(squarePage(1200, 1800, 1100, 1200, 1700, 1800), plan, false);
    ASSERT_EQ(page.width, 638u);
    ASSERT_EQ(page.height, 1015u);
    EXPECT_TRUE(dark(page, 620, 960));
    EXPECT_FALSE(dark(page, 570, 960));
    EXPECT_FALSE(dark(page, 620, 920));
    EXPECT_FALSE(dark(page, 620, 1000)) << "below the page is white";
}

// The back of a short-edge card is turned half a turn: a square at the top left ends at the bottom right.
TEST(PageFitter, ShortEdgeBackIsTurned)
{
    KavriJobPlan plan;
    plan.twoSided = plan.turnBacks = true;
    KavriImage page = fit(squarePage(638, 1015, 0, 100, 0, 200), plan, true);
    EXPECT_TRUE(dark(page, 600, 900));
    EXPECT_FALSE(dark(page, 50, 100));

    KavriPageFitter front;
    front.begin(headerOf(638, 1015), plan, false, 638, 1015);
    EXPECT_TRUE(front.passes()) << "the front goes through as it is";
}

// A card-sized page laid out in landscape (1015 x 638) is turned onto the card whole.
TEST(PageFitter, LandscapeCardPageIsTurned)
{
    KavriJobPlan plan;
    KavriImage page = fit(squarePage(1015, 638, 915, 1015, 0, 100), plan, false);
    // Its top right corner turns to the top left.
    EXPECT_TRUE(dark(page, 50, 50));
    EXPECT_FALSE(dark(page, 600, 50));
    EXPECT_FALSE(dark(page, 50, 960));
}

} // namespace

#endif // KAVRI_HAVE_APP_ROUTE
