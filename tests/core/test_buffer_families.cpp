// The sixteen work-buffer families: counts and sizes by the settings,
// initial contents, per-page resets, adoption of carried-over families and
// the failure paths (through the allocator's test hook).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "rip/core/buffer_families.h"
#include "rip/core/memory_file.h"
#include "rip/image/image.h"
#include "rip/platform/platform.h"
#include "tests/support/device_fixture.h"

namespace {

// Ties a buffer record in the device to the create, delete and reset calls that work on it. The
// pointer-to-member leaves the row free of a device, so one constant table serves whichever pdev a
// test holds.
struct Family {
    const char *name;
    BufFamily PDEV::*record;
    BOOL (*create)(PDEV *);
    BOOL (*del)(PDEV *);
    BOOL (*reset)(PDEV *);
};

// The prefix is pasted onto Create, Delete and Reset and also becomes the printed name. The record
// is passed separately because it can't be derived from the prefix: ImageSharpenBufs goes with
// sharpenBufs.
#define FAMILY(F, rec) {#F, &PDEV::rec, F##Create, F##Delete, F##Reset}
// In the order the surface creates them.
const Family kFamilies[] = {
    FAMILY(OemExtractBufs, extractBufs),   FAMILY(OemPLines, plines),
    FAMILY(OemSpoolFiles, spoolFiles),     FAMILY(OemClipDataBufs, clipDataBufs),
    FAMILY(OemDithrTblBufs, dithrTblBufs), FAMILY(OemErrorDifBufs, errorDifBufs),
    FAMILY(OemFAColorBufs, faColorBufs),   FAMILY(OemGammaTblBufs, gammaTblBufs),
    FAMILY(OemHistoryBufs, historyBufs),   FAMILY(ImageSharpenBufs, sharpenBufs),
    FAMILY(OemLuminTblBufs, luminTblBufs), FAMILY(OemMagTrackBufs, magTrackBufs),
    FAMILY(OemMetaDataBufs, metaDataBufs), FAMILY(OemMiscDataBufs, miscDataBufs),
    FAMILY(OemPassThruBufs, passThruBufs), FAMILY(OemPrintComBufs, printComBufs),
};
#undef FAMILY

// GoogleTest builds a new fixture for each test, so settings and records changed in one test don't
// reach the next. Tests change pdev->devmode directly and then call the family functions, which
// read it.
class BufferFamilies : public testing::Test {
protected:
    void SetUp() override {
        // Unlike the defaults: resin dither on, so the error rows exist too, and no page
        // options, so K-panel text is off and the miscellaneous buffer has its small size.
        pdev->devmode.dwResinDither = 1;
        pdev->devmode.dwPageFlags = 0;
        // Runs after the two settings above are in place and before a family is created. If it
        // fails, the fatal assertion in SetUp keeps the test body from running.
        ASSERT_TRUE(SetPrinterGeometry(pdev));
    }
    // Deletes each family whatever the test left behind, so deleting an empty or already deleted
    // family has to succeed. A test that falsifies a record must put it back before it ends, or
    // this loop fails or misses buffers.
    void TearDown() override {
        // Disarms the allocation hook, so a failure a test armed but never reached can't strike
        // later.
        KavriPlatformFailAllocation(0);
        // Drops the carried-over flag along with the other state bits, so the deletes below run on
        // a device in its plain state.
        pdev->dwState = 0;
        for (const Family &f : kFamilies)
            EXPECT_TRUE(f.del(pdev.get())) << f.name;
    }

    // A fatal assertion in here ends only this helper, not the test that called it. The test goes
    // on with the families made so far.
    void CreateAll() {
        for (const Family &f : kFamilies)
            ASSERT_TRUE(f.create(pdev.get())) << f.name;
    }
    // Steps by the element size stored in the record, not by sizeof(OemFile). The index is not
    // checked, so i must be below the number of files really made. The cast widens the product
    // before it can wrap in 32 bits.
    OemFile *Spool(DWORD i) {
        return reinterpret_cast<OemFile *>(pdev->spoolFiles.pBuffers + (size_t)i * pdev->spoolFiles.elemSize);
    }
    // Puts a byte in each counted file, so that a file erased later (size 0) can be told from one
    // left alone.
    void FillSpool() {
        const BYTE b = 1;
        for (DWORD i = 0; i < pdev->spoolFiles.count; ++i)
            ASSERT_TRUE(OemFileWrite(Spool(i), &b, 1, nullptr));
    }
    // Takes the sizes in buffer order, so one comparison shows which files a reset or a create
    // touched.
    std::vector<DWORD> SpoolSizes() {
        std::vector<DWORD> sizes;
        for (DWORD i = 0; i < pdev->spoolFiles.count; ++i)
            sizes.push_back(OemFileGetSize(Spool(i)));
        return sizes;
    }

