/*
 * Setting access by key.  Every key is a row of one of the tables below;
 * the functions only find the row and apply its kind of encoding.
 */
#include "rip/api/setup.h"

#include <cstring>

#include "rip/core/device.h"
#include "rip/core/pdev.h"

/* Resin index of the current ribbon (-1 when it has none); from the ribbon catalogue. */
extern "C" LONG OemRibbonsGetResinIndex(const DevMode *pdm);

namespace {

/* A field of the DevMode: its offset and storage width (2 or 4 bytes). */
struct Field {
    size_t offset;
    size_t width;
};

#define FIELD(name) Field{offsetof(DevMode, name), sizeof(static_cast<DevMode *>(nullptr)->name)}

/* Reads a field, sign-extending 16-bit storage. */
LONG FieldGet(const DevMode *pdm, Field f)
{
    const BYTE *p = reinterpret_cast<const BYTE *>(pdm) + f.offset;
    if (f.width == sizeof(SHORT)) {
        SHORT s;
        std::memcpy(&s, p, sizeof s);
        return s;
    }
    LONG l;
    std::memcpy(&l, p, sizeof l);
    return l;
}

/* Writes a field; 16-bit storage keeps the low 16 bits. */
void FieldPut(DevMode *pdm, Field f, LONG value)
{
    BYTE *p = reinterpret_cast<BYTE *>(pdm) + f.offset;
    if (f.width == sizeof(SHORT)) {
        SHORT s = static_cast<SHORT>(static_cast<DWORD>(value) & 0xFFFFu);
        std::memcpy(p, &s, sizeof s);
        return;
    }
    std::memcpy(p, &value, sizeof value);
}

/* ---- the key tables ---- */

/* The setting value is the index of its stored code. */
struct EnumKey {
    unsigned key;
    Field field;
    unsigned count;
    LONG codes[11];
};

constexpr EnumKey kEnumKeys[] = {
    {eKR_page_size, FIELD(lCardSize), 5, {1, 0, -1, -2, -3}},
    {eKR_orientation, FIELD(dmOrientation), 2, {1, 2}},
    {eKR_ribbon_type, FIELD(lRibbonType), 11, {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, -2}},
    {eKR_color_matching, FIELD(dwColorMatching), 3, {0, 1, 2}},
    {eKR_resin_dither, FIELD(dwResinDither), 2, {0, 1}},
    {eKR_encoding_mode, FIELD(dwEncodingMode), 4, {0, 3, 2, 1}},
};

/* On/off: the bits under `mask` become `on` or `off`; the getter says on when they equal `on`. */
struct SwitchKey {
    unsigned key;
    Field field;
    DWORD mask;
    DWORD on;
    DWORD off;
    bool anyNonZeroIsOn; /* else only the value 1 means on */
};

constexpr SwitchKey kSwitchKeys[] = {
    {eKR_print_both_sides, FIELD(dmDuplex), 0xFFFF, 2, 1, false},
    {eKR_split_ribbon, FIELD(dwFeatureFlags), 0x4, 0x4, 0, false},
    {eKR_rotate_front_180, FIELD(dwPageFlags), 0x100, 0x100, 0, false},
    {eKR_rotate_back_180, FIELD(dwPageFlags), 0x40000000, 0x40000000, 0, false},
    {eKR_disable_printing, FIELD(dwFeatureFlags), 0x40, 0x40, 0, false},
    {eKR_shift_data_left, FIELD(dwFeatureFlags), 0x10, 0x10, 0, true},
    {eKR_kpanel_only_front, FIELD(dwPrintAreaFlags), 0x100, 0x100, 0, true},
    {eKR_kpanel_only_back, FIELD(dwPrintAreaFlags), 0x200, 0x200, 0, true},
};

/* Plain numbers, stored without a range test in the field's own width. */
struct NumberKey {
    unsigned key;
    Field field;
};

constexpr NumberKey kNumberKeys[] = {
    {eKR_sharpness, FIELD(sSharpness)},
    {eKR_contrast, FIELD(colorData.sContrast)},
    {eKR_gamma, FIELD(colorData.sGamma)},
    {eKR_yellow_balance, FIELD(colorData.sYellowBalance)},
    {eKR_magenta_balance, FIELD(colorData.sMagentaBalance)},
    {eKR_cyan_balance, FIELD(colorData.sCyanBalance)},
    {eKR_dye_sub_intensity, FIELD(sDyeSubIntensity)},
    {eKR_overlay_heat, FIELD(lOverlayHeat)},
    {eKR_offset_vertical, FIELD(lOffsetVertical)},
    {eKR_offset_horizontal, FIELD(lOffsetHorizontal)},
};

/* Resin heat of the current ribbon: element r of `low` for resin index 0..3, r - 4 of `high` for 4..7. */
struct ResinHeatKey {
    unsigned key;
    size_t lowOffset;
    size_t highOffset;
};

constexpr ResinHeatKey kResinHeatKeys[] = {
    {eKR_resin_heat_front, offsetof(DevMode, lResinHeatFront), offsetof(DevMode, lHeatFront2)},
    {eKR_resin_heat_back, offsetof(DevMode, lResinHeatBack), offsetof(DevMode, lHeatBack2)},
};

/* One bit per value 1..3, possibly in different words; value 0 is the empty group. */
struct GroupBit {
    Field field;
    DWORD bit;
};

struct BitGroupKey {
    unsigned key;
    GroupBit bits[3];    /* bits[v - 1] stands for value v */
    unsigned order[3];   /* values in the order the getter tests them */
};

constexpr BitGroupKey kBitGroupKeys[] = {
    {eKR_coercivity,
     {{FIELD(dwFeatureFlags), 0x80}, {FIELD(dwFeatureFlags2), 0x20000}, {FIELD(dwFeatureFlags2), 0x1000}},
     {1, 2, 3}},
    {eKR_kpanel_area_front,
     {{FIELD(dwPrintAreaFlags), 0x4}, {FIELD(dwPrintAreaFlags), 0x8}, {FIELD(dwPrintAreaFlags), 0x10}},
     {1, 3, 2}},
    {eKR_kpanel_area_back,
     {{FIELD(dwPrintAreaFlags), 0x20}, {FIELD(dwPrintAreaFlags), 0x40}, {FIELD(dwPrintAreaFlags), 0x80}},
     {1, 3, 2}},
};

/* The print-area bits of one side. */
struct PrintAreaSide {
    unsigned key;
    BOOL bFront;
    DWORD fullCard, defined, undefined;
    DWORD omit[3]; /* smart chip, magnetic stripe, signature area */
    DWORD print, overlay;
    DWORD pageOverlay;  /* the side's overlay bit in dwPageFlags */
    DWORD featureClear; /* cleared in dwFeatureFlags by every set */
    DWORD markClear;    /* mark kind and corner bits of dwFeatureFlags2 (front only) */
    unsigned lastValue;
};

constexpr PrintAreaSide kPrintAreaSides[] = {
    {eKR_print_area_front, TRUE, 0x4000, 0x8000, 0x10000, {0x20000, 0x40000, 0x80000},
     0x100000, 0x200000, 0x400, 0x80000, 0x3F0, eKR_print_area_visual_security_lower_right_lumiseal},
    {eKR_print_area_back, FALSE, 0x400000, 0x800000, 0x1000000, {0x2000000, 0x4000000, 0x8000000},
     0x10000000, 0x20000000, 0x20000000, 0x100000, 0, eKR_print_area_omit_signature_area_print_only},
};

/* Print-area values 0..17 come in threes: print and overlay, overlay only, print only. */
struct PrintMode {
    bool print;
    bool overlay;
};
constexpr PrintMode kPrintModes[3] = {{true, true}, {false, true}, {true, false}};

/* Front marks, values 18..25: two values per corner, Certiseal then Lumiseal. */
constexpr unsigned kFirstMarkValue = eKR_print_area_visual_security_upper_left_certiseal;
constexpr DWORD kMarkCorners[4] = {0x40, 0x80, 0x100, 0x200}; /* upper left, upper right, lower left, lower right */
constexpr DWORD kMarkCertiseal = 0x20;
constexpr DWORD kMarkLumiseal = 0x10;

template <class Row, size_t N>
const Row *FindKey(const Row (&rows)[N], unsigned key)
{
    for (const Row &row : rows)
        if (row.key == key)
            return &row;
    return nullptr;
}

/* The device of a handle when it carries its validity marks, else null. */
PDEV *HandlePdev(HKAVRIRIP h)
{
    PDEV *pdev = h ? static_cast<PDEV *>(h->dhpdev) : nullptr;
    if (!pdev || pdev->pSelf != pdev || pdev->pSelf2 != pdev || pdev->dwSignature != PDEV_SIGNATURE)
        return nullptr;
    return pdev;
}

DevMode *HandleDevMode(HKAVRIRIP h)
{
    PDEV *pdev = HandlePdev(h);
    return pdev ? &pdev->devmode : nullptr;
}

/* ---- one getter and setter per kind of key ---- */

int EnumSet(DevMode *pdm, const EnumKey &k, unsigned value)
{
    if (value >= k.count)
        return 0;
    FieldPut(pdm, k.field, k.codes[value]);
    return 1;
}

int EnumGet(const DevMode *pdm, const EnumKey &k, int *value)
{
    LONG code = FieldGet(pdm, k.field);
    for (unsigned v = 0; v < k.count; ++v) {
        if (k.codes[v] == code) {
            *value = static_cast<int>(v);
            return 1;
        }
    }
    return 0;
}

int SwitchSet(DevMode *pdm, const SwitchKey &k, unsigned value)
{
    bool on = k.anyNonZeroIsOn ? value != 0 : value == 1;
    DWORD word = static_cast<DWORD>(FieldGet(pdm, k.field));
    FieldPut(pdm, k.field, static_cast<LONG>((word & ~k.mask) | (on ? k.on : k.off)));
    return 1;
}

int SwitchGet(const DevMode *pdm, const SwitchKey &k, int *value)
{
    *value = (static_cast<DWORD>(FieldGet(pdm, k.field)) & k.mask) == k.on ? 1 : 0;
    return 1;
}

/* The heat element of the current ribbon's resin, or nothing for a ribbon without resin. */
bool ResinHeatField(const DevMode *pdm, const ResinHeatKey &k, Field *f)
{
    LONG r = OemRibbonsGetResinIndex(pdm);
    if (r >= 0 && r <= 3)
        *f = Field{k.lowOffset + static_cast<size_t>(r) * sizeof(LONG), sizeof(LONG)};
    else if (r >= 4 && r <= 7)
        *f = Field{k.highOffset + static_cast<size_t>(r - 4) * sizeof(LONG), sizeof(LONG)};
    else
        return false;
    return true;
}

bool GroupBitSet(const DevMode *pdm, const GroupBit &b)
{
    return (static_cast<DWORD>(FieldGet(pdm, b.field)) & b.bit) != 0;
}

void GroupBitPut(DevMode *pdm, const GroupBit &b, bool on)
{
    DWORD word = static_cast<DWORD>(FieldGet(pdm, b.field));
    FieldPut(pdm, b.field, static_cast<LONG>(on ? word | b.bit : word & ~b.bit));
}

int BitGroupSet(DevMode *pdm, const BitGroupKey &k, unsigned value)
{
    for (const GroupBit &b : k.bits)
        GroupBitPut(pdm, b, false);
    if (value < 1 || value > 3)
        return 0;
    GroupBitPut(pdm, k.bits[value - 1], true);
    return 1;
}

int BitGroupGet(const DevMode *pdm, const BitGroupKey &k, int *value)
{
    for (unsigned v : k.order) {
        if (GroupBitSet(pdm, k.bits[v - 1])) {
            *value = static_cast<int>(v);
            return 1;
        }
    }
    return 0;
}

/* Area bits of region r: 0 full card, 1 defined, 2 undefined, 3..5 undefined with an omitted region. */
DWORD RegionBits(const PrintAreaSide &s, unsigned r)
{
    const DWORD kinds[3] = {s.fullCard, s.defined, s.undefined};
    return r < 3 ? kinds[r] : s.undefined | s.omit[r - 3];
}

int PrintAreaSet(DevMode *pdm, const PrintAreaSide &s, unsigned value)
{
    DWORD sideBits = s.fullCard | s.defined | s.undefined | s.omit[0] | s.omit[1] | s.omit[2] | s.print | s.overlay;
    pdm->dwPrintAreaFlags &= ~sideBits;
    pdm->dwPageFlags &= ~s.pageOverlay;
    pdm->dwFeatureFlags &= ~s.featureClear;
    pdm->dwFeatureFlags2 &= ~s.markClear;
    if (value > s.lastValue)
        return 0;

    bool defaults;
    if (value < kFirstMarkValue) {
        unsigned region = value / 3;
        const PrintMode &mode = kPrintModes[value % 3];
        pdm->dwPrintAreaFlags |= RegionBits(s, region);
        if (mode.print)
            pdm->dwPrintAreaFlags |= s.print;
        if (mode.overlay) {
            pdm->dwPrintAreaFlags |= s.overlay;
            pdm->dwPageFlags |= s.pageOverlay;
        }
        defaults = region >= 3;
    } else {
        unsigned mark = value - kFirstMarkValue;
        pdm->dwPrintAreaFlags |= s.undefined;
        pdm->dwFeatureFlags2 |= kMarkCorners[mark / 2] | (mark % 2 ? kMarkLumiseal : kMarkCertiseal);
        defaults = true;
    }
    if (defaults)
        DlgPAreaSetDefaultRect(nullptr, pdm, s.bFront);
    return 1;
}

/* The print/overlay triple of a region starting at `first`, or false when neither is set. */
bool PrintModeValue(const DevMode *pdm, const PrintAreaSide &s, unsigned first, int *value)
{
    bool print = (pdm->dwPrintAreaFlags & s.print) != 0;
    bool overlay = (pdm->dwPrintAreaFlags & s.overlay) != 0 && (pdm->dwPageFlags & s.pageOverlay) != 0;
    for (unsigned m = 0; m < 3; ++m) {
        if ((!kPrintModes[m].print || print) && (!kPrintModes[m].overlay || overlay)) {
            *value = static_cast<int>(first + m);
            return true;
        }
    }
    return false;
}

int PrintAreaGet(const DevMode *pdm, const PrintAreaSide &s, int *value)
{
    DWORD flags = pdm->dwPrintAreaFlags;
    /* Regions with their own bits first, then marks, and the bare undefined area last. */
    constexpr unsigned kRegionOrder[] = {0, 1, 3, 4, 5};
    for (unsigned r : kRegionOrder) {
        DWORD bits = RegionBits(s, r);
        if ((flags & bits) == bits)
            return PrintModeValue(pdm, s, r * 3, value);
    }
    if (!(flags & s.undefined))
        return 0;
    if (s.markClear) {
        for (unsigned c = 0; c < 4; ++c) {
            if (!(pdm->dwFeatureFlags2 & kMarkCorners[c]))
                continue;
            unsigned first = kFirstMarkValue + 2 * c;
            if (pdm->dwFeatureFlags2 & kMarkCertiseal) {
                *value = static_cast<int>(first);
                return 1;
            }
            if (pdm->dwFeatureFlags2 & kMarkLumiseal) {
                *value = static_cast<int>(first + 1);
                return 1;
            }
            return 0;
        }
    }
    return PrintModeValue(pdm, s, 2 * 3, value);
}

/* Numeric keys name one field; a resin heat key's field follows the ribbon's resin index. */
enum NumericLookup { kNotNumeric, kFieldFound, kFieldRefused };

NumericLookup NumericField(const DevMode *pdm, unsigned key, Field *f)
{
    if (const NumberKey *k = FindKey(kNumberKeys, key)) {
        *f = k->field;
        return kFieldFound;
    }
    if (const ResinHeatKey *k = FindKey(kResinHeatKeys, key))
        return ResinHeatField(pdm, *k, f) ? kFieldFound : kFieldRefused;
    return kNotNumeric;
}

} // namespace

