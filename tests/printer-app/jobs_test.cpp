// The jobs of kavri-printer-app under load and failure: many clients at once,
// printers on slow or stalled sockets, a filter that crashes or hangs, a server
// killed in the middle of a card, cancels at any moment, devices that cannot be
// opened.  What is checked is completion, order and the bytes each printer got,
// against the filter's own stream for the same card.

#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/printer-app/app_server.h"
#include "tests/printer-app/socket_printer.h"
#include "tests/support/commands.h"
#include "tests/support/filter_run.h"
#include "tools/lib/raster_writer.h"
#include "tools/lib/stream_reader.h"

namespace {

bool have_tools(std::string &why)
{
    if (access(AppServer::binary().c_str(), X_OK) != 0) {
        why = "kavri-printer-app was not built (PAPPL missing)";
        return false;
    }
    return true;
}

// An encode-only card: its stream is small and its track tells which job it is.
std::vector<JobAttr> tagged(const std::string &tag)
{
    return {{IPP_TAG_BOOLEAN, "kavri-disable-printing", "true"}, {IPP_TAG_TEXT, "kavri-mag-track-2", tag}};
}

// The filter's stream for the same encode-only card.
std::vector<unsigned char> tagged_stream(const std::string &tag)
{
    TempDir dir;
    KavriRasterPage page;
    FilterRun run = runFilterOnPages(dir, {page}, "DisablePrinting=True MagTrack2=" + tag);
    EXPECT_EQ(run.status, 0) << run.messages;
    return run.out;
}

// Pages of printed cards: a bar that moves from page to page.
std::vector<KavriRasterPage> bar_pages(unsigned count, unsigned colorSpace)
{
    std::vector<KavriRasterPage> pages;
    for (unsigned i = 0; i < count; i++) {
        KavriRasterPage p;
        p.height = 1015;
        p.colorSpace = colorSpace;
        p.bars.push_back({100 + 40 * i, 200 + 40 * i, 20, 40, 200});
        pages.push_back(p);
    }
    return pages;
}

std::vector<unsigned char> pages_stream(const std::vector<KavriRasterPage> &pages, const std::string &options = "")
{
    TempDir dir;
    FilterRun run = runFilterOnPages(dir, pages, options);
    EXPECT_EQ(run.status, 0) << run.messages;
    return run.out;
}

std::vector<unsigned char> operator+(std::vector<unsigned char> a, const std::vector<unsigned char> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The stream without the 600 NUL bytes a cancel puts between packets, so that the reader sees whole cards.
std::vector<unsigned char> without_cancel_fill(const std::vector<unsigned char> &s)
{
    std::vector<unsigned char> out;
    size_t i = 0;
    while (i < s.size()) {
        if (i + 8 <= s.size() && s[i] == 0x1B && s[i + 1] == 0x5F && s[i + 2] == 0x30 && s[i + 3] == 0x30) {
            size_t len = (size_t)s[i + 4] << 24 | (size_t)s[i + 5] << 16 | (size_t)s[i + 6] << 8 | s[i + 7];
            size_t end = std::min(s.size(), i + 8 + len);
            out.insert(out.end(), s.begin() + (long)i, s.begin() + (long)end);
            i = end;
        } else if (i + 600 <= s.size() && std::all_of(s.begin() + (long)i, s.begin() + (long)i + 600,
                                                         [](unsigned char c) { return c == 0; })) {
            i += 600;
        } else {
            out.insert(out.end(), s.begin() + (long)i, s.end());
            break;
        }
    }
    return out;
}

size_t count_of(const KavriStream &s, KavriCmd kind)
{
    return (size_t)std::count_if(s.commands.begin(), s.commands.end(),
                                 [kind](const KavriCommand &c) { return c.kind == kind; });
}

// The printer stream stays still: the device connection has nothing more in flight.
void wait_until_still(const SocketPrinter &p)
{
    size_t last = p.size();
    for (int calm = 0, tries = 0; calm < 5 && tries < 200; tries++) {
        usleep(100000);
        size_t now = p.size();
        calm = now == last ? calm + 1 : 0;
        last = now;
    }
}

// Waits until the printer's state reasons have (or lack) the reason; false when the wait ran out.
bool wait_for_reason(int port, const std::string &printer, const std::string &reason, bool present)
{
    double deadline = now() + 30;
    while (now() < deadline) {
        std::vector<std::string> r = ippPrinterReasons(port, printer);
        if ((std::find(r.begin(), r.end(), reason) != r.end()) == present)
            return true;
        usleep(100000);
    }
    return false;
}

class JobsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!have_tools(why))
            GTEST_SKIP() << why;
    }
    bool startServer()
    {
        if (!server.start()) {
            ADD_FAILURE() << server.error();
            return false;
        }
        return true;
    }
    AppServer server;
};

