// The card size set through key 0 after enable makes the same device, and the same
// card, as a record that chose CR79 from the start.  CR79 by hand (form 52400 x 84150 um,
// imageable 170, 170, 52070, 83905, 300 dpi): 618 x 993 pixels, printable (2, 2, 615, 991),
// 613 pixels across and 989 along the card, margin 751 - 618 + 2 = 135; the default
// rectangles use W = 524 x 300 / 254 = 618 and L = 841 x 300 / 254 = 993.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rip/api/kavririp.h"
#include "rip/core/devmode.h"
#include "rip/image/image.h"
#include "rip/platform/platform.h"
#include "tests/api/setup_fixture.h"
#include "tests/support/card_stream.h"
#include "tools/lib/prn_reader.h"

namespace {

const WCHAR kPrinter[] = L"Kavri Card Printer";

unsigned long collect(unsigned char *data, unsigned long count, void *param)
{
    auto *out = static_cast<Bytes *>(param);
    out->insert(out->end(), data, data + count);
    return count;
}

struct Key {
    unsigned key, value;
};

// What a job left: its device's record and geometry, its line surface and its printer stream.
struct Job {
    DevMode dm = {};
    SIZEL paperPx = {}, physicalPx = {}, printableUm = {}, lineSurface = {};
    RECTL printablePx = {}, imageablePx = {}, band = {};
    DWORD margin = 0;
    Bytes stream;
};

// A card with something on every panel: white, black, red and blue blocks, wider and
// longer than either card.
DWORD patternPixel(int x, int y)
{
    static const DWORD kColours[] = {0x00FFFFFF, 0x00000000, 0x000000FF, 0x00FF0000};
    return kColours[(x / 40 + y / 50) % 4];
}
DWORD whitePixel(int, int) { return 0x00FFFFFF; }

constexpr int kPageWidth = 700, kPageLines = 1100;

// Enables the RIP (with the record when one is given), sets the keys, prints the pages.
Job runJob(const DevMode *record, const std::vector<Key> &keys, int pages = 1,
           DWORD (*pixel)(int, int) = patternPixel)
{
    Job job;
    HKAVRIRIP h = record ? KavriRipEnableEx(kPrinter, collect, &job.stream, record, nullptr)
                         : KavriRipEnable(kPrinter, collect, &job.stream);
    EXPECT_NE(h, nullptr);
    if (!h)
        return job;
    for (const Key &k : keys)
        EXPECT_EQ(KavriRipSetupSet(h, k.key, k.value), 1) << "key " << k.key;
    EXPECT_EQ(KavriRipCreateSurface(h), 1);
    auto *pdev = static_cast<PDEV *>(h->dhpdev);
    job.dm = pdev->devmode;
    job.paperPx = pdev->szlPaperPx;
    job.physicalPx = pdev->szlPhysicalPx;
    job.printableUm = pdev->szlPrintableUm;
    job.printablePx = pdev->rcPrintablePx;
    job.imageablePx = pdev->rcImageablePx;
    job.band = pdev->rclBand;
    job.margin = ripGetMarginWidth(pdev);
    job.lineSurface = h->sizlBitmap;

    std::vector<DWORD> line(kPageWidth);
    EXPECT_EQ(KavriRipStartDoc(h), 1);
    for (int page = 0; page < pages; page++) {
        EXPECT_EQ(KavriRipStartPage(h), 1);
        for (int y = 0; y < kPageLines; y++) {
            for (int x = 0; x < kPageWidth; x++)
                line[(size_t)x] = pixel(x, y + page * 25);
            KavriRipPLine(h, line.data(), kPageWidth, 32);
        }
        KavriRipEndPage(h);
    }
    KavriRipEndDoc(h);
    KavriRipDeleteSurface(h);
    KavriRipDisable(h);
    return job;
}

// The caller's record of a CR79 job: the printer's defaults with the CR79 paper code.
DevMode cr79Record()
{
    DevMode dm = {};
    HANDLE hPrinter = nullptr;
    EXPECT_TRUE(OpenPrinterW(kPrinter, &hPrinter, nullptr));
    EXPECT_TRUE(OemDevModeGetDefault(hPrinter, &dm, kPrinter));
    ClosePrinter(hPrinter);
    dm.dmPaperSize = 258;
    return dm;
}

void expectCr79Geometry(const Job &job, bool landscape)
{
    EXPECT_EQ(job.paperPx.cx, 618);
    EXPECT_EQ(job.paperPx.cy, 993);
    EXPECT_EQ(job.physicalPx.cx, 618);
    EXPECT_EQ(job.physicalPx.cy, 993);
    EXPECT_EQ(job.printableUm.cx, 51900);
    EXPECT_EQ(job.printableUm.cy, 83735);
    EXPECT_EQ(job.printablePx, (RECTL{2, 2, 615, 991}));
    EXPECT_EQ(job.imageablePx, (RECTL{2, 2, 615, 991}));
    EXPECT_EQ(job.band, (landscape ? RECTL{2, 2, 991, 615} : RECTL{2, 2, 615, 991}));
    EXPECT_EQ(job.lineSurface.cx, landscape ? 1 : 613);
    EXPECT_EQ(job.lineSurface.cy, landscape ? 613 : 1);
    EXPECT_EQ(job.margin, 135u);
}

std::vector<KavriPacket> packetsOf(const Bytes &stream)
{
    std::vector<KavriPacket> packets;
    EXPECT_TRUE(kavriReadPackets(stream, packets)) << "the stream is not whole packets";
    return packets;
}

Bytes cr79StartOfPage()
{
    Bytes b = cmd("R");
    Bytes xz = cmd("XZ");
    b.insert(b.end(), xz.begin(), xz.end());
    return b;
}

struct JobCase {
    const char *label;
    std::vector<Key> keys; // after the card size
    int pages;
    bool landscape;
    RECTL front0, back0; // element 0 of the overlay rectangles
};

void PrintTo(const JobCase &c, std::ostream *os) { *os << c.label; }

const RECTL kEmpty = {0, 0, 0, 0};

// Marks: portrait tests upper right, lower right, upper left, lower left; landscape the
// corners with their own rectangles.  Omitted regions: chip {W-213-130, 106, W-213, 260},
// stripe {W-30-195, 0, W-30, L}, signature {W-225-129, 0, W-225, L}.
const JobCase kJobCases[] = {
    {"landscape_omit_stripe_front_chip_back_two_sided",
     {{1, 1}, {13, 1}, {90, 12}, {91, 9}}, 2, true, {393, 0, 588, 993}, {275, 106, 405, 260}},
    {"portrait_omit_signature_area_print_only", {{1, 0}, {90, 17}}, 1, false, {264, 0, 393, 993}, kEmpty},
    {"portrait_certiseal_upper_right", {{1, 0}, {90, 20}}, 1, false, {299, 0, 618, 295}, kEmpty},
    {"portrait_lumiseal_lower_right_resin", {{1, 0}, {10, 3}, {90, 25}}, 1, false, {346, 721, 618, 993}, kEmpty},
    {"landscape_certiseal_upper_left", {{1, 1}, {90, 18}}, 1, true, {369, 0, 618, 319}, kEmpty},
    {"landscape_lumiseal_lower_right_ymckok", {{1, 1}, {10, 2}, {90, 25}}, 1, true, {0, 721, 272, 993}, kEmpty},
    {"landscape_certiseal_lower_left_overlay_only_back", {{1, 1}, {90, 22}, {91, 13}}, 1, true, {0, 0, 249, 319},
     {393, 0, 588, 993}},
};

class Cr79ByKey : public ::testing::TestWithParam<JobCase> {};

// The definition: a record that chose CR79 at enable and the default record with key 0
// set to CR79 make the same device and byte-identical cards.
TEST_P(Cr79ByKey, MakesTheDeviceAndCardOfACr79Record)
{
    const JobCase &c = GetParam();
    DevMode record = cr79Record();
    Job fromRecord = runJob(&record, c.keys, c.pages);
    std::vector<Key> keys = {{0, 0}};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    Job byKey = runJob(nullptr, keys, c.pages);

    {
        SCOPED_TRACE("record chose CR79");
        expectCr79Geometry(fromRecord, c.landscape);
    }
    {
        SCOPED_TRACE("key 0 chose CR79");
        expectCr79Geometry(byKey, c.landscape);
    }
    EXPECT_EQ(byKey.dm.lCardSize, 1);
    EXPECT_EQ(byKey.dm.rcOverlayFront[0], c.front0);
    EXPECT_EQ(byKey.dm.rcOverlayBack[0], c.back0);
    EXPECT_EQ(std::memcmp(&fromRecord.dm, &byKey.dm, sizeof(DevMode)), 0);

    ASSERT_FALSE(byKey.stream.empty());
    EXPECT_TRUE(fromRecord.stream == byKey.stream) << "the cards differ";
    // One card (a two-sided one has no NUL block before it), started as a CR79 card.
    std::vector<KavriPacket> packets = packetsOf(byKey.stream);
    ASSERT_GE(packets.size(), 2u);
    EXPECT_EQ(packets[c.pages == 2 ? 0 : 1].body, cr79StartOfPage());
}

INSTANTIATE_TEST_SUITE_P(CardSize, Cr79ByKey, ::testing::ValuesIn(kJobCases),
                         [](const ::testing::TestParamInfo<JobCase> &i) { return std::string(i.param.label); });

// A white card wider and longer than CR79: every print line is cut to the 613 pixels of the
// surface and the page to its 989 lines.  The K panel preheats every pixel (level 1) and the
// overlay (level 8) covers the imageable area: both on head positions 135 .. 747.
TEST(Cr79Card, WhiteCardIsCutToTheSurfaceAndOverlaidOnTheCr79Area)
{
    for (bool landscape : {true, false}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        Job job = runJob(nullptr, {{0, 0}, {1, landscape ? 1u : 0u}}, 1, whitePixel);
        expectCr79Geometry(job, landscape);
        std::vector<KavriPacket> packets = packetsOf(job.stream);
        ASSERT_EQ(packets.size(), 7u); // NUL block, start of page, coercivity, graphics, K, overlay, end
        EXPECT_EQ(packets[1].body, cr79StartOfPage());
        EXPECT_EQ(packets[4].body,
                  panelBlock("C3,10,0,0;", spooledRecords(std::vector<Bytes>(989, levelLine(135, 613, 1)))));
        EXPECT_EQ(packets[5].body,
                  panelBlock("C4,11,0,0;", spooledRecords(std::vector<Bytes>(989, levelLine(135, 613, 8)))));
        EXPECT_EQ(packets[6].body, cmd("j"));
    }
}

// One RIP after another in the same process: CR80 after CR79 is the CR80 card of before.
TEST(Cr79Card, Cr80AfterCr79IsCr80Again)
{
    const std::vector<Key> cr80 = {{0, 1}, {1, 1}, {90, 12}};
    Job before = runJob(nullptr, cr80);
    Job cr79 = runJob(nullptr, {{0, 0}, {1, 1}, {90, 12}});
    Job after = runJob(nullptr, cr80);
    EXPECT_EQ(before.paperPx.cx, 638);
    EXPECT_EQ(before.printablePx, (RECTL{2, 2, 636, 1013}));
    EXPECT_EQ(before.margin, 115u);
    EXPECT_EQ(before.dm.rcOverlayFront[0], (RECTL{412, 0, 607, 1014}));
    EXPECT_EQ(cr79.paperPx.cx, 618);
    EXPECT_FALSE(cr79.stream == before.stream);
    EXPECT_EQ(std::memcmp(&before.dm, &after.dm, sizeof(DevMode)), 0);
    EXPECT_EQ(after.printablePx, before.printablePx);
    EXPECT_TRUE(after.stream == before.stream) << "the second CR80 card differs from the first";
}

// Key 0 reads back what was set; CR80 on the default record changes no byte of it.
TEST(Cr79Card, CardSizeKeyReadsBackAsSet)
{
    Bytes ignored;
    HKAVRIRIP h = KavriRipEnable(kPrinter, collect, &ignored);
    ASSERT_NE(h, nullptr);
    auto *pdev = static_cast<PDEV *>(h->dhpdev);
    const DevMode defaults = pdev->devmode;
    ASSERT_EQ(KavriRipSetupSet(h, 0, 1), 1);
    EXPECT_EQ(std::memcmp(&defaults, &pdev->devmode, sizeof(DevMode)), 0);

    const struct {
        unsigned value;
        LONG cardSize, paperWidthPx;
    } cases[] = {{0, 1, 618}, {2, -1, 638}, {0, 1, 618}, {3, -2, 638}, {4, -3, 638}, {1, 0, 638}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        ASSERT_EQ(KavriRipSetupSet(h, 0, c.value), 1);
        EXPECT_EQ(pdev->devmode.lCardSize, c.cardSize);
        int v = -1;
        EXPECT_EQ(KavriRipSetupGet(h, 0, &v), 1);
        EXPECT_EQ(v, (int)c.value);
        ASSERT_EQ(KavriRipCreateSurface(h), 1);
        EXPECT_EQ(pdev->szlPaperPx.cx, c.paperWidthPx);
        KavriRipDeleteSurface(h);
    }
    EXPECT_EQ(KavriRipSetupSet(h, 0, 5), 0);
    EXPECT_EQ(pdev->devmode.lCardSize, 0);
    KavriRipDisable(h);
}

} // namespace
