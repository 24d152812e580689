// A second server on the state of a running one refuses to start, and the first
// goes on with its printers; servers side by side do not reach each other.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/printer-app/app_server.h"

TEST(PrinterAppInstance, SecondServerOnTheSameStateRefusesToStart)
{
    AppServer first;
    ASSERT_TRUE(first.start()) << first.error();
    ASSERT_FALSE(first.addPrinter("KT4").empty()) << first.error();

    AppServer second(first.dir());
    second.keepDir();
    EXPECT_FALSE(second.start()) << "a second server started on " << first.dir();
    EXPECT_NE(second.error().find("another server is running with this state"), std::string::npos)
        << second.error();

    // The first still has its printer, and a state to save it in.
    EXPECT_TRUE(canConnect(first.port()));
    EXPECT_TRUE(first.setDefault("KT4", "print-color-mode-default", "monochrome")) << first.logTail();
}

// Each test server has its socket in its own folder: a sub-command given one server's
// environment stops that server and no other running beside it.
TEST(PrinterAppInstance, ServersSideBySideEachReachedByItsOwnSocket)
{
    AppServer first, second;
    ASSERT_TRUE(first.start()) << first.error();
    ASSERT_TRUE(second.start()) << second.error();
    // The main loop binds the socket after the port.
    auto present = [](const std::string &path) {
        struct stat st;
        for (double deadline = now() + 60; now() < deadline; usleep(20000))
            if (stat(path.c_str(), &st) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(present(first.socketPath())) << "no socket " << first.socketPath();
    EXPECT_TRUE(present(second.socketPath())) << "no socket " << second.socketPath();

    CommandResult shutdown = second.subcommand({"shutdown"});
    EXPECT_EQ(shutdown.status, 0) << shutdown.output;
    double deadline = now() + 20;
    while (now() < deadline && canConnect(second.port()))
        usleep(50000);
    EXPECT_FALSE(canConnect(second.port())) << "the second server did not stop";

    EXPECT_TRUE(canConnect(first.port())) << "the second server's shutdown stopped the first";
    CommandResult status = first.subcommand({"status"});
    EXPECT_EQ(status.status, 0) << status.output;
}
