// The MuPDF layer of the PDF filter: escape lines found as typed, their glyphs
// removed without a trace, pages rendered onto the card.

#include <gtest/gtest.h>

#include "pdf/pdf_document.h"
#include "tests/pdf/pdf_fixture.h"
#include "tests/support/param_case.h"

namespace {

// A CR80 card at 300 dpi, the whole card in the picture.
const KavriPdfPlacement kCard{153.12f, 243.60f, 0, 0, 638, 1015, 300, 300};

std::string utf8(const std::u32string &s)
{
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out += (char)c;
        } else {
            out += '?'; // the fixtures only type ASCII
        }
    }
    return out;
}

struct ParseCase {
    const char *name;
    const char32_t *line;
    char selector;
    size_t start;
};

class EscapeLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(EscapeLineParse, SelectorAndStart)
{
    const ParseCase &c = GetParam();
    size_t start = 99;
    EXPECT_EQ(kavriParseEscapeLine(c.line, &start), c.selector);
    if (c.selector) {
        EXPECT_EQ(start, c.start);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, EscapeLineParse,
    ::testing::Values(ParseCase{"Track1", U"~1%ABC?", '1', 0}, ParseCase{"Track3", U"~3;123?", '3', 0},
                      ParseCase{"Metadata", U"~dBadge 7", 'd', 0}, ParseCase{"LeadingBlanks", U"  \t~2;1?", '2', 3},
                      ParseCase{"SelectorOnly", U"~1", '1', 0}, ParseCase{"OtherSelector", U"~4abc", 0, 0},
                      ParseCase{"FPanelSelector", U"~Tx", 0, 0}, ParseCase{"LoneTilde", U"~", 0, 0},
                      ParseCase{"TildeInsideLine", U"Card ~1%ABC?", 0, 0}, ParseCase{"Empty", U"", 0, 0}),
    kavritest::LabelName());

class PdfDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why = pdfFixtureUnavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
    }

    std::unique_ptr<KavriPdfDocument> open(const std::vector<BadgePage> &pages, const std::string &name)
    {
        std::string why;
        std::string path = makePdf(dir, name, badgePostScript(pages), &why);
        EXPECT_FALSE(path.empty()) << why;
        std::vector<unsigned char> data = readFile(path);
        auto doc = KavriPdfDocument::open(data.data(), data.size(), &why);
        EXPECT_TRUE(doc) << why;
        return doc;
    }

    // The page on a CR80 card at 300 dpi, as bytes.
    static std::vector<unsigned char> picture(KavriPdfDocument &doc, int page)
    {
        KavriPdfPixels px;
        std::string why;
        EXPECT_TRUE(doc.render(page, kCard, px, &why)) << why;
        std::vector<unsigned char> bytes;
        for (int y = 0; y < px.height; y++)
            bytes.insert(bytes.end(), px.row(y), px.row(y) + (size_t)px.width * 3);
        return bytes;
    }

    TempDir dir;
};

TEST_F(PdfDocumentTest, FindsEachPagesEscapeLinesAsTyped)
{
    auto doc = open({{"JANE Q EXAMPLE", {"MEMBER", "~1%JANE Q EXAMPLE^004217?", "~2;004217=2512?"}},
                     {"JOHN", {"~3;0099887766554433221100=?", "Card ~1%NOT A TRACK?", "~dBadge 2 of 3"}},
                     {"NOBODY", {"MEMBER"}}},
                    "three");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 3);
    const std::vector<std::vector<std::pair<char, std::string>>> expected = {
        {{'1', "~1%JANE Q EXAMPLE^004217?"}, {'2', "~2;004217=2512?"}},
        {{'3', "~3;0099887766554433221100=?"}, {'d', "~dBadge 2 of 3"}},
        {}};
    for (int page = 0; page < 3; page++) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        std::vector<KavriEscapeLine> lines;
        std::string why;
        ASSERT_TRUE(doc->escapeLines(page, lines, &why)) << why;
        std::vector<std::pair<char, std::string>> got;
        for (const KavriEscapeLine &l : lines)
            got.push_back({l.selector, utf8(l.text)});
        EXPECT_EQ(got, expected[page]);
    }
}

