// Whole cards through the filter: the printer stream of a job, packet by packet.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/card_stream.h"
#include "tests/support/filter_run.h"
#include "tools/lib/prn_reader.h"

namespace {


KavriRasterPage whiteCard()
{
    KavriRasterPage p; // 638 x 1013, white
    return p;
}

std::vector<KavriPacket> packetsOf(const FilterRun &run)
{
    std::vector<KavriPacket> packets;
    EXPECT_TRUE(kavriReadPackets(run.out, packets)) << "the stream is not whole packets";
    return packets;
}

// The overlay block of a default side: C4,11,0,0; then records of the base line
// standing for 1011 lines (repeat counts are "further identical lines"), then c.
void expectDefaultOverlay(const KavriPacket &p)
{
    Bytes head = cmd("C4,11,0,0;");
    ASSERT_EQ(p.body.size(), head.size() + 4 * 476 + 4);
    EXPECT_EQ(Bytes(p.body.begin(), p.body.begin() + (long)head.size()), head);
    const unsigned repeats[] = {255, 255, 255, 242}; // 256 + 256 + 256 + 243 = 1011
    for (int r = 0; r < 4; r++) {
        size_t at = head.size() + 476 * (size_t)r;
        EXPECT_EQ(p.body[at], 0x8F) << r;
        EXPECT_EQ(p.body[at + 1], repeats[r]) << r;
    }
    EXPECT_EQ(Bytes(p.body.end() - 4, p.body.end()), cmd("c"));
}

// The black resin panel of a white four-colour side: every dot gets the lowest heat
// (level 1), so the panel is sent as the same line for all 1011 lines.
void expectPreheatKPanel(const KavriPacket &p)
{
    Bytes head = cmd("C3,10,0,0;");
    ASSERT_EQ(p.body.size(), head.size() + 4 * 476 + 4);
    EXPECT_EQ(Bytes(p.body.begin(), p.body.begin() + (long)head.size()), head);
    const unsigned repeats[] = {255, 255, 255, 242};
    for (int r = 0; r < 4; r++) {
        size_t at = head.size() + 476 * (size_t)r;
        EXPECT_EQ(p.body[at], 0x8F) << r;
        EXPECT_EQ(p.body[at + 1], repeats[r]) << r;
        for (size_t b = at + 17; b < at + 17 + 384; b++)
            ASSERT_TRUE(p.body[b] == 0x01 || p.body[b] == 0x10 || p.body[b] == 0x11) << b - at;
    }
    EXPECT_EQ(Bytes(p.body.end() - 4, p.body.end()), cmd("c"));
}

TEST(FilterCard, WhiteCardWithDefaults)
{
    TempDir dir;
    FilterRun run = runFilterOnPages(dir, {whiteCard()});
    ASSERT_EQ(run.status, 0) << run.messages;
    std::vector<KavriPacket> p = packetsOf(run);
    ASSERT_EQ(p.size(), 7u);
    EXPECT_EQ(p[0].body, Bytes(512, 0));
    EXPECT_EQ(p[1].body, cmd("XZ"));
    EXPECT_EQ(p[2].body, cmd("W"));
    EXPECT_EQ(p[3].body, cmd("J\x07\x26"));
    expectPreheatKPanel(p[4]);
    expectDefaultOverlay(p[5]);
    EXPECT_EQ(p[6].body, cmd("j"));
}

TEST(FilterCard, LaterPagesHaveNoNulBlockAndCopiesReplayTheJob)
{
    TempDir dir;
    FilterRun one = runFilterOnPages(dir, {whiteCard()});
    FilterRun two = runFilterOnPages(dir, {whiteCard(), whiteCard()});
    ASSERT_EQ(two.status, 0);
    std::vector<KavriPacket> p = packetsOf(two);
    ASSERT_EQ(p.size(), 13u);
    EXPECT_EQ(p[7].body, cmd("XZ")); // the second card starts without NUL bytes
    EXPECT_EQ(Bytes(two.out.begin() + (long)p[7].offset, two.out.end()),
              Bytes(one.out.begin() + 520, one.out.end()));

    KavriRasterPage thrice = whiteCard();
    thrice.copies = 3;
    FilterRun copies = runFilterOnPages(dir, {thrice});
    ASSERT_EQ(copies.status, 0);
    EXPECT_TRUE(copies.hasLine("PAGE: 1 3"));
    Bytes expected;
    for (int i = 0; i < 3; i++)
        expected.insert(expected.end(), one.out.begin(), one.out.end());
    EXPECT_EQ(copies.out, expected);
}

TEST(FilterCard, TwoSidedJob)
{
    TempDir dir;
    FilterRun run = runFilterOnPages(dir, {whiteCard(), whiteCard(), whiteCard()}, "PrintBothSides=True");
    ASSERT_EQ(run.status, 0) << run.messages;
    std::vector<KavriPacket> p = packetsOf(run);
    // Each card goes out after its back page, without a NUL block: front K and overlay, the
    // flip, back K and overlay. The third page's card is completed with a blank back, which
    // is never rasterized and so has no K panel.
    ASSERT_EQ(p.size(), 17u);
    for (size_t card = 0; card < 2; card++) {
        SCOPED_TRACE(card);
        const KavriPacket *c = &p[9 * card];
        EXPECT_EQ(c[0].body, cmd("XZ"));
        EXPECT_EQ(c[1].body, cmd("W"));
        EXPECT_EQ(c[2].body, cmd("J\x07\x26"));
        expectPreheatKPanel(c[3]);
        expectDefaultOverlay(c[4]);
        EXPECT_EQ(c[5].body, cmd("F"));
        if (card == 0) {
            expectPreheatKPanel(c[6]);
            expectDefaultOverlay(c[7]);
            EXPECT_EQ(c[8].body, cmd("j"));
        } else {
            expectDefaultOverlay(c[6]);
            EXPECT_EQ(c[7].body, cmd("j"));
        }
    }
}

TEST(FilterCard, CR79StartsWithR)
{
    TempDir dir;
    KavriRasterPage p = whiteCard();
    p.width = 619;
    p.height = 994;
    FilterRun run = runFilterOnPages(dir, {p}, "PageSize=CR79");
    ASSERT_EQ(run.status, 0) << run.messages;
    std::vector<KavriPacket> packets = packetsOf(run);
    ASSERT_GE(packets.size(), 2u);
    Bytes start = cmd("R");
    Bytes xz = cmd("XZ");
    start.insert(start.end(), xz.begin(), xz.end());
    EXPECT_EQ(packets[1].body, start);
}

TEST(FilterCard, ClosedOutputIsAFailedJob)
{
    TempDir dir;
    std::string ras = dir.file("job.ras");
    ASSERT_TRUE(kavriWriteRasterFile(ras, {whiteCard(), whiteCard()}));
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    close(out[0]); // nobody reads the printer stream
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(err[0]);
        setenv("PPD", projectPPD().c_str(), 1);
        signal(SIGPIPE, SIG_DFL); // the filter must ignore it itself
        execl(KAVRI_BIN_DIR "/rastertokavri", "rastertokavri", "1", "u", "t", "1", "", ras.c_str(), (char *)nullptr);
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    std::string messages;
    char buf[4096];
    ssize_t n;
    while ((n = read(err[0], buf, sizeof(buf))) > 0)
        messages.append(buf, (size_t)n);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(messages.find("ERROR: KavriKT450cx: Too few bytes written.\n"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("PAGE: 2 1"), std::string::npos); // stopped at the end of that page
    EXPECT_EQ(messages.find("Ready to print."), std::string::npos);
}

} // namespace
