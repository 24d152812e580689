// Copies of a card (dmCopies): the whole card sequence again from the same spool files, for
// two-sided cards and the split-ribbon finishing too.

#include "tests/printer/card_fixture.h"

namespace {

class CardCopies : public CardFixture {
protected:
    Bytes Panel(const std::string &start) { return PanelBlock(start, Records(Full(15), kHeight)); }
    // The overlay of a side without print area: level 8 on the whole imageable area.
    Bytes Overlay() { return PanelBlock("C4,11,0,0;", Records(Full(8), kHeight)); }
    static Bytes Start() { return Packet(Cmd("XZ")) + Packet(Cmd("W")) + Packet(Cmd("J") + Bytes{0x07, 0x26}); }
};

TEST_F(CardCopies, TwoSidedSplitCardIsRepeatedWhole)
{
    dm().dmDuplex = 2;
    dm().dwFeatureFlags |= 0x4;
    dm().dwPageFlags &= ~0x20000000u; // front overlay only: laid after the second flip
    dm().dmCopies = 2;
    Build();
    pdev->dwPageCount = 2; // a later card: no NUL block
    ASSERT_TRUE(Page(BlackCard));
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(Page(BlackCard));
    // The overlay is built once and sent from its file for both copies.
    const Bytes card = Start() + Panel("C0,26,0,0;") + Panel("C1,26,0,0;") + Panel("C2,26,0,0;") +
                       Packet(Cmd("F")) + Panel("C3,10,0,0;") + Packet(Cmd("F")) + Overlay() + Packet(Cmd("j"));
    EXPECT_EQ(out, card + card);
}

TEST_F(CardCopies, TwoSidedCardWithBothOverlays)
{
    dm().dmDuplex = 2;
    dm().dmCopies = 3;
    Build();
    pdev->dwPageCount = 2;
    ASSERT_TRUE(Page(WhiteCard));
    ASSERT_TRUE(Page(BlackCard));
    const Bytes back = Panel("C0,26,0,0;") + Panel("C1,26,0,0;") + Panel("C2,26,0,0;") + Panel("C3,10,0,0;");
    const Bytes card = Start() + Overlay() + Packet(Cmd("F")) + back + Overlay() + Packet(Cmd("j"));
    EXPECT_EQ(out, card + card + card);
}

} // namespace
