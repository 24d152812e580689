// One line through the whole RIP: KavriRipEnable, the setting keys, the
// surface and its families, KavriRipPLine, and the panel records spooled at
// the end of the page.  The expected panels are derived by hand from the
// device's own geometry, not from a hand-built device.
#include <gtest/gtest.h>

#include <vector>

#include "rip/api/kavririp.h"
#include "rip/core/memory_file.h"
#include "rip/core/pdev.h"
#include "rip/image/image.h"
#include "tests/support/param_case.h"

namespace {

unsigned long discard(unsigned char *, unsigned long n, void *) { return n; }

DWORD rgb(DWORD r, DWORD g, DWORD b) { return r | (g << 8) | (b << 16); }

/*
 * The default CR80 device: form 638 pixels wide, imageable area from column 2,
 * so the margin is 751 - 638 + 2 = 115.  Its 634 printable pixels fill the low
 * nibbles of data bytes 115..383 (pixels 0..268) and the high nibbles of bytes
 * 0..364 (pixels 269..633).
 */
constexpr DWORD kMargin = 115;
std::vector<BYTE> cr80Data(DWORD first, DWORD mid, DWORD last)
{
    std::vector<BYTE> d(RIP_PLINE_DATA);
    for (DWORD b = 0; b < RIP_PLINE_DATA; b++) {
        DWORD lo = b >= kMargin ? (b == kMargin ? first : mid) : 0;
        DWORD hi = b <= 364 ? (b == 364 ? last : mid) : 0;
        d[b] = (BYTE)(lo | (hi << 4));
    }
    return d;
}

struct Page {
    HKAVRIRIP h = nullptr;
    PDEV *pdev = nullptr;

    // Enables the RIP, sets the keys and opens a page.
    explicit Page(std::vector<std::pair<unsigned, unsigned>> keys)
    {
        h = KavriRipEnable(L"Kavri Card Printer", discard, nullptr);
        if (!h)
            return;
        pdev = static_cast<PDEV *>(h->dhpdev);
        for (auto [key, value] : keys)
            EXPECT_EQ(KavriRipSetupSet(h, key, value), 1) << key;
        EXPECT_EQ(KavriRipCreateSurface(h), 1);
        KavriRipStartDoc(h);
        KavriRipStartPage(h);
    }
    ~Page()
    {
        if (!h)
            return;
        KavriRipEndDoc(h);
        KavriRipDeleteSurface(h);
        KavriRipDisable(h);
    }
    // The spooled records of panel file i, each 476 bytes.
    std::vector<std::vector<BYTE>> records(DWORD i)
    {
        std::vector<std::vector<BYTE>> out;
        auto *f = reinterpret_cast<OemFile *>(pdev->spoolFiles.pBuffers + (size_t)i * pdev->spoolFiles.elemSize);
        std::vector<BYTE> all;
        OemFileRewind(f);
        BYTE *p = nullptr;
        DWORD n = 0;
        while (OemFileReadBlock(f, &p, &n) && n)
            all.insert(all.end(), p, p + n);
        for (size_t at = 0; at + 476 <= all.size(); at += 476)
            out.emplace_back(all.begin() + (long)at, all.begin() + (long)at + 476);
        EXPECT_EQ(all.size() % 476, 0u);
        return out;
    }
};

struct LineCase {
    const char *name;
    std::vector<std::pair<unsigned, unsigned>> keys;
    DWORD pixel;
    // Per panel file: no record (level < 0), or one record with these levels.
    std::vector<std::vector<int>> panels; // {first, mid, last} or {}
};

void PrintTo(const LineCase &c, std::ostream *os)
{
    kavritest::CaseLine(os, c.name)("keys", c.keys).hex("pixel", c.pixel)("panels", c.panels);
}

class ThroughTheRip : public ::testing::TestWithParam<LineCase> {};

TEST_P(ThroughTheRip, OneLineSpoolsTheDerivedPanels)
{
    const LineCase &c = GetParam();
    Page page(c.keys);
    ASSERT_NE(page.pdev, nullptr);
    ASSERT_EQ(ripGetMarginWidth(page.pdev), kMargin);
    std::vector<DWORD> line(638, c.pixel); // a raster line of the CR80 page
    ASSERT_EQ(KavriRipPLine(page.h, line.data(), 638, 32), 1);
    ASSERT_EQ(KavriRipEndPage(page.h), 1);
    for (size_t i = 0; i < c.panels.size(); i++) {
        SCOPED_TRACE(i);
        std::vector<std::vector<BYTE>> recs = page.records((DWORD)i);
        if (c.panels[i].empty()) {
            EXPECT_TRUE(recs.empty());
            continue;
        }
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0][0], 0x8F);
        EXPECT_EQ(recs[0][1], 0); // no further identical line
        std::vector<BYTE> data(recs[0].begin() + 17, recs[0].begin() + 17 + RIP_PLINE_DATA);
        EXPECT_EQ(data, cr80Data(c.panels[i][0], c.panels[i][1], c.panels[i][2]));
    }
}

