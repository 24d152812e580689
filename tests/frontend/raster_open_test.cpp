// A raster file that is not a CUPS raster stream ends the job before the PPD is looked for.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "tests/support/filter_run.h"

namespace {

TEST(FilterRasterOpen, StreamThatIsNotARasterFails)
{
    TempDir dir;
    setenv("PPD", projectPPD().c_str(), 1);
    struct Case {
        const char *name;
        std::string content;
    } cases[] = {{"text", "this is not a raster\n"}, {"empty", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(std::string(c.name) + ".ras");
        std::ofstream(path, std::ios::binary) << c.content;
        FilterRun run = runFilter({"1", "u", "t", "1", "", path});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.hasLine("ERROR: Kavri KT450cx:  Cannot perform raster open!")) << run.messages;
        EXPECT_EQ(run.messages.find("PPD file"), std::string::npos);
        EXPECT_TRUE(run.out.empty());
    }
}

} // namespace
