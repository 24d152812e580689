// Track records of every encoding mode, byte by byte, and the refusals of the encoder.

#include <gtest/gtest.h>

#include <string>

#include "rip/core/memory_file.h"
#include "rip/mag/magnetics.h"
#include "tests/mag/mag_fixture.h"
#include "tests/support/param_case.h"

namespace {

using namespace magtest;

Bytes FileBytes(OemFile *f)
{
    Bytes out;
    OemFileRewind(f);
    BYTE *data = nullptr;
    DWORD n = 0;
    while (OemFileReadBlock(f, &data, &n) && n)
        out.insert(out.end(), data, data + n);
    return out;
}

struct RecordCase {
    const char *name;
    DWORD mode;
    DWORD track;
    DWORD format;  // 0: the default word of the track
    WORD bpi;      // 0: the default of the track
    const char *text;
    const char *record;
};

// The encoding mode by name, for the failure message; anything else as its number.
std::string ModeName(DWORD mode)
{
    const char *const names[] = {"ISO", "custom", "raw", "JIS"};
    return mode < 4 ? names[mode] : std::to_string(mode);
}

void PrintTo(const RecordCase &c, std::ostream *os)
{
    kavritest::CaseLine(os, c.name).raw("mode", ModeName(c.mode))("track", c.track).hex("format", c.format)
        ("bpi", c.bpi)("text", c.text)("record", c.record);
}

// Derivations, with P lead-in and Q lead-out zero bits, c bits per character. Bits fill each
// byte from its least significant bit; characters are sent least significant bit first.
const RecordCase kRecords[] = {
    // ISO track 1 default (210 bpi: P 62, Q 0; 7 bits, odd parity, offset 0x20, even LRC):
    // % A B C ? less 0x20 = 05 21 22 23 1F; LRC 00^05^21^22^23^1F = 3A; parity in bit 6
    // gives 45 61 62 23 1F 7A.  62 + 6 x 7 = 104 bits = 13 bytes: bits 62, 63 are the low
    // bits 1, 0 of 0x45, so byte 7 is 40, and so on.
    {"iso track 1", MAG_ENCODING_ISO, 1, 0, 0, "%ABC?", "1B 00 02 6D 31 D2 0D 00*7 40 31 2C 1E 7D F4"},
    // ISO track 2 default (75 bpi: P 22, Q 0; 5 bits, odd parity, offset 0x30, even LRC):
    // ; 1 2 3 ? less 0x30 = 0B 01 02 03 0F; LRC 04; parity in bit 4: 0B 01 02 13 1F 04.
    // 22 + 30 = 52 bits, padded to 7 bytes; bits 22, 23 are 1, 1 (0x0B), byte 2 = C0.
    {"iso track 2", MAG_ENCODING_ISO, 2, 0, 0, ";123?", "1B 00 02 6D 32 4B 07 00 00 C0 0A 62 7E 02"},
    // ISO track 3 default (210 bpi: P 62; 5 bits, odd parity, offset 0x30, even LRC):
    // ; 1 ? = 0B 01 0F; LRC 05; parity: 0B 01 1F 15.  62 + 20 = 82 bits, 11 bytes:
    // byte 7 = C0 (bits 62, 63 = 1, 1); byte 8 = bits 0,1,0,1,0,0,0,0 = 0A;
    // byte 9 = 1,1,1,1,1,1,0,1 = BF; byte 10 = 0,1 = 02.
    {"iso track 3", MAG_ENCODING_ISO, 3, 0, 0, ";1?", "1B 00 02 6D 33 D2 0B 00*7 C0 0A BF 02"},
    // 128 bpi (P 40, Q 32), odd LRC, 7 bits, even parity, offset 0x20 (word 0x02220402):
    // % A ? = 05 21 1F; LRC FF^05^21^1F = C4; even parity in bit 6: 05 21 5F C4 (bit 6 already
    // set; only the low 7 bits, 0x44, are sent).  40 + 28 = 68 bits, 9 bytes with 4 pad bits;
    // 32 - 4 = 28 lead-out bits round up to 4 more bytes: 13.  Byte 5 = 1,0,1,0,0,0,0 then
    // bit 0 of 0x21 = 85; byte 6 = 0,0,0,0,1,0 then 1,1 = D0; byte 7 = 1,1,1,0,1 then 0,0,1 = 97;
    // byte 8 = 0,0,0,1 = 08.
    {"iso 128 bpi with lead-out", MAG_ENCODING_ISO, 1, 0x02220402, 0, "%A?",
     "1B 00 02 6D 31 80 0D 00*5 85 D0 97 08 00*4"},
    // Custom density 0x8 with wMagTrackBpi 100 (P 62), no LRC, 8 bits, no parity, offset 0
    // (word 0x01140108): A B = 41 42.  62 + 16 = 78 bits, 10 bytes: byte 7 = bits 62, 63 =
    // 1, 0 = 40; byte 8 = 0,0,0,0,1,0 (A bits 2..7) then 0,1 (B bits 0, 1) = 90; byte 9 = 10.
    {"custom density and format", MAG_ENCODING_CUSTOM, 1, 0x01140108, 100, "AB",
     "1B 00 02 6D 31 64 0A 00*7 40 90 10"},
    // Raw: hexadecimal pairs 01 02 (either case); 16 bits, no lead zeros.
    {"raw pairs", MAG_ENCODING_RAW, 1, 0, 0, "0102", "1B 00 02 6D 31 D2 02 01 02"},
    {"raw pairs in both cases", MAG_ENCODING_RAW, 3, 0, 0, "aBfF", "1B 00 02 6D 33 D2 02 AB FF"},
    // Raw takes only the density group: track 2 default is 75 bpi; no density bit sends 40.
    {"raw density of the track", MAG_ENCODING_RAW, 2, 0, 0, "FF", "1B 00 02 6D 32 4B 01 FF"},
    {"raw without density bit", MAG_ENCODING_RAW, 1, 0x02420200, 0, "A5", "1B 00 02 6D 31 28 01 A5"},
    {"raw custom density", MAG_ENCODING_RAW, 1, 0x00000008, 300, "A5", "1B 00 02 6D 31 2C 01 A5"},
    // JIS, whatever the track: digit 2, 210 bpi, 80 bytes, N = (640 - 64) / 8 = 72.  List:
    // 7F, '1' (31), 7F, LRC 31^7F = 4E, then 68 0x00; even parity in bit 7: FF B1 FF 4E.
    // 64 zero bits, then the characters last to first, each most significant bit first:
    // 68 zero bytes, 4E -> 72, FF, B1 -> 8D, FF.
    {"jis", MAG_ENCODING_JIS, 1, 0, 0, "1", "1B 00 02 6D 32 D2 50 00*76 72 FF 8D FF"},
    {"jis ignores the format word", MAG_ENCODING_JIS, 3, 0x1, 0, "1", "1B 00 02 6D 32 D2 50 00*76 72 FF 8D FF"},
};

class RecordTable : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordTable, RecordBytes)
{
    const RecordCase &c = GetParam();
    MagDevice d(c.mode);
    if (c.format)
        d.pdev->devmode.dwMagTrackFormat[c.track - 1] = c.format;
    if (c.bpi)
        d.pdev->devmode.wMagTrackBpi[c.track - 1] = c.bpi;
    d.setTrack(c.track, c.text);
    OemFile *f = OemMagEncodeData(d.pdev);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FileBytes(f), Hex(c.record));
}

