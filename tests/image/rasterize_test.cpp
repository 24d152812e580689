// Print-line rasterization: the two-pass fill, margins, print-area clipping,
// monitor colour matching and the kernel dispatch.
#include "rip/image/panel_line.h"
#include "tests/image/image_fixture.h"
#include "tests/support/lane_widths.h"
#include "tests/support/param_case.h"

using namespace imagetest;

namespace {

/* Fills a panel line with level (x % 15) + 1 for pixel x through the shared two-pass fill. */
std::vector<BYTE> fillRamp(DWORD count, DWORD margin)
{
    std::vector<BYTE> line(RIP_PLINE_SIZE, 0x77);
    ripimage::PanelFill fill(count, margin);
    BYTE *d = ripimage::PanelFill::begin(line.data());
    for (DWORD x = 0; x < fill.pixels; x++)
        fill.put(d, x, x % 15 + 1);
    EXPECT_EQ(line[0], 0x8C);
    EXPECT_EQ(line[1], 0);
    return std::vector<BYTE>(line.begin() + 2, line.end());
}

TEST(TwoPassFill, MarginZeroPutsPixelZeroOnHeadPositionZero)
{
    std::vector<BYTE> d = fillRamp(672, 0);
    // Pixels 0..383 are whole bytes 0..383; pixels 384..671 the high nibbles of bytes 0..287.
    EXPECT_EQ(d[0], (BYTE)(1 | ((384 % 15 + 1) << 4)));
    EXPECT_EQ(d[287], (BYTE)((287 % 15 + 1) | ((671 % 15 + 1) << 4)));
    EXPECT_EQ(d[288], (BYTE)(288 % 15 + 1));
    EXPECT_EQ(d[383], (BYTE)(383 % 15 + 1));
}

TEST(TwoPassFill, Margin400ZeroesEveryByteAndStartsTheHighPassAtByte16)
{
    std::vector<BYTE> d = fillRamp(10, 400);
    for (int b = 0; b < RIP_PLINE_DATA; b++) {
        SCOPED_TRACE(b);
        BYTE want = (b >= 16 && b < 26) ? (BYTE)(((b - 16) % 15 + 1) << 4) : 0;
        EXPECT_EQ(d[b], want);
    }
}

TEST(TwoPassFill, Margin103DropsThePixelsPastTheHead)
{
    ripimage::PanelFill fill(672, 103);
    EXPECT_EQ(fill.pixels, 665u);
    std::vector<BYTE> d = fillRamp(672, 103);
    for (int b = 0; b < RIP_PLINE_DATA; b++) {
        SCOPED_TRACE(b);
        DWORD lo = b >= 103 ? (b - 103) % 15 + 1 : 0; // pixels 0..280
        DWORD hi = (281 + b) % 15 + 1;                // pixels 281..664
        EXPECT_EQ(d[b], (BYTE)(lo | (hi << 4)));
    }
}

TEST(TwoPassFill, AShortLineLeavesTheRestOfTheDataZero)
{
    std::vector<BYTE> d = fillRamp(3, 10);
    for (int b = 0; b < RIP_PLINE_DATA; b++)
        EXPECT_EQ(d[b], b >= 10 && b < 13 ? (BYTE)(b - 10 + 1) : 0) << b;
}

TEST(MarginWidth, FollowsTheFormMetricsAndTheOffsetWithinTheHead)
{
    ImageDevice dev(0);
    struct Case {
        LONG width, left, offset;
        DWORD margin;
    } cases[] = {
        {638, 0, 0, 113}, {638, 12, 0, 125}, {638, 0, -20, 93}, {1011, 0, 0, 0}, {50, 0, 0, 672}, {751, 0, 5, 5},
        // offsets come unchecked from the job: the ends of the 32-bit range must not wrap
        {638, 2, INT32_MAX, 672}, {638, 2, INT32_MIN, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        dev.pdev->szlPaperPx.cx = c.width;
        dev.pdev->rcImageablePx.left = c.left;
        dev.pdev->devmode.lOffsetVertical = c.offset;
        EXPECT_EQ(ripGetMarginWidth(dev.pdev.get()), c.margin);
    }
}

TEST(SpanExtraction, TakesTheRectanglesOnTheLineSortedAndMerged)
{
    RipSpan spans[6];
    // Out of order, overlapping, one off the line, one left of the line start.
    RECTL rects[5] = {
        {40, 0, 80, 100}, {10, 0, 50, 100}, {200, 60, 300, 100}, {0, 0, 0, 0}, {-30, 20, 5, 21},
    };
    DWORD n = ripExtractRectData(spans, rects, 5, 0, 20);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(spans[0].lStart, 0);
    EXPECT_EQ(spans[0].lEnd, 5);
    EXPECT_EQ(spans[1].lStart, 10);
    EXPECT_EQ(spans[1].lEnd, 80);
    EXPECT_EQ(spans[2].lStart, 0);
    EXPECT_EQ(spans[2].lEnd, 0);

    // The line starts at card column 100: a rectangle from 50 starts the line's span at 0.
    RECTL left[1] = {{50, 0, 300, 10}};
    ASSERT_EQ(ripExtractRectData(spans, left, 1, 100, 5), 1u);
    EXPECT_EQ(spans[0].lStart, 0);
    EXPECT_EQ(spans[0].lEnd, 200);

    // Rows are [top, bottom); a rectangle ending left of the line is not on it.
    RECTL edges[3] = {{0, 5, 200, 6}, {90, 6, 105, 7}, {0, 0, 95, 10}};
    ASSERT_EQ(ripExtractRectData(spans, edges, 3, 95, 6), 1u);
    EXPECT_EQ(spans[0].lStart, 0);
    EXPECT_EQ(spans[0].lEnd, 10);

    // A span ending exactly where the next starts absorbs it; a contained span disappears.
    RECTL touch[3] = {{30, 0, 40, 1}, {10, 0, 30, 1}, {12, 0, 20, 1}};
    ASSERT_EQ(ripExtractRectData(spans, touch, 3, 0, 0), 1u);
    EXPECT_EQ(spans[0].lStart, 10);
    EXPECT_EQ(spans[0].lEnd, 40);
}

struct ClipCase {
    const char *name;
    DWORD flags;
    DWORD featureFlags;
    std::vector<RECTL> rects; /* print-area rectangles of the front (or the back with featureFlags 0x2) */
    DWORD whiteFrom, whiteTo; /* first blanked range */
    DWORD whiteFrom2, whiteTo2;
};

void PrintTo(const ClipCase &c, std::ostream *os)
{
    kavritest::CaseLine(os, c.name).hex("flags", c.flags).hex("featureFlags", c.featureFlags)("rects", c.rects)
        .span("white", c.whiteFrom, c.whiteTo).span("white2", c.whiteFrom2, c.whiteTo2);
}

class PrintAreaClip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(PrintAreaClip, BlanksExactlyTheExcludedColumns)
{
    const ClipCase &c = GetParam();
    ImageDevice dev(3);
    DevMode &dm = dev.pdev->devmode;
    dm.dwPrintAreaFlags = c.flags;
    dm.dwFeatureFlags = c.featureFlags;
    // The line is card line 37 at card column 20 of the imageable area.
    dev.pdev->rcImageablePx = {20, 30, 0, 0};
    RECTL *target = (c.featureFlags & 0x2) ? dm.rcOverlayBack : dm.rcOverlayFront;
    for (size_t i = 0; i < c.rects.size(); i++)
        target[i] = c.rects[i];

    std::vector<DWORD> px(300, 0xFF102030);
    ripDoDefinedPrintArea(dev.pdev.get(), px.data(), 300, 0, 7);
    for (DWORD i = 0; i < 300; i++) {
        bool white = (i >= c.whiteFrom && i < c.whiteTo) || (i >= c.whiteFrom2 && i < c.whiteTo2);
        ASSERT_EQ(px[i], white ? kWhite : 0xFF102030) << c.name << " pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintAreaClip,
    ::testing::Values(
        // One rectangle: card columns 120..220 are line columns 100..200.
        ClipCase{"defined", 0x8000 | 0x100000, 0, {{120, 0, 220, 100}}, 0, 100, 200, 300},
        ClipCase{"undefined_overlap", 0x10000 | 0x100000, 0, {{30, 37, 70, 38}, {60, 0, 100, 40}}, 10, 80, 0, 0},
        ClipCase{"print_bit_clear", 0x8000 | 0x200000, 0, {{120, 0, 220, 100}}, 0, 0, 0, 0},
        ClipCase{"full_card_first", 0x4000 | 0x8000 | 0x100000, 0, {{120, 0, 220, 100}}, 0, 0, 0, 0},
        ClipCase{"defined_none_on_line", 0x8000 | 0x100000, 0, {{120, 50, 220, 100}}, 0, 300, 0, 0},
        ClipCase{"undefined_none_on_line", 0x10000 | 0x100000, 0, {{120, 50, 220, 100}}, 0, 0, 0, 0},
        ClipCase{"defined_past_the_line", 0x8000 | 0x100000, 0, {{0, 0, 900, 100}}, 0, 0, 0, 0},
        ClipCase{"defined_two_spans", 0x8000 | 0x100000, 0, {{20, 0, 70, 100}, {120, 0, 320, 100}}, 50, 100, 0, 0},
        ClipCase{"back_only_uses_back_bits", 0x800000 | 0x10000000 | 0x4000 | 0x100000, 0x2, {{120, 0, 220, 100}},
                 0, 100, 200, 300},
        ClipCase{"front_ignores_back_bits", 0x800000 | 0x10000000, 0, {{120, 0, 220, 100}}, 0, 0, 0, 0}),
    kavritest::LabelName());

TEST(MonitorColourMatching, KeepsNeutralsAndBendsPureRed)
{
    std::vector<DWORD> px = {kWhite, kBlack, rgb(128, 128, 128), rgb(7, 7, 7), rgb(255, 0, 0),
                             rgb(255, 0, 0), 0xAB0000FF, 0xFFFFFFFF};
    ripDoFSMColorTransform(px.data(), (DWORD)px.size());
    EXPECT_EQ(px[0], kWhite);
    EXPECT_EQ(px[1], kBlack);
    EXPECT_EQ(px[2], rgb(128, 128, 128));
    EXPECT_EQ(px[3], rgb(7, 7, 7));
    EXPECT_EQ(px[4], rgb(255, 32, 16));
    EXPECT_EQ(px[5], rgb(255, 32, 16));
    EXPECT_EQ(px[6], 0xAB000000 | rgb(255, 32, 16)); // the K mark stays
    EXPECT_EQ(px[7], 0xFFFFFFFF);
}

TEST(MonitorColourMatching, PureGreenAndBlueByTheFormulas)
{
    // Green: inks c0 = 255, c1 = 0, c2 = 255; m12 = 0, m02 = 255, k = 0.
    //   c2' = (56*255 + 28*255 - 24*255) / 64 = 239, c1' = 0, c0' = (44*255 - 4*255) / 64 = 159.
    // Blue: c0 = 255, c1 = 255, c2 = 0; m12 = 0, m02 = 0, k = 0.
    //   c2' = 28*255 / 64 = 111, c1' = 60*255 / 64 = 239, c0' = 64*255 / 64 = 255.
    std::vector<DWORD> px = {rgb(0, 255, 0), rgb(0, 0, 255)};
    ripDoFSMColorTransform(px.data(), 2);
    EXPECT_EQ(px[0], rgb(96, 255, 16));
    EXPECT_EQ(px[1], rgb(0, 16, 144));
}

TEST(RasterizePLine, PrintingDisabledChangesNothing)
{
    ImageDevice dev(0);
    dev.pdev->devmode.dwFeatureFlags = 0x40;
    dev.pdev->devmode.dwColorMatching = 2;
    std::vector<DWORD> px(kCr80Pixels, rgb(255, 0, 0));
    EXPECT_TRUE(dev.rasterize(px));
    for (int p = 0; p < 5; p++)
        EXPECT_TRUE(dev.untouched(p));
    EXPECT_EQ(px[0], rgb(255, 0, 0));
}

TEST(RasterizePLine, UnknownRibbonFailsWithoutAPanelLine)
{
    for (LONG ribbon : {10, -3, 42}) {
        ImageDevice dev(ribbon);
        std::vector<DWORD> px(kCr80Pixels, kBlack);
        SetLastError(0);
        EXPECT_FALSE(dev.rasterize(px));
        EXPECT_EQ(GetLastError(), 13u);
        for (int p = 0; p < 5; p++)
            EXPECT_TRUE(dev.untouched(p));
    }
}

TEST(RasterizePLine, ColourMatchingActsOnlyOnAColourSide)
{
    // Monitor matching on YMCKO takes pure red to (255, 32, 16) in the line itself.
    ImageDevice colour(0);
    colour.pdev->devmode.dwColorMatching = 2;
    std::vector<DWORD> px(kCr80Pixels, rgb(255, 0, 0));
    EXPECT_TRUE(colour.rasterize(px));
    EXPECT_EQ(px[10], rgb(255, 32, 16));

    // Algebraic matching: full yellow becomes yellow ink 219.
    colour.pdev->devmode.dwColorMatching = 1;
    std::vector<DWORD> yellow(kCr80Pixels, rgb(255, 255, 0));
    EXPECT_TRUE(colour.rasterize(yellow));
    EXPECT_EQ(yellow[0], rgb(255, 255, 255 - 219));

    // The back of a split colour ribbon prints resin only: no colour matching.
    ImageDevice split(0);
    split.pdev->devmode.dmDuplex = 2;
    split.pdev->devmode.dwFeatureFlags = 0x4;
    split.pdev->dwPageCount = 1;
    split.pdev->devmode.dwColorMatching = 2;
    std::vector<DWORD> red(kCr80Pixels, rgb(255, 0, 0));
    EXPECT_TRUE(split.rasterize(red));
    EXPECT_EQ(red[10], rgb(255, 0, 0));

    ImageDevice mono(3);
    mono.pdev->devmode.dwColorMatching = 2;
    std::vector<DWORD> red2(kCr80Pixels, rgb(255, 0, 0));
    EXPECT_TRUE(mono.rasterize(red2));
    EXPECT_EQ(red2[10], rgb(255, 0, 0));
}

TEST(RasterizePLine, ClipsBeforeTheKernels)
{
    // Defined area [100, 200) on a BO ribbon: only those pixels print black dye.
    ImageDevice dev(8);
    dev.pdev->devmode.dwPrintAreaFlags = 0x8000 | 0x100000;
    dev.pdev->devmode.rcOverlayFront[0] = {100, 0, 200, 1011};
    std::vector<DWORD> px(kCr80Pixels, kBlack);
    EXPECT_TRUE(dev.rasterize(px));
    for (DWORD x = 0; x < kCr80Pixels; x++)
        ASSERT_EQ(dev.level(0, kCr80Margin + x), x >= 100 && x < 200 ? 15u : 0u) << x;
}

/*
 * A white and a black line (line 0, cold head, CR80 geometry) through each
 * dispatch path.  Dye panels: white level 0, black level 15.  Black resin of
 * the four-colour kernel on an unmarked line: level 1 (heat 0 is at most 13
 * or 23).  Resin kernels, white: level 1 (0 for ordered K standard); black:
 * level 15 (heat 4, or 0 on the last pixel) with mode A tables, and for K
 * standard ordered (mode S) heat 5 gives 14 except 15 on the last pixel.
 */
struct PathCase {
    const char *name;
    LONG ribbon;
    DWORD resinDither;
    bool split;
    DWORD pageCount;
    std::vector<int> panels;    /* panels the path writes */
    std::vector<DWORD> white;   /* level of each panel on a white line */
    std::vector<DWORD> blackMid, blackLast;
};

void PrintTo(const PathCase &c, std::ostream *os)
{
    kavritest::CaseLine(os, c.name)("ribbon", c.ribbon)("resinDither", c.resinDither)("split", c.split)
        ("pageCount", c.pageCount)("panels", c.panels)("white", c.white)
        ("blackMid", c.blackMid)("blackLast", c.blackLast);
}

std::string pathName(const ::testing::TestParamInfo<std::tuple<PathCase, kavritest::LaneWidth>> &info)
{
    return kavritest::caseName(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

// Every path at every width of the kernels this processor runs.
class DispatchPath : public ::testing::TestWithParam<std::tuple<PathCase, kavritest::LaneWidth>> {};

TEST_P(DispatchPath, WhiteAndBlackLinesGiveTheDerivedPanels)
{
    const auto &[c, width] = GetParam();
    kavritest::LaneCap cap(width.bits);
    KAVRI_SKIP_UNLESS_LANES(cap, width);
    for (bool black : {false, true}) {
        SCOPED_TRACE(black ? "black" : "white");
        ImageDevice dev(c.ribbon, c.resinDither);
        if (c.split) {
            dev.pdev->devmode.dmDuplex = 2;
            dev.pdev->devmode.dwFeatureFlags = 0x4;
        }
        dev.pdev->dwPageCount = c.pageCount;
        std::vector<DWORD> px(kCr80Pixels, black ? kBlack : kWhite);
        ASSERT_TRUE(dev.rasterize(px));
        for (int p = 0; p < 5; p++) {
            SCOPED_TRACE(p);
            auto it = std::find(c.panels.begin(), c.panels.end(), p);
            if (it == c.panels.end()) {
                EXPECT_TRUE(dev.untouched(p));
                continue;
            }
            size_t i = it - c.panels.begin();
            EXPECT_EQ(dev.length(p), 386u);
            EXPECT_EQ(dev.line(p)[0], 0x8C);
            EXPECT_EQ(dev.line(p)[1], 0);
            std::vector<BYTE> want =
                black ? cr80Panel(c.blackMid[i], c.blackMid[i], c.blackLast[i]) : cr80Panel(c.white[i]);
            EXPECT_EQ(dataOf(dev, p), want);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DispatchPath,
    ::testing::Combine(::testing::Values(
        PathCase{"YMCKO", 0, 0, false, 0, {0, 1, 2, 3}, {0, 0, 0, 1}, {15, 15, 15, 1}, {15, 15, 15, 1}},
        PathCase{"YMCKO_half_odd_page", 1, 0, false, 1, {0, 1, 2, 3}, {0, 0, 0, 1}, {15, 15, 15, 1},
                 {15, 15, 15, 1}},
        PathCase{"YMCFKO", -1, 0, false, 0, {0, 1, 2, 4}, {0, 0, 0, 1}, {15, 15, 15, 1}, {15, 15, 15, 1}},
        PathCase{"YMCKO_split_front", 0, 0, true, 0, {0, 1, 2}, {0, 0, 0}, {15, 15, 15}, {15, 15, 15}},
        PathCase{"YMCFKO_split_front", -1, 0, true, 2, {0, 1, 2}, {0, 0, 0}, {15, 15, 15}, {15, 15, 15}},
        PathCase{"YMCKO_split_back_ordered", 0, 0, true, 1, {0}, {1}, {15}, {15}},
        PathCase{"YMCKO_split_back_photo", 0, 1, true, 1, {0}, {1}, {15}, {15}},
        PathCase{"YMCKOK_split_front", 2, 0, true, 0, {0, 1, 2, 3}, {0, 0, 0, 1}, {15, 15, 15, 1},
                 {15, 15, 15, 1}},
        PathCase{"YMCFKOK_split_front", -2, 0, true, 0, {0, 1, 2, 4}, {0, 0, 0, 1}, {15, 15, 15, 1},
                 {15, 15, 15, 1}},
        PathCase{"YMCFKOK_split_back", -2, 0, true, 3, {0}, {1}, {15}, {15}},
        PathCase{"K_standard_ordered", 3, 0, false, 0, {0}, {0}, {14}, {15}},
        PathCase{"K_standard_photo", 3, 1, false, 0, {0}, {1}, {15}, {15}},
        PathCase{"K_premium_ordered", 4, 0, false, 0, {0}, {1}, {15}, {15}},
        PathCase{"coloured_resin_ordered", 5, 0, false, 0, {0}, {1}, {15}, {15}},
        PathCase{"metallic_resin_ordered", 6, 0, false, 0, {0}, {1}, {14}, {15}},
        PathCase{"metallic_resin_photo", 6, 1, false, 0, {0}, {1}, {15}, {15}},
        PathCase{"KO_split_is_not_split", 7, 0, true, 1, {0}, {1}, {15}, {15}},
        PathCase{"ribbon_9_ordered", 9, 0, false, 0, {0}, {1}, {15}, {15}},
        PathCase{"BO", 8, 0, false, 0, {0}, {0}, {15}, {15}},
        PathCase{"BO_split", 8, 1, true, 1, {0}, {0}, {15}, {15}}),
                       ::testing::ValuesIn(kavritest::kLaneWidths)),
    pathName);

TEST(RasterizePLine, Ribbon9WithPhotoDitherProducesNoLine)
{
    ImageDevice dev(9, 1);
    for (DWORD line = 0; line < 3; line++) {
        dev.poison();
        std::vector<DWORD> px(kCr80Pixels, kBlack);
        EXPECT_TRUE(dev.rasterize(px, line));
        EXPECT_EQ(dev.length(0), 0u);
        for (int i = 0; i < RIP_PLINE_SIZE; i++)
            ASSERT_EQ(dev.line(0)[i], kSentinel);
    }
}

TEST(RasterizePLine, LongLinesAreCutTo672Pixels)
{
    // Margin 0 would take 768 pixels; the line holds at most 672.
    ImageDevice dev(8);
    dev.setMargin(0);
    std::vector<DWORD> px(800, kBlack);
    EXPECT_TRUE(dev.rasterize(px));
    for (DWORD pos = 0; pos < 768; pos++)
        ASSERT_EQ(dev.level(0, pos), pos < 672 ? 15u : 0u) << pos;
}

} // namespace
