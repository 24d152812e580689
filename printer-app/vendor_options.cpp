// The card options as vendor attributes: the table is the one place where an
// option is added; registration, checking and the hand-over to the filter's
// option names all walk it.

#include "printer-app/vendor_options.h"

#include <stdlib.h>
#include <string.h>

#include "frontend/options.h"

namespace {

// One table, kVendorOptions, drives the card options from the printer's attributes to the filter's
// command options. kavriAppAddVendorAttributes advertises each row, kavriAppCheckJob tests a job's
// values against it, kavriAppAddJobOptions translates them and kavriAppVendorStrings supplies the
// web labels. The kind of a row decides which of its columns count and which branch each of these
// steps takes. JobValues gives checking and translation the same view of a job, its own attribute
// first and then the printer's default. The check has to come before the translation, which does
// not test ranges and turns an unknown keyword into the default.
enum class Kind { Keyword, Boolean, Range, Text };

// An IPP keyword, the filter's text for it and what the web interface shows.
struct Keyword {
    // Matched exactly, case included: "ymcko" is found and "YMCKO", the filter's spelling, is not.
    const char *ipp;
    const char *filter;
    const char *label;
};

struct VendorOption {
    const char *label;       // what the web interface shows
    const char *ipp;         // the vendor attribute
    const char *filter;      // the filter option it becomes
    Kind kind;
    const Keyword *keywords; // Keyword: the values, the default first
    // May be smaller than the array behind keywords, and every walk over the keywords stops here;
    // this is how the back gets a shorter list of print areas.
    size_t count;
    // Limits are inclusive, and the default must lie between them because it is advertised and
    // handed on without a check.
    int lower, upper, def;   // Range: limits and default; Boolean: default
};

constexpr Keyword kRibbons[] = {
    {"ymcko", "YMCKO", "Color (YMCKO)"},
    {"ymcko-half", "YMCKOHalf", "Color with Half Panels (YMCKO Half)"},
    {"ymckok", "YMCKOK", "Color with Back Resin (YMCKOK)"},
    {"standard-resin", "StandardResin", "Standard Resin Black"},
    {"premium-resin", "PremiumResin", "Premium Resin Black"},
    {"colored-resin", "ColoredResin", "Colored Resin"},
    {"metallic-resin", "MetallicResin", "Metallic Resin"},
    {"ko-premium-resin-with-overlay", "KOPremiumResinWithOverlay", "Premium Resin Black with Overlay (KO)"},
    {"bo-dye-sub-black-with-overlay", "BODyeSubBlackWithOverlay", "Dye-Sublimation Black with Overlay (BO)"},
};
// "system" is the filter's ICC stage, from the profiles of the CUPS data directory.
constexpr Keyword kColorMatching[] = {{"none", "None", "None"},
                                      {"system", "System", "ICC Color Management (System)"},
                                      {"algebraic", "Algebraic", "Algebraic"},
                                      {"monitor", "Monitor", "Monitor"}};
constexpr Keyword kResinDither[] = {{"graphics", "Graphics", "Graphics"}, {"photo", "Photo", "Photo"}};
// The order carries meaning: "high" comes first, so it is both the advertised default and what the
// filter gets when neither job nor printer sets a value.
constexpr Keyword kCoercivity[] = {{"high", "High", "High"}, {"low", "Low", "Low"}};
constexpr Keyword kEncodingModes[] = {
    {"iso", "ISO", "ISO"}, {"jis2", "JIS2", "JIS II"}, {"raw", "Raw", "Raw (Hexadecimal Bytes)"}};
constexpr Keyword kKPanelAreas[] = {{"none", "None", "None"},
                                    {"full-card", "FullCard", "Full Card"},
                                    {"area-defined", "AreaDefined", "User-Defined Areas"},
                                    {"area-undefined", "AreaUndefined", "Outside User-Defined Areas"}};
// The back takes the first 18: the visual-security marks exist on the front only.
constexpr Keyword kPrintAreas[] = {
    {"full-card-print-and-overlay", "FullCardPrintAndOverlay", "Full Card, Print and Overlay"},
    {"full-card-overlay-only", "FullCardOverlayOnly", "Full Card, Overlay Only"},
    {"full-card-print-only", "FullCardPrintOnly", "Full Card, Print Only"},
    {"user-defined-area-print-and-overlay", "UserDefinedAreaPrintAndOverlay", "User-Defined Areas, Print and Overlay"},
    {"user-defined-area-overlay-only", "UserDefinedAreaOverlayOnly", "User-Defined Areas, Overlay Only"},
    {"user-defined-area-print-only", "UserDefinedAreaPrintOnly", "User-Defined Areas, Print Only"},
    {"undefined-area-print-and-overlay", "UndefinedAreaPrintAndOverlay",
     "Outside User-Defined Areas, Print and Overlay"},
    {"undefined-area-overlay-only", "UndefinedAreaOverlayOnly", "Outside User-Defined Areas, Overlay Only"},
    {"undefined-area-print-only", "UndefinedAreaPrintOnly", "Outside User-Defined Areas, Print Only"},
    {"omit-smart-chip-print-and-overlay", "OmitSmartChipPrintAndOverlay", "Omit Smart Chip, Print and Overlay"},
    {"omit-smart-chip-overlay-only", "OmitSmartChipOverlayOnly", "Omit Smart Chip, Overlay Only"},
    {"omit-smart-chip-print-only", "OmitSmartChipPrintOnly", "Omit Smart Chip, Print Only"},
    {"omit-mag-stripe-print-and-overlay", "OmitMagStripePrintAndOverlay", "Omit Magnetic Stripe, Print and Overlay"},
    {"omit-mag-stripe-overlay-only", "OmitMagStripeOverlayOnly", "Omit Magnetic Stripe, Overlay Only"},
    {"omit-mag-stripe-print-only", "OmitMagStripePrintOnly", "Omit Magnetic Stripe, Print Only"},
    {"omit-signature-area-print-and-overlay", "OmitSignatureAreaPrintAndOverlay",
     "Omit Signature Area, Print and Overlay"},
    {"omit-signature-area-overlay-only", "OmitSignatureAreaOverlayOnly", "Omit Signature Area, Overlay Only"},
    {"omit-signature-area-print-only", "OmitSignatureAreaPrintOnly", "Omit Signature Area, Print Only"},
    {"visual-security-upper-left-certiseal", "VisualSecurityUpperLeftCertiseal",
     "Visual Security Upper Left, Certiseal"},
    {"visual-security-upper-left-lumiseal", "VisualSecurityUpperLeftLumiseal", "Visual Security Upper Left, Lumiseal"},
    {"visual-security-upper-right-certiseal", "VisualSecurityUpperRightCertiseal",
     "Visual Security Upper Right, Certiseal"},
    {"visual-security-upper-right-lumiseal", "VisualSecurityUpperRightLumiseal",
     "Visual Security Upper Right, Lumiseal"},
    {"visual-security-lower-left-certiseal", "VisualSecurityLowerLeftCertiseal",
     "Visual Security Lower Left, Certiseal"},
    {"visual-security-lower-left-lumiseal", "VisualSecurityLowerLeftLumiseal", "Visual Security Lower Left, Lumiseal"},
    {"visual-security-lower-right-certiseal", "VisualSecurityLowerRightCertiseal",
     "Visual Security Lower Right, Certiseal"},
    {"visual-security-lower-right-lumiseal", "VisualSecurityLowerRightLumiseal",
     "Visual Security Lower Right, Lumiseal"},
};
// Six groups of three make 18, and the eight visual-security entries follow as 19 to 26. A new
// area for both sides must go before them and raise this number.
constexpr size_t kBackPrintAreas = 18;

// N is taken from the array itself, so a list and its count cannot drift apart. The optional n
// cuts the list to its first entries and must not exceed N.
template <size_t N>
constexpr VendorOption keyword(const char *label, const char *ipp, const char *filter, const Keyword (&k)[N],
                               size_t n = N)
{
    return {label, ipp, filter, Kind::Keyword, k, n, 0, 0, 0};
}
constexpr VendorOption boolean(const char *label, const char *ipp, const char *filter)
{
    // The default is off for each switch; kavriAppAddVendorAttributes and kavriAppAddJobOptions
    // write that out themselves and do not read the def column.
    return {label, ipp, filter, Kind::Boolean, nullptr, 0, 0, 0, 0};
}
constexpr VendorOption range(const char *label, const char *ipp, const char *filter, int lower, int upper, int def)
{
    // With limits -50 and 50 and default 32, as for the yellow balance, a job may send either
    // limit itself, and one that sends nothing gets 32.
    return {label, ipp, filter, Kind::Range, nullptr, 0, lower, upper, def};
}
constexpr VendorOption text(const char *label, const char *ipp, const char *filter)
{
    // No keywords, limits or default: a text is taken from the job alone or left out.
    return {label, ipp, filter, Kind::Text, nullptr, 0, 0, 0, 0};
}

// The options a person changes from card to card.  The ranges are those the
// queue's PPD offers; the track texts are URL-encoded as for the filter.
constexpr VendorOption kVendorOptions[] = {
    keyword("Ribbon", "kavri-ribbon", "Ribbon", kRibbons),
    boolean("Split Ribbon (Color Front, Resin Back)", "kavri-split-ribbon", "SplitRibbon"),
    keyword("Resin Dithering", "kavri-resin-dither", "resindither", kResinDither),
    keyword("Color Matching", "kavri-color-matching", "ColorMatching", kColorMatching),
    range("Contrast", "kavri-contrast", "contrast", -50, 50, 0),
    range("Gamma", "kavri-gamma", "gamma", -50, 50, 0),
    range("Yellow Balance", "kavri-yellow-balance", "yellowbalance", -50, 50, 32),
    range("Magenta Balance", "kavri-magenta-balance", "magentabalance", -50, 50, 36),
    range("Cyan Balance", "kavri-cyan-balance", "cyanbalance", -50, 50, 42),
    range("Dye-Sublimation Intensity", "kavri-dye-sub-intensity", "dyesubintensity", -99, 99, 0),
    range("Resin Heat, Front", "kavri-resin-heat-front", "resinheatfront", -99, 99, 0),
    range("Resin Heat, Back", "kavri-resin-heat-back", "resinheatback", -99, 99, 0),
    range("Overlay Heat", "kavri-overlay-heat", "overlayheat", -99, 99, 0),
    range("Offset Along the Card (dots)", "kavri-horizontal-offset", "HOffset", -100, 100, 0),
    range("Offset Across the Card (dots)", "kavri-vertical-offset", "VOffset", -100, 100, 0),
    boolean("Rotate Front by 180 Degrees", "kavri-mirror-print-front", "MirrorPrintFront"),
    boolean("Rotate Back by 180 Degrees", "kavri-mirror-print-back", "MirrorPrintBack"),
    boolean("Encode Only (No Printing)", "kavri-disable-printing", "DisablePrinting"),
    keyword("Print Area, Front", "kavri-print-area-front", "PrintAreaFront", kPrintAreas),
    keyword("Print Area, Back", "kavri-print-area-back", "PrintAreaBack", kPrintAreas, kBackPrintAreas),
    keyword("Resin Black (K Panel) Area, Front", "kavri-k-panel-area-front", "kpanelareafront", kKPanelAreas),
    keyword("Resin Black (K Panel) Area, Back", "kavri-k-panel-area-back", "kpanelareaback", kKPanelAreas),
    boolean("Black Only on the K Panel, Front", "kavri-k-panel-only-front", "KPanelOnlyFront"),
    boolean("Black Only on the K Panel, Back", "kavri-k-panel-only-back", "KPanelOnlyBack"),
    keyword("Coercivity", "kavri-coercivity", "coercivity", kCoercivity),
    keyword("Encoding Mode", "kavri-encoding-mode", "MagEncodingMode", kEncodingModes),
    boolean("Shift Track Data Left", "kavri-shift-data-left", "ShiftDataLeft"),
    text("Magnetic Track 1 (per job only)", "kavri-mag-track-1", "MagTrack1"),
    text("Magnetic Track 2 (per job only)", "kavri-mag-track-2", "MagTrack2"),
    text("Magnetic Track 3 (per job only)", "kavri-mag-track-3", "MagTrack3"),
};
// kavriAppAddVendorAttributes writes one entry per row into PAPPL's fixed vendor array without a
// bounds check. This stops the build when the table outgrows it.
static_assert(sizeof(kVendorOptions) / sizeof(kVendorOptions[0]) <= PAPPL_MAX_VENDOR);

// The longest track text the filter takes; a longer one is refused, never cut.
constexpr size_t kTrackTextMax = OPT_LONGTEXT_SIZE - 1;

// Gives null for a null value and for a row without keywords, so callers may pass on whatever
// ippGetString() returned.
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
    // Comes first because everything below reads only value 0; a second value would otherwise go
    // unnoticed.
    if (ippGetCount(attr) != 1) {
        // The reason is worded to follow the attribute's name, which the caller gets separately
        // from JobValues::find().
        why = "takes exactly one value";
        return false;
    }
    ipp_tag_t tag = ippGetValueTag(attr);
    switch (o.kind) {
    case Kind::Keyword:
        // Clients that do not know the attribute send its value as a name or a text.
        if ((tag != IPP_TAG_KEYWORD && tag != IPP_TAG_NAME && tag != IPP_TAG_TEXT) ||
            !find_keyword(o, ippGetString(attr, 0, nullptr))) {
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
        // Contrast 50 passes, while 51 is refused with "is outside -50 to 50".
        if (v < o.lower || v > o.upper) {
            why = "is outside " + std::to_string(o.lower) + " to " + std::to_string(o.upper);
            return false;
        }
        return true;
    }
    case Kind::Text: {
        // The string is null when the attribute holds no string, so the test below must come
        // before strlen(). An empty text passes the check and is dropped later by
        // kavriAppAddJobOptions.
        const char *s = ippGetString(attr, 0, nullptr);
        if ((tag != IPP_TAG_TEXT && tag != IPP_TAG_TEXTLANG && tag != IPP_TAG_NAME) || !s) {
            why = "is not a text";
            return false;
        }
        // A text of exactly kTrackTextMax passes; the first one over it is refused here, before it
        // can reach the filter.
        if (strlen(s) > kTrackTextMax) {
            why = "is longer than " + std::to_string(kTrackTextMax) + " characters";
            return false;
        }
        // The bytes are read as unsigned because UTF-8 bytes from 0x80 up would be negative in a
        // signed char and be taken for control characters.
        for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; p++)
            if (*p < 0x20 || *p == 0x7F) {
                why = "holds a control character";
                return false;
            }
        return true;
    }
    }
    // Every kind returns inside the switch, so only a value outside the enum gets here, and it is
    // refused.
    return false;
}

