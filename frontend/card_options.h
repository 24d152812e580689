// The card options: one table from which the PPD, the filter's option parsing
// and help text, the settings hand-over to the RIP and the Printer
// Application's attributes, checks and web form are all made.  An option is
// added here and nowhere else.
#pragma once

#include <stddef.h>

#include "rip/api/kavririp_keys.h"

enum class KavriOptionType : unsigned char {
    Boolean, // True or False; any other text is off
    Integer, // a whole number in a range
    Keyword, // one of the choices
    Track,   // a URL-encoded magnetic-track text, per job only
    Path,    // a debugging file, per job only
};

// Where the Printer Application offers an option.
enum class KavriAppUse : unsigned char {
    None,       // not at all (the app sets it from its own job attributes, or never)
    Job,        // a vendor attribute of the job with a printer default
    Printer,    // a printer-wide setting of the app's Card Settings page
};

// How the help text lists a choice.
enum class KavriHelp : unsigned char {
    Hidden,
    Listed,
    ListedThenBreak,      // "... | \n" and the next line
    ListedThenTightBreak, // "... |\n" and the next line
};

struct KavriCardChoice {
    const char *name;   // the PPD's choice and the filter's text (compared without case)
    const char *text;   // what the PPD and the web interface show; null: the filter alone knows this name
    const char *ipp;    // the app's IPP keyword of a Job option
    int rip;            // the value of the RIP setting
    KavriHelp help;
};

// Which RIP setting an option becomes.
enum class KavriRipGroup : unsigned char {
    None,
    General, // KavriRipSetupSet
    Track,   // KavriRipSetupMagSet of a track
    Area,    // a user-defined area, handed over as a rectangle
};

struct KavriCardOption {
    const char *keyword;    // the PPD keyword, spelled as the help text and the PPD spell it
    const char *logName;    // the filter's messages spell it so (job options ignore case)
    KavriOptionType type;
    const KavriCardChoice *choices;
    size_t numChoices;
    int lower, upper, step; // Integer: the range; the PPD lists it in steps
    int defNumber;          // Boolean and Integer: the built-in default
    const char *defText;    // Keyword: the built-in default, one of the choices
    const char *group;      // the PPD group ("Name/Text"); "": not in the PPD
    const char *text;       // the PPD's and the web interface's text
    KavriAppUse app;
    const char *ipp;        // the app's attribute (Job) or form field (Printer)
    KavriRipGroup ripGroup;
    int ripKey;             // eKR_ key of the group; for Area the eKR_ field below
    int track;              // Track: 1..3; Area: the area number 1..5, negative for the back
    const char *helpText;   // replaces the generated help text; null: generated
    const char *helpNote;   // follows the help text
    bool jobOnly = false;   // from the job's options alone: no PPD default, no built-in one
};

// The fields of a user-defined area, for ripKey of an Area option.
enum KavriAreaField { kAreaEnabled, kAreaWidth, kAreaHeight, kAreaX, kAreaY };

