// The image route: PNG and JPEG files decoded within limits, and pictures placed on the card.

#ifdef KAVRI_HAVE_APP_ROUTE

#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <stdio.h>
#include <unistd.h>
#ifdef KAVRI_HAVE_JPEG
#include <jpeglib.h>
#endif

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "printer-app/image_route.h"
#include "tests/support/filter_run.h"

namespace {

// A PNG written by libpng: rows from a callback (bytes as the colour type and depth lay them out).
struct PngLayout {
    unsigned width, height;
    int colourType, depth;
    bool interlaced;
    std::function<void(unsigned y, std::vector<unsigned char> &row)> row;
    std::vector<png_color> palette;
    std::vector<unsigned char> trns;
    unsigned dpm = 0; // pHYs, dots per metre
};

std::vector<unsigned char> makePng(const PngLayout &s)
{
    std::vector<unsigned char> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            auto *o = static_cast<std::vector<unsigned char> *>(png_get_io_ptr(p));
            o->insert(o->end(), d, d + n);
        },
        [](png_structp) {});
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, s.width, s.height, s.depth, s.colourType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty())
        png_set_PLTE(png, info, s.palette.data(), (int)s.palette.size());
    if (!s.trns.empty())
        png_set_tRNS(png, info, s.trns.data(), (int)s.trns.size(), nullptr);
    if (s.dpm)
        png_set_pHYs(png, info, s.dpm, s.dpm, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    std::vector<unsigned char> row;
    int passes = s.interlaced ? png_set_interlace_handling(png) : 1;
    for (int p = 0; p < passes; p++)
        for (unsigned y = 0; y < s.height; y++) {
            s.row(y, row);
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

#ifdef KAVRI_HAVE_JPEG
// A JPEG of w x h in one colour (quality 95), RGB or grey.
std::vector<unsigned char> makeJpeg(unsigned w, unsigned h, int components, const unsigned char colour[3])
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = components;
    c.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    c.density_unit = 1;
    c.X_density = c.Y_density = 150;
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row((size_t)w * components);
    for (unsigned x = 0; x < w; x++)
        for (int k = 0; k < components; k++)
            row[(size_t)x * components + k] = colour[k];
    while (c.next_scanline < h) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<unsigned char> out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    free(buffer);
    return out;
}
#endif

// A 4 x 2 RGB picture: red, green, blue, white over black, grey 128, yellow, cyan.
const unsigned char kRgb[2][4][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}},
                                     {{0, 0, 0}, {128, 128, 128}, {255, 255, 0}, {0, 255, 255}}};

void expectPixels(const KavriImage &image, const unsigned char (&want)[2][4][3])
{
    ASSERT_EQ(image.width, 4u);
    ASSERT_EQ(image.height, 2u);
    for (unsigned y = 0; y < 2; y++)
        for (unsigned x = 0; x < 4; x++)
            for (int c = 0; c < 3; c++)
                EXPECT_EQ(image.at(x, y)[c], want[y][x][c]) << "pixel " << x << "," << y << " channel " << c;
}

struct DecodeCase {
    const char *label;
    PngLayout layout;
    unsigned char want[2][4][3];
};

void PrintTo(const DecodeCase &c, std::ostream *os) { *os << c.label; }

class PngDecoding : public ::testing::TestWithParam<DecodeCase> {};

// Every PNG layout comes out as 8-bit RGB with transparency laid on white.
TEST_P(PngDecoding, GivesRgbOnWhite)
{
    std::vector<unsigned char> png = makePng(GetParam().layout);
    ASSERT_FALSE(png.empty());
    KavriImage image;
    std::string why;
    double dpi = -1;
    ASSERT_TRUE(kavriDecodeImageData(png.data(), png.size(), KavriImageLimits(), image, &dpi, why)) << why;
    expectPixels(image, GetParam().want);
    EXPECT_EQ(dpi, GetParam().layout.dpm ? GetParam().layout.dpm * 0.0254 : 0);
}