// 'filter_value()' - The filter's text for a keyword of the option; the default's for none.
std::string filter_value(const VendorOption &o, const char *value)
{
    const Keyword *k = find_keyword(o, value);
    // Only for rows of kind Keyword: the other kinds have no list, and the fallback to entry 0
    // would read through a null pointer.
    return k ? k->filter : o.keywords[0].filter;
}

} // namespace

void kavriAppAddVendorAttributes(pappl_pr_driver_data_t *data, ipp_t *attrs)
{
    // Starting from zero lets a repeated call rewrite the list instead of appending to it.
    data->num_vendor = 0;
    for (const VendorOption &o : kVendorOptions) {
        // PAPPL's data gets a pointer to a string literal, which lives as long as the program, so
        // nothing has to be freed.
        data->vendor[data->num_vendor++] = o.ipp;
        std::string sup = std::string(o.ipp) + "-supported", def = std::string(o.ipp) + "-default";
        // Old attributes go first, or a second call would leave two of the same name in the set.
        // IPP_TAG_ZERO finds them whatever type they have.
        ippDeleteAttribute(attrs, ippFindAttribute(attrs, sup.c_str(), IPP_TAG_ZERO));
        ippDeleteAttribute(attrs, ippFindAttribute(attrs, def.c_str(), IPP_TAG_ZERO));
        switch (o.kind) {
        case Kind::Keyword: {
            // Sized for the print areas, the longest list with 26 entries. A keyword list that
            // grows beyond that needs a larger array here, as the loop does not check.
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
            // The advertised limits are the ones check_value() applies, so a client that keeps to
            // them is not refused for its range.
            ippAddRange(attrs, IPP_TAG_PRINTER, sup.c_str(), o.lower, o.upper);
            ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, def.c_str(), o.def);
            break;
        case Kind::Text:
            // A track is per job: no printer default.
            break;
        }
    }
}

