// The setting keys on the device KavriRipEnable builds: the defaults it reads
// back, the rectangles it derives from its own form, and settings that reach
// the families of the surface.

#include <gtest/gtest.h>

#include <cstring>

#include "rip/api/kavririp.h"
#include "tests/api/setup_fixture.h"

namespace {

constexpr int kUntouched = 0x5A5A5A5A;

unsigned long discard(unsigned char *, unsigned long n, void *) { return n; }

class EnabledRip : public ::testing::Test {
protected:
    void SetUp() override
    {
        h = KavriRipEnable(L"Kavri Card Printer", discard, nullptr);
        ASSERT_NE(h, nullptr);
        pdev = static_cast<PDEV *>(h->dhpdev);
        ASSERT_NE(pdev, nullptr);
    }
    void TearDown() override
    {
        if (h) {
            KavriRipDeleteSurface(h);
            KavriRipDisable(h);
        }
    }
    HKAVRIRIP h = nullptr;
    PDEV *pdev = nullptr;
};

TEST_F(EnabledRip, DefaultRecordReadsBackAsTheFrontEndsDefaults)
{
    const struct {
        unsigned key;
        int result, value;
    } general[] = {
        {0, 1, 1},    {1, 1, 0},    {10, 1, 0},   {11, 0, 0},   {12, 1, 0},   {13, 1, 0},   {14, 1, 0},
        {15, 1, 0},   {16, 1, 0},   {17, 1, 0},   {30, 1, 0},   {31, 1, 255}, {32, 1, 255}, {33, 1, 255},
        {34, 1, 255}, {35, 1, 255}, {36, 1, 0},   {37, 1, 0},   {38, 1, 0},   {39, 1, 0},   {50, 1, 0},
        {51, 1, 0},   {70, 1, 0},   {71, 0, 0},   {72, 1, 0},   {90, 1, 0},   {91, 1, 0},   {120, 0, 0},
        {121, 0, 0},  {122, 1, 0},  {123, 1, 0},
    };
    for (const auto &c : general) {
        SCOPED_TRACE(c.key);
        int v = kUntouched;
        EXPECT_EQ(KavriRipSetupGet(h, c.key, &v), c.result);
        EXPECT_EQ(v, c.result ? c.value : kUntouched);
    }
    // Density, character size, ASCII offset, LRC and parity of the three default track words.
    const int tracks[3][5] = {{2, 1, 1, 1, 2}, {0, 0, 2, 1, 2}, {2, 0, 2, 1, 2}};
    for (int track = 1; track <= 3; track++)
        for (unsigned key = 0; key < 5; key++) {
            int v = kUntouched;
            EXPECT_EQ(KavriRipSetupMagGet(h, key, track, &v), 1);
            EXPECT_EQ(v, tracks[track - 1][key]) << "track " << track << " key " << key;
        }
}

TEST_F(EnabledRip, KeysActOnTheDevicesOwnRecord)
{
    DevMode &dm = pdev->devmode;
    ASSERT_EQ(KavriRipSetupSet(h, 0, 1), 1);
    EXPECT_EQ(dm.lCardSize, 0);
    ASSERT_EQ(KavriRipSetupSet(h, 0, 0), 1);
    EXPECT_EQ(dm.lCardSize, 1);

    ASSERT_EQ(KavriRipSetupSet(h, 37, 5), 1); // YMCKO: resin index 2
    EXPECT_EQ(dm.lResinHeatFront[0], 20);
    EXPECT_EQ(dm.lResinHeatFront[1], -15);
    EXPECT_EQ(dm.lResinHeatFront[2], 5);
    EXPECT_EQ(dm.lResinHeatFront[3], -15);
    ASSERT_EQ(KavriRipSetupSet(h, 10, 8), 1); // BO has no resin heat
    EXPECT_EQ(KavriRipSetupSet(h, 37, 6), 0);
    EXPECT_EQ(dm.lResinHeatFront[2], 5);

    ASSERT_EQ(KavriRipSetupSet(h, 31, 65535), 1);
    EXPECT_EQ(dm.colorData.sContrast, -1);
    ASSERT_EQ(KavriRipSetupSet(h, 13, 2), 1);
    EXPECT_EQ(dm.dmDuplex, 1);

    ASSERT_EQ(KavriRipSetupAreaSet(h, 0, 1, 1, 10, 20, 30, 40), 1);
    EXPECT_EQ(dm.rcOverlayFront[1], (RECTL{10, 20, 40, 60}));
    ASSERT_EQ(KavriRipSetupAreaSet(h, 1, 2, 3, 1, 2, 3, 4), 1);
    EXPECT_EQ(dm.rcResinBack[2], (RECTL{1, 2, 4, 6}));

    // Area 5 is kept, but no field of the record sees it.
    DevMode before = dm;
    ASSERT_EQ(KavriRipSetupAreaSet(h, 0, 5, 1, 7, 8, 9, 10), 1);
    EXPECT_EQ(std::memcmp(&before, &dm, sizeof(dm)), 0);
    int x = -1, y = -1, w = -1, ht = -1;
    ASSERT_EQ(KavriRipSetupAreaGet(h, 0, 5, 1, &x, &y, &w, &ht), 1);
    EXPECT_EQ(x + y + w + ht, 7 + 8 + 9 + 10);
}

// The default rectangles come from the form the device chose (540 x 859 at 300 dpi).
TEST_F(EnabledRip, PrintAreaValuesDeriveTheirRectanglesFromTheDevicesForm)
{
    DevMode &dm = pdev->devmode;
    ASSERT_EQ(dm.dmPaperWidth, 540);
    ASSERT_EQ(dm.dmPaperLength, 859);
    const struct {
        unsigned key, value;
        bool landscape;
        RECTL rect;
    } cases[] = {
        {90, 9, false, {294, 106, 424, 260}},  // smart chip
        {90, 12, false, {412, 0, 607, 1014}},  // magnetic stripe
        {90, 15, false, {283, 0, 412, 1014}},  // signature area
        {90, 19, false, {0, 0, 272, 272}},     // Lumiseal, upper left, portrait
        {90, 18, true, {388, 0, 637, 319}},    // Certiseal, upper left, landscape
        {91, 13, false, {412, 0, 607, 1014}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " value " << c.value);
        ASSERT_EQ(KavriRipSetupSet(h, 1, c.landscape ? 1 : 0), 1);
        for (int i = 0; i < 5; i++)
            dm.rcOverlayFront[i] = dm.rcOverlayBack[i] = RECTL{1, 1, 2, 2};
        ASSERT_EQ(KavriRipSetupSet(h, c.key, c.value), 1);
        const RECTL *rects = c.key == 90 ? dm.rcOverlayFront : dm.rcOverlayBack;
        EXPECT_EQ(rects[0], c.rect);
        for (int i = 1; i < 5; i++)
            EXPECT_EQ(rects[i], (RECTL{0, 0, 0, 0})) << i;
        int v = kUntouched;
        EXPECT_EQ(KavriRipSetupGet(h, c.key, &v), 1);
        EXPECT_EQ(v, (int)c.value);
    }
    // The key-12 and key-19 bits on the device's words.
    ASSERT_EQ(KavriRipSetupSet(h, 90, 12), 1);
    EXPECT_EQ(dm.dwPrintAreaFlags & 0x3FC000, 0x10000u | 0x40000u | 0x100000u | 0x200000u);
    EXPECT_EQ(dm.dwPageFlags & 0x400, 0x400u);
    ASSERT_EQ(KavriRipSetupSet(h, 90, 19), 1);
    EXPECT_EQ(dm.dwPrintAreaFlags & 0x3FC000, 0x10000u);
    EXPECT_EQ(dm.dwFeatureFlags2 & 0x3F0, 0x40u | 0x10u);
    EXPECT_EQ(dm.dwPageFlags & 0x400, 0u);
    EXPECT_EQ(KavriRipSetupSet(h, 91, 19), 0);
    EXPECT_EQ(dm.dwPrintAreaFlags & 0x3FC00000, 0u);
}

// Keys set between enable and surface creation decide the families of the surface.
TEST_F(EnabledRip, SettingsBeforeTheSurfaceShapeItsFamilies)
{
    ASSERT_EQ(KavriRipSetupSet(h, 10, 3), 1);  // K standard
    ASSERT_EQ(KavriRipSetupSet(h, 12, 1), 1);  // photo resin dither
    ASSERT_EQ(KavriRipSetupSet(h, 13, 1), 1);  // both sides
    ASSERT_EQ(KavriRipSetupSet(h, 70, 2), 1);  // raw tracks
    ASSERT_EQ(KavriRipCreateSurface(h), 1);
    EXPECT_EQ(pdev->plines.count, 2u);
    EXPECT_EQ(pdev->spoolFiles.count, 2u);
    EXPECT_EQ(pdev->errorDifBufs.count, 2u);
    EXPECT_EQ(pdev->historyBufs.count, 1u);
    EXPECT_EQ(pdev->luminTblBufs.count, 1u);
    EXPECT_EQ(pdev->magTrackBufs.elemSize, 406u);
    EXPECT_EQ(pdev->extractBufs.count, 1u); // the back of a two-sided card is read turned
}

} // namespace