// Many clients at once on two printers: every job prints once, whole, as the filter
// makes its card; a job whose submission was answered before another one's began prints
// before it (PAPPL 1.3.1 starts the newest pending job first).
TEST_F(JobsTest, ConcurrentClientsPrintEveryJobOnceInSubmissionOrder)
{
    ASSERT_TRUE(startServer());
    SocketPrinter a, b;
    ASSERT_TRUE(server.addPrinterOn("a", a.uri()));
    ASSERT_TRUE(server.addPrinterOn("b", b.uri()));
    std::string png = server.dir() + "/card.png";
    ASSERT_TRUE(writePng(png, 64, 100, 10, 20));

    constexpr int kClients = 6, kJobsEach = 4;
    std::map<std::string, std::vector<unsigned char>> expected;
    for (int c = 0; c < 2 * kClients; c++)
        for (int j = 0; j < kJobsEach; j++) {
            std::string tag = std::to_string(1000 + c * 10 + j);
            expected[tag] = tagged_stream(tag);
        }

    struct Sent {
        int id;
        double asked, answered; // when the Print-Job went out and when its answer came
    };
    std::mutex m;
    std::map<std::string, Sent> sent; // tag -> submission
    std::vector<std::string> failures;
    std::vector<std::thread> clients;
    for (int c = 0; c < 2 * kClients; c++)
        clients.emplace_back([&, c] {
            std::string printer = c % 2 ? "b" : "a";
            for (int j = 0; j < kJobsEach; j++) {
                std::string tag = std::to_string(1000 + c * 10 + j), why;
                double asked = now();
                int id = ippPrint(server.port(), printer, png, "image/png", tagged(tag), "card" + tag, &why);
                double answered = now();
                std::lock_guard<std::mutex> lock(m);
                if (id > 0)
                    sent[tag] = {id, asked, answered};
                else
                    failures.push_back(tag + ": " + why);
            }
        });
    for (std::thread &t : clients)
        t.join();
    ASSERT_TRUE(failures.empty()) << failures.front();

    for (const char *printer : {"a", "b"}) {
        SCOPED_TRACE(std::string("printer ") + printer);
        const SocketPrinter &p = printer[0] == 'a' ? a : b;
        size_t total = 0;
        std::vector<std::string> tags;
        for (auto &[tag, s] : sent)
            if ((tag[2] - '0') % 2 == (printer[0] == 'b')) {
                tags.push_back(tag);
                total += expected[tag].size();
                JobState state = ippWaitForJob(server.port(), printer, s.id, {7, 8, 9}, 90);
                EXPECT_EQ(state.state, IPP_JSTATE_COMPLETED) << "job " << s.id << ": " << state.message;
            }
        ASSERT_EQ(tags.size(), (size_t)(kClients * kJobsEach));
        p.waitForBytes(total, 30);
        wait_until_still(p);
        std::vector<unsigned char> got = p.bytes();
        EXPECT_EQ(got.size(), total);

        // The stream is the jobs' cards one after another, each once.
        std::vector<std::string> printed;
        for (size_t at = 0; at < got.size();) {
            std::string found;
            for (const std::string &tag : tags)
                if (at + expected[tag].size() <= got.size() &&
                    std::equal(expected[tag].begin(), expected[tag].end(), got.begin() + (long)at))
                    found = tag;
            ASSERT_FALSE(found.empty()) << "bytes at " << at << " are no job's card";
            printed.push_back(found);
            at += expected[found].size();
        }
        std::vector<std::string> once = printed;
        std::sort(once.begin(), once.end());
        EXPECT_TRUE(std::adjacent_find(once.begin(), once.end()) == once.end()) << "a card came twice";
        EXPECT_EQ(once, tags);
        for (size_t i = 0; i < printed.size(); i++)
            for (size_t j = i + 1; j < printed.size(); j++)
                EXPECT_FALSE(sent[printed[j]].answered < sent[printed[i]].asked)
                    << "job " << sent[printed[j]].id << " was submitted before job " << sent[printed[i]].id
                    << " but printed after it";
    }
}

