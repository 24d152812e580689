// A CR79 card as CUPS makes it: a white PNG turned into raster by CUPS's own image
// filter for the CR79 page of our PPD, then ripped by the filter with PageSize=CR79.
// The card carries the CR79 geometry worked out by hand from its form (52400 x 84150 um,
// imageable 170, 170, 52070, 83905, 300 dpi): 613 pixels across, 989 lines along, margin
// 751 - 618 + 2 = 135, so a line's pixels sit on head positions 135 .. 747.

#include <gtest/gtest.h>

#include <cups/raster.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/card_stream.h"
#include "tests/support/filter_run.h"
#include "tools/lib/prn_reader.h"

namespace {

void put32(Bytes &b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back((unsigned char)(v >> shift));
}

uint32_t crc32(const unsigned char *p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void chunk(Bytes &png, const char *type, const Bytes &data)
{
    put32(png, (uint32_t)data.size());
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    put32(png, crc32(typed.data(), typed.size()));
}

// A white RGB picture of w x h pixels at 300 dpi, its image data in uncompressed deflate blocks.
Bytes whitePng(uint32_t w, uint32_t h)
{
    Bytes raw;
    for (uint32_t y = 0; y < h; y++) {
        raw.push_back(0); // no row filter
        raw.insert(raw.end(), (size_t)w * 3, 0xFF);
    }
    Bytes z = {0x78, 0x01};
    for (size_t at = 0; at < raw.size(); at += 65535) {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back((unsigned char)n);
        z.push_back((unsigned char)(n >> 8));
        z.push_back((unsigned char)~n);
        z.push_back((unsigned char)(~n >> 8));
        z.insert(z.end(), raw.begin() + (long)at, raw.begin() + (long)(at + n));
    }
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put32(ihdr, w);
    put32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB
    chunk(png, "IHDR", ihdr);
    Bytes phys;
    put32(phys, 11811); // 300 dpi in pixels per metre
    put32(phys, 11811);
    phys.push_back(1);
    chunk(png, "pHYs", phys);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

bool writeBytes(const std::string &path, const Bytes &b)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
    return (bool)f;
}

// The first page header of a raster file, or false.
bool readHeader(const std::string &path, cups_page_header2_t &header)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    cups_raster_t *r = cupsRasterOpen(fd, CUPS_RASTER_READ);
    bool ok = r && cupsRasterReadHeader2(r, &header);
    if (r)
        cupsRasterClose(r);
    close(fd);
    return ok;
}

TEST(Cr79FromCupsfilter, CardHasTheCr79SurfaceMarginAndOverlay)
{
    if (system("command -v cupsfilter >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "cupsfilter is not installed: no raster from CUPS's image filter";
    TempDir dir;
    const std::string png = dir.file("card.png"), ras = dir.file("card.ras"), log = dir.file("cupsfilter.log");
    ASSERT_TRUE(writeBytes(png, whitePng(619, 994))); // the CR79 card at 300 dpi
    const std::string command = "cupsfilter -p '" + projectPPD() +
                                "' -o PageSize=CR79 -m application/vnd.cups-raster '" + png + "' > '" + ras +
                                "' 2> '" + log + "'";
    if (system(command.c_str()) != 0) {
        std::vector<unsigned char> why = readFile(log);
        FAIL() << "cupsfilter failed: " << std::string(why.begin(), why.end());
    }
    cups_page_header2_t header;
    ASSERT_TRUE(readHeader(ras, header)) << "cupsfilter wrote no raster page";
    ASSERT_EQ(header.cupsBitsPerPixel, 24u);
    // CUPS renders the CR79 page's imageable area: narrower and shorter than the CR80 card.
    EXPECT_LE(header.cupsWidth, 613u);
    EXPECT_LT(header.cupsHeight, 1011u);

    setenv("PPD", projectPPD().c_str(), 1);
    FilterRun run = runFilter({"15", "user", "cr79 card", "1", "PageSize=CR79", ras});
    ASSERT_EQ(run.status, 0) << run.messages;
    // Value 0 of key 0 shares its parent with the key rows, so the name table gives the key's name.
    EXPECT_TRUE(run.hasLine("DEBUG: KavriRipSetupGet: eKR_page_size = eKR_page_size")) << run.messages;

    std::vector<KavriPacket> packets;
    ASSERT_TRUE(kavriReadPackets(run.out, packets)) << "the stream is not whole packets";
    ASSERT_EQ(packets.size(), 7u); // NUL block, start of page, coercivity, graphics, K, overlay, end
    Bytes start = cmd("R"), xz = cmd("XZ");
    start.insert(start.end(), xz.begin(), xz.end());
    EXPECT_EQ(packets[1].body, start);
    // A white YMCKO side: the dye panels stay blank; the K panel preheats every pixel of the
    // 613 across (the surface beyond the raster's width is white) for each raster line up to
    // the card's 989, and the overlay covers the 613 x 989 imageable area.
    const size_t lines = std::min<size_t>(header.cupsHeight, 989);
    EXPECT_EQ(packets[4].body,
              panelBlock("C3,10,0,0;", spooledRecords(std::vector<Bytes>(lines, levelLine(135, 613, 1)))));
    EXPECT_EQ(packets[5].body,
              panelBlock("C4,11,0,0;", spooledRecords(std::vector<Bytes>(989, levelLine(135, 613, 8)))));
    EXPECT_EQ(packets[6].body, cmd("j"));
}

} // namespace
