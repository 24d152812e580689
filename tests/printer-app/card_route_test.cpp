// Documents through kavri-printer-app's own routes: hostile pictures end their job at
// once with a reason, pages larger than the card are scaled onto it, and attributes
// the card printer maps to its nearest behaviour say so on the job.

#ifdef KAVRI_HAVE_APP_ROUTE

#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <cups/cups.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "printer-app/image_route.h"
#include "tests/printer-app/app_server.h"
#include "tests/support/commands.h"
#include "tests/support/filter_run.h"
#include "tools/lib/card_preview.h"
#include "tools/lib/raster_writer.h"

namespace {

class CardRouteTest : public AppPrinterTest {
protected:
    JobOutcome print(const std::string &file, const std::string &format, const std::vector<std::string> &attrs)
    {
        std::string why;
        int job = server.print("kt4", file, format, attrs, &why);
        EXPECT_GT(job, 0) << why;
        return job > 0 ? server.waitForJob("kt4", job) : JobOutcome();
    }

};

// A grey PNG written row by row (1 bit a pixel: any size is a few kilobytes of work).
bool writeBilevelPng(const std::string &path, unsigned width, unsigned height)
{
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row((width + 7) / 8, 0xFF);
    for (unsigned y = 0; y < height; y++)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return fclose(fp) == 0;
}

struct HostileCase {
    const char *label;
    const char *format;
    std::function<bool(const std::string &path)> make;
    const char *reason;
};

void PrintTo(const HostileCase &c, std::ostream *os) { *os << c.label; }

class HostileDocument : public CardRouteTest, public ::testing::WithParamInterface<HostileCase> {};

// The job ends aborted with the reason, the printer gets nothing and takes the next job.
TEST_P(HostileDocument, EndsTheJobWithAReason)
{
    std::string file = server.dir() + "/hostile";
    ASSERT_TRUE(GetParam().make(file));
    JobOutcome outcome = print(file, GetParam().format, {});
    EXPECT_EQ(outcome.state, IPP_JSTATE_ABORTED) << server.logTail();
    EXPECT_NE(outcome.message.find(GetParam().reason), std::string::npos) << outcome.message;
    EXPECT_TRUE(AppServer::deviceBytes(device).empty());

    std::string png = server.dir() + "/card.png";
    ASSERT_TRUE(writePng(png, 300, 470, 100, 150));
    EXPECT_EQ(print(png, "image/png", {}).state, IPP_JSTATE_COMPLETED) << server.logTail();
}

const HostileCase kHostile[] = {
    {"Png20000Square", "image/png", [](const std::string &p) { return writeBilevelPng(p, 20000, 20000); },
     "The image route failed: The PNG image has 20000 x 20000 pixels; at most 40 million are printed."},
    {"PngCutShort", "image/png",
     [](const std::string &p) {
         if (!writePng(p, 600, 900, 100, 300))
             return false;
         return truncate(p.c_str(), 300) == 0;
     },
     "damaged or cut short"},
    {"NotAPicture", "image/jpeg",
     [](const std::string &p) {
         FILE *fp = fopen(p.c_str(), "w");
         return fp && fputs("<html>not a picture</html>", fp) >= 0 && fclose(fp) == 0;
     },
     "neither a PNG nor a JPEG"},
};

INSTANTIATE_TEST_SUITE_P(Images, HostileDocument, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<HostileCase> &p) { return p.param.label; });

// The front of the only card of a stream, as the printer would print it.
KavriImage frontOf(const std::vector<unsigned char> &stream)
{
    std::vector<KavriCardPicture> cards;
    EXPECT_TRUE(kavriRenderCards(stream.data(), stream.size(), cards));
    EXPECT_EQ(cards.size(), 1u);
    return cards.empty() ? KavriImage() : cards[0].sides[0];
}

bool dark(const KavriImage &side, unsigned x, unsigned y)
{
    const unsigned char *p = side.at(x, y);
    return p[0] + p[1] + p[2] < 200;
}

