// Where the panels of whole jobs land and in which order they go out, through the filter:
// leading blank lines and the vertical start, half panels, the horizontal offset, two-sided
// cards and the split-ribbon finishing. Each packet is summed up as its command and, for a
// panel block, the number of card lines its records stand for.

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/card_stream.h"
#include "tests/support/filter_run.h"
#include "tools/lib/prn_reader.h"

namespace {

constexpr size_t kRecord = 476;

// A packet as text: a panel block as its start command and "x<lines>", where the lines are
// the sum of (repeat + 1) of its records; any other packet as its bytes after ESC 00 02, with
// bytes outside the letters and digits in hexadecimal.
std::string summary(const KavriPacket &p)
{
    const Bytes &b = p.body;
    if (b.size() < 4 || b[0] != 0x1B || b[1] != 0 || b[2] != 2)
        return b.size() == 512 ? "NUL" : "?";
    if (b[3] == 'C') {
        const size_t head = (size_t)(std::find(b.begin(), b.end(), ';') - b.begin()) + 1;
        std::string s(b.begin() + 3, b.begin() + (long)head);
        const size_t data = b.size() - head - 4;
        if ((data % kRecord) != 0 || Bytes(b.end() - 4, b.end()) != cmd("c"))
            return s + " malformed";
        long lines = 0;
        for (size_t at = head; at < head + data; at += kRecord) {
            if (b[at] != 0x8F)
                return s + " malformed";
            lines += b[at + 1] + 1;
        }
        return s + " x" + std::to_string(lines);
    }
    std::string s;
    for (size_t i = 3; i < b.size(); i++) {
        if (isalnum(b[i]) || b[i] == '-')
            s += (char)b[i];
        else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", b[i]);
            s += hex;
        }
    }
    return s;
}

std::vector<std::string> summaries(const FilterRun &run)
{
    std::vector<KavriPacket> packets;
    EXPECT_TRUE(kavriReadPackets(run.out, packets)) << "the stream is not whole packets";
    std::vector<std::string> s;
    for (const KavriPacket &p : packets)
        s.push_back(summary(p));
    return s;
}

// A white card with black raster lines [y0, y1); raster line y is card line y.
KavriRasterPage band(unsigned y0, unsigned y1)
{
    KavriRasterPage p;
    p.bars.push_back({0, 638, 0, 0, 0, y0, y1});
    return p;
}
KavriRasterPage black() { return band(0, 1013); }

struct OrderCase {
    const char *what;
    const char *options;
    std::vector<KavriRasterPage> pages;
    std::vector<std::string> packets;
};

void check(const OrderCase &c)
{
    SCOPED_TRACE(c.what);
    TempDir dir;
    FilterRun run = runFilterOnPages(dir, c.pages, c.options);
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_EQ(summaries(run), c.packets);
}

