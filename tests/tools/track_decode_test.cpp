// Magnetic track records decoded back to their texts: records worked out by hand from
// the track formats, and tracks of every encoding mode encoded by the filter.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/card_stream.h"
#include "tests/support/filter_run.h"
#include "tools/lib/stream_reader.h"
#include "tools/lib/track_decoder.h"

namespace {

struct Expect {
    const char *layout;
    unsigned track;
    const char *text;
    unsigned charBits;
    const char *parity;
    const char *lrc;
};

void expectDecoded(const KavriTrackText &t, const Expect &e)
{
    EXPECT_EQ(t.layout, e.layout);
    EXPECT_EQ(t.track, e.track);
    EXPECT_EQ(t.text, e.text);
    EXPECT_EQ(t.charBits, e.charBits);
    EXPECT_EQ(t.parity, e.parity);
    EXPECT_EQ(t.lrc, e.lrc);
    EXPECT_TRUE(t.parityOk);
    EXPECT_TRUE(t.lrcOk);
}

// The track records of a stream, in order; they point into the stream.
std::vector<KavriCommand> tracksOf(const Bytes &stream)
{
    std::vector<KavriCommand> tracks;
    KavriFault fault;
    EXPECT_TRUE(kavriReadStream(
        stream.data(), stream.size(),
        [&](const KavriCommand &c) {
            if (c.kind == KavriCmd::MagTrack)
                tracks.push_back(c);
            return true;
        },
        &fault))
        << fault.offset << ": " << fault.rule;
    return tracks;
}

// One record in a stream of its own: a card that is only encoded.
Bytes encodeOnlyCard(const Bytes &record)
{
    Bytes s;
    auto packet = [&s](const Bytes &body) {
        size_t n = body.size();
        Bytes h = {0x1B, '_', '0', '0', (unsigned char)(n >> 24), (unsigned char)(n >> 16), (unsigned char)(n >> 8),
                   (unsigned char)n};
        s.insert(s.end(), h.begin(), h.end());
        s.insert(s.end(), body.begin(), body.end());
    };
    packet(cmd("XZ"));
    packet(cmd("W"));
    packet(record);
    Bytes ie = cmd("i"), e = cmd("e");
    ie.insert(ie.end(), e.begin(), e.end());
    packet(ie);
    return s;
}

Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ISO track 1 %ABC?: 62 zero bits, then 45 61 62 23 1F 7A in 7 bits each.
const Bytes kIsoTrack1 = cmd("m1") + Bytes{0xD2, 0x0D, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x31, 0x2C, 0x1E, 0x7D, 0xF4};
// ISO track 2 ;123?: 22 zero bits, then 0B 01 02 13 1F 04 in 5 bits each.
const Bytes kIsoTrack2 = cmd("m2") + Bytes{0x4B, 0x07, 0x00, 0x00, 0xC0, 0x0A, 0x62, 0x7E, 0x02};

Bytes jisAbc()
{
    Bytes r = cmd("m2") + Bytes{0xD2, 80};
    r.insert(r.end(), 74, 0x00);
    return r + Bytes{0xFC, 0xFF, 0xC3, 0x42, 0x82, 0xFF};
}

TEST(TrackDecode, RecordsWorkedOutByHand)
{
    struct Case {
        const char *what;
        Bytes record;
        Expect expect;
    } cases[] = {
        {"ISO track 1", kIsoTrack1, {"ISO", 1, "%ABC?", 7, "odd", "even"}},
        {"ISO track 2", kIsoTrack2, {"ISO", 2, ";123?", 5, "odd", "even"}},
        {"JIS", jisAbc(), {"JIS", 2, "ABC", 8, "even", "even"}},
        {"raw", cmd("m1") + Bytes{0xD2, 0x02, 0x01, 0x02}, {"raw", 1, "0102", 8, "none", "none"}},
        // Shift-left padding: whole zero bytes before the 62 zero bits of the lead-in.
        {"ISO track 1 shifted left",
         cmd("m1") + Bytes{0xD2, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x31, 0x2C, 0x1E, 0x7D, 0xF4},
         {"ISO", 1, "%ABC?", 7, "odd", "even"}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes stream = encodeOnlyCard(c.record); // the commands point into it
        std::vector<KavriCommand> t = tracksOf(stream);
        ASSERT_EQ(t.size(), 1u);
        expectDecoded(kavriDecodeTrack(t[0]), c.expect);
    }
}

TEST(TrackDecode, BrokenParityAndLrcAreShown)
{
    // Bit 1 of 'B' (character 2, from bit 62 + 14) flipped: bit 77, in byte 9 of the data
    // after the 7-byte record head. Its parity and the LRC no longer hold.
    Bytes bad = kIsoTrack1;
    bad[7 + 9] ^= 1u << 5;
    Bytes stream = encodeOnlyCard(bad);
    std::vector<KavriCommand> t = tracksOf(stream);
    ASSERT_EQ(t.size(), 1u);
    KavriTrackText d = kavriDecodeTrack(t[0]);
    EXPECT_EQ(d.layout, "ISO");
    EXPECT_EQ(d.text, "%A@C?");
    EXPECT_FALSE(d.parityOk);
    EXPECT_FALSE(d.lrcOk);

    // A JIS record whose LRC character lost a bit.
    Bytes jis = jisAbc();
    jis[7 + 74] ^= 0x04;
    stream = encodeOnlyCard(jis);
    t = tracksOf(stream);
    ASSERT_EQ(t.size(), 1u);
    d = kavriDecodeTrack(t[0]);
    EXPECT_EQ(d.layout, "JIS");
    EXPECT_EQ(d.text, "ABC");
    EXPECT_FALSE(d.lrcOk);
}

struct FilterTrackCase {
    const char *label;
    const char *options;
    std::vector<Expect> tracks;
};

void PrintTo(const FilterTrackCase &c, std::ostream *os) { *os << c.label; }

const FilterTrackCase kFilterTracks[] = {
    {"iso_three_tracks", "MagTrack1=%25THIS%20IS%20A%20TEST%3F MagTrack2=%3B0123456789%3F MagTrack3=%3B999%3D1%3F",
     {{"ISO", 1, "%THIS IS A TEST?", 7, "odd", "even"},
      {"ISO", 2, ";0123456789?", 5, "odd", "even"},
      {"ISO", 3, ";999=1?", 5, "odd", "even"}}},
    {"iso_shifted_left", "ShiftDataLeft MagTrack1=%25ABC%3F MagTrack2=%3B123%3F",
     {{"ISO", 1, "%ABC?", 7, "odd", "even"}, {"ISO", 2, ";123?", 5, "odd", "even"}}},
    {"jis", "MagEncodingMode=JIS2 MagTrack1=JIS%20CARD%2012", {{"JIS", 2, "JIS CARD 12", 8, "even", "even"}}},
    {"raw", "MagEncodingMode=Raw MagTrack1=00ff7e81 MagTrack3=0102", {{"raw", 1, "00ff7e81", 8, "none", "none"},
                                                                      {"raw", 3, "0102", 8, "none", "none"}}},
    {"custom_8_bits_even_parity_odd_lrc_128_bpi",
     "MagTrack1=%25HELLO%3F mag1charsize=8bits mag1magparity=even mag1lrcgeneration=odd mag1bitdensity=128bpi "
     "mag1asciioffset=null",
     {{"custom", 1, "%HELLO?", 8, "even", "odd"}}},
    {"custom_7_bits_even_parity_no_lrc",
     "MagTrack3=%3B12345%3F mag3bitdensity=75bpi mag3charsize=7bits mag3magparity=even mag3lrcgeneration=none "
     "mag3asciioffset=space",
     {{"custom", 3, ";12345?", 7, "even", "none"}}},
    {"custom_no_parity_sentinels", "MagTrack2=%3B12%3F mag2charsize=7bits mag2magparity=none mag2asciioffset=space",
     {{"custom", 2, ";12?", 7, "none", "even"}}},
    {"custom_bytes_no_parity", "MagTrack2=1234 mag2charsize=8bits mag2magparity=none mag2lrcgeneration=odd "
                               "mag2asciioffset=null",
     {{"custom", 2, "1234", 8, "none", "odd"}}},
};

class FilterTracks : public testing::TestWithParam<FilterTrackCase> {};

TEST_P(FilterTracks, DecodeBackToTheirTexts)
{
    const FilterTrackCase &c = GetParam();
    TempDir dir;
    FilterRun run = runFilterOnPages(dir, {KavriRasterPage()}, c.options);
    ASSERT_EQ(run.status, 0) << run.messages;
    std::vector<KavriCommand> records = tracksOf(run.out);
    ASSERT_EQ(records.size(), c.tracks.size());
    for (size_t i = 0; i < records.size(); i++) {
        SCOPED_TRACE(c.tracks[i].text);
        expectDecoded(kavriDecodeTrack(records[i]), c.tracks[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FilterTracks, testing::ValuesIn(kFilterTracks),
                         [](const testing::TestParamInfo<FilterTrackCase> &i) { return std::string(i.param.label); });

} // namespace
