/*
 * The DevMode settings record: defaults, the field-by-field merge of a
 * caller's record, and the fields derived from the others (card form,
 * resolution, colour-management method).
 */

#include "rip/core/devmode.h"

#include <string.h>

#include "rip/core/forms.h"
#include "rip/platform/platform.h"
#include "rip/ribbons/ribbons.h"

namespace {

// dmFields bits
constexpr DWORD DM_ORIENTATION = 0x1, DM_PAPERSIZE = 0x2, DM_PAPERLENGTH = 0x4, DM_PAPERWIDTH = 0x8;
constexpr DWORD DM_SCALE = 0x10, DM_COPIES = 0x100, DM_DEFAULTSOURCE = 0x200, DM_COLOR = 0x800;
constexpr DWORD DM_DUPLEX = 0x1000, DM_COLLATE = 0x8000, DM_FORMNAME = 0x10000, DM_ICMINTENT = 0x1000000;
// Tests compare against the whole mask, because a length without a width (or the reverse) does not
// describe a paper.
constexpr DWORD DM_PAPERDIMS = DM_PAPERLENGTH | DM_PAPERWIDTH;

// A merge takes a public field only when its bit is set here and in the caller's record. The
// scale, collate and paper dimension bits are absent; OemDevModeMergeForm admits the dimensions
// separately, while scale and collate keep their defaults in a record with this mask.
constexpr DWORD kDefaultFields = 0x05817F03;
constexpr WORD kDriverVersion = 0x0153;

// Paper codes above this name an entry of the printer's forms list (code - 257).
constexpr SHORT kPrinterPaperBase = 257;

// ---------------------------------------------------------------------------
// Merge rules: a field (or an array of equal fields) taken from the caller's
// record when its value lies within [lo, hi].  Unsigned fields are read as
// unsigned, so a negative caller value falls outside 0..n.

enum class Kind : uint8_t { I16, U16, I32, U32, Whole };

// Describes count values of one kind, the first at offset and the next ones stride bytes apart.
// The limits are 64-bit so that one comparison serves both signed and unsigned 32-bit fields.
struct Rule {
    uint16_t offset;
    Kind kind;
    uint8_t count;
    uint8_t stride;
    int64_t lo;
    int64_t hi;
};

#define FIELD(f, k, lo, hi) Rule{offsetof(DevMode, f), Kind::k, 1, 0, lo, hi}
// The element count comes from the array's type, and each element is judged on its own: a bad one
// keeps its old value while its neighbours are still taken.
#define ARRAY(f, k, lo, hi) \
    Rule{offsetof(DevMode, f), Kind::k, sizeof(DevMode::f) / sizeof(DevMode::f[0]), sizeof(DevMode::f[0]), lo, hi}
#define WHOLE(f) Rule{offsetof(DevMode, f), Kind::Whole, 1, 0, 0, 0}
// Expands to four rules, one per edge. Each walks the same edge through five rectangles by
// stepping sizeof(RECTL), since horizontal and vertical edges have different upper limits.
#define RECTS(f, lr, tb)                                                                   \
    Rule{offsetof(DevMode, f) + offsetof(RECTL, left), Kind::I32, 5, sizeof(RECTL), 0, lr},   \
        Rule{offsetof(DevMode, f) + offsetof(RECTL, top), Kind::I32, 5, sizeof(RECTL), 0, tb}, \
        Rule{offsetof(DevMode, f) + offsetof(RECTL, right), Kind::I32, 5, sizeof(RECTL), 0, lr}, \
        Rule{offsetof(DevMode, f) + offsetof(RECTL, bottom), Kind::I32, 5, sizeof(RECTL), 0, tb}

struct PublicRule {
    DWORD field; // dmFields bit that must be in the merge mask
    Rule rule;
};

constexpr PublicRule kPublicRules[] = {
    {DM_SCALE, FIELD(dmScale, I16, 1, 100)},
    {DM_COPIES, FIELD(dmCopies, I16, 1, 10000)},
    {DM_DEFAULTSOURCE, FIELD(dmDefaultSource, I16, 256, 256)},
    {DM_COLOR, FIELD(dmColor, I16, 1, 2)},
    {DM_DUPLEX, FIELD(dmDuplex, I16, 1, 3)},
    {DM_COLLATE, FIELD(dmCollate, I16, 0, 1)},
    {DM_ICMINTENT, FIELD(dmICMIntent, U32, 1, 4)},
};
constexpr PublicRule kOrientationRule = {DM_ORIENTATION, FIELD(dmOrientation, I16, 1, 2)};

// A range of 0..0, as for dwResolutionIndex, accepts only zero: a caller can reset such a field
// but not set it to something else. WHOLE entries are copied without a range check.
constexpr Rule kBlock1[] = {
    WHOLE(dwPageFlags),
    FIELD(lCardSize, I32, 0, 1),
    FIELD(lRibbonType, I32, 0, 9),
    FIELD(dwResolutionIndex, U32, 0, 0),
    FIELD(sDyeSubIntensity, I16, -99, 99),
    FIELD(dwLamSides, U32, 0, 3),
    FIELD(lLamType, I32, 0, 5),
    FIELD(wLamParamA1, U16, 11, 255),
    FIELD(wLamParamA2, U16, 11, 255),
    FIELD(wLamParamB1, U16, 0, 93),
    FIELD(wLamParamB2, U16, 0, 93),
    ARRAY(wMagTrackBpi, U16, 75, 210),
    FIELD(dwColorMatching, U32, 0, 3),
    FIELD(dwResinDither, U32, 0, 1),
};

constexpr Rule kBlock2[] = {
    FIELD(lOffsetVertical, I32, -100, 100),
    FIELD(lOffsetHorizontal, I32, -100, 100),
    FIELD(lClipMode, I32, 0, 0),
};

constexpr Rule kBlock3[] = {
    WHOLE(dwFeatureFlags),
    ARRAY(lResinHeatFront, I32, -99, 99),
    FIELD(dwEncodingMode, U32, 0, 3),
    Rule{offsetof(DevMode, rcReservedA), Kind::I32, 4, sizeof(LONG), 0, 0},
    FIELD(dwReservedB, U32, 0, 0),
    FIELD(dwPanelOption, U32, 0, 1),
    FIELD(wLamParamA3, U16, 11, 255),
    FIELD(wLamParamB3, U16, 0, 93),
    FIELD(dwReservedC, U32, 0, 0),
    ARRAY(lReservedD, I32, 0, 0),
    WHOLE(dwPrintAreaFlags),
};

constexpr Rule kBlock4[] = {
    FIELD(dwMagVerifyOption, U32, 1, 5),
    FIELD(lOffsetReserved, I32, -100, 100),
    FIELD(lOffsetExtra, I32, -100, 100),
    ARRAY(dwLamOption, U32, 0, 0),
    RECTS(rcOverlayFront, 825, 1200),
    RECTS(rcOverlayBack, 825, 1200),
    RECTS(rcResinFront, 825, 1200),
    RECTS(rcResinBack, 825, 1200),
    FIELD(dwReservedE, U32, 0, 0),
    FIELD(dwLamSelect, U32, 0, 0),
    ARRAY(lHeatFront2, I32, -99, 99),
};

constexpr Rule kBlock5[] = {
    FIELD(dwReservedF, U32, 0, 0),
    WHOLE(dwFeatureFlags2),
    FIELD(dwReservedG, U32, 0, 0),
    FIELD(wLamParamA4, U16, 11, 255),
    FIELD(wLamParamB4, U16, 0, 93),
    FIELD(dwReservedH, U32, 0, 1),
};

// Fields that only records of this version and later carry.
constexpr WORD kVersionBackHeats = 0x153;
// Kept apart from kBlock5 because a record of version 0x150 to 0x152 passes that block's version
// test but has no values of its own here.
constexpr Rule kBlock5Current[] = {
    ARRAY(lResinHeatBack, I32, -99, 99),
    ARRAY(lHeatBack2, I32, -99, 99),
    FIELD(lOverlayHeat, I32, -99, 99),
    FIELD(sSharpness, I16, -256, 256),
    FIELD(dwLamTypeCode, U32, 0, 5),
};

#undef FIELD
#undef ARRAY
#undef WHOLE
#undef RECTS

// Copying through memcpy avoids alignment and aliasing trouble with raw offsets. The kind decides
// how the bits are widened: 0xFFFFFFFF is -1 as I32 but 4294967295 as U32, which fails a range
// such as 0..3.
int64_t read_value(const BYTE *p, Kind kind)
{
    switch (kind) {
    case Kind::I16: { int16_t v; memcpy(&v, p, 2); return v; }
    case Kind::U16: { uint16_t v; memcpy(&v, p, 2); return v; }
    case Kind::I32: { int32_t v; memcpy(&v, p, 4); return v; }
    case Kind::U32:
    case Kind::Whole: { uint32_t v; memcpy(&v, p, 4); return v; }
    }
    return 0;
}

size_t width_of(Kind kind) { return kind == Kind::I16 || kind == Kind::U16 ? 2 : 4; }

// Values outside the range are skipped silently. With wMagTrackBpi at 210, 75, 210 and a caller's
// 75, 300, 210, the 300 exceeds the limit of 210, so the result is 75, 75, 210. Both records must
// be large enough for the rule's offsets; nothing is checked here.
void apply(DevMode *pdm, const DevMode *pdmIn, const Rule &r)
{
    auto *dst = reinterpret_cast<BYTE *>(pdm);
    auto *src = reinterpret_cast<const BYTE *>(pdmIn);
    for (unsigned i = 0; i < r.count; i++) {
        size_t off = r.offset + (size_t)i * r.stride;
        int64_t v = read_value(src + off, r.kind);
        if (r.kind == Kind::Whole || (v >= r.lo && v <= r.hi))
            memcpy(dst + off, src + off, width_of(r.kind));
    }
}

template <size_t N> void apply_all(DevMode *pdm, const DevMode *pdmIn, const Rule (&rules)[N])
{
    for (const Rule &r : rules)
        apply(pdm, pdmIn, r);
}

// Each group of a magnetic track format word must hold exactly one bit.
constexpr DWORD kMagTrackGroups[] = {0xF, 0x700, 0x70000, 0x700000, 0x7000000};

// Bits outside the five groups do not affect the answer. The default 0x02420204 passes, its groups
// being 0x4, 0x200, 0x20000, 0x400000 and 0x2000000.
bool mag_track_format_valid(DWORD w)
{
    for (DWORD mask : kMagTrackGroups) {
        DWORD g = w & mask;
        // g & (g - 1) removes the lowest set bit, so a remainder means more than one. A group
        // value of 3 leaves 2 and is refused; 4 leaves 0 and passes.
        if (g == 0 || (g & (g - 1)) != 0)
            return false;
    }
    return true;
}

// A text is taken when it is non-empty and terminated within its 64 characters.
void merge_text(WCHAR (&dst)[64], const WCHAR (&src)[64])
{
    if (src[0] == 0)
        return;
    // Counting can start at 1 because the first character is known to be non-zero. The longest
    // text accepted has 63 characters plus its terminator.
    size_t len = 1;
    while (len < 64 && src[len] != 0)
        len++;
    if (len == 64)
        return;
    // Clearing first supplies the terminator and removes the tail of a longer earlier text.
    memset(dst, 0, sizeof(dst));
    memcpy(dst, src, len * sizeof(WCHAR));
}

// The three track formats are judged separately, so one invalid word does not cost the caller the
// other two. The colour block has its own ranges and \"not set\" marks, which a Rule cannot
// express.
void merge_block1(DevMode *pdm, const DevMode *pdmIn)
{
    for (int i = 0; i < 3; i++)
        if (mag_track_format_valid(pdmIn->dwMagTrackFormat[i]))
            pdm->dwMagTrackFormat[i] = pdmIn->dwMagTrackFormat[i];
    OemColorKavriMergeData(&pdm->colorData, &pdmIn->colorData);
}

void merge_block3(DevMode *pdm, const DevMode *pdmIn)
{
    // The custom size only makes sense as a pair.
    DWORD w = pdmIn->dwCustomWidth, h = pdmIn->dwCustomHeight;
    // One value out of range refuses both. 54000 by 86000 is taken and 0 by 0 clears the pair,
    // while 54000 by 0 leaves the record's previous pair in place.
    if (w >= 25400 && w <= 69900 && h >= 76200 && h <= 101600) {
        pdm->dwCustomWidth = w;
        pdm->dwCustomHeight = h;
    } else if (w == 0 && h == 0) {
        pdm->dwCustomWidth = pdm->dwCustomHeight = 0;
    }
}

void merge_block5(DevMode *pdm, const DevMode *pdmIn)
{
    merge_text(pdm->szText1, pdmIn->szText1);
    merge_text(pdm->szText2, pdmIn->szText2);
    // The front heats copied below were already merged by blocks 3 and 4, so the back side
    // receives the caller's accepted values, not the defaults. This relies on the block order in
    // kPrivateBlocks.
    if (pdmIn->dmDriverVersion < kVersionBackHeats) {
        // Older records had one set of resin heats for both sides.
        memcpy(pdm->lResinHeatBack, pdm->lResinHeatFront, sizeof(pdm->lResinHeatBack));
        memcpy(pdm->lHeatBack2, pdm->lHeatFront2, sizeof(pdm->lHeatBack2));
    } else {
        apply_all(pdm, pdmIn, kBlock5Current);
    }
}

// One group of private fields with the oldest driver version and smallest private size that carry
// it. The optional special function handles fields that need more than a range check, and runs
// after the group's rules.
struct PrivateBlock {
    WORD minVersion;
    WORD minExtra;
    const Rule *rules;
    size_t count;
    void (*special)(DevMode *pdm, const DevMode *pdmIn);
};

#define BLOCK(v, e, rules, special) PrivateBlock{v, e, rules, sizeof(rules) / sizeof(rules[0]), special}
// Entries must stay in rising order of version and size, because the merge stops at the first one
// the caller's record does not reach. A record of version 0x130, for example, gets the first three
// blocks.
constexpr PrivateBlock kPrivateBlocks[] = {
    BLOCK(0x100, 312, kBlock1, merge_block1),
    BLOCK(0x110, 352, kBlock2, nullptr),
    BLOCK(0x120, 448, kBlock3, merge_block3),
    BLOCK(0x140, 832, kBlock4, nullptr),
    BLOCK(0x150, 1444, kBlock5, merge_block5),
};
#undef BLOCK

// ---------------------------------------------------------------------------
// Colour block: each value is taken when within its range or equal to its "not set" mark.

struct ColorRule {
    // The unset mark lies outside lo..hi, so \"not set\" cannot be confused with an adjustment of
    // 0.
    SHORT lo, hi, unset;
};
constexpr ColorRule kColorTableRule = {-256, 256, 511};
constexpr ColorRule kColorAdjustRule = {-50, 50, 255};
// KavriColorData is walked as a plain array of SHORTs: the first 12 values follow the table rule
// and the remaining 6 the adjust rule. The assertion below catches a change of its size, but not a
// reordering.
constexpr int kColorValues = sizeof(KavriColorData) / sizeof(SHORT);
constexpr int kColorTableValues = 12;
static_assert(kColorValues == 18);

const ColorRule &color_rule(int i) { return i < kColorTableValues ? kColorTableRule : kColorAdjustRule; }

// ---------------------------------------------------------------------------
// Resolution table: one entry.

struct Resolution {
    SHORT x, y;
};
constexpr Resolution kResolutions[] = {{300, 300}};

// ---------------------------------------------------------------------------
// Paper update.

enum class Way { None, GivenSize, PaperCode, FormNameStrict, FormNamePlatform, CardSize };

// 'ask_entry()' - Looks up entry index of list on the printer; TRUE when it names a printer form.
bool ask_entry(HANDLE hPrinter, DWORD list, LONG index, DevMode *pdm)
{
    DWORD count = 0;
    FORM_INFO_1 *forms = OemFormGetDatabase(hPrinter, &count, list);
    if (!forms)
        return false;
    // The index is checked before the entry's address is formed, with negative values refused
    // first so that the unsigned comparison is meaningful. On success the form goes into
    // pdm->formSel, and the list is freed either way.
    bool ok = index >= 0 && (DWORD)index < count && OemFormSupportedOnPrinter(hPrinter, &forms[index], FALSE, &pdm->formSel);
    GlobalFree(forms);
    return ok;
}

// 'platform_index()' - Index of the platform form with the record's form name, or -1.
LONG platform_index(HANDLE hPrinter, const WCHAR *name)
{
    DWORD count = 0;
    FORM_INFO_1 *forms = OemFormGetDatabase(hPrinter, &count, FORM_LIST_PLATFORM);
    if (!forms)
        return -1;
    LONG found = -1;
    // The first match ends the search, so a duplicate name resolves to the lowest index. A list
    // that cannot be read gives the same -1 as an unknown name.
    for (DWORD i = 0; i < count && found < 0; i++) {
        LPCWSTR n = OemFormGetName(&forms[i]);
        if (n && wcsncmp(n, name, FORM_NAME_CHARS) == 0)
            found = (LONG)i;
    }
    GlobalFree(forms);
    return found;
}

// Tries the ways of naming a form in order of priority: dimensions, paper code, form name, card
// size. A way that is absent or finds no form falls through to the next. The returned way tells
// OemDevModeUpdatePaperParams which fields still have to be brought into line; the name and card
// size ways already write dmPaperSize here.
Way choose_form(HANDLE hPrinter, DevMode *pdm)
{
    FormSelection &sel = pdm->formSel;

    if ((pdm->dmFields & DM_PAPERDIMS) == DM_PAPERDIMS && pdm->dmPaperLength > 0 && pdm->dmPaperWidth > 0) {
        // DEVMODE dimensions are in tenths of a millimetre and forms in thousandths, hence the
        // factor 100: 540 by 860 becomes 54000 by 86000.
        LONG w = pdm->dmPaperWidth * 100, l = pdm->dmPaperLength * 100;
        FORM_INFO_1 req = {0, 0, {w, l}, {0, 0, w, l}};
        if (OemFormSupportedOnPrinter(hPrinter, &req, FALSE, &sel))
            return Way::GivenSize;
    }

    if ((pdm->dmFields & DM_PAPERSIZE) && pdm->dmPaperSize != 0) {
        LONG c = pdm->dmPaperSize;
        // Code 257 is printer form 0 and 258 is form 1; below that, code 1 is platform form 0. A
        // negative code yields a negative index, which ask_entry refuses.
        bool printer = c >= kPrinterPaperBase;
        if (ask_entry(hPrinter, printer ? FORM_LIST_PRINTER : FORM_LIST_PLATFORM,
                      printer ? c - kPrinterPaperBase : c - 1, pdm))
            return Way::PaperCode;
    }

    if ((pdm->dmFields & DM_FORMNAME) && pdm->dmFormName[0] != 0) {
        // The request carries its own terminated copy of the name, right after the record.
        struct {
            FORM_INFO_1 rec;
            WCHAR name[FORM_NAME_CHARS + 1];
        } req = {};
        req.rec.Flags = FORM_FLAG_PRINTER;
        memcpy(req.name, pdm->dmFormName, sizeof(pdm->dmFormName));
        OemFormSetName(&req.rec, req.name);
        // The TRUE here sets this request apart from the other form queries, which pass FALSE. A
        // match counts as a printer form, so the physical size and printable area are set equal to
        // the form's own and the code becomes its index plus 257.
        if (OemFormSupportedOnPrinter(hPrinter, &req.rec, TRUE, &sel)) {
            sel.szlPhysical = sel.szlForm;
            sel.rcPrintable = sel.rcFormImageable;
            sel.dwFormFlags = 0;
            pdm->dmPaperSize = (SHORT)(sel.dwFormIndex + kPrinterPaperBase);
            return Way::FormNameStrict;
        }
        // A name that fails as a printer form may still be a platform form. Its code is the index
        // plus 1, the reverse of the c - 1 used for paper codes above.
        LONG i = platform_index(hPrinter, req.name);
        if (i >= 0 && ask_entry(hPrinter, FORM_LIST_PLATFORM, i, pdm)) {
            pdm->dmPaperSize = (SHORT)(i + 1);
            return Way::FormNamePlatform;
        }
    }

    // Card size: every value above 1 as an unsigned number (so every negative one) means the first form.
    LONG index = (DWORD)pdm->lCardSize > 1 ? 0 : pdm->lCardSize;
    if (ask_entry(hPrinter, FORM_LIST_PRINTER, index, pdm)) {
        pdm->dmPaperSize = (SHORT)(index + kPrinterPaperBase);
        return Way::CardSize;
    }
    return Way::None;
}

// Converts thousandths of a millimetre back to tenths, dropping the remainder: 53980 becomes 539.
// The fields are therefore coarser than formSel, which keeps the exact size.
void paper_dims_from_form(DevMode *pdm)
{
    pdm->dmPaperWidth = (SHORT)(pdm->formSel.szlForm.cx / 100);
    pdm->dmPaperLength = (SHORT)(pdm->formSel.szlForm.cy / 100);
}

} // namespace

