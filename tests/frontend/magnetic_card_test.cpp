// Magnetic tracks, coercivity, encode-only cards and the metadata comment of whole jobs
// through the filter: the track options are decoded, drawn into the RIP as escape text and
// come out as the card's magnetic block. Record bytes are worked out from the track formats.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/card_stream.h"
#include "tests/support/filter_run.h"
#include "tools/lib/prn_reader.h"

namespace {

std::vector<KavriPacket> packetsOf(const FilterRun &run)
{
    std::vector<KavriPacket> packets;
    EXPECT_TRUE(kavriReadPackets(run.out, packets)) << "the stream is not whole packets";
    return packets;
}

Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The bodies of a one-sided white default card's packets after the NUL block, each panel
// block cut to its start command.
std::vector<Bytes> cardBodies(const FilterRun &run)
{
    std::vector<Bytes> bodies;
    for (const KavriPacket &p : packetsOf(run)) {
        Bytes b = p.body;
        if (b.size() > 4 && b[3] == 'C')
            b.resize((size_t)(std::find(b.begin(), b.end(), ';') - b.begin()) + 1);
        bodies.push_back(b);
    }
    return bodies;
}

struct MagCase {
    const char *what;
    const char *options;
    Bytes coercivity; // the coercivity packet
    Bytes tracks;     // the track packet, empty for none
};

// ISO track 1 %ABC? (7 bits, offset space, odd parity, even LRC, 210 bpi): 05 21 22 23 1F,
// LRC 3A, with parity 45 61 62 23 1F 7A; 62 zero bits, then 42 bits: 13 bytes.
const Bytes kIsoTrack1 = cmd("m1") + Bytes{0xD2, 0x0D, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x31, 0x2C, 0x1E, 0x7D, 0xF4};
// ISO track 2 ;123? (5 bits, offset zero, 75 bpi): 0B 01 02 03 0F, LRC 04; with parity
// 0B 01 02 13 1F 04; 22 zero bits then 30 bits: 7 bytes.
const Bytes kIsoTrack2 = cmd("m2") + Bytes{0x4B, 0x07, 0x00, 0x00, 0xC0, 0x0A, 0x62, 0x7E, 0x02};

// JIS on track 1, text ABC: 7F 41 42 43 7F, LRC 41^42^43^7F = 3F, 66 zero characters to 72;
// even parity in bit 7: FF 41 42 C3 FF 3F 00...; 64 zero bits, then the characters last to
// first, each most significant bit first: 66 zero bytes, then the bit-reversed 3F FF C3 42 41
// FF = FC FF C3 42 82 FF. 80 bytes, sent for track digit 2 at 210 bpi.
Bytes jisAbc()
{
    Bytes r = cmd("m2") + Bytes{0xD2, 80};
    r.insert(r.end(), 74, 0x00);
    return r + Bytes{0xFC, 0xFF, 0xC3, 0x42, 0x82, 0xFF};
}

// Raw: pairs of hexadecimal digits are bytes; density 210 from the default track 1 word.
const Bytes kRawTrack1 = cmd("m1") + Bytes{0xD2, 0x02, 0x01, 0x02};

// Track 3 gets 5 of 5~dHI (5 bits, offset zero: 05; LRC 05; odd parity sets bit 4 of both:
// 15 15): 62 zero bits, then 10101 10101: ones at bits 62, 64, 66, 67, 69 and 71, so byte 7 is
// 0x40 and byte 8 0xAD.
const Bytes kTrack3Five = cmd("m3") + Bytes{0xD2, 0x09, 0, 0, 0, 0, 0, 0, 0, 0x40, 0xAD};

TEST(MagneticCard, RecordsOfEachModeAndCoercivity)
{
    const MagCase cases[] = {
        {"no track", "", cmd("W"), {}},
        {"low coercivity, no track", "coercivity=low", cmd("w"), {}},
        {"high coercivity spelled out", "Coercivity=High MagTrack1=%25ABC%3F", cmd("W"), kIsoTrack1},
        {"ISO tracks 1 and 2, low coercivity", "MagTrack2=%3B123%3F coercivity=low MagTrack1=%25ABC%3F", cmd("w"),
         kIsoTrack1 + kIsoTrack2},
        {"JIS", "MagEncodingMode=JIS2 MagTrack1=ABC", cmd("W"), jisAbc()},
        {"raw", "MagEncodingMode=Raw MagTrack1=0102", cmd("W"), kRawTrack1},
    };
    for (const MagCase &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        FilterRun run = runFilterOnPages(dir, {KavriRasterPage()}, c.options);
        ASSERT_EQ(run.status, 0) << run.messages;
        std::vector<Bytes> expected = {Bytes(512, 0), cmd("XZ"), c.coercivity};
        if (!c.tracks.empty())
            expected.push_back(c.tracks);
        expected.insert(expected.end(), {cmd("J\x07\x26"), cmd("C3,10,0,0;"), cmd("C4,11,0,0;"), cmd("j")});
        EXPECT_EQ(cardBodies(run), expected);
    }
}

TEST(MagneticCard, EncodeOnlyCardEndsAfterTheEncodeOnlyCommand)
{
    TempDir dir;
    KavriRasterPage black;
    black.r = black.g = black.b = 0;
    FilterRun run = runFilterOnPages(dir, {black, black}, "DisablePrinting MagTrack2=%3B123%3F");
    ASSERT_EQ(run.status, 0) << run.messages;
    // Two cards, each start of page, coercivity, its track and the encode-only command;
    // no graphics, panels or end of page.
    const std::vector<Bytes> card = {cmd("XZ"), cmd("W"), kIsoTrack2, cmd("i") + cmd("e")};
    std::vector<Bytes> expected = {Bytes(512, 0)};
    expected.insert(expected.end(), card.begin(), card.end());
    expected.insert(expected.end(), card.begin(), card.end());
    EXPECT_EQ(cardBodies(run), expected);
}

TEST(MagneticCard, MetadataFromTrackTextIsTheCommentBeforeTheStartOfPage)
{
    TempDir dir;
    FilterRun run = runFilterOnPages(dir, {KavriRasterPage()}, "MagTrack3=5~dHI");
    ASSERT_EQ(run.status, 0) << run.messages;
    // ~ d H I and the NUL, 4 bytes each, least significant first: 20 data bytes.
    const Bytes comment = cmd("D0020") + Bytes{0x7E, 0, 0, 0, 0x64, 0, 0, 0, 0x48, 0, 0, 0, 0x49, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<Bytes> expected = {Bytes(512, 0), comment, cmd("XZ"), cmd("W"), kTrack3Five, cmd("J\x07\x26"),
                                         cmd("C3,10,0,0;"), cmd("C4,11,0,0;"), cmd("j")};
    EXPECT_EQ(cardBodies(run), expected);
}

TEST(MagneticCard, TwoSidedCardCarriesEachTrackOnce)
{
    // The tracks are handed over again at the back page's start; the card still has one text.
    TempDir dir;
    FilterRun run = runFilterOnPages(dir, {KavriRasterPage(), KavriRasterPage()},
                                     "PrintBothSides MagTrack1=%25ABC%3F MagTrack2=%3B123%3F");
    ASSERT_EQ(run.status, 0) << run.messages;
    const std::vector<Bytes> expected = {cmd("XZ"), cmd("W"), kIsoTrack1 + kIsoTrack2, cmd("J\x07\x26"),
                                         cmd("C3,10,0,0;"), cmd("C4,11,0,0;"), cmd("F"), cmd("C3,10,0,0;"),
                                         cmd("C4,11,0,0;"), cmd("j")};
    EXPECT_EQ(cardBodies(run), expected);
}

} // namespace
