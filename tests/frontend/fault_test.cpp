// Faults around the filter process: SIGTERM wherever a cancel can meet a slow job (a read
// waiting for the spooler, a write waiting for a busy printer, the copies replay), and
// standard descriptors that are closed or full at start.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <cups/raster.h>

#include "tests/support/filter_process.h"
#include "tests/support/filter_run.h"
#include "tools/lib/prn_reader.h"

namespace {

using Bytes = std::vector<unsigned char>;
const Bytes kZeros(600, 0);

struct NoisePage {
    unsigned lines;
    unsigned copies = 1;
    unsigned linesWritten = ~0u; // fewer than lines: the stream ends inside this page
};

// Pages of pixel noise, which the RIP cannot compress: a card of 100 lines is bigger
// than a pipe holds, so a printer that does not read blocks the filter's write.
Bytes noiseRaster(const TempDir &dir, const std::vector<NoisePage> &pages)
{
    std::string path = dir.file("noise.ras");
    FILE *fp = fopen(path.c_str(), "wb");
    cups_raster_t *ras = fp ? cupsRasterOpen(fileno(fp), CUPS_RASTER_WRITE) : nullptr;
    for (size_t p = 0; ras && p < pages.size(); p++) {
        cups_page_header2_t h = {};
        h.HWResolution[0] = h.HWResolution[1] = 300;
        h.PageSize[0] = 153;
        h.PageSize[1] = 243;
        h.NumCopies = pages[p].copies;
        h.cupsWidth = 638;
        h.cupsHeight = pages[p].lines;
        h.cupsBitsPerColor = 8;
        h.cupsBitsPerPixel = 24;
        h.cupsColorSpace = CUPS_CSPACE_RGB;
        h.cupsBytesPerLine = 3 * 638;
        cupsRasterWriteHeader2(ras, &h);
        Bytes line(h.cupsBytesPerLine);
        unsigned written = std::min(pages[p].lines, pages[p].linesWritten);
        for (unsigned y = 0; y < written; y++) {
            for (unsigned i = 0; i < line.size(); i++)
                line[i] = (unsigned char)(((i + 1) * 2654435761u ^ (y + 7 * (unsigned)p) * 40503u) >> 13);
            cupsRasterWritePixels(ras, line.data(), (unsigned)line.size());
        }
        if (written < pages[p].lines)
            break;
    }
    if (ras)
        cupsRasterClose(ras);
    if (fp)
        fclose(fp);
    return readFile(path);
}

// What the filter prints for a raster that simply ends (nothing cancelled).
Bytes printed(const TempDir &dir, const Bytes &raster)
{
    std::string path = dir.file("reference.ras");
    FILE *fp = fopen(path.c_str(), "wb");
    fwrite(raster.data(), 1, raster.size(), fp);
    fclose(fp);
    setenv("PPD", projectPPD().c_str(), 1);
    FilterRun run = runFilter({"1", "u", "t", "1", "", path});
    EXPECT_EQ(run.status, 0) << run.messages;
    return run.out;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes after(const Bytes &whole, const Bytes &prefix)
{
    EXPECT_TRUE(whole.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), whole.begin()))
        << "the shorter job is not where the longer one starts";
    return Bytes(whole.begin() + (long)std::min(prefix.size(), whole.size()), whole.end());
}

struct Ended {
    bool exited = false;
    int status = -1;
    int signal = 0;
    Bytes out;
    std::string err;
};

Ended endOf(FilterProcess &f, std::thread *feeder = nullptr)
{
    f.releaseOutput();
    if (feeder && feeder->joinable())
        feeder->join();
    int raw = f.finish();
    Ended e;
    e.exited = WIFEXITED(raw);
    e.status = e.exited ? WEXITSTATUS(raw) : -1;
    e.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    e.out = f.out;
    e.err = f.err;
    return e;
}

class FilterFaults : public ::testing::Test {
protected:
    // A feed into a filter that has ended must fail, not end the test.
    void SetUp() override { oldPipe_ = signal(SIGPIPE, SIG_IGN); }
    void TearDown() override { signal(SIGPIPE, oldPipe_); }

    TempDir dir;

private:
    void (*oldPipe_)(int) = SIG_DFL;
};

