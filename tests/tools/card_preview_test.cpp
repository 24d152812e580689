// Pictures of cards the filter printed from known rasters, checked on pixels: the
// preview must show the raster's layout (raster pixel x, y lies at card column x + 2,
// line y + 2: the first column and line of the printed area).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/filter_run.h"
#include "tools/lib/card_preview.h"

#ifdef KAVRI_HAVE_PNG
#include <png.h>
#endif

namespace {

constexpr unsigned kEdge = 2; // card column and line of raster pixel 0, 0

struct Rgb {
    unsigned r, g, b;
};

Rgb pixel(const KavriImage &img, unsigned rasterX, unsigned rasterY)
{
    const unsigned char *p = img.at(rasterX + kEdge, rasterY + kEdge);
    return {p[0], p[1], p[2]};
}

// What a person sees: near white (the overlay's faint tint allowed), dark, or one hue;
// and white under the overlay's tint or bare white.
enum class Look { White, Black, Red, Blue, Tinted, Bare };

const char *lookName(Look l)
{
    switch (l) {
    case Look::White: return "white";
    case Look::Black: return "black";
    case Look::Red: return "red";
    case Look::Blue: return "blue";
    case Look::Tinted: return "white under the overlay";
    case Look::Bare: return "white without overlay";
    }
    return "?";
}

bool looks(Rgb c, Look l)
{
    switch (l) {
    case Look::White: return c.r >= 215 && c.g >= 215 && c.b >= 215;
    case Look::Black: return c.r <= 80 && c.g <= 80 && c.b <= 80;
    case Look::Red: return c.r >= 180 && c.g <= 120 && c.b <= 120;
    case Look::Blue: return c.b >= 150 && c.r <= 120 && c.g <= 120;
    case Look::Tinted: return c.r >= 215 && c.r < 250 && c.b == 255;
    case Look::Bare: return c.r == 255 && c.g == 255 && c.b == 255;
    }
    return false;
}

struct Probe {
    unsigned x, y; // raster pixel
    Look look;
};

struct PreviewCase {
    const char *label;
    const char *options;
    std::vector<KavriRasterPage> pages;
    std::vector<Probe> front, back;
};

void PrintTo(const PreviewCase &c, std::ostream *os) { *os << c.label; }

KavriRasterPage page(std::vector<KavriRasterBar> bars, unsigned char bg = 255)
{
    KavriRasterPage p;
    p.r = p.g = p.b = bg;
    p.bars = std::move(bars);
    return p;
}

const KavriRasterBar kBlackBar = {100, 200, 0, 0, 0};           // columns 100..199, all lines
const KavriRasterBar kRedBand = {0, 638, 255, 0, 0, 300, 400};  // lines 300..399
const KavriRasterBar kBlueAll = {0, 638, 0, 0, 255};

const PreviewCase kCases[] = {
    {"white_card_black_bar", "", {page({kBlackBar})},
     {{150, 500, Look::Black}, {100, 10, Look::Black}, {199, 1000, Look::Black}, {99, 500, Look::White},
      {200, 500, Look::White}, {400, 500, Look::White}}},
    {"colour_band", "", {page({kRedBand})},
     {{300, 350, Look::Red}, {10, 301, Look::Red}, {600, 398, Look::Red}, {300, 290, Look::White},
      {300, 410, Look::White}}},
    // A half panel is 402 lines long: colour only on the first 402 lines of the card.
    {"half_panel_card", "Ribbon=YMCKOHalf", {page({kBlueAll})},
     {{300, 10, Look::Blue}, {300, 395, Look::Blue}, {300, 410, Look::White}, {300, 900, Look::White}}},
    {"k_only_ribbon", "Ribbon=StandardResin", {page({kBlackBar})},
     {{150, 500, Look::Black}, {150, 0, Look::Black}, {99, 500, Look::White}, {400, 500, Look::White}}},
    // The magnetic stripe area (columns 410..604 of the raster) is left unprinted, and
    // without overlay from column 412 (its rectangle is placed without the 2-column edge).
    {"area_left_unprinted", "PrintAreaFront=OmitMagStripePrintAndOverlay", {page({}, 0)},
     {{300, 500, Look::Black}, {410, 500, Look::White}, {420, 500, Look::Bare}, {600, 100, Look::Bare},
      {620, 500, Look::Black}}},
    {"two_sided_card", "PrintBothSides", {page({kRedBand}), page({kBlackBar})},
     {{300, 350, Look::Red}, {150, 500, Look::Tinted}},
     {{150, 500, Look::Black}, {300, 350, Look::Tinted}, {400, 500, Look::Tinted}}},
    // Split ribbon, overlay on the front only: the front overlay comes after a second flip
    // and must land on the front; the back is printed with resin.
    {"split_ribbon_front_overlay_laid_last", "PrintBothSides SplitRibbon PrintAreaBack=FullCardPrintOnly",
     {page({kRedBand}), page({kBlackBar})},
     {{300, 350, Look::Red}, {400, 500, Look::Tinted}},
     {{150, 500, Look::Black}, {400, 500, Look::Bare}, {300, 350, Look::Bare}}},
};

class CardPreview : public testing::TestWithParam<PreviewCase> {};

void expectProbes(const KavriImage &img, unsigned dx, const std::vector<Probe> &probes, const char *side)
{
    for (const Probe &p : probes) {
        Rgb c = pixel(img, p.x + dx, p.y);
        EXPECT_TRUE(looks(c, p.look)) << side << " raster pixel " << p.x << "," << p.y << " should look "
                                      << lookName(p.look) << " but is " << c.r << "," << c.g << "," << c.b;
    }
}

TEST_P(CardPreview, ShowsThePictureLayout)
{
    const PreviewCase &c = GetParam();
    TempDir dir;
    FilterRun run = runFilterOnPages(dir, c.pages, c.options);
    ASSERT_EQ(run.status, 0) << run.messages;
    std::vector<KavriCardPicture> cards;
    KavriFault fault;
    ASSERT_TRUE(kavriRenderCards(run.out.data(), run.out.size(), cards, &fault))
        << fault.offset << ": " << fault.rule;
    ASSERT_EQ(cards.size(), 1u);
    const KavriCardPicture &card = cards[0];
    EXPECT_EQ(card.twoSided, !c.back.empty());
    // CR80 at 300 dpi, the short edge across as on the raster page.
    EXPECT_EQ(card.sides[0].width, 638u);
    EXPECT_EQ(card.sides[0].height, 1015u);
    expectProbes(card.sides[0], 0, c.front, "front");
    expectProbes(card.preview, 0, c.front, "preview front");
    if (!c.back.empty()) {
        ASSERT_EQ(card.sides[1].width, 638u);
        expectProbes(card.sides[1], 0, c.back, "back");
        // The back stands beside the front in the preview.
        ASSERT_GT(card.preview.width, 2 * 638u);
        expectProbes(card.preview, card.preview.width - 638, c.back, "preview back");
    } else {
        EXPECT_TRUE(card.sides[1].empty());
        EXPECT_EQ(card.preview.width, 638u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, CardPreview, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PreviewCase> &i) { return std::string(i.param.label); });

#ifdef KAVRI_HAVE_PNG
// Reads PNG bytes back with libpng's own reader.
bool decodePng(const std::vector<unsigned char> &png, KavriImage &img, png_uint_32 format)
{
    png_image im = {};
    im.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&im, png.data(), png.size()))
        return false;
    im.format = format;
    img.width = im.width;
    img.height = im.height;
    img.channels = PNG_IMAGE_SAMPLE_CHANNELS(format);
    img.pixels.resize(PNG_IMAGE_SIZE(im));
    bool ok = png_image_finish_read(&im, nullptr, img.pixels.data(), 0, nullptr) != 0;
    png_image_free(&im);
    return ok;
}

