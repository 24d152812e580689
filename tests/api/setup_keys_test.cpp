// General settings by key: stored codes, bits, widths and refusals.
#include "setup_fixture.h"

#include "rip/api/kavririp.h"

namespace {

// Drives the key-based setters and getters against one device record and checks three things after
// each call: the return value, the stored field and the rest of the record. Tables of cases feed
// loops that set a key, read it back and compare whole-record snapshots, so an unexpected write
// shows up even in a field no row names. The fixture's dm refers to the device's own settings, so
// edits made directly to it are what the getters see. This constant fills the output variable
// beforehand, which proves that a failing getter leaves it alone.
constexpr int kUntouched = 0x5A5A5A5A;

// ---- enumerated keys ----

struct EnumCase {
    unsigned key;
    unsigned value;
    // The code expected in the record, which often differs from the key's value: key 0 stores 1
    // minus the value, so 4 becomes -3, and key 70 stores 3 for value 1 and 1 for value 3.
    LONG stored;
    // A function rather than a member pointer, because the fields differ in type and each reader
    // widens its own to LONG.
    LONG (*field)(const DevMode &);
};

LONG CardSize(const DevMode &d) { return d.lCardSize; }
LONG Orientation(const DevMode &d) { return d.dmOrientation; }
LONG Ribbon(const DevMode &d) { return d.lRibbonType; }
LONG Matching(const DevMode &d) { return static_cast<LONG>(d.dwColorMatching); }
LONG Dither(const DevMode &d) { return static_cast<LONG>(d.dwResinDither); }
LONG Encoding(const DevMode &d) { return static_cast<LONG>(d.dwEncodingMode); }

const EnumCase kEnumCases[] = {
    {0, 0, 1, CardSize},   {0, 1, 0, CardSize},   {0, 2, -1, CardSize},  {0, 3, -2, CardSize},
    {0, 4, -3, CardSize},  {1, 0, 1, Orientation}, {1, 1, 2, Orientation}, {10, 0, 0, Ribbon},
    {10, 7, 7, Ribbon},    {10, 8, 8, Ribbon},    {10, 9, -1, Ribbon},   {10, 10, -2, Ribbon},
    {11, 0, 0, Matching},  {11, 2, 2, Matching},  {12, 1, 1, Dither},    {70, 0, 0, Encoding},
    {70, 1, 3, Encoding},  {70, 2, 2, Encoding},  {70, 3, 1, Encoding},
};

TEST_F(SetupTest, EnumeratedKeysStoreTheirCodesAndReadBack)
{
    for (const EnumCase &c : kEnumCases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " value " << c.value);
        // dm is a reference, so this resets the device's own record and no row inherits what an
        // earlier one stored.
        dm = DefaultDevMode();
        dm.lCardSize = 7; // not a code of key 0, so the write is seen
        ASSERT_EQ(KavriRipSetupSet(h, c.key, c.value), 1);
        EXPECT_EQ(c.field(dm), c.stored);
        int v = kUntouched;
        EXPECT_EQ(KavriRipSetupGet(h, c.key, &v), 1);
        // The getter must translate the stored code back to the key's value: for key 10, value 9
        // is stored as -1 and has to come out as 9 again.
        EXPECT_EQ(v, static_cast<int>(c.value));
    }
}

TEST_F(SetupTest, EnumeratedKeysRefuseValuesOutOfTheirList)
{
    // Besides the first value past each list, two rows pass stored codes as if they were values:
    // 0xFFFFFFFF is -1, which key 0 stores for value 2, and 0xFFFFFFFE is -2, which key 10 stores
    // for value 10. The setter must accept only values, not codes.
    const struct {
        unsigned key, value;
    } refused[] = {{0, 5}, {0, 0xFFFFFFFFu}, {1, 2}, {10, 11}, {10, 0xFFFFFFFEu}, {11, 3}, {12, 2}, {70, 4}};
    for (const auto &c : refused) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " value " << c.value);
        DevMode before = Snapshot();
        EXPECT_EQ(KavriRipSetupSet(h, c.key, c.value), 0);
        // Compares every byte of the record, so a refusal may not leave even a partial write
        // behind.
        EXPECT_TRUE(Same(before, dm));
    }
}

