// Track texts through the filter program: a text the stripe carries exactly comes out as
// the record worked out by hand; any other fails the job with the track, the position and
// the character named, exit status 1, and not one byte for the printer.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/support/card_stream.h"
#include "tests/support/filter_process.h"
#include "tests/support/filter_run.h"
#include "tests/support/param_case.h"
#include "tools/lib/stream_reader.h"

namespace {

struct Job {
    int status = -1;
    std::vector<unsigned char> out;
    std::string err;
};

Job runBinary(const std::string &options, size_t pages = 1)
{
    TempDir dir;
    KavriRasterPage page;
    page.height = 8;
    kavriWriteRasterFile(dir.file("r.ras"), std::vector<KavriRasterPage>(pages, page));
    FilterProcess f({"1", "user", "title", "1", options});
    Job job;
    if (!f.started())
        return job;
    f.feed(readFile(dir.file("r.ras")));
    const int status = f.finish();
    job.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    job.out = f.out;
    job.err = f.err;
    return job;
}

struct RefusedCase {
    const char *name;
    std::string options;
    const char *error; // the whole ERROR: line
};

void PrintTo(const RefusedCase &c, std::ostream *os)
{
    kavritest::CaseLine(os, c.name)("options", c.options.substr(0, 60));
}

#define CANNOT "ERROR: Kavri KT450cx: the magnetic tracks cannot be encoded as given: "
#define TRACK1 "' ' (0x20) to '_' (0x5F), at most 135 characters"

const RefusedCase kRefused[] = {
    {"e acute in track 1", "MagTrack1=%25AB%E9C%3F",
     CANNOT "track 1, character 4: '\xC3\xA9' (0xE9) is not one the track takes: " TRACK1},
    {"lower case in track 1", "MagTrack1=%25abc%3F",
     CANNOT "track 1, character 2: 'a' (0x61) is not one the track takes: " TRACK1},
    {"letters in track 2", "MagTrack2=%3B12AB%3F",
     CANNOT "track 2, character 4: 'A' (0x41) is not one the track takes: '0' (0x30) to '?' (0x3F), at most 197 "
            "characters"},
    {"200 characters in track 1", "MagTrack1=" + std::string(200, 'A'),
     CANNOT "track 1, character 136: one more than the track takes: " TRACK1},
    {"zero byte in track 1", "MagTrack1=AB%00CD",
     "ERROR: Kavri KT450cx: MagTrack1 cannot be decoded: %00 at position 3 is a zero byte, which no track text can "
     "hold"},
    {"wide escape without a character", "MagTrack3=1%u00E9",
     "ERROR: Kavri KT450cx: MagTrack3 cannot be decoded: %u00E9 at position 2 stands for no character"},
    {"raw letters", "MagEncodingMode=Raw MagTrack2=1zzz",
     CANNOT "track 2, character 2: 'z' (0x7A) is not a hexadecimal digit; the track takes pairs of hexadecimal "
            "digits, each a byte, at most 202 bytes"},
    {"raw odd digit", "MagEncodingMode=Raw MagTrack1=0102f",
     CANNOT "track 1, character 5: the last hexadecimal digit has no partner; the track takes pairs of hexadecimal "
            "digits, each a byte, at most 202 bytes"},
    {"raw one byte too many", "MagEncodingMode=Raw MagTrack1=" + std::string(406, 'F'),
     CANNOT "track 1, character 405: one more than the track takes: pairs of hexadecimal digits, each a byte, at "
            "most 202 bytes"},
    {"jis above 0x7F", "MagEncodingMode=JIS2 MagTrack1=A%B1",
     CANNOT "track 1, character 2: '\xC2\xB1' (0xB1) is not one the track takes: '\\x00' (0x00) to '\\x7F' (0x7F), at "
            "most 69 characters"},
    {"jis one too many", "MagEncodingMode=JIS2 MagTrack1=" + std::string(70, 'A'),
     CANNOT "track 1, character 70: one more than the track takes: '\\x00' (0x00) to '\\x7F' (0x7F), at most 69 "
            "characters"},
    {"control character", "MagTrack1=%25A%0AB%3F",
     CANNOT "track 1, character 3: '\\n' (0x0A) is not one the track takes: " TRACK1},
    // The escapes are followed as the RIP follows them.
    {"escape selects track 2", "MagTrack1=%25A~2AB",
     CANNOT "track 1, character 5 (which goes to track 2): 'A' (0x41) is not one the track takes: '0' (0x30) to "
            "'?' (0x3F), at most 197 characters"},
    {"tilde that selects nothing", "MagTrack1=%25A~XB%3F",
     CANNOT "track 1, character 3: '~' (0x7E) and 'X' (0x58) are no escape (~1, ~2, ~3, ~d, ~T, ~I, ~t or ~i), so "
            "the rest of the text would be lost"},
    {"tilde at the end", "MagTrack1=%25A~ MagTrack2=%3B1%3F",
     CANNOT "track 1, character 3: the text ends in '~' (0x7E), which would swallow the next track's selector"},
    {"metadata before another track", "MagTrack1=%25A~dNAME MagTrack2=%3B1%3F",
     CANNOT "track 2: its text would go into the metadata that ~d opened in an earlier track (give ~d in the last "
            "track)"},
    // The back hands the tracks over again, into the metadata the front left open.
    {"metadata on a two-sided card", "PrintBothSides MagTrack1=%25A%3F MagTrack3=5~dNAME",
     CANNOT "track 1: every card side hands the tracks over again, and the ~d metadata of the side before still "
            "holds them, so they would go into it (~d metadata works for a job of one card side)"},
};

class RefusedTracks : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTracks, FailTheJobBeforeAnyByte)
{
    const RefusedCase &c = GetParam();
    const Job job = runBinary(c.options);
    EXPECT_EQ(job.status, 1) << job.err;
    EXPECT_TRUE(job.out.empty()) << job.out.size() << " bytes reached the printer";
    EXPECT_NE(job.err.find(std::string("\n") + c.error + "\n"), std::string::npos) << job.err;
    EXPECT_EQ(job.err.find("Ready to print"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Filter, RefusedTracks, ::testing::ValuesIn(kRefused), kavritest::LabelName());

TEST(RefusedTracks, MetadataThatWouldSwallowTheNextCardsTracksStopsBeforeThatCard)
{
    const Job job = runBinary("MagTrack1=%25A%3F MagTrack3=5~dNAME", 2);
    EXPECT_EQ(job.status, 1) << job.err;
    EXPECT_NE(job.err.find("\n" CANNOT "track 1: every card side hands the tracks over again"), std::string::npos)
        << job.err;
    // The first card went out whole; nothing of the second.
    unsigned starts = 0, ends = 0;
    kavriReadStream(
        job.out.data(), job.out.size(),
        [&](const KavriCommand &cmd) {
            starts += cmd.kind == KavriCmd::StartOfPage;
            ends += cmd.kind == KavriCmd::EndOfPage;
            return true;
        },
        nullptr);
    EXPECT_EQ(starts, 1u);
    EXPECT_EQ(ends, 1u);
}

using Bytes = std::vector<unsigned char>;

struct AcceptedCase {
    const char *name;
    std::string options;
    Bytes record; // the one track record
};

void PrintTo(const AcceptedCase &c, std::ostream *os)
{
    kavritest::CaseLine(os, c.name)("options", c.options.substr(0, 60));
}

Bytes head(char digit, unsigned char density, unsigned char length)
{
    return {0x1B, 0x00, 0x02, 'm', (unsigned char)digit, density, length};
}

Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes run(size_t n, unsigned char v) { return Bytes(n, v); }

std::string repeat(const std::string &s, int n)
{
    std::string out;
    while (n-- > 0)
        out += s;
    return out;
}

// Track 1 with 135 spaces: every character and the LRC are 0x00, which odd parity makes 0x40;
// 62 zero bits, then 136 characters of 7 bits, bit 6 of each set: bit 68 + 7k for k = 0..135.
Bytes track1Full()
{
    Bytes bits(127, 0);
    for (int k = 0; k < 136; k++) {
        const int pos = 68 + 7 * k;
        bits[pos / 8] |= (unsigned char)(1 << (pos % 8));
    }
    return head('1', 0xD2, 127) + bits;
}

const AcceptedCase kAccepted[] = {
    // ' ' and '_' less 0x20: 00 3F, LRC 3F; odd parity in bit 6: 40 7F 7F.  62 zero bits, then
    // 0000001 1111111 1111111: a one at bit 68 and bits 69..82, so bytes 8..10 are F0 FF 07.
    {"track 1 first and last character", "MagTrack1=%20_", head('1', 0xD2, 11) + run(8, 0) + Bytes{0xF0, 0xFF, 0x07}},
    {"track 1 at 135 characters", "MagTrack1=" + repeat("%20", 135), track1Full()},
    // '0' and '?' less 0x30: 00 0F, LRC 0F; odd parity in bit 4: 10 1F 1F.  22 zero bits at
    // 75 bpi, then 00001 11111 11111: a one at bit 26 and bits 27..36: byte 3 FC, byte 4 1F.
    {"track 2 first and last character", "MagTrack2=0%3F", head('2', 0x4B, 5) + run(3, 0) + Bytes{0xFC, 0x1F}},
    // JIS: 7F, 7F, 7F, LRC 7F^7F = 00, 68 places of 00; even parity sets bit 7 of the 7F:
    // FF FF FF 00 ...  64 zero bits, then the characters last to first: 77 zero bytes, FF FF FF.
    {"jis last character", "MagEncodingMode=JIS2 MagTrack3=%7F", head('2', 0xD2, 80) + run(77, 0) + run(3, 0xFF)},
    // JIS at 69 characters: 7F, 69 x 41, 7F, LRC 41^7F = 3E; parity: FF, 41..., FF, BE.  Last to
    // first, most significant bit first: 8 zero bytes, then 7D FF, 69 x 82, FF.
    {"jis at 69 characters", "MagEncodingMode=JIS2 MagTrack1=" + std::string(69, 'A'),
     head('2', 0xD2, 80) + run(8, 0) + Bytes{0x7D, 0xFF} + run(69, 0x82) + Bytes{0xFF}},
    // Raw: 202 bytes of FF, the most the track buffer holds, at the track's 210 bpi.
    {"raw at 202 bytes", "MagEncodingMode=Raw MagTrack1=" + std::string(404, 'f'), head('1', 0xD2, 202) + run(202, 0xFF)},
    {"raw bytes above 0x7F", "MagEncodingMode=Raw MagTrack2=80fE", head('2', 0x4B, 2) + Bytes{0x80, 0xFE}},
    // Track 3 as 8 data bits, offset 0, no parity, even LRC, 210 bpi: 01 FF FF 5A, LRC
    // 01^FF^FF^5A = 5B.  62 zero bits, then 40 bits least significant first: bit 62 is the 1 of
    // 01 (byte 7 40), then 6 zeros and the first 2 ones of FF (C0), 8 ones (FF), 6 ones and
    // 0, 1 of 5A (BF), 0 1 1 0 1 0 of 5A and 1 1 of 5B (D6), 0 1 1 0 1 0 and 2 padding bits (16).
    {"custom format of track 3", "mag3charsize=8bits mag3asciioffset=null mag3magparity=none MagTrack3=%01%FF%FFZ",
     head('3', 0xD2, 13) + run(7, 0) + Bytes{0x40, 0xC0, 0xFF, 0xBF, 0xD6, 0x16}},
    // The metadata after the track's own characters still works: track 3 gets 5 alone.
    {"metadata after the text", "MagTrack3=5~dNAME", head('3', 0xD2, 9) + run(7, 0) + Bytes{0x40, 0xAD}},
};

class AcceptedTracks : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedTracks, RecordBytes)
{
    const AcceptedCase &c = GetParam();
    const Job job = runBinary(c.options);
    ASSERT_EQ(job.status, 0) << job.err;
    std::vector<Bytes> records;
    KavriFault fault;
    ASSERT_TRUE(kavriReadStream(
        job.out.data(), job.out.size(),
        [&](const KavriCommand &cmd) {
            if (cmd.kind == KavriCmd::MagTrack)
                records.emplace_back(job.out.begin() + (long)cmd.offset, job.out.begin() + (long)(cmd.offset + cmd.size));
            return true;
        },
        &fault))
        << fault.offset << ": " << fault.rule;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], c.record);
}

INSTANTIATE_TEST_SUITE_P(Filter, AcceptedTracks, ::testing::ValuesIn(kAccepted), kavritest::LabelName());

} // namespace
