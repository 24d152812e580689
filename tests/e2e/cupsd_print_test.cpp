// Cards printed through a real CUPS: a private cupsd with the KT4 queue on a file:
// device, jobs sent with lp, the printer stream read back from the device file.

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/cupsd_harness.h"
#include "tests/support/card_stream.h"
#include "tests/support/filter_run.h"
#include "tools/lib/prn_reader.h"

namespace {

// A CR80 card in PostScript points: a black bar along the top edge, a red and a
// blue square; the back page, when asked for, carries a black bar along the bottom.
std::string cardPostScript(bool withBack)
{
    std::string ps = "%!PS\n<< /PageSize [153.12 243.60] >> setpagedevice\n"
                     "0 0 0 setrgbcolor 0 213.6 153.12 30 rectfill\n"
                     "1 0 0 setrgbcolor 12 110 60 60 rectfill\n"
                     "0 0 1 setrgbcolor 81 110 60 60 rectfill\n"
                     "showpage\n";
    if (withBack)
        ps += "0 0 0 setrgbcolor 0 0 153.12 30 rectfill\nshowpage\n";
    return ps;
}

// Ghostscript (a dependency of cups-filters) turns the description into the job file.
std::string makeCard(const PrivateCupsd &cupsd, const std::string &name, const std::string &device, bool withBack)
{
    std::string ps = cupsd.file(name + ".ps");
    std::string out = cupsd.file(name);
    if (!writeTextFile(ps, cardPostScript(withBack)))
        return "";
    std::vector<std::string> argv = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + device,
                                     "-sOutputFile=" + out};
    if (device == "png16m")
        argv.insert(argv.end(), {"-r300", "-g638x1015", "-dFIXEDMEDIA"});
    argv.push_back(ps);
    CommandResult r = runCommand(argv, {}, 30);
    return r.status == 0 ? out : "";
}

std::string hex(const std::vector<unsigned char> &bytes, size_t from = 0, size_t to = std::string::npos)
{
    std::string s;
    char b[4];
    for (size_t i = from; i < bytes.size() && i < to; i++) {
        snprintf(b, sizeof(b), "%s%02X", s.empty() ? "" : " ", bytes[i]);
        s += b;
    }
    return s;
}

const size_t kSpooledLine = 476; // one spooled panel line record

// One packet in a form a test can compare: a panel block as its panel-start text
// ("C3,10,0,0;"), after checking its end-of-panel command and its whole line records;
// any other packet as the hex of its body.
std::string summary(const KavriPacket &p)
{
    const std::vector<unsigned char> &b = p.body;
    if (b.size() < 5 || b[0] != 0x1B || b[1] != 0 || b[2] != 2 || b[3] != 'C')
        return hex(b);
    size_t end = 4;
    while (end < b.size() && b[end] != ';')
        end++;
    std::string text(b.begin() + 3, b.begin() + (long)std::min(end + 1, b.size()));
    bool closed = b.size() >= end + 5 && hex(b, b.size() - 4) == "1B 00 02 63";
    if (!closed)
        return text + " without end of panel";
    size_t data = b.size() - (end + 1) - 4;
    if (text[1] != '4' && (data == 0 || data % kSpooledLine != 0))
        return text + " with " + std::to_string(data) + " data bytes";
    return text;
}

// An expected packet summary; a "*" in it stands for a panel's vertical start, an
// even number within [low, high].
struct Expected {
    std::string summary;
    const char *what;
    int low = 0, high = 0;
};

