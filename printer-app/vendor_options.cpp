// The card options as vendor attributes: the table is the one place where an
// option is added; registration, checking and the hand-over to the filter's
// option names all walk it.

#include "printer-app/vendor_options.h"

#include <stdlib.h>
#include <string.h>

#include "frontend/options.h"

namespace {

enum class Kind { Keyword, Boolean, Range, Text };

// An IPP keyword and the filter's text for it.
struct Keyword {
    const char *ipp;
    const char *filter;
};

struct VendorOption {
    const char *ipp;         // the vendor attribute
    const char *filter;      // the filter option it becomes
    Kind kind;
    const Keyword *keywords; // Keyword: the values, the default first
    size_t count;
    int lower, upper, def;   // Range: limits and default; Boolean: default
};

constexpr Keyword kRibbons[] = {
    {"ymcko", "YMCKO"},
    {"ymcko-half", "YMCKOHalf"},
    {"ymckok", "YMCKOK"},
    {"standard-resin", "StandardResin"},
    {"premium-resin", "PremiumResin"},
    {"colored-resin", "ColoredResin"},
    {"metallic-resin", "MetallicResin"},
    {"ko-premium-resin-with-overlay", "KOPremiumResinWithOverlay"},
    {"bo-dye-sub-black-with-overlay", "BODyeSubBlackWithOverlay"},
};
// The colour transform of the filter has no place here: the RIP's own matching only.
constexpr Keyword kColorMatching[] = {{"none", "None"}, {"algebraic", "Algebraic"}, {"monitor", "Monitor"}};
constexpr Keyword kResinDither[] = {{"graphics", "Graphics"}, {"photo", "Photo"}};
constexpr Keyword kCoercivity[] = {{"high", "High"}, {"low", "Low"}};
constexpr Keyword kEncodingModes[] = {{"iso", "ISO"}, {"jis2", "JIS2"}, {"raw", "Raw"}};
constexpr Keyword kKPanelAreas[] = {
    {"none", "None"}, {"full-card", "FullCard"}, {"area-defined", "AreaDefined"}, {"area-undefined", "AreaUndefined"}};
// The back takes the first 18: the visual-security marks exist on the front only.
constexpr Keyword kPrintAreas[] = {
    {"full-card-print-and-overlay", "FullCardPrintAndOverlay"},
    {"full-card-overlay-only", "FullCardOverlayOnly"},
    {"full-card-print-only", "FullCardPrintOnly"},
    {"user-defined-area-print-and-overlay", "UserDefinedAreaPrintAndOverlay"},
    {"user-defined-area-overlay-only", "UserDefinedAreaOverlayOnly"},
    {"user-defined-area-print-only", "UserDefinedAreaPrintOnly"},
    {"undefined-area-print-and-overlay", "UndefinedAreaPrintAndOverlay"},
    {"undefined-area-overlay-only", "UndefinedAreaOverlayOnly"},
    {"undefined-area-print-only", "UndefinedAreaPrintOnly"},
    {"omit-smart-chip-print-and-overlay", "OmitSmartChipPrintAndOverlay"},
    {"omit-smart-chip-overlay-only", "OmitSmartChipOverlayOnly"},
    {"omit-smart-chip-print-only", "OmitSmartChipPrintOnly"},
    {"omit-mag-stripe-print-and-overlay", "OmitMagStripePrintAndOverlay"},
    {"omit-mag-stripe-overlay-only", "OmitMagStripeOverlayOnly"},
    {"omit-mag-stripe-print-only", "OmitMagStripePrintOnly"},
    {"omit-signature-area-print-and-overlay", "OmitSignatureAreaPrintAndOverlay"},
    {"omit-signature-area-overlay-only", "OmitSignatureAreaOverlayOnly"},
    {"omit-signature-area-print-only", "OmitSignatureAreaPrintOnly"},
    {"visual-security-upper-left-certiseal", "VisualSecurityUpperLeftCertiseal"},
    {"visual-security-upper-left-lumiseal", "VisualSecurityUpperLeftLumiseal"},
    {"visual-security-upper-right-certiseal", "VisualSecurityUpperRightCertiseal"},
    {"visual-security-upper-right-lumiseal", "VisualSecurityUpperRightLumiseal"},
    {"visual-security-lower-left-certiseal", "VisualSecurityLowerLeftCertiseal"},
    {"visual-security-lower-left-lumiseal", "VisualSecurityLowerLeftLumiseal"},
    {"visual-security-lower-right-certiseal", "VisualSecurityLowerRightCertiseal"},
    {"visual-security-lower-right-lumiseal", "VisualSecurityLowerRightLumiseal"},
};
constexpr size_t kBackPrintAreas = 18;

template <size_t N> constexpr VendorOption keyword(const char *ipp, const char *filter, const Keyword (&k)[N])
{
    return {ipp, filter, Kind::Keyword, k, N, 0, 0, 0};
}
constexpr VendorOption boolean(const char *ipp, const char *filter)
{
    return {ipp, filter, Kind::Boolean, nullptr, 0, 0, 0, 0};
}
constexpr VendorOption range(const char *ipp, const char *filter, int lower, int upper, int def)
{
    return {ipp, filter, Kind::Range, nullptr, 0, lower, upper, def};
}
constexpr VendorOption text(const char *ipp, const char *filter) { return {ipp, filter, Kind::Text, nullptr, 0, 0, 0, 0}; }

// The options a person changes from card to card.  The ranges are those the
// queue's PPD offers; the track texts are URL-encoded as for the filter.
constexpr VendorOption kVendorOptions[] = {
    keyword("kavri-ribbon", "Ribbon", kRibbons),
    boolean("kavri-split-ribbon", "SplitRibbon"),
    keyword("kavri-resin-dither", "resindither", kResinDither),
    keyword("kavri-color-matching", "ColorMatching", kColorMatching),
    range("kavri-contrast", "contrast", -50, 50, 0),
    range("kavri-gamma", "gamma", -50, 50, 0),
    range("kavri-yellow-balance", "yellowbalance", -50, 50, 32),
    range("kavri-magenta-balance", "magentabalance", -50, 50, 36),
    range("kavri-cyan-balance", "cyanbalance", -50, 50, 42),
    range("kavri-dye-sub-intensity", "dyesubintensity", -99, 99, 0),
    range("kavri-resin-heat-front", "resinheatfront", -99, 99, 0),
    range("kavri-resin-heat-back", "resinheatback", -99, 99, 0),
    range("kavri-overlay-heat", "overlayheat", -99, 99, 0),
    range("kavri-horizontal-offset", "HOffset", -100, 100, 0),
    range("kavri-vertical-offset", "VOffset", -100, 100, 0),
    boolean("kavri-mirror-print-front", "MirrorPrintFront"),
    boolean("kavri-mirror-print-back", "MirrorPrintBack"),
    boolean("kavri-disable-printing", "DisablePrinting"),
    keyword("kavri-print-area-front", "PrintAreaFront", kPrintAreas),
    {"kavri-print-area-back", "PrintAreaBack", Kind::Keyword, kPrintAreas, kBackPrintAreas, 0, 0, 0},
    keyword("kavri-k-panel-area-front", "kpanelareafront", kKPanelAreas),
    keyword("kavri-k-panel-area-back", "kpanelareaback", kKPanelAreas),
    boolean("kavri-k-panel-only-front", "KPanelOnlyFront"),
    boolean("kavri-k-panel-only-back", "KPanelOnlyBack"),
    keyword("kavri-coercivity", "coercivity", kCoercivity),
    keyword("kavri-encoding-mode", "MagEncodingMode", kEncodingModes),
    boolean("kavri-shift-data-left", "ShiftDataLeft"),
    text("kavri-mag-track-1", "MagTrack1"),
    text("kavri-mag-track-2", "MagTrack2"),
    text("kavri-mag-track-3", "MagTrack3"),
};
static_assert(sizeof(kVendorOptions) / sizeof(kVendorOptions[0]) <= PAPPL_MAX_VENDOR);

// The longest track text the filter takes; a longer one is refused, never cut.
constexpr size_t kTrackTextMax = OPT_LONGTEXT_SIZE - 1;

const Keyword *find_keyword(const VendorOption &o, const char *value)
{
    for (size_t i = 0; value && i < o.count; i++)
        if (strcmp(o.keywords[i].ipp, value) == 0)
            return &o.keywords[i];
    return nullptr;
}

// 'check_value()' - Whether one attribute carries one value of the option's kind and range.
bool check_value(const VendorOption &o, ipp_attribute_t *attr, std::string &why)
{
    if (ippGetCount(attr) != 1) {
        why = "takes exactly one value";
        return false;
    }
    ipp_tag_t tag = ippGetValueTag(attr);
    switch (o.kind) {
    case Kind::Keyword:
        if ((tag != IPP_TAG_KEYWORD && tag != IPP_TAG_NAME) || !find_keyword(o, ippGetString(attr, 0, nullptr))) {
            why = "is not one of the supported keywords";
            return false;
        }
        return true;
    case Kind::Boolean:
        if (tag != IPP_TAG_BOOLEAN) {
            why = "is not a boolean";
            return false;
        }
        return true;
    case Kind::Range: {
        if (tag != IPP_TAG_INTEGER) {
            why = "is not an integer";
            return false;
        }
        int v = ippGetInteger(attr, 0);
        if (v < o.lower || v > o.upper) {
            why = "is outside " + std::to_string(o.lower) + " to " + std::to_string(o.upper);
            return false;
        }
        return true;
    }
    case Kind::Text: {
        const char *s = ippGetString(attr, 0, nullptr);
        if ((tag != IPP_TAG_TEXT && tag != IPP_TAG_TEXTLANG && tag != IPP_TAG_NAME) || !s) {
            why = "is not a text";
            return false;
        }
        if (strlen(s) > kTrackTextMax) {
            why = "is longer than " + std::to_string(kTrackTextMax) + " characters";
            return false;
        }
        for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; p++)
            if (*p < 0x20 || *p == 0x7F) {
                why = "holds a control character";
                return false;
            }
        return true;
    }
    }
    return false;
}