TEST_F(SetupTest, StoredCodeOutsideTheListFailsTheGetter)
{
    // The codes are written straight into the record because the setter refuses to produce them.
    // Ribbon 9 is a value of key 10 but not a code, since that value is stored as -1; a getter
    // that returned the field unchanged would pass it through.
    const struct {
        unsigned key;
        void (*store)(DevMode &);
    } cases[] = {
        {0, [](DevMode &d) { d.lCardSize = 2; }},
        {1, [](DevMode &d) { d.dmOrientation = 0; }},
        {10, [](DevMode &d) { d.lRibbonType = 9; }},
        {11, [](DevMode &d) { d.dwColorMatching = 3; }}, // the default: colour transform inside the RIP
        {70, [](DevMode &d) { d.dwEncodingMode = 4; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key);
        dm = DefaultDevMode();
        c.store(dm);
        int v = kUntouched;
        EXPECT_EQ(KavriRipSetupGet(h, c.key, &v), 0);
        EXPECT_EQ(v, kUntouched);
    }
}

// Uses the public calls from enable to disable instead of the fixture, because the surface size is
// only known once a surface is made. The orientation must be set before that step.
TEST(SetupSurface, LandscapeMakesTheLineSurfaceAColumn)
{
    HKAVRIRIP h = KavriRipEnable(L"KT450cx", [](unsigned char *, unsigned long n, void *) { return n; }, nullptr);
    ASSERT_NE(h, nullptr);
    // Orientation takes only 0 and 1. The refused call must not stop the valid one that follows.
    EXPECT_EQ(KavriRipSetupSet(h, 1, 2), 0);
    ASSERT_EQ(KavriRipSetupSet(h, 1, 1), 1);
    ASSERT_EQ(KavriRipCreateSurface(h), 1);
    PDEV *pdev = static_cast<PDEV *>(h->dhpdev);
    EXPECT_EQ(h->sizlBitmap.cx, 1);
    // The line runs down the bitmap, one pixel wide, and its length is the printable width of the
    // card. A printable rectangle of (2, 2, 636, 1013) would give 634.
    EXPECT_EQ(h->sizlBitmap.cy, pdev->rcPrintablePx.right - pdev->rcPrintablePx.left);
    // The surface goes first, while the device behind the handle still exists; the handle itself
    // stays usable until the disable call.
    KavriRipDeleteSurface(h);
    KavriRipDisable(h);
}

// ---- on/off keys ----

struct SwitchCase {
    unsigned key;
    unsigned value;
    bool on;
};

// Where each on/off key keeps its state, and what "on" looks like there.
struct SwitchPlace {
    unsigned key;
    // A pointer to member lets one loop reach whichever flag word holds the switch.
    DWORD DevMode::*word; // null for dmDuplex
    DWORD bit;
};

// Several switches share a word: 14, 17 and 72 sit in dwFeatureFlags, 15 and 16 in dwPageFlags,
// 122 and 123 in dwPrintAreaFlags. A setter that assigned the whole word would therefore disturb
// another key.
const SwitchPlace kSwitchPlaces[] = {
    {13, nullptr, 0},
    {14, &DevMode::dwFeatureFlags, 0x4},
    {15, &DevMode::dwPageFlags, 0x100},
    {16, &DevMode::dwPageFlags, 0x40000000},
    {17, &DevMode::dwFeatureFlags, 0x40},
    {72, &DevMode::dwFeatureFlags, 0x10},
    {122, &DevMode::dwPrintAreaFlags, 0x100},
    {123, &DevMode::dwPrintAreaFlags, 0x200},
};

// First family: only 1 is on; second family (72, 122, 123): any non-zero value is on.
const SwitchCase kSwitchCases[] = {
    {13, 1, true},  {13, 2, false}, {13, 0, false},  {14, 1, true},  {14, 2, false}, {15, 1, true},
    {15, 7, false}, {16, 1, true},  {16, 0, false},  {17, 1, true},  {17, 2, false}, {72, 2, true},
    {72, 0, false}, {72, 1, true},  {122, 5, true},  {122, 0, false}, {123, 0xFFFFFFFFu, true},
    {123, 0, false},
};

TEST_F(SetupTest, OnOffKeysSetOnlyTheirBit)
{
    for (const SwitchCase &c : kSwitchCases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " value " << c.value);
        const SwitchPlace *place = nullptr;
        for (const SwitchPlace &p : kSwitchPlaces)
            if (p.key == c.key)
                place = &p;
        // Stops the test if a case row has no matching place row, as the pointer is dereferenced
        // below.
        ASSERT_NE(place, nullptr);
        // Each case runs from all bits clear and from all bits set. Starting clear catches a
        // missing set or a stray one, starting full a missing clear or a stray one.
        for (bool startOn : {false, true}) {
            dm = DefaultDevMode();
            if (place->word)
                dm.*place->word = startOn ? 0xFFFFFFFFu : 0;
            else
                dm.dmDuplex = startOn ? 2 : 1;
            DevMode before = Snapshot();
            ASSERT_EQ(KavriRipSetupSet(h, c.key, c.value), 1);
            int v = kUntouched;
            EXPECT_EQ(KavriRipSetupGet(h, c.key, &v), 1);
            EXPECT_EQ(v, c.on ? 1 : 0);
            if (place->word) {
                EXPECT_EQ((dm.*place->word & place->bit) != 0, c.on);
                // The other 31 bits of the word must be as they were in the snapshot.
                EXPECT_EQ(dm.*place->word & ~place->bit, before.*place->word & ~place->bit);
                // Puts the one word that may change back to its old value, so that the byte
                // comparison below covers the rest of the record. It has to come after the checks
                // on the word itself.
                dm.*place->word = before.*place->word;
            } else {
                EXPECT_EQ(dm.dmDuplex, c.on ? 2 : 1);
                dm.dmDuplex = before.dmDuplex;
            }
            EXPECT_TRUE(Same(before, dm)) << "another field changed";
        }
    }
}