// A printer that stops reading holds up its own job only: another printer's card, sent
// after it, prints at once; the stalled job goes on when its printer reads again.
TEST_F(JobsTest, StalledPrinterDoesNotHoldUpAnother)
{
    server.setEnv("KAVRI_APP_OFFLINE_SECONDS", "1");
    ASSERT_TRUE(startServer());
    SocketPrinter a, b;
    a.pauseAfter(0);
    b.setRate(400 * 1024);
    ASSERT_TRUE(server.addPrinterOn("a", a.uri()));
    ASSERT_TRUE(server.addPrinterOn("b", b.uri()));

    std::vector<KavriRasterPage> pwg = bar_pages(4, 19), cups = bar_pages(4, 1);
    std::string raster = server.dir() + "/cards.pwg";
    ASSERT_TRUE(kavriWriteRasterFile(raster, pwg));
    std::vector<unsigned char> wantA = pages_stream(cups);
    std::vector<unsigned char> wantB = tagged_stream("4711");
    std::string png = server.dir() + "/card.png";
    ASSERT_TRUE(writePng(png, 64, 100, 10, 20));

    std::string why;
    int jobA = 0;
    std::thread sender([&] { jobA = ippPrint(server.port(), "a", raster, "image/pwg-raster", {}, "a", &why); });
    ASSERT_EQ(ippWaitForJob(server.port(), "a", 1, {5}, 30).state, IPP_JSTATE_PROCESSING);
    int jobB = ippPrint(server.port(), "b", png, "image/png", tagged("4711"), "b");
    ASSERT_GT(jobB, 0);
    JobState b1 = ippWaitForJob(server.port(), "b", jobB, {7, 8, 9}, 60);
    EXPECT_EQ(b1.state, IPP_JSTATE_COMPLETED) << b1.message;
    wait_until_still(b);
    EXPECT_TRUE(b.bytes() == wantB) << "printer b got " << b.size() << " bytes, expected " << wantB.size();
    EXPECT_EQ(ippJobState(server.port(), "a", 1).state, IPP_JSTATE_PROCESSING);
    EXPECT_EQ(a.size(), 0u);
    // The printer that takes no data says so; the other does not.
    EXPECT_TRUE(wait_for_reason(server.port(), "a", "offline", true));
    EXPECT_TRUE(wait_for_reason(server.port(), "b", "offline", false));

    a.setRate(4 << 20);
    a.resume();
    sender.join();
    ASSERT_GT(jobA, 0) << why;
    JobState a1 = ippWaitForJob(server.port(), "a", jobA, {7, 8, 9}, 90);
    EXPECT_EQ(a1.state, IPP_JSTATE_COMPLETED) << a1.message;
    a.waitForBytes(wantA.size(), 30);
    wait_until_still(a);
    EXPECT_TRUE(a.bytes() == wantA) << "printer a got " << a.size() << " bytes, expected " << wantA.size();
    EXPECT_TRUE(wait_for_reason(server.port(), "a", "offline", false));
}