// The card has 1011 lines (raster lines 1011 and 1012 fall beyond it) and a printable height
// of 1011 lines; a half panel is 300 x 1.34 = 402 lines long. The K panel of a white or
// half-white colour side is the level-1 preheat on all 1011 lines; the overlay covers all.
TEST(PanelPlacement, LeadingBlankLinesAndTheVerticalStart)
{
    const OrderCase cases[] = {
        {"monochrome resin: 1000 leading blanks counted, vertical start 2000", "Ribbon=StandardResin",
         {band(1000, 1013)},
         {"NUL", "XZ", "W", "J\\x01\\x7F", "C3,10,2000,0; x11", "j"}},
        {"monochrome resin: a black top, trailing blanks not written", "Ribbon=StandardResin", {band(0, 10)},
         {"NUL", "XZ", "W", "J\\x01\\x7F", "C3,10,0,0; x10", "j"}},
        {"colour panels without half panels write their leading blanks", "", {band(100, 200)},
         {"NUL", "XZ", "W", "J\\x07\\x26", "C0,26,0,0; x200", "C1,26,0,0; x200", "C2,26,0,0; x200",
          "C3,10,0,0; x1011", "C4,11,0,0; x1011", "j"}},
        {"half panels: 100 leading blanks, 100 + 402 - 1011 = -509", "Ribbon=YMCKOHalf", {band(100, 200)},
         {"NUL", "XZ", "W", "J\\x0D\\x26", "C0,26,200,-1018; x100", "C1,26,200,-1018; x100",
          "C2,26,200,-1018; x100", "C3,10,0,0; x1011", "C4,11,0,0; x1011", "j"}},
        {"half panels reaching the bottom: 900 + 402 - 1011 > 0", "Ribbon=YMCKOHalf", {band(900, 1000)},
         {"NUL", "XZ", "W", "J\\x0D\\x26", "C0,26,1800,0; x100", "C1,26,1800,0; x100", "C2,26,1800,0; x100",
          "C3,10,0,0; x1011", "C4,11,0,0; x1011", "j"}},
        {"offset -25: offsets O0100 o0100, vertical starts + 50, overlay shift 100", "Ribbon=YMCKOHalf HOffset=-25",
         {band(100, 200)},
         {"NUL", "XZ", "W", "O0100\\x1B\\x00\\x02o0100", "J\\x0D\\x26", "C0,26,250,-1018; x100",
          "C1,26,250,-1018; x100", "C2,26,250,-1018; x100", "C3,10,50,0; x1011", "C4,11,100,0; x1011", "j"}},
        {"two-sided half panels: the back counts its own leading blanks", "Ribbon=YMCKOHalf PrintBothSides",
         {black(), band(900, 1000)},
         {"XZ", "W", "J\\x0D\\x26", "C0,26,0,-1218; x1011", "C1,26,0,-1218; x1011", "C2,26,0,-1218; x1011",
          "C3,10,0,0; x1011", "C4,11,0,0; x1011", "F", "C0,26,1800,0; x100", "C1,26,1800,0; x100",
          "C2,26,1800,0; x100", "C3,10,0,0; x1011", "C4,11,0,0; x1011", "j"}},
    };
    for (const OrderCase &c : cases)
        check(c);
}

TEST(SplitRibbonCard, FrontOverlayIsLaidLastOnlyWhenTheBackHasNone)
{
    const std::vector<std::string> front = {"C0,26,0,0; x1011", "C1,26,0,0; x1011", "C2,26,0,0; x1011"};
    auto seq = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> s;
        for (const auto &p : parts)
            s.insert(s.end(), p.begin(), p.end());
        return s;
    };
    const std::vector<std::string> start = {"XZ", "W", "J\\x07\\x26"};
    const OrderCase cases[] = {
        {"front overlay only: Y M C, flip, back K, flip, front overlay",
         "PrintBothSides SplitRibbon PrintAreaBack=FullCardPrintOnly",
         {black(), black()},
         seq({start, front, {"F", "C3,10,0,0; x1011", "F", "C4,11,0,0; x1011", "j"}})},
        {"both overlays: the normal order", "PrintBothSides SplitRibbon", {black(), black()},
         seq({start, front, {"C4,11,0,0; x1011", "F", "C3,10,0,0; x1011", "C4,11,0,0; x1011", "j"}})},
        {"blank back page of an odd job: the second flip still lays the front overlay",
         "PrintBothSides SplitRibbon PrintAreaBack=FullCardPrintOnly",
         {black()},
         seq({start, front, {"F", "F", "C4,11,0,0; x1011", "j"}})},
        {"one-sided split ribbon: the normal order", "SplitRibbon", {black()},
         seq({{"NUL"}, start, front, {"C3,10,0,0; x1011", "C4,11,0,0; x1011", "j"}})},
        {"YMCKOK split: the back has its own K, no second flip",
         "PrintBothSides SplitRibbon Ribbon=YMCKOK PrintAreaBack=FullCardPrintOnly",
         {black(), black()},
         seq({{"XZ", "W", "J\\x08\\x26"}, front,
              {"C3,10,0,0; x1011", "C4,11,0,0; x1011", "F", "C3,10,0,0; x1011", "j"}})},
    };
    for (const OrderCase &c : cases)
        check(c);
}

} // namespace