TEST_F(FilterFaults, SigtermInABlockedReadOfTheSecondPageFinishesItsCard)
{
    Bytes firstOnly = printed(dir, noiseRaster(dir, {{40}}));
    Bytes cut = noiseRaster(dir, {{40}, {40, 1, 10}});
    Bytes cutCard = after(printed(dir, cut), firstOnly);

    FilterProcess f({"1", "u", "t", "1", ""});
    ASSERT_TRUE(f.feed(cut));
    ASSERT_TRUE(f.waitBlockedOnInput()) << "the filter did not wait inside page 2";
    kill(f.pid(), SIGTERM);
    Ended e = endOf(f);
    ASSERT_TRUE(e.exited) << "ended by signal " << e.signal;
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.out, concat({firstOnly, kZeros, cutCard}));
    EXPECT_EQ(e.err.find("Too few bytes written."), std::string::npos) << e.err;
}

TEST_F(FilterFaults, SigtermInAWriteToAFullPipeSendsTheWholeCard)
{
    Bytes raster = noiseRaster(dir, {{100}, {100}});
    Bytes firstCard = printed(dir, noiseRaster(dir, {{100}}));

    // The printer is busy and its pipe full: the card's first write waits before it has
    // taken a byte, and the signal finds it there.
    FilterProcess f({"1", "u", "t", "1", ""}, {}, FilterProcess::Printer::Full);
    std::thread feeder([&] { f.feed(raster); });
    bool blocked = f.waitBlockedOnOutput();
    kill(f.pid(), SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Ended e = endOf(f, &feeder);
    ASSERT_TRUE(blocked) << "the filter never waited for the printer";
    ASSERT_TRUE(e.exited) << "ended by signal " << e.signal;
    EXPECT_EQ(e.status, 0) << e.err;
    // The card being written arrives whole, then the zeros; the second page is not started.
    EXPECT_EQ(e.out, concat({firstCard, kZeros}));
    EXPECT_EQ(e.err.find("Too few bytes written."), std::string::npos) << e.err;
    EXPECT_EQ(e.err.find("PAGE: 2"), std::string::npos);
}

TEST_F(FilterFaults, SigtermInTheCopiesReplayStopsAfterTheCopyBeingWritten)
{
    // A card that fits the pipe once but not twice: the write that blocks is the first copy's.
    Bytes once = printed(dir, noiseRaster(dir, {{25}}));
    Bytes twice = printed(dir, noiseRaster(dir, {{25, 2}}));
    size_t card = twice.size() - once.size();
    ASSERT_LT(once.size(), 65536u - 4096);
    ASSERT_GT(once.size() + card, 65536u + 4096);

    // The copies follow the end of the raster: the job comes as a file, as CUPS may hand it.
    noiseRaster(dir, {{25, 3}});
    FilterProcess f({"1", "u", "t", "1", "", dir.file("noise.ras")}, {}, FilterProcess::Printer::Held);
    bool blocked = f.waitBlockedOnOutput();
    kill(f.pid(), SIGTERM);
    Ended e = endOf(f);
    ASSERT_TRUE(blocked) << "the filter never waited for the printer: " << e.out.size() << " bytes\n" << e.err;
    ASSERT_TRUE(e.exited) << "ended by signal " << e.signal;
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.out, twice);
    EXPECT_EQ(e.err.find("Ready to print."), std::string::npos);
}

// True when the stream is whole packets with at most one run of the cancel's 600 zeros
// between two of them.
bool wholePacketsAroundTheZeros(const Bytes &s, bool *sawZeros)
{
    size_t at = 0;
    *sawZeros = false;
    while (at < s.size()) {
        if (!*sawZeros && s.size() - at >= 600 && std::equal(kZeros.begin(), kZeros.end(), s.begin() + (long)at)) {
            *sawZeros = true;
            at += 600;
            continue;
        }
        if (s.size() - at < 8 || s[at] != 0x1B || s[at + 1] != '_' || s[at + 2] != '0' || s[at + 3] != '0')
            return false;
        size_t len = ((size_t)s[at + 4] << 24) | ((size_t)s[at + 5] << 16) | ((size_t)s[at + 6] << 8) | s[at + 7];
        if (s.size() - at - 8 < len)
            return false;
        at += 8 + len;
    }
    return true;
}