// A filter that crashes, hangs or runs away ends its job aborted with a reason; a crash in the middle
// of a card is followed by what ends a cut card; the printer and the others go on.
TEST_F(JobsTest, CrashingHangingOrRunawayFilterAbortsOnlyItsJob)
{
    TempDir fake;
    std::string real = std::string(KAVRI_BIN_DIR) + "/rastertokavri";
    ASSERT_TRUE(writeTextFile(fake.file("rastertokavri"),
                              "#!/bin/sh\n"
                              "case \"$3\" in\n"
                              "  crash*) printf PARTIAL; kill -SEGV $$ ;;\n"
                              "  hang*) sleep 1000 & wait ;;\n"
                              // Busy but saying so now and then, as a runaway may: on a loaded machine
                              // a silent loop can go two seconds without its CPU second and be
                              // stopped as stalled instead.
                              "  spin*) i=0; while :; do i=$((i + 1));"
                              " [ $((i % 20000)) -ne 0 ] || echo 'DEBUG: spinning' >&2; done ;;\n"
                              "  *) exec " + real + " \"$@\" ;;\n"
                              "esac\n"));
    chmod(fake.file("rastertokavri").c_str(), 0755);
    server.setEnv("KAVRI_APP_FILTER_DIR", fake.path);
    server.setEnv("KAVRI_APP_JOB_STALL_SECONDS", "2");
    server.setEnv("KAVRI_APP_JOB_CPU_SECONDS", "1");
    ASSERT_TRUE(startServer());
    SocketPrinter a, b;
    ASSERT_TRUE(server.addPrinterOn("a", a.uri()));
    ASSERT_TRUE(server.addPrinterOn("b", b.uri()));
    std::string png = server.dir() + "/card.png";
    ASSERT_TRUE(writePng(png, 64, 100, 10, 20));

    int crash = ippPrint(server.port(), "a", png, "image/png", tagged("1"), "crash");
    ASSERT_GT(crash, 0);
    JobState s = ippWaitForJob(server.port(), "a", crash, {7, 8, 9}, 60);
    EXPECT_EQ(s.state, IPP_JSTATE_ABORTED);
    EXPECT_NE(s.message.find("signal 11"), std::string::npos) << s.message;
    std::vector<unsigned char> cut = {'P', 'A', 'R', 'T', 'I', 'A', 'L'};
    cut.resize(cut.size() + 600, 0);
    a.waitForBytes(cut.size(), 60);
    EXPECT_TRUE(a.bytes() == cut) << a.size() << " bytes";

    int hang = ippPrint(server.port(), "a", png, "image/png", tagged("2"), "hang");
    ASSERT_GT(hang, 0);
    // Printer b prints while a's filter hangs.
    int other = ippPrint(server.port(), "b", png, "image/png", tagged("3"), "card");
    EXPECT_EQ(ippWaitForJob(server.port(), "b", other, {7, 8, 9}, 60).state, IPP_JSTATE_COMPLETED);
    s = ippWaitForJob(server.port(), "a", hang, {7, 8, 9}, 60);
    EXPECT_EQ(s.state, IPP_JSTATE_ABORTED);
    EXPECT_NE(s.message.find("stopped making progress"), std::string::npos) << s.message;

    // A runaway reaches its CPU limit.
    int spin = ippPrint(server.port(), "a", png, "image/png", tagged("5"), "spin");
    ASSERT_GT(spin, 0);
    s = ippWaitForJob(server.port(), "a", spin, {7, 8, 9}, 60);
    EXPECT_EQ(s.state, IPP_JSTATE_ABORTED);
    EXPECT_NE(s.message.find("CPU time limit exceeded"), std::string::npos) << s.message;

    int good = ippPrint(server.port(), "a", png, "image/png", tagged("4"), "card");
    ASSERT_GT(good, 0);
    s = ippWaitForJob(server.port(), "a", good, {7, 8, 9}, 60);
    EXPECT_EQ(s.state, IPP_JSTATE_COMPLETED) << s.message;
    std::vector<unsigned char> want = cut + tagged_stream("4");
    a.waitForBytes(want.size(), 60);
    wait_until_still(a);
    EXPECT_TRUE(a.bytes() == want) << a.size() << " bytes, expected " << want.size();
    wait_until_still(b);
    EXPECT_TRUE(b.bytes() == tagged_stream("3"));
}

