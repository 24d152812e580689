// Track-format words, area rectangles and the default mark and omit rectangles.
#include "setup_fixture.h"

namespace {

// Placed in output arguments before a call; finding it afterwards proves that a refused getter
// wrote nothing.
constexpr int kUntouched = 0x5A5A5A5A;

// ---- track formats ----

struct MagGroupCase {
    // One setting inside the 32-bit format word of a track: mask covers all its bits, and
    // bits[value] is the single bit that stands for a value.
    unsigned key;
    DWORD mask;
    DWORD bits[3];
};

// The first mask has four bits but only three values, so 0x8 belongs to the density group without
// being a readable density. The setter must clear it all the same.
const MagGroupCase kMagGroups[] = {
    {0, 0xF, {0x1, 0x2, 0x4}},
    {1, 0x70000, {0x10000, 0x20000, 0x40000}},
    {2, 0x7000000, {0x1000000, 0x2000000, 0x4000000}},
    {3, 0x700, {0x100, 0x200, 0x400}},
    {4, 0x700000, {0x100000, 0x200000, 0x400000}},
};

TEST_F(SetupTest, TrackFormatValuesReplaceTheirGroupOnTheirTrackOnly)
{
    for (const MagGroupCase &g : kMagGroups) {
        for (int track = 1; track <= 3; ++track) {
            for (int value = 0; value < 3; ++value) {
                SCOPED_TRACE(testing::Message() << "key " << g.key << " track " << track << " value " << value);
                dm = DefaultDevMode();
                // Starting with the whole group set catches a setter that only adds its bit. For
                // key 3 and value 1 the 0x700 bits must shrink to 0x200.
                dm.dwMagTrackFormat[track - 1] |= g.mask; // every bit of the group set
                DevMode before = Snapshot();
                ASSERT_EQ(KavriRipSetupMagSet(h, g.key, track, value), 1);
                EXPECT_EQ(dm.dwMagTrackFormat[track - 1],
                          (before.dwMagTrackFormat[track - 1] & ~g.mask) | g.bits[value]);
                DevMode rest = dm;
                // Putting the old word back lets one comparison cover the rest of the record,
                // including the other two tracks.
                rest.dwMagTrackFormat[track - 1] = before.dwMagTrackFormat[track - 1];
                EXPECT_TRUE(Same(before, rest)) << "another word changed";
                int v = kUntouched;
                EXPECT_EQ(KavriRipSetupMagGet(h, g.key, track, &v), 1);
                EXPECT_EQ(v, value);
            }
        }
    }
}

TEST_F(SetupTest, CharacterSizeOfTrackTwoGoesFromFiveToSevenBits)
{
    ASSERT_EQ(KavriRipSetupMagSet(h, 1, 2, 1), 1);
    // The default word 0x04410201 with the size bit 0x10000 replaced by 0x20000; the other four
    // groups keep their bits.
    EXPECT_EQ(dm.dwMagTrackFormat[1], 0x04420201u);
    int v = kUntouched;
    EXPECT_EQ(KavriRipSetupMagGet(h, 1, 2, &v), 1);
    EXPECT_EQ(v, 1);
}

TEST_F(SetupTest, RefusedTrackValueLeavesTheGroupCleared)
{
    // The group is cleared before the value is judged, so a refused value still loses the old
    // setting: 0x02420204 becomes 0x02020204. Callers cannot count on a 0 result to mean that
    // nothing changed.
    EXPECT_EQ(KavriRipSetupMagSet(h, 4, 1, 7), 0);
    EXPECT_EQ(dm.dwMagTrackFormat[0], 0x02420204u & ~0x700000u);
    EXPECT_EQ(KavriRipSetupMagSet(h, 0, 3, -1), 0);
    EXPECT_EQ(dm.dwMagTrackFormat[2], 0x04410204u & ~0xFu);
    int v = kUntouched;
    // With no bit left in the group, the getter has no value to report and refuses as well.
    EXPECT_EQ(KavriRipSetupMagGet(h, 4, 1, &v), 0);
    EXPECT_EQ(KavriRipSetupMagGet(h, 0, 3, &v), 0);
    EXPECT_EQ(v, kUntouched);
}

TEST_F(SetupTest, TracksOutsideOneToThreeChangeNothing)
{
    for (int track : {0, 4, -1}) {
        SCOPED_TRACE(track);
        DevMode before = Snapshot();
        // For a track out of range the setter's result follows the value alone: 1 is a known
        // density and 3 is not. Neither call writes, so a result of 1 does not prove that anything
        // was stored.
        EXPECT_EQ(KavriRipSetupMagSet(h, 0, track, 1), 1);
        EXPECT_EQ(KavriRipSetupMagSet(h, 0, track, 3), 0);
        EXPECT_TRUE(Same(before, dm));
        int v = kUntouched;
        EXPECT_EQ(KavriRipSetupMagGet(h, 0, track, &v), 0);
        EXPECT_EQ(v, kUntouched);
    }
}

TEST_F(SetupTest, TrackKeysAboveFourAreRefused)
{
    // The second key is what -1 turns into as an unsigned argument.
    for (unsigned key : {5u, 0xFFFFFFFFu}) {
        DevMode before = Snapshot();
        EXPECT_EQ(KavriRipSetupMagSet(h, key, 1, 0), 0);
        EXPECT_TRUE(Same(before, dm));
        int v = kUntouched;
        EXPECT_EQ(KavriRipSetupMagGet(h, key, 1, &v), 0);
        EXPECT_EQ(v, kUntouched);
    }
}

TEST_F(SetupTest, TrackGetterTakesTheFirstBitOfTheGroup)
{
    const struct {
        DWORD density;
        int result, value;
    } cases[] = {{0x1 | 0x4, 1, 0}, {0x2 | 0x4, 1, 1}, {0x8, 0, 0}, {0, 0, 0}};
    // The lowest set bit decides: 0x5 reads as value 0 and 0x6 as value 1. A lone 0x8 matches no
    // value and is refused like an empty group.
    for (const auto &c : cases) {
        dm.dwMagTrackFormat[1] = (dm.dwMagTrackFormat[1] & ~0xFu) | c.density;
        int v = kUntouched;
        EXPECT_EQ(KavriRipSetupMagGet(h, 0, 2, &v), c.result) << "density 0x" << std::hex << c.density;
        EXPECT_EQ(v, c.result ? c.value : kUntouched);
    }
}

// ---- area rectangles ----

struct AreaPlace {
    // Where a call must land: kind 0 is the overlay and 1 the resin; side 1 is the front, and each
    // other number is the back.
    int kind;
    int side;
    // A function rather than a pointer, so the same place can be looked up both in the live record
    // and in a snapshot.
    RECTL *(*array)(DevMode &);
};

RECTL *OverlayFront(DevMode &d) { return d.rcOverlayFront; }
RECTL *OverlayBack(DevMode &d) { return d.rcOverlayBack; }
RECTL *ResinFront(DevMode &d) { return d.rcResinFront; }
RECTL *ResinBack(DevMode &d) { return d.rcResinBack; }

// Sides 0, 3 and -1 are listed to pin down that only 1 means the front.
const AreaPlace kAreaPlaces[] = {
    {0, 1, OverlayFront}, {0, 2, OverlayBack}, {0, 0, OverlayBack}, {0, 3, OverlayBack},
    {1, 1, ResinFront},   {1, 2, ResinBack},   {1, 0, ResinBack},   {1, -1, ResinBack},
};

TEST_F(SetupTest, AreaRectanglesGoToTheElementOfTheirKindSideAndNumber)
{
    for (const AreaPlace &p : kAreaPlaces) {
        // Areas 1 to 4 use the array element of the same number. Element 0 is left to the default
        // rectangles, and area 5 has no element.
        for (int area = 1; area <= 4; ++area) {
            SCOPED_TRACE(testing::Message() << "kind " << p.kind << " side " << p.side << " area " << area);
            dm = DefaultDevMode();
            DevMode before = Snapshot();
            ASSERT_EQ(KavriRipSetupAreaSet(h, p.kind, area, p.side, 10, 20, 30, 40), 1);
            // The call takes a position and a size, while the record keeps edges: 10 + 30 = 40 for
            // the right and 20 + 40 = 60 for the bottom. The getter below turns them back into a
            // size.
            EXPECT_EQ(p.array(dm)[area], (RECTL{10, 20, 40, 60}));
            int x = -1, y = -1, w = -1, ht = -1;
            EXPECT_EQ(KavriRipSetupAreaGet(h, p.kind, area, p.side, &x, &y, &w, &ht), 1);
            EXPECT_EQ(x, 10);
            EXPECT_EQ(y, 20);
            EXPECT_EQ(w, 30);
            EXPECT_EQ(ht, 40);
            // Restoring the one element that should have changed lets the whole record be compared
            // with the snapshot.
            p.array(dm)[area] = p.array(before)[area];
            EXPECT_TRUE(Same(before, dm)) << "another element changed";

            // A non-empty rectangle goes in first, so that the zeroes after the delete must come
            // from the delete.
            p.array(dm)[area] = RECTL{1, 2, 3, 4};
            EXPECT_EQ(KavriRipSetupAreaDelete(h, p.kind, area, p.side), 1);
            EXPECT_EQ(p.array(dm)[area], (RECTL{0, 0, 0, 0}));
        }
    }
}

TEST_F(SetupTest, AreaNumbersOutsideOneToFiveAreRefused)
{
    for (int kind : {0, 1}) {
        for (int area : {0, 6, -1}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " area " << area);
            DevMode before = Snapshot();
            EXPECT_EQ(KavriRipSetupAreaSet(h, kind, area, 1, 1, 2, 3, 4), 0);
            EXPECT_EQ(KavriRipSetupAreaDelete(h, kind, area, 1), 0);
            EXPECT_TRUE(Same(before, dm));
            int x = -1, y = -1, w = -1, ht = -1;
            EXPECT_EQ(KavriRipSetupAreaGet(h, kind, area, 1, &x, &y, &w, &ht), 0);
            // The AND is -1 only if all four outputs still hold -1, so one check shows that none
            // was written.
            EXPECT_EQ(x & y & w & ht, -1);
        }
    }
}