namespace kavri_card_options_detail {

using C = KavriCardChoice;
using H = KavriHelp;

inline constexpr C kRibbons[] = {
    {"YMCKO", "Color (YMCKO)", "ymcko", eKR_ribbon_type_YMCKO, H::Listed},
    {"YMCKOHalf", "Color with Half Panels (YMCKO Half)", "ymcko-half", eKR_ribbon_type_YMCKO_half, H::Listed},
    {"YMCKOK", "Color with Back Resin (YMCKOK)", "ymckok", eKR_ribbon_type_YMCKOK, H::Listed},
    {"PremiumResin", "Premium Resin Black", "premium-resin", eKR_ribbon_type_K_premium, H::ListedThenBreak},
    {"StandardResin", "Standard Resin Black", "standard-resin", eKR_ribbon_type_K_standard, H::Listed},
    {"ColoredResin", "Colored Resin", "colored-resin", eKR_ribbon_type_colored_resin, H::Listed},
    {"MetallicResin", "Metallic Resin", "metallic-resin", eKR_ribbon_type_metalic_resin, H::ListedThenBreak},
    {"KOPremiumResinWithOverlay", "Premium Resin Black with Overlay (KO)", "ko-premium-resin-with-overlay",
     eKR_ribbon_type_KO, H::ListedThenBreak},
    {"BODyeSubBlackWithOverlay", "Dye-Sublimation Black with Overlay (BO)", "bo-dye-sub-black-with-overlay",
     eKR_ribbon_type_BO, H::Listed},
};

// System and ICC mean the filter's own ICC stage: the RIP does no colour matching then.
inline constexpr C kColorMatching[] = {
    {"System", "ICC Color Management (System)", "system", eKR_color_matching_none, H::Listed},
    {"None", "None", "none", eKR_color_matching_none, H::Listed},
    {"Algebraic", "Algebraic", "algebraic", eKR_color_matching_algebraic, H::Listed},
    {"Monitor", "Monitor", "monitor", eKR_color_matching_monitor, H::Listed},
    {"ICC", nullptr, nullptr, eKR_color_matching_none, H::Hidden},
};

inline constexpr C kPageSizes[] = {
    {"CR80", "CR80 Card (54.0 x 85.9 mm)", nullptr, eKR_page_size_CR80, H::Listed},
    {"CR79", "CR79 Card (52.4 x 84.2 mm)", nullptr, eKR_page_size_CR79, H::Listed},
};

inline constexpr C kResinDither[] = {
    {"Graphics", "Graphics", "graphics", eKR_resin_dither_graphics, H::Listed},
    {"Photo", "Photo", "photo", eKR_resin_dither_photo, H::Listed},
};

inline constexpr C kEncodingModes[] = {
    {"ISO", "ISO", "iso", eKR_encoding_mode_ISO, H::Listed},
    {"JIS2", "JIS II", "jis2", eKR_encoding_mode_JIS, H::Listed},
    {"Raw", "Raw (Hexadecimal Bytes)", "raw", eKR_encoding_mode_raw, H::Listed},
};

inline constexpr C kCoercivity[] = {
    {"High", "High (HiCo)", "high", eKR_coercivity_hico, H::Listed},
    {"Low", "Low (LoCo)", "low", eKR_coercivity_loco, H::Listed},
};

inline constexpr C kKPanelAreas[] = {
    {"None", "None", "none", eKR_kpanel_area_none, H::Listed},
    {"FullCard", "Full Card", "full-card", eKR_kpanel_area_full_card, H::Listed},
    {"AreaDefined", "User-Defined Areas", "area-defined", eKR_kpanel_area_defined, H::Hidden},
    {"AreaUndefined", "Outside User-Defined Areas", "area-undefined", eKR_kpanel_area_undefined, H::Hidden},
};

// The front takes all 26, the back the first 18: the visual-security marks exist on the front only.
inline constexpr C kPrintAreasFront[] = {
    {"FullCardPrintAndOverlay", "Full Card, Print and Overlay", "full-card-print-and-overlay",
     eKR_print_area_full_card_print_and_overlay, H::Listed},
    {"FullCardOverlayOnly", "Full Card, Overlay Only", "full-card-overlay-only",
     eKR_print_area_full_card_overlay_only, H::Hidden},
    {"FullCardPrintOnly", "Full Card, Print Only", "full-card-print-only", eKR_print_area_full_card_print_only,
     H::Hidden},
    {"UserDefinedAreaPrintAndOverlay", "User-Defined Areas, Print and Overlay", "user-defined-area-print-and-overlay",
     eKR_print_area_defined_area_print_and_overlay, H::Hidden},
    {"UserDefinedAreaOverlayOnly", "User-Defined Areas, Overlay Only", "user-defined-area-overlay-only",
     eKR_print_area_defined_area_overlay_only, H::Hidden},
    {"UserDefinedAreaPrintOnly", "User-Defined Areas, Print Only", "user-defined-area-print-only",
     eKR_print_area_defined_area_print_only, H::Hidden},
    {"UndefinedAreaPrintAndOverlay", "Outside User-Defined Areas, Print and Overlay",
     "undefined-area-print-and-overlay", eKR_print_area_undefined_area_print_and_overlay, H::Hidden},
    {"UndefinedAreaOverlayOnly", "Outside User-Defined Areas, Overlay Only", "undefined-area-overlay-only",
     eKR_print_area_undefined_area_overlay_only, H::Hidden},
    {"UndefinedAreaPrintOnly", "Outside User-Defined Areas, Print Only", "undefined-area-print-only",
     eKR_print_area_undefined_area_print_only, H::Hidden},
    {"OmitSmartChipPrintAndOverlay", "Omit Smart Chip, Print and Overlay", "omit-smart-chip-print-and-overlay",
     eKR_print_area_omit_smart_chip_print_and_overlay, H::ListedThenBreak},
    {"OmitSmartChipOverlayOnly", "Omit Smart Chip, Overlay Only", "omit-smart-chip-overlay-only",
     eKR_print_area_omit_smart_chip_overlay_only, H::Hidden},
    {"OmitSmartChipPrintOnly", "Omit Smart Chip, Print Only", "omit-smart-chip-print-only",
     eKR_print_area_omit_smart_chip_print_only, H::Hidden},
    {"OmitMagStripePrintAndOverlay", "Omit Magnetic Stripe, Print and Overlay", "omit-mag-stripe-print-and-overlay",
     eKR_print_area_omit_mag_stripe_print_and_overlay, H::Listed},
    {"OmitMagStripeOverlayOnly", "Omit Magnetic Stripe, Overlay Only", "omit-mag-stripe-overlay-only",
     eKR_print_area_omit_mag_stripe_overlay_only, H::Hidden},
    {"OmitMagStripePrintOnly", "Omit Magnetic Stripe, Print Only", "omit-mag-stripe-print-only",
     eKR_print_area_omit_mag_stripe_print_only, H::Hidden},
    {"OmitSignatureAreaPrintAndOverlay", "Omit Signature Area, Print and Overlay",
     "omit-signature-area-print-and-overlay", eKR_print_area_omit_signature_area_print_and_overlay,
     H::ListedThenBreak},
    {"OmitSignatureAreaOverlayOnly", "Omit Signature Area, Overlay Only", "omit-signature-area-overlay-only",
     eKR_print_area_omit_signature_area_overlay_only, H::Hidden},
    {"OmitSignatureAreaPrintOnly", "Omit Signature Area, Print Only", "omit-signature-area-print-only",
     eKR_print_area_omit_signature_area_print_only, H::Hidden},
    {"VisualSecurityUpperLeftCertiseal", "Visual Security Upper Left, Certiseal",
     "visual-security-upper-left-certiseal", eKR_print_area_visual_security_upper_left_certiseal, H::Listed},
    {"VisualSecurityUpperLeftLumiseal", "Visual Security Upper Left, Lumiseal", "visual-security-upper-left-lumiseal",
     eKR_print_area_visual_security_upper_left_lumiseal, H::ListedThenBreak},
    {"VisualSecurityUpperRightCertiseal", "Visual Security Upper Right, Certiseal",
     "visual-security-upper-right-certiseal", eKR_print_area_visual_security_upper_right_certiseal, H::Listed},
    {"VisualSecurityUpperRightLumiseal", "Visual Security Upper Right, Lumiseal",
     "visual-security-upper-right-lumiseal", eKR_print_area_visual_security_upper_right_lumiseal,
     H::ListedThenBreak},
    {"VisualSecurityLowerLeftCertiseal", "Visual Security Lower Left, Certiseal",
     "visual-security-lower-left-certiseal", eKR_print_area_visual_security_lower_left_certiseal, H::Listed},
    {"VisualSecurityLowerLeftLumiseal", "Visual Security Lower Left, Lumiseal", "visual-security-lower-left-lumiseal",
     eKR_print_area_visual_security_lower_left_lumiseal, H::ListedThenBreak},
    {"VisualSecurityLowerRightCertiseal", "Visual Security Lower Right, Certiseal",
     "visual-security-lower-right-certiseal", eKR_print_area_visual_security_lower_right_certiseal, H::Listed},
    {"VisualSecurityLowerRightLumiseal", "Visual Security Lower Right, Lumiseal",
     "visual-security-lower-right-lumiseal", eKR_print_area_visual_security_lower_right_lumiseal, H::Listed},
};

// The back's help lists other names than the front's, so it has its own copy of
// the first 18 rows; a static check holds them to the front's.
inline constexpr C kPrintAreasBack[] = {
    {"FullCardPrintAndOverlay", "Full Card, Print and Overlay", "full-card-print-and-overlay",
     eKR_print_area_full_card_print_and_overlay, H::Listed},
    {"FullCardOverlayOnly", "Full Card, Overlay Only", "full-card-overlay-only",
     eKR_print_area_full_card_overlay_only, H::Hidden},
    {"FullCardPrintOnly", "Full Card, Print Only", "full-card-print-only", eKR_print_area_full_card_print_only,
     H::ListedThenTightBreak},
    {"UserDefinedAreaPrintAndOverlay", "User-Defined Areas, Print and Overlay", "user-defined-area-print-and-overlay",
     eKR_print_area_defined_area_print_and_overlay, H::Hidden},
    {"UserDefinedAreaOverlayOnly", "User-Defined Areas, Overlay Only", "user-defined-area-overlay-only",
     eKR_print_area_defined_area_overlay_only, H::Hidden},
    {"UserDefinedAreaPrintOnly", "User-Defined Areas, Print Only", "user-defined-area-print-only",
     eKR_print_area_defined_area_print_only, H::Hidden},
    {"UndefinedAreaPrintAndOverlay", "Outside User-Defined Areas, Print and Overlay",
     "undefined-area-print-and-overlay", eKR_print_area_undefined_area_print_and_overlay, H::Hidden},
    {"UndefinedAreaOverlayOnly", "Outside User-Defined Areas, Overlay Only", "undefined-area-overlay-only",
     eKR_print_area_undefined_area_overlay_only, H::Hidden},
    {"UndefinedAreaPrintOnly", "Outside User-Defined Areas, Print Only", "undefined-area-print-only",
     eKR_print_area_undefined_area_print_only, H::Hidden},
    {"OmitSmartChipPrintAndOverlay", "Omit Smart Chip, Print and Overlay", "omit-smart-chip-print-and-overlay",
     eKR_print_area_omit_smart_chip_print_and_overlay, H::Listed},
    {"OmitSmartChipOverlayOnly", "Omit Smart Chip, Overlay Only", "omit-smart-chip-overlay-only",
     eKR_print_area_omit_smart_chip_overlay_only, H::Hidden},
    {"OmitSmartChipPrintOnly", "Omit Smart Chip, Print Only", "omit-smart-chip-print-only",
     eKR_print_area_omit_smart_chip_print_only, H::ListedThenTightBreak},
    {"OmitMagStripePrintAndOverlay", "Omit Magnetic Stripe, Print and Overlay", "omit-mag-stripe-print-and-overlay",
     eKR_print_area_omit_mag_stripe_print_and_overlay, H::Listed},
    {"OmitMagStripeOverlayOnly", "Omit Magnetic Stripe, Overlay Only", "omit-mag-stripe-overlay-only",
     eKR_print_area_omit_mag_stripe_overlay_only, H::Hidden},
    {"OmitMagStripePrintOnly", "Omit Magnetic Stripe, Print Only", "omit-mag-stripe-print-only",
     eKR_print_area_omit_mag_stripe_print_only, H::ListedThenTightBreak},
    {"OmitSignatureAreaPrintAndOverlay", "Omit Signature Area, Print and Overlay",
     "omit-signature-area-print-and-overlay", eKR_print_area_omit_signature_area_print_and_overlay, H::Listed},
    {"OmitSignatureAreaOverlayOnly", "Omit Signature Area, Overlay Only", "omit-signature-area-overlay-only",
     eKR_print_area_omit_signature_area_overlay_only, H::Hidden},
    {"OmitSignatureAreaPrintOnly", "Omit Signature Area, Print Only", "omit-signature-area-print-only",
     eKR_print_area_omit_signature_area_print_only, H::Listed},
};

inline constexpr C kBitDensities[] = {
    {"75bpi", "75 bpi", nullptr, eKR_mag_bit_density_75bpi, H::Hidden},
    {"128bpi", "128 bpi", nullptr, eKR_mag_bit_density_128bpi, H::Hidden},
    {"210bpi", "210 bpi", nullptr, eKR_mag_bit_density_210bpi, H::Hidden},
};
inline constexpr C kCharSizes[] = {
    {"5bits", "5 Bits with Parity", nullptr, eKR_mag_character_size_5bits, H::Hidden},
    {"7bits", "7 Bits with Parity", nullptr, eKR_mag_character_size_7bits, H::Hidden},
    {"8bits", "8 Bits with Parity", nullptr, eKR_mag_character_size_8bits, H::Hidden},
};
inline constexpr C kAsciiOffsets[] = {
    {"Null", "None (0x00)", nullptr, eKR_mag_ascii_offset_null, H::Hidden},
    {"Space", "Space (0x20)", nullptr, eKR_mag_ascii_offset_space, H::Hidden},
    {"Zero", "Digit Zero (0x30)", nullptr, eKR_mag_ascii_offset_zero, H::Hidden},
};
inline constexpr C kLrc[] = {
    {"None", "None", nullptr, eKR_mag_lrc_generation_none, H::Hidden},
    {"Even", "Even", nullptr, eKR_mag_lrc_generation_even, H::Hidden},
    {"Odd", "Odd", nullptr, eKR_mag_lrc_generation_odd, H::Hidden},
};
inline constexpr C kParity[] = {
    {"None", "None", nullptr, eKR_mag_parity_none, H::Hidden},
    {"Even", "Even", nullptr, eKR_mag_parity_even, H::Hidden},
    {"Odd", "Odd", nullptr, eKR_mag_parity_odd, H::Hidden},
};

using O = KavriCardOption;
using T = KavriOptionType;
using A = KavriAppUse;
using R = KavriRipGroup;

constexpr O boolean(const char *keyword, const char *log, const char *group, const char *text, A app,
                    const char *ipp, R rg, int key)
{
    return {keyword, log, T::Boolean, nullptr, 0, 0, 1, 1, 0, nullptr, group, text, app, ipp, rg, key, 0,
            nullptr, nullptr};
}
constexpr O integer(const char *keyword, const char *log, int lower, int upper, int def, const char *group,
                    const char *text, const char *ipp, int key)
{
    return {keyword, log, T::Integer, nullptr, 0, lower, upper, 1, def, nullptr, group, text, A::Job, ipp,
            R::General, key, 0, nullptr, nullptr};
}
template <size_t N>
constexpr O keyword(const char *keyword, const char *log, const C (&choices)[N], const char *def, const char *group,
                    const char *text, A app, const char *ipp, R rg, int key, int track = 0)
{
    return {keyword, log, T::Keyword, choices, N, 0, 0, 0, 0, def, group, text, app, ipp, rg, key, track,
            nullptr, nullptr};
}
constexpr O track(const char *keyword, int number, const char *text, const char *ipp, const char *note)
{
    return {keyword, keyword, T::Track, nullptr, 0, 0, 0, 0, 0, nullptr, "", text, A::Job, ipp, R::None,
            0, number, "<url_encoded_string>", note, true};
}
constexpr O path(const char *keyword)
{
    return {keyword, keyword, T::Path, nullptr, 0, 0, 0, 0, 0, nullptr, "", nullptr, A::None, nullptr,
            R::None, 0, 0, nullptr, nullptr, true};
}
// Duplex: CUPS's own values are known, and off (only True is on).
inline constexpr C kDuplexValues[] = {
    {"None", nullptr, nullptr, 0, H::Hidden},
    {"DuplexNoTumble", nullptr, nullptr, 0, H::Hidden},
    {"DuplexTumble", nullptr, nullptr, 0, H::Hidden},
};
constexpr O duplex()
{
    return {"Duplex", "Duplex", T::Boolean, kDuplexValues, 3, 0, 1, 1, 0, nullptr, "", nullptr, A::None,
            nullptr, R::None, 0, 0, "(same as PrintBothSides)", nullptr, true};
}
constexpr O with_help(O o, const char *text, const char *note)
{
    o.helpText = text;
    o.helpNote = note;
    return o;
}

// The five format settings of a track, all printer-wide in the app.
#define KAVRI_TRACK_FORMAT(n, density, charsize, offset)                                                         \
    keyword("Mag" #n "BitDensity", "mag" #n "bitdensity", kBitDensities, density, "Track" #n "/Magnetic Track " #n, \
            "Track " #n " Bit Density", A::Printer, "mag" #n "bitdensity", R::Track, eKR_mag_bit_density, n),       \
        keyword("Mag" #n "CharSize", "mag" #n "charsize", kCharSizes, charsize, "Track" #n "/Magnetic Track " #n,  \
                "Track " #n " Character Size", A::Printer, "mag" #n "charsize", R::Track, eKR_mag_character_size, \
                n),                                                                                               \
        keyword("Mag" #n "AsciiOffset", "mag" #n "asciioffset", kAsciiOffsets, offset,                           \
                "Track" #n "/Magnetic Track " #n, "Track " #n " Character Offset", A::Printer,                    \
                "mag" #n "asciioffset", R::Track, eKR_mag_ascii_offset, n),                                       \
        keyword("Mag" #n "LrcGeneration", "mag" #n "lrcgeneration", kLrc, "even", "Track" #n "/Magnetic Track " #n, \
                "Track " #n " LRC", A::Printer, "mag" #n "lrcgeneration", R::Track, eKR_mag_lrc_generation, n),   \
        keyword("Mag" #n "MagParity", "mag" #n "magparity", kParity, "odd", "Track" #n "/Magnetic Track " #n,       \
                "Track " #n " Parity", A::Printer, "mag" #n "magparity", R::Track, eKR_mag_parity, n)

constexpr O area_field(const char *name, T type, int def, const char *group, const char *text, int field, int area)
{
    O o = {name, name, type, nullptr, 0, 0, type == T::Boolean ? 1 : 1020, type == T::Boolean ? 1 : 10, def,
           nullptr, group, text, A::Printer, name, R::Area, field, area, nullptr, nullptr};
    return o;
}

// One user-defined area: area 1 carries no number in its option names, areas 2
// to 5 put it before "Enabled" and at the end of the others.
#define KAVRI_AREA(Side, sign, n, suffix)                                                                          \
    area_field(#Side "UserDefArea" suffix "Enabled", T::Boolean, 0, #Side "Areas/" #Side " User-Defined Areas (dots)", \
               "Area " #n " Enabled", kAreaEnabled, sign n),                                                      \
        area_field(#Side "UserDefHorizontalSize" suffix, T::Integer, 20,                                          \
                   #Side "Areas/" #Side " User-Defined Areas (dots)", "Area " #n " Width", kAreaWidth, sign n),    \
        area_field(#Side "UserDefVerticalSize" suffix, T::Integer, 20,                                            \
                   #Side "Areas/" #Side " User-Defined Areas (dots)", "Area " #n " Height", kAreaHeight, sign n), \
        area_field(#Side "UserDefXOrigin" suffix, T::Integer, 0, #Side "Areas/" #Side " User-Defined Areas (dots)", \
                   "Area " #n " X Origin", kAreaX, sign n),                                                       \
        area_field(#Side "UserDefYOrigin" suffix, T::Integer, 0, #Side "Areas/" #Side " User-Defined Areas (dots)", \
                   "Area " #n " Y Origin", kAreaY, sign n)

inline constexpr char kGeneral[] = "General/General";
inline constexpr char kColor[] = "Color/Color";
inline constexpr char kHeat[] = "Heat/Resin and Heat";
inline constexpr char kPlacement[] = "Placement/Image Placement";
inline constexpr char kAreas[] = "Areas/Print Areas";
inline constexpr char kMagnetic[] = "Magnetic/Magnetic Encoding";

// Every option, in the order the filter resolves them.  PageSize is in the PPD
// as its media (ppd/kt4.drv), and PrintBothSides and PageSize come from the app's
// own sides and media attributes.
inline constexpr KavriCardOption kKavriCardOptions[] = {
#define D kavri_card_options_detail
    D::track("MagTrack1", 1, "Magnetic Track 1 (per job only)", "kavri-mag-track-1",
             "    (example: Magtrack1=%25THIS%20IS%20A%20TEST%3F)"),
    D::track("MagTrack2", 2, "Magnetic Track 2 (per job only)", "kavri-mag-track-2", nullptr),
    D::track("MagTrack3", 3, "Magnetic Track 3 (per job only)", "kavri-mag-track-3",
             "\n                               A track takes only what its encoding writes exactly; any other"
             "\n                               character, or one too many, fails the job before a card is sent."
             "\n                               ISO with the default formats: track 1 ' ' to '_' (at most 135"
             "\n                               characters), track 2 '0' to '?' (197), track 3 '0' to '?' (189),"
             "\n                               counting the start and end sentinels the text gives;"
             "\n                               JIS2: 0x00 to 0x7F, at most 69; Raw: pairs of hexadecimal digits,"
             "\n                               at most 202 bytes.  %XX is the byte XX."),
    D::integer("HOffset", "HOffset", -100, 100, 0, D::kPlacement, "Offset Along the Card (dots)",
               "kavri-horizontal-offset", eKR_offset_horizontal),
    D::integer("VOffset", "VOffset", -100, 100, 0, D::kPlacement, "Offset Across the Card (dots)",
               "kavri-vertical-offset", eKR_offset_vertical),
    D::boolean("DisableCMM", "DisableCMM", D::kColor, "Disable ICC Color Management", KavriAppUse::None, nullptr,
               KavriRipGroup::None, 0),
    D::with_help(D::keyword("ColorMatching", "ColorMatching", D::kColorMatching, "None", D::kColor, "Color Matching",
                            KavriAppUse::Job, "kavri-color-matching", KavriRipGroup::General, eKR_color_matching),
                 nullptr, "      (System = ICC Color Management)"),
    D::boolean("DisablePrinting", "DisablePrinting", D::kGeneral, "Encode Only (No Printing)", KavriAppUse::Job,
               "kavri-disable-printing", KavriRipGroup::General, eKR_disable_printing),
    D::boolean("PrintBothSides", "PrintBothSides", D::kGeneral, "Print Both Sides", KavriAppUse::None, nullptr,
               KavriRipGroup::General, eKR_print_both_sides),
    // Duplex, the CUPS name for two-sided printing, replaces PrintBothSides when given.
    D::duplex(),
    D::boolean("SplitRibbon", "SplitRibbon", D::kGeneral, "Split Ribbon (Color Front, Resin Back)", KavriAppUse::Job,
               "kavri-split-ribbon", KavriRipGroup::General, eKR_split_ribbon),
    D::boolean("MirrorPrintFront", "MirrorPrintFront", D::kPlacement, "Rotate Front by 180 Degrees", KavriAppUse::Job,
               "kavri-mirror-print-front", KavriRipGroup::General, eKR_rotate_front_180),
    D::boolean("MirrorPrintBack", "MirrorPrintBack", D::kPlacement, "Rotate Back by 180 Degrees", KavriAppUse::Job,
               "kavri-mirror-print-back", KavriRipGroup::General, eKR_rotate_back_180),
    D::boolean("ShiftDataLeft", "ShiftDataLeft", D::kMagnetic, "Shift Track Data Left", KavriAppUse::Job,
               "kavri-shift-data-left", KavriRipGroup::General, eKR_shift_data_left),
    D::boolean("KPanelOnlyFront", "KPanelOnlyFront", D::kAreas, "Black Only on the K Panel, Front", KavriAppUse::Job,
               "kavri-k-panel-only-front", KavriRipGroup::General, eKR_kpanel_only_front),
    D::boolean("KPanelOnlyBack", "KPanelOnlyBack", D::kAreas, "Black Only on the K Panel, Back", KavriAppUse::Job,
               "kavri-k-panel-only-back", KavriRipGroup::General, eKR_kpanel_only_back),
    D::keyword("Ribbon", "Ribbon", D::kRibbons, "YMCKO", D::kGeneral, "Ribbon", KavriAppUse::Job, "kavri-ribbon",
               KavriRipGroup::General, eKR_ribbon_type),
    D::keyword("MagEncodingMode", "MagEncodingMode", D::kEncodingModes, "ISO", D::kMagnetic, "Encoding Mode",
               KavriAppUse::Job, "kavri-encoding-mode", KavriRipGroup::General, eKR_encoding_mode),
    D::keyword("PageSize", "PageSize", D::kPageSizes, "CR80", "", "Media Size", KavriAppUse::None, nullptr,
               KavriRipGroup::General, eKR_page_size),
    D::keyword("ResinDither", "resindither", D::kResinDither, "graphics", D::kHeat, "Resin Dithering",
               KavriAppUse::Job, "kavri-resin-dither", KavriRipGroup::General, eKR_resin_dither),
    D::integer("Contrast", "contrast", -50, 50, 0, D::kColor, "Contrast", "kavri-contrast", eKR_contrast),
    D::integer("Gamma", "gamma", -50, 50, 0, D::kColor, "Gamma", "kavri-gamma", eKR_gamma),
    D::integer("YellowBalance", "yellowbalance", -50, 50, 32, D::kColor, "Yellow Balance", "kavri-yellow-balance",
               eKR_yellow_balance),
    D::integer("MagentaBalance", "magentabalance", -50, 50, 36, D::kColor, "Magenta Balance",
               "kavri-magenta-balance", eKR_magenta_balance),
    D::integer("CyanBalance", "cyanbalance", -50, 50, 42, D::kColor, "Cyan Balance", "kavri-cyan-balance",
               eKR_cyan_balance),
    D::integer("DyeSubIntensity", "dyesubintensity", -99, 99, 0, D::kHeat, "Dye-Sublimation Intensity",
               "kavri-dye-sub-intensity", eKR_dye_sub_intensity),
    D::integer("ResinHeatFront", "resinheatfront", -99, 99, 0, D::kHeat, "Resin Heat, Front",
               "kavri-resin-heat-front", eKR_resin_heat_front),
    D::integer("ResinHeatBack", "resinheatback", -99, 99, 0, D::kHeat, "Resin Heat, Back", "kavri-resin-heat-back",
               eKR_resin_heat_back),
    D::integer("OverlayHeat", "overlayheat", -99, 99, 0, D::kHeat, "Overlay Heat", "kavri-overlay-heat",
               eKR_overlay_heat),
    D::keyword("Coercivity", "coercivity", D::kCoercivity, "high", D::kMagnetic, "Coercivity", KavriAppUse::Job,
               "kavri-coercivity", KavriRipGroup::General, eKR_coercivity),
    D::keyword("PrintAreaFront", "PrintAreaFront", D::kPrintAreasFront, "FullCardPrintAndOverlay", D::kAreas,
               "Print Area, Front", KavriAppUse::Job, "kavri-print-area-front", KavriRipGroup::General,
               eKR_print_area_front),
    D::keyword("PrintAreaBack", "PrintAreaBack", D::kPrintAreasBack, "FullCardPrintAndOverlay", D::kAreas,
               "Print Area, Back", KavriAppUse::Job, "kavri-print-area-back", KavriRipGroup::General,
               eKR_print_area_back),
    D::keyword("KPanelAreaFront", "kpanelareafront", D::kKPanelAreas, "none", D::kAreas,
               "Resin Black (K Panel) Area, Front", KavriAppUse::Job, "kavri-k-panel-area-front",
               KavriRipGroup::General, eKR_kpanel_area_front),
    D::keyword("KPanelAreaBack", "kpanelareaback", D::kKPanelAreas, "none", D::kAreas,
               "Resin Black (K Panel) Area, Back", KavriAppUse::Job, "kavri-k-panel-area-back",
               KavriRipGroup::General, eKR_kpanel_area_back),
    KAVRI_TRACK_FORMAT(1, "210bpi", "7bits", "space"),
    KAVRI_TRACK_FORMAT(2, "75bpi", "5bits", "zero"),
    KAVRI_TRACK_FORMAT(3, "210bpi", "5bits", "zero"),
    KAVRI_AREA(Front, +, 1, ""),
    KAVRI_AREA(Back, -, 1, ""),
    KAVRI_AREA(Front, +, 2, "2"),
    KAVRI_AREA(Front, +, 3, "3"),
    KAVRI_AREA(Front, +, 4, "4"),
    KAVRI_AREA(Front, +, 5, "5"),
    KAVRI_AREA(Back, -, 2, "2"),
    KAVRI_AREA(Back, -, 3, "3"),
    KAVRI_AREA(Back, -, 4, "4"),
    KAVRI_AREA(Back, -, 5, "5"),
    D::path("PrintFromFile"),
    D::path("PrintToFile"),
    D::path("TeeToFile"),
    D::path("ArgsFile"),
#undef D
};
#undef KAVRI_TRACK_FORMAT
#undef KAVRI_AREA

// The PPD's groups in the order it shows them; every option of the PPD is in one.
inline constexpr const char *kKavriPpdGroups[] = {
    kGeneral,
    kColor,
    kHeat,
    kPlacement,
    kAreas,
    "FrontAreas/Front User-Defined Areas (dots)",
    "BackAreas/Back User-Defined Areas (dots)",
    kMagnetic,
    "Track1/Magnetic Track 1",
    "Track2/Magnetic Track 2",
    "Track3/Magnetic Track 3",
};

} // namespace kavri_card_options_detail

using kavri_card_options_detail::kKavriCardOptions;
using kavri_card_options_detail::kKavriPpdGroups;

inline constexpr size_t kKavriCardOptionCount = sizeof(kKavriCardOptions) / sizeof(kKavriCardOptions[0]);

// The help text's option lines, in its order; an empty name is an empty line.
inline constexpr const char *kKavriHelpOrder[] = {
    "DisablePrinting", "PrintBothSides", "Duplex", "SplitRibbon", "", "Ribbon", "", "PageSize", "ResinDither",
    "DyeSubIntensity", "ResinHeatFront", "ResinHeatBack", "OverlayHeat", "ColorMatching", "", "PrintAreaFront", "",
    "PrintAreaBack", "", "KPanelAreaFront", "KPanelAreaBack", "KPanelOnlyFront", "KPanelOnlyBack", "", "Coercivity",
    "MagEncodingMode", "", "MagTrack1", "MagTrack2", "MagTrack3", "", "HOffset", "VOffset",
};

// 'kavriChoiceOffered()' - Whether the PPD, the help and the app offer a choice.
constexpr bool kavriChoiceOffered(const KavriCardChoice &c) { return c.text != nullptr; }

// 'kavriInPpd()' - Whether the PPD has the option as an option of its own (PageSize is its media).
constexpr bool kavriInPpd(const KavriCardOption &o) { return o.group[0] != '\0'; }

// 'kavriFindCardOption()' - The option of a keyword, compared without case; null when none.
const KavriCardOption *kavriFindCardOption(const char *keyword);

// 'kavriFindCardChoice()' - The choice of a Keyword option that a text names
// (compared without case); null when none.
const KavriCardChoice *kavriFindCardChoice(const KavriCardOption &o, const char *text);

// 'kavriDefaultChoice()' - The choice of a Keyword option's built-in default.
const KavriCardChoice &kavriDefaultChoice(const KavriCardOption &o);

// 'kavriParseWholeNumber()' - Whether a text is a whole number (an optional
// sign and decimal digits, nothing else) inside [lower, upper]; *value gets it.
bool kavriParseWholeNumber(const char *text, int lower, int upper, int *value);

// 'kavriUsageText()' - The filter's help text (--help), made from the table.
const char *kavriUsageText(void);