TEST_F(FilterFaults, SigtermAtManyPointsOfASlowJobNeverCutsACard)
{
    Bytes raster = noiseRaster(dir, {{30}, {30}, {30, 2}});
    Bytes whole = printed(dir, raster);
    for (int delayMs : {0, 3, 8, 15, 25, 40, 60, 90, 130, 200}) {
        SCOPED_TRACE("SIGTERM after " + std::to_string(delayMs) + " ms");
        FilterProcess f({"1", "u", "t", "1", ""});
        // The spooler hands the raster over in small pieces while the filter works.
        std::thread feeder([&] {
            for (size_t at = 0; at < raster.size(); at += 8192) {
                if (!f.feed(raster.data() + at, std::min<size_t>(8192, raster.size() - at)))
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(f.pid(), SIGTERM);
        Ended e = endOf(f, &feeder);
        bool zeros = false;
        EXPECT_TRUE(wholePacketsAroundTheZeros(e.out, &zeros)) << "a card was cut: " << e.out.size() << " bytes";
        if (!e.exited) {
            // Before the first page SIGTERM keeps its default action: no card was started.
            EXPECT_EQ(e.signal, SIGTERM);
            EXPECT_FALSE(zeros);
            continue;
        }
        EXPECT_EQ(e.status, 0) << e.err;
        EXPECT_EQ(e.err.find("Too few bytes written."), std::string::npos) << e.err;
        if (!zeros && e.err.find("copies cancelled") == std::string::npos) {
            EXPECT_EQ(e.out, whole) << "a signal that took no effect must leave the job as it was";
        }
    }
}

// The filter run by the shell with its standard descriptors redirected as given.
struct ShellRun {
    int status = -1;
    std::string err;
};

ShellRun runWithDescriptors(const TempDir &dir, const std::string &options, const std::string &redirections,
                            bool rasterFile = true)
{
    std::string raster = dir.file("card.ras");
    kavriWriteRasterFile(raster, {KavriRasterPage{638, 8}});
    std::string errFile = dir.file("err.txt");
    std::string command = "PPD='" + projectPPD() + "' TMPDIR='" + dir.path + "' '" KAVRI_BIN_DIR "/rastertokavri' 1 u t 1 '" +
                          options + "'" + (rasterFile ? " '" + raster + "'" : "") + " " + redirections;
    if (redirections.find("2>") == std::string::npos)
        command += " 2>'" + errFile + "'";
    ShellRun run;
    int raw = system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    Bytes err = readFile(errFile);
    run.err.assign(err.begin(), err.end());
    return run;
}

TEST_F(FilterFaults, StandardDescriptorsClosedOrFullAtStart)
{
    std::string tee = dir.file("tee.prn");
    std::string out = dir.file("out.prn");

    // Closed standard output: the tee file would have become descriptor 1.
    ShellRun closedOut = runWithDescriptors(dir, "TeeToFile=" + tee, ">&-");
    EXPECT_EQ(closedOut.status, 1);
    EXPECT_NE(closedOut.err.find("ERROR: KavriKT450cx: Standard output is not open"), std::string::npos)
        << closedOut.err;
    EXPECT_EQ(access(tee.c_str(), F_OK), -1) << "the tee file was opened";

    ShellRun full = runWithDescriptors(dir, "", ">/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("ERROR: KavriKT450cx: Too few bytes written."), std::string::npos) << full.err;
    EXPECT_EQ(full.err.find("Ready to print."), std::string::npos);

    // Closed standard input with no raster file: an empty raster, not some other file.
    ShellRun closedIn = runWithDescriptors(dir, "", "<&- >'" + out + "'", false);
    EXPECT_EQ(closedIn.status, 1);
    EXPECT_NE(closedIn.err.find("ERROR: Kavri KT450cx:  Cannot perform raster open!"), std::string::npos)
        << closedIn.err;

    // Closed standard error: the job prints as usual, its messages go nowhere.
    ShellRun closedErr = runWithDescriptors(dir, "TeeToFile=" + tee, ">'" + out + "' 2>&-");
    EXPECT_EQ(closedErr.status, 0);
    Bytes card = readFile(out);
    std::vector<KavriPacket> packets;
    EXPECT_TRUE(!card.empty() && kavriReadPackets(card, packets));
    EXPECT_EQ(readFile(tee), card);
}

} // namespace
