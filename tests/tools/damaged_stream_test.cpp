// Damaged printer streams: each gives exit status 1 and names the byte offset where the
// rule broke. The damage is done to a white one-sided card the filter printed, laid out
// (offsets worked out from the packet sizes) as:
//      0  NUL block packet (8 + 512)
//    520  X Z (8 + 5)          533  W (8 + 4)          545  J 07 26 (8 + 6)
//    559  K panel packet: 567 C3,10,0,0; (13 bytes), records at 580, 1056, 1532, 2008
//         (repeats 255, 255, 255, 242), 2484 c
//   2488  overlay packet: 2496 C4,11,0,0;, records at 2509.., 4413 c
//   4417  j (8 + 4); 4429 bytes in all.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/filter_run.h"
#include "tools/lib/card_preview.h"
#include "tools/lib/stream_reader.h"

namespace {

using Bytes = std::vector<unsigned char>;

void setLength(Bytes &s, size_t header, size_t length)
{
    for (int i = 0; i < 4; i++)
        s[header + 4 + (size_t)i] = (unsigned char)(length >> (24 - 8 * i));
}

struct DamageCase {
    const char *label;
    std::function<void(Bytes &)> damage;
    size_t offset;    // where the fault is named
    const char *rule; // a word of the rule
};

void PrintTo(const DamageCase &c, std::ostream *os) { *os << c.label; }

const DamageCase kDamage[] = {
    // Tail byte k = 10 of the first K record holds the high nibble of data byte 10 (0).
    {"flipped_byte_in_a_record_tail", [](Bytes &s) { s[580 + 401 + 10] ^= 0x01; }, 991, "tail"},
    // Head byte k = 0 holds the low nibble of data byte 368 moved up (0x10 for the preheat).
    {"flipped_byte_in_a_record_head", [](Bytes &s) { s[580 + 2] ^= 0x01; }, 582, "head"},
    {"flipped_data_byte_under_a_tail", [](Bytes &s) { s[580 + 17 + 10] ^= 0x10; }, 991, "tail"},
    // The last K record loses 100 bytes and its packet says so.
    {"record_cut_short",
     [](Bytes &s) {
         s.erase(s.begin() + 2008 + 376, s.begin() + 2008 + 476);
         setLength(s, 559, 13 + 4 * 476 + 4 - 100);
     },
     2008, "cut short"},
    {"record_tag_lost", [](Bytes &s) { s[1056] = 0x8E; }, 1056, "0x8F"},
    {"last_packet_length_too_long", [](Bytes &s) { setLength(s, 4417, 5); }, 4417, "past the end"},
    // The J packet swallows the first byte of the K panel's header.
    {"middle_packet_length_too_long", [](Bytes &s) { setLength(s, 545, 7); }, 559, "command"},
    // 256 x 3 + 244 = 1012 lines, one more than the card's 1011.
    {"repeat_count_runs_past_the_panel", [](Bytes &s) { s[2009] = 243; }, 2009, "run past the card"},
    {"garbage_after_the_end_of_page", [](Bytes &s) { s.insert(s.end(), {'x', 'y', 'z'}); }, 4429, "packet header"},
    {"half_a_header_after_the_end_of_page", [](Bytes &s) { s.insert(s.end(), {0x1B, '_', '0', '0', 0}); }, 4429,
     "packet header"},
    {"end_of_page_missing", [](Bytes &s) { s.resize(4417); }, 4417, "ends inside a card"},
    {"end_of_panel_missing",
     [](Bytes &s) {
         s.erase(s.begin() + 2484, s.begin() + 2488);
         setLength(s, 559, 13 + 4 * 476);
     },
     2484, "end-of-panel"},
    {"unknown_command_letter", [](Bytes &s) { s[544] = 'Q'; }, 544, "unknown command"},
    {"unknown_panel_code", [](Bytes &s) { s[571] = '9'; }, 571, "panel code"},
    {"panel_heat_not_a_number", [](Bytes &s) { s[573] = 'x'; }, 573, "heat"},
};

class DamagedStream : public testing::TestWithParam<DamageCase> {};

Bytes whiteCard()
{
    static Bytes card;
    if (card.empty()) {
        TempDir dir;
        FilterRun run = runFilterOnPages(dir, {KavriRasterPage()});
        EXPECT_EQ(run.status, 0) << run.messages;
        card = run.out;
    }
    return card;
}

TEST_P(DamagedStream, FailsAtItsOffset)
{
    const DamageCase &c = GetParam();
    Bytes s = whiteCard();
    ASSERT_EQ(s.size(), 4429u);
    ASSERT_TRUE(kavriParseStream(s.data(), s.size()).whole) << "the undamaged card is sound";
    c.damage(s);

    KavriStream parsed = kavriParseStream(s.data(), s.size());
    EXPECT_FALSE(parsed.whole);
    EXPECT_EQ(parsed.fault.offset, c.offset) << parsed.fault.rule;
    EXPECT_NE(parsed.fault.rule.find(c.rule), std::string::npos) << parsed.fault.rule;
    for (const KavriCommand &cmd : parsed.commands)
        EXPECT_LT(cmd.offset, c.offset) << "only commands before the fault are reported";

    // The pictures stop at the same fault; the program exits with 1 and names the offset.
    std::vector<KavriCardPicture> cards;
    KavriFault fault;
    EXPECT_FALSE(kavriRenderCards(s.data(), s.size(), cards, &fault));
    EXPECT_EQ(fault.offset, c.offset);

    TempDir dir;
    std::string path = dir.file("damaged.prn");
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_TRUE(fp);
    fwrite(s.data(), 1, s.size(), fp);
    fclose(fp);
    std::string cmd = std::string(KAVRI_BIN_DIR) + "/kavri-inspect " + path + " > /dev/null 2> " + dir.file("err");
    int st = system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
    Bytes err = readFile(dir.file("err"));
    std::string expected = "kavri-inspect: fault at byte " + std::to_string(c.offset) + ": ";
    EXPECT_EQ(std::string(err.begin(), err.end()).rfind(expected, 0), 0u) << std::string(err.begin(), err.end());
}

INSTANTIATE_TEST_SUITE_P(Faults, DamagedStream, testing::ValuesIn(kDamage),
                         [](const testing::TestParamInfo<DamageCase> &i) { return std::string(i.param.label); });

// Every prefix of a sound two-sided magnetic card, and every single-byte change of its short
// packets, is read without reading past the buffer (the sanitizer build watches) and either
// holds or names an offset inside the stream.
TEST(DamagedStreamSweep, PrefixesAndByteChangesNeverReadOutside)
{
    TempDir dir;
    KavriRasterPage p;
    p.height = 60;
    FilterRun run = runFilterOnPages(dir, {p, p}, "PrintBothSides MagTrack1=%25AB%3F MagEncodingMode=ISO");
    ASSERT_EQ(run.status, 0) << run.messages;
    const Bytes &s = run.out;
    for (size_t n = 0; n < s.size(); n += n < 200 ? 1 : 97) {
        Bytes cut(s.begin(), s.begin() + (long)n);
        KavriStream parsed = kavriParseStream(cut.data(), cut.size());
        EXPECT_TRUE(parsed.whole || parsed.fault.offset <= n) << n;
    }
    for (size_t i = 0; i < 200 && i < s.size(); i++) {
        Bytes b = s;
        b[i] ^= 0x5A;
        KavriStream parsed = kavriParseStream(b.data(), b.size());
        EXPECT_TRUE(parsed.whole || parsed.fault.offset <= b.size()) << i;
        std::vector<KavriCardPicture> cards;
        kavriRenderCards(b.data(), b.size(), cards);
    }
}

} // namespace
