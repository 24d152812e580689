// Copies of a job: replayed from the copy count of the last page header.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/filter_run.h"

namespace {

using Bytes = std::vector<unsigned char>;

KavriRasterPage card(unsigned copies, unsigned char grey = 255)
{
    KavriRasterPage p;
    p.height = 40;
    p.copies = copies;
    p.r = p.g = p.b = grey;
    return p;
}

TEST(FilterCopiesReplay, OnlyWhatFollowsTheCopyCountIsRepeated)
{
    TempDir dir;
    FilterRun first = runFilterOnPages(dir, {card(1, 0)});
    FilterRun plain = runFilterOnPages(dir, {card(1, 0), card(1)});
    ASSERT_EQ(first.status, 0);
    ASSERT_EQ(plain.status, 0);
    ASSERT_GT(plain.out.size(), first.out.size());
    // The second card is what the two-page job writes after the first card.
    Bytes secondCard(plain.out.begin() + (long)first.out.size(), plain.out.end());
    ASSERT_EQ(Bytes(plain.out.begin(), plain.out.begin() + (long)first.out.size()), first.out);

    // Three copies asked on the last page: the first card went out before, so only
    // the second is captured, and written twice more after the job.
    FilterRun thrice = runFilterOnPages(dir, {card(1, 0), card(3)});
    ASSERT_EQ(thrice.status, 0) << thrice.messages;
    EXPECT_TRUE(thrice.hasLine("PAGE: 2 3"));
    Bytes expected = plain.out;
    for (int i = 0; i < 2; i++)
        expected.insert(expected.end(), secondCard.begin(), secondCard.end());
    EXPECT_EQ(thrice.out, expected);

    // Copies asked on the first page only: the last header says one copy, so none is replayed.
    FilterRun firstOnly = runFilterOnPages(dir, {card(3, 0), card(1)});
    ASSERT_EQ(firstOnly.status, 0);
    EXPECT_EQ(firstOnly.out, plain.out);
}

TEST(FilterCopiesReplay, HeaderCountsOfZeroOrLessGiveOneCopy)
{
    TempDir dir;
    FilterRun once = runFilterOnPages(dir, {card(1)});
    ASSERT_EQ(once.status, 0);
    struct Case {
        unsigned copies;
        const char *page;
    } cases[] = {
        {0, "PAGE: 1 0"},
        {0xFFFFFFFFu, "PAGE: 1 -1"},
        {0x80000000u, "PAGE: 1 -2147483648"}, // the most negative count must not wrap to the largest
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        FilterRun run = runFilterOnPages(dir, {card(c.copies)});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.hasLine(c.page)) << run.messages;
        EXPECT_EQ(run.out, once.out);
    }
}

TEST(FilterCopiesReplay, HeaderCountsAboveTheLimitMake9999Copies)
{
    TempDir dir;
    FilterRun once = runFilterOnPages(dir, {card(1)});
    FilterRun twice = runFilterOnPages(dir, {card(2)});
    ASSERT_EQ(once.status, 0);
    ASSERT_EQ(twice.status, 0);
    const size_t copy = twice.out.size() - once.out.size();
    struct Case {
        unsigned copies;
        bool warned;
    } cases[] = {{9999, false}, {10000, true}, {2147483647, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.copies);
        FilterRun run = runFilterOnPages(dir, {card(c.copies)});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.hasLine("PAGE: 1 9999")) << run.messages.substr(0, 4000);
        const std::string warning = "WARNING: Kavri KT450cx: NumCopies=" + std::to_string(c.copies) +
                                    " is above the limit of 9999: 9999 copies are made";
        EXPECT_EQ(run.hasLine(warning), c.warned);
        ASSERT_EQ(run.out.size(), once.out.size() + 9998 * copy);
        // The last copy is the card of the two-copy job, ending where the job ends.
        EXPECT_TRUE(std::equal(twice.out.end() - (long)copy, twice.out.end(), run.out.end() - (long)copy));
    }
}

} // namespace
