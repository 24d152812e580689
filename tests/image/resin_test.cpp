// Resin kernels: the clustered threshold matrix, ordered dither, error
// diffusion, heat modes and the ramp of the first lines.
#include "tests/image/image_fixture.h"

using namespace imagetest;

namespace {

const BYTE kMatrix[16][16] = {
    {1, 17, 129, 145, 5, 21, 133, 149, 3, 19, 131, 147, 7, 23, 135, 151},
    {33, 49, 161, 177, 37, 53, 165, 181, 35, 51, 163, 179, 39, 55, 167, 183},
    {65, 81, 193, 209, 69, 85, 197, 213, 67, 83, 195, 211, 71, 87, 199, 215},
    {97, 113, 225, 241, 101, 117, 229, 245, 99, 115, 227, 243, 103, 119, 231, 247},
    {137, 153, 9, 25, 141, 157, 13, 29, 139, 155, 11, 27, 143, 159, 15, 31},
    {169, 185, 41, 57, 173, 189, 45, 61, 171, 187, 43, 59, 175, 191, 47, 63},
    {201, 217, 73, 89, 205, 221, 77, 93, 203, 219, 75, 91, 207, 223, 79, 95},
    {233, 249, 105, 121, 237, 253, 109, 125, 235, 251, 107, 123, 239, 255, 111, 127},
    {4, 20, 132, 148, 8, 24, 136, 152, 2, 18, 130, 146, 6, 22, 134, 150},
    {36, 52, 164, 180, 40, 56, 168, 184, 34, 50, 162, 178, 38, 54, 166, 182},
    {68, 84, 196, 212, 72, 88, 200, 216, 66, 82, 194, 210, 70, 86, 198, 214},
    {100, 116, 228, 244, 104, 120, 232, 248, 98, 114, 226, 242, 102, 118, 230, 246},
    {140, 156, 12, 28, 144, 160, 16, 32, 138, 154, 10, 26, 142, 158, 14, 30},
    {172, 188, 44, 60, 176, 192, 48, 64, 170, 186, 42, 58, 174, 190, 46, 62},
    {204, 220, 76, 92, 208, 224, 80, 96, 202, 218, 74, 90, 206, 222, 78, 94},
    {236, 252, 108, 124, 240, 255, 112, 128, 234, 250, 106, 122, 238, 254, 110, 126},
};

TEST(ThresholdMatrix, ClustersFillRowByRow)
{
    std::vector<BYTE> m(256);
    EXPECT_TRUE(OemDithrTblGetDataODT(m.data()));
    for (int r = 0; r < 16; r++)
        for (int c = 0; c < 16; c++)
            ASSERT_EQ(m[r * 16 + c], kMatrix[r][c]) << r << " " << c;
}

TEST(ResinOrdered, WhiteLineOnAColdHead)
{
    for (LONG ribbon : {3, 4, 5, 6, 7, 9}) {
        SCOPED_TRACE(ribbon);
        ImageDevice dev(ribbon);
        std::vector<DWORD> px(kCr80Pixels, kWhite);
        ripResin1ColorOrdered(dev.pdev.get(), px.data(), kCr80Pixels, kCr80Margin, 0, 0);
        EXPECT_EQ(dev.length(0), 386u);
        EXPECT_EQ(dataOf(dev, 0), cr80Panel(ribbon == 3 ? 0 : 1));
        for (int k = 0; k < 700; k++)
            ASSERT_EQ(dev.historyRow(0)[k], 0) << k;
    }
}

TEST(ResinOrdered, BlackLinesBuildTheHistoryOverTheRamp)
{
    // K premium, mode A.  Line 0: heat ((0 + 16 + 0) >> 1 + 0) >> 1 = 4 (0 on the last pixel): 15.
    // Each line a cell becomes (cell >> 1) + ramp: 0, 2, 5, 8, 12, 16, 20, 24, 28, 30.
    ImageDevice dev(4);
    const BYTE cells[10] = {0, 2, 5, 8, 12, 16, 20, 24, 28, 30};
    for (DWORD line = 0; line < 10; line++) {
        SCOPED_TRACE(line);
        std::vector<DWORD> px(kCr80Pixels, kBlack);
        ripResin1ColorOrdered(dev.pdev.get(), px.data(), kCr80Pixels, kCr80Margin, 0, line);
        if (line == 0) {
            EXPECT_EQ(dataOf(dev, 0), cr80Panel(15));
        }
        // Line 9, cells 28 before: pixel 0 ((14 + 16 + 0) >> 1 + 28) >> 1 = 21 (level 12), the middle
        // ((14 + 16 + 30) >> 1 + 28) >> 1 = 29 (11), the last ((0 + 0 + 30) >> 1 + 28) >> 1 = 21 (12).
        if (line == 9) {
            EXPECT_EQ(dataOf(dev, 0), cr80Panel(11, 12, 12));
        }
        EXPECT_EQ(dev.historyRow(0)[1], cells[line]);
        EXPECT_EQ(dev.historyRow(0)[300], cells[line]);
        EXPECT_EQ(dev.historyRow(0)[634], cells[line]);
        EXPECT_EQ(dev.historyRow(0)[635], 0);
    }
}

TEST(ResinOrdered, ThresholdByLineAndHeadPosition)
{
    // Mid grey (ink 128) is on where the threshold is at most 128.  The colour ribbons keep
    // the matrix behind the dye dither table.
    struct Case {
        LONG ribbon;
        DWORD margin, line;
    } cases[] = {{4, 0, 0}, {4, 3, 0}, {4, 0, 17}, {0, 5, 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ribbon * 1000 + c.margin * 100 + c.line);
        ImageDevice dev(c.ribbon);
        std::vector<DWORD> px(40, rgb(127, 127, 127));
        ripResin1ColorOrdered(dev.pdev.get(), px.data(), 40, c.margin, 0, c.line);
        for (DWORD x = 0; x < 40; x++) {
            bool on = kMatrix[c.line & 15][(c.margin + x) & 15] <= 128;
            DWORD level = dev.level(0, c.margin + x);
            ASSERT_EQ(level >= 8, on) << x << " level " << level;
        }
    }
}

TEST(ResinOrdered, RibbonsWithoutATableGiveNoLine)
{
    for (LONG ribbon : {8, 10, -3}) {
        ImageDevice dev(ribbon);
        std::vector<DWORD> px(10, kBlack);
        ripResin1ColorOrdered(dev.pdev.get(), px.data(), 10, 0, 0, 0);
        EXPECT_EQ(dev.length(0), 0u);
        EXPECT_EQ(dev.line(0)[5], kSentinel);
    }
}

TEST(ResinErrDiff, FirstLineOfConstantMidGrey)
{
    // Ink 128, K standard (mode A).  Pixel 0: t = 128, on, error -127: A[1] = -889, A[2] = -635.
    // Pixel 1: t = 128 - 889/48 = 110, off; A[2] = -635 + 770 = 135.  Pixel 2: t = 128 + 2, on.
    // Levels: pixel 0 next-on test 128 - 18 fails, heat 0: 15; pixel 1 off, its own test
    // 128 + 135/48 passes, heat ((0 + 16 + 0) >> 1) >> 1 = 4 <= 9: 1; pixel 2 on, A[3] = 550 - 875,
    // 128 - 6 fails: heat 0: 15.
    ImageDevice dev(3, 1);
    dev.setMargin(0);
    std::vector<DWORD> px(3, rgb(127, 127, 127));
    ripResin1ColorErrDiff(dev.pdev.get(), px.data(), 3, 0, 0, 0);
    EXPECT_EQ(dev.length(0), 386u);
    EXPECT_EQ(dev.level(0, 0), 15u);
    EXPECT_EQ(dev.level(0, 1), 1u);
    EXPECT_EQ(dev.level(0, 2), 15u);
    // Pixel 0's entries after the line: A = -889 + 5*110 + 3*(-125), B = -635 + 3*110 - 125.
    SHORT *a = dev.errorRow(0), *b = dev.errorRow(1);
    EXPECT_EQ(a[2], -714);
    EXPECT_EQ(b[2], -430);
    // The left guards take the spill: A[-2] = 3*(-127), A[-1] = 5*(-127) + 3*110.
    EXPECT_EQ(a[0], -381);
    EXPECT_EQ(a[1], -305);
}

TEST(ResinErrDiff, ConstantGreyAlternatesOnACR80Line)
{
    // The negative error of an on dot turns its neighbour off: no two neighbours are both
    // on at the start of the line, and about half the dots print.
    ImageDevice dev(4, 1);
    std::vector<DWORD> px(kCr80Pixels, rgb(127, 127, 127));
    ripResin1ColorErrDiff(dev.pdev.get(), px.data(), kCr80Pixels, kCr80Margin, 0, 0);
    DWORD on = 0;
    for (DWORD x = 0; x < kCr80Pixels; x++)
        on += dev.level(0, kCr80Margin + x) >= 8;
    EXPECT_GT(on, 280u);
    EXPECT_LT(on, 354u);
    EXPECT_GE(dev.level(0, kCr80Margin), 8u);
    EXPECT_LE(dev.level(0, kCr80Margin + 1), 1u);
}

TEST(ResinErrDiff, WhiteAndBlackLines)
{
    for (LONG ribbon : {3, 4, 5, 6, 7, 0}) {
        SCOPED_TRACE(ribbon);
        ImageDevice white(ribbon, 1);
        std::vector<DWORD> w(kCr80Pixels, kWhite);
        ripResin1ColorErrDiff(white.pdev.get(), w.data(), kCr80Pixels, kCr80Margin, 0, 0);
        EXPECT_EQ(dataOf(white, 0), cr80Panel(1));

        // All on with no error: heat 4 (mode A) or 5 (mode S, metallic) and 0 on the last pixel.
        ImageDevice black(ribbon, 1);
        std::vector<DWORD> k(kCr80Pixels, kBlack);
        ripResin1ColorErrDiff(black.pdev.get(), k.data(), kCr80Pixels, kCr80Margin, 0, 0);
        DWORD mid = ribbon == 5 ? 14 : 15; // cNewHeatLevelClrErr[4] = 14
        EXPECT_EQ(dataOf(black, 0), cr80Panel(mid, mid, 15));
    }
}

TEST(ResinErrDiff, NoErrorRowsGiveNoLine)
{
    ImageDevice dev(3, 1);
    dev.pdev->errorDifBufs = {0, 0, nullptr};
    std::vector<DWORD> px(10, kBlack);
    SetLastError(0);
    ripResin1ColorErrDiff(dev.pdev.get(), px.data(), 10, 0, 0, 0);
    EXPECT_EQ(dev.length(0), 0u);
    EXPECT_EQ(GetLastError(), 13u);
}

} // namespace
