// Overlay blocks and the split-ribbon finishing in the card stream.

#include "tests/printer/card_fixture.h"

namespace {

// Expected streams are sums of these blocks, so comparing one with out checks the order of panels,
// flips and overlays as well as their bytes.
class OverlayFinish : public CardFixture {
protected:
    // Three separate packets open a card. 0x26 is 38, the print heat the ribbon tests expect for
    // ribbons with dye panels; type follows the ribbon, 7 for code 0 and 8 for code 2.
    static Bytes Start(BYTE type) { return Packet(Cmd("XZ")) + Packet(Cmd("W")) + Packet(Cmd("J") + Bytes{type, 0x26}); }
    Bytes Panel(const std::string &start) { return PanelBlock(start, Records(Full(15), kHeight)); }
    // The overlay of a side without print area: level 8 on the whole imageable area.
    Bytes Overlay() { return PanelBlock("C4,11,0,0;", Records(Full(8), kHeight)); }
    static Bytes Flip() { return Packet(Cmd("F")); }
    static Bytes End() { return Packet(Cmd("j")); }

    // A two-sided black card: front page, then back page; the stream of the back.
    Bytes TwoSided()
    {
        pdev->dwPageCount = 2; // a later card of the document: no NUL block
        EXPECT_TRUE(Page(BlackCard));
        // The front page alone must write nothing: the card goes out as a whole once the back page
        // is printed, so the returned stream holds both sides.
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(Page(BlackCard));
        return out;
    }
};

TEST_F(OverlayFinish, OneSidedCardEndsWithItsOverlay)
{
    // The job's value is added to a base of 11, so the overlay block below carries 11 - 3 = 8.
    dm().lOverlayHeat = -3;
    Build();
    pdev->dwPageCount = 2;
    ASSERT_TRUE(Page(BlackCard));
    EXPECT_EQ(out, Start(7) + Panel("C0,26,0,0;") + Panel("C1,26,0,0;") + Panel("C2,26,0,0;") + Panel("C3,10,0,0;") +
                       PanelBlock("C4,8,0,0;", Records(Full(8), kHeight)) + End());
}

TEST_F(OverlayFinish, KOnlyRibbonsSendNoOverlay)
{
    for (LONG ribbon : {3, 4, 5, 6}) {
        SCOPED_TRACE(ribbon);
        // Starts from a fresh record, so the previous ribbon leaves nothing behind.
        Reset();
        dm().lRibbonType = ribbon;
        Build();
        // Having no overlay panel counts as success, not as an error.
        EXPECT_TRUE(OemSendOverlay(pdev, 0));
        EXPECT_TRUE(out.empty());
    }
}

TEST_F(OverlayFinish, BackWithoutOverlayEndsWithItsLastPanel)
{
    dm().dmDuplex = 2;
    // Clears the back's overlay bit; the front keeps its overlay.
    dm().dwPageFlags &= ~0x20000000u;
    Build();
    Bytes panels = Panel("C0,26,0,0;") + Panel("C1,26,0,0;") + Panel("C2,26,0,0;") + Panel("C3,10,0,0;");
    EXPECT_EQ(TwoSided(), Start(7) + panels + Overlay() + Flip() + panels + End());
}

TEST_F(OverlayFinish, SplitRibbonWithFrontOverlayOnlyLaysItLast)
{
    dm().dmDuplex = 2;
    // With two-sided printing this bit splits the ribbon: Y, M and C go to the front and K to the
    // back.
    dm().dwFeatureFlags |= 0x4;
    dm().dwPageFlags &= ~0x20000000u;
    Build();
    // Front Y M C; flip; back K (resin heat of index 2 + 10); flip; front overlay; end.
    EXPECT_EQ(TwoSided(), Start(7) + Panel("C0,26,0,0;") + Panel("C1,26,0,0;") + Panel("C2,26,0,0;") + Flip() +
                              Panel("C3,10,0,0;") + Flip() + Overlay() + End());
}

TEST_F(OverlayFinish, SplitRibbonWithBothOverlaysKeepsTheOrder)
{
    dm().dmDuplex = 2;
    dm().dwFeatureFlags |= 0x4;
    Build();
    // When the back has an overlay too, the front's overlay goes before the single flip, so the
    // card is not turned again.
    EXPECT_EQ(TwoSided(), Start(7) + Panel("C0,26,0,0;") + Panel("C1,26,0,0;") + Panel("C2,26,0,0;") + Overlay() +
                              Flip() + Panel("C3,10,0,0;") + Overlay() + End());
}

TEST_F(OverlayFinish, SplitYmckokOrOneSidedSplitHasNoSecondFlip)
{
    dm().dmDuplex = 2;
    dm().dwFeatureFlags |= 0x4;
    dm().dwPageFlags &= ~0x20000000u;
    dm().lRibbonType = 2; // YMCKOK: the back has a K of its own
    Build();
    // Ribbon 2 keeps its K on the front even when split, so the front has four panels and its
    // overlay can follow at once.
    Bytes front = Panel("C0,26,0,0;") + Panel("C1,26,0,0;") + Panel("C2,26,0,0;") + Panel("C3,10,0,0;");
    EXPECT_EQ(TwoSided(), Start(8) + front + Overlay() + Flip() + Panel("C3,10,0,0;") + End());

    // Drops the two-sided setting, the ribbon and the cleared overlay bit from the first half of
    // the test.
    Reset();
    dm().dwFeatureFlags |= 0x4; // split without two-sided printing is no split
    Build();
    pdev->dwPageCount = 2;
    ASSERT_TRUE(Page(BlackCard));
    EXPECT_EQ(out, Start(7) + front + Overlay() + End());
}

TEST_F(OverlayFinish, SpecialOrderNeedsEveryCondition)
{
    dm().dmDuplex = 2;
    dm().dwFeatureFlags |= 0x4;
    dm().dwPageFlags &= ~0x20000000u;
    Build();
    // The starting record must qualify, otherwise the cases below would pass without showing which
    // condition matters.
    EXPECT_TRUE(OemSpecialCMYKORequired(pdev));
    struct Case {
        const char *what;
        std::function<void(DevMode &)> change;
    } cases[] = {
        {"ribbon YMCKOK", [](DevMode &d) { d.lRibbonType = 2; }},
        {"unknown ribbon", [](DevMode &d) { d.lRibbonType = -99; }},
        {"no split", [](DevMode &d) { d.dwFeatureFlags &= ~0x4u; }},
        {"one side", [](DevMode &d) { d.dmDuplex = 1; }},
        {"no front overlay", [](DevMode &d) { d.dwPageFlags &= ~0x400u; }},
        {"back overlay", [](DevMode &d) { d.dwPageFlags |= 0x20000000u; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes one setting of the qualifying record, and the copy undoes it before
        // the next.
        DevMode saved = dm();
        c.change(dm());
        EXPECT_FALSE(OemSpecialCMYKORequired(pdev));
        dm() = saved;
    }
    // The fluorescent ribbon -1 qualifies as well, because its split front also has no K.
    dm().lRibbonType = -1;
    EXPECT_TRUE(OemSpecialCMYKORequired(pdev));
}

TEST_F(OverlayFinish, StepsAndSidesOutOfRange)
{
    Build();
    EXPECT_EQ(OemSendLaminationData(pdev, 0), 0);
    EXPECT_EQ(OemSendLaminationData(pdev, 1), 1);
    EXPECT_EQ(OemSendLaminationData(pdev, 2), 0);
    EXPECT_EQ(OemSendLaminationData(pdev, 3), 0);
    // Cleared first, so an error left by an earlier call cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(OemSendLaminationData(pdev, 4), -1);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    SetLastError(0);
    EXPECT_FALSE(OemSendOverlay(pdev, 4));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    EXPECT_TRUE(out.empty());
}

TEST_F(OverlayFinish, OverlayWithoutItsFileFailsTheCard)
{
    Build();
    pdev->dwPageCount = 2;
    StartPage();
    // A count of 4 leaves files 0 to 3 valid, so the lookup of the overlay's file fails.
    pdev->spoolFiles.count = 4; // the overlay's file 4 is missing
    ASSERT_TRUE(OemCompressFinalize(pdev));
    EXPECT_FALSE(OemSendPage(&so));
    // The start packets are already out when the missing file is noticed, and no end command
    // follows them.
    EXPECT_EQ(out, Start(7));
    // Gives the record its true count back before the fixture takes it down.
    pdev->spoolFiles.count = 5;
}

} // namespace
