// kavri-inspect's listing and JSON document of cards the filter printed: every command
// in order, with the meaning worked out from the job (white pages: the K panel is the
// level-1 preheat on all 1011 lines in 4 records, and so is the overlay).

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/support/card_stream.h"
#include "tests/support/filter_run.h"
#include "tools/lib/inspect.h"
#include "tools/lib/json_check.h"

namespace {

struct Inspection {
    int status = -1;
    std::string out, err;
};

// Runs the inspector in-process on the stream, written to a file in dir.
Inspection inspect(const TempDir &dir, const std::vector<unsigned char> &stream, std::vector<std::string> args = {})
{
    std::string path = dir.file("stream.prn");
    FILE *fp = fopen(path.c_str(), "wb");
    EXPECT_TRUE(fp);
    if (!stream.empty())
        fwrite(stream.data(), 1, stream.size(), fp);
    fclose(fp);
    args.insert(args.begin(), "kavri-inspect");
    args.push_back(path);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    char *outBuf = nullptr, *errBuf = nullptr;
    size_t outLen = 0, errLen = 0;
    FILE *out = open_memstream(&outBuf, &outLen), *err = open_memstream(&errBuf, &errLen);
    Inspection r;
    r.status = kavriInspectMain((int)argv.size(), argv.data(), stdin, out, err);
    fclose(out);
    fclose(err);
    r.out.assign(outBuf, outLen);
    r.err.assign(errBuf, errLen);
    free(outBuf);
    free(errBuf);
    return r;
}

std::vector<std::string> splitLines(const std::string &s)
{
    std::vector<std::string> lines;
    size_t at = 0, nl;
    while ((nl = s.find('\n', at)) != std::string::npos) {
        lines.push_back(s.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

// The listing's lines without the offset column, and the offsets apart.
std::vector<std::string> meanings(const std::string &out, std::vector<size_t> *offsets = nullptr)
{
    std::vector<std::string> m;
    for (const std::string &l : splitLines(out)) {
        size_t text = l.find_first_not_of(' ');
        size_t gap = l.find("  ", text);
        if (text == std::string::npos || gap == std::string::npos || !isdigit((unsigned char)l[text])) {
            m.push_back(l);
            continue;
        }
        if (offsets)
            offsets->push_back(std::stoul(l.substr(text, gap - text)));
        m.push_back(l.substr(gap + 2));
    }
    return m;
}

const std::string kKPreheat =
    "panel C3 black resin: heat 10, vertical start 0, half-panel end 0; 4 records, 1011 lines, 0 leading blank lines";
const std::string kOverlay = "overlay (C4): heat 11, shift 0, last field 0; 4 records, 1011 lines";

struct ListingCase {
    const char *label;
    const char *options;
    std::vector<KavriRasterPage> pages;
    std::vector<std::string> lines;
};

void PrintTo(const ListingCase &c, std::ostream *os) { *os << c.label; }

KavriRasterPage white(unsigned copies = 1)
{
    KavriRasterPage p;
    p.copies = copies;
    return p;
}

const ListingCase kListings[] = {
    {"one_sided_white_card", "", {white()},
     {"NUL block of 512 bytes", "start of page (X Z): card 1", "coercivity: high (W)",
      "start of graphics (J): ribbon type 7 (YMCKO), print heat 38", "front " + kKPreheat, "end of panel (c)",
      "front " + kOverlay, "end of panel (c)", "end of page (j): card 1", "4429 bytes, 1 card, the stream is sound"}},
    // Metadata after the track text and the track (5 bits, offset zero), ahead of the card.
    {"one_sided_card_with_track_and_comment", "MagTrack3=%3B12%3F~dHI", {white()},
     {"NUL block of 512 bytes", "comment: \"~dHI\"", "start of page (X Z): card 1", "coercivity: high (W)",
      "magnetic track 3: 210 bpi, 11 bytes, ISO layout, 5-bit characters, odd parity (holds), even LRC (holds), "
      "offset 0x30: \";12?\"",
      "start of graphics (J): ribbon type 7 (YMCKO), print heat 38", "front " + kKPreheat, "end of panel (c)",
      "front " + kOverlay, "end of panel (c)", "end of page (j): card 1"}},
    // The track, an image offset of -25 (sent as 100; vertical starts 50, overlay shift 100),
    // both sides, no NUL block.
    {"two_sided_card_with_track_and_offset", "PrintBothSides MagTrack3=%3B12%3F HOffset=-25",
     {white(), white()},
     {"start of page (X Z): card 1", "coercivity: high (W)",
      // 62 zero bits and 5 characters of 5 bits (with the LRC): 87 bits in 11 bytes.
      "magnetic track 3: 210 bpi, 11 bytes, ISO layout, 5-bit characters, odd parity (holds), even LRC (holds), "
      "offset 0x30: \";12?\"",
      "offset O: 100 (an image offset of -25 lines)", "offset o: 100 (an image offset of -25 lines)",
      "start of graphics (J): ribbon type 7 (YMCKO), print heat 38",
      "front panel C3 black resin: heat 10, vertical start 50, half-panel end 0; 4 records, 1011 lines, 0 leading "
      "blank lines",
      "end of panel (c)", "front overlay (C4): heat 11, shift 100, last field 0; 4 records, 1011 lines",
      "end of panel (c)", "flip (F): now on the back",
      "back panel C3 black resin: heat 10, vertical start 50, half-panel end 0; 4 records, 1011 lines, 0 leading "
      "blank lines",
      "end of panel (c)", "back overlay (C4): heat 11, shift 100, last field 0; 4 records, 1011 lines",
      "end of panel (c)", "end of page (j): card 1"}},
    // Two copies are the job's output twice, NUL block included. Standard resin leaves
    // white dots at level 0, so the blank K panel is not sent: 2 x (520 + 51) bytes.
    {"copies_are_repeated_cards", "Ribbon=StandardResin", {white(2)},
     {"NUL block of 512 bytes", "start of page (X Z): card 1", "coercivity: high (W)",
      "start of graphics (J): ribbon type 1 (K standard), print heat 127", "end of page (j): card 1",
      "NUL block of 512 bytes", "start of page (X Z): card 2", "coercivity: high (W)",
      "start of graphics (J): ribbon type 1 (K standard), print heat 127", "end of page (j): card 2",
      "1142 bytes, 2 cards, the stream is sound"}},
    // 520 + 13 + 12 + (8 + 7 + 7) + 16 bytes.
    {"encode_only_card", "DisablePrinting MagTrack2=%3B123%3F coercivity=low", {white()},
     {"NUL block of 512 bytes", "start of page (X Z): card 1", "coercivity: low (w)",
      "magnetic track 2: 75 bpi, 7 bytes, ISO layout, 5-bit characters, odd parity (holds), even LRC (holds), "
      "offset 0x30: \";123?\"",
      "encode only (i): the card is not printed", "end of encoding (e)", "583 bytes, 1 card, the stream is sound"}},
};

class InspectListing : public testing::TestWithParam<ListingCase> {};

TEST_P(InspectListing, NamesEveryCommandInOrder)
{
    const ListingCase &c = GetParam();
    TempDir dir;
    FilterRun run = runFilterOnPages(dir, c.pages, c.options);
    ASSERT_EQ(run.status, 0) << run.messages;
    Inspection r = inspect(dir, run.out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> got = meanings(r.out);
    if (c.lines.back().find("the stream is sound") == std::string::npos && !got.empty())
        got.pop_back(); // the byte count of a long stream is not worked out by hand
    EXPECT_EQ(got, c.lines);
}

INSTANTIATE_TEST_SUITE_P(Cards, InspectListing, testing::ValuesIn(kListings),
                         [](const testing::TestParamInfo<ListingCase> &i) { return std::string(i.param.label); });

TEST(InspectListingOffsets, EachLineStartsWithItsCommandsByteOffset)
{
    TempDir dir;
    FilterRun run = runFilterOnPages(dir, {white()});
    ASSERT_EQ(run.status, 0) << run.messages;
    std::vector<size_t> offsets;
    meanings(inspect(dir, run.out).out, &offsets);
    // Packets of 512, 5, 4, 6, 13 + 4 x 476 + 4, the same and 4 bytes, each after an 8-byte
    // header; the end-of-panel commands are the last 4 bytes of their panel's packet.
    const std::vector<size_t> expected = {8, 528, 541, 553, 567, 2484, 2496, 4413, 4425};
    EXPECT_EQ(offsets, expected);
}

TEST(InspectJson, OneDocumentWithTheSameCommands)
{
    TempDir dir;
    FilterRun run = runFilterOnPages(dir, {white(), white()}, "PrintBothSides MagTrack1=%25A%22B%3F");
    ASSERT_EQ(run.status, 0) << run.messages;
    Inspection r = inspect(dir, run.out, {"--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    const std::string key = "\"command\": \"";
    for (size_t at = r.out.find(key); at != std::string::npos; at = r.out.find(key, at)) {
        at += key.size();
        names.push_back(r.out.substr(at, r.out.find('"', at) - at));
    }
    const std::vector<std::string> expected = {"start of page", "coercivity", "magnetic track", "start of graphics",
                                               "panel", "end of panel", "panel", "end of panel", "flip", "panel",
                                               "end of panel", "panel", "end of panel", "end of page"};
    EXPECT_EQ(names, expected);
    // The quote of the track text is escaped; the document ends with the summary.
    EXPECT_NE(r.out.find("\"text\": \"%A\\\"B?\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"code\": \"3\", \"panel\": \"black resin\", \"heat\": 10, \"vertical\": 0, \"halfEnd\": 0, "
                         "\"records\": 4, \"lines\": 1011, \"leadingBlanks\": 0"),
              std::string::npos);
    EXPECT_EQ(r.out.front(), '{');
    EXPECT_EQ(r.out.substr(r.out.size() - 15), "\"sound\": true}\n");
}

Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One packet: ESC _ 0 0, the length most significant byte first, the body.
Bytes framed(const Bytes &body)
{
    const size_t n = body.size();
    Bytes p = {0x1B, '_', '0', '0', (unsigned char)(n >> 24), (unsigned char)(n >> 16), (unsigned char)(n >> 8),
               (unsigned char)n};
    return p + body;
}

// A comment command with the characters as 4-byte values, least significant byte first, and the NUL.
Bytes commentOf(const std::vector<unsigned long> &chars)
{
    Bytes data;
    for (unsigned long ch : chars)
        for (int b = 0; b < 4; b++)
            data.push_back((unsigned char)(ch >> (8 * b)));
    data.insert(data.end(), 4, 0);
    char length[8];
    snprintf(length, sizeof(length), "%04zu", data.size());
    Bytes body = cmd(std::string("D") + length);
    body.insert(body.end(), data.begin(), data.end());
    return framed(body);
}

struct JsonCase {
    const char *label;
    Bytes stream;
    int status;
    std::vector<std::string> pieces; // each found in the document as written here
};

std::vector<JsonCase> jsonCases()
{
    // Quote, backslash, a control byte, e acute, a character beyond the first plane, a surrogate.
    const Bytes hostileComment = commentOf({'"', '\\', 0x01, 0xE9, 0x1F600, 0xD800});
    std::vector<unsigned long> longText(2400, 'x');
    longText[2399] = '!';
    Bytes track = cmd("m1");
    track.insert(track.end(), {0xD2, 254});
    for (int i = 0; i < 254; i++)
        track.push_back((unsigned char)i);
    const Bytes encodeOnly = framed(cmd("XZ")) + framed(cmd("W")) + framed(track) + framed(cmd("i") + cmd("e"));
    std::string hex;
    for (int i = 0; i < 254; i++) {
        char pair[3];
        snprintf(pair, sizeof(pair), "%02x", i);
        hex += pair;
    }
    return {
        {"comment_with_quotes_controls_and_wide_characters", hostileComment, 0,
         {"\"text\": \"\\\"\\\\x5C\\\\x01\xC3\xA9\xF0\x9F\x98\x80\\\\U0000D800\""}},
        {"comment_of_2400_characters", commentOf(longText), 0, {"x!\""}},
        {"raw_track_of_254_bytes", encodeOnly, 0, {"\"text\": \"" + hex + "\""}},
        {"stream_cut_inside_a_packet", Bytes(encodeOnly.begin(), encodeOnly.end() - 5), 1,
         {"\"sound\": false, \"fault\": {\"offset\": ", "\"rule\": \"the packet length runs past the end of the "
                                                       "stream\"}"}},
    };
}

TEST(InspectJson, EveryStreamGivesOneDocumentThatParses)
{
    for (const JsonCase &c : jsonCases()) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        Inspection r = inspect(dir, c.stream, {"--json"});
        EXPECT_EQ(r.status, c.status) << r.err;
        for (const std::string &piece : c.pieces)
            EXPECT_NE(r.out.find(piece), std::string::npos) << piece << "\n" << r.out.substr(0, 2000);
#ifdef KAVRI_HAVE_JSONC
        std::string why;
        EXPECT_TRUE(kavriJsonParses(r.out, &why)) << why;
#endif
    }
}

TEST(InspectJson, TextThatIsNotUtf8IsShownByItsBytes)
{
    // Bytes outside a well-formed sequence (a lone continuation byte, a cut sequence, an
    // overlong form) become \\xHH; the well-formed sequence between them is kept.
    EXPECT_EQ(kavriJsonString("a\x80" "b\xC3\xA9\xE2\x82\xC0\xAF\x7F"),
              "\"a\\\\x80b\xC3\xA9\\\\xE2\\\\x82\\\\xC0\\\\xAF\\u007f\"");
}

TEST(InspectProgram, HelpUsageAndExitStatus)
{
    TempDir dir;
    Inspection help = inspect(dir, {}, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: kavri-inspect [--json] [--png DIR] [FILE]\n", 0), 0u) << help.out;
    Inspection bad = inspect(dir, {}, {"--frobnicate"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("'--frobnicate'"), std::string::npos);

    // The installed program: a sound stream from standard input, then a missing file.
    FilterRun run = runFilterOnPages(dir, {white()});
    std::string prn = dir.file("card.prn");
    FILE *fp = fopen(prn.c_str(), "wb");
    ASSERT_TRUE(fp);
    fwrite(run.out.data(), 1, run.out.size(), fp);
    fclose(fp);
    std::string bin = std::string(KAVRI_BIN_DIR) + "/kavri-inspect";
    int st = system((bin + " - < " + prn + " > " + dir.file("listing") + " 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    std::vector<unsigned char> listing = readFile(dir.file("listing"));
    EXPECT_EQ(std::string(listing.begin(), listing.end()), inspect(dir, run.out).out);
    st = system((bin + " " + dir.file("missing.prn") + " 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
}

#ifdef KAVRI_HAVE_PNG
TEST(InspectPng, WritesEachPanelAndThePreview)
{
    TempDir dir;
    FilterRun run = runFilterOnPages(dir, {white(), white()}, "PrintBothSides");
    ASSERT_EQ(run.status, 0) << run.messages;
    std::string pictures = dir.file("pictures");
    Inspection r = inspect(dir, run.out, {"--png", pictures});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char *name : {"card1-front-1-K.png", "card1-front-2-O.png", "card1-back-1-K.png", "card1-back-2-O.png",
                             "card1-preview.png"}) {
        std::vector<unsigned char> png = readFile(pictures + "/" + name);
        ASSERT_GT(png.size(), 8u) << name;
        EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG") << name;
        EXPECT_NE(r.out.find(std::string("wrote ") + pictures + "/" + name + "\n"), std::string::npos) << name;
    }
}
#endif

} // namespace