// Unlike the enumerated keys, this getter does not fail on a code the setter never stores: 0 and 3
// read as off with result 1.
TEST_F(SetupTest, TwoSidedReadsOnOnlyForDuplexTwo)
{
    const struct {
        SHORT duplex;
        int value;
    } cases[] = {{1, 0}, {2, 1}, {3, 0}, {0, 0}};
    for (const auto &c : cases) {
        dm.dmDuplex = c.duplex;
        int v = kUntouched;
        EXPECT_EQ(KavriRipSetupGet(h, 13, &v), 1);
        EXPECT_EQ(v, c.value) << "dmDuplex " << c.duplex;
    }
}

// ---- numeric keys ----

struct NumberCase {
    unsigned key;
    unsigned value;
    // Serves for both the field and the getter, since numeric keys have no translation, only a
    // loss of the bits that do not fit.
    int readBack;
    LONG (*field)(const DevMode &);
};

LONG Sharpness(const DevMode &d) { return d.sSharpness; }
LONG Contrast(const DevMode &d) { return d.colorData.sContrast; }
LONG Gamma(const DevMode &d) { return d.colorData.sGamma; }
LONG Yellow(const DevMode &d) { return d.colorData.sYellowBalance; }
LONG Magenta(const DevMode &d) { return d.colorData.sMagentaBalance; }
LONG Cyan(const DevMode &d) { return d.colorData.sCyanBalance; }
LONG Intensity(const DevMode &d) { return d.sDyeSubIntensity; }
LONG OverlayHeat(const DevMode &d) { return d.lOverlayHeat; }
LONG OffsetV(const DevMode &d) { return d.lOffsetVertical; }
LONG OffsetH(const DevMode &d) { return d.lOffsetHorizontal; }

// Keys 30 to 36 keep the low 16 bits as a signed number: 0x12345 becomes 0x2345, 65535 becomes -1
// and 40000 becomes -25536. Keys 39, 50 and 51 keep 32 bits, so 65535 stays 65535. Negative
// settings arrive as wrapped unsigned values and must regain their sign.
const NumberCase kNumberCases[] = {
    {30, 0x12345, 0x2345, Sharpness},
    {30, 256, 256, Sharpness},
    {31, 65535, -1, Contrast},
    {32, static_cast<unsigned>(-50), -50, Gamma},
    {33, 40000, 40000 - 65536, Yellow},
    {34, 7, 7, Magenta},
    {35, 0, 0, Cyan},
    {36, static_cast<unsigned>(-30), -30, Intensity},
    {36, 1000, 1000, Intensity},
    {39, static_cast<unsigned>(-99), -99, OverlayHeat},
    {39, 65535, 65535, OverlayHeat},
    {50, 100000, 100000, OffsetV},
    {51, static_cast<unsigned>(-100000), -100000, OffsetH},
};

TEST_F(SetupTest, NumericKeysKeepTheirStorageWidth)
{
    for (const NumberCase &c : kNumberCases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " value " << c.value);
        dm = DefaultDevMode();
        ASSERT_EQ(KavriRipSetupSet(h, c.key, c.value), 1);
        EXPECT_EQ(c.field(dm), c.readBack);
        int v = kUntouched;
        EXPECT_EQ(KavriRipSetupGet(h, c.key, &v), 1);
        EXPECT_EQ(v, c.readBack);
    }
}

