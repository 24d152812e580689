// The RIP's debug log: appended to, and started over once past 10000 bytes.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "rip/platform/platform.h"

namespace {

const char kLog[] = "/var/spool/cups/tmp/rastertokavri.log";

std::string readLog()
{
    std::ifstream in(kLog, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The log's path is fixed, and ctest runs each test in a process of its own, side by side:
// a lock file keeps the tests of the log from working on it at the same time.
struct LogLock {
    int fd = open("/tmp/kavri-debug-log-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    LogLock()
    {
        if (fd >= 0)
            flock(fd, LOCK_EX);
    }
    ~LogLock()
    {
        if (fd >= 0)
            close(fd);
    }
};

// Keeps whatever log was there and puts it back afterwards.
struct SavedLog {
    LogLock lock;
    bool existed;
    std::string text;
    SavedLog() : existed(access(kLog, F_OK) == 0), text(existed ? readLog() : std::string()) {}
    ~SavedLog()
    {
        if (existed)
            std::ofstream(kLog, std::ios::binary | std::ios::trunc) << text;
        else
            unlink(kLog);
    }
};

TEST(DebugLog, AppendsAndStartsOverPastTenThousandBytes)
{
    if (access("/var/spool/cups/tmp", W_OK) != 0)
        GTEST_SKIP() << "the log directory is not writable here";
    SavedLog saved;
    unlink(kLog);

    OutputDebugStringA("first ");
    OutputDebugStringA("second\n");
    EXPECT_EQ(readLog(), "first second\n");

    // Exactly 10000 bytes is not past the limit: the next text is appended.
    std::string filler(10000 - 13, 'x');
    OutputDebugStringA(filler.c_str());
    ASSERT_EQ(readLog().size(), 10000u);
    OutputDebugStringA("y");
    EXPECT_EQ(readLog().size(), 10001u);
    // Now past it: the log is emptied and holds only the new text.
    OutputDebugStringA("fresh\n");
    EXPECT_EQ(readLog(), "fresh\n");
}

TEST(DebugLog, UnwritableLogIsSkipped)
{
    if (access("/var/spool/cups/tmp", W_OK) != 0)
        GTEST_SKIP() << "the log directory is not writable here";
    SavedLog saved;
    unlink(kLog);
    ASSERT_EQ(mkdir(kLog, 0755), 0); // a directory cannot be opened as the log
    OutputDebugStringA("lost");
    EXPECT_EQ(rmdir(kLog), 0);
}

} // namespace