bool matches(const std::string &got, const Expected &e)
{
    size_t star = e.summary.find('*');
    if (star == std::string::npos)
        return got == e.summary;
    std::string prefix = e.summary.substr(0, star), suffix = e.summary.substr(star + 1);
    if (got.size() <= prefix.size() + suffix.size() || got.compare(0, prefix.size(), prefix) != 0 ||
        got.compare(got.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    std::string number = got.substr(prefix.size(), got.size() - prefix.size() - suffix.size());
    if (number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int v = std::stoi(number);
    return v % 2 == 0 && v >= e.low && v <= e.high;
}

void expectStream(const std::vector<unsigned char> &stream, const std::vector<Expected> &expected)
{
    std::vector<KavriPacket> packets;
    ASSERT_FALSE(stream.empty()) << "nothing reached the device file";
    ASSERT_TRUE(kavriReadPackets(stream, packets)) << "the stream is not a sequence of whole packets";
    std::vector<std::string> got;
    std::string all;
    for (const KavriPacket &p : packets) {
        got.push_back(summary(p));
        all += "  " + got.back().substr(0, 120) + "\n";
    }
    SCOPED_TRACE("packets:\n" + all);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_TRUE(matches(got[i], expected[i]))
            << "packet " << i << " (" << expected[i].what << "): " << got[i].substr(0, 200);
}

class CupsdPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why = cupsdUnavailableReason();
        if (!why.empty())
            GTEST_SKIP() << "No private cupsd: " << why;
        ASSERT_TRUE(cupsd.start()) << cupsd.error();
        device = cupsd.file("out/card.prn");
        // The queue is made the way a user makes it: the model as lpinfo -m lists it.
        CommandResult r = cupsd.cups({"lpadmin", "-p", "KT4", "-E", "-v", "file:" + device, "-m", "kavri/kt4.ppd"});
        ASSERT_EQ(r.status, 0) << r.output << cupsd.logTail();
    }

    void TearDown() override
    {
        if (HasFailure() && !cupsd.root().empty())
            std::cerr << "--- cupsd error log (" << cupsd.root() << "):\n"
                      << (lastJob > 0 ? cupsd.jobLog(lastJob) : cupsd.logTail());
    }

    // Prints the file with the options through lp and returns what the device got.
    std::vector<unsigned char> print(const std::string &path, const std::vector<std::string> &options)
    {
        std::vector<std::string> args;
        for (const std::string &o : options)
            args.insert(args.end(), {"-o", o});
        args.push_back(path);
        std::string output;
        if (!(lastJob = cupsd.lp("KT4", args, &output))) {
            ADD_FAILURE() << "lp failed: " << output;
            return {};
        }
        int state = cupsd.waitForJob(lastJob, 120);
        EXPECT_EQ(state, 9) << "job " << lastJob << " did not complete (IPP job state " << state << ")";
        return readFile(device);
    }

    PrivateCupsd cupsd;
    std::string device;
    int lastJob = 0;
};

// Packets every card of these jobs has, hand-derived from the command set.
const char kStartOfPage[] = "1B 00 02 58 5A";  // ESC 00 02 X Z: a CR80 card
const char kHighCoercivity[] = "1B 00 02 57";  // W
const char kLowCoercivity[] = "1B 00 02 77";   // w
const char kFlip[] = "1B 00 02 46";            // F: on to the back
const char kEndOfPage[] = "1B 00 02 6A";       // j
// Vertical start of a resin panel: twice its leading blank lines. The front's bar is
// at the top edge (a few blank lines of margin at most), the back's bar is the lowest
// 125 of the card's 1011 lines (more than 750 blank lines above it).
const int kTopLow = 0, kTopHigh = 40;
const int kBottomLow = 1500, kBottomHigh = 2022;

} // namespace

TEST_F(CupsdPrint, LpinfoListsTheDriver)
{
    CommandResult r = cupsd.cups({"lpinfo", "-m"});
    ASSERT_EQ(r.status, 0) << r.output;
    bool listed = false;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
        listed = listed || line == "kavri/kt4.ppd Kavri KT450cx, 1.0.0.7";
    EXPECT_TRUE(listed) << r.output.substr(0, 2000);
    // The queue carries the PPD's options with their defaults.
    CommandResult o = cupsd.cups({"lpoptions", "-p", "KT4", "-l"});
    EXPECT_NE(o.output.find("Ribbon/Ribbon: *YMCKO YMCKOHalf"), std::string::npos) << o.output.substr(0, 2000);
}