// The upper halves of both values are 0xFFFF, so a 32-bit store into a 16-bit field would spill
// into the bytes next to it.
TEST_F(SetupTest, SixteenBitKeysLeaveTheirNeighboursAlone)
{
    DevMode before = Snapshot();
    ASSERT_EQ(KavriRipSetupSet(h, 31, 0xFFFFFFFFu), 1);
    ASSERT_EQ(KavriRipSetupSet(h, 30, 0xFFFF0001u), 1);
    EXPECT_EQ(dm.colorData.sContrast, -1);
    EXPECT_EQ(dm.sSharpness, 1);
    // With the two intended changes undone, any difference left over is a write outside the
    // fields.
    dm.colorData.sContrast = before.colorData.sContrast;
    dm.sSharpness = before.sSharpness;
    EXPECT_TRUE(Same(before, dm));
}

// ---- resin heat of the current ribbon ----

struct HeatCase {
    unsigned ribbonValue; // key 10 value
    unsigned key;
    // Returns a pointer because the test reads the element, restores it and later writes to it
    // directly.
    LONG *(*element)(DevMode &);
};

// The ribbon picks the array index and the key picks the side, 37 front and 38 back. Ribbon values
// 0, 9 and 10 share index 2, while 3, 5 and 6 use 0, 1 and 3.
const HeatCase kHeatCases[] = {
    {0, 37, [](DevMode &d) { return &d.lResinHeatFront[2]; }},  // YMCKO
    {3, 37, [](DevMode &d) { return &d.lResinHeatFront[0]; }},  // K standard
    {5, 37, [](DevMode &d) { return &d.lResinHeatFront[1]; }},  // coloured resin
    {6, 37, [](DevMode &d) { return &d.lResinHeatFront[3]; }},  // metallic resin
    {9, 37, [](DevMode &d) { return &d.lResinHeatFront[2]; }},  // YMCFKO
    {0, 38, [](DevMode &d) { return &d.lResinHeatBack[2]; }},
    {3, 38, [](DevMode &d) { return &d.lResinHeatBack[0]; }},
    {6, 38, [](DevMode &d) { return &d.lResinHeatBack[3]; }},
    {10, 38, [](DevMode &d) { return &d.lResinHeatBack[2]; }},  // YMCFKOK
};

TEST_F(SetupTest, ResinHeatFollowsTheRibbonsResinIndex)
{
    for (const HeatCase &c : kHeatCases) {
        SCOPED_TRACE(testing::Message() << "ribbon " << c.ribbonValue << " key " << c.key);
        dm = DefaultDevMode();
        ASSERT_EQ(KavriRipSetupSet(h, 10, c.ribbonValue), 1);
        // Taken after the ribbon is set, so that only the heat setter's own write can count as a
        // difference.
        DevMode before = Snapshot();
        ASSERT_EQ(KavriRipSetupSet(h, c.key, 5), 1);
        EXPECT_EQ(*c.element(dm), 5);
        *c.element(dm) = *c.element(before);
        EXPECT_TRUE(Same(before, dm)) << "another element changed";
        *c.element(dm) = -42;
        // The -42 was stored directly, so this checks that the getter finds the same element by
        // itself and keeps the sign, not merely that it agrees with the setter.
        int v = kUntouched;
        EXPECT_EQ(KavriRipSetupGet(h, c.key, &v), 1);
        EXPECT_EQ(v, -42);
    }
}

// With no resin index for the ribbon there is no element to use, so setter and getter both fail
// and neither writes anything.
TEST_F(SetupTest, ResinHeatIsRefusedOnARibbonWithoutResin)
{
    ASSERT_EQ(KavriRipSetupSet(h, 10, 8), 1); // BO
    for (unsigned key : {37u, 38u}) {
        DevMode before = Snapshot();
        EXPECT_EQ(KavriRipSetupSet(h, key, 5), 0);
        EXPECT_TRUE(Same(before, dm));
        int v = kUntouched;
        EXPECT_EQ(KavriRipSetupGet(h, key, &v), 0);
        EXPECT_EQ(v, kUntouched);
    }
}

// ---- bit-group keys ----

struct GroupState {
    // The three fields hold only the masked group bits. Key 71 spreads its choices over the first
    // two, while keys 120 and 121 share the third as 0x1C and 0xE0.
    DWORD featureFlags;  // dwFeatureFlags & 0x80
    DWORD featureFlags2; // dwFeatureFlags2 & 0x21000
    DWORD printArea;     // dwPrintAreaFlags & 0xFC
};