INSTANTIATE_TEST_SUITE_P(Modes, RecordTable, ::testing::ValuesIn(kRecords), kavritest::LabelName());

TEST(TrackEncoder, TracksGoOutInOrderAndEmptyOnesAreLeftOut)
{
    MagDevice d;
    d.setTrack(3, ";1?");
    d.setTrack(1, "%ABC?");
    OemFile *f = OemMagEncodeData(d.pdev);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FileBytes(f), Cat({Hex("1B 00 02 6D 31 D2 0D 00*7 40 31 2C 1E 7D F4"),
                                 Hex("1B 00 02 6D 33 D2 0B 00*7 C0 0A BF 02")}));
}

TEST(TrackEncoder, TextOfExactlyTheTrackCapacity)
{
    // Track 1: N = (1016 - 62) / 7 = 136 places, one held for the LRC: 135 text characters.
    // 62 + 136 x 7 = 1014 bits: 127 bytes.
    MagDevice d;
    d.setTrack(1, std::string(135, '0'));
    OemFile *f = OemMagEncodeData(d.pdev);
    ASSERT_NE(f, nullptr);
    const Bytes rec = FileBytes(f);
    ASSERT_EQ(rec.size(), 7u + 127u);
    EXPECT_EQ(rec[6], 127);
    // '0' less 0x20 = 0x10: one bit, so odd parity leaves bit 6 clear; 135 of them XOR to 0x10,
    // which is the LRC.  Character k starts at bit 62 + 7k; the last (the LRC, k = 135) at bit 1007.
    auto charAt = [&](int k) {
        int v = 0;
        for (int b = 0; b < 7; b++) {
            const int pos = 62 + 7 * k + b;
            v |= ((rec[7 + pos / 8] >> (pos % 8)) & 1) << b;
        }
        return v;
    };
    EXPECT_EQ(charAt(0), 0x10);
    EXPECT_EQ(charAt(134), 0x10);
    EXPECT_EQ(charAt(135), 0x10);
}