extern "C" {

// Marks the values as \"not set\": 511 for the first 12 and 255 for the rest. Zero would not do,
// as it is a valid adjustment in both ranges.
BOOL OemColorKavriGetDefault(KavriColorData *pcd)
{
    if (!pcd)
        return FALSE;
    SHORT *v = reinterpret_cast<SHORT *>(pcd);
    for (int i = 0; i < kColorValues; i++)
        v[i] = color_rule(i).unset;
    return TRUE;
}

// Accepting the mark lets a caller withdraw an adjustment. For a table value, 256 and 511 are
// taken, while 300 leaves the old value standing.
BOOL OemColorKavriMergeData(KavriColorData *pcd, const KavriColorData *pcdIn)
{
    if (!pcd || !pcdIn)
        return FALSE;
    SHORT *v = reinterpret_cast<SHORT *>(pcd);
    const SHORT *in = reinterpret_cast<const SHORT *>(pcdIn);
    for (int i = 0; i < kColorValues; i++) {
        const ColorRule &r = color_rule(i);
        if ((in[i] >= r.lo && in[i] <= r.hi) || in[i] == r.unset)
            v[i] = in[i];
    }
    return TRUE;
}

BOOL OemGetDefaultHTColorAdjust(HANDLE /*hPrinter*/, COLORADJUSTMENT *pca)
{
    if (!pca)
        return FALSE;
    *pca = {sizeof(COLORADJUSTMENT), 0, 0, 10000, 10000, 10000, 0, 10000, 0, 0, 0, 0};
    return TRUE;
}

BOOL OemDevModeGetDefault(HANDLE hPrinter, DevMode *pdm, LPCWSTR pDeviceName)
{
    if (!pdm)
        return FALSE;
    // Fields not assigned below rely on this zeroing, as does the terminator of a device name
    // shorter than 32 characters.
    memset(pdm, 0, sizeof(*pdm));
    if (pDeviceName)
        for (int i = 0; i < 32 && pDeviceName[i]; i++)
            pdm->dmDeviceName[i] = pDeviceName[i];

    pdm->dmSpecVersion = 0x0320;
    pdm->dmDriverVersion = kDriverVersion;
    pdm->dmSize = DEVMODE_PUBLIC_SIZE;
    pdm->dmDriverExtra = DEVMODE_PRIVATE_SIZE;
    pdm->dmFields = kDefaultFields;
    pdm->dmOrientation = 1;
    // Code 257 is the printer's first form. As the default mask includes the paper size bit, the
    // update at the end tries this code before falling back to the card size.
    pdm->dmPaperSize = kPrinterPaperBase;
    pdm->dmScale = 100;
    pdm->dmCopies = 1;
    pdm->dmDefaultSource = 256;
    pdm->dmPrintQuality = 300;
    pdm->dmColor = 2;
    pdm->dmDuplex = 1;
    pdm->dmYResolution = 300;
    pdm->dmTTOption = 1;
    pdm->dmICMIntent = 2;

    pdm->dwSignature = DEVMODE_SIGNATURE;
    pdm->dwPageCaps = 0x60018500;
    pdm->dwPageFlags = 0x20000410;
    pdm->lLamType = 3;
    pdm->wLamParamA1 = 43;
    pdm->wLamParamA2 = 52;
    pdm->wLamParamB1 = 64;
    pdm->wLamParamB2 = 66;
    pdm->dwMagTrackFormat[0] = 0x02420204;
    pdm->dwMagTrackFormat[1] = 0x04410201;
    pdm->dwMagTrackFormat[2] = 0x04410204;
    pdm->dwColorMatching = 3;
    // Has to come after the memset, since zeros left there would count as real adjustments.
    OemColorKavriGetDefault(&pdm->colorData);
    pdm->dwFeatureCaps = 0x001A31F3;
    pdm->dwFeatureFlags = 0x00001000;
    static constexpr LONG kResinHeat[4] = {20, -15, 0, -15};
    static constexpr LONG kHeat2[4] = {-15, 0, 0, 0};
    memcpy(pdm->lResinHeatFront, kResinHeat, sizeof(kResinHeat));
    memcpy(pdm->lResinHeatBack, kResinHeat, sizeof(kResinHeat));
    memcpy(pdm->lHeatFront2, kHeat2, sizeof(kHeat2));
    memcpy(pdm->lHeatBack2, kHeat2, sizeof(kHeat2));
    pdm->wLamParamA3 = 53;
    pdm->wLamParamB3 = 72;
    pdm->dwCommandCaps = 0x00001800;
    pdm->dwPrintAreaFlags = 0x30704000;
    pdm->dwMagVerifyOption = 2;
    pdm->dwFeatureCaps2 = 0x00080808;
    pdm->wMagTrackBpi[0] = 210;
    pdm->wMagTrackBpi[1] = 75;
    pdm->wMagTrackBpi[2] = 210;
    pdm->dwLamTypeCode = 3;
    OemGetDefaultHTColorAdjust(hPrinter, &pdm->htColorAdjust);

    // Comes last because it derives the form, resolution and colour-management method from the
    // fields set above. Its result is not passed on: the function returns TRUE even when no form
    // is found.
    OemDevModeUpdateDependencies(hPrinter, pdm);
    return TRUE;
}

BOOL OemDevModeMergeForm(DevMode *pdm, const DevMode *pdmIn)
{
    if (!pdm || !pdmIn)
        return FALSE;
    // The dimension bits are let through even if the record lacks them, because each successful
    // form choice clears them from dmFields.
    const DWORD mask = pdmIn->dmFields & (pdm->dmFields | DM_PAPERDIMS);
    bool dims = false, code = false, name = false;
    if ((mask & DM_PAPERDIMS) == DM_PAPERDIMS && pdmIn->dmPaperLength > 0 && pdmIn->dmPaperWidth > 0) {
        pdm->dmPaperLength = pdmIn->dmPaperLength;
        pdm->dmPaperWidth = pdmIn->dmPaperWidth;
        pdm->dmFields |= DM_PAPERDIMS;
        dims = true;
    }
    if ((mask & DM_PAPERSIZE) && pdmIn->dmPaperSize != 0) {
        pdm->dmPaperSize = pdmIn->dmPaperSize;
        code = true;
    }
    if ((mask & DM_FORMNAME) && pdmIn->dmFormName[0] != 0) {
        memcpy(pdm->dmFormName, pdmIn->dmFormName, sizeof(pdm->dmFormName));
        name = true;
    }
    // A caller's form replaces the record's: the ways it did not give are cleared.
    if (dims || code || name) {
        // choose_form ranks the ways, so a leftover of higher rank would beat the caller's choice.
        // If only a form name is given and the old code 257 stayed, the first printer form would
        // be chosen and the name never tried.
        if (!dims)
            pdm->dmPaperLength = pdm->dmPaperWidth = 0;
        if (!code)
            pdm->dmPaperSize = 0;
        if (!name)
            memset(pdm->dmFormName, 0, sizeof(pdm->dmFormName));
    }
    return TRUE;
}

BOOL OemDevModeMergeInput(HANDLE hPrinter, DevMode *pdm, const DevMode *pdmIn)
{
    if (!pdm || !pdmIn)
        return FALSE;
    // Both records must have a field's bit, so a caller cannot change a public field that this
    // record does not support. The private blocks below do not depend on this mask.
    const DWORD mask = pdmIn->dmFields & pdm->dmFields;
    if (mask & kOrientationRule.field)
        apply(pdm, pdmIn, kOrientationRule.rule);
    OemDevModeMergeForm(pdm, pdmIn);
    for (const PublicRule &r : kPublicRules)
        if (mask & r.field)
            apply(pdm, pdmIn, r.rule);

    // Private fields are read only when both records have room for them and the caller's signature
    // matches. Otherwise just the public part is merged, and the call still succeeds.
    if (pdm->dmDriverExtra >= DEVMODE_PRIVATE_SIZE && pdmIn->dmDriverExtra >= DEVMODE_PRIVATE_SIZE &&
        pdmIn->dwSignature == DEVMODE_SIGNATURE) {
        for (const PrivateBlock &b : kPrivateBlocks) {
            // Ends the loop instead of skipping one block, since later blocks need still newer and
            // larger records.
            if (pdmIn->dmDriverVersion < b.minVersion || pdmIn->dmDriverExtra < b.minExtra)
                break;
            // Rules run before the special function, which may build on fields they have just
            // merged.
            for (size_t i = 0; i < b.count; i++)
                apply(pdm, pdmIn, b.rules[i]);
            if (b.special)
                b.special(pdm, pdmIn);
        }
    }

    // Merged values can contradict the derived fields, so these are worked out again from the new
    // card size, form, resolution index and colour matching.
    OemDevModeUpdateDependencies(hPrinter, pdm);
    return TRUE;
}

BOOL OemDevModeUpdateDependencies(HANDLE hPrinter, DevMode *pdm)
{
    // The chain stops at the first failure: when no form can be chosen, resolution and
    // colour-management method keep their earlier values.
    return OemDevModeUpdatePaperParams(hPrinter, pdm) && OemDevModeUpdatePrintResolution(hPrinter, pdm) &&
           OemDevModeUpdateICMMethod(hPrinter, pdm);
}

// Lets choose_form pick the form, then brings dimensions, code, name and card size into agreement
// with it and replaces the form's geometry with measured values. A failure after the choice
// returns FALSE with the record already partly changed, so a caller that needs the old state must
// work on a copy.
BOOL OemDevModeUpdatePaperParams(HANDLE hPrinter, DevMode *pdm)
{
    if (!pdm)
        return FALSE;
    const Way way = choose_form(hPrinter, pdm);
    if (way == Way::None)
        return FALSE;
    FormSelection &sel = pdm->formSel;

    if (way != Way::GivenSize)
        paper_dims_from_form(pdm);
    // With these bits left set, the next update would again choose by dimensions and ignore a
    // newer paper code or form name.
    pdm->dmFields &= ~DM_PAPERDIMS;
    if (way == Way::GivenSize)
        pdm->dmPaperSize = (SHORT)(sel.dwFormIndex + kPrinterPaperBase);
    // After a strict match the record already holds the name that was asked for; in the other
    // cases it takes the name of the form found.
    if (way != Way::FormNameStrict)
        memcpy(pdm->dmFormName, sel.szFormName, sizeof(pdm->dmFormName));
    pdm->lCardSize = (LONG)sel.dwFormIndex;

    FORM_INFO_1 measured = {};
    // The record passed in already carries the chosen form's code, name and card index.
    if (!OemFormGetInfo1Metrics(hPrinter, pdm, pdm->lCardSize, &measured))
        return FALSE;
    sel.szlForm = measured.Size;
    sel.rcFormImageable = measured.ImageableArea;
    // A code of 257 or more means the paper is the printer's own form, so physical and form
    // geometry coincide. A platform form keeps the physical size that its selection supplied.
    if (way != Way::GivenSize && pdm->dmPaperSize >= kPrinterPaperBase) {
        sel.szlPhysical = measured.Size;
        sel.rcPrintable = measured.ImageableArea;
    }
    // Repeated because szlForm now holds the measured size. Dimensions given by the caller stay as
    // they were given.
    if (way != Way::GivenSize)
        paper_dims_from_form(pdm);
    return TRUE;
}

// 'OemDevModeUpdateCardSize()' - The paper update for a card size set after the record was made.
BOOL OemDevModeUpdateCardSize(HANDLE hPrinter, DevMode *pdm)
{
    if (!pdm)
        return FALSE;
    // The paper code and form name the earlier update wrote would win over the card size:
    // with them cleared the card size alone chooses, as on a record that never had a form.
    DevMode dm = *pdm;
    dm.dmFields &= ~DM_PAPERDIMS;
    dm.dmPaperSize = 0;
    memset(dm.dmFormName, 0, sizeof(dm.dmFormName));
    // Working on the copy keeps the caller's record unchanged if no form is found. The update also
    // overwrites lCardSize with the chosen form's index, so a card size of 5 comes back as 0 and
    // is restored from the original below.
    if (!OemDevModeUpdatePaperParams(hPrinter, &dm))
        return FALSE;
    // A size the printer has no form of is printed on the first form but keeps its own code.
    if ((DWORD)pdm->lCardSize > 1)
        dm.lCardSize = pdm->lCardSize;
    *pdm = dm;
    return TRUE;
}

BOOL OemDevModeUpdatePrintResolution(HANDLE /*hPrinter*/, DevMode *pdm)
{
    if (!pdm)
        return FALSE;
    // Only the low 16 bits select an entry, and an index past the table falls back to the first.
    // With a single entry the result is 300 by 300 for any input.
    DWORD index = pdm->dwResolutionIndex & 0xFFFF;
    if (index >= sizeof(kResolutions) / sizeof(kResolutions[0]))
        index = 0;
    pdm->dmPrintQuality = kResolutions[index].x;
    pdm->dmYResolution = kResolutions[index].y;
    return TRUE;
}

BOOL OemDevModeUpdateICMMethod(HANDLE /*hPrinter*/, DevMode *pdm)
{
    if (!pdm)
        return FALSE;
    constexpr DWORD kIcmNone = 1, kIcmInRip = 3, kMatchInRip = 3;
    // The mode is the low 16 bits, and values above 3 count as 0. Only mode 3 together with a
    // positive colour support result selects method 3; modes 0 to 2, or a ribbon without colour
    // support, give method 1.
    DWORD mode = pdm->dwColorMatching & 0xFFFF;
    if (mode > 3)
        mode = 0;
    pdm->dmICMMethod = mode == kMatchInRip && OemRibbonsGetColorSupport(pdm, 1, 0) > 0 ? kIcmInRip : kIcmNone;
    return TRUE;
}

} // extern "C"