    DevicePtr pdev;
};

TEST_F(BufferFamilies, OneSidedYmckoCountsAndSizes) {
    CreateAll();
    // The rows must stay in the order of kFamilies: the loop below takes the family's name from
    // there by the same index.
    struct Expect {
        BufFamily PDEV::*record;
        DWORD count, size;
    } expected[] = {
        {&PDEV::extractBufs, 0, 2688},
        {&PDEV::plines, 8, 386}, // 4 current and 4 held lines
        {&PDEV::spoolFiles, 5, sizeof(OemFile)},
        {&PDEV::clipDataBufs, 0, 0},
        {&PDEV::dithrTblBufs, 1, 4352},
        {&PDEV::errorDifBufs, 2, 1352},
        {&PDEV::faColorBufs, 1, 6144},
        {&PDEV::gammaTblBufs, 0, 0},
        {&PDEV::historyBufs, 5, 3430},
        {&PDEV::sharpenBufs, 1, 64 * 634 + 2072},
        {&PDEV::luminTblBufs, 0, 1536},
        {&PDEV::magTrackBufs, 5, 203},
        {&PDEV::metaDataBufs, 1, 512},
        {&PDEV::miscDataBufs, 1, 1024},
        {&PDEV::passThruBufs, 1, sizeof(OemFile)},
        {&PDEV::printComBufs, 0, 0},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(kFamilies[i].name);
        const BufFamily &rec = pdev.get()->*expected[i].record;
        EXPECT_EQ(rec.count, expected[i].count);
        EXPECT_EQ(rec.elemSize, expected[i].size);
        // A family can have an element size and still no memory. The extract family records 0
        // buffers of 2688 bytes, the product is 0, and its pointer must be null.
        EXPECT_EQ(rec.pBuffers != nullptr, expected[i].count * expected[i].size != 0);
    }
    // Initial contents: tagged empty panel lines, empty memory files, empty texts.
    for (DWORD i = 0; i < 8; ++i) {
        const BYTE *line = pdev->plines.pBuffers + i * 386;
        EXPECT_EQ(line[0], 0x8C);
        for (int b = 1; b < 386; ++b)
            ASSERT_EQ(line[b], 0) << i << " " << b;
    }
    for (DWORD i = 0; i < 5; ++i) {
        EXPECT_NE(Spool(i)->pFirstBlock, nullptr);
        // The tag is the buffer's index, which shows that initialisation is told which buffer it
        // is working on.
        EXPECT_EQ(Spool(i)->dwTag, i);
    }

    for (const Family &f : kFamilies) {
        ASSERT_TRUE(f.del(pdev.get())) << f.name;
        const BufFamily &rec = pdev.get()->*f.record;
        EXPECT_EQ(rec.count, 0u);
        // Deleting clears the element size too, even for families that had a size but no buffers.
        EXPECT_EQ(rec.elemSize, 0u);
        EXPECT_EQ(rec.pBuffers, nullptr);
    }
}

TEST_F(BufferFamilies, CountsFollowRibbonAndSettings) {
    // With two sides and no split the spool files double (2 * 5 = 10), while lines and history
    // stay at 8 and 5. Encoding 2 doubles a track buffer from 203 to 406 bytes. Page capabilities
    // without 0x8000 give no track buffers, though the size is still recorded. Feature flags
    // without 0x1000 give no pass-through file.
    struct Case {
        const char *what;
        LONG ribbon;
        SHORT duplex;
        DWORD featureFlags, pageCaps, resinDither, encoding;
        DWORD plines, spool, history, errorDif, lumin, magTrack, magSize, passThru;
    } cases[] = {
        {"YMCKO two-sided", 0, 2, 0x1000, 0x60018500, 1, 0, 8, 10, 5, 2, 0, 5, 203, 1},
        {"YMCKO split", 0, 2, 0x1004, 0x60018500, 1, 0, 6, 6, 4, 2, 1, 5, 203, 1},
        {"K standard", 3, 1, 0x1000, 0x60018500, 1, 2, 2, 1, 1, 2, 1, 5, 406, 1},
        {"BO", 8, 1, 0x1000, 0x60018500, 1, 0, 2, 2, 2, 0, 1, 5, 203, 1},
        {"YMCFKO split", -1, 2, 0x1004, 0x60018500, 0, 0, 8, 7, 5, 0, 1, 5, 203, 1},
        {"graphics resin dither", 3, 1, 0x1000, 0x60018500, 0, 0, 2, 1, 1, 0, 1, 5, 203, 1},
        {"no magnetic encoder", 0, 1, 0x1000, 0x60010500, 1, 0, 8, 5, 5, 2, 0, 0, 203, 1},
        {"no encoder, no pass-through", 0, 1, 0, 0x60010500, 1, 0, 8, 5, 5, 2, 0, 0, 203, 0},
    };
    // One device serves all the cases, so each pass writes every setting the table varies. The
    // families are deleted at the end of the pass because creating one that still exists is
    // refused.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DevMode &dm = pdev->devmode;
        dm.lRibbonType = c.ribbon;
        dm.dmDuplex = c.duplex;
        dm.dwFeatureFlags = c.featureFlags;
        dm.dwPageCaps = c.pageCaps;
        dm.dwResinDither = c.resinDither;
        dm.dwEncodingMode = c.encoding;
        CreateAll();
        EXPECT_EQ(pdev->plines.count, c.plines);
        EXPECT_EQ(pdev->spoolFiles.count, c.spool);
        EXPECT_EQ(pdev->historyBufs.count, c.history);
        EXPECT_EQ(pdev->errorDifBufs.count, c.errorDif);
        EXPECT_EQ(pdev->luminTblBufs.count, c.lumin);
        EXPECT_EQ(pdev->magTrackBufs.count, c.magTrack);
        EXPECT_EQ(pdev->magTrackBufs.elemSize, c.magSize);
        EXPECT_EQ(pdev->passThruBufs.count, c.passThru);
        if (!c.errorDif) {
            EXPECT_EQ(pdev->errorDifBufs.pBuffers, nullptr);
        }
        for (const Family &f : kFamilies)
            ASSERT_TRUE(f.del(pdev.get())) << f.name;
    }
}