// 'filter_value()' - The filter's text for a keyword of the option; the default's for none.
std::string filter_value(const VendorOption &o, const char *value)
{
    const Keyword *k = find_keyword(o, value);
    return k ? k->filter : o.keywords[0].filter;
}

} // namespace

void kavriAppAddVendorAttributes(pappl_pr_driver_data_t *data, ipp_t *attrs)
{
    data->num_vendor = 0;
    for (const VendorOption &o : kVendorOptions) {
        data->vendor[data->num_vendor++] = o.ipp;
        std::string sup = std::string(o.ipp) + "-supported", def = std::string(o.ipp) + "-default";
        ippDeleteAttribute(attrs, ippFindAttribute(attrs, sup.c_str(), IPP_TAG_ZERO));
        ippDeleteAttribute(attrs, ippFindAttribute(attrs, def.c_str(), IPP_TAG_ZERO));
        switch (o.kind) {
        case Kind::Keyword: {
            const char *values[sizeof(kPrintAreas) / sizeof(kPrintAreas[0])];
            for (size_t i = 0; i < o.count; i++)
                values[i] = o.keywords[i].ipp;
            ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, sup.c_str(), (int)o.count, nullptr, values);
            ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, def.c_str(), nullptr, o.keywords[0].ipp);
            break;
        }
        case Kind::Boolean:
            ippAddBoolean(attrs, IPP_TAG_PRINTER, sup.c_str(), 1);
            ippAddBoolean(attrs, IPP_TAG_PRINTER, def.c_str(), 0);
            break;
        case Kind::Range:
            ippAddRange(attrs, IPP_TAG_PRINTER, sup.c_str(), o.lower, o.upper);
            ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, def.c_str(), o.def);
            break;
        case Kind::Text:
            // A text's -supported value is its longest length.
            ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, sup.c_str(), (int)kTrackTextMax);
            ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_TEXT, def.c_str(), nullptr, "");
            break;
        }
    }
}

