// A ribbon with a fluorescent panel through the whole RIP: no kernel writes the fluorescent
// panel, so the compression stops before the K panel behind it, and every K line goes out as
// a record of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "rip/api/kavririp.h"
#include "rip/core/memory_file.h"
#include "rip/core/pdev.h"

namespace {

using Bytes = std::vector<BYTE>;

unsigned long collect(unsigned char *data, unsigned long n, void *param)
{
    auto *out = static_cast<Bytes *>(param);
    out->insert(out->end(), data, data + n);
    return n;
}

Bytes fileBytes(PDEV *pdev, DWORD i)
{
    auto *f = reinterpret_cast<OemFile *>(pdev->spoolFiles.pBuffers + (size_t)i * pdev->spoolFiles.elemSize);
    Bytes all;
    OemFileRewind(f);
    BYTE *p = nullptr;
    DWORD n = 0;
    while (OemFileReadBlock(f, &p, &n) && n)
        all.insert(all.end(), p, p + n);
    return all;
}

TEST(FluorescentRibbon, EveryKLineIsItsOwnRecordAndTheFluorescentPanelIsEmpty)
{
    Bytes out;
    HKAVRIRIP h = KavriRipEnable(L"Kavri Card Printer", collect, &out);
    ASSERT_NE(h, nullptr);
    PDEV *pdev = static_cast<PDEV *>(h->dhpdev);
    ASSERT_EQ(KavriRipSetupSet(h, 10, 9), 1); // Y M C F K
    ASSERT_EQ(KavriRipCreateSurface(h), 1);
    KavriRipStartDoc(h);
    KavriRipStartPage(h);
    // Five equal white lines: the dye panels are blank, the K panel is the level-1 preheat
    // line five times.
    std::vector<DWORD> line(638, 0x00FFFFFF);
    for (int y = 0; y < 5; y++)
        ASSERT_EQ(KavriRipPLine(h, line.data(), 638, 32), 1);

    // The page end sends the card; the spool files keep the page until the next page start.
    // The front's files are Y M C F K (0..4), then the overlay.
    ASSERT_EQ(KavriRipEndPage(h), 1);
    for (DWORD i = 0; i < 4; i++)
        EXPECT_TRUE(fileBytes(pdev, i).empty()) << i;
    Bytes k = fileBytes(pdev, 4);
    ASSERT_EQ(k.size(), 5u * 476);
    for (size_t r = 0; r < 5; r++) {
        EXPECT_EQ(k[476 * r], 0x8F) << r;
        EXPECT_EQ(k[476 * r + 1], 0) << r; // never a repeat count
        EXPECT_EQ(Bytes(k.begin() + 476 * (long)r, k.begin() + 476 * (long)(r + 1)), Bytes(k.begin(), k.begin() + 476));
    }
    // The K panel goes out with code 3 and the resin heat (index 2, 0, + 10), its five records unchanged.
    const Bytes start = {0x1B, 0, 2, 'C', '3', ',', '1', '0', ',', '0', ',', '0', ';'};
    auto at = std::search(out.begin(), out.end(), start.begin(), start.end());
    ASSERT_NE(at, out.end());
    EXPECT_EQ(Bytes(at + (long)start.size(), at + (long)(start.size() + k.size())), k);
    KavriRipEndDoc(h);
    KavriRipDeleteSurface(h);
    KavriRipDisable(h);
}

} // namespace