TEST_F(SetupTest, OtherAreaKindsAreAcceptedAndIgnored)
{
    for (int kind : {2, -1, 100}) {
        // Area numbers 0 and 6 succeed here although kinds 0 and 1 refuse them: an unknown kind is
        // passed over before the area number counts. A getter result of 1 therefore does not mean
        // that the outputs were filled.
        for (int area : {1, 0, 6}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " area " << area);
            DevMode before = Snapshot();
            EXPECT_EQ(KavriRipSetupAreaSet(h, kind, area, 1, 1, 2, 3, 4), 1);
            EXPECT_EQ(KavriRipSetupAreaDelete(h, kind, area, 1), 1);
            EXPECT_TRUE(Same(before, dm));
            int x = -1, y = -1, w = -1, ht = -1;
            EXPECT_EQ(KavriRipSetupAreaGet(h, kind, area, 1, &x, &y, &w, &ht), 1);
            EXPECT_EQ(x & y & w & ht, -1);
        }
    }
}

TEST_F(SetupTest, AreaFiveIsKeptApartFromTheSettings)
{
    const struct {
        // Each place gets its own x, so a mix-up between kinds or sides shows in the value read
        // back.
        int kind, side, x;
    } places[] = {{0, 1, 100}, {0, 2, 200}, {1, 1, 300}, {1, 3, 400}};
    DevMode before = Snapshot();
    for (const auto &p : places)
        ASSERT_EQ(KavriRipSetupAreaSet(h, p.kind, 5, p.side, p.x, 7, 50, 60), 1);
    // The rectangle arrays end at element 4, so writing area 5 into them would damage the
    // neighbouring members. It has to live outside the record.
    EXPECT_TRUE(Same(before, dm)) << "area 5 reached a setting";
    for (const auto &p : places) {
        SCOPED_TRACE(testing::Message() << "kind " << p.kind << " side " << p.side);
        int x = -1, y = -1, w = -1, ht = -1;
        EXPECT_EQ(KavriRipSetupAreaGet(h, p.kind, 5, p.side, &x, &y, &w, &ht), 1);
        EXPECT_EQ(x, p.x);
        EXPECT_EQ(y, 7);
        EXPECT_EQ(w, 50);
        EXPECT_EQ(ht, 60);
    }
    // The back is any side but 1, for area 5 as for the others.
    int x = -1, y, w, ht;
    EXPECT_EQ(KavriRipSetupAreaGet(h, 1, 5, 0, &x, &y, &w, &ht), 1);
    // Stored with side 3 and read with side 0: both reach the same back rectangle.
    EXPECT_EQ(x, 400);

    EXPECT_EQ(KavriRipSetupAreaDelete(h, 0, 5, 2), 1);
    EXPECT_EQ(KavriRipSetupAreaGet(h, 0, 5, 2, &x, &y, &w, &ht), 1);
    // The OR is zero only if all four are zero. Reading a deleted area 5 still succeeds and gives
    // an empty rectangle.
    EXPECT_EQ(x | y | w | ht, 0);
    EXPECT_EQ(KavriRipSetupAreaGet(h, 0, 5, 1, &x, &y, &w, &ht), 1);
    EXPECT_EQ(x, 100) << "deleting the back removed the front";
    EXPECT_TRUE(Same(before, dm));
}