TEST_F(CupsdPrint, PngCardOnStandardResinBothSidesWithTrack1)
{
    std::string png = makeCard(cupsd, "card.png", "png16m", false);
    ASSERT_FALSE(png.empty()) << "gs could not make the PNG card";
    std::vector<unsigned char> stream =
        print(png, {"Ribbon=StandardResin", "PrintBothSides=True", "MagTrack1=%25ABC%3F"});
    // Two-sided: the card goes out when its (blank) back ends, so no NUL block leads it.
    // The resin ribbon has type 1, print heat 0x7F and one panel, code 3, heat 0 + 10;
    // the blank back has an empty panel and sends none.
    expectStream(stream, {
        {kStartOfPage, "start of page"},
        {kHighCoercivity, "coercivity, the PPD's default"},
        // Track 1, ISO defaults, %ABC?: 210 bpi, 13 bytes: 62 lead-in bits, 6 characters of 7 bits.
        {"1B 00 02 6D 31 D2 0D 00 00 00 00 00 00 00 40 31 2C 1E 7D F4", "track 1 record, once"},
        {"1B 00 02 4A 01 7F", "start of graphics"},
        {"C3,10,*,0;", "front resin panel", kTopLow, kTopHigh},
        {kFlip, "flip to the back"},
        {kEndOfPage, "end of page"},
    });
}

TEST_F(CupsdPrint, PdfCardOnKoRibbonTwoPagesWithTrack2)
{
    std::string pdf = makeCard(cupsd, "card.pdf", "pdfwrite", true);
    ASSERT_FALSE(pdf.empty()) << "gs could not make the PDF card";
    std::vector<unsigned char> stream =
        print(pdf, {"Ribbon=KOPremiumResinWithOverlay", "Duplex=True", "Coercivity=Low", "ResinHeatFront=5",
                    "OverlayHeat=3", "MagTrack2=%3B123%3F"});
    // KO: type 5, print heat 0x7F; each side a resin panel (code 3, resin heat + 10: 15 on
    // the front, 0 + 10 on the back) and the overlay (code 4, 3 + 11, no offset).
    expectStream(stream, {
        {kStartOfPage, "start of page"},
        {kLowCoercivity, "coercivity from the job"},
        // Track 2, ISO defaults, ;123?: 75 bpi, 22 lead-in bits, 6 characters of 5 bits.
        {"1B 00 02 6D 32 4B 07 00 00 C0 0A 62 7E 02", "track 2 record, once"},
        {"1B 00 02 4A 05 7F", "start of graphics"},
        {"C3,15,*,0;", "front resin panel", kTopLow, kTopHigh},
        {"C4,14,0,0;", "front overlay"},
        {kFlip, "flip to the back"},
        {"C3,10,*,0;", "back resin panel, the PDF's second page", kBottomLow, kBottomHigh},
        {"C4,14,0,0;", "back overlay"},
        {kEndOfPage, "end of page"},
    });
}

namespace {

// A white CR79 card (52.4 x 84.15 mm) as a 300 dpi PNG, drawn by Ghostscript.
std::string makeWhiteCr79Png(const PrivateCupsd &cupsd)
{
    std::string ps = cupsd.file("cr79.ps"), out = cupsd.file("cr79.png");
    if (!writeTextFile(ps, "%!PS\n<< /PageSize [148.54 238.54] >> setpagedevice\nshowpage\n"))
        return "";
    CommandResult r = runCommand({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m",
                                  "-sOutputFile=" + out, "-r300", "-g619x994", "-dFIXEDMEDIA", ps},
                                 {}, 30);
    return r.status == 0 ? out : "";
}

// Lines a panel block stands for: the repeat counts of its records, each plus one.
size_t panelLines(const std::vector<unsigned char> &body, size_t head)
{
    size_t lines = 0;
    for (size_t at = head; at + kSpooledLine <= body.size(); at += kSpooledLine)
        lines += (size_t)body[at + 1] + 1;
    return lines;
}

} // namespace