const DecodeCase kDecodeCases[] = {
    {"Rgb8",
     {4, 2, PNG_COLOR_TYPE_RGB, 8, false,
      [](unsigned y, std::vector<unsigned char> &r) { r.assign(&kRgb[y][0][0], &kRgb[y][0][0] + 12); }, {}, {}, 11811},
     {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}, {{0, 0, 0}, {128, 128, 128}, {255, 255, 0}, {0, 255, 255}}}},
    {"Rgb8Interlaced",
     {4, 2, PNG_COLOR_TYPE_RGB, 8, true,
      [](unsigned y, std::vector<unsigned char> &r) { r.assign(&kRgb[y][0][0], &kRgb[y][0][0] + 12); }},
     {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}, {{0, 0, 0}, {128, 128, 128}, {255, 255, 0}, {0, 255, 255}}}},
    // 16 bits a channel: the high byte counts.
    {"Rgb16",
     {4, 2, PNG_COLOR_TYPE_RGB, 16, false,
      [](unsigned y, std::vector<unsigned char> &r) {
          r.clear();
          for (int i = 0; i < 12; i++)
              r.push_back((&kRgb[y][0][0])[i]), r.push_back(0x40);
      }},
     {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}, {{0, 0, 0}, {128, 128, 128}, {255, 255, 0}, {0, 255, 255}}}},
    // Grey 2 bits a pixel: 0, 1, 2, 3 are 0, 85, 170, 255.
    {"Grey2",
     {4, 2, PNG_COLOR_TYPE_GRAY, 2, false,
      [](unsigned y, std::vector<unsigned char> &r) { r.assign(1, y == 0 ? 0x1B : 0xE4); }},
     {{{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}},
      {{255, 255, 255}, {170, 170, 170}, {85, 85, 85}, {0, 0, 0}}}},
    // Alpha over white: red at alpha 0 is white, at 255 red, at 128 (255, 127.5 rounded up, same).
    {"RgbaOverWhite",
     {4, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, false,
      [](unsigned, std::vector<unsigned char> &r) {
          r = {255, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0, 128, 0, 0, 0, 51};
      }},
     {{{255, 255, 255}, {255, 0, 0}, {255, 127, 127}, {204, 204, 204}},
      {{255, 255, 255}, {255, 0, 0}, {255, 127, 127}, {204, 204, 204}}}},
    // A palette with one transparent entry.
    {"PaletteWithTransparency",
     {4, 2, PNG_COLOR_TYPE_PALETTE, 8, false,
      [](unsigned y, std::vector<unsigned char> &r) { r = y == 0 ? std::vector<unsigned char>{0, 1, 2, 0}
                                                                  : std::vector<unsigned char>{2, 2, 1, 1}; },
      {{0, 0, 255}, {10, 20, 30}, {200, 100, 0}}, {0}},
     {{{255, 255, 255}, {10, 20, 30}, {200, 100, 0}, {255, 255, 255}},
      {{200, 100, 0}, {200, 100, 0}, {10, 20, 30}, {10, 20, 30}}}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, PngDecoding, ::testing::ValuesIn(kDecodeCases),
                         [](const ::testing::TestParamInfo<DecodeCase> &p) { return p.param.label; });

// A small grey picture of w x h (one byte a pixel), to be damaged or limited.
std::vector<unsigned char> greyPng(unsigned w, unsigned h)
{
    return makePng({w, h, PNG_COLOR_TYPE_GRAY, 8, false, [w](unsigned y, std::vector<unsigned char> &r) {
                        r.assign(w, (unsigned char)(y * 7));
                    }});
}

struct RefusalCase {
    const char *label;
    std::function<std::vector<unsigned char>()> file;
    KavriImageLimits limits;
    const char *reason; // a piece of the sentence
};

void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.label; }

class ImageRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Hostile and broken files end with a reason; nothing is returned.
TEST_P(ImageRefusal, EndsWithAReason)
{
    std::vector<unsigned char> file = GetParam().file();
    KavriImage image;
    std::string why;
    EXPECT_FALSE(kavriDecodeImageData(file.data(), file.size(), GetParam().limits, image, nullptr, why));
    EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
    EXPECT_TRUE(image.empty());
}

KavriImageLimits limitsWith(uint64_t pixels, size_t memory, double seconds)
{
    KavriImageLimits l;
    l.pixels = pixels;
    l.memory = memory;
    l.seconds = seconds;
    return l;
}