// The record counts 5 buffers of 3430 bytes, 17150 in total, but the memory behind them is 34300
// bytes. Code that works out the extent from count and elemSize sees only the first half.
TEST_F(BufferFamilies, HistoryAllocationIsDoubled) {
    ASSERT_TRUE(OemHistoryBufsCreate(pdev.get()));
    // The scratch half lies past the last buffer and is writable.
    std::memset(pdev->historyBufs.pBuffers, 0x55, 2 * 5 * 3430);
    ASSERT_TRUE(OemHistoryBufsReset(pdev.get()));
    for (DWORD i = 0; i < 5 * 3430; ++i)
        ASSERT_EQ(pdev->historyBufs.pBuffers[i], 0) << i;
    // Byte 17150 is the first of the scratch half. It keeps its 0x55, so a reset clears the
    // counted buffers only and scratch contents can't be taken as zero.
    EXPECT_EQ(pdev->historyBufs.pBuffers[5 * 3430], 0x55);
}

TEST_F(BufferFamilies, SharpenSizeFollowsTheOrientation) {
    // 64 * 634 + 2072 is 42648 bytes; with orientation 2 below, 64 * 1011 + 2072 is 66776. The
    // geometry is not computed again in between, so the size follows the setting itself.
    EXPECT_EQ(ImageSharpenBufsGetSize(pdev.get()), 64 * 634 + 2072);
    pdev->devmode.dmOrientation = 2;
    EXPECT_EQ(ImageSharpenBufsGetSize(pdev.get()), 64 * 1011 + 2072);
}

