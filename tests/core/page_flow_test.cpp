// Document and page states, and the order in which a band is read into print lines.

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "rip/core/buffer_families.h"
#include "rip/core/page_flow.h"
#include "rip/platform/platform.h"
#include "tests/support/device_fixture.h"

namespace {

// A device with a W x H surface whose pixel at column x of scan line y holds y * 1000 + x.
struct BandFixture {
    DevicePtr pdev;
    PrinterStream printer; // the card stream of a sent page needs a printer that takes its bytes
    SURFOBJ *so;

    BandFixture(LONG W, LONG H)
    {
        // No magnetic encoder, unlike the defaults: the device has no track buffers to encode from.
        pdev->devmode.dwPageCaps &= ~0x8000u;
        pdev->extractBufs = {1, 2688, static_cast<BYTE *>(GlobalAlloc(GMEM_ZEROINIT, 2688))};
        pdev->plines = {8, 386, static_cast<BYTE *>(GlobalAlloc(GMEM_ZEROINIT, 8 * 386))};
        pdev->rclBand = {0, 0, W, H};
        EXPECT_TRUE(OemSpoolFilesCreate(pdev));
        so = static_cast<SURFOBJ *>(EngCreateBitmap({W, H}, 4 * W, BMF_32BPP, 0xA, nullptr));
        so->dhpdev = pdev;
        for (LONG y = 0; y < H; y++)
            for (LONG x = 0; x < W; x++)
                reinterpret_cast<DWORD *>(static_cast<BYTE *>(so->pvScan0) + y * so->lDelta)[x] = (DWORD)(y * 1000 + x);
    }
    ~BandFixture() { EngDeleteSurface(so); }
    void setLandscape() { pdev->devmode.dmOrientation = 2; }
    void setPageFlag(DWORD bit)
    {
        pdev->devmode.dwPageCaps |= bit;
        pdev->devmode.dwPageFlags |= bit;
    }
    void setDuplex(DWORD pageCount)
    {
        pdev->devmode.dwFeatureCaps |= 0x1;
        pdev->devmode.dmDuplex = 2;
        pdev->dwPageCount = pageCount;
        // one spool file per panel of both sides now
        OemSpoolFilesDelete(pdev);
        EXPECT_TRUE(OemSpoolFilesCreate(pdev));
    }
};

using Lines = std::vector<std::vector<DWORD>>;

void record(void *ctx, PDEV *pdev, DWORD *line, DWORD count, DWORD)
{
    auto *lines = static_cast<Lines *>(ctx);
    EXPECT_EQ(pdev->dwLineNumber, lines->size());
    lines->emplace_back(line, line + count);
}

Lines readBand(BandFixture &f)
{
    Lines lines;
    EXPECT_TRUE(OemRasterizeBandLines(f.so, record, &lines));
    return lines;
}

// Print lines of a W x H surface read along rows (portrait) or columns (landscape),
// first line and first pixel at the near or far end.
Lines expected(LONG W, LONG H, bool landscape, bool linesReversed, bool pixelsReversed)
{
    Lines lines;
    LONG count = landscape ? W : H, length = landscape ? H : W;
    for (LONG i = 0; i < count; i++) {
        LONG li = linesReversed ? count - 1 - i : i;
        std::vector<DWORD> line;
        for (LONG j = 0; j < length; j++) {
            LONG pj = pixelsReversed ? length - 1 - j : j;
            LONG x = landscape ? li : pj, y = landscape ? pj : li;
            line.push_back((DWORD)(y * 1000 + x));
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(RasterizeBand, ReadingOrderOfEveryRow)
{
    struct Case {
        bool L, R, M;
        bool linesReversed, pixelsReversed;
    } cases[] = {
        // portrait: lines are scan lines from the top, pixels from the left
        {false, false, false, false, false},
        {false, false, true, false, true},  // mirror: each line right to left
        {false, true, false, true, true},   // rotated: last scan line first, right to left
        {false, true, true, true, false},   // rotated and mirrored: bottom up, left to right
        // landscape: lines are columns from the left, pixels along the column
        {true, false, false, false, true},  // bottom scan line first
        {true, false, true, false, false},
        {true, true, false, true, false},
        {true, true, true, true, true},
    };
    const LONG W = 5, H = 3;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "L=" << c.L << " R=" << c.R << " M=" << c.M);
        BandFixture f(W, H);
        if (c.L)
            f.setLandscape();
        if (c.R)
            f.setPageFlag(0x100);
        if (c.M)
            f.setPageFlag(0x200);
        EXPECT_EQ(readBand(f), expected(W, H, c.L, c.linesReversed, c.pixelsReversed));
        EXPECT_EQ(f.pdev->dwLineNumber, (DWORD)(c.L ? W : H));
    }
}

TEST(RasterizeBand, PortraitUnrotatedLinesAreReadInPlace)
{
    BandFixture f(4, 2);
    std::vector<const DWORD *> starts;
    auto where = [](void *ctx, PDEV *, DWORD *line, DWORD, DWORD) {
        static_cast<std::vector<const DWORD *> *>(ctx)->push_back(line);
    };
    ASSERT_TRUE(OemRasterizeBandLines(f.so, where, &starts));
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0], static_cast<const DWORD *>(f.so->pvScan0));
    EXPECT_EQ(reinterpret_cast<const BYTE *>(starts[1]), static_cast<const BYTE *>(f.so->pvScan0) + f.so->lDelta);
}