// The escape lines set tightly (6-point text on a 6-point leading) between other lines,
// over the stroke: after their removal the page renders as the page made without them.
TEST_F(PdfDocumentTest, RemovedEscapeTextLeavesThePageOfTheControl)
{
    BadgePage page{"JANE Q EXAMPLE", {"MEMBER", "~1%JANE Q EXAMPLE^004217?", "VALID 2027", "~2;004217=2512?", "END"}};
    page.leading = 6;
    auto doc = open({page}, "badge");
    auto control = open(withoutEscapeLines({page}), "control");
    ASSERT_TRUE(doc && control);
    const std::vector<unsigned char> before = picture(*doc, 0);
    std::string why;
    ASSERT_TRUE(doc->removeEscapeText(0, &why)) << why;
    const std::vector<unsigned char> after = picture(*doc, 0), wanted = picture(*control, 0);
    EXPECT_NE(before, wanted) << "the escape text did not show before its removal";
    EXPECT_TRUE(after == wanted) << "the page differs from the control after the escape text was removed";

    std::vector<KavriEscapeLine> lines;
    ASSERT_TRUE(doc->escapeLines(0, lines, &why)) << why;
    EXPECT_TRUE(lines.empty()) << "escape text left on the page";
}

TEST_F(PdfDocumentTest, PageWithoutEscapeTextIsLeftAlone)
{
    auto doc = open({{"JANE", {"MEMBER"}}}, "plain");
    ASSERT_TRUE(doc);
    const std::vector<unsigned char> before = picture(*doc, 0);
    std::string why;
    ASSERT_TRUE(doc->removeEscapeText(0, &why)) << why;
    EXPECT_TRUE(picture(*doc, 0) == before);
}

// A black square in the page's top left corner: where it lands on the portrait card.
TEST_F(PdfDocumentTest, PagePlacedOnTheCard)
{
    struct Case {
        const char *name;
        double width, height;
        double square;      // its side, in points
        float margin;       // of the picture from the card's left and top edges, in points
        int x0, y0, x1, y1; // the square's pixels on the 638 x 1015 picture
    } cases[] = {
        // The card's own size: 1 point is 300/72 pixels, from the top left.
        {"CardSize", 153.12, 243.60, 24, 0, 0, 0, 100, 100},
        // The picture starts 12 points in: the square's outer half is cut off.
        {"ImageableAreaMargins", 153.12, 243.60, 24, 12, 0, 0, 50, 50},
        // A landscape card design: turned a quarter counter-clockwise, its top left corner at the card's bottom left.
        {"LandscapeTurned", 243.60, 153.12, 24, 0, 0, 1015 - 100, 100, 1015},
        // Twice the card's size: scaled to half.
        {"LargerPageScaled", 306.24, 487.20, 48, 0, 0, 0, 100, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char ps[256];
        snprintf(ps, sizeof(ps),
                 "%%!PS\n<< /PageSize [%.2f %.2f] >> setpagedevice 0 setgray 0 %.2f %.2f %.2f rectfill showpage\n",
                 c.width, c.height, c.height - c.square, c.square, c.square);
        std::string why;
        std::string path = makePdf(dir, c.name, ps, &why);
        ASSERT_FALSE(path.empty()) << why;
        std::vector<unsigned char> data = readFile(path);
        auto doc = KavriPdfDocument::open(data.data(), data.size(), &why);
        ASSERT_TRUE(doc) << why;
        KavriPdfPixels px;
        KavriPdfPlacement place = kCard;
        place.left = place.top = c.margin;
        ASSERT_TRUE(doc->render(0, place, px, &why)) << why;
        int black = 0, blackInside = 0;
        for (int y = 0; y < px.height; y++)
            for (int x = 0; x < px.width; x++)
                if (px.row(y)[3 * x] < 128) {
                    black++;
                    blackInside += x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                }
        EXPECT_EQ(blackInside, (c.x1 - c.x0) * (c.y1 - c.y0));
        EXPECT_EQ(black, blackInside);
    }
}

TEST(PdfDocumentOpen, RefusesWhatIsNoPdf)
{
    struct Case {
        const char *name;
        std::string data;
    } cases[] = {{"Empty", ""}, {"Text", "hello, card\n"}, {"CutHeader", "%PDF-1.7\n1 0 obj\n<<"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        auto doc = KavriPdfDocument::open(reinterpret_cast<const unsigned char *>(c.data.data()), c.data.size(), &why);
        EXPECT_FALSE(doc);
        EXPECT_FALSE(why.empty());
    }
}

} // namespace
