// The filter as CUPS runs it: a process with its standard streams, signals and exit status.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "frontend/filter.h"
#include "tests/support/filter_run.h"

namespace {

// A running filter whose standard input, output and error are pipes.
struct FilterProcess {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;

    explicit FilterProcess(const std::vector<std::string> &args)
    {
        int pin[2], pout[2], perr[2];
        if (pipe(pin) || pipe(pout) || pipe(perr))
            return;
        pid = fork();
        if (pid == 0) {
            dup2(pin[0], 0);
            dup2(pout[1], 1);
            dup2(perr[1], 2);
            for (int fd : {pin[0], pin[1], pout[0], pout[1], perr[0], perr[1]})
                close(fd);
            std::vector<std::string> all = {"rastertokavri"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char *> argv;
            for (std::string &s : all)
                argv.push_back(s.data());
            argv.push_back(nullptr);
            setenv("PPD", projectPPD().c_str(), 1);
            execv(KAVRI_BIN_DIR "/rastertokavri", argv.data());
            _exit(127);
        }
        close(pin[0]);
        close(pout[1]);
        close(perr[1]);
        in = pin[1];
        out = pout[0];
        err = perr[0];
    }

    // Waits until the filter has taken everything written so far and sleeps in a read.
    bool waitBlockedOnInput()
    {
        for (int i = 0; i < 500; i++) {
            int pending = 0;
            ioctl(in, FIONREAD, &pending);
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string pidField, comm, state;
            stat >> pidField >> comm >> state;
            if (pending == 0 && state == "S")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static std::vector<unsigned char> drain(int fd)
    {
        std::vector<unsigned char> data;
        unsigned char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof(buf))) > 0)
            data.insert(data.end(), buf, buf + n);
        return data;
    }

    // Closes standard input, collects both outputs and the exit status.
    int finish(std::vector<unsigned char> &stdoutData, std::string &stderrText)
    {
        if (in >= 0)
            close(in);
        in = -1;
        std::thread errReader([&] {
            std::vector<unsigned char> e = drain(err);
            stderrText.assign(e.begin(), e.end());
        });
        stdoutData = drain(out);
        errReader.join();
        int status = 0;
        waitpid(pid, &status, 0);
        close(out);
        close(err);
        return status;
    }
};

std::vector<unsigned char> rasterBytes(const std::vector<KavriRasterPage> &pages)
{
    TempDir dir;
    kavriWriteRasterFile(dir.file("r.ras"), pages);
    return readFile(dir.file("r.ras"));
}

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

KavriRasterPage page(unsigned height)
{
    KavriRasterPage p;
    p.height = height;
    return p;
}

TEST(FilterProcess, ReadsTheRasterFromStandardInput)
{
    FilterProcess f({"1", "u", "t", "1", ""});
    ASSERT_GT(f.pid, 0);
    std::vector<unsigned char> ras = rasterBytes({page(12)});
    ASSERT_TRUE(writeAll(f.in, ras.data(), ras.size()));
    std::vector<unsigned char> out;
    std::string err;
    int status = f.finish(out, err);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(err.find("DEBUG: Kavri KT450cx: 12 lines ripped.\n"), std::string::npos) << err;
    EXPECT_NE(err.find("INFO: Ready to print.\n"), std::string::npos);
}

TEST(FilterProcess, SigtermDuringAPageFinishesTheCard)
{
    FilterProcess f({"1", "u", "t", "1", ""});
    ASSERT_GT(f.pid, 0);
    // Header and 10 of 50 lines: the filter waits inside the page for the rest.
    std::vector<unsigned char> ras = rasterBytes({page(50)});
    size_t partial = ras.size() - 40 * 3 * 638;
    ASSERT_TRUE(writeAll(f.in, ras.data(), partial));
    ASSERT_TRUE(f.waitBlockedOnInput());
    kill(f.pid, SIGTERM);
    std::vector<unsigned char> out;
    std::string err;
    int status = f.finish(out, err);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_GE(out.size(), 600u);
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 600), std::vector<unsigned char>(600, 0));
    EXPECT_EQ(err.find("Ready to print."), std::string::npos);
}

TEST(FilterProcess, SigtermBetweenPagesIsIgnored)
{
    FilterProcess f({"1", "u", "t", "1", ""});
    ASSERT_GT(f.pid, 0);
    std::vector<unsigned char> one = rasterBytes({page(8)});
    std::vector<unsigned char> two = rasterBytes({page(8), page(8)});
    ASSERT_TRUE(writeAll(f.in, one.data(), one.size())); // the whole first page
    ASSERT_TRUE(f.waitBlockedOnInput());                 // waiting for the next header
    kill(f.pid, SIGTERM);
    ASSERT_TRUE(writeAll(f.in, two.data() + one.size(), two.size() - one.size()));
    std::vector<unsigned char> out;
    std::string err;
    int status = f.finish(out, err);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(err.find("PAGE: 2 1\n"), std::string::npos) << err;
    EXPECT_NE(err.find("16 lines ripped."), std::string::npos);
}

// Copies are made by replaying what went to the printer, from the start each time.
TEST(FilterCopies, WritePrinterCapturesAndReplays)
{
    FILE *out = tmpfile();
    kavriSetOutputStream(out);
    NumCopies = 3;
    unsigned char card[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(kavriWritePrinter(card, sizeof(card), nullptr), sizeof(card));
    EXPECT_EQ(kavriWritePrinter(card + 1, 2, nullptr), 2u);
    ASSERT_NE(copiesfile, nullptr);
    kavriReplayCopies();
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
