// The ribbon catalogue, checked against the count, code and heat tables
// written out by hand.
#include <gtest/gtest.h>

#include "rip/ribbons/ribbons.h"
#include "tests/support/device_fixture.h"

namespace {

// Columns of the count tables: image (1), overlay (2), fluorescent (64),
// dye-sub (4), resin (8), all (3), spooled (65).
struct Counts {
    // In each row below image is dye + resin, spooled is image + fluor, and all is image + overlay
    // + fluor. A new row has to keep these sums, for example 3 + 1 = 4, 4 + 1 = 5 and 4 + 1 + 1 =
    // 6 for YMCFKO.
    LONG image, overlay, fluor, dye, resin, all, spooled;
};

// The split columns apply when the record is two-sided and has the split bit; in the other modes a
// printed side uses the normal column.
struct RibbonCase {
    LONG code;
    Counts normal;
    Counts splitFront;
    Counts splitBack;
    LONG typeCode;
    // Selects the entry of the resin heat arrays that belongs to this ribbon; -1 for ribbon 8,
    // which has no resin panel.
    LONG resinIndex;
    // 1 where a split takes K off the front, 2 where the front keeps a K of its own, 0 where a
    // split changes nothing.
    LONG altClass;
    // Set for the ribbons of class 1, whose front overlay may have to wait until K is on the back.
    LONG specialCMYKO;
};

constexpr Counts kYMCKO{4, 1, 0, 3, 1, 5, 4};
constexpr Counts kOneK{1, 0, 0, 0, 1, 1, 1};
constexpr Counts kKO{1, 1, 0, 0, 1, 2, 1};
// The one image panel here counts as dye-sub, not resin, which also decides its heat.
constexpr Counts kBO{1, 1, 0, 1, 0, 2, 1};
// The fluorescent panel is kept out of the image count and appears in fluor, spooled and all.
constexpr Counts kYMCFKO{4, 1, 1, 3, 1, 6, 5};
constexpr Counts kSplitBack{1, 1, 0, 0, 1, 2, 1};

// The split columns of ribbon 0 give 4 + 2 panels, those of ribbon 2 give 5 + 2, because ribbon 2
// has a second K.
const RibbonCase kCases[] = {
    {0, kYMCKO, {3, 1, 0, 3, 0, 4, 3}, kSplitBack, 7, 2, 1, 1},
    {1, kYMCKO, {3, 1, 0, 3, 0, 4, 3}, kSplitBack, 13, 2, 1, 1},
    {2, kYMCKO, {4, 1, 0, 3, 1, 5, 4}, kSplitBack, 8, 2, 2, 0},
    {3, kOneK, kOneK, kOneK, 1, 0, 0, 0},
    {4, kOneK, kOneK, kOneK, 2, 2, 0, 0},
    {5, kOneK, kOneK, kOneK, 3, 1, 0, 0},
    {6, kOneK, kOneK, kOneK, 4, 3, 0, 0},
    {7, kKO, kKO, kKO, 5, 2, 0, 0},
    {8, kBO, kBO, kBO, 9, -1, 0, 0},
    {-1, kYMCFKO, {3, 1, 1, 3, 0, 5, 4}, kSplitBack, 19, 2, 1, 1},
    {-2, kYMCFKO, {4, 1, 1, 3, 1, 6, 5}, kSplitBack, 20, 2, 2, 0},
};

// The count a kind asks for, read from the columns.
LONG Expected(const Counts &c, LONG kind) {
    // Kinds are sums of bits: 65 is 1 + 64 and 67 is 1 + 2 + 64. Adding 128 changes no count, so
    // 192 and 193 answer like 64 and 65.
    switch (kind) {
    case 1: return c.image;
    case 2: return c.overlay;
    // Kind 3 includes the fluorescent panel although its bit 64 is not set, so it gives the same
    // count as kind 67.
    case 3: return c.all;
    case 4: return c.dye;
    case 8: return c.resin;
    case 32: return 0;
    case 64: return c.fluor;
    case 65: return c.spooled;
    case 67: return c.image + c.overlay + c.fluor;
    case 192: return c.fluor;
    case 193: return c.spooled;
    }
    ADD_FAILURE() << "kind " << kind;
    // No count and not the error value -1, so the comparison fails as well.
    return -100;
}

// A kind added here needs its own case in Expected.
const LONG kKinds[] = {1, 2, 3, 4, 8, 32, 64, 65, 67, 192, 193};

// The printer's default record with the ribbon, the sides and the split option of the case.
DevMode MakeDevMode(LONG ribbon, SHORT duplex = 1, bool split = false) {
    DevMode dm = DefaultDevMode();
    // Sets the bit for a split and otherwise leaves the default flags as they are.
    dm.dwFeatureFlags |= split ? 0x4u : 0u;
    dm.dmDuplex = duplex;
    dm.lRibbonType = ribbon;
    return dm;
}

TEST(RibbonCounts, EveryCodeKindSideAndMode) {
    const Counts kNone{0, 0, 0, 0, 0, 0, 0};
    for (const RibbonCase &rc : kCases) {
        for (SHORT duplex : {SHORT(1), SHORT(2)}) {
            for (bool split : {false, true}) {
                const DevMode dm = MakeDevMode(rc.code, duplex, split);
                const bool two = duplex != 1;
                // A split on a one-sided record is ignored, and such a record has no panels at all
                // on its back.
                const Counts &front = two && split ? rc.splitFront : rc.normal;
                const Counts &back = !two ? kNone : (split ? rc.splitBack : rc.normal);
                for (LONG kind : kKinds) {
                    SCOPED_TRACE(testing::Message() << "code " << rc.code << " duplex " << duplex << " split "
                                                    << split << " kind " << kind);
                    EXPECT_EQ(OemRibbonsGetPanelCount(&dm, kind, 1, 0), Expected(front, kind));
                    EXPECT_EQ(OemRibbonsGetPanelCount(&dm, kind, 2, 0), Expected(back, kind));
                    // Side 3 adds both sides: for ribbon 0 and kind 3 that is 5 + 5 = 10 without a
                    // split and 4 + 2 = 6 with one.
                    EXPECT_EQ(OemRibbonsGetPanelCount(&dm, kind, 3, 0), Expected(front, kind) + Expected(back, kind));
                    // Side 4: odd pages are backs only when both sides are printed.
                    EXPECT_EQ(OemRibbonsGetPanelCount(&dm, kind, 4, 0), Expected(front, kind));
                    EXPECT_EQ(OemRibbonsGetPanelCount(&dm, kind, 4, 2), Expected(front, kind));
                    // Page numbers start at 0, so pages 1 and 3 are backs of a two-sided job but
                    // fronts of a one-sided one.
                    EXPECT_EQ(OemRibbonsGetPanelCount(&dm, kind, 4, 1), Expected(two ? back : front, kind));
                    EXPECT_EQ(OemRibbonsGetPanelCount(&dm, kind, 4, 3), Expected(two ? back : front, kind));
                }
            }
        }
    }
}

TEST(RibbonCounts, TwoSidedNeedsTheCapabilityBit) {
    DevMode dm = MakeDevMode(0, 2);
    // Without the capability bit a record asking for two sides counts as one-sided: the back has 0
    // panels, both sides together have 5, and page 1 is a front with 4 image panels.
    dm.dwFeatureCaps &= ~0x1u;
    EXPECT_EQ(OemRibbonsGetPanelCount(&dm, 1, 2, 0), 0);
    EXPECT_EQ(OemRibbonsGetPanelCount(&dm, 3, 3, 0), 5);
    EXPECT_EQ(OemRibbonsGetPanelCount(&dm, 1, 4, 1), 4);
}

TEST(RibbonCounts, UnknownCodeOrSideIsMinusOne) {
    // 9 and -3 lie just outside the known codes, -2 to 8.
    for (LONG code : {9, -3, 100}) {
        const DevMode dm = MakeDevMode(code, 2);
        SCOPED_TRACE(code);
        for (LONG kind : kKinds)
            for (LONG side : {1, 2, 3, 4})
                EXPECT_EQ(OemRibbonsGetPanelCount(&dm, kind, side, 1), -1);
        EXPECT_EQ(OemRibbonsGetTypeCode(&dm), -1);
        EXPECT_EQ(OemRibbonsGetResinIndex(&dm), -1);
        EXPECT_EQ(OemRibbonsGetPrintHeat(&dm), -1);
        EXPECT_EQ(OemRibbonsGetPanelColorCode(&dm, 1), -1);
        EXPECT_EQ(OemRibbonsGetPanelHeatCode(&dm, 1, 0), -1);
        // The unknown answer is 0xFF here, and the support queries below answer 0, so callers
        // cannot test for -1 everywhere.
        EXPECT_EQ(OemRibbonsGetPanelColorCode2(0x30, code, 0), 0xFF);
        EXPECT_EQ(OemRibbonsGetColorSupport(&dm, 1, 0), 0);
        EXPECT_EQ(OemRibbonsGetAltModeSupport(&dm), 0);
        EXPECT_EQ(OemRibbonsGetSpecialCMYKOSupport(&dm), 0);
    }
    // A known ribbon, so that the side alone, or the null record, causes the -1.
    const DevMode dm = MakeDevMode(0, 2);
    for (LONG side : {0, 5, -1})
        EXPECT_EQ(OemRibbonsGetPanelCount(&dm, 1, side, 0), -1);
    EXPECT_EQ(OemRibbonsGetPanelCount(nullptr, 1, 1, 0), -1);
}

TEST(RibbonFacts, TypeResinAltAndSpecialCodes) {
    for (const RibbonCase &rc : kCases) {
        SCOPED_TRACE(rc.code);
        const DevMode dm = MakeDevMode(rc.code);
        EXPECT_EQ(OemRibbonsGetTypeCode(&dm), rc.typeCode);
        EXPECT_EQ(OemRibbonsGetResinIndex(&dm), rc.resinIndex);
        EXPECT_EQ(OemRibbonsGetAltModeSupport(&dm), rc.altClass);
        EXPECT_EQ(OemRibbonsGetSpecialCMYKOSupport(&dm), rc.specialCMYKO);
        EXPECT_EQ(OemRibbonsGetAltFormSupport(&dm), 0);
        // 38 with any dye panel, else 127 with resin.
        EXPECT_EQ(OemRibbonsGetPrintHeat(&dm), rc.normal.dye > 0 ? 38 : 127);
    }
    EXPECT_EQ(OemRibbonsGetPanelHeatRequired(), 1);
    EXPECT_EQ(OemRibbonsGetPanelStartCode(), 0x86);
    EXPECT_EQ(OemRibbonsGetPanelStartNULLs(), 0);
}

TEST(RibbonFacts, ColorSupportAndColorCodes) {
    // Split YMCKO: colour front, K-only back.
    const DevMode split = MakeDevMode(0, 2, true);
    EXPECT_EQ(OemRibbonsGetColorSupport(&split, 1, 0), 1);
    EXPECT_EQ(OemRibbonsGetColorSupport(&split, 2, 0), 0);
    EXPECT_EQ(OemRibbonsGetColorSupport(&split, 3, 0), 1);
    // Side 4 with page 1 means the back, which has K alone and so no colour.
    EXPECT_EQ(OemRibbonsGetColorSupport(&split, 4, 1), 0);
    // 0x30 is the character 0, where a colour side starts; 0x33 is the character 3, the code of K.
    EXPECT_EQ(OemRibbonsGetPanelColorCode(&split, 1), 0x30);
    EXPECT_EQ(OemRibbonsGetPanelColorCode(&split, 2), 0x33);
    // A start code belongs to a single side, so side 3, which means both, is refused like side 0.
    EXPECT_EQ(OemRibbonsGetPanelColorCode(&split, 3), -1);
    EXPECT_EQ(OemRibbonsGetPanelColorCode(&split, 0), -1);

    const DevMode k = MakeDevMode(3, 2);
    EXPECT_EQ(OemRibbonsGetColorSupport(&k, 3, 0), 0);
    EXPECT_EQ(OemRibbonsGetPanelColorCode(&k, 1), 0x33);
    // One-sided: the back has no panels, hence no colour.
    const DevMode one = MakeDevMode(0, 1);
    EXPECT_EQ(OemRibbonsGetColorSupport(&one, 2, 0), 0);
}

// The code normally is the starting character plus the index. On fluorescent ribbons index 3 is F
// with code 6, and K moves to index 4 but keeps code 3. A side starting with K goes on with the
// overlay, code 4. Ribbon 8 has code 5 at index 0 whatever the starting character, then 4.
TEST(RibbonFacts, PanelColorCode2) {
    struct Case {
        LONG color, ribbon, index;
        BYTE expected;
    } cases[] = {
        {0x30, 0, 0, '0'}, {0x30, 0, 1, '1'}, {0x30, 0, 2, '2'}, {0x30, 0, 3, '3'},
        {0x33, 3, 0, '3'}, {0x33, 7, 0, '3'}, {0x30, 2, 3, '3'},
        {0x30, -1, 0, '0'}, {0x30, -1, 2, '2'}, {0x30, -1, 3, '6'}, {0x30, -1, 4, '3'},
        {0x30, -2, 3, '6'}, {0x30, -2, 4, '3'},
        {0x33, -1, 0, '3'}, {0x33, -2, 1, '4'},
        {0x30, 8, 0, '5'}, {0x33, 8, 0, '5'}, {0x33, 8, 1, '4'}, {0x33, 8, 2, '4'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.color << " " << c.ribbon << " " << c.index);
        EXPECT_EQ(OemRibbonsGetPanelColorCode2(c.color, c.ribbon, c.index), c.expected);
    }
}

TEST(RibbonHeat, DefaultRecordExamples) {
    const DevMode ymcko = MakeDevMode(0);
    EXPECT_EQ(OemRibbonsGetPanelHeatCode(&ymcko, 1, 0), 26);
    EXPECT_EQ(OemRibbonsGetPanelHeatCode(&ymcko, 1, 1), 26);
    EXPECT_EQ(OemRibbonsGetPanelHeatCode(&ymcko, 1, 2), 26);
    // Panel types 0 to 2 are dye panels, 3 is K with its resin heat and 4 is the overlay.
    EXPECT_EQ(OemRibbonsGetPanelHeatCode(&ymcko, 1, 3), 10);
    EXPECT_EQ(OemRibbonsGetPanelHeatCode(&ymcko, 1, 4), 11);

    const DevMode kStd = MakeDevMode(3);
    // On a ribbon with K alone, type 0 is that K, so it gets a resin heat and not the dye heat 26.
    EXPECT_EQ(OemRibbonsGetPanelHeatCode(&kStd, 1, 0), 30);
}

TEST(RibbonHeat, Rules) {
    // Dye heat is 26 + intensity, plus 10 when matching is 1: 26 - 99 + 10 = -63. Resin heat is 10
    // plus the record's entry for the side and ribbon. F takes the dye heat, 26 + 10 = 36, when
    // the split leaves no K on its side. Results are clamped to -99 through 99, so 26 + 90 = 116
    // becomes 99.
    struct Case {
        const char *what;
        LONG ribbon;
        SHORT duplex;
        bool split;
        SHORT intensity;
        DWORD colorMatching;
        LONG side, panelType;
        LONG expected;
    } cases[] = {
        {"intensity is signed", 0, 1, false, -30, 3, 1, 0, -4},
        {"clamped high", 0, 1, false, 90, 3, 1, 0, 99},
        {"negative intensity with matching", 0, 1, false, -99, 1, 1, 1, -63},
        {"algebraic matching adds 10", 0, 1, false, 0, 1, 1, 2, 36},
        {"matching does not touch resin", 0, 1, false, 0, 1, 1, 3, 10},
        {"BO uses dye heat without matching", 8, 1, false, 5, 1, 1, 0, 31},
        {"split YMCFKO: F has no K beside it", -1, 2, true, 0, 1, 1, 3, 36},
        {"split YMCKO back: resin index 2 of the back", 0, 2, true, 0, 3, 2, 3, 15},
        {"K premium: resin index 2", 4, 1, false, 0, 3, 1, 3, 10},
        {"coloured resin: index 1", 5, 1, false, 0, 3, 1, 3, -5},
        {"metallic resin: index 3", 6, 1, false, 0, 3, 1, 3, -15},
        {"any side but 1 is the back", 3, 2, false, 0, 3, 3, 3, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DevMode dm = MakeDevMode(c.ribbon, c.duplex, c.split);
        dm.sDyeSubIntensity = c.intensity;
        dm.dwColorMatching = c.colorMatching;
        // tell the back and the indexes apart
        dm.lResinHeatBack[0] = 30;
        // Gives 10 + 5 = 15 for the split back; reading the front array would give 10.
        dm.lResinHeatBack[2] = 5;
        // Gives 10 - 25 = -15 for the metallic ribbon.
        dm.lResinHeatFront[3] = -25;
        EXPECT_EQ(OemRibbonsGetPanelHeatCode(&dm, c.side, c.panelType), c.expected);
    }

    DevMode dm = MakeDevMode(0);
    // 95 + 11 = 106 is cut to 99, and -111 + 11 = -100 below is cut to -99.
    dm.lOverlayHeat = 95;
    EXPECT_EQ(OemRibbonsGetPanelHeatCode(&dm, 1, 4), 99);
    dm.lOverlayHeat = -111;
    EXPECT_EQ(OemRibbonsGetPanelHeatCode(&dm, 1, 4), -99);
    // Heats come unchecked from the job: the base is added without wrapping.
    dm.lOverlayHeat = INT32_MAX;
    // A wrapped 32-bit sum would be negative and end at -99 instead.
    EXPECT_EQ(OemRibbonsGetPanelHeatCode(&dm, 1, 4), 99);
    dm.lResinHeatFront[2] = INT32_MAX;
    EXPECT_EQ(OemRibbonsGetPanelHeatCode(&dm, 1, 3), 99);
}

TEST(RibbonHalfPanels, OnlyYmcOfTheHalfPanelRibbon) {
    double ratio = 0;
    const DevMode half = MakeDevMode(1);
    for (LONG i = 0; i < 5; ++i) {
        // Cleared for each index, which shows that the ratio is written even when the answer is 0.
        ratio = 0;
        EXPECT_EQ(OemRibbonsGetHalfPanelSupport(&half, 1, i, &ratio), i <= 2 ? 1 : 0) << i;
        EXPECT_DOUBLE_EQ(ratio, 1.34);
    }
    // The ratio pointer may be null when just the answer is wanted.
    EXPECT_EQ(OemRibbonsGetHalfPanelSupport(&half, 2, 0, nullptr), 1);
    const DevMode split = MakeDevMode(1, 2, true);
    EXPECT_EQ(OemRibbonsGetHalfPanelSupport(&split, 1, 0, nullptr), 1);
    // After a split, index 0 of the back is K, which is a full panel.
    EXPECT_EQ(OemRibbonsGetHalfPanelSupport(&split, 2, 0, nullptr), 0);
    const DevMode full = MakeDevMode(0);
    ratio = 0;
    EXPECT_EQ(OemRibbonsGetHalfPanelSupport(&full, 1, 0, &ratio), 0);
    EXPECT_DOUBLE_EQ(ratio, 1.34);
}

} // namespace