// The image stage as the job runs it: the pages on standard output, one copy each with a
// white back for a two-sided job; a damaged file gives its ERROR line and status 1.
TEST(ImageStage, WritesTheCardPagesOrItsError)
{
    if (access(AppServer::binary().c_str(), X_OK) != 0)
        GTEST_SKIP() << "kavri-printer-app was not built (PAPPL missing)";
    TempDir dir;
    std::string png = dir.file("square.png"), out = dir.file("card.ras");
    ASSERT_TRUE(writePng(png, 100, 100, 0, 100)); // all black
    KavriImageJob job;
    job.scaling = KavriScaling::Fit;
    job.copies = 2;
    job.twoSided = true;
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > " + out, AppServer::binary(),
                                     kKavriImageStage};
    for (const std::string &a : kavriImageStageArgs(png, job))
        argv.push_back(a);
    CommandResult r = runCommand(argv);
    ASSERT_EQ(r.status, 0) << r.output;

    // Fitted, the square is 638 x 638 from row 188: black there, white above and below; the backs white.
    int fd = open(out.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    cups_raster_t *ras = cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t h;
    std::vector<unsigned char> line;
    unsigned pages = 0;
    while (cupsRasterReadHeader2(ras, &h)) {
        SCOPED_TRACE(pages);
        EXPECT_EQ(h.cupsWidth, 638u);
        EXPECT_EQ(h.cupsHeight, 1015u);
        EXPECT_EQ(h.cupsColorSpace, CUPS_CSPACE_RGB);
        line.resize(h.cupsBytesPerLine);
        for (unsigned y = 0; y < h.cupsHeight; y++) {
            ASSERT_EQ(cupsRasterReadPixels(ras, line.data(), h.cupsBytesPerLine), h.cupsBytesPerLine);
            bool black = pages % 2 == 0 && y >= 188 && y < 826;
            if (y == 187 || y == 188 || y == 500 || y == 825 || y == 826) {
                EXPECT_EQ(line[300 * 3], black ? 0 : 255) << "row " << y;
            }
        }
        pages++;
    }
    EXPECT_EQ(pages, 4u);
    cupsRasterClose(ras);
    close(fd);

    ASSERT_EQ(truncate(png.c_str(), 100), 0);
    r = runCommand(argv);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("ERROR: The PNG image is damaged or cut short: "), std::string::npos) << r.output;
}

// A 4 x 6 inch page of raster with a black square in its lower right corner: fitted
// whole onto the card (scale 0.532, from row 29), the square is at its lower right,
// where a page cut to the card's top-left corner has nothing.
TEST_F(CardRouteTest, FourBySixPageIsScaledOntoTheCard)
{
    KavriRasterPage page;
    page.width = 1200;
    page.height = 1800;
    page.colorSpace = 19;
    page.bars.push_back({1100, 1200, 0, 0, 0, 1700, 1800});
    std::string raster = server.dir() + "/4x6.pwg";
    ASSERT_TRUE(kavriWriteRasterFile(raster, {page}));
    JobOutcome outcome = print(raster, "image/pwg-raster", {"keyword print-scaling fit"});
    ASSERT_EQ(outcome.state, IPP_JSTATE_COMPLETED) << outcome.message << server.logTail();
    KavriImage front = frontOf(AppServer::deviceBytes(device));
    ASSERT_FALSE(front.empty());
    EXPECT_TRUE(dark(front, 615, 960));
    EXPECT_FALSE(dark(front, 560, 960));
    EXPECT_FALSE(dark(front, 615, 910));
}

