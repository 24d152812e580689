// Every allocation of the RIP failing in turn during a two-sided card job with magnetic
// tracks: each run ends cleanly (no crash, whole packets, the job's memory returned;
// the sanitizer build checks the leaks).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rip/platform/platform.h"
#include "tests/support/filter_run.h"
#include "tools/lib/prn_reader.h"

namespace {

TEST(FilterAllocationFailures, EveryAllocationOfATwoSidedMagneticJobFailsCleanly)
{
    TempDir dir;
    KavriRasterPage front, back;
    front.height = back.height = 12;
    front.bars.push_back({100, 300, 0, 0, 0});
    back.bars.push_back({0, 638, 200, 30, 10, 4, 8});
    const std::string options = "PrintBothSides MagTrack1=%25ABC%3F MagTrack2=%3B123%3F MagTrack3=%3B456%3F";

    FilterRun whole = runFilterOnPages(dir, {front, back}, options);
    ASSERT_EQ(whole.status, 0) << whole.messages;
    std::vector<KavriPacket> packets;
    ASSERT_TRUE(kavriReadPackets(whole.out, packets));

    DWORD n = 1;
    for (;; n++) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        KavriPlatformFailAllocation(n);
        FilterRun run = runFilterOnPages(dir, {front, back}, options);
        const DWORD pending = KavriPlatformAllocationsBeforeFailure();
        KavriPlatformFailAllocation(0);
        if (pending > 0) {
            // The job made fewer than n allocations: this run was the whole job again.
            EXPECT_EQ(run.out, whole.out);
            break;
        }
        EXPECT_TRUE(run.status == 0 || run.status == 1);
        EXPECT_TRUE(kavriReadPackets(run.out, packets)) << "a cut packet, " << run.out.size() << " bytes";
        ASSERT_LT(n, 100000u) << "the walk does not end";
    }
    EXPECT_GT(n, 20u) << "the job was expected to allocate more than this";
    RecordProperty("allocations", (int)n - 1);
}

} // namespace