/*
 * Line 0 on a cold head.  Dye dots: white 0 (a blank line, never spooled), black 15.
 * The K panel of the four-colour kernel, unmarked: level 1 (heat 0), spooled on a
 * colour ribbon.  K standard ordered (mode S): black heat 5 gives 14, 15 on the last
 * pixel; white gives 0.  Error diffusion (mode A): black 15; white 1, which a
 * resin-only ribbon counts as blank.
 */
const std::vector<int> kNone = {};
INSTANTIATE_TEST_SUITE_P(
    Lines, ThroughTheRip,
    ::testing::Values(
        LineCase{"YMCKO_black", {}, 0, {{15, 15, 15}, {15, 15, 15}, {15, 15, 15}, {1, 1, 1}}},
        LineCase{"YMCKO_white", {}, 0x00FFFFFF, {kNone, kNone, kNone, {1, 1, 1}}},
        LineCase{"K_standard_ordered_black", {{10, 3}}, 0, {{14, 14, 15}}},
        LineCase{"K_standard_ordered_white", {{10, 3}}, 0x00FFFFFF, {kNone}},
        LineCase{"K_standard_photo_black", {{10, 3}, {12, 1}}, 0, {{15, 15, 15}}},
        LineCase{"K_standard_photo_white", {{10, 3}, {12, 1}}, 0x00FFFFFF, {kNone}},
        LineCase{"K_premium_ordered_black", {{10, 4}}, 0, {{15, 15, 15}}},
        LineCase{"BO_black", {{10, 8}}, 0, {{15, 15, 15}}},
        LineCase{"BO_white", {{10, 8}}, 0x00FFFFFF, {kNone}}),
    kavritest::LabelName());

// Colour matching chosen by key 11 acts on the line the RIP holds, with the
// tables the surface built from the device's record.
TEST(ThroughTheRipColour, KeyElevenChoosesTheTransform)
{
    const struct {
        unsigned matching;
        DWORD in, out;
    } cases[] = {
        {1, rgb(255, 255, 0), rgb(255, 255, 255 - 219)}, // algebraic: full yellow to ink 219
        {2, rgb(255, 0, 0), rgb(255, 32, 16)},            // monitor: pure red
        {0, rgb(255, 0, 0), rgb(255, 0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.matching);
        Page page({{11, c.matching}});
        ASSERT_NE(page.pdev, nullptr);
        std::vector<DWORD> line(638, c.in);
        ASSERT_EQ(KavriRipPLine(page.h, line.data(), 638, 32), 1);
        const DWORD *held = static_cast<const DWORD *>(page.h->pvBits);
        EXPECT_EQ(held[0], c.out);
        EXPECT_EQ(held[633], c.out);
        KavriRipEndPage(page.h);
    }
}

} // namespace