extern "C" int KavriRipSetupSet(HKAVRIRIP h, unsigned key, unsigned value)
{
    DevMode *pdm = HandleDevMode(h);
    if (!pdm)
        return 0;
    if (const EnumKey *k = FindKey(kEnumKeys, key)) {
        if (!EnumSet(pdm, *k, value))
            return 0;
        /* The card size chooses the form now, so the paper size the print-area rectangles
           are drawn on follows it; the device's geometry follows at the next surface. */
        if (key == eKR_page_size)
            OemPDEVUpdateCardSize(HandlePdev(h));
        return 1;
    }
    if (const SwitchKey *k = FindKey(kSwitchKeys, key))
        return SwitchSet(pdm, *k, value);
    Field f;
    switch (NumericField(pdm, key, &f)) {
    case kFieldFound:
        FieldPut(pdm, f, static_cast<LONG>(value));
        return 1;
    case kFieldRefused:
        return 0;
    case kNotNumeric:
        break;
    }
    if (const BitGroupKey *k = FindKey(kBitGroupKeys, key))
        return BitGroupSet(pdm, *k, value);
    if (const PrintAreaSide *k = FindKey(kPrintAreaSides, key))
        return PrintAreaSet(pdm, *k, value);
    return 0;
}

extern "C" int KavriRipSetupGet(HKAVRIRIP h, unsigned key, int *value)
{
    DevMode *pdm = HandleDevMode(h);
    if (!pdm || !value)
        return 0;
    if (const EnumKey *k = FindKey(kEnumKeys, key))
        return EnumGet(pdm, *k, value);
    if (const SwitchKey *k = FindKey(kSwitchKeys, key))
        return SwitchGet(pdm, *k, value);
    Field f;
    switch (NumericField(pdm, key, &f)) {
    case kFieldFound:
        *value = FieldGet(pdm, f);
        return 1;
    case kFieldRefused:
        return 0;
    case kNotNumeric:
        break;
    }
    if (const BitGroupKey *k = FindKey(kBitGroupKeys, key))
        return BitGroupGet(pdm, *k, value);
    if (const PrintAreaSide *k = FindKey(kPrintAreaSides, key))
        return PrintAreaGet(pdm, *k, value);
    return 0;
}

