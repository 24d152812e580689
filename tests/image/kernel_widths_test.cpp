// Every width of the ripping kernels writes the card the 16-lane code writes: the
// whole stream of photo cards with text, through the filter, for every ribbon's
// kernels.  Only the widths this processor runs are compared; the others skip.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/filter_run.h"
#include "tests/support/lane_widths.h"

namespace {

using kavritest::LaneCap;
using kavritest::LaneWidth;

// A photo card (every pixel its own colour) under black, near-black and coloured text
// bars, so the automatic black, the K panel and the heat history all see edges.
KavriRasterPage photoCard(unsigned char shade)
{
    KavriRasterPage p;
    p.photo = true;
    p.r = shade;
    for (unsigned y = 60; y < 960; y += 150) {
        p.bars.push_back({40, 130, 0, 0, 0, y, y + 24});
        p.bars.push_back({150, 210, 8, 10, 6, y, y + 24});
        p.bars.push_back({230, 350, 200, 30, 40, y + 4, y + 20});
        p.bars.push_back({370, 371, 0, 0, 0, y, y + 60}); // a one-pixel rule
        p.bars.push_back({470, 600, 255, 255, 255, y, y + 24});
        p.bars.push_back({605, 620, 2, 1, 2, y, y + 24}); // the lightest near black
        p.bars.push_back({620, 635, 2, 3, 2, y, y + 24}); // and the darkest colour past it
        p.bars.push_back({560, 638, 0, 0, 0, y + 30, y + 50}); // black to the line's end
    }
    return p;
}

// The ribbons' kernels: dye-sub with and without the resin K, the resin dithers, BO.
const char *const kJobs[] = {
    "Ribbon=YMCKO PrintBothSides=True",
    "Ribbon=YMCKOK KPanelAreaFront=FullCard PrintBothSides=True",
    "Ribbon=YMCKO PrintBothSides=True SplitRibbon=True ResinDither=Photo",
    "Ribbon=StandardResin ResinDither=Graphics",
    "Ribbon=StandardResin ResinDither=Photo",
    "Ribbon=PremiumResin ResinDither=Photo",
    "Ribbon=MetallicResin ResinDither=Photo PrintBothSides=True",
    "Ribbon=KOPremiumResinWithOverlay ResinDither=Photo",
    "Ribbon=MetallicResin ResinDither=Graphics",
    "Ribbon=KOPremiumResinWithOverlay",
    "Ribbon=BODyeSubBlackWithOverlay",
    // K panel areas: the marking starts and ends inside the line, the resin K row cools beside them.
    "Ribbon=YMCKOK KPanelAreaFront=AreaDefined KPanelAreaBack=AreaUndefined KPanelOnlyBack=True PrintBothSides=True "
    "FrontUserDefAreaEnabled=True FrontUserDefXOrigin=100 FrontUserDefYOrigin=50 FrontUserDefHorizontalSize=300 "
    "FrontUserDefVerticalSize=400 BackUserDefAreaEnabled=True BackUserDefXOrigin=370 BackUserDefYOrigin=500 "
    "BackUserDefHorizontalSize=130 BackUserDefVerticalSize=300",
};

FilterRun runAt(int bits, const std::string &options)
{
    LaneCap cap(bits);
    TempDir dir;
    // A narrower last page: the line ends inside a chunk at every width, beside history cells of the wider lines.
    KavriRasterPage narrow = photoCard(170);
    narrow.width = 601;
    return runFilterOnPages(dir, {photoCard(255), photoCard(90), narrow}, options);
}

// The 16-lane code's stream of each job, made once for all widths.
const std::vector<unsigned char> &reference(const std::string &options)
{
    static std::map<std::string, std::vector<unsigned char>> made;
    auto it = made.find(options);
    if (it == made.end()) {
        FilterRun r = runAt(128, options);
        EXPECT_EQ(r.status, 0) << r.messages;
        it = made.emplace(options, r.out).first;
    }
    return it->second;
}

class KernelWidths : public ::testing::TestWithParam<LaneWidth> {};

TEST_P(KernelWidths, EveryRibbonWritesThe16LaneStream)
{
    const LaneWidth &w = GetParam();
    {
        LaneCap cap(w.bits);
        KAVRI_SKIP_UNLESS_LANES(cap, w);
    }
    for (const char *options : kJobs) {
        SCOPED_TRACE(options);
        const std::vector<unsigned char> &want = reference(options);
        ASSERT_GT(want.size(), 10000u);
        FilterRun got = runAt(w.bits, options);
        ASSERT_EQ(got.status, 0) << got.messages;
        ASSERT_EQ(got.out.size(), want.size());
        size_t at = 0;
        while (at < want.size() && got.out[at] == want[at])
            at++;
        EXPECT_EQ(at, want.size()) << "the streams first differ at byte " << at;
    }
}

// The 16-lane case compares the code with itself: it runs only as the others' reference.
INSTANTIATE_TEST_SUITE_P(Widths, KernelWidths, ::testing::Values(kavritest::kLaneWidths[0], kavritest::kLaneWidths[1]),
                         kavritest::laneWidthName);

// Error-diffused resin lines are diffused many at a time, so the wider kernels hold lines
// back: pages of a line, fewer lines than a batch, a batch and one more, widths that are no
// multiple of a register, a page whose data ends early, and a back that never comes.
KavriRasterPage photoPage(unsigned width, unsigned height, unsigned written = ~0u)
{
    KavriRasterPage p;
    p.photo = true;
    p.width = width;
    p.height = height;
    p.linesWritten = written;
    p.bars.push_back({0, width < 3 ? width : 3, 0, 0, 0, 0, height}); // large errors at the guards
    return p;
}

// White lines above and below a bar: the blank runs are counted against each line's number.
KavriRasterPage barPage(unsigned width, unsigned height)
{
    KavriRasterPage p;
    p.width = width;
    p.height = height;
    p.bars.push_back({width / 4, width / 2 + 1, 90, 90, 90, height / 3, height / 2});
    return p;
}

struct BatchCase {
    const char *name;
    std::vector<KavriRasterPage> pages;
    const char *options;
};

std::vector<BatchCase> batchCases()
{
    const char *k = "Ribbon=StandardResin ResinDither=Photo";
    std::vector<BatchCase> c = {
        {"OneLine", {photoPage(638, 1), photoPage(638, 1)}, k},
        {"FewerLinesThanABatch", {photoPage(638, 15), photoPage(638, 31)}, k},
        {"ABatchAndOneMore", {photoPage(638, 17), photoPage(638, 33), photoPage(638, 65)}, k},
        {"DataEndsInsideThePage", {photoPage(638, 1013, 40), photoPage(638, 50)}, k},
        {"BlankRunsAroundABar", {barPage(638, 200), barPage(101, 77)}, k},
        {"BothSidesBackNeverCame", {photoPage(638, 70), photoPage(638, 70), photoPage(638, 70)},
         "Ribbon=PremiumResin ResinDither=Photo PrintBothSides=True"},
        {"SplitRibbonResinBack", {photoPage(638, 45), photoPage(500, 45)},
         "Ribbon=YMCKO PrintBothSides=True SplitRibbon=True ResinDither=Photo"},
        {"OverlayRibbon", {photoPage(638, 40)}, "Ribbon=KOPremiumResinWithOverlay ResinDither=Photo"},
    };
    // Every width up to past the widest register, then some to the head's width and past it.
    std::vector<KavriRasterPage> narrow;
    for (unsigned w = 1; w <= 66; w++)
        narrow.push_back(photoPage(w, 37));
    for (unsigned w : {127u, 255u, 637u, 671u, 672u, 700u})
        narrow.push_back(photoPage(w, 37));
    c.push_back({"EveryNarrowWidthAndOddWide", narrow, k});
    return c;
}

class ResinBatchPages : public ::testing::TestWithParam<LaneWidth> {};

TEST_P(ResinBatchPages, WriteTheOneLineKernelsStream)
{
    const LaneWidth &w = GetParam();
    {
        LaneCap cap(w.bits);
        KAVRI_SKIP_UNLESS_LANES(cap, w);
    }
    for (const BatchCase &c : batchCases()) {
        SCOPED_TRACE(c.name);
        auto at = [&](int bits) {
            LaneCap cap(bits);
            TempDir dir;
            FilterRun r = runFilterOnPages(dir, c.pages, c.options);
            EXPECT_EQ(r.status, 0) << r.messages;
            return r.out;
        };
        const std::vector<unsigned char> want = at(128), got = at(w.bits);
        ASSERT_GT(want.size(), 100u);
        ASSERT_EQ(got.size(), want.size());
        size_t first = 0;
        while (first < want.size() && got[first] == want[first])
            first++;
        EXPECT_EQ(first, want.size()) << "the streams first differ at byte " << first;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, ResinBatchPages, ::testing::Values(kavritest::kLaneWidths[0], kavritest::kLaneWidths[1]),
                         kavritest::laneWidthName);

} // namespace