TEST(SetupRect, SetRectEmptyZeroesAllFourMembers)
{
    // No member starts at zero, so each zero afterwards was written by the call.
    RECTL r = {-1, 2, 3, 4};
    EXPECT_EQ(OemSetRectEmpty(&r), 1);
    EXPECT_EQ(r, (RECTL{0, 0, 0, 0}));
}

// ---- default rectangles ----

constexpr RECTL kEmpty = {0, 0, 0, 0};
// Fills elements before a call. It differs from kEmpty, so an element that was cleared can be told
// from one that was left alone.
constexpr RECTL kUser = {5, 6, 7, 8};

// The default card: 540 x 859 tenths of a millimetre at 300 dpi is W = 637, L = 1014 pixels.
struct MarkCase {
    // One mark setting and the rectangle it must give. In marks, 0x20 is Certiseal and 0x10
    // Lumiseal; the corners are 0x40 upper left, 0x80 upper right, 0x100 lower left and 0x200
    // lower right.
    SHORT orientation;
    DWORD marks; // dwFeatureFlags2
    RECTL rect;
};

// Rectangles are in portrait coordinates even for a landscape card, so the corners turn with it:
// landscape upper left lies at the portrait upper right. A Lumiseal is 272 pixels square, which
// puts its far edges at 637 - 272 = 365 and 1014 - 272 = 742. Where two corners are set, the left
// one wins in the portrait cases and the higher bit in the landscape ones.
const MarkCase kMarkCases[] = {
    // portrait, Certiseal
    {1, 0x20 | 0x80, {318, 0, 637, 295}},
    {1, 0x20 | 0x200, {318, 765, 637, 1014}},
    {1, 0x20 | 0x40, {0, 0, 319, 295}},
    {1, 0x20 | 0x100, {0, 765, 319, 1014}},
    // portrait, Lumiseal
    {1, 0x10 | 0x80, {365, 0, 637, 272}},
    {1, 0x10 | 0x200, {365, 742, 637, 1014}},
    {1, 0x10 | 0x40, {0, 0, 272, 272}},
    {1, 0x10 | 0x100, {0, 742, 272, 1014}},
    // landscape, Certiseal
    {2, 0x20 | 0x40, {388, 0, 637, 319}},
    {2, 0x20 | 0x80, {388, 695, 637, 1014}},
    {2, 0x20 | 0x100, {0, 0, 249, 319}},
    {2, 0x20 | 0x200, {0, 695, 249, 1014}},
    // landscape, Lumiseal
    {2, 0x10 | 0x40, {365, 0, 637, 272}},
    {2, 0x10 | 0x80, {365, 742, 637, 1014}},
    {2, 0x10 | 0x100, {0, 0, 272, 272}},
    {2, 0x10 | 0x200, {0, 742, 272, 1014}},
    // no kind bit means Certiseal; any orientation but 1 is landscape
    {1, 0x40, {0, 0, 319, 295}},
    {0, 0x20 | 0x40, {388, 0, 637, 319}},
    // several corners: the last one tested wins
    {1, 0x20 | 0x80 | 0x40, {0, 0, 319, 295}},
    {1, 0x20 | 0x100 | 0x200, {0, 765, 319, 1014}},
    {2, 0x20 | 0x40 | 0x200, {0, 695, 249, 1014}},
    {2, 0x10 | 0x80 | 0x100, {0, 0, 272, 272}},
    // no corner, no rectangle
    {1, 0x30, kEmpty},
};