struct GroupCase {
    unsigned key;
    unsigned value;
    // Expected from the setter and the getter alike: a refused value leaves the group empty, and
    // an empty group has nothing to read back.
    int result;
    GroupState after;
};

// Every case starts with every bit of all three groups set.
const GroupCase kGroupCases[] = {
    {71, 0, 0, {0, 0, 0xFC}},
    {71, 1, 1, {0x80, 0, 0xFC}},
    {71, 2, 1, {0, 0x20000, 0xFC}},
    {71, 3, 1, {0, 0x1000, 0xFC}},
    {71, 4, 0, {0, 0, 0xFC}},
    {120, 0, 0, {0x80, 0x21000, 0xE0}},
    {120, 1, 1, {0x80, 0x21000, 0xE4}},
    {120, 2, 1, {0x80, 0x21000, 0xE8}},
    {120, 3, 1, {0x80, 0x21000, 0xF0}},
    {120, 0xFFFFFFFFu, 0, {0x80, 0x21000, 0xE0}},
    {121, 0, 0, {0x80, 0x21000, 0x1C}},
    {121, 1, 1, {0x80, 0x21000, 0x3C}},
    {121, 2, 1, {0x80, 0x21000, 0x5C}},
    {121, 3, 1, {0x80, 0x21000, 0x9C}},
    {121, 9, 0, {0x80, 0x21000, 0x1C}},
};

// A refused value is not harmless here, as the group is cleared before the value is looked at.
// From 0xFC, key 120 first leaves 0xE0; value 2 then adds 0x8 for 0xE8, while value 0 adds nothing
// and returns 0.
TEST_F(SetupTest, BitGroupKeysClearTheGroupThenSetOneBit)
{
    for (const GroupCase &c : kGroupCases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " value " << c.value);
        dm = DefaultDevMode();
        dm.dwFeatureFlags |= 0x80;
        dm.dwFeatureFlags2 |= 0x21000;
        dm.dwPrintAreaFlags |= 0xFC;
        DevMode before = Snapshot();
        EXPECT_EQ(KavriRipSetupSet(h, c.key, c.value), c.result);
        EXPECT_EQ(dm.dwFeatureFlags & 0x80, c.after.featureFlags);
        EXPECT_EQ(dm.dwFeatureFlags2 & 0x21000, c.after.featureFlags2);
        EXPECT_EQ(dm.dwPrintAreaFlags & 0xFC, c.after.printArea);
        // Masking out the group shows that the clearing step does not reach the neighbouring bits
        // of the same word.
        EXPECT_EQ(dm.dwFeatureFlags & ~0x80u, before.dwFeatureFlags & ~0x80u);
        EXPECT_EQ(dm.dwFeatureFlags2 & ~0x21000u, before.dwFeatureFlags2 & ~0x21000u);
        EXPECT_EQ(dm.dwPrintAreaFlags & ~0xFCu, before.dwPrintAreaFlags & ~0xFCu);
        int v = kUntouched;
        EXPECT_EQ(KavriRipSetupGet(h, c.key, &v), c.result);
        EXPECT_EQ(v, c.result ? static_cast<int>(c.value) : kUntouched);
    }
}

TEST_F(SetupTest, BitGroupGettersTestInTheirOwnOrder)
{
    // Rows with several bits set reveal the order of the tests. Key 71 looks at 0x80, then
    // 0x20000, then 0x1000. Key 120 looks at 0x4, then 0x10 before 0x8, so 0x18 reads as 3; key
    // 121 likewise takes 0x80 before 0x40.
    const struct {
        unsigned key;
        DWORD ff, ff2, pa;
        int value;
    } cases[] = {
        {71, 0x80, 0x21000, 0, 1},
        {71, 0, 0x21000, 0, 2},
        {120, 0, 0, 0x1C, 1},
        {120, 0, 0, 0x18, 3},
        {121, 0, 0, 0xE0, 1},
        {121, 0, 0, 0xC0, 3},
    };
    for (const auto &c : cases) {
        dm.dwFeatureFlags = c.ff;
        dm.dwFeatureFlags2 = c.ff2;
        dm.dwPrintAreaFlags = c.pa;
        int v = kUntouched;
        EXPECT_EQ(KavriRipSetupGet(h, c.key, &v), 1);
        EXPECT_EQ(v, c.value) << "key " << c.key;
    }
}

// ---- print-area keys ----

