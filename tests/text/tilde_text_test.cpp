// The tilde escape parser: selectors, routing, state across calls and lines, results.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rip/api/kavririp.h"
#include "rip/text/tilde_text.h"
#include "tests/support/param_case.h"
#include "tests/text/text_fixture.h"

namespace {

// Feeds texts to the tilde parser and checks what it returns, where the characters land and which
// state stays open for the next call. In these tests a positive result counts the characters
// taken, 0 means a tilde was followed by something that is no selector, and -1 means the text was
// not taken as escape text. The state lives in the device record, so a selector from one call
// routes the text of the next. The last tests reach the same parser through DrvTextOut and the
// magnetic-encoding call.
LONG Parse(TextDevice &d, const std::wstring &text, FLONG accel = 0)
{
    STROBJ so = TextObject(text, accel);
    return OemTildeDoTextOut(d.pdev, &so, nullptr);
}

// One call sequence on a fresh device and what it leaves behind.
struct ParseCase {
    const char *name;
    std::vector<std::wstring> texts;
    // One result for each entry of texts, in the same order.
    std::vector<LONG> results;
    std::string track1, track2, track3;
    std::wstring metadata;
    DWORD active;
    // Compared only when active is not 0; the closed cases leave it 0 as a filler.
    DWORD selector;
};

// Found by gtest through the argument's type. The closing brace is written when the temporary
// CaseLine ends with the statement.
void PrintTo(const ParseCase &c, std::ostream *os)
{
    kavritest::CaseLine(os, c.name)("texts", c.texts)("results", c.results)
        ("track1", c.track1)("track2", c.track2)("track3", c.track3)("metadata", c.metadata)
        ("active", c.active)("selector", (wchar_t)c.selector);
}

// Text after a track selector goes to that track without the selector, while metadata keeps its
// "~d" and everything after it, later selectors included. For "~3" then "X~dHELLO", X goes to
// track 3, "~dHELLO" to the metadata, and all 8 characters count as taken. A second "~d" is
// appended like other text, which gives "~dOLD~1~dNEW". In "~1A~Q" the first 3 characters are
// taken, then the non-selector closes the escape.
const ParseCase kParseCases[] = {
    {"selector then text", {L"~1", L"%ABC?"}, {2, 5}, "%ABC?", "", "", L"", 1, L'1'},
    {"not escape text", {L"AB"}, {-1}, "", "", "", L"", 0, 0},
    {"three tracks in turn", {L"~1", L"A", L"~2", L"B", L"~3", L"C"}, {2, 1, 2, 1, 2, 1}, "A", "B", "C", L"", 1, L'3'},
    {"metadata inside a track text", {L"~3", L"X~dHELLO"}, {2, 8}, "", "", "X", L"~dHELLO", 1, L'd'},
    {"lone tilde then selector", {L"~", L"1X"}, {1, 2}, "X", "", "", L"", 1, L'1'},
    {"metadata swallows later selectors", {L"~d", L"HI", L"~1", L"Z"}, {2, 2, 2, 1}, "", "", "", L"~dHI~1Z", 1, L'd'},
    {"selector d restarts the metadata", {L"~dOLD", L"~1", L"~d", L"NEW"}, {5, 2, 2, 3}, "", "", "", L"~dOLD~1~dNEW", 1, L'd'},
    {"panel selectors consume", {L"~TABC", L"~iXY~2Q"}, {5, 7}, "", "Q", "", L"", 1, L'2'},
    {"tilde and non-selector", {L"~Q12"}, {0}, "", "", "", L"", 0, 0},
    {"non-selector after a taken selector", {L"~1A~Q"}, {3}, "A", "", "", L"", 0, 0},
    {"tilde opening a tilde pair", {L"~", L"~1"}, {1, -1}, "", "", "", L"", 0, 0},
    {"track text starting with tilde", {L"~2", L"~Z"}, {2, 0}, "", "", "", L"", 0, 0},
    {"leading text before an escape", {L"A~1B"}, {-1}, "", "", "", L"", 0, 0},
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, ResultsRoutingAndState)
{
    const ParseCase &c = GetParam();
    // A fresh device for each case; its track buffers start zeroed, so an unused track reads as an
    // empty string.
    TextDevice d;
    for (size_t i = 0; i < c.texts.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Parse(d, c.texts[i]), c.results[i]);
    }
    EXPECT_EQ(d.track(1), c.track1);
    EXPECT_EQ(d.track(2), c.track2);
    EXPECT_EQ(d.track(3), c.track3);
    EXPECT_EQ(d.metadata(), c.metadata);
    EXPECT_EQ(d.pdev->bTildeActive, c.active);
    if (c.active) {
        EXPECT_EQ(d.pdev->dwTildeSelector, c.selector);
    }
}

INSTANTIATE_TEST_SUITE_P(Escapes, ParseTable, ::testing::ValuesIn(kParseCases), kavritest::LabelName());

TEST(TildeParser, GlyphIndexTextIsBiasedBy29)
{
    TextDevice d;
    std::wstring glyphs;
    for (WCHAR ch : std::wstring(L"~1AB"))
        glyphs += (WCHAR)(ch - 29);
    EXPECT_EQ(Parse(d, glyphs, SO_GLYPHINDEX_TEXT), 4);
    EXPECT_EQ(d.track(1), "AB");
}