TEST(CardPreviewPng, PanelsAndPreviewReadBackThroughLibpng)
{
    TempDir dir;
    FilterRun run = runFilterOnPages(dir, {page({kBlackBar})}, "Ribbon=StandardResin");
    ASSERT_EQ(run.status, 0) << run.messages;

    std::vector<unsigned char> png;
    ASSERT_TRUE(kavriPreviewPng(run.out.data(), run.out.size(), png));
    KavriImage back;
    ASSERT_TRUE(decodePng(png, back, PNG_FORMAT_RGB));
    std::vector<KavriCardPicture> cards;
    ASSERT_TRUE(kavriRenderCards(run.out.data(), run.out.size(), cards));
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(back.width, cards[0].preview.width);
    EXPECT_EQ(back.height, cards[0].preview.height);
    EXPECT_TRUE(back.pixels == cards[0].preview.pixels);

    // The one K panel: 768 head positions across; raster column x is head position 115 + x.
    ASSERT_EQ(cards[0].panels.size(), 1u);
    const KavriImage &k = cards[0].panels[0].levels;
    ASSERT_EQ(k.width, 768u);
    ASSERT_EQ(k.height, 1011u);
    std::string path = dir.file("k.png");
    ASSERT_TRUE(kavriWritePng(k, path));
    KavriImage grey;
    ASSERT_TRUE(decodePng(readFile(path), grey, PNG_FORMAT_GRAY));
    EXPECT_TRUE(grey.pixels == k.pixels);
    EXPECT_LT(*grey.at(115 + 150, 500), 255 - 17 * 4) << "the bar is printed with heat";
    EXPECT_EQ(*grey.at(115 + 400, 500), 255) << "no heat off the bar (standard resin writes level 0)";
    EXPECT_EQ(*grey.at(20, 500), 255) << "no heat off the card";
}

#endif

TEST(CardPreviewPng, NoPrintedCardGivesNoPreview)
{
    TempDir dir;
    FilterRun run = runFilterOnPages(dir, {page({})}, "DisablePrinting MagTrack2=%3B123%3F");
    ASSERT_EQ(run.status, 0) << run.messages;
    std::vector<unsigned char> png;
    KavriFault fault;
    EXPECT_FALSE(kavriPreviewPng(run.out.data(), run.out.size(), png, &fault));
    EXPECT_EQ(fault.offset, run.out.size());
    EXPECT_TRUE(png.empty());
}

} // namespace