const RefusalCase kRefusals[] = {
    // Real pixel data of 20000 x 20000 (1 bit a pixel, all black), refused from its header.
    {"Png20000Square",
     [] {
         return makePng({20000, 20000, PNG_COLOR_TYPE_GRAY, 1, false,
                         [](unsigned, std::vector<unsigned char> &r) { r.assign(2500, 0); }});
     },
     KavriImageLimits(), "has 20000 x 20000 pixels"},
    {"PngBeyondMemory", [] { return greyPng(1000, 1000); }, limitsWith(40000000, 1u << 20, 30), "MB"},
    {"PngOutOfTime", [] { return greyPng(64, 64); }, limitsWith(40000000, 256u << 20, 0), "longer than"},
    {"PngCutInItsData",
     [] {
         std::vector<unsigned char> f = greyPng(300, 300);
         f.resize(f.size() / 2);
         return f;
     },
     KavriImageLimits(), "damaged or cut short"},
    {"PngBadChecksum",
     [] {
         std::vector<unsigned char> f = greyPng(30, 30);
         f[8 + 8 + 13] ^= 0xFF; // the IHDR's CRC
         return f;
     },
     KavriImageLimits(), "damaged or cut short"},
    {"PngHeaderOnly", [] { return std::vector<unsigned char>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; },
     KavriImageLimits(), "damaged or cut short"},
    {"Text", [] { return std::vector<unsigned char>{'h', 'e', 'l', 'l', 'o'}; }, KavriImageLimits(),
     "neither a PNG nor a JPEG"},
    {"Empty", [] { return std::vector<unsigned char>{}; }, KavriImageLimits(), "empty"},
#ifdef KAVRI_HAVE_JPEG
    {"JpegCut",
     [] {
         const unsigned char c[3] = {10, 200, 30};
         std::vector<unsigned char> f = makeJpeg(64, 64, 3, c);
         f.resize(f.size() - 40);
         return f;
     },
     KavriImageLimits(), "damaged or cut short"},
    // A small JPEG whose frame header claims 30000 x 30000.
    {"JpegHugeFrame",
     [] {
         const unsigned char c[3] = {10, 200, 30};
         std::vector<unsigned char> f = makeJpeg(16, 16, 3, c);
         for (size_t i = 2; i + 8 < f.size(); i++)
             if (f[i] == 0xFF && f[i + 1] == 0xC0) { // SOF0: length, precision, height, width
                 f[i + 5] = 30000 >> 8, f[i + 6] = 30000 & 0xFF, f[i + 7] = 30000 >> 8, f[i + 8] = 30000 & 0xFF;
                 break;
             }
         return f;
     },
     KavriImageLimits(), "has 30000 x 30000 pixels"},
    {"JpegOutOfTime",
     [] {
         const unsigned char c[3] = {10, 200, 30};
         return makeJpeg(64, 64, 3, c);
     },
     limitsWith(40000000, 256u << 20, 0), "longer than"},
    {"JpegMarkersOnly", [] { return std::vector<unsigned char>{0xFF, 0xD8, 0xFF, 0xD9}; }, KavriImageLimits(),
     "damaged or cut short"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Files, ImageRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase> &p) { return p.param.label; });

#ifdef KAVRI_HAVE_JPEG
// JPEG is lossy: a flat colour comes back within a few levels, grey as RGB, with its JFIF density.
TEST(JpegDecoding, FlatColoursAndDensity)
{
    const unsigned char colour[3] = {200, 40, 90}, grey[3] = {77, 0, 0};
    for (int components : {3, 1}) {
        SCOPED_TRACE(components);
        std::vector<unsigned char> f = makeJpeg(24, 16, components, components == 3 ? colour : grey);
        KavriImage image;
        std::string why;
        double dpi = 0;
        ASSERT_TRUE(kavriDecodeImageData(f.data(), f.size(), KavriImageLimits(), image, &dpi, why)) << why;
        EXPECT_EQ(image.width, 24u);
        EXPECT_EQ(image.height, 16u);
        EXPECT_EQ(dpi, 150);
        const unsigned char *p = image.at(13, 9);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(p[c], components == 3 ? colour[c] : grey[0], 3) << "channel " << c;
    }
}
#endif

TEST(ImageFile, MissingFileHasAReason)
{
    KavriImage image;
    std::string why;
    EXPECT_FALSE(kavriDecodeImage("/nonexistent/card.png", KavriImageLimits(), image, nullptr, why));
    EXPECT_EQ(why, "The document cannot be opened.");
}

// A picture of w x h whose left half is red and right half blue.
KavriImage halves(unsigned w, unsigned h)
{
    KavriImage p;
    p.width = w, p.height = h, p.channels = 3;
    p.pixels.resize((size_t)w * h * 3);
    for (unsigned y = 0; y < h; y++)
        for (unsigned x = 0; x < w; x++) {
            unsigned char *q = p.at(x, y);
            q[0] = x < w / 2 ? 255 : 0, q[1] = 0, q[2] = x < w / 2 ? 0 : 255;
        }
    return p;
}