/* ---- magnetic-track formats and area rectangles ---- */

namespace {

/* One bit group of a track word per key; value v is bits[v]. */
struct MagGroup {
    DWORD mask;
    DWORD bits[3];
};

constexpr MagGroup kMagGroups[] = {
    {0xF, {0x1, 0x2, 0x4}},                         /* bit density: 75, 128, 210 bpi */
    {0x70000, {0x10000, 0x20000, 0x40000}},         /* character size: 5, 7, 8 bits */
    {0x7000000, {0x1000000, 0x2000000, 0x4000000}}, /* ASCII offset: null, space, zero */
    {0x700, {0x100, 0x200, 0x400}},                 /* LRC: none, even, odd */
    {0x700000, {0x100000, 0x200000, 0x400000}},     /* parity: none, even, odd */
};
constexpr unsigned kMagKeys = sizeof kMagGroups / sizeof kMagGroups[0];
constexpr int kMagTracks = 3;

/* The rectangle of an area, or null with *result the answer for a kind to ignore (1) or a bad area (0). */
RECTL *AreaRect(PDEV *pdev, int kind, int area, int side, int *result)
{
    if (kind != eKR_area_overlay && kind != eKR_area_resin) {
        *result = 1;
        return nullptr;
    }
    if (area < 1 || area > 5) {
        *result = 0;
        return nullptr;
    }
    bool front = side == 1;
    if (area == 5)
        return &pdev->pipe.rcArea5[kind][front ? 0 : 1];
    DevMode &dm = pdev->devmode;
    RECTL *rects = kind == eKR_area_overlay ? (front ? dm.rcOverlayFront : dm.rcOverlayBack)
                                            : (front ? dm.rcResinFront : dm.rcResinBack);
    return &rects[area];
}

/* Width and height arithmetic wraps like the 32-bit fields it works on. */
LONG Add32(LONG a, LONG b) { return static_cast<LONG>(static_cast<DWORD>(a) + static_cast<DWORD>(b)); }
LONG Sub32(LONG a, LONG b) { return static_cast<LONG>(static_cast<DWORD>(a) - static_cast<DWORD>(b)); }

/* A card coordinate: 0, the card width W or the card length L, plus an offset. */
enum class Base : BYTE { Zero, W, L };
struct Coord {
    Base base;
    LONG offset;
};

LONG CoordValue(Coord c, LONG w, LONG l)
{
    return (c.base == Base::W ? w : c.base == Base::L ? l : 0) + c.offset;
}

constexpr Coord Z(LONG v) { return {Base::Zero, v}; }
constexpr Coord W(LONG v) { return {Base::W, v}; }
constexpr Coord L(LONG v) { return {Base::L, v}; }

/* A mark corner's rectangles {left, top, right, bottom}, Certiseal and Lumiseal. */
struct MarkRect {
    DWORD corner;
    Coord certiseal[4];
    Coord lumiseal[4];
};

/* In the order the corners are tested; a later corner overwrites an earlier one. */
constexpr MarkRect kPortraitMarks[] = {
    {0x80, {W(-319), Z(0), W(0), Z(295)}, {W(-272), Z(0), W(0), Z(272)}},      /* upper right */
    {0x200, {W(-319), L(-249), W(0), L(0)}, {W(-272), L(-272), W(0), L(0)}},   /* lower right */
    {0x40, {Z(0), Z(0), Z(319), Z(295)}, {Z(0), Z(0), Z(272), Z(272)}},        /* upper left */
    {0x100, {Z(0), L(-249), Z(319), L(0)}, {Z(0), L(-272), Z(272), L(0)}},     /* lower left */
};
constexpr MarkRect kLandscapeMarks[] = {
    {0x40, {W(-249), Z(0), W(0), Z(319)}, {W(-272), Z(0), W(0), Z(272)}},      /* upper left */
    {0x80, {W(-249), L(-319), W(0), L(0)}, {W(-272), L(-272), W(0), L(0)}},    /* upper right */
    {0x100, {Z(0), Z(0), Z(249), Z(319)}, {Z(0), Z(0), Z(272), Z(272)}},       /* lower left */
    {0x200, {Z(0), L(-319), Z(249), L(0)}, {Z(0), L(-272), Z(272), L(0)}},     /* lower right */
};

/* An omitted region: its right edge lies `inset` in from W, its left edge `width` further. */
struct OmitRegion {
    LONG inset;
    LONG width;
    Coord top;
    Coord bottom;
};

/* In the order of PrintAreaSide::omit: smart chip, magnetic stripe, signature area. */
constexpr OmitRegion kOmitRegions[] = {
    {213, 130, Z(106), Z(260)},
    {30, 195, Z(0), L(0)},
    {225, 129, Z(0), L(0)},
};

void PutRect(RECTL *prc, const Coord (&c)[4], LONG w, LONG l)
{
    prc->left = CoordValue(c[0], w, l);
    prc->top = CoordValue(c[1], w, l);
    prc->right = CoordValue(c[2], w, l);
    prc->bottom = CoordValue(c[3], w, l);
}

} // namespace