struct AreaCase {
    unsigned key;
    unsigned value;
    DWORD sideBits;  // the side's eight dwPrintAreaFlags bits afterwards
    // Set together with the side's own overlay bit, and cleared when the value asks for print only
    // or for a mark.
    DWORD pageBit;   // the side's overlay bit in dwPageFlags afterwards
    DWORD markBits;  // dwFeatureFlags2 & 0x3F0 afterwards
};

// Bits 14 to 21 belong to the front; the back has the same layout eight bits higher.
constexpr DWORD kFrontBits = 0x3FC000;
constexpr DWORD kBackBits = 0x3FC00000;

// Values 0 to 17 are six areas of three: value / 3 picks the area, and the remainder means print
// and overlay, overlay only, or print only. Value 16 is area 5 with remainder 1, hence 0x90000
// with the overlay bit 0x200000. From 18 on, front only, pairs step through the corner bits 0x40
// to 0x200, the even value taking 0x20 and the odd one 0x10.
const AreaCase kAreaCases[] = {
    {90, 0, 0x4000 | 0x100000 | 0x200000, 0x400, 0},
    {90, 1, 0x4000 | 0x200000, 0x400, 0},
    {90, 2, 0x4000 | 0x100000, 0, 0},
    {90, 3, 0x8000 | 0x100000 | 0x200000, 0x400, 0},
    {90, 4, 0x8000 | 0x200000, 0x400, 0},
    {90, 5, 0x8000 | 0x100000, 0, 0},
    {90, 6, 0x10000 | 0x100000 | 0x200000, 0x400, 0},
    {90, 8, 0x10000 | 0x100000, 0, 0},
    {90, 9, 0x30000 | 0x100000 | 0x200000, 0x400, 0},
    {90, 10, 0x30000 | 0x200000, 0x400, 0},
    {90, 12, 0x10000 | 0x40000 | 0x100000 | 0x200000, 0x400, 0},
    {90, 14, 0x50000 | 0x100000, 0, 0},
    {90, 16, 0x90000 | 0x200000, 0x400, 0},
    {90, 17, 0x90000 | 0x100000, 0, 0},
    {90, 18, 0x10000, 0, 0x40 | 0x20},
    {90, 19, 0x10000, 0, 0x40 | 0x10},
    {90, 20, 0x10000, 0, 0x80 | 0x20},
    {90, 21, 0x10000, 0, 0x80 | 0x10},
    {90, 22, 0x10000, 0, 0x100 | 0x20},
    {90, 23, 0x10000, 0, 0x100 | 0x10},
    {90, 24, 0x10000, 0, 0x200 | 0x20},
    {90, 25, 0x10000, 0, 0x200 | 0x10},
    {91, 0, 0x400000 | 0x10000000 | 0x20000000, 0x20000000, 0},
    {91, 1, 0x400000 | 0x20000000, 0x20000000, 0},
    {91, 2, 0x400000 | 0x10000000, 0, 0},
    {91, 5, 0x800000 | 0x10000000, 0, 0},
    {91, 7, 0x1000000 | 0x20000000, 0x20000000, 0},
    {91, 11, 0x3000000 | 0x10000000, 0, 0},
    {91, 13, 0x5000000 | 0x20000000, 0x20000000, 0},
    {91, 15, 0x9000000 | 0x10000000 | 0x20000000, 0x20000000, 0},
};

TEST_F(SetupTest, PrintAreaValuesSetExactlyTheirBits)
{
    for (const AreaCase &c : kAreaCases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " value " << c.value);
        bool front = c.key == 90;
        DWORD sideMask = front ? kFrontBits : kBackBits;
        DWORD pageMask = front ? 0x400 : 0x20000000;
        dm = DefaultDevMode();
        // Starting from all ones exposes any old bit the setter forgets to clear, and any bit
        // outside its groups that it clears by mistake.
        dm.dwPrintAreaFlags = 0xFFFFFFFF;
        dm.dwPageFlags = 0xFFFFFFFF;
        dm.dwFeatureFlags = 0xFFFFFFFF;
        dm.dwFeatureFlags2 = 0xFFFFFFFF;
        ASSERT_EQ(KavriRipSetupSet(h, c.key, c.value), 1);
        EXPECT_EQ(dm.dwPrintAreaFlags & sideMask, c.sideBits);
        // OR-ing the mask in fills the side's own bits, so the result is all ones only if every
        // bit outside the mask survived.
        EXPECT_EQ(dm.dwPrintAreaFlags | sideMask, 0xFFFFFFFFu) << "the other side changed";
        EXPECT_EQ(dm.dwPageFlags & pageMask, c.pageBit);
        EXPECT_EQ(dm.dwPageFlags | pageMask, 0xFFFFFFFFu);
        // Setting a print area also clears one bit of this word, 0x80000 for the front and
        // 0x100000 for the back, and nothing else in it.
        EXPECT_EQ(dm.dwFeatureFlags, ~(front ? 0x80000u : 0x100000u));
        if (front) {
            EXPECT_EQ(dm.dwFeatureFlags2 & 0x3F0, c.markBits);
            EXPECT_EQ(dm.dwFeatureFlags2 | 0x3F0, 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(dm.dwFeatureFlags2, 0xFFFFFFFFu) << "the back has no marks to clear";
        }
        int v = kUntouched;
        EXPECT_EQ(KavriRipSetupGet(h, c.key, &v), 1);
        EXPECT_EQ(v, static_cast<int>(c.value));
    }
}