namespace {

// 'JobValues' - The vendor attributes of a job, each from the job or else the printer's default.
class JobValues {
public:
    // PAPPL hands out a copy of the printer's driver attributes that the caller owns; the
    // destructor frees it. The job itself is only borrowed.
    explicit JobValues(pappl_job_t *job)
        : job_(job), defaults_(papplPrinterGetDriverAttributes(papplJobGetPrinter(job)))
    {
    }
    ~JobValues() { ippDelete(defaults_); }
    // Copying is ruled out because two objects would free the same attributes.
    JobValues(const JobValues &) = delete;
    JobValues &operator=(const JobValues &) = delete;

    // The attribute in effect and the name it carries; null when neither is set.
    ipp_attribute_t *find(const VendorOption &o, std::string &name) const
    {
        // The name follows the place searched, so a refusal can point to the culprit:
        // "kavri-gamma" when the job sent the value, "kavri-gamma-default" when it came from the
        // printer.
        name = o.ipp;
        if (ipp_attribute_t *attr = papplJobGetAttribute(job_, o.ipp))
            return attr;
        // A track belongs to one card: a printer default would encode every card alike.
        if (o.kind == Kind::Text)
            return nullptr;
        name += "-default";
        // This attribute belongs to defaults_, so the caller may use it only while the JobValues
        // object lives. That is why both callers keep theirs for the whole loop.
        return defaults_ ? ippFindAttribute(defaults_, name.c_str(), IPP_TAG_ZERO) : nullptr;
    }

private:
    pappl_job_t *job_;
    ipp_t *defaults_;
};

} // namespace