TEST_F(SetupTest, MarkRectanglesOfTheDefaultCard)
{
    for (const MarkCase &c : kMarkCases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " marks 0x" << std::hex << c.marks);
        // Each case starts from a fresh record, so rectangles and flags of the previous one cannot
        // carry over.
        dm = DefaultDevMode();
        dm.dmOrientation = c.orientation;
        dm.dwFeatureFlags2 = c.marks;
        dm.dwPrintAreaFlags = 0x10000; // undefined area, nothing omitted
        for (RECTL &r : dm.rcOverlayFront)
            r = kUser;
        // The last argument picks the side, 1 for the front. The result goes to element 0 and the
        // other four are emptied, so rectangles the user had there are lost.
        EXPECT_EQ(DlgPAreaSetDefaultRect(nullptr, &dm, 1), 1);
        EXPECT_EQ(dm.rcOverlayFront[0], c.rect);
        for (int i = 1; i < 5; ++i)
            EXPECT_EQ(dm.rcOverlayFront[i], kEmpty) << i;
    }
}

// An omitted region for one side. The side selects both the array written and the flag bits read:
// the back's bits are the front's shifted left by eight, as 0x20000 is to 0x2000000.
struct RegionCase {
    BOOL front;
    DWORD areaFlags;
    SHORT paperWidth;
    RECTL rect;
};