enum Colour { White, Red, Blue };

Colour colourAt(const KavriImage &page, unsigned x, unsigned y)
{
    const unsigned char *p = page.at(x, y);
    if (p[0] > 200 && p[1] > 200 && p[2] > 200)
        return White;
    if (p[0] > 200 && p[1] < 50 && p[2] < 50)
        return Red;
    if (p[2] > 200 && p[0] < 50 && p[1] < 50)
        return Blue;
    ADD_FAILURE() << "pixel " << x << "," << y << " is " << (int)p[0] << "," << (int)p[1] << "," << (int)p[2];
    return White;
}

struct PlaceCase {
    const char *label;
    unsigned w, h;         // picture, red left half, blue right half
    double dpi;            // the picture's, 0 unknown
    KavriTurn turn;
    KavriScaling scaling;
    struct Probe {
        unsigned x, y;
        Colour c;
    };
    std::vector<Probe> probes; // on a 100 x 160 card at 300 dpi
};

void PrintTo(const PlaceCase &c, std::ostream *os) { *os << c.label; }

class Placing : public ::testing::TestWithParam<PlaceCase> {};

// Where the picture lands on a 100 x 160 card, worked out by hand from the scale and centring.
TEST_P(Placing, PutsThePictureWhereTheModeSays)
{
    const PlaceCase &c = GetParam();
    KavriImage page;
    std::string why;
    ASSERT_TRUE(kavriPlace(halves(c.w, c.h), c.dpi, c.turn, c.scaling, false, 100, 160, 300, KavriImageLimits(), page,
                           why))
        << why;
    ASSERT_EQ(page.width, 100u);
    ASSERT_EQ(page.height, 160u);
    for (const PlaceCase::Probe &p : c.probes)
        EXPECT_EQ(colourAt(page, p.x, p.y), p.c) << "at " << p.x << "," << p.y;
}

const PlaceCase kPlaceCases[] = {
    // 50 x 80 doubles to the card exactly: red columns 0..49, blue 50..99 (blended at the seam).
    {"FitDoubles", 50, 80, 0, KavriTurn::None, KavriScaling::Fit, {{0, 0, Red}, {47, 159, Red}, {52, 0, Blue}, {99, 159, Blue}}},
    // 100 x 100 fits as 100 x 100 at rows 30..129, white above and below.
    {"FitLeavesBands", 100, 100, 0, KavriTurn::None, KavriScaling::Fit,
     {{10, 29, White}, {10, 30, Red}, {90, 129, Blue}, {90, 130, White}}},
    // Filled, 100 x 100 becomes 160 x 160 from column -30: red up to column 49, nothing white.
    {"FillCutsTheSides", 100, 100, 0, KavriTurn::None, KavriScaling::Fill,
     {{0, 0, Red}, {45, 80, Red}, {55, 80, Blue}, {99, 159, Blue}}},
    // None at the card's resolution: 20 x 20 at columns 40..59, rows 70..89.
    {"NoneCentres", 20, 20, 0, KavriTurn::None, KavriScaling::None,
     {{39, 80, White}, {40, 80, Red}, {59, 80, Blue}, {60, 80, White}, {50, 69, White}, {50, 90, White}}},
    // None at 150 dpi: 20 x 20 is 40 x 40 on the card, columns 30..69.
    {"NoneAtItsResolution", 20, 20, 150, KavriTurn::None, KavriScaling::None,
     {{29, 80, White}, {30, 80, Red}, {69, 80, Blue}, {70, 80, White}}},
    // None of a larger picture: its middle, cut at the card's edges.
    {"NoneCutsALargePicture", 400, 400, 0, KavriTurn::None, KavriScaling::None, {{0, 0, Red}, {99, 159, Blue}}},
    // Auto: a small picture stays at its size, a large one fits.
    {"AutoSmallIsNone", 20, 20, 0, KavriTurn::None, KavriScaling::Auto, {{39, 80, White}, {40, 80, Red}}},
    {"AutoLargeFits", 400, 400, 0, KavriTurn::None, KavriScaling::Auto,
     {{10, 29, White}, {10, 30, Red}, {90, 129, Blue}, {90, 130, White}}},
    // Turned left (counter-clockwise), an 80 x 50 picture's blue right half is on top.
    {"LeftPutsTheRightEdgeOnTop", 80, 50, 0, KavriTurn::Left, KavriScaling::Fit,
     {{50, 0, Blue}, {50, 76, Blue}, {50, 84, Red}, {50, 159, Red}}},
    {"RightPutsTheLeftEdgeOnTop", 80, 50, 0, KavriTurn::Right, KavriScaling::Fit,
     {{50, 0, Red}, {50, 76, Red}, {50, 84, Blue}, {50, 159, Blue}}},
    {"HalfSwapsTheSides", 50, 80, 0, KavriTurn::Half, KavriScaling::Fit, {{0, 0, Blue}, {99, 159, Red}}},
};

