// K-panel extraction: which near-black pixels get the K mark, on which side and
// in which area, and what the four-colour kernel and the whole filter make of it.
#include <algorithm>
#include <string>

#include "tests/image/image_fixture.h"
#include "tests/support/card_stream.h"
#include "tests/support/filter_run.h"
#include "tests/support/param_case.h"
#include "tools/lib/prn_reader.h"

using namespace imagetest;

namespace {

constexpr DWORD kMarkedBlack = 0xFF000000; // black with the mark: colour and K panel
constexpr DWORD kKOnly = 0xFFFFFFFF;       // white with the mark: K panel only

TEST(KPanelMarking, OnlyChannelsUpToTwoAreNearBlack)
{
    struct Case {
        DWORD px;
        bool marked;
    } cases[] = {
        {rgb(0, 0, 0), true},     {rgb(2, 2, 2), true},       {rgb(2, 0, 1), true},
        {rgb(3, 3, 3), false},    {rgb(2, 2, 3), false},      {rgb(3, 0, 0), false},
        {rgb(0, 3, 0), false},    {rgb(128, 0, 0), false},    {kWhite, false},
        {0x12000102, true}, // the K byte plays no part in the test
    };
    std::vector<DWORD> px;
    for (const Case &c : cases)
        px.push_back(c.px);
    ImageDevice dev(0);
    dev.pdev->devmode.dwPrintAreaFlags = 0x4;
    ripDoKPanelGraphics(dev.pdev.get(), px.data(), (DWORD)px.size(), 0, 0);
    for (size_t i = 0; i < px.size(); i++)
        EXPECT_EQ(px[i], cases[i].marked ? (cases[i].px | kMarkedBlack) : cases[i].px) << i;

    // K-panel only: the marked pixels turn white, the rest stay.
    std::vector<DWORD> only;
    for (const Case &c : cases)
        only.push_back(c.px);
    dev.pdev->devmode.dwPrintAreaFlags = 0x4 | 0x100;
    ripDoKPanelGraphics(dev.pdev.get(), only.data(), (DWORD)only.size(), 0, 0);
    for (size_t i = 0; i < only.size(); i++)
        EXPECT_EQ(only[i], cases[i].marked ? kKOnly : cases[i].px) << i;
}

/*
 * A black line of 300 pixels, card line 37 (line 7 below an imageable top of 30)
 * from card column 20 + x0.  The marked pixels are [from, to) and [from2, to2).
 */
struct AreaCase {
    const char *name;
    DWORD areaFlags;
    DWORD featureFlags;
    bool duplexBack;           /* back page of a two-sided job */
    std::vector<RECTL> front;  /* rcResinFront */
    std::vector<RECTL> back;   /* rcResinBack */
    DWORD x0;
    DWORD from, to, from2, to2;
    bool only;
};

void PrintTo(const AreaCase &c, std::ostream *os)
{
    kavritest::CaseLine(os, c.name).hex("areaFlags", c.areaFlags).hex("featureFlags", c.featureFlags)
        ("duplexBack", c.duplexBack)("front", c.front)("back", c.back)("x0", c.x0)
        .span("marked", c.from, c.to).span("marked2", c.from2, c.to2)("only", c.only);
}

class KPanelArea : public ::testing::TestWithParam<AreaCase> {};

TEST_P(KPanelArea, MarksExactlyTheChosenColumns)
{
    const AreaCase &c = GetParam();
    ImageDevice dev(0);
    DevMode &dm = dev.pdev->devmode;
    dm.dwPrintAreaFlags = c.areaFlags;
    dm.dwFeatureFlags = c.featureFlags;
    if (c.duplexBack) {
        dm.dmDuplex = 2;
        dev.pdev->dwPageCount = 1;
    }
    dev.pdev->rcImageablePx = {20, 30, 0, 0};
    std::copy(c.front.begin(), c.front.end(), dm.rcResinFront);
    std::copy(c.back.begin(), c.back.end(), dm.rcResinBack);
    // The print-area rectangles are not the K-panel areas.
    dm.rcOverlayFront[0] = dm.rcOverlayBack[0] = {0, 0, 1000, 1000};

    std::vector<DWORD> px(300, kBlack);
    ripDoKPanelGraphics(dev.pdev.get(), px.data(), 300, c.x0, 7);
    for (DWORD i = 0; i < 300; i++) {
        bool marked = (i >= c.from && i < c.to) || (i >= c.from2 && i < c.to2);
        ASSERT_EQ(px[i], marked ? (c.only ? kKOnly : kMarkedBlack) : kBlack) << c.name << " pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KPanelArea,
    ::testing::Values(
        AreaCase{"none_whatever_k_only_says", 0x100 | 0x200, 0, false, {}, {}, 0, 0, 0, 0, 0, false},
        AreaCase{"print_area_bits_are_no_k_area", 0x30704000, 0, false, {}, {}, 0, 0, 0, 0, 0, false},
        AreaCase{"full_card", 0x4, 0, false, {}, {}, 0, 0, 300, 0, 0, false},
        AreaCase{"full_card_k_only", 0x4 | 0x100, 0, false, {}, {}, 0, 0, 300, 0, 0, true},
        // Card columns 120..220 are line columns 100..200; element 0 counts like the others.
        AreaCase{"defined", 0x8, 0, false, {{120, 0, 220, 100}}, {}, 0, 100, 200, 0, 0, false},
        AreaCase{"defined_element_4", 0x8 | 0x100, 0, false,
                 {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {120, 0, 220, 100}}, {}, 0, 100, 200, 0,
                 0, true},
        AreaCase{"defined_two_spans", 0x8, 0, false, {{120, 0, 220, 100}, {10, 0, 50, 40}}, {}, 0, 0, 30, 100, 200,
                 false},
        AreaCase{"defined_from_x0", 0x8, 0, false, {{120, 0, 220, 100}}, {}, 50, 50, 150, 0, 0, false},
        AreaCase{"defined_none_on_line", 0x8, 0, false, {{120, 38, 220, 100}}, {}, 0, 0, 0, 0, 0, false},
        AreaCase{"defined_past_the_line", 0x8, 0, false, {{0, 0, 900, 100}}, {}, 0, 0, 300, 0, 0, false},
        // Two overlapping rectangles make one span [10, 80): the gaps around it are marked.
        AreaCase{"undefined_overlap", 0x10, 0, false, {{30, 37, 70, 38}, {60, 0, 100, 40}}, {}, 0, 0, 10, 80, 300,
                 false},
        AreaCase{"undefined_none_on_line", 0x10 | 0x100, 0, false, {{120, 0, 220, 37}}, {}, 0, 0, 300, 0, 0, true},
        AreaCase{"undefined_past_the_line", 0x10, 0, false, {{0, 0, 900, 100}}, {}, 0, 0, 0, 0, 0, false},
        AreaCase{"full_card_comes_first", 0x4 | 0x8 | 0x10, 0, false, {{120, 0, 220, 100}}, {}, 0, 0, 300, 0, 0,
                 false},
        AreaCase{"defined_before_undefined", 0x8 | 0x10, 0, false, {{120, 0, 220, 100}}, {}, 0, 100, 200, 0, 0,
                 false},
        AreaCase{"front_ignores_back_bits", 0x20 | 0x40 | 0x200, 0, false, {}, {{120, 0, 220, 100}}, 0, 0, 0, 0, 0,
                 false},
        AreaCase{"back_only_uses_back_bits", 0x4 | 0x100 | 0x40 | 0x200, 0x2, false, {{0, 0, 1000, 1000}},
                 {{120, 0, 220, 100}}, 0, 100, 200, 0, 0, true},
        AreaCase{"back_only_without_k_only", 0x100 | 0x80, 0x2, false, {}, {{120, 0, 220, 100}}, 0, 0, 100, 200,
                 300, false},
        AreaCase{"back_page_of_duplex_job", 0x4 | 0x20 | 0x200, 0, true, {}, {}, 0, 0, 300, 0, 0, true}),
    kavritest::LabelName());

TEST(KPanelMarking, NullArgumentsAreIgnored)
{
    ImageDevice dev(0);
    dev.pdev->devmode.dwPrintAreaFlags = 0x4;
    ripDoKPanelGraphics(dev.pdev.get(), nullptr, 10, 0, 0);
    DWORD px = kBlack;
    ripDoKPanelGraphics(nullptr, &px, 1, 0, 0);
    EXPECT_EQ(px, kBlack);
}

TEST(KPanelMarking, RectanglesAtTheEndsOfThe32BitRange)
{
    // A user area can be given anywhere in 32 bits (a negative width wraps the right edge
    // round to the top). Its span on the line must come out whole, not wrapped.
    RipSpan spans[2];
    RECTL wide[1] = {{INT32_MIN, 0, INT32_MAX, 1011}};
    ASSERT_EQ(ripExtractRectData(spans, wide, 1, 2, 9), 1u);
    EXPECT_EQ(spans[0].lStart, 0);
    EXPECT_EQ(spans[0].lEnd, INT32_MAX - 2);
    RECTL far[1] = {{INT32_MAX - 1, 0, INT32_MAX, 1011}};
    ASSERT_EQ(ripExtractRectData(spans, far, 1, -5, 9), 1u);
    EXPECT_EQ(spans[0].lStart, INT32_MAX);
    EXPECT_EQ(spans[0].lEnd, INT32_MAX);

    struct Case {
        DWORD flags;
        RECTL rect;
        LONG left;
        bool marked;
    } cases[] = {
        {0x8, {INT32_MIN, 0, INT32_MAX, 1011}, 2, true},
        {0x10, {INT32_MIN, 0, INT32_MAX, 1011}, 2, false},
        {0x8, {INT32_MAX - 1, 0, INT32_MAX, 1011}, -5, false},
        {0x10, {INT32_MAX - 1, 0, INT32_MAX, 1011}, -5, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        ImageDevice dev(0);
        dev.pdev->devmode.dwPrintAreaFlags = c.flags;
        dev.pdev->rcImageablePx = {c.left, 2, 0, 0};
        dev.pdev->devmode.rcResinFront[1] = c.rect;
        std::vector<DWORD> px(300, kBlack);
        ripDoKPanelGraphics(dev.pdev.get(), px.data(), 300, 0, 7);
        for (DWORD i = 0; i < 300; i++)
            ASSERT_EQ(px[i], c.marked ? kMarkedBlack : kBlack) << i;
    }
}

// Level of each pixel of a CR80 line (margin 113) on a panel.
std::vector<DWORD> levels(const ImageDevice &dev, int panel)
{
    std::vector<DWORD> out;
    for (DWORD x = 0; x < kCr80Pixels; x++)
        out.push_back(dev.level(panel, kCr80Margin + x));
    return out;
}

std::vector<DWORD> levelsOf(DWORD rest, std::initializer_list<std::pair<DWORD, DWORD>> at)
{
    std::vector<DWORD> v(kCr80Pixels, rest);
    for (auto [x, level] : at)
        v[x] = level;
    return v;
}

/*
 * Line 0 of a YMCKO front, cold head, black text at pixels 100..103 on white.
 * K-panel only: the text turns white with the mark, so the inks are 0 and the
 * dye panels are blank. Resin K dot of the text: pixel 100 heat 5 (+5 for its
 * marked follower), pixels 101, 102 prev[16] = 5, + 5 = 10, pixel 103 heat 5
 * without a marked follower; cOriginalHeatLevel gives 15, 14, 14, 15 and no
 * held ink lifts them by 2, capped at 15. Every other dot: heat at most
 * prev[16] = 5, level 1.
 * Mark with the colour kept: the dye panels print the text (ink 255 and 248 on
 * a cold head, level 15), and the looked-ahead inks lower the K dots by one
 * where the follower is black: 14, 13, 13 and 15 before white.
 */
TEST(KPanelThroughTheKernel, FullCardTextGoesToTheKPanel)
{
    for (bool only : {true, false}) {
        SCOPED_TRACE(only ? "K-panel only" : "colour kept");
        ImageDevice dev(0);
        dev.pdev->devmode.dwPrintAreaFlags = 0x30704000 | 0x4 | (only ? 0x100 : 0);
        std::vector<DWORD> px(kCr80Pixels, kWhite);
        std::fill(px.begin() + 100, px.begin() + 104, kBlack);
        ASSERT_TRUE(dev.rasterize(px));
        for (DWORD x = 0; x < kCr80Pixels; x++)
            ASSERT_EQ(px[x], x >= 100 && x < 104 ? (only ? kKOnly : kMarkedBlack) : kWhite) << x;
        const DWORD dye = only ? 0 : 15;
        for (int p = 0; p < 3; p++)
            EXPECT_EQ(levels(dev, p), levelsOf(0, {{100, dye}, {101, dye}, {102, dye}, {103, dye}})) << p;
        if (only)
            EXPECT_EQ(levels(dev, 3), levelsOf(1, {{100, 15}, {101, 15}, {102, 15}, {103, 15}}));
        else
            EXPECT_EQ(levels(dev, 3), levelsOf(1, {{100, 14}, {101, 13}, {102, 13}, {103, 15}}));
    }
}

/*
 * Defined area [100, 200) with K-panel only on a black line: outside it the
 * pixels keep no mark and print as composite dye black (level 15; pixel 200
 * sees a cold neighbour, ink 255), inside the dye is blank. K dots: outside
 * level 1 (heat 0, or prev[16] = 5 right of the area, at most 13 with ink);
 * pixel 100 heat 5, pixels 101..198 heat 10: 15 and 14, lifted to 15; pixel 199
 * looks ahead to an unmarked black pixel: heat 5 without +5, 15 - 1 = 14.
 */
TEST(KPanelThroughTheKernel, DefinedAreaLeavesTheRestToTheDyePanels)
{
    ImageDevice dev(0);
    dev.pdev->devmode.dwPrintAreaFlags = 0x30704000 | 0x8 | 0x100;
    dev.pdev->devmode.rcResinFront[1] = {100, 0, 200, 1011};
    std::vector<DWORD> px(kCr80Pixels, kBlack);
    ASSERT_TRUE(dev.rasterize(px));
    std::vector<DWORD> dye(kCr80Pixels, 15), k(kCr80Pixels, 1);
    for (DWORD x = 100; x < 200; x++) {
        ASSERT_EQ(px[x], kKOnly) << x;
        dye[x] = 0;
        k[x] = 15;
    }
    k[199] = 14;
    EXPECT_EQ(px[99], kBlack);
    EXPECT_EQ(px[200], kBlack);
    for (int p = 0; p < 3; p++)
        EXPECT_EQ(levels(dev, p), dye) << p;
    EXPECT_EQ(levels(dev, 3), k);
}

TEST(KPanelThroughTheKernel, ClippedPixelsAreWhiteAndNeverMarked)
{
    ImageDevice dev(0);
    dev.pdev->devmode.dwPrintAreaFlags = 0x8000 | 0x100000 | 0x4;
    dev.pdev->devmode.rcOverlayFront[0] = {100, 0, 200, 1011};
    std::vector<DWORD> px(kCr80Pixels, kBlack);
    ASSERT_TRUE(dev.rasterize(px));
    for (DWORD x = 0; x < kCr80Pixels; x++)
        ASSERT_EQ(px[x], x >= 100 && x < 200 ? kMarkedBlack : kWhite) << x;
}

TEST(KPanelThroughTheKernel, OnlyTheFourColourPathsMark)
{
    struct Case {
        const char *name;
        LONG ribbon;
        bool split;
        DWORD pageCount;
        bool marks;
    } cases[] = {
        {"YMCKO", 0, false, 0, true},
        {"YMCFKO", -1, false, 0, true},
        {"YMCKO split front: three dye panels", 0, true, 0, false},
        {"YMCKO split back: resin", 0, true, 1, false},
        {"YMCKOK split front", 2, true, 0, true},
        {"YMCFKOK split front", -2, true, 2, true},
        {"K standard", 3, false, 0, false},
        {"BO", 8, false, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImageDevice dev(c.ribbon);
        DevMode &dm = dev.pdev->devmode;
        dm.dwPrintAreaFlags = 0x4 | 0x20;
        if (c.split) {
            dm.dmDuplex = 2;
            dm.dwFeatureFlags = 0x4;
        }
        dev.pdev->dwPageCount = c.pageCount;
        std::vector<DWORD> px(kCr80Pixels, kBlack);
        ASSERT_TRUE(dev.rasterize(px));
        EXPECT_EQ(px[0], c.marks ? kMarkedBlack : kBlack);
        EXPECT_EQ(px[kCr80Pixels - 1], c.marks ? kMarkedBlack : kBlack);
    }
}

// ---- The whole filter ----

// CR80 through the filter: 634 pixels a line from head position 115, 1011 lines. Pixels
// 0..268 are the low nibbles of data bytes 115..383, pixels 269..633 the high nibbles of
// bytes 0..364.
constexpr int kCardPixels = 634;
constexpr int kCardLines = 1011;
constexpr int kCardMargin = 115;

Bytes dataBytes(const std::vector<int> &lv)
{
    Bytes d(384, 0);
    for (int x = 0; x < kCardPixels; x++) {
        int p = kCardMargin + x;
        if (p < 384)
            d[(size_t)p] = (unsigned char)lv[(size_t)x];
        else
            d[(size_t)(p - 384)] |= (unsigned char)(lv[(size_t)x] << 4);
    }
    return d;
}


/*
 * A black bar over raster columns 266..271 (pixels 266..271) of a white CR80 card, the
 * front K-panel area the full card and K-panel only: the bar turns white with the mark, so
 * every ink is 0 and the yellow, magenta and cyan panels are blank and send no block.
 * The K panel carries the bar. Its six history cells all follow c' = (c >> 1) + 16 from 0:
 * 16, 24, 28, 30, 31, 31 ...; the white dots keep theirs at 0 and stay level 1 (their heat
 * is at most prev[31] = 15). With v the bar's cells before the line and v' after:
 *   pixel 266: cur[v] + fol[v] + 5,  pixels 267..270: prev[v'] + cur[v] + fol[v] + 5,
 *   pixel 271: prev[v'] + cur[v] (its follower is white)
 *   line 0: 5, 10, 5    -> 15, 14, 15 -> + 2 (no held ink), capped: 15 15 15 15 15 15
 *   line 1: 14, 23, 14  -> 13, 12, 13 -> 15 14 14 14 14 15
 *   line 2: 21, 33, 21  -> 12, 10, 12 -> 14 12 12 12 12 14
 *   line 3: 26, 40, 26  -> 11, 9, 11  -> 13 11 11 11 11 13
 *   line 4: 29, 44, 29, line 5 on: 30, 45, 30 -> the same as line 3.
 * So lines 3..1010 are equal: records of 256, 256, 256 and 240 lines after three single ones.
 */
TEST(KPanelThroughTheFilter, BlackBarInAFullCardAreaGoesToTheKPanelOnly)
{
    TempDir dir;
    KavriRasterPage bar;
    bar.bars.push_back({266, 272, 0, 0, 0});
    FilterRun run = runFilterOnPages(dir, {bar}, "KPanelAreaFront=FullCard KPanelOnlyFront=True");
    ASSERT_EQ(run.status, 0) << run.messages;
    std::vector<KavriPacket> p;
    ASSERT_TRUE(kavriReadPackets(run.out, p));

    const int barLevels[4][6] = {
        {15, 15, 15, 15, 15, 15}, {15, 14, 14, 14, 14, 15}, {14, 12, 12, 12, 12, 14}, {13, 11, 11, 11, 11, 13}};
    std::vector<Bytes> k;
    for (int y = 0; y < kCardLines; y++) {
        std::vector<int> lv(kCardPixels, 1);
        for (int i = 0; i < 6; i++)
            lv[(size_t)(266 + i)] = barLevels[std::min(y, 3)][i];
        k.push_back(dataBytes(lv));
    }
    // The default overlay: level 8 on every pixel of every line.
    std::vector<Bytes> overlay(kCardLines, dataBytes(std::vector<int>(kCardPixels, 8)));

    const std::vector<Bytes> expected = {Bytes(512, 0),
                                         cmd("XZ"),
                                         cmd("W"),
                                         cmd("J\x07\x26"),
                                         panelBlock("C3,10,0,0;", spooledRecords(k)),
                                         panelBlock("C4,11,0,0;", spooledRecords(overlay)),
                                         cmd("j")};
    ASSERT_EQ(p.size(), expected.size());
    for (size_t i = 0; i < p.size(); i++)
        EXPECT_EQ(p[i].body, expected[i]) << "packet " << i << ": " << kavriDescribePacket(p[i]);
    EXPECT_EQ(p[4].body.size(), cmd("C3,10,0,0;").size() + 7 * 476 + 4);
}

} // namespace
