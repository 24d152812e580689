// SIGTERM inside a page: 600 zero bytes straight to standard output, then the
// card of the lines read so far through the printer write, and status 0.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "tests/support/filter_process.h"
#include "tests/support/filter_run.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Cancelled {
    int status = -1;
    Bytes out;
    std::string messages;
};

// Runs the filter on a pipe, feeds it the first `partial` bytes of the raster,
// waits until it sleeps in the read for the rest, and sends SIGTERM.
Cancelled cancelInsideThePage(const Bytes &raster, size_t partial, const std::string &options,
                              const std::string &tmpdir)
{
    Cancelled c;
    FilterProcess f({"1", "u", "t", "1", options}, {{"TMPDIR", tmpdir}});
    EXPECT_TRUE(f.started());
    bool fed = f.feed(raster.data(), partial);
    EXPECT_TRUE(fed && f.waitBlockedOnInput()) << "the filter did not wait inside the page";
    kill(f.pid(), SIGTERM);
    int status = f.finish();
    c.out = f.out;
    c.messages = f.err;
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return c;
}

TEST(FilterCancel, TheCardOfTheLinesReadFollowsTheZeros)
{
    TempDir dir;
    KavriRasterPage page;
    page.height = 50;
    page.bars.push_back({100, 300, 0, 0, 0});
    ASSERT_TRUE(kavriWriteRasterFile(dir.file("whole.ras"), {page}));
    Bytes raster = readFile(dir.file("whole.ras"));
    size_t partial = raster.size() - 40 * 3 * 638; // the header and 10 lines

    // The same 10 lines as a stream that simply ends: the card the cancel must finish.
    KavriRasterPage cut = page;
    cut.linesWritten = 10;
    FilterRun reference = runFilterOnPages(dir, {cut});
    ASSERT_EQ(reference.status, 0);
    ASSERT_TRUE(reference.hasLine("DEBUG: Kavri KT450cx: 10 lines ripped."));
    const Bytes zeros(600, 0);

    // On standard output: the zeros, then the card.
    Cancelled plain = cancelInsideThePage(raster, partial, "", dir.path);
    EXPECT_EQ(plain.status, 0) << plain.messages;
    Bytes expected = zeros;
    expected.insert(expected.end(), reference.out.begin(), reference.out.end());
    EXPECT_EQ(plain.out, expected);
    EXPECT_EQ(plain.messages.find("Ready to print."), std::string::npos);

    // With a print-to file only the zeros reach standard output; the card goes to the file.
    std::string to = dir.file("cancel.prn");
    Cancelled printTo = cancelInsideThePage(raster, partial, "PrintToFile=" + to, dir.path);
    EXPECT_EQ(printTo.status, 0) << printTo.messages;
    EXPECT_EQ(printTo.out, zeros);
    EXPECT_EQ(readFile(to), reference.out);
}

} // namespace