TEST_F(BufferFamilies, LineCopyBufferForPagesReadWithAPixelStep) {
    // The same bit values serve as request flags in dwPageFlags and as support bits in dwPageCaps:
    // 0x40000300 is the three of them together.
    constexpr DWORD kRotFront = 0x100, kMirror = 0x200, kRotBack = 0x40000000;
    // Mirroring and rotation each call for the buffer, but together they cancel out. In duplex the
    // back page is turned by itself, so one-sided settings that need no buffer need one there
    // until back rotation cancels the turn. One side needing the buffer is enough: in the mirrored
    // duplex case the count is 1.
    struct Case {
        const char *what;
        bool landscape;
        SHORT duplex;
        DWORD pageCaps, pageFlags;
        LONG expected;
    } cases[] = {
        {"plain portrait", false, 1, 0x40000300, 0, 0},
        {"landscape", true, 1, 0x40000300, 0, 1},
        {"mirror", false, 1, 0x40000300, kMirror, 1},
        {"rotate", false, 1, 0x40000300, kRotFront, 1},
        {"mirror and rotate", false, 1, 0x40000300, kMirror | kRotFront, 0},
        {"rotation option not supported", false, 1, 0x40000200, kRotFront, 0},
        {"duplex: the back is turned", false, 2, 0x40000300, 0, 1},
        {"duplex: back rotation undoes the turn", false, 2, 0x40000300, kRotBack, 0},
        {"duplex: mirrored front", false, 2, 0x40000300, kMirror | kRotBack, 1},
        {"back rotation ignored one-sided", false, 1, 0x40000300, kRotBack, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DevMode &dm = pdev->devmode;
        dm.dmFields = c.landscape ? 0x1 : 0;
        dm.dmOrientation = c.landscape ? 2 : 1;
        dm.dmDuplex = c.duplex;
        dm.dwPageCaps = c.pageCaps;
        dm.dwPageFlags = c.pageFlags;
        EXPECT_EQ(OemExtractBufsRequired(pdev.get()), c.expected);
    }
}

// The dither buffer before initialisation holds 0xEE everywhere, so what was
// written shows where each table went.
TEST_F(BufferFamilies, DitherBufferPlacesTheThresholdMatrix) {
    std::vector<BYTE> dst(4096), odt(256);
    ASSERT_TRUE(OemDithrTblGetDataDST(dst.data()));
    ASSERT_TRUE(OemDithrTblGetDataODT(odt.data()));
    // Ribbon 0 fills the whole buffer, with the matrix at 4096. Ribbons 3 and 7 have the matrix at
    // 0 and leave bytes 256 to 4351 untouched. Ribbon 8 has the table alone and leaves the last
    // 256 bytes untouched.
    struct Case {
        LONG ribbon;
        bool dye, resin;
    } cases[] = {{0, true, true}, {3, false, true}, {7, false, true}, {8, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ribbon);
        pdev->devmode.lRibbonType = c.ribbon;
        std::vector<BYTE> buf(4352, 0xEE);
        ASSERT_TRUE(OemDithrTblBufsInitialize(pdev.get(), buf.data(), 4352, 0));
        std::vector<BYTE> expected(4352, 0xEE);
        // Offset of the matrix: 0 unless the dye table comes before it.
        size_t at = 0;
        if (c.dye) {
            std::copy(dst.begin(), dst.end(), expected.begin());
            at = 4096;
        }
        if (c.resin)
            std::copy(odt.begin(), odt.end(), expected.begin() + at);
        EXPECT_EQ(buf, expected);
    }
}

TEST_F(BufferFamilies, ExistingFamilyWithoutCarryOverIsDeleted) {
    ASSERT_TRUE(OemSpoolFilesCreate(pdev.get()));
    SetLastError(0);
    // The refused call also frees the family that was there. A caller that gets FALSE here no
    // longer has its old buffers.
    EXPECT_FALSE(OemSpoolFilesCreate(pdev.get()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    EXPECT_EQ(pdev->spoolFiles.count, 0u);
    EXPECT_EQ(pdev->spoolFiles.pBuffers, nullptr);
    // The family can then be created afresh.
    EXPECT_TRUE(OemSpoolFilesCreate(pdev.get()));
}

TEST_F(BufferFamilies, CarriedOverFamiliesAreOnlyChecked) {
    pdev->devmode.dmDuplex = 2;
    ASSERT_TRUE(OemSpoolFilesCreate(pdev.get()));
    ASSERT_TRUE(OemMagTrackBufsCreate(pdev.get()));
    ASSERT_EQ(pdev->spoolFiles.count, 10u);
    FillSpool();
    pdev->magTrackBufs.pBuffers[0] = 'X';
    // Copies of the records, not references, so later checks compare against the pointer and count
    // from before the carried-over creates.
    const BufFamily spool = pdev->spoolFiles, mag = pdev->magTrackBufs;

    pdev->dwState |= PDEV_STATE_CARRIED_OVER;
    // Fewer buffers needed now (one side): the larger family is still fine.
    pdev->devmode.dmDuplex = 1;
    EXPECT_TRUE(OemSpoolFilesCreate(pdev.get()));
    EXPECT_TRUE(OemMagTrackBufsCreate(pdev.get()));
    EXPECT_EQ(pdev->spoolFiles.pBuffers, spool.pBuffers);
    EXPECT_EQ(pdev->spoolFiles.count, 10u);
    // The byte written to each file is still there, so the second create did not initialise the
    // files again.
    EXPECT_EQ(SpoolSizes(), std::vector<DWORD>(10, 1));
    EXPECT_EQ(pdev->magTrackBufs.pBuffers[0], 'X');

    // A different buffer size, or too few buffers: refused, the family untouched.
    pdev->devmode.dwEncodingMode = 2;
    SetLastError(0);
    EXPECT_FALSE(OemMagTrackBufsCreate(pdev.get()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    EXPECT_EQ(pdev->magTrackBufs.pBuffers, mag.pBuffers);
    EXPECT_EQ(pdev->magTrackBufs.count, mag.count);

    // Five files are needed for one side, so a record claiming four is too small. Only the count
    // is falsified; the ten files still exist.
    pdev->spoolFiles.count = 4;
    SetLastError(0);
    EXPECT_FALSE(OemSpoolFilesCreate(pdev.get()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    EXPECT_EQ(pdev->spoolFiles.pBuffers, spool.pBuffers);
    // Delete finalises just the counted files. Without the true count, TearDown would leave six of
    // the ten files unfreed.
    pdev->spoolFiles.count = 10;
}

TEST_F(BufferFamilies, FailedInitialisationAtBuffer3IsUndone) {
    // Allocation 1 is the family, 2..4 the files of buffers 0..2, 5 that of buffer 3.
    KavriPlatformFailAllocation(5);
    SetLastError(0);
    EXPECT_FALSE(OemSpoolFilesCreate(pdev.get()));
    // Unlike the refusals, which set ERROR_INVALID_DATA, a failed allocation on this path leaves
    // the last error as it was.
    EXPECT_EQ(GetLastError(), 0u);
    // The three files made were deleted with the family (the leak checker of the
    // sanitizer build sees any that were not).
    EXPECT_EQ(pdev->spoolFiles.count, 0u);
    EXPECT_EQ(pdev->spoolFiles.pBuffers, nullptr);
    // The hook is not disarmed first. A full creation makes six allocations, so its success shows
    // that the armed failure strikes once.
    EXPECT_TRUE(OemSpoolFilesCreate(pdev.get()));
    EXPECT_EQ(pdev->spoolFiles.count, 5u);
}

TEST_F(BufferFamilies, DeleteFinalisesOnlyTheCountedBuffers) {
    // A family record that counts three of five buffers, as a failed creation leaves it.
    ASSERT_TRUE(OemSpoolFilesCreate(pdev.get()));
    // Files 3 and 4 are deleted by hand because the lowered count hides them from the family's
    // delete.
    ASSERT_TRUE(OemFileDelete(Spool(3)));
    ASSERT_TRUE(OemFileDelete(Spool(4)));
    pdev->spoolFiles.count = 3;
    EXPECT_TRUE(OemSpoolFilesDelete(pdev.get()));
    EXPECT_EQ(pdev->spoolFiles.pBuffers, nullptr);
}

TEST_F(BufferFamilies, FailedAllocationLeavesTheFamilyEmpty) {
    // The first allocation is the family's own block, so creation fails before a buffer has been
    // initialised.
    KavriPlatformFailAllocation(1);
    EXPECT_FALSE(OemHistoryBufsCreate(pdev.get()));
    EXPECT_EQ(pdev->historyBufs.count, 0u);
    EXPECT_EQ(pdev->historyBufs.pBuffers, nullptr);
}

TEST_F(BufferFamilies, InconsistentRecordsAndShortBuffers) {
    BYTE buf[512] = {};
    pdev->historyBufs.count = 2; // a count but no allocation
    SetLastError(0);
    EXPECT_FALSE(OemHistoryBufsDelete(pdev.get()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    SetLastError(0);
    EXPECT_FALSE(OemHistoryBufsReset(pdev.get()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    // Puts the record back to empty; with a count and no memory, the delete in TearDown would fail
    // as it did above.
    pdev->historyBufs.count = 0;

    PDEV *p = pdev.get();
    // Calls with different arguments are wrapped alike, so a single loop can check the result and
    // the error. A null pointer gives ERROR_INVALID_DATA, and a length one byte short (385 of 386,
    // 202 of 203) gives ERROR_INSUFFICIENT_BUFFER.
    struct Case {
        const char *what;
        std::function<BOOL()> call;
        DWORD error;
    } cases[] = {
        {"finalize null", [&] { return OemHistoryBufsFinalize(p, nullptr, 3430); }, ERROR_INVALID_DATA},
        {"finalize short", [&] { return OemPLinesFinalize(p, buf, 385); }, ERROR_INSUFFICIENT_BUFFER},
        {"initialize null", [&] { return OemPLinesInitialize(p, nullptr, 386, 0); }, ERROR_INVALID_DATA},
        {"initialize short", [&] { return OemMagTrackBufsInitialize(p, buf, 202, 0); }, ERROR_INSUFFICIENT_BUFFER},
        {"null device", [&] { return OemPLinesCreate(nullptr); }, ERROR_INVALID_DATA},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Metadata and miscellaneous buffers fail their checks quietly.
    SetLastError(0);
    EXPECT_FALSE(OemMetaDataBufsInitialize(pdev.get(), buf, 511, 0));
    // buf has only 512 bytes, so this relies on the length being refused before anything is
    // written.
    EXPECT_FALSE(OemMiscDataBufsInitialize(pdev.get(), buf, 1023, 0));
    EXPECT_FALSE(OemMiscDataBufsInitialize(pdev.get(), nullptr, 1024, 0));
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_TRUE(OemMetaDataBufsInitialize(pdev.get(), buf, 512, 0));
}

TEST_F(BufferFamilies, UnknownRibbonFailsTheLineFamily) {
    pdev->devmode.lRibbonType = 9;
    SetLastError(0);
    // -1 means failure and not a count. Create has to stop on it, since as a DWORD it would be a
    // huge number of buffers.
    EXPECT_EQ(OemPLinesRequired(pdev.get()), -1);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    EXPECT_FALSE(OemPLinesCreate(pdev.get()));
    EXPECT_EQ(pdev->plines.pBuffers, nullptr);
    EXPECT_EQ(pdev->plines.count, 0u);
}

TEST_F(BufferFamilies, SpoolResetErasesThePageSideOnly) {
    pdev->devmode.dmDuplex = 2;
    ASSERT_TRUE(OemSpoolFilesCreate(pdev.get()));
    FillSpool();
    pdev->dwPageCount = 1; // a back page
    ASSERT_TRUE(OemSpoolFilesReset(pdev.get()));
    // An odd page count selects the back side, files 5 to 9 with five panels a side. An even count
    // selects files 0 to 4, as the second half of the test shows.
    EXPECT_EQ(SpoolSizes(), (std::vector<DWORD>{1, 1, 1, 1, 1, 0, 0, 0, 0, 0}));
    FillSpool();
    pdev->dwPageCount = 2;
    ASSERT_TRUE(OemSpoolFilesReset(pdev.get()));
    EXPECT_EQ(SpoolSizes(), (std::vector<DWORD>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1}));
}

TEST_F(BufferFamilies, SpoolResetBeyondTheFamilyIsRefused) {
    ASSERT_TRUE(OemSpoolFilesCreate(pdev.get())); // five files, one side
    pdev->devmode.lRibbonType = -1;               // now six panels a side
    SetLastError(0);
    // Reset takes the panels per side from the current settings, not from creation. Six panels
    // would run past the fifth file, so the range is checked against the recorded count.
    EXPECT_FALSE(OemSpoolFilesReset(pdev.get()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
}

TEST_F(BufferFamilies, BackPagesKeepTheFrontPagesTexts) {
    pdev->devmode.dmDuplex = 2;
    CreateAll();
    // Leaves a mark in each kind of per-page content. The error rows can be written only because
    // SetUp turned resin dither on; without them that pointer would be null.
    auto dirty = [&] {
        pdev->magTrackBufs.pBuffers[2 * 203] = 'T';
        std::memcpy(pdev->metaDataBufs.pBuffers, L"x", sizeof(WCHAR));
        std::memset(pdev->historyBufs.pBuffers, 9, 3430);
        std::memset(pdev->errorDifBufs.pBuffers, 9, 1352);
        const BYTE b = 1;
        ASSERT_TRUE(OemFileWrite(reinterpret_cast<OemFile *>(pdev->passThruBufs.pBuffers), &b, 1, nullptr));
        pdev->dwState |= 0x60;
    };
    const auto resetAll = [&] {
        // Families without buffers are reset as well, and that must succeed.
        for (const Family &f : kFamilies)
            ASSERT_TRUE(f.reset(pdev.get())) << f.name;
    };
    dirty();
    pdev->dwPageCount = 1;
    resetAll();
    EXPECT_EQ(pdev->magTrackBufs.pBuffers[2 * 203], 'T');
    EXPECT_EQ(pdev->metaDataBufs.pBuffers[0], 'x');
    EXPECT_EQ(OemFileGetSize(reinterpret_cast<OemFile *>(pdev->passThruBufs.pBuffers)), 1u);
    // These two state bits live as long as the texts: a back page keeps them, and the next front
    // page clears them.
    EXPECT_EQ(pdev->dwState & 0x60, 0x60u);
    // Heat history and error rows start cold on every page.
    EXPECT_EQ(pdev->historyBufs.pBuffers[7], 0);
    // Offset 7 is simply a byte inside the range that dirty() filled with 9.
    EXPECT_EQ(pdev->errorDifBufs.pBuffers[7], 0);

    dirty();
    // Page count 2 is a front page again, so a new card starts and the texts of the last one must
    // go.
    pdev->dwPageCount = 2;
    resetAll();
    EXPECT_EQ(pdev->magTrackBufs.pBuffers[2 * 203], 0);
    EXPECT_EQ(pdev->metaDataBufs.pBuffers[0], 0);
    EXPECT_EQ(OemFileGetSize(reinterpret_cast<OemFile *>(pdev->passThruBufs.pBuffers)), 0u);
    EXPECT_EQ(pdev->dwState & 0x60, 0u);
    EXPECT_EQ(pdev->historyBufs.pBuffers[7], 0);
}

TEST_F(BufferFamilies, LaterSettingChangesKeepTheSizesOfCreation) {
    ASSERT_TRUE(OemMagTrackBufsCreate(pdev.get()));
    pdev->devmode.dwEncodingMode = 2; // would now ask for 406-byte buffers
    // Reset and delete go by the size in the record. Sizes taken from the new setting would span 5
    // * 406 = 2030 bytes, while only 5 * 203 = 1015 were asked for.
    EXPECT_TRUE(OemMagTrackBufsReset(pdev.get()));
    EXPECT_TRUE(OemMagTrackBufsDelete(pdev.get()));
    EXPECT_EQ(pdev->magTrackBufs.pBuffers, nullptr);
}

TEST_F(BufferFamilies, EmptyFamiliesAllocateNothing) {
    // The extract family is empty here because of the settings: portrait, one side, no page flags.
    // With other settings it can have a buffer.
    for (auto create : {OemClipDataBufsCreate, OemGammaTblBufsCreate, OemPrintComBufsCreate, OemExtractBufsCreate}) {
        ASSERT_TRUE(create(pdev.get()));
    }
    EXPECT_EQ(pdev->clipDataBufs.pBuffers, nullptr);
    EXPECT_EQ(pdev->gammaTblBufs.pBuffers, nullptr);
    EXPECT_EQ(pdev->printComBufs.pBuffers, nullptr);
    EXPECT_EQ(pdev->extractBufs.pBuffers, nullptr);
    // Zero is a valid answer and lets creation succeed without memory, unlike the -1 that reports
    // an unknown ribbon.
    EXPECT_EQ(OemGammaTblBufsRequired(pdev.get()), 0);
    EXPECT_EQ(OemGammaTblBufsGetSize(pdev.get()), 0);
}

} // namespace