extern "C" int KavriRipSetupMagSet(HKAVRIRIP h, unsigned key, int track, int value)
{
    DevMode *pdm = HandleDevMode(h);
    if (!pdm || key >= kMagKeys)
        return 0;
    const MagGroup &g = kMagGroups[key];
    DWORD *word = track >= 1 && track <= kMagTracks ? &pdm->dwMagTrackFormat[track - 1] : nullptr;
    if (word)
        *word &= ~g.mask;
    if (value < 0 || value > 2)
        return 0;
    if (word)
        *word |= g.bits[value];
    return 1;
}

extern "C" int KavriRipSetupMagGet(HKAVRIRIP h, unsigned key, int track, int *value)
{
    DevMode *pdm = HandleDevMode(h);
    if (!pdm || !value || key >= kMagKeys || track < 1 || track > kMagTracks)
        return 0;
    DWORD word = pdm->dwMagTrackFormat[track - 1];
    for (int v = 0; v < 3; ++v) {
        if (word & kMagGroups[key].bits[v]) {
            *value = v;
            return 1;
        }
    }
    return 0;
}

extern "C" int KavriRipSetupAreaSet(HKAVRIRIP h, int kind, int area, int side, int x, int y, int width, int height)
{
    PDEV *pdev = HandlePdev(h);
    if (!pdev)
        return 0;
    int result;
    RECTL *prc = AreaRect(pdev, kind, area, side, &result);
    if (!prc)
        return result;
    prc->left = x;
    prc->top = y;
    prc->right = Add32(x, width);
    prc->bottom = Add32(y, height);
    return 1;
}