// kill -9 in the middle of a card: after the restart the job is aborted with the reason,
// its id is not given again, and the printer is told to drop the cut card before the next one.
TEST_F(JobsTest, KilledServerAbortsThePrintingJobAndDropsTheCutCard)
{
    ASSERT_TRUE(startServer());
    SocketPrinter p;
    p.pauseAfter(20000);
    ASSERT_TRUE(server.addPrinterOn("kt4", p.uri()));
    std::string raster = server.dir() + "/cards.pwg";
    ASSERT_TRUE(kavriWriteRasterFile(raster, bar_pages(2, 19)));
    int first = 0;
    std::thread sender([&] { first = ippPrint(server.port(), "kt4", raster, "image/pwg-raster", {}, "cut"); });
    ASSERT_TRUE(p.waitForBytes(20000, 60));
    ASSERT_EQ(ippJobState(server.port(), "kt4", 1).state, IPP_JSTATE_PROCESSING);
    // PAPPL saves its state in its main loop: the kill comes once the job is in the state file.
    std::string stateFile = server.dir() + "/kavri-printer-app.state";
    double deadline = now() + 30;
    for (bool saved = false; !saved && now() < deadline; usleep(50000)) {
        std::ifstream in(stateFile);
        for (std::string line; std::getline(in, line);)
            saved = saved || (line.compare(0, 4, "Job ") == 0 && line.find(" id=\"1\"") != std::string::npos);
    }
    server.kill9();
    sender.join();
    std::string dir = server.dir();
    server.keepDir();

    p.resume();
    wait_until_still(p);
    size_t before = p.size();

    AppServer again(dir);
    ASSERT_TRUE(again.start()) << again.error();
    JobState killed = ippJobState(again.port(), "kt4", 1);
    EXPECT_EQ(killed.state, IPP_JSTATE_ABORTED);
    EXPECT_EQ(killed.message, "The server stopped while printing.");

    std::string png = dir + "/card.png";
    ASSERT_TRUE(writePng(png, 64, 100, 10, 20));
    int next = ippPrint(again.port(), "kt4", png, "image/png", tagged("77"), "next");
    EXPECT_EQ(next, 2) << "a job id was given again";
    EXPECT_EQ(ippWaitForJob(again.port(), "kt4", next, {7, 8, 9}, 60).state, IPP_JSTATE_COMPLETED);
    std::vector<unsigned char> want(600, 0);
    want = want + tagged_stream("77");
    p.waitForBytes(before + want.size(), 60);
    wait_until_still(p);
    std::vector<unsigned char> all = p.bytes();
    std::vector<unsigned char> after(all.begin() + (long)before, all.end());
    EXPECT_TRUE(after == want) << after.size() << " bytes after the restart, expected " << want.size();

    // Killed right after a job was taken, before PAPPL saved its state: the id is not given again.
    int taken = ippPrint(again.port(), "kt4", png, "image/png", tagged("78"), "taken");
    EXPECT_EQ(taken, 3);
    again.kill9();
    again.keepDir();
    AppServer third(dir);
    ASSERT_TRUE(third.start()) << third.error();
    EXPECT_EQ(ippPrint(third.port(), "kt4", png, "image/png", tagged("79"), "after"), 4) << "a job id was given again";
    third.stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// Cancel at any moment: the job ends canceled, never aborted, and every card that reached
// the printer is whole.
struct CancelCase {
    const char *label;
    size_t pauseAfter;   // the printer stops reading here until the cancel; SIZE_MAX: never
};

class CancelTest : public JobsTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, EndsCanceledWithWholeCards)
{
    ASSERT_TRUE(startServer());
    SocketPrinter p;
    p.pauseAfter(GetParam().pauseAfter);
    ASSERT_TRUE(server.addPrinterOn("kt4", p.uri()));
    std::string png = server.dir() + "/card.png";
    ASSERT_TRUE(writePng(png, 300, 470, 100, 150));
    int id = ippPrint(server.port(), "kt4", png, "image/png", {{IPP_TAG_INTEGER, "copies", "3"}}, "cancel");
    ASSERT_GT(id, 0);
    if (GetParam().pauseAfter != SIZE_MAX) {
        ASSERT_TRUE(p.waitForBytes(GetParam().pauseAfter, 60));
    }
    ASSERT_TRUE(ippCancelJob(server.port(), "kt4", id));
    p.resume();
    JobState s = ippWaitForJob(server.port(), "kt4", id, {7, 8, 9}, 60);
    EXPECT_EQ(s.state, IPP_JSTATE_CANCELED) << s.message;
    wait_until_still(p);
    std::vector<unsigned char> got = without_cancel_fill(p.bytes());
    KavriStream stream = kavriParseStream(got.data(), got.size());
    EXPECT_TRUE(stream.whole) << "fault at " << stream.fault.offset << ": " << stream.fault.rule;
    EXPECT_EQ(count_of(stream, KavriCmd::StartOfPage), count_of(stream, KavriCmd::EndOfPage));
    EXPECT_LE(count_of(stream, KavriCmd::EndOfPage), 3u);
}