// A raster page beyond what may be placed (8000 x 6000, 48 million pixels, white: a few
// kilobytes of PWG raster) ends the job with the reason, and no card is started.
TEST_F(CardRouteTest, RasterPageBeyondTheLimitsStartsNoCard)
{
    std::string raster = server.dir() + "/huge.pwg";
    int fd = open(raster.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    cups_raster_t *ras = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
    cups_page_header2_t header = kavriCardHeader(8000, 6000, 300);
    header.cupsColorSpace = CUPS_CSPACE_SRGB;
    ASSERT_TRUE(cupsRasterWriteHeader2(ras, &header));
    std::vector<unsigned char> white(header.cupsBytesPerLine, 255);
    for (unsigned y = 0; y < header.cupsHeight; y++)
        ASSERT_EQ(cupsRasterWritePixels(ras, white.data(), header.cupsBytesPerLine), header.cupsBytesPerLine);
    cupsRasterClose(ras);
    close(fd);
    JobOutcome outcome = print(raster, "image/pwg-raster", {});
    EXPECT_EQ(outcome.state, IPP_JSTATE_ABORTED) << server.logTail();
    EXPECT_NE(outcome.message.find("larger than a page may be"), std::string::npos) << outcome.message;
    EXPECT_TRUE(AppServer::deviceBytes(device).empty());
}

// A landscape picture is turned onto the portrait card and fills it: its right half
// (black) on top.  Asked for portrait, it is not turned: filled (scale 1.59 from column
// -488), the card shows the middle of the picture, white left of column 320, black right.
TEST_F(CardRouteTest, LandscapePictureIsTurnedOntoTheCard)
{
    std::string png = server.dir() + "/landscape.png";
    ASSERT_TRUE(writePng(png, 1015, 638, 508, 1015));
    JobOutcome outcome = print(png, "image/png", {});
    ASSERT_EQ(outcome.state, IPP_JSTATE_COMPLETED) << outcome.message << server.logTail();
    KavriImage front = frontOf(AppServer::deviceBytes(device));
    ASSERT_FALSE(front.empty());
    EXPECT_TRUE(dark(front, 300, 200));
    EXPECT_FALSE(dark(front, 300, 800));

    std::string second = server.addPrinter("portrait");
    ASSERT_FALSE(second.empty());
    int job = server.print("portrait", png, "image/png", {"enum orientation-requested 3"});
    ASSERT_EQ(server.waitForJob("portrait", job).state, IPP_JSTATE_COMPLETED) << server.logTail();
    front = frontOf(AppServer::deviceBytes(second));
    ASSERT_FALSE(front.empty());
    EXPECT_FALSE(dark(front, 300, 200));
    EXPECT_TRUE(dark(front, 600, 200));
    EXPECT_TRUE(dark(front, 600, 800));
}

// Create-Job, then a document that announces another, then the other: the printer takes
// jobs of one document, so the job ends before anything prints, never half printed.
TEST_F(CardRouteTest, JobOfTwoDocumentsIsRefusedBeforeAnythingPrints)
{
    std::string a = server.dir() + "/a.png", b = server.dir() + "/b.png";
    ASSERT_TRUE(writePng(a, 300, 470, 100, 150));
    ASSERT_TRUE(writePng(b, 300, 470, 10, 50));
    std::string test = server.dir() + "/two-documents.test";
    {
        std::ofstream t(test);
        const char *operation = "  GROUP operation-attributes-tag\n  ATTR charset attributes-charset utf-8\n"
                                "  ATTR naturalLanguage attributes-natural-language en\n  ATTR uri printer-uri $uri\n"
                                "  ATTR name requesting-user-name test\n";
        t << "{\n  NAME \"Create\"\n  OPERATION Create-Job\n" << operation
          << "  STATUS successful-ok\n  EXPECT job-id\n  DISPLAY job-id\n}\n";
        t << "{\n  NAME \"First\"\n  OPERATION Send-Document\n" << operation
          << "  ATTR integer job-id $job-id\n  ATTR boolean last-document false\n"
             "  ATTR mimeMediaType document-format image/png\n  FILE " << a << "\n  STATUS successful-ok\n}\n";
        t << "{\n  NAME \"Second\"\n  OPERATION Send-Document\n" << operation
          << "  ATTR integer job-id $job-id\n  ATTR boolean last-document true\n"
             "  ATTR mimeMediaType document-format image/png\n  FILE " << b << "\n}\n";
    }
    CommandResult r = runCommand({"ipptool", "-T", "20", "-tv", server.printerUri("kt4"), test});
    size_t at = r.output.find("job-id (integer) = ");
    ASSERT_NE(at, std::string::npos) << r.output;
    JobOutcome outcome = server.waitForJob("kt4", atoi(r.output.c_str() + at + 19));
    EXPECT_EQ(outcome.state, IPP_JSTATE_ABORTED) << server.logTail();
    EXPECT_NE(outcome.message.find("more than one document"), std::string::npos) << outcome.message;
    EXPECT_TRUE(AppServer::deviceBytes(device).empty());
}

struct MappedCase {
    const char *label;
    std::string attr;
    const char *note;
};

void PrintTo(const MappedCase &c, std::ostream *os) { *os << c.label; }

class MappedAttribute : public CardRouteTest, public ::testing::WithParamInterface<MappedCase> {};

// The card prints, and the job says what it was printed as.
TEST_P(MappedAttribute, PrintsAndSaysSo)
{
    std::string png = server.dir() + "/card.png";
    ASSERT_TRUE(writePng(png, 300, 470, 100, 150));
    JobOutcome outcome = print(png, "image/png", {GetParam().attr});
    EXPECT_EQ(outcome.state, IPP_JSTATE_COMPLETED) << server.logTail();
    EXPECT_NE(outcome.message.find(GetParam().note), std::string::npos) << outcome.message;
    EXPECT_NE(std::find(outcome.reasons.begin(), outcome.reasons.end(), "warnings-detected"), outcome.reasons.end());
    EXPECT_FALSE(AppServer::deviceBytes(device).empty());
}

const MappedCase kMapped[] = {
    {"HighQuality", "enum print-quality 5", "print-quality 'high' is printed at normal quality"},
    {"PerceptualIntent", "keyword print-rendering-intent perceptual",
     "print-rendering-intent 'perceptual' is printed as 'relative'"},
};

INSTANTIATE_TEST_SUITE_P(Attributes, MappedAttribute, ::testing::ValuesIn(kMapped),
                         [](const ::testing::TestParamInfo<MappedCase> &p) { return p.param.label; });

} // namespace

#endif // KAVRI_HAVE_APP_ROUTE
