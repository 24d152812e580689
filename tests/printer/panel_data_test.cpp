// Panel blocks of a side: which panels go out, their codes, heats, vertical
// start and half-panel end, and the file bytes between start and end of panel.

#include "tests/printer/card_fixture.h"

namespace {

class PanelData : public CardFixture {
protected:
    // Puts a recognisable payload into a spool file.
    Bytes Fill(DWORD file, const std::string &text)
    {
        Bytes b(text.begin(), text.end());
        DWORD n = 0;
        EXPECT_TRUE(OemFileWrite(File(file), b.data(), (DWORD)b.size(), &n));
        return b;
    }
};

TEST_F(PanelData, EmptyPanelsAreSkippedAndCodesFollowTheIndex)
{
    Build();
    Bytes y = Fill(0, "yellow"), c = Fill(2, "cyan");
    ASSERT_TRUE(OemSendColorPanelData(pdev, 0));
    EXPECT_EQ(out, PanelBlock("C0,26,0,0;", y) + PanelBlock("C2,26,0,0;", c));
    // One header per block: command, data and end of panel; the end has none of its own.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), Header(13 + 6 + 4));
}

TEST_F(PanelData, BackSideUsesTheFilesAfterTheFrontAndTheBackBlanks)
{
    dm().dmDuplex = 2;
    Build(); // front files 0..4 (Y M C K O), back files 5..9
    Fill(0, "front");
    Bytes m = Fill(6, "m"), c = Fill(7, "c"), k = Fill(8, "k");
    pdev->dwLeadingBlankBack[2] = 6;
    pdev->dwLeadingBlankFront[1] = 9; // not the back's
    ASSERT_TRUE(OemSendColorPanelData(pdev, 1));
    EXPECT_EQ(out, PanelBlock("C1,26,0,0;", m) + PanelBlock("C2,26,12,0;", c) + PanelBlock("C3,10,0,0;", k));
}

TEST_F(PanelData, FluorescentRibbonCodesAndHeats)
{
    dm().lRibbonType = -1;
    dm().lResinHeatFront[2] = 5;
    Build();
    Bytes all;
    const char *codes[] = {"C0,26,0,0;", "C1,26,0,0;", "C2,26,0,0;", "C6,15,0,0;", "C3,15,0,0;"};
    for (DWORD i = 0; i < 5; i++)
        all += PanelBlock(codes[i], Fill(i, std::string(1, (char)('0' + i))));
    ASSERT_TRUE(OemSendColorPanelData(pdev, 0));
    EXPECT_EQ(out, all);
}

TEST_F(PanelData, HalfPanelsEndAboveThePrintableHeight)
{
    dm().lRibbonType = 1;
    pdev->rcPrintablePx = {2, 2, 636, 1014}; // 1012 lines; a half panel is 300 x 1.34 = 402 lines
    Build();
    Bytes y = Fill(0, "y"), m = Fill(1, "m"), c = Fill(2, "c"), k = Fill(3, "k");
    pdev->dwLeadingBlankFront[0] = 3;   // 3 + 402 - 1012 = -607
    pdev->dwLeadingBlankFront[2] = 700; // 700 + 402 - 1012 = 90: reaches the bottom
    pdev->dwLeadingBlankFront[3] = 5;   // K is a full panel
    ASSERT_TRUE(OemSendColorPanelData(pdev, 0));
    EXPECT_EQ(out, PanelBlock("C0,26,6,-1214;", y) + PanelBlock("C1,26,0,-1220;", m) +
                       PanelBlock("C2,26,1400,0;", c) + PanelBlock("C3,10,10,0;", k));
}

TEST_F(PanelData, OffsetMovesEveryVerticalStart)
{
    dm().lOffsetHorizontal = -25;
    Build();
    Bytes y = Fill(0, "y");
    pdev->dwLeadingBlankFront[0] = 4;
    ASSERT_TRUE(OemSendColorPanelData(pdev, 0));
    EXPECT_EQ(out, PanelBlock("C0,26,58,0;", y));
}

TEST_F(PanelData, TooFewSpoolFilesWritesNothing)
{
    dm().dmDuplex = 2;
    Build();
    Fill(5, "y");
    pdev->spoolFiles.count = 8; // the back needs 5 + 4
    SetLastError(0);
    EXPECT_FALSE(OemSendColorPanelData(pdev, 1));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    EXPECT_TRUE(out.empty());
    pdev->spoolFiles.count = 10;
}

TEST_F(PanelData, PrintingDisabledSendsNoPanel)
{
    dm().dwFeatureFlags |= 0x40;
    Build();
    Fill(0, "y");
    EXPECT_TRUE(OemSendColorPanelData(pdev, 0));
    EXPECT_TRUE(out.empty());
}

TEST_F(PanelData, WriteFailureInsideABlockFails)
{
    Build();
    Fill(0, "y");
    Fill(1, "m");
    failAfterWrites = 2; // header and command of the first block
    SetLastError(0);
    EXPECT_FALSE(OemSendColorPanelData(pdev, 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_WRITE_FAULT);
    EXPECT_EQ(out, Header(13 + 1 + 4) + Cmd("C0,26,0,0;"));
}

} // namespace
