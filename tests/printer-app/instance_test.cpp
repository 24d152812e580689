// A second server on the state of a running one refuses to start, and the first
// goes on with its printers.

#include <gtest/gtest.h>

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
