// Dye-sublimation kernels: dither table, heat history, history smoothing,
// the black resin dot and automatic black.
#include <optional>
#include <random>

#include "tests/image/image_fixture.h"
#include "tests/support/lane_widths.h"

using namespace imagetest;

namespace {

constexpr BYTE kPattern[16] = {1, 13, 4, 16, 9, 5, 12, 8, 3, 15, 2, 14, 11, 7, 10, 6};

TEST(DyeDitherTable, QuantisesByTheCellPattern)
{
    std::vector<BYTE> t(4096);
    EXPECT_TRUE(OemDithrTblGetDataDST(t.data()));
    for (int r = 0; r < 16; r++)
        for (int v = 0; v < 256; v++) {
            int want = std::min(15, (v >> 4) + ((v & 15) >= kPattern[r] ? 1 : 0));
            ASSERT_EQ(t[r * 256 + v], want) << r << " " << v;
        }
    for (int r = 0; r < 16; r++) {
        EXPECT_EQ(t[r * 256 + 255], 15);
        EXPECT_EQ(t[r * 256 + 0], 0);
        EXPECT_EQ(t[r * 256 + 39], kPattern[r] <= 7 ? 3 : 2) << r;
    }
}

// The smoothing at every width of the kernels this processor runs.
class HistorySmoothing : public ::testing::TestWithParam<kavritest::LaneWidth> {
protected:
    void SetUp() override
    {
        cap_.emplace(GetParam().bits);
        KAVRI_SKIP_UNLESS_LANES(*cap_, GetParam());
    }
    std::optional<kavritest::LaneCap> cap_;
};

TEST_P(HistorySmoothing, IsACentredBoxOfFifteen)
{
    std::vector<BYTE> h(4 * RIP_HISTORY_ROW, 0);
    h[10] = 150;
    h[672] = 99; // past the smoothed bytes
    h[RIP_HISTORY_ROW + 671] = 30;
    ripSmoothDyeSubHistory(h.data(), 2);
    for (int k = 0; k < 672; k++)
        ASSERT_EQ(h[k], k >= 3 && k <= 17 ? 10 : 0) << k;
    EXPECT_EQ(h[672], 99);
    // Row 1: byte 671 spreads over 664..671 (2 each); the zeros past the end count.
    for (int k = 0; k < 672; k++)
        ASSERT_EQ(h[RIP_HISTORY_ROW + k], k >= 664 ? 2 : 0) << k;
    // The scratch row (row 2) holds the last row between seven zeros on each side.
    const BYTE *s = h.data() + 2 * RIP_HISTORY_ROW;
    for (int k = 0; k < 686; k++)
        ASSERT_EQ(s[k], k == 7 + 671 ? 30 : 0) << k;
}

TEST_P(HistorySmoothing, MatchesTheSumOfFifteenOnAnyRow)
{
    std::mt19937 rng(7);
    std::vector<BYTE> h(2 * RIP_HISTORY_ROW);
    for (BYTE &b : h)
        b = (BYTE)(rng() % 127);
    std::vector<BYTE> before(h);
    ripSmoothDyeSubHistory(h.data(), 1);
    for (int k = 0; k < 672; k++) {
        int sum = 0;
        for (int j = k - 7; j <= k + 7; j++)
            sum += (j >= 0 && j < 672) ? before[j] : 0;
        ASSERT_EQ(h[k], sum / 15) << k;
    }
    for (int k = 672; k < RIP_HISTORY_ROW; k++)
        ASSERT_EQ(h[k], before[k]) << k;
}

INSTANTIATE_TEST_SUITE_P(Widths, HistorySmoothing, ::testing::ValuesIn(kavritest::kLaneWidths),
                         kavritest::laneWidthName);

TEST(DyeDot, HeatOfTheNeighboursCorrectsTheInk)
{
    // Yellow ink on pixel 1 between white pixels, margin 0, line 0: cell r = 4 (T = 9).
    // History cells: pixel 0 holds 41 (white: becomes 40), pixel 1 holds 60, pixel 2 holds 40.
    struct Case {
        DWORD ink, level;
    } cases[] = {
        {100, 5}, // c = (60 + (40 + 40) / 2) / 4 = 25, corrected 75: 4 + (11 >= 9)
        {10, 1},  // 10 < c: the ink stays 10: 0 + (10 >= 9)
        {0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ink);
        ImageDevice dev(0);
        dev.setMargin(0);
        BYTE *y = dev.historyRow(0);
        y[1] = 41, y[2] = 60, y[3] = 40;
        std::vector<DWORD> px = {kWhite, rgb(255, 255, 255 - c.ink), kWhite};
        ripDyeSub3Color(dev.pdev.get(), px.data(), 3, 0, 0, 0);
        EXPECT_EQ(dev.level(0, 0), 0u);
        EXPECT_EQ(dev.level(0, 1), c.level);
        EXPECT_EQ(dev.level(1, 1), 0u);
        EXPECT_EQ(dev.level(2, 1), 0u);
    }
}

TEST(DyeDot, FullInkOnAColdHead)
{
    // One black pixel: level 15, cell 63, which the smoothing spreads as 63 / 15 = 4 over bytes 0..8.
    ImageDevice dev(8);
    dev.setMargin(0);
    std::vector<DWORD> px = {kBlack};
    ripDyeSub1Color(dev.pdev.get(), px.data(), 1, 0, 0, 0);
    EXPECT_EQ(dev.level(0, 0), 15u);
    EXPECT_EQ(dev.length(0), 386u);
    for (int k = 0; k < 20; k++)
        EXPECT_EQ(dev.historyRow(0)[k], k <= 8 ? 4 : 0) << k;
    EXPECT_EQ(dev.historyRow(1)[8], 63); // scratch copy of the cell
}

TEST(DyeSub1Color, UsesTheLuminanceInk)
{
    // Red: ink 179 (0xB3).  Pixel 0, cell 0 (T = 1): 11 + 1 = 12.  Pixel 1: cell of pixel 0 is
    // 179 / 4 = 44, c = (0 + 44 / 2) / 4 = 5, corrected 174 (0xAE), cell 4 (T = 9): 10 + 1 = 11.
    ImageDevice dev(8);
    dev.setMargin(0);
    std::vector<DWORD> px = {rgb(255, 0, 0), rgb(255, 0, 0)};
    ripDyeSub1Color(dev.pdev.get(), px.data(), 2, 0, 0, 0);
    EXPECT_EQ(dev.level(0, 0), 12u);
    EXPECT_EQ(dev.level(0, 1), 11u);
}

TEST(DyeSub3Color, WhiteLineCoolsTheHistoryByOne)
{
    ImageDevice dev(0);
    dev.setMargin(0);
    BYTE *y = dev.historyRow(0);
    std::fill(y, y + 673, 16);
    std::vector<DWORD> px(672, kWhite);
    ripDyeSub3Color(dev.pdev.get(), px.data(), 672, 0, 0, 0);
    for (int p = 0; p < 3; p++)
        for (int b = 0; b < RIP_PLINE_DATA; b++)
            ASSERT_EQ(dev.data(p)[b], 0) << p << " " << b;
    for (int k = 8; k <= 664; k++)
        ASSERT_EQ(y[k], 15) << k;
    EXPECT_EQ(y[672], 15); // the last pixel's cell, beyond the smoothing
    EXPECT_EQ(dev.historyRow(1)[100], 0);
}

// A dither table of the job's own is read entry by entry, at every width, on just the
// lines whose cells differ from the built table: here those of line 2 of every four.
class OwnDitherTable : public ::testing::TestWithParam<kavritest::LaneWidth> {
protected:
    void SetUp() override
    {
        cap_.emplace(GetParam().bits);
        KAVRI_SKIP_UNLESS_LANES(*cap_, GetParam());
    }
    std::optional<kavritest::LaneCap> cap_;
};

TEST_P(OwnDitherTable, IsReadOnTheLinesItChanges)
{
    ImageDevice dev(0);
    dev.setMargin(0);
    for (int r = 2; r < 16; r += 4)
        std::fill(dev.dither.begin() + r * 256, dev.dither.begin() + (r + 1) * 256, 9);
    std::vector<DWORD> px(672, kWhite); // both passes of the head
    for (DWORD line = 0; line < 6; line++) {
        SCOPED_TRACE(line);
        ripDyeSub3Color(dev.pdev.get(), px.data(), 672, 0, 0, line);
        for (int p = 0; p < 3; p++)
            for (DWORD pos = 0; pos < 672; pos++)
                ASSERT_EQ(dev.level(p, pos), (line & 3) == 2 ? 9u : 0u) << p << " " << pos;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, OwnDitherTable, ::testing::ValuesIn(kavritest::kLaneWidths),
                         kavritest::laneWidthName);

// Every width of the dye kernels writes the lines and heat the 16-lane code writes: on any
// margin (both passes, one pass alone, the line clipped by the head) and line length, over
// heat and marks that earlier lines left, with marked, near-black and white pixels.
enum class DyeKernel { Three, Four, One };
struct DyeLineCase {
    const char *name;
    DyeKernel kernel;
    LONG ribbon;
    DWORD margin, count;
    bool coldStart; // no heat left, no marks: the resin K row stays cold
};
const DyeLineCase kDyeLineCases[] = {
    {"FourColourWholeHead", DyeKernel::Four, 0, 0, 672, false},
    {"FourColourBothPasses", DyeKernel::Four, 0, 113, 638, false},
    {"FourColourLowPassOnly", DyeKernel::Four, 2, 113, 200, false},
    {"FourColourHighPassOnly", DyeKernel::Four, 2, 500, 150, false},
    {"FourColourClippedByTheHead", DyeKernel::Four, 0, 600, 400, false},
    {"FourColourOnePixel", DyeKernel::Four, 0, 383, 1, false},
    {"FourColourChunkAndOne", DyeKernel::Four, 2, 0, 65, false},
    {"FourColourCold", DyeKernel::Four, 0, 113, 638, true},
    {"ThreeColour", DyeKernel::Three, 0, 90, 601, false},
    {"OneColour", DyeKernel::One, 8, 113, 638, false},
};

class DyeLinesAtEveryWidth : public ::testing::TestWithParam<kavritest::LaneWidth> {};

TEST_P(DyeLinesAtEveryWidth, MatchThe16LaneCode)
{
    const kavritest::LaneWidth &w = GetParam();
    {
        kavritest::LaneCap cap(w.bits);
        KAVRI_SKIP_UNLESS_LANES(cap, w);
    }
    for (const DyeLineCase &c : kDyeLineCases) {
        SCOPED_TRACE(c.name);
        ImageDevice ref(c.ribbon), got(c.ribbon);
        std::mt19937 rng(11);
        if (!c.coldStart)
            for (DWORD i = 0; i < 5 * RIP_HISTORY_ROW; i++)
                ref.history[i] = got.history[i] = (BYTE)(rng() % 128);
        for (DWORD line = 0; line < 4; line++) {
            std::vector<DWORD> px(c.count);
            for (DWORD &p : px) {
                const DWORD kind = rng() % 10;
                p = kind < 6 ? rng() & 0xFFFFFF : kind == 6 ? kWhite : kind == 7 ? 0x00020102 : kBlack;
                if (!c.coldStart && kind >= 7 && rng() % 2)
                    p |= 0xFF000000; // marked for the resin K panel
            }
            std::vector<DWORD> pxRef(px);
            auto run = [&](ImageDevice &dev, std::vector<DWORD> &pixels, int bits) {
                kavritest::LaneCap cap(bits);
                dev.setMargin((LONG)c.margin);
                dev.poison();
                if (c.kernel == DyeKernel::Four)
                    ripDyeSub4Color(dev.pdev.get(), pixels.data(), c.count, c.margin, 0, line);
                else if (c.kernel == DyeKernel::Three)
                    ripDyeSub3Color(dev.pdev.get(), pixels.data(), c.count, c.margin, 0, line);
                else
                    ripDyeSub1Color(dev.pdev.get(), pixels.data(), c.count, c.margin, 0, line);
            };
            run(ref, pxRef, 128);
            run(got, px, w.bits);
            for (int p = 0; p < 5; p++) {
                ASSERT_EQ(got.length(p), ref.length(p)) << "line " << line << " panel " << p;
                for (int b = 0; b < RIP_PLINE_SIZE; b++)
                    ASSERT_EQ(got.line(p)[b], ref.line(p)[b]) << "line " << line << " panel " << p << " byte " << b;
            }
            for (size_t i = 0; i < ref.history.size(); i++)
                ASSERT_EQ(got.history[i], ref.history[i]) << "line " << line << " history byte " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, DyeLinesAtEveryWidth,
                         ::testing::Values(kavritest::kLaneWidths[0], kavritest::kLaneWidths[1]),
                         kavritest::laneWidthName);

/* Levels of the black resin panel (panel 3) for pixels 0..n-1 at margin 0. */
std::vector<DWORD> kLevels(ImageDevice &dev, std::vector<DWORD> px, DWORD count)
{
    dev.setMargin(0);
    ripDyeSub4Color(dev.pdev.get(), px.data(), count, 0, 0, 0);
    std::vector<DWORD> out;
    for (DWORD x = 0; x < count; x++)
        out.push_back(dev.level(3, x));
    return out;
}

TEST(DyeSub4Color, ResinDotOfMarkedPixels)
{
    using V = std::vector<DWORD>;
    constexpr DWORD kMarked = 0xFFFFFFFF;      // white with the mark: K panel only
    constexpr DWORD kMarkedBlack = 0xFF000000; // black with the mark: colour and K panel
    struct Case {
        const char *name;
        V px;
        DWORD count;
        V levels;
    } cases[] = {
        // Lone mark: heat 0 gives 15, + 2 capped at 15 with no ink; its neighbour sees prev[16] = 5: level 1.
        {"lone mark", {kWhite, kWhite, kMarked, kWhite, kWhite}, 5, {1, 1, 15, 1, 1}},
        // The looked-ahead pixel's inks decide: ink after the mark lowers the level by one.
        {"mark before colour", {kMarkedBlack, rgb(200, 200, 200)}, 2, {14, 1}},
        {"mark before white", {kMarkedBlack, kWhite}, 2, {15, 1}},
        // Pixel 0 sees a marked follower (+5: heat 5, 15 - 1); pixel 1 is last: prev[16] = 5, no +5.
        {"last adds nothing", {kMarkedBlack, kMarkedBlack, kMarkedBlack}, 2, {14, 14}},
        {"three marks", {kMarkedBlack, kMarkedBlack, kMarkedBlack}, 3, {14, 13, 14}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImageDevice dev(0);
        EXPECT_EQ(kLevels(dev, c.px, c.count), c.levels);
    }

    ImageDevice dev(0);
    kLevels(dev, {kWhite, kWhite, kMarked, kWhite}, 4);
    const BYTE *k = dev.historyRow(4);
    EXPECT_EQ(k[3], 16);
    EXPECT_EQ(k[2], 0);
    EXPECT_EQ(k[4], 0);
}

TEST(DyeSub4Color, UnmarkedDotsPreheatByTheHeatSum)
{
    // K history cells of 16: pixel 0 sums prev[16] + cur[16] + fol[16] = 14, pixel 1 prev[8] + 5 + 4 = 13.
    // Without ink 14 <= 23 gives level 1; with ink only 13 does.
    for (bool ink : {false, true}) {
        SCOPED_TRACE(ink);
        ImageDevice dev(0);
        BYTE *k = dev.historyRow(4);
        std::fill(k, k + 10, 16);
        DWORD px = ink ? rgb(200, 200, 200) : kWhite;
        EXPECT_EQ(kLevels(dev, {px, px}, 2), (std::vector<DWORD>{ink ? 0u : 1u, 1u}));
        EXPECT_EQ(k[1], 8);
    }
}

TEST(DyeSub4Color, AutomaticBlackMovesNearBlackToTheResinPanel)
{
    // A CR80 black line with automatic black: pixel 0 heat 5 (15 - 1), middle pixels
    // prev[16] + 5 = 10 (14 - 1), the last pixel heat 5 without a follower (15 - 1).
    ImageDevice dev(0);
    dev.pdev->devmode.dwPageFlags = 0x40;
    std::vector<DWORD> px(kCr80Pixels, kBlack);
    ASSERT_TRUE(dev.rasterize(px));
    EXPECT_EQ(dataOf(dev, 0), cr80Panel(15));
    EXPECT_EQ(dataOf(dev, 3), cr80Panel(13, 14, 14));
    EXPECT_EQ(dev.historyRow(4)[1], 16);
    EXPECT_EQ(dev.historyRow(4)[634], 16);
    EXPECT_EQ(dev.historyRow(4)[635], 0);

    // With 0x80 too the colour is cleared: no dye, and no ink keeps every K level at 15.
    ImageDevice clear(0);
    clear.pdev->devmode.dwPageFlags = 0xC0;
    std::vector<DWORD> px2(kCr80Pixels, kBlack);
    ASSERT_TRUE(clear.rasterize(px2));
    for (int p = 0; p < 3; p++)
        EXPECT_EQ(dataOf(clear, p), cr80Panel(0));
    EXPECT_EQ(dataOf(clear, 3), cr80Panel(15));

    // Inks above 244 on all three channels count as black; 244 does not.  0x80 alone does nothing.
    struct Case {
        DWORD flags, px, kLevel, yLevel;
    } cases[] = {
        {0x40, rgb(10, 10, 10), 14, 15},
        {0x40, rgb(11, 11, 11), 1, 15},
        {0x40, rgb(10, 10, 40), 1, 14},
        {0xC0, rgb(10, 10, 10), 15, 0},
        {0x80, rgb(0, 0, 0), 1, 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.px);
        ImageDevice one(0);
        one.pdev->devmode.dwPageFlags = c.flags;
        EXPECT_EQ(kLevels(one, {c.px}, 1), std::vector<DWORD>{c.kLevel});
        EXPECT_EQ(one.level(0, 0), c.yLevel);
    }
}

TEST(DyeKernels, MissingWorkBuffersGiveNoLine)
{
    ImageDevice dev(0);
    dev.pdev->historyBufs.count = 3; // the four-colour kernel needs rows 0..4
    std::vector<DWORD> px(10, kBlack);
    SetLastError(0);
    ripDyeSub4Color(dev.pdev.get(), px.data(), 10, 0, 0, 0);
    EXPECT_EQ(GetLastError(), 13u);
    for (int p = 0; p < 4; p++)
        EXPECT_EQ(dev.length(p), 0u);
    dev.poison();
    dev.pdev->historyBufs.count = 6;
    dev.pdev->dithrTblBufs.pBuffers = nullptr;
    ripDyeSub3Color(dev.pdev.get(), px.data(), 10, 0, 0, 0);
    EXPECT_EQ(dev.length(0), 0u);
}

} // namespace