TEST(TrackEncoder, ShiftLeftPadsToTheTrackStart)
{
    // Track 2 at 75 bpi on a card of 1014 pixels: E = (1014 x 75 / 300 - 22) / 8 = 231 / 8 = 28;
    // the 7 packed bytes get 21 zero bytes ahead of them.
    MagDevice d;
    d.pdev->devmode.dwFeatureFlags |= 0x10;
    d.setTrack(2, ";123?");
    OemFile *f = OemMagEncodeData(d.pdev);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FileBytes(f), Hex("1B 00 02 6D 32 4B 1C 00*21 00 00 C0 0A 62 7E 02"));
}

TEST(TrackEncoder, ShiftLeftNeedsCapabilityAndFlag)
{
    MagDevice d;
    d.pdev->devmode.dwFeatureCaps &= ~0x10u;
    d.pdev->devmode.dwFeatureFlags |= 0x10;
    d.setTrack(2, ";123?");
    OemFile *f = OemMagEncodeData(d.pdev);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FileBytes(f), Hex("1B 00 02 6D 32 4B 07 00 00 C0 0A 62 7E 02"));
}

TEST(TrackEncoder, DataAlreadyInTheFileIsKept)
{
    MagDevice d;
    d.setTrack(1, "%ABC?");
    OemFile *f = OemMagEncodeData(d.pdev);
    ASSERT_NE(f, nullptr);
    const Bytes first = FileBytes(f);
    d.setTrack(1, "%XYZ?");
    EXPECT_EQ(OemMagEncodeData(d.pdev), f);
    EXPECT_EQ(FileBytes(f), first);
}

struct RefusalCase {
    const char *name;
    DWORD mode;
    DWORD format1;      // 0: default
    DWORD trackCount;   // family count to pretend
    bool passThru;      // the pass-through file exists
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    kavritest::CaseLine(os, c.name).raw("mode", ModeName(c.mode)).hex("format1", c.format1)
        ("trackCount", c.trackCount)("passThru", c.passThru);
}

const RefusalCase kRefusals[] = {
    {"mode 4", 4, 0, 5, true},
    {"no parity bit", MAG_ENCODING_ISO, 0x02020204, 5, true},
    {"no density bit", MAG_ENCODING_CUSTOM, 0x02420200, 5, true},
    {"no offset bit", MAG_ENCODING_ISO, 0x00420204, 5, true},
    {"no lrc bit", MAG_ENCODING_ISO, 0x02420004, 5, true},
    {"no size bit", MAG_ENCODING_ISO, 0x02400204, 5, true},
    {"four track buffers", MAG_ENCODING_ISO, 0, 4, true},
    {"no pass-through file", MAG_ENCODING_ISO, 0, 5, false},
};