extern "C" int KavriRipSetupAreaGet(HKAVRIRIP h, int kind, int area, int side, int *x, int *y, int *width, int *height)
{
    PDEV *pdev = HandlePdev(h);
    if (!pdev)
        return 0;
    int result;
    RECTL *prc = AreaRect(pdev, kind, area, side, &result);
    if (!prc)
        return result;
    if (!x || !y || !width || !height)
        return 0;
    *x = prc->left;
    *y = prc->top;
    *width = Sub32(prc->right, prc->left);
    *height = Sub32(prc->bottom, prc->top);
    return 1;
}

extern "C" int KavriRipSetupAreaDelete(HKAVRIRIP h, int kind, int area, int side)
{
    PDEV *pdev = HandlePdev(h);
    if (!pdev)
        return 0;
    int result;
    RECTL *prc = AreaRect(pdev, kind, area, side, &result);
    if (!prc)
        return result;
    return OemSetRectEmpty(prc);
}

extern "C" BOOL OemSetRectEmpty(RECTL *prc)
{
    prc->left = prc->top = prc->right = prc->bottom = 0;
    return TRUE;
}

extern "C" BOOL DlgPAreaSetDefaultRect(HANDLE /* hWnd */, DevMode *pdm, BOOL bFront)
{
    const PrintAreaSide &side = kPrintAreaSides[bFront ? 0 : 1];
    RECTL *rects = bFront ? pdm->rcOverlayFront : pdm->rcOverlayBack;
    for (size_t i = 0; i < sizeof pdm->rcOverlayFront / sizeof pdm->rcOverlayFront[0]; ++i)
        OemSetRectEmpty(&rects[i]);

    LONG w = pdm->dmPaperWidth * pdm->dmPrintQuality / 254;
    LONG l = pdm->dmPaperLength * pdm->dmYResolution / 254;

    if (bFront) {
        DWORD marks = pdm->dwFeatureFlags2;
        bool lumiseal = (marks & kMarkLumiseal) != 0;
        const MarkRect *table = pdm->dmOrientation != 1 ? kLandscapeMarks : kPortraitMarks;
        for (size_t i = 0; i < 4; ++i) {
            if (marks & table[i].corner)
                PutRect(&rects[0], lumiseal ? table[i].lumiseal : table[i].certiseal, w, l);
        }
    }

    DWORD flags = pdm->dwPrintAreaFlags;
    if (!(flags & (side.fullCard | side.defined))) {
        for (size_t i = 0; i < 3; ++i) {
            if (!(flags & side.omit[i]))
                continue;
            const OmitRegion &region = kOmitRegions[i];
            LONG right = w - region.inset;
            if (right < 0)
                right = 0;
            LONG left = right - region.width;
            rects[0].left = left < 0 ? 0 : left;
            rects[0].right = right;
            rects[0].top = CoordValue(region.top, w, l);
            rects[0].bottom = CoordValue(region.bottom, w, l);
            break;
        }
    }
    return TRUE;
}