namespace {

// 'JobValues' - The vendor attributes of a job, each from the job or else the printer's default.
class JobValues {
public:
    explicit JobValues(pappl_job_t *job)
        : job_(job), defaults_(papplPrinterGetDriverAttributes(papplJobGetPrinter(job)))
    {
    }
    ~JobValues() { ippDelete(defaults_); }
    JobValues(const JobValues &) = delete;
    JobValues &operator=(const JobValues &) = delete;

    // The attribute in effect and the name it carries; null when neither is set.
    ipp_attribute_t *find(const VendorOption &o, std::string &name) const
    {
        name = o.ipp;
        if (ipp_attribute_t *attr = papplJobGetAttribute(job_, o.ipp))
            return attr;
        // A track belongs to one card: a printer default would encode every card alike.
        if (o.kind == Kind::Text)
            return nullptr;
        name += "-default";
        return defaults_ ? ippFindAttribute(defaults_, name.c_str(), IPP_TAG_ZERO) : nullptr;
    }

private:
    pappl_job_t *job_;
    ipp_t *defaults_;
};

} // namespace

bool kavriAppCheckJob(pappl_job_t *job, std::string &name, std::string &why)
{
    JobValues values(job);
    for (const VendorOption &o : kVendorOptions)
        if (ipp_attribute_t *attr = values.find(o, name); attr && !check_value(o, attr, why))
            return false;
    return true;
}

int kavriAppAddJobOptions(pappl_job_t *job, int num_options, cups_option_t **list)
{
    JobValues values(job);
    for (const VendorOption &o : kVendorOptions) {
        std::string name;
        ipp_attribute_t *attr = values.find(o, name);
        std::string value;
        switch (o.kind) {
        case Kind::Keyword:
            value = filter_value(o, attr ? ippGetString(attr, 0, nullptr) : nullptr);
            break;
        case Kind::Boolean:
            value = attr && ippGetBoolean(attr, 0) ? "True" : "False";
            break;
        case Kind::Range:
            value = std::to_string(attr ? ippGetInteger(attr, 0) : o.def);
            break;
        case Kind::Text:
            // The text as the job gave it: the attribute's string form would escape quotes.
            if (const char *s = attr ? ippGetString(attr, 0, nullptr) : nullptr; s && *s)
                num_options = cupsAddOption(o.filter, s, num_options, list);
            continue;
        }
        num_options = cupsAddOption(o.filter, value.c_str(), num_options, list);
    }
    return num_options;
}

bool kavriAppIsResinOnly(const char *ribbon)
{
    return ribbon && strstr(ribbon, "resin") && !strstr(ribbon, "overlay");
}