class RefusalTable : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTable, InvalidDataAndNoRecords)
{
    const RefusalCase &c = GetParam();
    MagDevice d(c.mode);
    if (c.format1)
        d.pdev->devmode.dwMagTrackFormat[0] = c.format1;
    d.setTrack(2, ";1?");
    d.setTrack(1, "%A?");
    const BufFamily saved = d.pdev->passThruBufs;
    d.pdev->magTrackBufs.count = c.trackCount;
    if (!c.passThru)
        d.pdev->passThruBufs = {};
    SetLastError(0);
    EXPECT_EQ(OemMagEncodeData(d.pdev), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    d.pdev->magTrackBufs.count = 5;
    d.pdev->passThruBufs = saved;
    EXPECT_EQ(OemFileGetSize(reinterpret_cast<OemFile *>(saved.pBuffers)), 0u);
}

INSTANTIATE_TEST_SUITE_P(Encoder, RefusalTable, ::testing::ValuesIn(kRefusals), kavritest::LabelName());

TEST(TrackEncoder, RawModeNeedsRawSizedBuffers)
{
    // Buffers made for ISO (203 bytes) cannot hold a raw track of up to 254 bytes.
    MagDevice d(MAG_ENCODING_ISO);
    d.pdev->devmode.dwEncodingMode = MAG_ENCODING_RAW;
    d.setTrack(1, "0102");
    SetLastError(0);
    EXPECT_EQ(OemMagEncodeData(d.pdev), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
}

TEST(TrackEncoder, RawModeTakesWhatItsBufferHolds)
{
    // 406-byte buffers hold 405 digits: 202 whole bytes is the most a raw track carries.
    MagDevice d(MAG_ENCODING_RAW);
    ASSERT_EQ(d.pdev->magTrackBufs.elemSize, 406u);
    d.setTrack(1, std::string(404, '7'));
    OemFile *f = OemMagEncodeData(d.pdev);
    ASSERT_NE(f, nullptr);
    const Bytes rec = FileBytes(f);
    ASSERT_EQ(rec.size(), 7u + 202u);
    EXPECT_EQ(rec[6], 202);
    EXPECT_EQ(rec.back(), 0x77);
}

// Texts the track cannot carry exactly: the encoder refuses the card rather than cut,
// mask or guess, and leaves no record behind.
struct TextRefusalCase {
    const char *name;
    DWORD mode;
    DWORD track;
    std::string text;
};

void PrintTo(const TextRefusalCase &c, std::ostream *os)
{
    kavritest::CaseLine(os, c.name).raw("mode", ModeName(c.mode))("track", c.track)("length", c.text.size());
}

const TextRefusalCase kTextRefusals[] = {
    {"iso lower case", MAG_ENCODING_ISO, 1, "%abc?"},         // 'a' is 0x61, above '_' (0x20 + 127 - 64)
    {"iso letters on track 2", MAG_ENCODING_ISO, 2, ";12AB?"}, // track 2 takes '0' to '?'
    {"iso below the offset", MAG_ENCODING_ISO, 3, ";1 ?"},     // ' ' is below '0'
    {"iso one beyond the capacity", MAG_ENCODING_ISO, 1, std::string(136, '0')},
    {"raw lone digit", MAG_ENCODING_RAW, 1, "0102f"},
    {"raw not a digit", MAG_ENCODING_RAW, 3, "1zzz"},
    {"raw sign", MAG_ENCODING_RAW, 2, "+1"},
    {"raw beyond the buffer", MAG_ENCODING_RAW, 1, std::string(405, '7')},
    {"jis above 0x7F", MAG_ENCODING_JIS, 1, "A\xB1"},          // bit 7 carries the parity
    {"jis one beyond the capacity", MAG_ENCODING_JIS, 1, std::string(70, 'A')},
};

class TextRefusalTable : public ::testing::TestWithParam<TextRefusalCase> {};

TEST_P(TextRefusalTable, InvalidDataAndNoRecords)
{
    const TextRefusalCase &c = GetParam();
    MagDevice d(c.mode);
    d.setTrack(c.track == 1 ? 2 : 1, c.mode == MAG_ENCODING_RAW ? "01" : c.track == 1 ? ";1?" : "%A?");
    d.setTrack(c.track, c.text);
    SetLastError(0);
    EXPECT_EQ(OemMagEncodeData(d.pdev), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    EXPECT_EQ(OemFileGetSize(reinterpret_cast<OemFile *>(d.pdev->passThruBufs.pBuffers)), 0u);
}

INSTANTIATE_TEST_SUITE_P(Encoder, TextRefusalTable, ::testing::ValuesIn(kTextRefusals), kavritest::LabelName());

} // namespace
