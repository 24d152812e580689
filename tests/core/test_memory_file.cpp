// Memory files: block growth, reading without copies, erase, names and the
// out-of-memory paths (through the allocator's test hook).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rip/core/memory_file.h"
#include "rip/platform/platform.h"

namespace {

// Exercises a file kept in memory as a chain of blocks: writes fill the current block and add
// another when it is full, and reads hand out pointers into the blocks from the same position that
// writes advance. So a test has to rewind before it can read back what it wrote. The fixture
// creates one record per test and deletes it afterwards, and the helpers write a counting pattern
// and collect the block sizes until the empty read that marks the end.
class MemoryFile : public testing::Test {
protected:
    void SetUp() override {
        DWORD needed = 0;
        ASSERT_TRUE(OemFileCreate(&file, sizeof file, &needed, L"spool", 7));
        EXPECT_EQ(needed, sizeof(OemFile));
    }
    void TearDown() override {
        // The hook is disarmed before anything else, so a test that stopped early can't leave a
        // pending failure for the next one.
        KavriPlatformFailAllocation(0);
        OemFileDelete(&file);
    }

    // Writes n bytes of a counting pattern starting at `seed`.
    BOOL WritePattern(DWORD n, BYTE seed, DWORD *written) {
        // The pattern wraps at 256, so a later write continues an earlier one when its seed is the
        // offset reached so far. The written pointer is passed on as it is and may be null.
        std::vector<BYTE> data(n);
        for (DWORD i = 0; i < n; ++i)
            data[i] = (BYTE)(seed + i);
        return OemFileWrite(&file, data.data(), n, written);
    }

    // Reads the whole file block by block from the current position.
    std::vector<DWORD> ReadCounts(std::vector<BYTE> *all = nullptr) {
        std::vector<DWORD> counts;
        // Bounds the loop, so a reader that never reports the end fails the comparison instead of
        // hanging the suite.
        for (int guard = 0; guard < 10; ++guard) {
            // Both outputs start with values no correct read leaves behind, so a call that returns
            // TRUE without setting them is noticed.
            BYTE *p = reinterpret_cast<BYTE *>(1);
            DWORD n = 123;
            EXPECT_TRUE(OemFileReadBlock(&file, &p, &n));
            // The closing 0 is recorded as well, which is why an empty file gives {0} and not an
            // empty list.
            counts.push_back(n);
            if (n == 0) {
                EXPECT_EQ(p, nullptr);
                break;
            }
            if (all)
                all->insert(all->end(), p, p + n);
        }
        return counts;
    }

    // Counts by following pNext, so it relies on the last block's link being null.
    static int Blocks(const OemFile &f) {
        int n = 0;
        for (const OemFileBlock *b = f.pFirstBlock; b; b = b->pNext)
            ++n;
        return n;
    }

