// SIGTERM inside a page: 600 zero bytes straight to standard output, then the
// card of the lines read so far through the printer write, and status 0.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/filter_run.h"

namespace {

using Bytes = std::vector<unsigned char>;

bool writeAll(int fd, const unsigned char *data, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, data, n);
        if (w <= 0)
            return false;
        data += w;
        n -= (size_t)w;
    }
    return true;
}

Bytes drain(int fd)
{
    Bytes data;
    unsigned char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0)
        data.insert(data.end(), buf, buf + n);
    return data;
}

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
    int pin[2], pout[2], perr[2];
    if (pipe(pin) || pipe(pout) || pipe(perr))
        return c;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pin[0], 0);
        dup2(pout[1], 1);
        dup2(perr[1], 2);
        for (int fd : {pin[0], pin[1], pout[0], pout[1], perr[0], perr[1]})
            close(fd);
        setenv("PPD", projectPPD().c_str(), 1);
        setenv("TMPDIR", tmpdir.c_str(), 1);
        execl(KAVRI_BIN_DIR "/rastertokavri", "rastertokavri", "1", "u", "t", "1", options.c_str(), (char *)nullptr);
        _exit(127);
    }
    close(pin[0]);
    close(pout[1]);
    close(perr[1]);
    std::thread errReader([&] {
        Bytes e = drain(perr[0]);
        c.messages.assign(e.begin(), e.end());
    });
    std::thread outReader([&] { c.out = drain(pout[0]); });
    bool fed = writeAll(pin[1], raster.data(), partial);
    bool blocked = false;
    for (int i = 0; fed && i < 500 && !blocked; i++) {
        int pending = 0;
        ioctl(pin[1], FIONREAD, &pending);
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidField, comm, state;
        stat >> pidField >> comm >> state;
        blocked = pending == 0 && state == "S";
        if (!blocked)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(blocked) << "the filter did not wait inside the page";
    kill(pid, SIGTERM);
    close(pin[1]);
    outReader.join();
    errReader.join();
    int status = 0;
    waitpid(pid, &status, 0);
    close(pout[0]);
    close(perr[0]);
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
