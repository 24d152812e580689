// The page geometry a header announces: refused, before anything is sized from it, when
// it breaks the limits CUPS's own raster readers keep; header fields of enum type read
// as the plain integers the stream holds.

#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include <cups/raster.h>

#include "tests/support/filter_run.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One 32-bit field of a page header and the value the stream gives it.
struct Field {
    size_t offset;
    uint32_t value;
};

#define FIELD(name, value) Field{offsetof(cups_page_header2_t, name), (uint32_t)(value)}

// The stream of a card (640 x 1013) whose first header has the fields patched: nothing
// follows that header when its page is refused; `after` puts a printed page before it.
Bytes patchedRaster(const TempDir &dir, const std::vector<Field> &fields, bool after)
{
    KavriRasterPage card;
    card.width = 640;
    card.height = 1013;
    card.linesWritten = after ? ~0u : 0;
    KavriRasterPage printed;
    printed.height = 10;
    std::vector<KavriRasterPage> pages;
    if (after)
        pages.push_back(printed);
    pages.push_back(card);
    kavriWriteRasterFile(dir.file("base.ras"), pages);
    Bytes raster = readFile(dir.file("base.ras"));
    // The patched header: after the sync word, or after the printed page's lines.
    size_t header = after ? 4 + sizeof(cups_page_header2_t) + 10 * 3 * 638 : 4;
    for (const Field &f : fields)
        memcpy(raster.data() + header + f.offset, &f.value, sizeof(f.value));
    if (after)
        raster.resize(header + sizeof(cups_page_header2_t));
    return raster;
}

FilterRun runOn(const TempDir &dir, const Bytes &raster)
{
    std::string path = dir.file("patched.ras");
    FILE *fp = fopen(path.c_str(), "wb");
    fwrite(raster.data(), 1, raster.size(), fp);
    fclose(fp);
    setenv("PPD", projectPPD().c_str(), 1);
    return runFilter({"1", "u", "t", "1", "", path});
}

struct GeometryCase {
    const char *label;
    std::vector<Field> fields;
    const char *error;
};

void PrintTo(const GeometryCase &c, std::ostream *os) { *os << c.label; }

class RefusedGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(RefusedGeometry, EndsThePageLoopWithTheFieldAndItsValue)
{
    const GeometryCase &c = GetParam();
    TempDir dir;
    const std::string error = std::string("ERROR: Kavri KT450cx: ") + c.error;

    // Alone: nothing printed, the job failed; no line was read through.
    FilterRun alone = runOn(dir, patchedRaster(dir, c.fields, false));
    EXPECT_EQ(alone.status, 1);
    EXPECT_TRUE(alone.hasLine("PAGE: 1 1")) << alone.messages;
    EXPECT_TRUE(alone.hasLine(error)) << alone.messages;
    EXPECT_TRUE(alone.hasLine("DEBUG: Kavri KT450cx: 0 lines ripped."));
    EXPECT_TRUE(alone.hasLine("ERROR: KavriKT450cx: No page could be printed!"));

    // After a printed page: that card went out and the job succeeded.
    FilterRun after = runOn(dir, patchedRaster(dir, c.fields, true));
    EXPECT_EQ(after.status, 0);
    EXPECT_TRUE(after.hasLine(error)) << after.messages;
    EXPECT_TRUE(after.hasLine("DEBUG: Kavri KT450cx: 10 lines ripped."));
    EXPECT_TRUE(after.hasLine("INFO: Ready to print."));
}

INSTANTIATE_TEST_SUITE_P(
    FilterLineSize, RefusedGeometry,
    ::testing::Values(
        // (A header of no line, or of empty lines, libcups refuses itself.)
        GeometryCase{"no_columns", {FIELD(cupsWidth, 0), FIELD(cupsBytesPerLine, 3)},
                     "cupsWidth=0 (should be 1 to 16777215)"},
        GeometryCase{"too_many_columns", {FIELD(cupsWidth, 0x1000000), FIELD(cupsBytesPerLine, 0x3000000)},
                     "cupsWidth=16777216 (should be 1 to 16777215)"},
        // Three bytes a pixel would make 0x100000002, which wraps to 2 in 32 bits.
        GeometryCase{"width_wrapping_the_line", {FIELD(cupsWidth, 0x55555556), FIELD(cupsBytesPerLine, 3)},
                     "cupsWidth=1431655766 (should be 1 to 16777215)"},
        GeometryCase{"too_many_lines", {FIELD(cupsHeight, 0x1000000)},
                     "cupsHeight=16777216 (should be 1 to 16777215)"},
        // The 2 GiB line of a 1.8 KB raster that once took gigabytes and minutes.
        GeometryCase{"line_of_2_GiB", {FIELD(cupsWidth, 637), FIELD(cupsBytesPerLine, 2147483646)},
                     "cupsBytesPerLine=2147483646 (should be 1911 for cupsWidth=637, cupsBitsPerPixel=24)"},
        GeometryCase{"padded_line", {FIELD(cupsBytesPerLine, 3 * 640 + 9)},
                     "cupsBytesPerLine=1929 (should be 1920 for cupsWidth=640, cupsBitsPerPixel=24)"},
        GeometryCase{"line_above_16_MiB", {FIELD(cupsWidth, 5592406), FIELD(cupsBytesPerLine, 16777218)},
                     "cupsBytesPerLine=16777218 (should be at most 16777216)"},
        // Whole bytes for its pixels, but one byte a pixel where the conversion reads three.
        GeometryCase{"one_byte_a_pixel", {FIELD(cupsBitsPerPixel, 8), FIELD(cupsBytesPerLine, 640)},
                     "cupsBytesPerLine=640 (should be at least 1920)"}),
    [](const ::testing::TestParamInfo<GeometryCase> &param) { return std::string(param.param.label); });

TEST(FilterHeaderEnums, ValuesOutsideTheEnumsAreReadAsIntegers)
{
    TempDir dir;
    // An orientation beyond the four: logged as it is, the page printed.
    FilterRun turned = runOn(dir, patchedRaster(dir, {FIELD(Orientation, 4), FIELD(cupsHeight, 3)}, false));
    EXPECT_TRUE(turned.hasLine("DEBUG: Orientation=4, PageSize=153,243")) << turned.messages;

    FilterRun space = runOn(dir, patchedRaster(dir, {FIELD(cupsColorSpace, 1015)}, false));
    EXPECT_EQ(space.status, 1);
    EXPECT_TRUE(space.hasLine(
        "ERROR: Kavri KT450cx: cupsBitsPerColor=8 (should be 8), cupsColorSpace=1015 (should be 1)"))
        << space.messages;
}

} // namespace