TEST(RasterizeBand, BackPageOfADuplexJobInvertsTheRotation)
{
    BandFixture back(5, 3);
    back.setDuplex(1);
    EXPECT_EQ(readBand(back), expected(5, 3, false, true, true));

    BandFixture rotatedBack(5, 3);
    rotatedBack.setDuplex(1);
    rotatedBack.setPageFlag(0x100); // only the front's rotation: not in effect on a back
    rotatedBack.setPageFlag(0x40000000);
    EXPECT_EQ(readBand(rotatedBack), expected(5, 3, false, false, false));

    BandFixture front(5, 3);
    front.setDuplex(2);
    EXPECT_EQ(readBand(front), expected(5, 3, false, false, false));
}

TEST(RasterizeBand, LinesAreAtMost672Pixels)
{
    BandFixture f(700, 1);
    Lines plain = readBand(f);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0], expected(672, 1, false, false, false)[0]);

    BandFixture m(700, 1);
    m.setPageFlag(0x200);
    Lines mirrored = readBand(m);
    ASSERT_EQ(mirrored[0].size(), 672u);
    EXPECT_EQ(mirrored[0].front(), 699u); // the rightmost 672 pixels, reversed
    EXPECT_EQ(mirrored[0].back(), 28u);
}

TEST(RasterizeBand, Refusals)
{
    BandFixture empty(5, 3);
    empty.pdev->rclBand.right = empty.pdev->rclBand.left;
    Lines none;
    SetLastError(0);
    EXPECT_FALSE(OemRasterizeBandLines(empty.so, record, &none));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    EXPECT_TRUE(none.empty());

    BandFixture noCopy(5, 3);
    noCopy.setPageFlag(0x200);
    GlobalFree(noCopy.pdev->extractBufs.pBuffers);
    noCopy.pdev->extractBufs = {};
    SetLastError(0);
    EXPECT_FALSE(OemRasterizeBandLines(noCopy.so, record, &none));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);

    BandFixture broken(5, 3);
    broken.pdev->dwSignature = 0;
    EXPECT_EQ(OemValidateSurface(broken.so), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    broken.pdev->dwSignature = PDEV_SIGNATURE;
    broken.so->iBitmapFormat = BMF_1BPP;
    EXPECT_EQ(OemValidateSurface(broken.so), nullptr);
    broken.so->iBitmapFormat = BMF_32BPP;
    EXPECT_EQ(OemValidateSurface(broken.so), broken.pdev);
}