    OemFile file{};
};

TEST_F(MemoryFile, FreshFileIsEmptyWithOneBlock) {
    EXPECT_EQ(OemFileGetSize(&file), 0u);
    EXPECT_EQ(Blocks(file), 1);
    EXPECT_EQ(file.dwBlockCapacity, 65532u);
    EXPECT_EQ(file.dwTag, 7u);
    EXPECT_EQ(std::wstring(file.szName), L"spool");
    EXPECT_EQ(ReadCounts(), std::vector<DWORD>{0});
}

// The second block appears with the first byte that needs it, not when the first block becomes
// full.
TEST_F(MemoryFile, FirstBlockHoldsExactly65532Bytes) {
    DWORD written = 0;
    ASSERT_TRUE(WritePattern(65532, 0, &written));
    EXPECT_EQ(written, 65532u);
    EXPECT_EQ(Blocks(file), 1);
    ASSERT_TRUE(WritePattern(1, 0, &written));
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(Blocks(file), 2);
    EXPECT_EQ(OemFileGetSize(&file), 65533u);
}

TEST_F(MemoryFile, ReadsHandOutBlocksWithoutCopying) {
    DWORD written = 0;
    ASSERT_TRUE(WritePattern(70000, 3, &written));
    EXPECT_EQ(written, 70000u);
    // Without a rewind the position is at the end.
    EXPECT_EQ(ReadCounts(), std::vector<DWORD>{0});

    ASSERT_TRUE(OemFileRewind(&file));
    BYTE *p = nullptr;
    DWORD n = 0;
    ASSERT_TRUE(OemFileReadBlock(&file, &p, &n));
    EXPECT_EQ(n, 65532u);
    // Comparing addresses proves that the caller gets the block's own memory. Such a pointer is
    // good only while the block exists.
    EXPECT_EQ(p, file.pFirstBlock->data);
    ASSERT_TRUE(OemFileReadBlock(&file, &p, &n));
    // 70000 - 65532 = 4468 bytes are left for the second block.
    EXPECT_EQ(n, 4468u);
    EXPECT_EQ(p, file.pFirstBlock->pNext->data);
    EXPECT_EQ(p[0], (BYTE)(3 + 65532));
    ASSERT_TRUE(OemFileReadBlock(&file, &p, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(p, nullptr);

    std::vector<BYTE> all;
    ASSERT_TRUE(OemFileRewind(&file));
    EXPECT_EQ(ReadCounts(&all), (std::vector<DWORD>{65532, 4468, 0}));
    ASSERT_EQ(all.size(), 70000u);
    for (DWORD i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], (BYTE)(3 + i)) << i;
}

TEST_F(MemoryFile, ExactMultipleOfTheBlockEndsWithAnEmptyRead) {
    ASSERT_TRUE(WritePattern(2 * 65532, 0, nullptr));
    ASSERT_TRUE(OemFileRewind(&file));
    EXPECT_EQ(ReadCounts(), (std::vector<DWORD>{65532, 65532, 0}));
}

TEST_F(MemoryFile, EraseKeepsOneBlockAndReusesIt) {
    ASSERT_TRUE(WritePattern(200000, 0, nullptr));
    // Three blocks hold 196596 bytes, so the remaining 3404 need a fourth.
    EXPECT_EQ(Blocks(file), 4);
    OemFileBlock *first = file.pFirstBlock;
    ASSERT_TRUE(OemFileErase(&file));
    EXPECT_EQ(OemFileGetSize(&file), 0u);
    EXPECT_EQ(Blocks(file), 1);
    EXPECT_EQ(file.pFirstBlock, first);
    EXPECT_EQ(ReadCounts(), std::vector<DWORD>{0});

    // The next page starts at the beginning of the same block.
    ASSERT_TRUE(WritePattern(10, 50, nullptr));
    ASSERT_TRUE(OemFileRewind(&file));
    std::vector<BYTE> all;
    // Only the 10 new bytes may come back, although the reused block held 65532 before the erase.
    EXPECT_EQ(ReadCounts(&all), (std::vector<DWORD>{10, 0}));
    EXPECT_EQ(all[0], 50);
}

// Writing moves the shared position but lengthens the file only past its old end: 10 bytes over a
// file of 100 leave the size at 100 and 90 bytes still to read.
TEST_F(MemoryFile, OverwriteAfterRewindKeepsTheFileLength) {
    ASSERT_TRUE(WritePattern(100, 0, nullptr));
    ASSERT_TRUE(OemFileRewind(&file));
    ASSERT_TRUE(WritePattern(10, 200, nullptr));
    EXPECT_EQ(OemFileGetSize(&file), 100u);
    // The rest of the file reads from the position, and no further.
    EXPECT_EQ(ReadCounts(), (std::vector<DWORD>{90, 0}));
    ASSERT_TRUE(OemFileRewind(&file));
    std::vector<BYTE> all;
    EXPECT_EQ(ReadCounts(&all), (std::vector<DWORD>{100, 0}));
    EXPECT_EQ(all[0], 200);
    EXPECT_EQ(all[10], 10);
}

TEST_F(MemoryFile, FailedBlockAllocationKeepsWhatWasWritten) {
    ASSERT_TRUE(WritePattern(65530, 0, nullptr));
    // Makes the next allocation fail, once. The write further down succeeds without resetting the
    // hook.
    KavriPlatformFailAllocation(1);
    SetLastError(0);
    DWORD written = 0;
    EXPECT_FALSE(WritePattern(10, (BYTE)65530, &written));
    // Two of the ten bytes fit, as 65530 + 2 = 65532, and the other eight needed the block that
    // failed. The last error stays 0, so the caller has to go by the result and the written count.
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(OemFileGetSize(&file), 65532u);
    EXPECT_EQ(Blocks(file), 1);

    // The allocator recovers: the next write grows the chain.
    ASSERT_TRUE(WritePattern(8, (BYTE)65532, &written));
    EXPECT_EQ(written, 8u);
    ASSERT_TRUE(OemFileRewind(&file));
    std::vector<BYTE> all;
    EXPECT_EQ(ReadCounts(&all), (std::vector<DWORD>{65532, 8, 0}));
    for (DWORD i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], (BYTE)i) << i;
}

TEST_F(MemoryFile, DeleteClearsAllButTheTag) {
    ASSERT_TRUE(WritePattern(70000, 0, nullptr));
    ASSERT_TRUE(OemFileDelete(&file));
    EXPECT_EQ(file.pFirstBlock, nullptr);
    EXPECT_EQ(file.pCurBlock, nullptr);
    EXPECT_EQ(file.pCursor, nullptr);
    EXPECT_EQ(file.dwSize, 0u);
    EXPECT_EQ(file.dwBlockCapacity, 0u);
    EXPECT_EQ(file.szName[0], L'\0');
    EXPECT_EQ(file.dwTag, 7u);
    // A deleted record refuses writes instead of touching freed blocks.
    SetLastError(0);
    // Only the write is refused on a deleted record: reading gives an empty block, and erase and
    // rewind still succeed. TearDown's second delete meets the same cleared record.
    EXPECT_FALSE(WritePattern(1, 0, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    EXPECT_EQ(ReadCounts(), std::vector<DWORD>{0});
    EXPECT_TRUE(OemFileErase(&file));
    EXPECT_TRUE(OemFileRewind(&file));
}

TEST(MemoryFileCreate, NamesStorageAndAllocation) {
    OemFile f{};
    DWORD needed = 0;
    // 259 characters and the terminator make 260, the longest name accepted. One more is refused
    // rather than cut short.
    const std::wstring name259(259, L'n');
    const std::wstring name260(260, L'n');

    ASSERT_TRUE(OemFileCreate(&f, sizeof f, &needed, name259.c_str(), 0));
    EXPECT_EQ(std::wstring(f.szName), name259);
    OemFileDelete(&f);

    SetLastError(0);
    EXPECT_FALSE(OemFileCreate(&f, sizeof f, &needed, name260.c_str(), 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_BUFFER_OVERFLOW);

    // The size output and the name are both optional, and a null name leaves an empty one.
    ASSERT_TRUE(OemFileCreate(&f, sizeof f, nullptr, nullptr, 0));
    EXPECT_EQ(f.szName[0], L'\0');
    OemFileDelete(&f);

    // Zero and one byte too few are both refused, and the needed size is reported each time.
    for (DWORD cb : {DWORD(0), DWORD(sizeof f - 1)}) {
        SetLastError(0);
        needed = 0;
        EXPECT_FALSE(OemFileCreate(&f, cb, &needed, nullptr, 0));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(needed, sizeof(OemFile));
    }
    SetLastError(0);
    // Create treats a null record as a missing buffer, while the other calls report an invalid
    // parameter.
    EXPECT_FALSE(OemFileCreate(nullptr, sizeof f, &needed, nullptr, 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);

    // Creating a file allocates its first block, so this failure makes the whole call fail, again
    // without setting a last error.
    KavriPlatformFailAllocation(1);
    SetLastError(0);
    EXPECT_FALSE(OemFileCreate(&f, sizeof f, &needed, nullptr, 0));
    EXPECT_EQ(GetLastError(), 0u);
    KavriPlatformFailAllocation(0);
}

TEST(MemoryFileCreate, NullRecordIsAnInvalidParameter) {
    BYTE *p = nullptr;
    DWORD n = 0;
    const BYTE byte = 0;
    // Lambdas without captures convert to a plain function pointer, so calls with different
    // parameters share one table and each ignores what it doesn't need.
    struct Case {
        const char *what;
        BOOL (*call)(BYTE **, DWORD *, const BYTE *);
    } cases[] = {
        {"delete", [](BYTE **, DWORD *, const BYTE *) { return OemFileDelete(nullptr); }},
        {"erase", [](BYTE **, DWORD *, const BYTE *) { return OemFileErase(nullptr); }},
        {"rewind", [](BYTE **, DWORD *, const BYTE *) { return OemFileRewind(nullptr); }},
        {"read", [](BYTE **pp, DWORD *pn, const BYTE *) { return OemFileReadBlock(nullptr, pp, pn); }},
        {"write", [](BYTE **, DWORD *pn, const BYTE *b) { return OemFileWrite(nullptr, b, 1, pn); }},
        {"size", [](BYTE **, DWORD *, const BYTE *) { return (BOOL)OemFileGetSize(nullptr); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_EQ(c.call(&p, &n, &byte), FALSE);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    }
}

} // namespace