// Regions are placed from the right edge of the card, the chip from W - 343 to W - 213 and the
// stripe from W - 225 to W - 30. At W = 220 the chip runs from -123 to 7 and is cut to 0 to 7; at
// W = 100 both edges are negative and become 0, leaving no width.
const RegionCase kRegionCases[] = {
    {1, 0x10000 | 0x20000, 540, {294, 106, 424, 260}}, // smart chip
    {1, 0x10000 | 0x40000, 540, {412, 0, 607, 1014}},  // magnetic stripe
    {1, 0x10000 | 0x80000, 540, {283, 0, 412, 1014}},  // signature area
    {0, 0x1000000 | 0x2000000, 540, {294, 106, 424, 260}},
    {0, 0x1000000 | 0x4000000, 540, {412, 0, 607, 1014}},
    {0, 0x1000000 | 0x8000000, 540, {283, 0, 412, 1014}},
    {1, 0x20000 | 0x40000 | 0x80000, 540, {294, 106, 424, 260}}, // the first region set decides
    {1, 0x40000 | 0x80000, 540, {412, 0, 607, 1014}},
    {1, 0x4000 | 0x20000, 540, kEmpty},             // full card: nothing omitted
    {1, 0x8000 | 0x40000, 540, kEmpty},             // defined area: nothing omitted
    {0, 0x400000 | 0x2000000, 540, kEmpty},
    {0, 0x20000 | 0x40000, 540, kEmpty},            // front bits do not count for the back
    {1, 0x2000000, 540, kEmpty},                    // nor back bits for the front
    // a narrow card: edges below 0 become 0 (W = 100 and W = 220)
    {1, 0x20000, 85, {0, 106, 0, 260}},
    {1, 0x40000, 85, {0, 0, 70, 1014}},
    {1, 0x20000, 187, {0, 106, 7, 260}},
};