// The CR79 card chosen by the IPP media name: CUPS hands PageSize=CR79 to the filter, which
// starts the card with ESC 00 02 R and rips it on the CR79 geometry worked out by hand:
// 613 pixels across from head position 135 (margin 751 - 618 + 2), 989 lines along.
TEST_F(CupsdPrint, PngCr79CardByMediaName)
{
    std::string png = makeWhiteCr79Png(cupsd);
    ASSERT_FALSE(png.empty()) << "gs could not make the CR79 PNG";
    std::vector<unsigned char> stream = print(png, {"media=CR79"});
    std::vector<KavriPacket> packets;
    ASSERT_TRUE(kavriReadPackets(stream, packets)) << "the stream is not a sequence of whole packets";
    ASSERT_EQ(packets.size(), 7u); // NUL block, start of page, coercivity, graphics, K, overlay, end
    EXPECT_EQ(hex(packets[1].body), "1B 00 02 52 1B 00 02 58 5A");
    // The white side: the K panel preheats all 613 pixels of every raster line (CUPS renders
    // fewer lines than the card has), the overlay covers the 613 x 989 imageable area.
    const Bytes kHead = cmd("C3,10,0,0;");
    size_t lines = panelLines(packets[4].body, kHead.size());
    EXPECT_GT(lines, 900u);
    EXPECT_LE(lines, 989u);
    EXPECT_TRUE(packets[4].body ==
                panelBlock("C3,10,0,0;", spooledRecords(std::vector<Bytes>(lines, levelLine(135, 613, 1)))))
        << "K panel: " << summary(packets[4]);
    EXPECT_TRUE(packets[5].body ==
                panelBlock("C4,11,0,0;", spooledRecords(std::vector<Bytes>(989, levelLine(135, 613, 8)))))
        << "overlay: " << summary(packets[5]);
    EXPECT_EQ(hex(packets[6].body), kEndOfPage);
}

// ICC colour management through the scheduler: cupsd hands the filter its data directory
// (CUPS_DATADIR), where the profiles the build wrote are installed. The red and blue squares
// change under the transform, so the card streams differ.
TEST_F(CupsdPrint, ColorMatchingSystemTransformsTheCard)
{
    for (const char *name : {"sRGB.icm", "KT450cxCLR_O.icm"}) {
        std::error_code ec;
        std::string to = cupsd.file(std::string("data/profiles/") + name);
        std::filesystem::copy_file(std::string(KAVRI_BUILD_PROFILES) + "/" + name, to,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << name << ": " << ec.message();
        ASSERT_EQ(chmod(to.c_str(), 0644), 0);
    }
    std::string png = makeCard(cupsd, "card.png", "png16m", false);
    ASSERT_FALSE(png.empty()) << "gs could not make the PNG card";

    // System as the queue's default (the scheduler adds it to the job's options), None from the job.
    CommandResult r = cupsd.cups({"lpadmin", "-p", "KT4", "-o", "ColorMatching-default=System"});
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<unsigned char> icc = print(png, {});
    // The scheduler's log writes a quote as \'.
    std::string log = cupsd.jobLog(lastJob, 2000);
    EXPECT_NE(log.find("] ColorMatching=\\'System\\'"), std::string::npos) << log;
    EXPECT_NE(log.find("Perform ICC colormanagement = 1"), std::string::npos) << log;
    unlink(device.c_str());
    std::vector<unsigned char> none = print(png, {"ColorMatching=None"});
    log = cupsd.jobLog(lastJob, 2000);
    EXPECT_NE(log.find("Perform ICC colormanagement = 0"), std::string::npos) << log;

    ASSERT_FALSE(icc.empty());
    ASSERT_FALSE(none.empty());
    std::vector<KavriPacket> a, b;
    ASSERT_TRUE(kavriReadPackets(icc, a));
    ASSERT_TRUE(kavriReadPackets(none, b));
    // The same card sequence; the colour panels' data differs.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++)
        EXPECT_EQ(summary(a[i]), summary(b[i])) << "packet " << i;
    EXPECT_NE(icc, none);
}
