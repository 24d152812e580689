// The overlay spool file of a side, built from the print-area settings.

#include "rip/image/overlay.h"
#include "tests/printer/card_fixture.h"

namespace {

class Overlay : public CardFixture {
protected:
    // Front: overlay bit 0x200000 with the defined (0x8000) or undefined (0x10000) area.
    void Area(DWORD mode, const RECTL &rc, bool back = false)
    {
        dm().dwPrintAreaFlags = back ? (mode << 8) | 0x20000000 : mode | 0x200000;
        (back ? dm().rcOverlayBack : dm().rcOverlayFront)[0] = rc;
    }
    Bytes Zero() { return Bytes(384, 0); }
    // Head positions of overlay columns [a, b).
    long At(long c) { return Margin() + c; }
};

TEST_F(Overlay, WholeAreaWithoutPrintArea)
{
    Build();
    OemFile *f = ripOverlayData(pdev, 0);
    ASSERT_EQ(f, File(4)); // after the four image panels of the front
    // 1011 lines: repeat counts 255, 255, 255 and 242.
    EXPECT_EQ(FileBytes(4), Record(Full(8), 255) + Record(Full(8), 255) + Record(Full(8), 255) + Record(Full(8), 242));
}

TEST_F(Overlay, DefinedAreaCoversOnlyTheRectangle)
{
    Area(0x8000, {50, 100, 150, 200});
    Build();
    ASSERT_TRUE(ripOverlayData(pdev, 0));
    // Lines 0..99 blank base, 100..199 level 8 on columns 50..149, 200..1010 (811 lines) blank base.
    Bytes expected = Record(Zero(), 99) + Record(DataLine(8, At(50), At(150)), 99) + Records(Zero(), 811);
    EXPECT_EQ(FileBytes(4), expected);
}

TEST_F(Overlay, UndefinedAreaLeavesTheRectangleOut)
{
    Area(0x10000, {50, 100, 150, 200});
    Build();
    ASSERT_TRUE(ripOverlayData(pdev, 0));
    Bytes hole = Paint(Full(8), 0, At(50), At(150));
    EXPECT_EQ(FileBytes(4), Record(Full(8), 99) + Record(hole, 99) + Records(Full(8), 811));
}

TEST_F(Overlay, RectanglesChangingLineByLineEndTheRepeat)
{
    Area(0x8000, {0, 0, 10, 2});
    dm().rcOverlayFront[1] = {0, 1, 20, 3}; // line 0: [0,10); lines 1, 2: [0,20); then none
    Build();
    ASSERT_TRUE(ripOverlayData(pdev, 0));
    Bytes expected = Record(DataLine(8, At(0), At(10)), 0) + Record(DataLine(8, At(0), At(20)), 1) +
                     Records(Zero(), kHeight - 3);
    EXPECT_EQ(FileBytes(4), expected);
}

TEST_F(Overlay, OverlayBitClearCoversTheWholeArea)
{
    Area(0x8000, {50, 100, 150, 200});
    dm().dwPrintAreaFlags &= ~0x200000u;
    Build();
    ASSERT_TRUE(ripOverlayData(pdev, 0));
    EXPECT_EQ(FileBytes(4), Records(Full(8), kHeight));
}

TEST_F(Overlay, BackSideUsesItsFileAndRectangles)
{
    dm().dmDuplex = 2;
    Area(0x8000, {0, 0, 5, 1011}, true);
    Build();
    OemFile *f = ripOverlayData(pdev, 1);
    ASSERT_EQ(f, File(9)); // front Y M C K O, back Y M C K, then the back overlay
    EXPECT_EQ(FileBytes(9), Records(DataLine(8, At(0), At(5)), kHeight));
    EXPECT_EQ(OemFileGetSize(File(4)), 0u);
}

TEST_F(Overlay, FileWithDataIsReturnedUnchanged)
{
    Build();
    DWORD n = 0;
    ASSERT_TRUE(OemFileWrite(File(4), "kept", 4, &n));
    EXPECT_EQ(ripOverlayData(pdev, 0), File(4));
    EXPECT_EQ(FileBytes(4), (Bytes{'k', 'e', 'p', 't'}));
}

TEST_F(Overlay, BadSideOrIndexFails)
{
    Build();
    SetLastError(0);
    EXPECT_EQ(ripOverlayData(pdev, 2), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    pdev->spoolFiles.count = 4; // the front overlay is file 4
    SetLastError(0);
    EXPECT_EQ(ripOverlayData(pdev, 0), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    pdev->spoolFiles.count = 5;
}

} // namespace
