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
    "Ribbon=MetallicResin ResinDither=Graphics",
    "Ribbon=KOPremiumResinWithOverlay",
    "Ribbon=BODyeSubBlackWithOverlay",
};

FilterRun runAt(int bits, const std::string &options)
{
    LaneCap cap(bits);
    TempDir dir;
    return runFilterOnPages(dir, {photoCard(255), photoCard(90)}, options);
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

} // namespace