TEST(TildeParser, GlyphIndexAtTheTopOfTheRangeWrapsInsteadOfOverflowing)
{
    TextDevice d;
    // 0x7FFFFFFF + 29 wraps to 0x8000001C in 32 bits: not a tilde, so not escape text.
    EXPECT_EQ(Parse(d, std::wstring(1, (WCHAR)0x7FFFFFFF), SO_GLYPHINDEX_TEXT), -1);
    // (WCHAR)-29 wraps to 0, and the tilde opened before takes it as no selector.
    EXPECT_EQ(Parse(d, std::wstring{(WCHAR)('~' - 29), (WCHAR)-29}, SO_GLYPHINDEX_TEXT), 0);
}

TEST(TildeParser, AnotherTextLineClosesTheEscape)
{
    TextDevice d;
    ASSERT_EQ(Parse(d, L"~1"), 2);
    // TextObject leaves the background rectangle at zero, so this escape belongs to a line with
    // top 0.
    EXPECT_EQ(d.pdev->lTildeTop, 0);

    const std::wstring otherText = L"AB~2C", backText = L"~3D";
    STROBJ other = TextObject(otherText);
    // Top 10 and bottom 20 differ from the stored 0 and 0, which is how the parser sees another
    // text line.
    other.rclBkGround = {0, 10, 100, 20};
    // A and B end the escape of the other line unstored; the tilde opens one on this line.
    EXPECT_EQ(OemTildeDoTextOut(d.pdev, &other, nullptr), 3);
    EXPECT_EQ(d.track(1), "");
    EXPECT_EQ(d.track(2), "C");
    EXPECT_EQ(d.pdev->lTildeTop, 10);
    EXPECT_EQ(d.pdev->lTildeBottom, 20);

    // The rectangle is zero again, a second change of line: the track 2 escape closes and "~3"
    // opens a new one.
    STROBJ back = TextObject(backText);
    EXPECT_EQ(OemTildeDoTextOut(d.pdev, &back, nullptr), 3);
    EXPECT_EQ(d.track(3), "D");
}

TEST(TildeParser, MissingTextChangesNothing)
{
    TextDevice d;
    ASSERT_EQ(Parse(d, L"~1"), 2);
    // A null object, a count of zero and a null string with a count of 3 each give -1, and the
    // selector opened before stays open.
    EXPECT_EQ(OemTildeDoTextOut(d.pdev, nullptr, nullptr), -1);
    const std::wstring empty;
    STROBJ none = TextObject(empty);
    EXPECT_EQ(OemTildeDoTextOut(d.pdev, &none, nullptr), -1);
    none.cGlyphs = 3;
    none.pwszOrg = nullptr;
    EXPECT_EQ(OemTildeDoTextOut(d.pdev, &none, nullptr), -1);
    EXPECT_EQ(d.pdev->bTildeActive, 1u);
    EXPECT_EQ(d.pdev->dwTildeSelector, (DWORD)L'1');
}

TEST(DrvTextOut, TakenTextIsTrueOthersAreNotDrawn)
{
    TextDevice d;
    // Named strings, because the text object only points into them; the overload for temporaries
    // is deleted.
    const std::wstring selText = L"~1", plainText = L"~Z";
    STROBJ sel = TextObject(selText);
    EXPECT_EQ(DrvTextOut(&d.so, &sel, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), TRUE);
    STROBJ plain = TextObject(plainText);
    // The parser returns 0 for "~Z", which reaches the caller as FALSE, while the 2 for "~1"
    // became TRUE.
    EXPECT_EQ(DrvTextOut(&d.so, &plain, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), FALSE);
    EXPECT_EQ(d.track(1), "");
}

TEST(DrvTextOut, InvalidSurfaceIsRefusedBeforeParsing)
{
    TextDevice d;
    const std::wstring selText = L"~1";
    STROBJ sel = TextObject(selText);
    // With its signature cleared the record no longer counts as valid. The escape state still
    // being 0 shows the text was not parsed.
    d.pdev->dwSignature = 0;
    SetLastError(0);
    EXPECT_EQ(DrvTextOut(&d.so, &sel, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), FALSE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    EXPECT_EQ(d.pdev->bTildeActive, 0u);
    EXPECT_EQ(DrvTextOut(nullptr, &sel, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), FALSE);
}

// The magnetic-encoding call of the RIP interface reaches the tracks through the text path.
TEST(DrvTextOut, MagEncodeCallFillsTheTracks)
{
    TextDevice d;
    // The handle is simply the address of the surface object, which leads to the device.
    HKAVRIRIP h = &d.so;
    EXPECT_EQ(KavriRipMagEncode(h, L"%B1234^DOE?", 1), 1);
    EXPECT_EQ(KavriRipMagEncode(h, L";1234=5678?", 2), 1);
    EXPECT_EQ(KavriRipMagEncode(h, L";99?", 3), 1);
    EXPECT_EQ(d.track(1), "%B1234^DOE?");
    EXPECT_EQ(d.track(2), ";1234=5678?");
    EXPECT_EQ(d.track(3), ";99?");
    // The track selectors leave no trace in the metadata, as no "~d" was open.
    EXPECT_EQ(d.metadata(), L"");
}

} // namespace