INSTANTIATE_TEST_SUITE_P(Modes, Placing, ::testing::ValuesIn(kPlaceCases),
                         [](const ::testing::TestParamInfo<PlaceCase> &p) { return p.param.label; });

TEST(Placing, OrientationChoosesTheTurn)
{
    EXPECT_EQ(kavriTurnFor(3, 200, 100), KavriTurn::None);
    EXPECT_EQ(kavriTurnFor(4, 100, 200), KavriTurn::Left);
    EXPECT_EQ(kavriTurnFor(5, 100, 200), KavriTurn::Right);
    EXPECT_EQ(kavriTurnFor(6, 100, 200), KavriTurn::Half);
    EXPECT_EQ(kavriTurnFor(7, 200, 100), KavriTurn::Left);
    EXPECT_EQ(kavriTurnFor(7, 100, 200), KavriTurn::None);
}

// Grey is the luminance (77 R + 150 G + 29 B) / 256: red 77, blue 29.
TEST(Placing, GreyIsTheLuminance)
{
    KavriImage page;
    std::string why;
    ASSERT_TRUE(kavriPlace(halves(50, 80), 0, KavriTurn::None, KavriScaling::Fit, true, 100, 160, 300,
                           KavriImageLimits(), page, why));
    EXPECT_EQ(std::vector<int>(page.at(10, 10), page.at(10, 10) + 3), (std::vector<int>{77, 77, 77}));
    EXPECT_EQ(std::vector<int>(page.at(90, 10), page.at(90, 10) + 3), (std::vector<int>{29, 29, 29}));
}

// The page goes out as the raster the filter accepts: RGB, 8 bits, 300 dpi, the size in points.
TEST(CardRaster, PageReadsBackWithItsHeader)
{
    KavriImage page;
    std::string why;
    ASSERT_TRUE(kavriPlace(halves(50, 80), 0, KavriTurn::None, KavriScaling::Fill, false, 638, 1015, 300,
                           KavriImageLimits(), page, why));
    TempDir dir;
    std::string path = dir.file("card.ras");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    cups_raster_t *out = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
    ASSERT_TRUE(kavriWritePage(out, page, 300));
    cupsRasterClose(out);
    close(fd);

    fd = open(path.c_str(), O_RDONLY);
    cups_raster_t *in = cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t h;
    ASSERT_TRUE(cupsRasterReadHeader2(in, &h));
    EXPECT_EQ(h.cupsWidth, 638u);
    EXPECT_EQ(h.cupsHeight, 1015u);
    EXPECT_EQ(h.cupsBitsPerColor, 8u);
    EXPECT_EQ(h.cupsColorSpace, CUPS_CSPACE_RGB);
    EXPECT_EQ(h.cupsBytesPerLine, 1914u);
    EXPECT_EQ(h.HWResolution[0], 300u);
    EXPECT_EQ(h.PageSize[0], 153u); // 638 / 300 x 72 = 153.1
    EXPECT_EQ(h.PageSize[1], 244u); // 1015 / 300 x 72 = 243.6
    std::vector<unsigned char> line(h.cupsBytesPerLine);
    bool same = true;
    for (unsigned y = 0; y < h.cupsHeight; y++) {
        ASSERT_EQ(cupsRasterReadPixels(in, line.data(), h.cupsBytesPerLine), h.cupsBytesPerLine);
        same = same && std::equal(line.begin(), line.end(), page.at(0, y));
    }
    EXPECT_TRUE(same);
    EXPECT_FALSE(cupsRasterReadHeader2(in, &h));
    cupsRasterClose(in);
    close(fd);
}

} // namespace

#endif // KAVRI_HAVE_APP_ROUTE
