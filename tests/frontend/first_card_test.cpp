// The first card through the filter, whole: a one-sided CR80 card with the default settings,
// white, black, and white with a narrow black bar across the middle of the print head. Every
// byte of the expected stream is worked out below from the card geometry and the panel rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/card_stream.h"
#include "tests/support/filter_run.h"

namespace {

using Levels = std::vector<unsigned char>; // one 4-bit dot level per pixel of a print line

// CR80 at 300 dpi: paper 638 px wide, imageable and printable area (2, 2)..(636, 1013). The
// front end always sets the page landscape, so the line surface is 634 pixels across and 1011
// lines along: of each 638 x 1013 raster line the RIP takes columns 0..633 (read in order:
// landscape reads the column backwards and the surface is stored bottom-up), and raster lines
// 1011 and 1012 fall beyond the page.
constexpr int kPixels = 634;
constexpr int kLines = 1011;
// Head position of pixel 0: 672 + 96 - 17 - paper width 638 + imageable left 2 + offset 0.
constexpr int kMargin = 115;
constexpr size_t kRecord = 476; // 0x8F, repeat, 15 tail bytes, 384 data bytes, 75 tail bytes

// The 384 data bytes of a panel line. Two passes: data bytes 0..114 are cleared (no pixel sits
// on head positions 0..114); pixels 0..268 fill head positions 115..383, a whole byte each (low
// nibble); pixels 269..633 go on 384..748, the high nibbles of data bytes 0..364. So bytes
// 365..383 keep a high nibble of 0.
Bytes dataBytes(const Levels &lv)
{
    Bytes d(384, 0);
    const int first = std::min(kMargin, 384);
    const int low = std::min(kPixels, 384 - first);
    for (int x = 0; x < low; x++)
        d[(size_t)(first + x)] = lv[(size_t)x];
    const int start = std::min(kMargin - first, 384);
    const int high = std::min(kPixels - low, 384 - start);
    for (int i = 0; i < high; i++)
        d[(size_t)(start + i)] |= (unsigned char)(lv[(size_t)(low + i)] << 4);
    return d;
}

std::vector<Bytes> sameLine(const Levels &lv) { return std::vector<Bytes>(kLines, dataBytes(lv)); }

// The packet bodies of a first card: NUL block, start of page, coercivity (no tracks), start of
// graphics with ribbon type 7 (YMCKO) and print heat 38, the panels, end of page.
std::vector<Bytes> cardPackets(const std::vector<Bytes> &panels)
{
    std::vector<Bytes> p = {Bytes(512, 0), cmd("XZ"), cmd("W"), cmd("J\x07\x26")};
    p.insert(p.end(), panels.begin(), panels.end());
    p.push_back(cmd("j"));
    return p;
}

// The K panel of a card without K marks (no K-panel area by default, automatic black off):
// every dot takes the K = 0 branch, whose history update H1 >> 1 keeps a cold head cold, so the
// heat index is 0 and the level is 1 (heat at most 13 with ink, at most 23 without). 1011 equal
// lines: records with repeat counts 255, 255, 255, 242. Heat 10 = resin heat 0 of index 2 + 10.
Bytes preheatKBlock() { return panelBlock("C3,10,0,0;", spooledRecords(sameLine(Levels(kPixels, 1)))); }

// The overlay of a default side (full card: no area): the base line, level 8 on the 634 columns
// of the imageable width from head position 115, standing for the 1011 lines of the imageable
// height in records of 256, 256, 256 and 243 lines. Heat 11 = overlay heat 0 + 11.
Bytes overlayBlock() { return panelBlock("C4,11,0,0;", spooledRecords(sameLine(Levels(kPixels, 8)))); }

// The 4x4 ordered dither: ink v gives level v >> 4, one more where the cell's threshold is at
// most v & 15 (capped at 15); the cell is r = ((head position & 3) << 2) | (line & 3).
int ditherLevel(int x, int y, int ink)
{
    static const int threshold[16] = {1, 13, 4, 16, 9, 5, 12, 8, 3, 15, 2, 14, 11, 7, 10, 6};
    const int r = (((kMargin + x) & 3) << 2) | (y & 3);
    return std::min(15, (ink >> 4) + ((ink & 15) >= threshold[r] ? 1 : 0));
}

// Levels written as hexadecimal digits, one per pixel.
void putLevels(Levels &lv, int x0, const char *digits)
{
    for (int i = 0; digits[i]; i++)
        lv[(size_t)(x0 + i)] = (unsigned char)(digits[i] <= '9' ? digits[i] - '0' : digits[i] - 'a' + 10);
}

// Compares the whole stream with the expected packets; on a difference names the packet, and
// inside a panel block the record, where it starts.
void expectStream(const Bytes &out, const std::vector<Bytes> &bodies)
{
    Bytes expected;
    std::vector<size_t> starts;
    for (const Bytes &b : bodies) {
        starts.push_back(expected.size());
        const size_t n = b.size();
        const unsigned char header[8] = {0x1B, 0x5F, 0x30, 0x30, (unsigned char)(n >> 24),
                                         (unsigned char)(n >> 16), (unsigned char)(n >> 8), (unsigned char)n};
        expected.insert(expected.end(), header, header + 8);
        expected.insert(expected.end(), b.begin(), b.end());
    }
    if (out == expected)
        return;
    const size_t at = (size_t)(std::mismatch(out.begin(), out.begin() + (long)std::min(out.size(), expected.size()),
                                             expected.begin()).first - out.begin());
    size_t k = 0;
    while (k + 1 < starts.size() && starts[k + 1] <= at)
        k++;
    std::string where = "packet " + std::to_string(k) + ", byte " + std::to_string(at - starts[k]);
    const Bytes &b = bodies[k];
    if (b.size() > 4 && b[3] == 'C' && at >= starts[k] + 8) {
        const size_t head = (size_t)(std::find(b.begin(), b.end(), ';') - b.begin()) + 1;
        const size_t in = at - starts[k] - 8;
        if (in >= head)
            where += " (record " + std::to_string((in - head) / kRecord) + ", byte " +
                     std::to_string((in - head) % kRecord) + ")";
    }
    ADD_FAILURE() << "stream differs from byte " << at << ", " << where << "; sizes " << out.size() << " and "
                  << expected.size() << " expected"
                  << (at < out.size() && at < expected.size()
                          ? "; got " + std::to_string(out[at]) + ", expected " + std::to_string(expected[at])
                          : std::string());
}

// Ink 255 on a head that starts cold, without colour matching (the front end hands over
// "None"; the record's own default 3 would not transform pixels either).
//
// Far from the edges every cell of a line sees the same history h: the new cell is
// h' = (h >> 1) + (255 >> 2), the correction c = (h + ((h' + h) >> 1)) >> 2 (left neighbour
// already new, right neighbour still old), the corrected ink 255 - c, and the 15-wide smoothing
// leaves an even row as it is:
//   line 0: h 0   -> h' 63,  c (0 + 31) >> 2 = 7      -> 248
//   line 1: h 63  -> h' 94,  c (63 + 78) >> 2 = 35    -> 220
//   line 2: h 94  -> h' 110, c (94 + 102) >> 2 = 49   -> 206
//   line 3: h 110 -> h' 118, c (110 + 114) >> 2 = 56  -> 199
//   line 4: h 118 -> h' 122, c (118 + 120) >> 2 = 59  -> 196
//   line 5: h 122 -> h' 124, c (122 + 123) >> 2 = 61  -> 194
//   line 6: h 124 -> h' 125, c (124 + 124) >> 2 = 62  -> 193
//   line 7 on: h 125 -> h' 125, c 62 -> 193: the history has settled.
// Dithered: 248 is 15 everywhere; 193 = 0xC1 is 13 in cell 0 (threshold 1) and 12 elsewhere.
const int kInteriorInk[7] = {248, 220, 206, 199, 196, 194, 193};

// Near the two ends of the line the history runs cooler: the guard cell left of pixel 0 and the
// cells right of pixel 633 take part in the smoothing but never receive ink. Line 0 is 15
// throughout (pixel 0: c = 0, ink 255). Line 1, after the smoothing of line 0 (cells 1..7 hold
// 63 (k + 7) / 15 = 33, 37, 42, ..., the guard 441 / 15 = 29): pixel 0 has c = (33 + ((29 + 37)
// >> 1)) >> 2 = 16, ink 239, level 15 in its cell 13 (threshold 7); pixel 1 has the new left
// cell 16 + 63 = 79 and c = (37 + ((79 + 42) >> 1)) >> 2 = 24, ink 231, level 14 in cell 1
// (threshold 13). Worked on in the same way, line by line, the levels that differ from the
// interior rule above are these (the first pixels of the line, then its last pixels); from
// line 19 on the lines repeat with the dither's period of four lines.
struct EdgeLevels {
    const char *left, *right;
};
const EdgeLevels kBlackEdges[23] = {
    {"", ""},
    {"fefeee", "eeefe"},
    {"eeeede", "ededeee"},
    {"ededdcdcdcdcdcdcdcd", "dcdcdcdcdcdcdcdddded"},
    {"eededdd", "ddddde"},
    {"ededdcdcccd", "dcdcdddd"},
    {"eededdcdcdcdcccdcccdcccdcccdcccdcccdcccd", "dcccdcccdcccdcccdcccdcccdcccdcdcdcddddd"},
    {"eddddcd", "dcdcdd"},
    {"eeddddcdcdcd", "dcdcdcdddde"},
    {"ededdcd", "dcdd"},
    {"eededdcdcdcdcccd", "dcccdcdcddd"},
    {"eddddcd", "dcdcdc"},
    {"eeddddcdcdcd", "dcdcddd"},
    {"ededdcd", "dcdd"},
    {"eededdcdcdcdcccd", "dcccdcdcddd"},
    {"eddddcd", "dcdc"},
    {"eeddddcdcdcd", "dcdcdcd"},
    {"ededdcd", "dcdc"},
    {"eededdcdcdcdcccd", "dcccdcdcddd"},
    {"eddddcd", "dc"}, // 19, 23, 27, ...
    {"eeddddcdcdcd", "dcdcdcd"},
    {"ededdcd", "dcdc"},
    {"eededdcdcdcdcccd", "dcccdcdcdcd"},
};

Levels blackDyeLine(int y)
{
    Levels lv(kPixels);
    const int ink = kInteriorInk[std::min(y, 6)];
    for (int x = 0; x < kPixels; x++)
        lv[(size_t)x] = (unsigned char)ditherLevel(x, y, ink);
    const EdgeLevels &e = kBlackEdges[y < 23 ? y : 19 + (y - 19) % 4];
    putLevels(lv, 0, e.left);
    putLevels(lv, kPixels - (int)std::string(e.right).size(), e.right);
    return lv;
}

// A black bar over raster columns 266..271, pixels 266..271: head positions 381..383 (low
// nibbles of data bytes 381..383) and 384..386 (high nibbles of data bytes 0..2), so the bar
// crosses from the first pass into the second with its heat history running on. The white
// cells beside it get heat from the smoothing and give back one a line (ink 0), which feeds
// the bar's outer dots. Worked out as for the black card (line 0: ink 255 on pixel 266 and 248
// on the others, all level 15), the bar's levels are these; from line 43 on they stay 13 and
// the 968 equal lines go out as records of 256, 256, 256 and 200. White dots are level 0
// whatever their history.
const char *const kBarLevels[43] = {
    "ffffff", "fefffe", "ffefef", "eeeeee", "eeeeee", "ededed", "eeeede", "ededed",
    "eedede", "ededed", "dedede", "ededdd", "eedede", "eddded", "dedede", "eddddd",
    "dedede", "eddddd", "deddde", "dddddd", "dedede", "eddddd", "deddde", "dddddd",
    "dddede", "eddddd", "deddde", "dddddd", "dddedd", "eddddd", "ddddde", "dddddd",
    "dddedd", "dddddd", "ddddde", "dddddd", "dddedd", "dddddd", "ddddde", "dddddd",
    "dddedd", "dddddd", "ddddde",
};

class FirstCard : public ::testing::Test {
protected:
    Bytes print(const KavriRasterPage &page)
    {
        FilterRun run = runFilterOnPages(dir, {page});
        EXPECT_EQ(run.status, 0) << run.messages;
        return run.out;
    }
    TempDir dir;
};

TEST_F(FirstCard, WhiteCard)
{
    // Ink 0 gives level 0 in every dither cell, so the yellow, magenta and cyan panels are blank
    // throughout: their files stay empty and they send no block. The K panel and the overlay
    // remain.
    KavriRasterPage white;
    expectStream(print(white), cardPackets({preheatKBlock(), overlayBlock()}));
}

TEST_F(FirstCard, BlackCard)
{
    // Yellow, magenta and cyan all have ink 255 on their own history rows, and a pixel uses one
    // dither cell for all of them, so the three panels carry the same lines. No two lines in a
    // row are equal (the interior changes until line 6, and the edges and the dither cell change
    // with each line after it), so each of the 1011 lines is a record of its own.
    KavriRasterPage black;
    black.r = black.g = black.b = 0;
    std::vector<Bytes> lines;
    for (int y = 0; y < kLines; y++)
        lines.push_back(dataBytes(blackDyeLine(y)));
    const Bytes dye = spooledRecords(lines);
    ASSERT_EQ(dye.size(), kLines * kRecord);
    expectStream(print(black), cardPackets({panelBlock("C0,26,0,0;", dye), panelBlock("C1,26,0,0;", dye),
                                            panelBlock("C2,26,0,0;", dye), preheatKBlock(), overlayBlock()}));
}

TEST_F(FirstCard, BlackBarAcrossTheMiddleOfTheHead)
{
    KavriRasterPage bar;
    bar.bars.push_back({266, 272, 0, 0, 0});
    std::vector<Bytes> lines;
    for (int y = 0; y < kLines; y++) {
        Levels lv(kPixels, 0);
        putLevels(lv, 266, y < 43 ? kBarLevels[y] : "dddddd");
        lines.push_back(dataBytes(lv));
    }
    // Lines 3 and 4 are equal: one record with repeat 1.
    const Bytes dye = spooledRecords(lines);
    ASSERT_EQ(dye.size(), 46 * kRecord);
    expectStream(print(bar), cardPackets({panelBlock("C0,26,0,0;", dye), panelBlock("C1,26,0,0;", dye),
                                          panelBlock("C2,26,0,0;", dye), preheatKBlock(), overlayBlock()}));
}

} // namespace