const CancelCase kCancelCases[] = {
    {"RightAfterPrintJob", SIZE_MAX},
    {"InTheMiddleOfACard", 30000},
};

INSTANTIATE_TEST_SUITE_P(Moments, CancelTest, ::testing::ValuesIn(kCancelCases),
                         [](const ::testing::TestParamInfo<CancelCase> &p) { return p.param.label; });

// A device that cannot be opened: the printer says offline, the job is not printing
// but waits, and prints once the device is there; the reason then clears.
TEST_F(JobsTest, DeviceThatCannotBeOpenedIsReportedAndRetried)
{
    ASSERT_TRUE(startServer());
    int port = freeLoopbackPort();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(server.addPrinterOn("kt4", "socket://127.0.0.1:" + std::to_string(port)));
    std::string png = server.dir() + "/card.png";
    ASSERT_TRUE(writePng(png, 64, 100, 10, 20));
    int id = ippPrint(server.port(), "kt4", png, "image/png", tagged("5"), "offline");
    ASSERT_GT(id, 0);

    ASSERT_TRUE(wait_for_reason(server.port(), "kt4", "offline", true));
    JobState waiting = ippJobState(server.port(), "kt4", id);
    EXPECT_FALSE(waiting.hasReason("job-printing"));
    EXPECT_TRUE(waiting.state == IPP_JSTATE_PENDING || waiting.hasReason("printer-stopped")) << waiting.state;

    SocketPrinter p(port);
    ASSERT_TRUE(p.listening());
    JobState s = ippWaitForJob(server.port(), "kt4", id, {7, 8, 9}, 60);
    EXPECT_EQ(s.state, IPP_JSTATE_COMPLETED) << s.message;
    wait_until_still(p);
    EXPECT_TRUE(p.bytes() == tagged_stream("5"));
    EXPECT_TRUE(wait_for_reason(server.port(), "kt4", "offline", false));

}

// A job name of 32767 bytes reaches the file device's file name cut short: the job prints.
TEST_F(JobsTest, LongJobNamePrintsOnAFileDevice)
{
    ASSERT_TRUE(startServer());
    std::string device = server.addPrinter("kt4");
    ASSERT_FALSE(device.empty());
    std::string png = server.dir() + "/card.png";
    ASSERT_TRUE(writePng(png, 64, 100, 10, 20));
    int id = ippPrint(server.port(), "kt4", png, "image/png", tagged("6"), std::string(32767, 'n'));
    ASSERT_GT(id, 0);
    JobState s = ippWaitForJob(server.port(), "kt4", id, {7, 8, 9}, 60);
    EXPECT_EQ(s.state, IPP_JSTATE_COMPLETED) << s.message;
    EXPECT_TRUE(AppServer::deviceBytes(device) == tagged_stream("6"));
}

