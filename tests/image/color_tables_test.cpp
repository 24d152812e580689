// Colour-adjustment records, curve table, algebraic colour matching and the
// luminance table; the colour hooks.
#include "rip/core/page_flow.h"
#include "rip/platform/resources.h"
#include "tests/image/image_fixture.h"

using namespace imagetest;

namespace {

// Joins two little-endian bytes, so the BYTE tables can be read at any alignment. The cast to
// SHORT turns 0xFFFF into -1, which the negative ribbon codes below rely on.
SHORT value16(const BYTE *p, int i) { return (SHORT)(p[2 * i] | (p[2 * i + 1] << 8)); }

// Picks one of twelve tables of 256 words. Channels run yellow, magenta, cyan, black; kind 0 is A
// times the ink, kind 1 is B times the curve, kind 2 is D times the curve. Cyan's D table (2, 2)
// starts at word 8 * 256 = 2048.
const WORD *tableOf(const ImageDevice &dev, int channel, int kind)
{
    return reinterpret_cast<const WORD *>(dev.faColor.data()) + (channel * 3 + kind) * 256;
}

TEST(ColourResources, CurveTableIsTheRoundedCube)
{
    ULONG size = 0;
    const BYTE *curve = static_cast<const BYTE *>(EngFindResource(nullptr, 700, 0, &size));
    ASSERT_EQ(curve, gCurveTable);
    EXPECT_EQ(size, 512u);
    for (int i = 0; i < 256; i++) {
        // floor(i^3 / 255^2 + 0.5) in integers
        int want = (2 * i * i * i + 255 * 255) / (2 * 255 * 255);
        ASSERT_EQ(value16(gCurveTable, i), want) << i;
    }
    // The rounded cube leaves 0 between these two entries: 31^3 / 65025 = 0.46, but 32^3 / 65025 =
    // 0.504.
    EXPECT_EQ(value16(gCurveTable, 31), 0);
    EXPECT_EQ(value16(gCurveTable, 32), 1);
    EXPECT_EQ(value16(gCurveTable, 128), 32);
    EXPECT_EQ(value16(gCurveTable, 255), 255);
}

TEST(ColourResources, FourteenRecordsForTheColourAndMonoRibbons)
{
    ULONG size = 0;
    ASSERT_EQ(EngFindResource(nullptr, 600, 0, &size), (PVOID)gFAColor);
    // 14 records of 13 SHORTs, 14 * 26 = 364 bytes. A record is a ribbon code followed by four A,
    // four B and four D values, each group in the order yellow, magenta, cyan, black.
    ASSERT_EQ(size, 364u);
    const SHORT colour[12] = {116, 100, 96, 0, 12, 28, 32, 0, 18, 14, 8, 0};
    const SHORT mono[12] = {128, 128, 128, 0, 0, 0, 0, 0, 50, 50, 50, 0};
    // The order matters: the first seven codes carry the colour values and the last seven the mono
    // ones, which the r < 7 test below depends on.
    const SHORT codes[14] = {0, 1, 2, -1, -2, -3, -6, 3, 4, 5, 6, 7, 8, -7};
    for (int r = 0; r < 14; r++) {
        SCOPED_TRACE(r);
        const BYTE *rec = gFAColor + 26 * r;
        EXPECT_EQ(value16(rec, 0), codes[r]);
        for (int v = 0; v < 12; v++)
            EXPECT_EQ(value16(rec, 1 + v), r < 7 ? colour[v] : mono[v]);
    }
}

TEST(FAColorMerge, SettingsReplaceTheRecordValues)
{
    // Contrast is added to A; gamma is taken from A and added to B; D becomes 50 minus the
    // balance. Contrast 10 with gamma -5 gives yellow A = 116 + 10 + 5 = 131 and B = 12 - 5 = 7,
    // and balance 20 gives D = 30. Zero is a real setting, so a zero balance still replaces D,
    // while 255 and values beyond 50 either way keep the record's own.
    struct Case {
        const char *name;
        SHORT contrast, gamma, yellow, magenta, cyan;
        SHORT a[3], b[3], d[3];
    } cases[] = {
        {"all zero", 0, 0, 0, 0, 0, {116, 100, 96}, {12, 28, 32}, {50, 50, 50}},
        {"not set", 255, 255, 255, 255, 255, {116, 100, 96}, {12, 28, 32}, {18, 14, 8}},
        {"contrast then gamma", 10, -5, 255, 255, 255, {131, 115, 111}, {7, 23, 27}, {18, 14, 8}},
        {"balances", 255, 255, -50, 20, 50, {116, 100, 96}, {12, 28, 32}, {100, 30, 0}},
        {"out of range", 51, -51, 60, -60, 100, {116, 100, 96}, {12, 28, 32}, {18, 14, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DevMode dm{};
        dm.colorData.sContrast = c.contrast;
        dm.colorData.sGamma = c.gamma;
        dm.colorData.sYellowBalance = c.yellow;
        dm.colorData.sMagentaBalance = c.magenta;
        dm.colorData.sCyanBalance = c.cyan;
        // The merge edits the record in place, so each case needs a fresh copy. Slot 0 is the
        // ribbon code; A starts at 1, B at 5 and D at 9.
        SHORT rec[13] = {0, 116, 100, 96, 0, 12, 28, 32, 0, 18, 14, 8, 0};
        EXPECT_EQ(OemFAColorMergeColorData(rec, &dm), 1);
        for (int ch = 0; ch < 3; ch++) {
            EXPECT_EQ(rec[1 + ch], c.a[ch]);
            EXPECT_EQ(rec[5 + ch], c.b[ch]);
            EXPECT_EQ(rec[9 + ch], c.d[ch]);
        }
        EXPECT_EQ(rec[4], 0); // black is never adjusted
        EXPECT_EQ(rec[8], 0);
        EXPECT_EQ(rec[12], 0);
    }
}

TEST(FAColorGetData, BuildsLinearCurveAndBalanceTables)
{
    // The constructor has already built the tables for ribbon 0, so they can be read at once.
    ImageDevice dev(0);
    // Yellow: A 116, B 12, D 18; curve[200] = 123.
    EXPECT_EQ(tableOf(dev, 0, 0)[200], 116 * 200);
    EXPECT_EQ(tableOf(dev, 0, 1)[200], 123 * 12);
    EXPECT_EQ(tableOf(dev, 0, 2)[200], 123 * 18);
    // Cyan: A 96, B 32, D 8.
    EXPECT_EQ(tableOf(dev, 2, 0)[255], 96 * 255);
    EXPECT_EQ(tableOf(dev, 2, 1)[255], 255 * 32);
    EXPECT_EQ(tableOf(dev, 2, 2)[255], 255 * 8);
    // Black coefficients are 0.
    for (int kind = 0; kind < 3; kind++)
        EXPECT_EQ(tableOf(dev, 3, kind)[255], 0);

    // Gamma -50 gives yellow B = -38: the curve table goes negative.
    ImageDevice gamma(0);
    // The constructor used the default settings, so the tables must be built again after this
    // change. Yellow A becomes 116 + 50 = 166.
    gamma.pdev->devmode.colorData.sGamma = -50;
    ASSERT_TRUE(OemFAColorGetData(gamma.pdev.get(), gamma.faColor.data()));
    // Entries are 16-bit words without a sign of their own: -38 * 255 = -9690 needs the SHORT
    // cast, while 166 * 255 = 42330 on the next line is past 32767 and must be read unsigned.
    EXPECT_EQ((SHORT)tableOf(gamma, 0, 1)[255], -38 * 255);
    EXPECT_EQ(tableOf(gamma, 0, 0)[255], 166 * 255);
}

TEST(FAColorGetData, FailsForARibbonWithoutARecord)
{
    // No record has code 9. The constructor tolerates the failed build and leaves faColorBufs
    // unset.
    ImageDevice dev(9);
    // Room for all twelve tables, 12 * 256 * 2 bytes, filled with a known byte to show that a
    // failed lookup does not start writing.
    std::vector<BYTE> tables(6144, 0x5A);
    SetLastError(0);
    EXPECT_FALSE(OemFAColorGetData(dev.pdev.get(), tables.data()));
    EXPECT_EQ(GetLastError(), 13u);
    EXPECT_EQ(tables[0], 0x5A);
}

// An ink is 255 minus its channel: red gives cyan, green magenta, blue yellow, and k is the
// smallest ink. The result is (A * ink + B * curve[ink] - D * curve[ink - k]) >> 7, so the D term
// vanishes for greys, where every ink equals k.
TEST(FAColorTransform, WorkedExamplesOfTheColourRecord)
{
    ImageDevice dev(0);
    std::vector<DWORD> px = {
        rgb(255, 255, 0),         // full yellow: y' = (116*255 + 12*255 - 18*255) >> 7 = 219
        rgb(127, 127, 127),       // ink 128 everywhere, k = 128
        0xAB000000 | rgb(127, 127, 127),
        kWhite,
        0xFFFFFFFF,               // white with the mark: inks 0, stays white, keeps its mark
        rgb(255, 255, 0),
    };
    EXPECT_TRUE(OemFAColorTransform(dev.pdev.get(), dev.faColor.data(), px.data(), (DWORD)px.size()));
    EXPECT_EQ(px[0], rgb(255, 255, 255 - 219));
    // y' = (116*128 + 12*32) >> 7 = 119; m' = (100*128 + 28*32) >> 7 = 107; c' = (96*128 + 32*32) >> 7 = 104.
    EXPECT_EQ(px[1], rgb(255 - 104, 255 - 107, 255 - 119));
    // The top byte takes no part in the sums and must come back as it was.
    EXPECT_EQ(px[2], 0xAB000000 | rgb(255 - 104, 255 - 107, 255 - 119));
    EXPECT_EQ(px[3], kWhite);
    EXPECT_EQ(px[4], 0xFFFFFFFF);
    EXPECT_EQ(px[5], rgb(255, 255, 255 - 219));
}

TEST(FAColorTransform, MonoRecordAndSaturation)
{
    // Mono record: A 128, B 0, D 50.  Red (cyan ink 255, k 0): c' = (128*255 - 50*255) >> 7 = 155.
    // Dark red (inks c 255, m 200, y 200; k 200): m' = (128*200 - 50*curve[0]) >> 7 = 200;
    // c' = (128*255 - 50*curve[55]) >> 7 = (32640 - 50*3) >> 7 = 253.
    ImageDevice dev(4);
    std::vector<DWORD> px = {rgb(0, 255, 255), rgb(0, 55, 55)};
    EXPECT_TRUE(OemFAColorTransform(dev.pdev.get(), dev.faColor.data(), px.data(), 2));
    EXPECT_EQ(px[0], rgb(100, 255, 255));
    EXPECT_EQ(px[1], rgb(2, 55, 55));

    // Contrast 50 on the colour record: yellow A = 166, full yellow sums to 40800, past 32767.
    ImageDevice strong(0);
    strong.pdev->devmode.colorData.sContrast = 50;
    ASSERT_TRUE(OemFAColorGetData(strong.pdev.get(), strong.faColor.data()));
    std::vector<DWORD> y = {rgb(255, 255, 0)};
    EXPECT_TRUE(OemFAColorTransform(strong.pdev.get(), strong.faColor.data(), y.data(), 1));
    // 40800 >> 7 = 318 is capped at 255, so full yellow stays full. Held in a signed 16-bit value,
    // the sum would turn negative.
    EXPECT_EQ(y[0], rgb(255, 255, 0));
}

TEST(FAColorTransform, MissingTablesLeaveTheLine)
{
    ImageDevice dev(0);
    std::vector<DWORD> px = {rgb(255, 255, 0)};
    SetLastError(0);
    EXPECT_FALSE(OemFAColorTransform(dev.pdev.get(), nullptr, px.data(), 1));
    EXPECT_EQ(GetLastError(), 13u);
    EXPECT_EQ(px[0], rgb(255, 255, 0));
}

TEST(LuminanceTable, WeightsAndInks)
{
    std::vector<BYTE> t(1536);
    EXPECT_EQ(OemLuminTblGetData(t.data()), 1);
    // Three tables of 256 words for red, green and blue, the order of the pixel's bytes from the
    // lowest up. The weights 77 + 151 + 28 make 256, so white sums to 65280, shifts down to
    // exactly 255 and leaves no ink.
    const WORD *w = reinterpret_cast<const WORD *>(t.data());
    EXPECT_EQ(w[255], 77 * 255);
    EXPECT_EQ(w[256 + 255], 151 * 255);
    EXPECT_EQ(w[512 + 255], 28 * 255);
    auto ink = [&](DWORD px) {
        return 255 - ((w[px & 0xFF] + w[256 + ((px >> 8) & 0xFF)] + w[512 + ((px >> 16) & 0xFF)]) >> 8);
    };
    EXPECT_EQ(ink(rgb(255, 0, 0)), 179u);
    EXPECT_EQ(ink(rgb(0, 255, 0)), 105u);
    EXPECT_EQ(ink(rgb(0, 0, 255)), 228u);
    EXPECT_EQ(ink(kWhite), 0u);
    EXPECT_EQ(ink(kBlack), 255u);
}

// A 4 x 4 surface of zeroed pixels. The SURFOBJ holds raw pointers into bits and dev, so it is
// usable only while this object lives and bits is not resized.
struct Surface {
    std::vector<DWORD> bits = std::vector<DWORD>(16);
    ImageDevice dev{0};
    SURFOBJ so{};
    Surface()
    {
        so.dhpdev = dev.pdev.get();
        so.pvBits = so.pvScan0 = bits.data();
        so.iBitmapFormat = 6;
    }
};

TEST(ColourHooks, HandColoursBackUnchanged)
{
    Surface s;
    EXPECT_EQ(OemIcmColorTranslateColor(s.dev.pdev.get(), 0x020202), 0x020202u);
    EXPECT_EQ(OemIcmColorTranslateColor(s.dev.pdev.get(), 0x00FF0000), 0x00FF0000u);

    KavriBrushColor src{0x00FF0000, 0x12345678, 0x9ABCDEF0}, dst{0, 0, 0};
    EXPECT_TRUE(OemIcmColorTranslateBrush(&s.so, &src, &dst));
    EXPECT_EQ(dst.dwColor, 0x00FF0000u);
    EXPECT_EQ(dst.dwWord1, 0x12345678u);
    EXPECT_EQ(dst.dwWord2, 0x9ABCDEF0u);

    RECTL r{0, 0, 4, 4};
    EXPECT_TRUE(OemIcmColorTranslateSurfObj(&s.so, nullptr, nullptr, &r));
    s.so.iBitmapFormat = 4;
    EXPECT_FALSE(OemIcmColorTranslateSurfObj(&s.so, nullptr, nullptr, &r));
    KavriBrushColor dst2{0, 0, 0};
    EXPECT_FALSE(OemIcmColorTranslateBrush(&s.so, &src, &dst2));
    EXPECT_EQ(dst2.dwColor, 0x00FF0000u); // the copy is still made
    s.so.iBitmapFormat = 6;
    // The format is back at 6, so this refusal can come only from the null pvScan0.
    s.so.pvScan0 = nullptr;
    EXPECT_FALSE(OemIcmColorTranslateSurfObj(&s.so, nullptr, nullptr, &r));
    // The pixels began as zero, so the accepted call did not paint the first one either.
    EXPECT_EQ(s.bits[0], 0u);
}

} // namespace
