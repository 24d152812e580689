// The filter as CUPS runs it: a process with its standard streams, signals and exit status.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "frontend/filter.h"
#include "tests/support/filter_process.h"
#include "tests/support/filter_run.h"

namespace {

// Checks the filter as a separate process, and its copies code inside the test process. The
// process tests build a raster in memory, feed it to the filter's standard input and look at its
// output, messages and exit status once finish() returns. The SIGTERM tests first wait until the
// filter blocks on input, so that the signal lands at a known point of the job. The copies tests
// call the printer functions directly and share the globals NumCopies and copiesfile.
std::vector<unsigned char> rasterBytes(const std::vector<KavriRasterPage> &pages)
{
    TempDir dir;
    kavriWriteRasterFile(dir.file("r.ras"), pages);
    return readFile(dir.file("r.ras"));
}

KavriRasterPage page(unsigned height)
{
    KavriRasterPage p;
    p.height = height;
    return p;
}

TEST(FilterProcess, ReadsTheRasterFromStandardInput)
{
    FilterProcess f({"1", "u", "t", "1", ""});
    ASSERT_TRUE(f.started());
    std::vector<unsigned char> ras = rasterBytes({page(12)});
    ASSERT_TRUE(f.feed(ras.data(), ras.size()));
    int status = f.finish();
    const std::string &err = f.err;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(err.find("DEBUG: Kavri KT450cx: 12 lines ripped.\n"), std::string::npos) << err;
    EXPECT_NE(err.find("INFO: Ready to print.\n"), std::string::npos);
}

TEST(FilterProcess, SigtermDuringAPageFinishesTheCard)
{
    FilterProcess f({"1", "u", "t", "1", ""});
    ASSERT_TRUE(f.started());
    // Header and 10 of 50 lines: the filter waits inside the page for the rest.
    std::vector<unsigned char> ras = rasterBytes({page(50)});
    // Counts back from the end, so the size of the headers need not be known: 40 lines of 3 * 638
    // bytes are 76560 bytes. This holds only while the pixels are stored uncompressed and the
    // default page is 638 pixels wide.
    size_t partial = ras.size() - 40 * 3 * 638;
    ASSERT_TRUE(f.feed(ras.data(), partial));
    ASSERT_TRUE(f.waitBlockedOnInput());
    kill(f.pid(), SIGTERM);
    int status = f.finish();
    const std::vector<unsigned char> &out = f.out;
    const std::string &err = f.err;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_GE(out.size(), 600u);
    // The zeros come first because the filter was still reading the page and had sent nothing to
    // the printer when the signal came.
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 600), std::vector<unsigned char>(600, 0));
    EXPECT_EQ(err.find("Ready to print."), std::string::npos);
}

TEST(FilterProcess, SigtermBetweenPagesIsIgnored)
{
    FilterProcess f({"1", "u", "t", "1", ""});
    ASSERT_TRUE(f.started());
    std::vector<unsigned char> one = rasterBytes({page(8)});
    std::vector<unsigned char> two = rasterBytes({page(8), page(8)});
    ASSERT_TRUE(f.feed(one.data(), one.size())); // the whole first page
    ASSERT_TRUE(f.waitBlockedOnInput());                 // waiting for the next header
    kill(f.pid(), SIGTERM);
    // Feeds only the second page. The offset works because the two-page raster starts with exactly
    // the bytes of the one-page raster.
    ASSERT_TRUE(f.feed(two.data() + one.size(), two.size() - one.size()));
    int status = f.finish();
    const std::string &err = f.err;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(err.find("PAGE: 2 1\n"), std::string::npos) << err;
    // 8 + 8 lines: the second page was read in full after the signal.
    EXPECT_NE(err.find("16 lines ripped."), std::string::npos);
}

// The input arrives as a pipe delivers it: pieces of any size, cutting headers, lines and
// pages, with the filter waiting for each.  The card must be the one the whole file gives.
TEST(FilterProcess, RasterArrivingInPiecesGivesTheCardOfTheWholeFile)
{
    TempDir dir;
    KavriRasterPage front = page(40), back = page(30);
    front.photo = true; // every pixel its own: long compressed runs of distinct colours
    back.bars.push_back({0, 638, 5, 10, 0});
    const std::string options = "PrintBothSides=True";
    FilterRun whole = runFilterOnPages(dir, {front, back}, options);
    ASSERT_EQ(whole.status, 0) << whole.messages;
    std::vector<unsigned char> ras = readFile(dir.file("job.ras"));
    ASSERT_FALSE(ras.empty());

    FilterProcess f({"1", "u", "t", "1", options});
    ASSERT_TRUE(f.started());
    // Below, at and above the read-ahead's 64 KiB, and odd sizes that cut everything.
    const size_t pieces[] = {1, 3, 1799, 4, 65536, 65537, 70001, 7, 131072, 999};
    for (size_t at = 0, i = 0; at < ras.size(); i++) {
        size_t n = std::min(pieces[i % std::size(pieces)], ras.size() - at);
        ASSERT_TRUE(f.feed(ras.data() + at, n));
        ASSERT_TRUE(f.waitBlockedOnInput()) << "after " << at + n << " bytes";
        at += n;
    }
    int status = f.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << f.err;
    EXPECT_EQ(f.out, whole.out);
    EXPECT_NE(f.err.find("DEBUG: Kavri KT450cx: 70 lines ripped.\n"), std::string::npos) << f.err;
}

// Copies are made by replaying what went to the printer, from the start each time.
TEST(FilterCopies, WritePrinterCapturesAndReplays)
{
    FILE *out = tmpfile();
    kavriSetOutputStream(out);
    NumCopies = 3;
    unsigned char card[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(kavriWritePrinter(card, sizeof(card), nullptr), sizeof(card));
    // A second, shorter write shows that captures are appended: one copy is now 1 2 3 4 5 2 3,
    // seven bytes, and three copies make 21.
    EXPECT_EQ(kavriWritePrinter(card + 1, 2, nullptr), 2u);
    ASSERT_NE(copiesfile, nullptr);
    kavriReplayCopies();
    // Detach the stream before it is closed below, so that later output cannot go to a closed
    // FILE.
    kavriSetOutputStream(nullptr);
    std::vector<unsigned char> got;
    rewind(out);
    int c;
    while ((c = fgetc(out)) != EOF)
        got.push_back((unsigned char)c);
    fclose(out);
    std::vector<unsigned char> once = {1, 2, 3, 4, 5, 2, 3};
    std::vector<unsigned char> expected;
    for (int i = 0; i < 3; i++)
        expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(copiesfile, nullptr);
}

TEST(FilterCopies, OneCopyMakesNoCopiesFile)
{
    FILE *out = tmpfile();
    kavriSetOutputStream(out);
    // A count of 0 is treated like 1: the data goes out once and nothing is kept for a replay.
    for (int copies : {0, 1}) {
        NumCopies = copies;
        unsigned char b = 7;
        kavriWritePrinter(&b, 1, nullptr);
        EXPECT_EQ(copiesfile, nullptr);
    }
    kavriSetOutputStream(nullptr);
    fclose(out);
}

} // namespace