bool kavriAppCheckJob(pappl_job_t *job, std::string &name, std::string &why)
{
    // Stops at the first bad value, with name and why describing it; they mean nothing when the
    // result is true. An option set nowhere is skipped, since the hand-over fills in its default.
    JobValues values(job);
    for (const VendorOption &o : kVendorOptions)
        if (ipp_attribute_t *attr = values.find(o, name); attr && !check_value(o, attr, why))
            return false;
    return true;
}

int kavriAppAddJobOptions(pappl_job_t *job, int num_options, cups_option_t **list)
{
    // Each row becomes a filter option: "kavri-ribbon" with "ymcko-half" turns into
    // Ribbon=YMCKOHalf, and "kavri-contrast" with 10 into contrast=10.
    JobValues values(job);
    for (const VendorOption &o : kVendorOptions) {
        std::string name;
        ipp_attribute_t *attr = values.find(o, name);
        std::string value;
        switch (o.kind) {
        case Kind::Keyword:
            // An absent attribute passes null, for which filter_value() gives the first keyword's
            // text, so the filter always gets this option.
            value = filter_value(o, attr ? ippGetString(attr, 0, nullptr) : nullptr);
            break;
        case Kind::Boolean:
            value = attr && ippGetBoolean(attr, 0) ? "True" : "False";
            break;
        case Kind::Range:
            // With no attribute at all the table's default is sent, for example yellowbalance=32.
            value = std::to_string(attr ? ippGetInteger(attr, 0) : o.def);
            break;
        case Kind::Text:
            // The text as the job gave it: the attribute's string form would escape quotes.
            if (const char *s = attr ? ippGetString(attr, 0, nullptr) : nullptr; s && *s)
                num_options = cupsAddOption(o.filter, s, num_options, list);
            // Skips the common call below, which would add an empty option for a track that the
            // job did not set.
            continue;
        }
        // CUPS keeps its own copy of name and value, so the local string may end with this pass.
        // The count it returns must be carried on to the next call.
        num_options = cupsAddOption(o.filter, value.c_str(), num_options, list);
    }
    return num_options;
}

std::string kavriAppVendorStrings(void)
{
    std::string strings;
    auto add = [&strings](const std::string &key, const char *text) {
        // Makes one line of a strings file, such as "kavri-ribbon" = "Ribbon"; with its quotes.
        // Nothing is escaped, so labels in the tables must not hold a double quote or a backslash.
        strings += "\"" + key + "\" = \"" + text + "\";\n";
    };
    for (const VendorOption &o : kVendorOptions) {
        add(o.ipp, o.label);
        // A keyword's key is the attribute name, a dot and the keyword, such as kavri-ribbon.ymcko
        // for "Color (YMCKO)". Rows without keywords have a count of 0 and add only their own
        // label.
        for (size_t i = 0; i < o.count; i++)
            add(std::string(o.ipp) + "." + o.keywords[i].ipp, o.keywords[i].label);
    }
    return strings;
}