TEST(PageFlow, CallsOutOfOrderFailWith31)
{
    BandFixture f(5, 3);
    SetLastError(0);
    EXPECT_FALSE(DrvEndDoc(f.so, 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_GEN_FAILURE);
    EXPECT_FALSE(DrvSendPage(f.so));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_GEN_FAILURE);

    ASSERT_TRUE(DrvStartDoc(f.so, L"Doc", 1));
    EXPECT_STREQ(f.pdev->pszDocName, L"Doc");
    SetLastError(0);
    EXPECT_FALSE(DrvStartDoc(f.so, L"Other", 2));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_GEN_FAILURE);
    EXPECT_STREQ(f.pdev->pszDocName, L"Doc"); // the first document stays open

    ASSERT_TRUE(DrvStartPage(f.so));
    EXPECT_EQ(f.pdev->dwState & 0x3, 0x3u);
    SetLastError(0);
    EXPECT_FALSE(DrvStartPage(f.so));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_GEN_FAILURE);
    // The page start whitened the surface.
    EXPECT_EQ(static_cast<DWORD *>(f.so->pvBits)[7], 0xFFFFFFu);

    ASSERT_TRUE(DrvSendPage(f.so));
    EXPECT_EQ(f.pdev->dwPageCount, 1u);
    EXPECT_EQ(f.pdev->dwState & 0x2, 0u);
    ASSERT_TRUE(DrvEndDoc(f.so, 0));
    EXPECT_EQ(f.pdev->pszDocName, nullptr);
    EXPECT_EQ(f.pdev->dwState, 0u);
}

TEST(PageFlow, DeliveredLinesAreNotRasterizedAgain)
{
    BandFixture f(5, 3);
    ASSERT_TRUE(DrvStartDoc(f.so, nullptr, 1));
    ASSERT_TRUE(DrvStartPage(f.so));
    f.pdev->dwState |= PDEV_STATE_LINES_DELIVERED;
    ASSERT_TRUE(DrvSendPage(f.so));
    EXPECT_EQ(f.pdev->dwLineNumber, 0u);
    f.pdev->dwState &= ~PDEV_STATE_LINES_DELIVERED;
    ASSERT_TRUE(DrvStartPage(f.so));
    ASSERT_TRUE(DrvSendPage(f.so));
    EXPECT_EQ(f.pdev->dwLineNumber, 3u);
    DrvEndDoc(f.so, 0);
}

TEST(PageFlow, DuplexDocumentEndsWithABlankBack)
{
    BandFixture f(5, 3);
    f.setDuplex(0);
    ASSERT_TRUE(DrvStartDoc(f.so, nullptr, 1));
    ASSERT_TRUE(DrvStartPage(f.so));
    ASSERT_TRUE(DrvSendPage(f.so));
    EXPECT_EQ(f.pdev->dwPageCount, 1u);
    ASSERT_TRUE(DrvEndDoc(f.so, 0));
    EXPECT_EQ(f.pdev->dwPageCount, 2u);

    // A carried-over document keeps its count and sends no blank back.
    BandFixture carried(5, 3);
    carried.setDuplex(1);
    carried.pdev->dwState = PDEV_STATE_CARRIED_OVER;
    ASSERT_TRUE(DrvStartDoc(carried.so, nullptr, 1));
    EXPECT_EQ(carried.pdev->dwPageCount, 1u);
    carried.pdev->dwState |= PDEV_STATE_CARRIED_OVER;
    ASSERT_TRUE(DrvEndDoc(carried.so, 0));
    EXPECT_EQ(carried.pdev->dwPageCount, 1u);
}

TEST(PageFlow, DocumentNameAllocationFailure)
{
    BandFixture f(5, 3);
    KavriPlatformFailAllocation(1);
    SetLastError(0);
    EXPECT_FALSE(DrvStartDoc(f.so, L"Doc", 1));
    KavriPlatformFailAllocation(0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_OUTOFMEMORY);
    EXPECT_EQ(f.pdev->dwState & PDEV_STATE_DOC_OPEN, 0u);
}

} // namespace

namespace {

TEST(RasterizeBand, BandLargerThanTheSurfaceIsRefused)
{
    BandFixture f(5, 3);
    f.pdev->rclBand = {0, 0, 5, 4};
    Lines none;
    SetLastError(0);
    EXPECT_FALSE(OemRasterizeBandLines(f.so, record, &none));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    EXPECT_TRUE(none.empty());
}

} // namespace
