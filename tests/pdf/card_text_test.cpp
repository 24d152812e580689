// Pages' escape lines grouped into cards: which page gives which track, the
// sides' metadata, and the per-card line that names tracks but never their text.

#include <gtest/gtest.h>

#include "pdf/card_text.h"

namespace {

KavriEscapeLine line(const char32_t *text) { return {(char)text[1], text}; }

TEST(CardTexts, OneSidedCardsTakeTheirOwnPage)
{
    const std::vector<std::vector<KavriEscapeLine>> pages = {
        {line(U"~1%A?"), line(U"~2;1?")}, {}, {line(U"~3;3?"), line(U"~dthree")}};
    std::vector<std::string> notes;
    std::vector<KavriCardText> cards = kavriCardTexts(pages, 1, &notes);
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(cards[0].track[0], U"%A?");
    EXPECT_EQ(cards[0].track[1], U";1?");
    EXPECT_EQ(cards[0].trackPage[2], 0);
    EXPECT_EQ(kavriCardTracksInfo(cards[0]), "Card 1: document tracks 1 (3 characters), 2 (3 characters)");
    EXPECT_EQ(kavriCardTracksInfo(cards[1]), "Card 2: no document tracks");
    EXPECT_EQ(cards[2].firstPage, 3);
    EXPECT_EQ(cards[2].trackPage[2], 3);
    EXPECT_EQ(cards[2].metadata[0], std::vector<std::u32string>{U"~dthree"});
    EXPECT_EQ(kavriCardTracksInfo(cards[2]), "Card 3: document tracks 3 (3 characters)");
}

// Two-sided: a card's tracks come from either side, once; a repeat keeps the front's text
// and its note names pages and track only.
TEST(CardTexts, TwoSidedCardsTakeBothSides)
{
    const std::vector<std::vector<KavriEscapeLine>> pages = {
        {line(U"~1%FRONT?"), line(U"~dfront")}, {line(U"~2;2?"), line(U"~1%BACK?"), line(U"~dback")},
        {}, {line(U"~3;9?")},
        {line(U"~2")}};
    std::vector<std::string> notes;
    std::vector<KavriCardText> cards = kavriCardTexts(pages, 2, &notes);
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].pages, 2);
    EXPECT_EQ(cards[0].track[0], U"%FRONT?");
    EXPECT_EQ(cards[0].trackPage[0], 1);
    EXPECT_EQ(cards[0].track[1], U";2?");
    EXPECT_EQ(cards[0].trackPage[1], 2);
    EXPECT_EQ(cards[0].metadata[0], std::vector<std::u32string>{U"~dfront"});
    EXPECT_EQ(cards[0].metadata[1], std::vector<std::u32string>{U"~dback"});
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "Card 1: page 2 gives track 1 again; the text of page 1 is used");
    EXPECT_EQ(cards[1].firstPage, 3);
    EXPECT_EQ(cards[1].trackPage[2], 4);
    // The last card lacks its back; a selector without text gives it no track.
    EXPECT_EQ(cards[2].pages, 1);
    EXPECT_EQ(kavriCardTracksInfo(cards[2]), "Card 3: no document tracks");
}

} // namespace