TEST_F(SetupTest, OmittedRegionRectanglesOfTheDefaultCard)
{
    for (const RegionCase &c : kRegionCases) {
        SCOPED_TRACE(testing::Message() << (c.front ? "front" : "back") << " flags 0x" << std::hex << c.areaFlags);
        dm = DefaultDevMode();
        // Only the width varies, so the vertical edges stay the same in every row. Pixels are
        // tenths of a millimetre * 300 / 254, rounded down: 85 gives 100 and 187 gives 220.
        dm.dmPaperWidth = c.paperWidth;
        dm.dwPrintAreaFlags = c.areaFlags;
        RECTL *rects = c.front ? dm.rcOverlayFront : dm.rcOverlayBack;
        RECTL *other = c.front ? dm.rcOverlayBack : dm.rcOverlayFront;
        // Both sides are filled, because the side not asked for must keep its rectangles and not
        // merely end up empty.
        for (int i = 0; i < 5; ++i)
            rects[i] = other[i] = kUser;
        EXPECT_EQ(DlgPAreaSetDefaultRect(nullptr, &dm, c.front), 1);
        EXPECT_EQ(rects[0], c.rect);
        for (int i = 1; i < 5; ++i)
            EXPECT_EQ(rects[i], kEmpty) << i;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(other[i], kUser) << "other side, element " << i;
    }
}

TEST_F(SetupTest, AnOmittedRegionReplacesTheMark)
{
    // An upper left Certiseal is set together with an omitted magnetic stripe. Both want element
    // 0, and the stripe's rectangle is the one that stays.
    dm.dwFeatureFlags2 = 0x20 | 0x40;
    dm.dwPrintAreaFlags = 0x10000 | 0x40000;
    EXPECT_EQ(DlgPAreaSetDefaultRect(nullptr, &dm, 1), 1);
    EXPECT_EQ(dm.rcOverlayFront[0], (RECTL{412, 0, 607, 1014}));
}

TEST_F(SetupTest, TheBackNeverGetsAMark)
{
    dm.dwFeatureFlags2 = 0x3F0; // every corner and both kinds
    // The back's undefined area with no region omitted, so only a mark could have filled element
    // 0.
    dm.dwPrintAreaFlags = 0x1000000;
    EXPECT_EQ(DlgPAreaSetDefaultRect(nullptr, &dm, 0), 1);
    for (const RECTL &r : dm.rcOverlayBack)
        EXPECT_EQ(r, kEmpty);

    // Through the back print-area key: the omitted region, not a mark.
    ASSERT_EQ(KavriRipSetupSet(h, 90, 21), 1);
    // Value 21, the upper right Lumiseal, has just given the front its mark. The copy shows that
    // setting the back key afterwards does not work out the front again or clear it.
    RECTL mark = dm.rcOverlayFront[0];
    ASSERT_EQ(KavriRipSetupSet(h, 91, 15), 1);
    EXPECT_EQ(dm.rcOverlayBack[0], (RECTL{283, 0, 412, 1014}));
    EXPECT_EQ(dm.rcOverlayFront[0], mark);
}

} // namespace