// PostScript runs in a sandbox of its own: it cannot write beside the server, and the job's
// private temporary folders are gone when the job has ended.
TEST_F(JobsTest, PostScriptCannotWriteOutsideItsOwnEmptyFolder)
{
    if (findProgram("gs").empty())
        GTEST_SKIP() << "Ghostscript is not installed";
    ASSERT_TRUE(startServer());
    SocketPrinter p;
    ASSERT_TRUE(server.addPrinterOn("kt4", p.uri()));
    // The server's own TMPDIR is its folder: a job's file there would outlive the job.
    std::string outside = server.dir() + "/written-by-the-job";
    std::string ps = server.dir() + "/writer.ps";
    ASSERT_TRUE(writeTextFile(ps, "%!PS\n<< /PageSize [153 243] >> setpagedevice\n"
                                  "{ (" + outside + ") (w) file dup (x) writestring closefile } stopped pop\n"
                                  "{ (" + outside + "-env) (w) file closefile } stopped pop\n"
                                  "0 0 0 setrgbcolor 10 10 50 50 rectfill showpage\n"));
    int id = ippPrint(server.port(), "kt4", ps, "application/postscript", {}, "writer");
    ASSERT_GT(id, 0);
    JobState s = ippWaitForJob(server.port(), "kt4", id, {7, 8, 9}, 60);
    EXPECT_EQ(s.state, IPP_JSTATE_COMPLETED) << s.message;
    EXPECT_NE(access(outside.c_str(), F_OK), 0) << "the document wrote beside the server";
    std::vector<std::string> left;
    if (DIR *d = opendir(server.dir().c_str())) {
        while (dirent *e = readdir(d))
            if (strncmp(e->d_name, "kavri-job-", 10) == 0)
                left.push_back(e->d_name);
        closedir(d);
    }
    EXPECT_TRUE(left.empty()) << left.front() << " is left behind";
}

// The Last Card page holds the last card alone, whatever came before it, and lists what the
// PDF filter said of each card's document tracks: which and how long, never their text.
TEST_F(JobsTest, LastCardPageShowsTheLastCardAndEachCardsTracks)
{
    if (findProgram("gs").empty() || access((std::string(KAVRI_BIN_DIR) + "/pdftokavri").c_str(), X_OK) != 0)
        GTEST_SKIP() << "Ghostscript or the PDF filter is missing";
    ASSERT_TRUE(startServer());
    SocketPrinter p;
    ASSERT_TRUE(server.addPrinterOn("kt4", p.uri()));
    std::string ps = server.dir() + "/badges.ps", pdf = server.dir() + "/badges.pdf";
    ASSERT_TRUE(writeTextFile(ps, "%!PS\n<< /PageSize [153.12 243.60] >> setpagedevice\n"
                                  "/Helvetica findfont 6 scalefont setfont\n"
                                  "10 20 moveto (~1%JANE?) show 10 100 moveto (ONE) show showpage\n"
                                  "10 100 moveto (TWO) show showpage\n"
                                  "10 20 moveto (~2;1234?) show 10 100 moveto (THREE) show showpage\n"));
    CommandResult made =
        runCommand({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf, ps});
    ASSERT_EQ(made.status, 0) << made.output;
    int id = ippPrint(server.port(), "kt4", pdf, "application/pdf", {}, "badges");
    ASSERT_GT(id, 0);
    JobState s = ippWaitForJob(server.port(), "kt4", id, {7, 8, 9}, 60);
    ASSERT_EQ(s.state, IPP_JSTATE_COMPLETED) << s.message;
    EXPECT_EQ(s.impressionsCompleted, 3);
    wait_until_still(p);

    // The last card begins after the end of page of the one before it.
    std::vector<unsigned char> got = p.bytes();
    KavriStream stream = kavriParseStream(got.data(), got.size());
    ASSERT_TRUE(stream.whole);
    std::vector<size_t> ends;
    for (const KavriCommand &c : stream.commands)
        if (c.kind == KavriCmd::EndOfPage)
            ends.push_back(c.packetOffset + 12);
    ASSERT_EQ(ends.size(), 3u);
    size_t lastCard = got.size() - ends[1];

    std::string page = httpGetPage(server.port(), "/kt4/kavri-preview");
    EXPECT_NE(page.find("The last card is " + std::to_string(lastCard) + " bytes."), std::string::npos) << page;
    for (const char *line : {"Card 1: document tracks 1 (6 characters)", "Card 2: no document tracks",
                             "Card 3: document tracks 2 (6 characters)"})
        EXPECT_NE(page.find(line), std::string::npos) << line << "\n" << page;
    EXPECT_EQ(page.find("JANE"), std::string::npos);
    EXPECT_EQ(server.logTail(100000).find("JANE"), std::string::npos) << "a track's text is in the log";
}