TEST_F(SetupTest, EveryPrintAreaValueReadsBack)
{
    for (unsigned key : {90u, 91u}) {
        // The front's list is longer by the eight mark values, 18 to 25.
        unsigned last = key == 90 ? 25 : 17;
        for (unsigned value = 0; value <= last; ++value) {
            dm = DefaultDevMode();
            ASSERT_EQ(KavriRipSetupSet(h, key, value), 1);
            int v = kUntouched;
            EXPECT_EQ(KavriRipSetupGet(h, key, &v), 1);
            EXPECT_EQ(v, static_cast<int>(value)) << "key " << key;
        }
    }
}

TEST_F(SetupTest, PrintAreaValuesBeyondTheSidesListAreRefusedWithTheSideCleared)
{
    // 18 and 19 are valid for the front, so the back rows prove that each side has its own limit.
    const struct {
        unsigned key, value;
        DWORD sideMask;
    } cases[] = {{90, 26, kFrontBits}, {90, 0xFFFFFFFFu, kFrontBits}, {91, 18, kBackBits}, {91, 19, kBackBits}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " value " << c.value);
        dm = DefaultDevMode();
        // Fills the mark bits so that their clearing can be seen. A refused front value drops them
        // along with the side's bits, and a refused back value leaves them.
        dm.dwFeatureFlags2 = 0x3F0;
        EXPECT_EQ(KavriRipSetupSet(h, c.key, c.value), 0);
        EXPECT_EQ(dm.dwPrintAreaFlags & c.sideMask, 0u);
        EXPECT_EQ(dm.dwFeatureFlags2, c.key == 90 ? 0u : 0x3F0u);
        int v = kUntouched;
        EXPECT_EQ(KavriRipSetupGet(h, c.key, &v), 0);
        EXPECT_EQ(v, kUntouched);
    }
}

TEST_F(SetupTest, PrintAreaGetterFailsOnStatesTheSetterNeverMakes)
{
    // Overlay counts only when the side's bit and the page's bit are both set; with the page's
    // missing, 0x300000 falls back to print only, value 2. Of several marks the lowest corner bit
    // wins, then 0x20 before 0x10: 0x10 | 0x80 | 0x100 takes the second corner and the odd kind,
    // 18 + 2 + 1 = 21.
    const struct {
        unsigned key;
        DWORD area, page, ff2;
        int result, value;
    } cases[] = {
        {90, 0x4000, 0x400, 0, 0, 0},              // full card, neither print nor overlay
        {90, 0x4000 | 0x200000, 0, 0, 0, 0},       // overlay bit without the page's overlay bit
        {90, 0x4000 | 0x300000, 0, 0, 1, 2},       // ... reads as print only
        {90, 0x10000, 0, 0x40, 0, 0},              // corner without a mark kind
        {90, 0x10000, 0, 0x30 | 0x200, 1, 24},     // Certiseal is tested before Lumiseal
        {90, 0x10000, 0, 0x10 | 0x80 | 0x100, 1, 21}, // corners tested in order
        {90, 0x10000 | 0x100000, 0, 0x30, 1, 8},   // a kind without a corner: bare undefined area
        {90, 0, 0, 0, 0, 0},
        {91, 0x1000000 | 0x10000000, 0, 0x60, 1, 8}, // the back ignores marks
        {91, 0x1000000, 0, 0, 0, 0},
        {91, 0x5000000 | 0x20000000, 0x20000000, 0, 1, 13},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " area 0x" << std::hex << c.area);
        dm.dwPrintAreaFlags = c.area;
        dm.dwPageFlags = c.page;
        dm.dwFeatureFlags2 = c.ff2;
        int v = kUntouched;
        EXPECT_EQ(KavriRipSetupGet(h, c.key, &v), c.result);
        EXPECT_EQ(v, c.result ? c.value : kUntouched);
    }
}

