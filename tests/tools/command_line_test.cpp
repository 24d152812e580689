// --help and --version of every program but the filter (whose command line is
// fixed): the answer on standard output, nothing on standard error, status 0.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/commands.h"

namespace {

struct Program {
    const char *label;
    const char *name;
};

void PrintTo(const Program &p, std::ostream *os) { *os << p.label; }

class StandardOptions : public ::testing::TestWithParam<Program> {
protected:
    // Runs the program with one argument; what it wrote on the stream kept (1 or 2).
    CommandResult run(const char *arg, int kept)
    {
        std::string program = std::string(KAVRI_BIN_DIR) + "/" + GetParam().name;
        std::string drop = kept == 1 ? " 2>/dev/null" : " 2>&1 >/dev/null";
        return runCommand({"/bin/sh", "-c", "exec '" + program + "' " + arg + drop});
    }
};

TEST_P(StandardOptions, HelpAndVersionOnStandardOutput)
{
    if (access((std::string(KAVRI_BIN_DIR) + "/" + GetParam().name).c_str(), X_OK) != 0)
        GTEST_SKIP() << GetParam().name << " is not built here";
    CommandResult help = run("--help", 1);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("sage"), std::string::npos) << help.output;   // "Usage" or "usage"
    CommandResult version = run("--version", 1);
    EXPECT_EQ(version.status, 0);
    ASSERT_FALSE(version.output.empty());
    EXPECT_EQ(version.output.substr(version.output.size() - (sizeof(KAVRI_VERSION "\n") - 1)), KAVRI_VERSION "\n");
    EXPECT_EQ(run("--help", 2).output, "");
    EXPECT_EQ(run("--version", 2).output, "");
}

const Program kPrograms[] = {
    {"Inspector", "kavri-inspect"},       {"PrinterApplication", "kavri-printer-app"},
    {"RasterMaker", "kavri_mkraster"},    {"ProfileWriter", "kavri_mkprofiles"},
    {"FloorReader", "kavri_floor"},       {"PpdOptionWriter", "kavri_options_drv"},
};

INSTANTIATE_TEST_SUITE_P(Programs, StandardOptions, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program> &p) { return p.param.label; });

} // namespace