// A document the programs cannot print ends the job aborted with their reason in
// job-state-message; a card not started reaches the printer in no part, cards printed
// before the fault stay counted.
struct BadDocumentCase {
    const char *label;
    const char *format;
    std::string document;            // "" for the card PNG
    std::vector<JobAttr> attrs;
    const char *reason;              // in job-state-message
    size_t cards;                    // whole cards at the printer
};

void PrintTo(const BadDocumentCase &c, std::ostream *os) { *os << c.label; }

class BadDocument : public JobsTest, public ::testing::WithParamInterface<BadDocumentCase> {};

TEST_P(BadDocument, AbortsWithTheReason)
{
    const BadDocumentCase &c = GetParam();
    if (strcmp(c.format, "application/postscript") == 0 && findProgram("gs").empty())
        GTEST_SKIP() << "Ghostscript is not installed";
    ASSERT_TRUE(startServer());
    SocketPrinter p;
    ASSERT_TRUE(server.addPrinterOn("kt4", p.uri()));
    std::string file = server.dir() + "/document";
    if (c.document.empty())
        ASSERT_TRUE(writePng(file, 300, 470, 100, 150));
    else
        ASSERT_TRUE(writeTextFile(file, c.document));
    std::string why;
    int id = ippPrint(server.port(), "kt4", file, c.format, c.attrs, "bad", &why);
    ASSERT_GT(id, 0) << why;
    JobState s = ippWaitForJob(server.port(), "kt4", id, {7, 8, 9}, 60);
    EXPECT_EQ(s.state, IPP_JSTATE_ABORTED);
    EXPECT_NE(s.message.find(c.reason), std::string::npos) << s.message;
    wait_until_still(p);
    std::vector<unsigned char> got = p.bytes();
    KavriStream stream = kavriParseStream(got.data(), got.size());
    EXPECT_TRUE(stream.whole) << "fault at " << stream.fault.offset << ": " << stream.fault.rule;
    EXPECT_EQ(count_of(stream, KavriCmd::StartOfPage), c.cards);
    EXPECT_EQ(count_of(stream, KavriCmd::EndOfPage), c.cards);
    if (c.cards == 0) {
        EXPECT_TRUE(got.empty()) << got.size() << " bytes reached the printer";
    }
    EXPECT_EQ(s.impressionsCompleted, (int)c.cards);
}

const BadDocumentCase kBadDocuments[] = {
    {"TrackOutsideItsCharacterSet", "image/png", "", {{IPP_TAG_TEXT, "kavri-mag-track-1", "%25ab%3F"}},
     "track 1, character 2", 0},
    {"BrokenPdf", "application/pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 9 0 R >>\nnonsense\n%%EOF\n", {},
     "failed", 0},
    {"PostScriptThatBreaksOnItsSecondPage", "application/postscript",
     "%!PS\n<< /PageSize [153 243] >> setpagedevice\n1 0 0 setrgbcolor 10 10 100 200 rectfill showpage\n"
     "nosuchoperator showpage\n",
     {}, "Error: /undefined in nosuchoperator", 1},
};

INSTANTIATE_TEST_SUITE_P(Documents, BadDocument, ::testing::ValuesIn(kBadDocuments),
                         [](const ::testing::TestParamInfo<BadDocumentCase> &p) { return p.param.label; });

} // namespace