TEST_F(SetupTest, OmittedRegionValuesWriteTheDefaultRectangle)
{
    // A rectangle unlike any default, so an element that was not written can be told from one that
    // was.
    const RECTL user = {1, 2, 3, 4};
    for (RECTL &r : dm.rcOverlayFront)
        r = user;
    for (RECTL &r : dm.rcOverlayBack)
        r = user;
    // Value 12 is the first of its area's three. The setter writes the default into element 0 and
    // zeroes the other four, on this side only.
    ASSERT_EQ(KavriRipSetupSet(h, 90, 12), 1);
    EXPECT_EQ(dm.rcOverlayFront[0], (RECTL{412, 0, 607, 1014}));
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(dm.rcOverlayFront[i], (RECTL{0, 0, 0, 0})) << i;
    for (const RECTL &r : dm.rcOverlayBack)
        EXPECT_EQ(r, user);

    ASSERT_EQ(KavriRipSetupSet(h, 91, 9), 1);
    EXPECT_EQ(dm.rcOverlayBack[0], (RECTL{294, 106, 424, 260}));

    // Values without a default rectangle leave the arrays alone.
    for (RECTL &r : dm.rcOverlayFront)
        r = user;
    // Value 7 belongs to the undefined area 0x10000, which has no default, so rectangles already
    // in the array survive.
    ASSERT_EQ(KavriRipSetupSet(h, 90, 7), 1);
    for (const RECTL &r : dm.rcOverlayFront)
        EXPECT_EQ(r, user);
}

TEST_F(SetupTest, MarkValuesWriteTheMarkRectangle)
{
    // The expected rectangle is the landscape one, so the orientation is set before the mark
    // value.
    ASSERT_EQ(KavriRipSetupSet(h, 1, 1), 1); // landscape
    ASSERT_EQ(KavriRipSetupSet(h, 90, 18), 1);
    EXPECT_EQ(dm.rcOverlayFront[0], (RECTL{388, 0, 637, 319}));
}

// ---- unknown keys and handles ----

TEST_F(SetupTest, KeysOutsideTheTablesAreRefusedByBoth)
{
    // Mostly the first number past or before a run of known keys. 0x8000000A is key 10 with the
    // top bit set, which would pass if the key were cut to fewer bits; 0xFFFFFFFF would be -1 if
    // it were taken as signed.
    for (unsigned key : {2u, 18u, 40u, 73u, 124u, 89u, 0xFFFFFFFFu, 0x8000000Au}) {
        SCOPED_TRACE(testing::Message() << "key " << key);
        DevMode before = Snapshot();
        EXPECT_EQ(KavriRipSetupSet(h, key, 1), 0);
        EXPECT_EQ(KavriRipSetupSet(h, key, 0), 0);
        EXPECT_TRUE(Same(before, dm));
        int v = kUntouched;
        EXPECT_EQ(KavriRipSetupGet(h, key, &v), 0);
        EXPECT_EQ(v, kUntouched);
    }
}

TEST_F(SetupTest, AHandleWithoutAValidDeviceIsRefused)
{
    int v = kUntouched;
    EXPECT_EQ(KavriRipSetupSet(nullptr, 0, 1), 0);
    EXPECT_EQ(KavriRipSetupGet(nullptr, 0, &v), 0);
    // A zeroed surface object is a non-null handle with no device behind it, a different case from
    // the null handle above.
    SURFOBJ empty{};
    EXPECT_EQ(KavriRipSetupSet(&empty, 0, 1), 0);
    // From here the handle leads to a device whose signature is wrong. The magnetic and area
    // setters must refuse it too, and the snapshot shows that none of the calls wrote to its
    // settings.
    pdev->dwSignature = 0;
    DevMode before = Snapshot();
    EXPECT_EQ(KavriRipSetupSet(h, 0, 1), 0);
    EXPECT_EQ(KavriRipSetupGet(h, 12, &v), 0);
    EXPECT_EQ(KavriRipSetupMagSet(h, 0, 1, 0), 0);
    EXPECT_EQ(KavriRipSetupAreaSet(h, 0, 1, 1, 1, 1, 1, 1), 0);
    EXPECT_TRUE(Same(before, dm));
    // Covers both getter calls above, the one with a null handle and the one with the invalid
    // device.
    EXPECT_EQ(v, kUntouched);
}

} // namespace
