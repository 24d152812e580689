// The RIP handle: enable, the one-line surface, the line call, pages, magnetic text.

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rip/api/kavririp.h"
#include "rip/core/pdev.h"
#include "rip/platform/platform.h"

namespace {

// Reports each write as complete and drops the data, for tests that look at state and not at the
// bytes sent.
unsigned long discard(unsigned char *, unsigned long count, void *) { return count; }

// Ties an enabled handle to a scope, so that a test stopped by an ASSERT still releases it. The
// surface object is the global gSurfObj, so a handle left enabled would reach into the next test.
struct Rip {
    HKAVRIRIP h;
    PDEV *pdev;
    explicit Rip(bool landscape = false)
    {
        h = KavriRipEnable(L"Kavri Card Printer", discard, nullptr);
        // A failed enable leaves both members null; width() may be called only when pdev is set.
        pdev = h ? static_cast<PDEV *>(h->dhpdev) : nullptr;
        // Orientation goes straight into the device's own record after enabling. It has to be
        // there before the surface is created, because the shape of the line is taken from it.
        if (pdev && landscape) {
            pdev->devmode.dmFields |= 0x1;
            pdev->devmode.dmOrientation = 2;
        }
    }
    // The surface is deleted before the device is disabled, as its buffers belong to the device.
    // The delete also runs for tests that made no surface or have already deleted it.
    ~Rip()
    {
        if (h) {
            KavriRipDeleteSurface(h);
            KavriRipDisable(h);
        }
    }
    LONG width() const { return pdev->rcPrintablePx.right - pdev->rcPrintablePx.left; }
};

TEST(RipEnable, HandleIsTheSurfaceObject)
{
    Rip rip;
    ASSERT_EQ(rip.h, &gSurfObj);
    ASSERT_NE(rip.pdev, nullptr);
    EXPECT_EQ(gpWriteFunc, &discard);
    EXPECT_EQ(KavriRipGetLastError(), 0u);
}

TEST(RipEnable, FailureLeavesNothingEnabledButTheCallback)
{
    // Cleared first, so that a callback left by an earlier test cannot satisfy the check below.
    gpWriteFunc = nullptr;
    KavriPlatformFailAllocation(1); // the printer handle
    // Here the surface object's address is only a recognisable callback parameter.
    EXPECT_EQ(KavriRipEnable(L"Kavri Card Printer", discard, &gSurfObj), nullptr);
    KavriPlatformFailAllocation(0);
    EXPECT_EQ(gpWriteFunc, &discard);
    EXPECT_EQ(gpWriteParam, &gSurfObj);
    EXPECT_EQ(KavriRipGetLastError(), 0u);
}

TEST(RipSurface, OneLineShapedByOrientation)
{
    for (bool landscape : {false, true}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        Rip rip(landscape);
        ASSERT_TRUE(KavriRipCreateSurface(rip.h));
        LONG W = rip.width();
        EXPECT_EQ(W, 634);
        // The line always has W pixels; orientation decides whether they lie in one row of 634 or
        // in 634 rows of one pixel.
        LONG cx = landscape ? 1 : W, cy = landscape ? W : 1;
        EXPECT_EQ(rip.h->sizlBitmap.cx, cx);
        EXPECT_EQ(rip.h->sizlBitmap.cy, cy);
        // Four bytes per pixel of one row: 2536 in portrait, 4 in landscape.
        EXPECT_EQ(rip.h->cjBits, (ULONG)(cx * 4));
        EXPECT_EQ(rip.h->lDelta, -cx * 4);
        EXPECT_EQ(rip.h->pvScan0, static_cast<BYTE *>(rip.h->pvBits) + (cy - 1) * cx * 4);
        EXPECT_EQ(rip.h->iBitmapFormat, 6u);
        const DWORD *px = static_cast<const DWORD *>(rip.h->pvBits);
        // Both shapes occupy W adjacent DWORDs, so one loop covers them. A new surface starts
        // white with the top byte zero.
        for (LONG i = 0; i < W; i++)
            ASSERT_EQ(px[i], 0xFFFFFFu) << i;
    }
}

TEST(RipSurface, DeleteTwiceFreesOnce)
{
    Rip rip;
    ASSERT_TRUE(KavriRipCreateSurface(rip.h));
    KavriRipDeleteSurface(rip.h);
    EXPECT_EQ(rip.h->pvBits, nullptr);
    // The null pvBits left by the first delete is what the second one meets; the Rip destructor
    // then makes a third call.
    KavriRipDeleteSurface(rip.h);
    EXPECT_EQ(rip.h->pvBits, nullptr);
    RECTL r = {0, 0, 634, 1};
    // With no pixels left, erasing answers 0 even though the rectangle would fit the portrait
    // line.
    EXPECT_EQ(KavriRipEraseSurface(rip.h, &r, 0), 0);
}

TEST(RipLine, DepthOtherThan32IsRefusedAndChangesNothing)
{
    Rip rip;
    ASSERT_TRUE(KavriRipCreateSurface(rip.h));
    ASSERT_TRUE(KavriRipStartDoc(rip.h));
    ASSERT_TRUE(KavriRipStartPage(rip.h));
    std::vector<DWORD> line(634, 0);
    // Copied after the page has started, since that is the state each line call must leave behind.
    RECTL band = rip.pdev->rclBand;
    EXPECT_EQ(KavriRipPLine(rip.h, line.data(), 634, 24), 0);
    EXPECT_EQ(rip.pdev->dwLineNumber, 0u);
    EXPECT_EQ(memcmp(&rip.pdev->rclBand, &band, sizeof(band)), 0);
    // The same buffer at depth 32 is accepted, which shows that the depth alone caused the
    // refusal.
    EXPECT_EQ(KavriRipPLine(rip.h, line.data(), 634, 32), 1);
    EXPECT_EQ(rip.pdev->dwLineNumber, 1u);
    EXPECT_EQ(memcmp(&rip.pdev->rclBand, &band, sizeof(band)), 0);
}

TEST(RipLine, WideLinesAreCutAndExtraLinesIgnored)
{
    for (bool landscape : {false, true}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        Rip rip(landscape);
        ASSERT_TRUE(KavriRipCreateSurface(rip.h));
        ASSERT_TRUE(KavriRipStartDoc(rip.h));
        ASSERT_TRUE(KavriRipStartPage(rip.h));
        RECTL band = rip.pdev->rclBand;
        // The number of lines a page takes is the band's extent across the line: its width in
        // landscape, where each line is a column, and its height in portrait.
        LONG along = landscape ? band.right - band.left : band.bottom - band.top;

        // Each pixel holds its own index, so the surface shows which source columns were copied: 0
        // to 633, with the rest cut off.
        std::vector<DWORD> wide(2000);
        for (DWORD i = 0; i < 2000; i++)
            wide[i] = i;
        ASSERT_EQ(KavriRipPLine(rip.h, wide.data(), 2000, 32), 1);
        const DWORD *px = static_cast<const DWORD *>(rip.h->pvBits);
        EXPECT_EQ(px[0], 0u);
        EXPECT_EQ(px[633], 633u);

        // One line has been sent already, so this makes along + 5 in total. The five surplus calls
        // still answer 1, but the line number stops at along.
        for (LONG i = 1; i < along + 5; i++)
            ASSERT_EQ(KavriRipPLine(rip.h, wide.data(), 2000, 32), 1);
        EXPECT_EQ(rip.pdev->dwLineNumber, (DWORD)along);
        EXPECT_EQ(memcmp(&rip.pdev->rclBand, &band, sizeof(band)), 0);
    }
}

// Appends each write to the vector passed as the callback parameter. That vector must stay alive
// until the handle is disabled.
unsigned long collect(unsigned char *data, unsigned long count, void *param)
{
    auto *bytes = static_cast<std::vector<unsigned char> *>(param);
    bytes->insert(bytes->end(), data, data + count);
    return count;
}

TEST(RipPage, EndPageAnswersZeroForACardItCannotSend)
{
    std::vector<unsigned char> sent;
    HKAVRIRIP h = KavriRipEnable(L"Kavri Card Printer", collect, &sent);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(KavriRipCreateSurface(h));
    ASSERT_TRUE(KavriRipStartDoc(h));
    ASSERT_TRUE(KavriRipStartPage(h));
    // The text is accepted here and judged only when the page ends, so the 1 returned does not
    // mean that it can be encoded.
    ASSERT_EQ(KavriRipMagEncode(h, L"%abc?", 1), 1); // lower case: not on an ISO track 1
    EXPECT_EQ(KavriRipEndPage(h), 0);
    // The refusal comes before the first byte, so no partial card reaches the callback.
    EXPECT_TRUE(sent.empty()) << sent.size() << " bytes sent";
    KavriRipDeleteSurface(h);
    KavriRipDisable(h);
}

TEST(RipPage, EndPageAnswersZeroWhenSendingFails)
{
    Rip rip;
    ASSERT_TRUE(KavriRipCreateSurface(rip.h));
    ASSERT_TRUE(KavriRipStartDoc(rip.h));
    // The failed page end leaves the document open, which is why the next StartDoc is refused and
    // the first EndDoc succeeds.
    EXPECT_EQ(KavriRipEndPage(rip.h), 0); // no page open: the core refuses, and says so
    EXPECT_EQ(rip.pdev->dwPageCount, 0u);
    EXPECT_EQ(rip.pdev->dwState & PDEV_STATE_LINES_DELIVERED, 0u);
    EXPECT_EQ(KavriRipStartDoc(rip.h), 0); // one document at a time
    EXPECT_EQ(KavriRipEndDoc(rip.h), 1);
    EXPECT_EQ(KavriRipEndDoc(rip.h), 0);
}

// A card whose lines are written into the line surface by the caller, or copied there from
// the caller's buffer, one line pattern for every line of the page.
struct SurfaceCase {
    const char *name;
    unsigned ribbon, kpanelArea, colourMatching, rotate;
    int width; // pixels of each line: the surface holds 634
};

// Prints one card and returns the bytes sent. The result is empty if enabling fails, so callers
// must check its size before comparing two results.
std::vector<unsigned char> surface_card(const SurfaceCase &c, bool inSurface)
{
    std::vector<unsigned char> sent;
    HKAVRIRIP h = KavriRipEnable(L"Kavri Card Printer", collect, &sent);
    if (!h)
        return sent;
    // All settings come before the surface is created, because its buffers are chosen from them.
    KavriRipSetupSet(h, eKR_orientation, 1);
    KavriRipSetupSet(h, eKR_ribbon_type, c.ribbon);
    KavriRipSetupSet(h, eKR_kpanel_area_front, c.kpanelArea);
    KavriRipSetupSet(h, eKR_color_matching, c.colourMatching);
    KavriRipSetupSet(h, eKR_rotate_front_180, c.rotate);
    if (KavriRipCreateSurface(h) && KavriRipStartDoc(h) && KavriRipStartPage(h)) {
        std::vector<DWORD> line((size_t)c.width);
        for (DWORD y = 0; y < 1013; y++) {
            // Near-black bars (the K panel marks them), colours and white.
            for (DWORD x = 0; x < line.size(); x++)
                line[x] = (x + y) % 97 < 20 ? 0x101010 : (x * 2654435761u + y * 40503u) & 0xFFFFFF;
            DWORD *to = line.data();
            // The surface is refilled for each line, because the call before may have altered it
            // in place. The copy stops at the 634 pixels it holds, while the call below still gets
            // the full c.width, so both variants take the same path for lines that are too wide or
            // too short.
            if (inSurface) {
                to = static_cast<DWORD *>(h->pvBits);
                memcpy(to, line.data(), std::min<size_t>(line.size(), 634) * 4);
            }
            KavriRipPLine(h, to, c.width, 32);
        }
        KavriRipEndPage(h);
        KavriRipEndDoc(h);
    }
    KavriRipDeleteSurface(h);
    KavriRipDisable(h);
    return sent;
}

class RipLineInSurface : public ::testing::TestWithParam<SurfaceCase> {};

// The kernels may work on a line in the surface in place; the card must be the one a copied line makes.
TEST_P(RipLineInSurface, MakesTheCardACopiedLineMakes)
{
    const std::vector<unsigned char> copied = surface_card(GetParam(), false);
    // Two failed runs would both return nothing and compare equal; this keeps them from passing.
    ASSERT_GT(copied.size(), 10000u);
    EXPECT_TRUE(surface_card(GetParam(), true) == copied);
}

// Widths of 638 and 700 are cut to the surface, 600 falls short of it and 634 fits exactly. The
// names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RipLineInSurface,
    ::testing::Values(SurfaceCase{"YMCKO", eKR_ribbon_type_YMCKO, 0, 0, 0, 638},
                      SurfaceCase{"YMCKOKMarkedNearBlack", eKR_ribbon_type_YMCKOK, eKR_kpanel_area_full_card, 0, 0, 634},
                      SurfaceCase{"AlgebraicColourMatching", eKR_ribbon_type_YMCKO, 0, eKR_color_matching_algebraic, 0, 700},
                      SurfaceCase{"ShortLinesMonitorMatching", eKR_ribbon_type_YMCKOK, eKR_kpanel_area_full_card,
                                  eKR_color_matching_monitor, 0, 600},
                      SurfaceCase{"ShortLinesAlgebraicMatching", eKR_ribbon_type_YMCKO, 0, eKR_color_matching_algebraic,
                                  0, 600},
                      SurfaceCase{"RotatedMarked", eKR_ribbon_type_YMCKOK, eKR_kpanel_area_full_card,
                                  eKR_color_matching_algebraic, 1, 634},
                      SurfaceCase{"StandardResin", eKR_ribbon_type_K_standard, 0, 0, 0, 638}),
    [](const ::testing::TestParamInfo<SurfaceCase> &p) { return std::string(p.param.name); });

TEST(RipMagEncode, TrackNumberMustBeOneToThree)
{
    Rip rip;
    ASSERT_TRUE(KavriRipCreateSurface(rip.h));
    EXPECT_EQ(KavriRipMagEncode(rip.h, L"1234", 0), 0);
    EXPECT_EQ(KavriRipMagEncode(rip.h, L"1234", 4), 0);
    // The same text on a valid track is accepted, so the two refusals above were due to the track
    // number.
    EXPECT_EQ(KavriRipMagEncode(rip.h, L"1234", 2), 1);
}

} // namespace
