// Raster line sizes from the page header that do not match the width.

#include <gtest/gtest.h>

#include "tests/support/filter_run.h"

namespace {

TEST(FilterLineSize, LineTooShortForAWidthBeyond32BitsIsRefused)
{
    TempDir dir;
    KavriRasterPage p;
    p.width = 0x55555556u; // three bytes a pixel make 0x100000002, which wraps to 2 in 32 bits
    p.height = 2;
    p.bytesPerLine = 3;
    FilterRun run = runFilterOnPages(dir, {p});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.hasLine("ERROR: Kavri KT450cx: cupsBytesPerLine=3 (should be at least 4294967298)")) << run.messages;
    EXPECT_TRUE(run.hasLine("DEBUG: Kavri KT450cx: 0 lines ripped."));
}

TEST(FilterLineSize, LinesLongerThanTheirPixelsAndEmptyLinesArePrinted)
{
    TempDir dir;
    KavriRasterPage padded;
    padded.height = 6;
    padded.bytesPerLine = 3 * 638 + 9; // padding after the pixels is not read
    KavriRasterPage empty;
    empty.width = 0;
    empty.height = 4;
    empty.bytesPerLine = 3;
    FilterRun run = runFilterOnPages(dir, {padded, empty});
    EXPECT_EQ(run.status, 0) << run.messages;
    EXPECT_TRUE(run.hasLine("DEBUG: Kavri KT450cx: 10 lines ripped."));
    EXPECT_TRUE(run.hasLine("INFO: Ready to print."));
}

} // namespace
