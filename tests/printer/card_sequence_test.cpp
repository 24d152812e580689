// The card command stream as a whole: the first card of a job with the
// default settings, later cards, two-sided cards and the simple commands.
// Expected streams are written out command by command.

#include <algorithm>

#include "tests/printer/card_fixture.h"

namespace {

class CardSequence : public CardFixture {
protected:
    // NUL block: a 512-byte packet of zeros, before the first card of a document.
    static Bytes Nuls() { return Packet(Bytes(512, 0)); }
    // Start of page, coercivity (high: W), start of graphics for YMCKO (type 7, heat 38).
    static Bytes CardStart() { return Packet(Cmd("XZ")) + Packet(Cmd("W")) + Packet(Cmd("J") + Bytes{0x07, 0x26}); }
    // The overlay of a side without print area: the whole imageable width at level 8 on
    // every one of the 1011 lines, four records of 255, 255, 255 and 242 repeats.
    Bytes Overlay(const std::string &start = "C4,11,0,0;") { return PanelBlock(start, Records(Full(8), kHeight)); }
    // The four image panels of a black YMCKO side: every line the same full line.
    Bytes BlackPanels(const std::string &start = "0,0;")
    {
        Bytes data = Records(Full(15), kHeight);
        return PanelBlock("C0,26," + start, data) + PanelBlock("C1,26," + start, data) +
               PanelBlock("C2,26," + start, data) + PanelBlock("C3,10," + start, data);
    }
    static Bytes EndOfPage() { return Packet(Cmd("j")); }
};

TEST_F(CardSequence, FirstWhiteCardIsOnlyItsFramingAndOverlay)
{
    Build();
    ASSERT_TRUE(Page(WhiteCard));
    // Blank panels leave their spool files empty and send nothing.
    EXPECT_EQ(out, Nuls() + CardStart() + Overlay() + EndOfPage());
}

TEST_F(CardSequence, FirstBlackCardSendsFourPanelsThenOverlay)
{
    Build();
    ASSERT_TRUE(Page(BlackCard));
    Bytes expected = Nuls() + CardStart() + BlackPanels() + Overlay() + EndOfPage();
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_EQ(out, expected);
    // Spot check of the first panel header: 13 command bytes + 4 records of 476 + 4.
    EXPECT_EQ(Bytes(out.begin() + 520 + 13 + 12 + 14, out.begin() + 520 + 13 + 12 + 14 + 8),
              (Bytes{0x1B, 0x5F, 0x30, 0x30, 0x00, 0x00, 0x07, 0x81}));
}

TEST_F(CardSequence, SecondPageOfTheJobHasNoNulBlock)
{
    Build();
    ASSERT_TRUE(Page(WhiteCard));
    out.clear();
    ASSERT_TRUE(Page(BlackCard));
    EXPECT_EQ(out, CardStart() + BlackPanels() + Overlay() + EndOfPage());
}

TEST_F(CardSequence, TwoSidedCardIsSentWhenItsBackEnds)
{
    dm().dmDuplex = 2;
    Build();
    ASSERT_TRUE(Page(BlackCard));
    EXPECT_TRUE(out.empty());
    // The back of the last card is blank, as the end of the document sends it.
    ASSERT_TRUE(Page(WhiteCard));
    EXPECT_EQ(out, CardStart() + BlackPanels() + Overlay() + Packet(Cmd("F")) + Overlay() + EndOfPage());
}

TEST_F(CardSequence, TwoSidedCardSendsTheBackPanelsAfterTheFlip)
{
    dm().dmDuplex = 2;
    Build();
    ASSERT_TRUE(Page(WhiteCard));
    ASSERT_TRUE(Page(BlackCard));
    EXPECT_EQ(out, CardStart() + Overlay() + Packet(Cmd("F")) + BlackPanels() + Overlay() + EndOfPage());
}

TEST_F(CardSequence, Cr79CardStartsWithR)
{
    dm().lCardSize = 1;
    Build();
    ASSERT_TRUE(Page(WhiteCard));
    Bytes start = Packet(Cmd("R") + Cmd("XZ"));
    ASSERT_EQ(start.size(), 8u + 9u);
    EXPECT_EQ(Bytes(out.begin() + 520, out.begin() + 520 + 17), start);
}

TEST_F(CardSequence, OffsetsPacketAndShiftedPanels)
{
    struct Case {
        LONG offset;
        std::string o, panel, overlay;
    } cases[] = {
        {-25, "0100", "50,0;", "C4,11,100,0;"},
        {100, "-0400", "-200,0;", "C4,11,-400,0;"},
        {3000, "-9999", "-6000,0;", "C4,11,-12000,0;"}, // beyond four digits: the largest shift
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        Reset();
        dm().lOffsetHorizontal = c.offset;
        Build();
        ASSERT_TRUE(Page(BlackCard));
        Bytes offsets = Packet(Cmd("O" + c.o) + Cmd("o" + c.o));
        Bytes expected = Nuls() + Packet(Cmd("XZ")) + Packet(Cmd("W")) + offsets + Packet(Cmd("J") + Bytes{0x07, 0x26}) +
                         BlackPanels(c.panel) + Overlay(c.overlay) + EndOfPage();
        ASSERT_EQ(out.size(), expected.size());
        auto diff = std::mismatch(out.begin(), out.end(), expected.begin());
        EXPECT_EQ(diff.first - out.begin(), (long)out.size());
    }
}

TEST_F(CardSequence, OffsetsOfMinus25IsOne16BytePacket)
{
    dm().lOffsetHorizontal = -25;
    Build();
    out.clear();
    ASSERT_TRUE(OemSendOffsets(pdev));
    EXPECT_EQ(out, (Bytes{0x1B, 0x5F, 0x30, 0x30, 0, 0, 0, 16, 0x1B, 0, 2, 'O', '0', '1', '0', '0', 0x1B, 0, 2, 'o', '0',
                          '1', '0', '0'}));
}

TEST_F(CardSequence, PrintingDisabledEndsAfterTheMagneticBlock)
{
    dm().dwFeatureFlags |= 0x40;
    Build();
    ASSERT_TRUE(Page(BlackCard));
    EXPECT_EQ(out, Nuls() + Packet(Cmd("XZ")) + Packet(Cmd("W")) + Packet(Cmd("i") + Cmd("e")));
}

TEST_F(CardSequence, LowCoercivitySendsSmallW)
{
    dm().dwFeatureFlags |= 0x80;
    Build();
    ASSERT_TRUE(Page(WhiteCard));
    EXPECT_EQ(Bytes(out.begin() + 520 + 13, out.begin() + 520 + 25), Packet(Cmd("w")));
}

TEST_F(CardSequence, KOnlyRibbonHasTypeOneHeat7FAndNoOverlay)
{
    dm().lRibbonType = 3; // K standard: resin heat 20 + 10
    Build();
    ASSERT_TRUE(Page(BlackCard));
    EXPECT_EQ(out, Nuls() + Packet(Cmd("XZ")) + Packet(Cmd("W")) + Packet(Cmd("J") + Bytes{0x01, 0x7F}) +
                       PanelBlock("C3,30,0,0;", Records(Full(15), kHeight)) + EndOfPage());
}

TEST_F(CardSequence, CopiesRepeatTheCardAndNoneLeavesTheNulBlock)
{
    Build();
    dm().dmCopies = 2;
    ASSERT_TRUE(Page(WhiteCard));
    Bytes card = CardStart() + Overlay() + EndOfPage();
    EXPECT_EQ(out, Nuls() + card + card);

    out.clear();
    pdev->dwPageCount = 0;
    dm().dmCopies = 0;
    ASSERT_TRUE(Page(WhiteCard));
    EXPECT_EQ(out, Nuls());
}

TEST_F(CardSequence, WriteFailureStopsTheCard)
{
    Build();
    failAfterWrites = 13; // header + 11 pieces of the NUL block, then the start-of-page header
    SetLastError(0);
    EXPECT_FALSE(Page(BlackCard));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_WRITE_FAULT);
    EXPECT_EQ(out, Nuls() + Header(5));
    EXPECT_EQ(pdev->dwPageCount, 0u);
}

TEST_F(CardSequence, NulBlockIsWrittenInPiecesOfAtMost50)
{
    Build();
    ASSERT_TRUE(OemSendPortInitNulls(pdev));
    std::vector<unsigned long> pieces = {8, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 12};
    EXPECT_EQ(writes, pieces);
}

TEST_F(CardSequence, UnknownRibbonFailsStartOfGraphics)
{
    Build();
    dm().lRibbonType = 42;
    SetLastError(0);
    EXPECT_FALSE(OemSendStartofGraphics(pdev));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    EXPECT_TRUE(out.empty());
}

TEST_F(CardSequence, TransferImageChecksTheSpoolFamily)
{
    dm().dmDuplex = 2;
    Build(); // 10 files: 5 front, 5 back
    EXPECT_TRUE(OemSendTransferImage(pdev, 0));
    EXPECT_TRUE(OemSendTransferImage(pdev, 1));
    pdev->spoolFiles.count = 8; // front 5 + back 4 spooled panels need 9
    SetLastError(0);
    EXPECT_FALSE(OemSendTransferImage(pdev, 1));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    pdev->spoolFiles.count = 10;
}

} // namespace
