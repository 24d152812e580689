// The settings hand-over: option texts mapped to key values, written in one
// fixed order, read back by name; the track texts sent at every page start.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <initializer_list>

#include "frontend/filter.h"
#include "frontend/messages.h"
#include "frontend/options.h"
#include "frontend/properties.h"
#include "frontend/urldecode.h"
#include "rip/api/kavririp.h"

namespace {

// A text of an option and the key value it stands for.
struct Choice {
    const char *text;
    int value;
};

// The texts an option knows; any other text gets the value of the option's default.
struct TextMap {
    // Points into one of the static tables below and is not owned, so a table must live as long as
    // its map.
    const Choice *choices;
    // Number of leading rows that count, which lets two maps share one table while one of them
    // sees only its start.
    size_t count;
    // A key value handed over as it is, not an index into choices.
    int fallback;
};

constexpr Choice kCardSizes[] = {{"cr80", 1}, {"cr79", 0}};
constexpr Choice kRibbons[] = {
    {"ymcko", 0},        {"YMCKOHalf", 1},     {"YMCKOK", 2},
    {"StandardResin", 3}, {"PremiumResin", 4},  {"ColoredResin", 5},
    {"MetallicResin", 6}, {"KOPremiumResinWithOverlay", 7}, {"BODyeSubBlackWithOverlay", 8},
};
// ICC and System mean colour matching done by the front end: the RIP does none.
constexpr Choice kColorMatching[] = {{"none", 0}, {"icc", 0}, {"system", 0}, {"algebraic", 1}, {"monitor", 2}};
constexpr Choice kResinDither[] = {{"graphics", 0}, {"photo", 1}};
constexpr Choice kEncodingModes[] = {{"JIS2", 1}, {"ISO", 0}, {"Raw", 2}};
constexpr Choice kCoercivity[] = {{"high", 0}, {"low", 1}};
constexpr Choice kKPanelAreas[] = {{"none", 0}, {"fullcard", 1}, {"areadefined", 2}, {"areaundefined", 3}};
// The back knows the first 18: the visual-security marks exist on the front only.
constexpr Choice kPrintAreas[] = {
    {"FullCardPrintAndOverlay", 0},           {"FullCardOverlayOnly", 1},
    {"FullCardPrintOnly", 2},                 {"UserDefinedAreaPrintAndOverlay", 3},
    {"UserDefinedAreaOverlayOnly", 4},        {"UserDefinedAreaPrintOnly", 5},
    {"UndefinedAreaPrintAndOverlay", 6},      {"UndefinedAreaOverlayOnly", 7},
    {"UndefinedAreaPrintOnly", 8},            {"OmitSmartChipPrintAndOverlay", 9},
    {"OmitSmartChipOverlayOnly", 10},         {"OmitSmartChipPrintOnly", 11},
    {"OmitMagStripePrintAndOverlay", 12},     {"OmitMagStripeOverlayOnly", 13},
    {"OmitMagStripePrintOnly", 14},           {"OmitSignatureAreaPrintAndOverlay", 15},
    {"OmitSignatureAreaOverlayOnly", 16},     {"OmitSignatureAreaPrintOnly", 17},
    {"VisualSecurityUpperLeftCertiseal", 18}, {"VisualSecurityUpperLeftLumiseal", 19},
    {"VisualSecurityUpperRightCertiseal", 20}, {"VisualSecurityUpperRightLumiseal", 21},
    {"VisualSecurityLowerLeftCertiseal", 22}, {"VisualSecurityLowerLeftLumiseal", 23},
    {"VisualSecurityLowerRightCertiseal", 24}, {"VisualSecurityLowerRightLumiseal", 25},
};
// Cuts the shared table before its first visual-security row, so the rows must keep their order.
// VisualSecurityUpperLeftLumiseal gives 19 on the front, but on the back it is not found and gives
// the fallback 0.
constexpr size_t kBackPrintAreas = 18;
constexpr Choice kBitDensities[] = {{"75bpi", 0}, {"128bpi", 1}, {"210bpi", 2}};
constexpr Choice kCharSizes[] = {{"5bits", 0}, {"7bits", 1}, {"8bits", 2}};
constexpr Choice kAsciiOffsets[] = {{"null", 0}, {"space", 1}, {"zero", 2}};
constexpr Choice kLrcOrParity[] = {{"none", 0}, {"even", 1}, {"odd", 2}};

// The row count comes from the array type, so a row added to a table is searched without further
// change.
template <size_t N> constexpr TextMap map(const Choice (&choices)[N], int fallback) { return {choices, N, fallback}; }

constexpr TextMap kCardSizeMap = map(kCardSizes, 1);
constexpr TextMap kRibbonMap = map(kRibbons, 0);
constexpr TextMap kColorMatchingMap = map(kColorMatching, 0);
constexpr TextMap kResinDitherMap = map(kResinDither, 0);
constexpr TextMap kEncodingModeMap = map(kEncodingModes, 0);
constexpr TextMap kCoercivityMap = map(kCoercivity, 0);
constexpr TextMap kKPanelAreaMap = map(kKPanelAreas, 0);
constexpr TextMap kFrontPrintAreaMap = map(kPrintAreas, 0);
constexpr TextMap kBackPrintAreaMap = {kPrintAreas, kBackPrintAreas, 0};
// Tracks 1 and 3 share a default of 2 (210bpi) and track 2 has 0 (75bpi); the texts accepted are
// the same for all three.
constexpr TextMap kDensity13Map = map(kBitDensities, 2), kDensity2Map = map(kBitDensities, 0);
// The fallback is 7bits for track 1 and 5bits for tracks 2 and 3.
constexpr TextMap kCharSize1Map = map(kCharSizes, 1), kCharSize23Map = map(kCharSizes, 0);
// The fallback is the space offset for track 1 and the zero offset for tracks 2 and 3.
constexpr TextMap kAsciiOffset1Map = map(kAsciiOffsets, 1), kAsciiOffset23Map = map(kAsciiOffsets, 2);
// LRC and parity read the same texts but differ in fallback: even for the LRC, odd for the parity.
constexpr TextMap kLrcMap = map(kLrcOrParity, 1), kParityMap = map(kLrcOrParity, 2);

// Searches the rows in order without regard to case, so "CR79" and "cr79" both give 0 for the card
// size, while an unlisted size gives the fallback 1. The text must not be null, because strcasecmp
// reads it.
int mapped(const char *text, const TextMap &m)
{
    for (size_t i = 0; i < m.count; i++)
        if (strcasecmp(text, m.choices[i].text) == 0)
            return m.choices[i].value;
    return m.fallback;
}

// The line surface becomes a column; sharpness has no option and stays 0.
const int kLandscape = 1;
// A variable and not a plain number, because num() stores an address.
const int kNoSharpness = 0;

// One general setting: a number as stored, or a text through its map.
struct GeneralSetting {
    unsigned key;
    // Exactly one of number and text is set; PrinterProperties tests number to choose between
    // them, and map is used only together with text.
    const int *number;
    const char *text;
    const TextMap *map;
};

// Keeps the address and not the value, so the table can be built at program start and still
// deliver what the options hold when PrinterProperties runs.
constexpr GeneralSetting num(unsigned key, const int *v) { return {key, v, nullptr, nullptr}; }
constexpr GeneralSetting txt(unsigned key, const char *t, const TextMap &m) { return {key, nullptr, t, &m}; }

// Keys 37 and 38 follow key 10: they address the heat of the ribbon set before them.
const GeneralSetting kGeneralSettings[] = {
    txt(0, Opt_cardsize, kCardSizeMap),
    num(1, &kLandscape),
    txt(10, Opt_ribbon, kRibbonMap),
    txt(11, Opt_colormatching, kColorMatchingMap),
    txt(12, Opt_resindither, kResinDitherMap),
    num(13, &Opt_printbothsides),
    num(14, &Opt_splitribbon),
    num(15, &Opt_mirrorprintfront),
    num(16, &Opt_mirrorprintback),
    num(17, &Opt_disableprinting),
    num(30, &kNoSharpness),
    num(31, &Opt_contrast),
    num(32, &Opt_gamma),
    num(33, &Opt_yellowbalance),
    num(34, &Opt_magentabalance),
    num(35, &Opt_cyanbalance),
    num(36, &Opt_dyesubintensity),
    num(37, &Opt_resinheatfront),
    num(38, &Opt_resinheatback),
    num(39, &Opt_overlayheat),
    num(50, &Opt_voffset),
    num(51, &Opt_hoffset),
    txt(70, Opt_MagEncodingMode, kEncodingModeMap),
    txt(71, Opt_coercivity, kCoercivityMap),
    num(72, &Opt_shiftdataleft),
    txt(90, Opt_printareafront, kFrontPrintAreaMap),
    txt(91, Opt_printareaback, kBackPrintAreaMap),
    txt(120, Opt_kpanelareafront, kKPanelAreaMap),
    txt(121, Opt_kpanelareaback, kKPanelAreaMap),
    num(122, &Opt_kpanelonlyfront),
    num(123, &Opt_kpanelonlyback),
};

// Keys read back and logged: every general key but the orientation, which has no name.
constexpr int kReadBackKeys[] = {0,  10, 11, 12, 13, 14, 15, 16, 17, 30, 31, 32, 33, 34, 35, 36,
                                 37, 38, 39, 50, 51, 70, 71, 72, 90, 91, 120, 121, 122, 123};

// The five format settings of a track, in key order 0..4.
struct TrackFormat {
    // Element n of text is looked up in element n of map, and n is also the key sent to the RIP;
    // the two lists must stay in step.
    const char *text[5];
    const TextMap *map[5];
};

// Element track - 1 belongs to the track. The tracks differ in their maps as well as their texts,
// since their defaults differ.
const TrackFormat kTrackFormats[3] = {
    {{Opt_mag1bitdensity, Opt_mag1charsize, Opt_mag1asciioffset, Opt_mag1lrcgeneration, Opt_mag1magparity},
     {&kDensity13Map, &kCharSize1Map, &kAsciiOffset1Map, &kLrcMap, &kParityMap}},
    {{Opt_mag2bitdensity, Opt_mag2charsize, Opt_mag2asciioffset, Opt_mag2lrcgeneration, Opt_mag2magparity},
     {&kDensity2Map, &kCharSize23Map, &kAsciiOffset23Map, &kLrcMap, &kParityMap}},
    {{Opt_mag3bitdensity, Opt_mag3charsize, Opt_mag3asciioffset, Opt_mag3lrcgeneration, Opt_mag3magparity},
     {&kDensity13Map, &kCharSize23Map, &kAsciiOffset23Map, &kLrcMap, &kParityMap}},
};

// One side's user-defined area arrays.
struct UserAreas {
    // Used for the log line only; the RIP is told the side through sideNumber, 1 for front and 2
    // for back.
    const char *side;
    int sideNumber;
    const int *enabled, *x, *y, *width, *height;
};

const UserAreas kFrontAreas = {"front", 1, Opt_FrontUserDefAreaEnabled, Opt_FrontUserDefXOrigin,
                               Opt_FrontUserDefYOrigin, Opt_FrontUserDefHorizontalSize, Opt_FrontUserDefVerticalSize};
const UserAreas kBackAreas = {"back", 2, Opt_BackUserDefAreaEnabled, Opt_BackUserDefXOrigin,
                              Opt_BackUserDefYOrigin, Opt_BackUserDefHorizontalSize, Opt_BackUserDefVerticalSize};

// Works on the global hKavriRip and not on a handle passed in, so the RIP must be enabled and
// stored there before the first call. A disabled area sends nothing.
void setup_user_area(const UserAreas &s, int area)
{
    // Must come before the arrays are touched: area 0 would index element -1 and area 6 the
    // element after the last.
    if (area < 1 || area > OPT_USER_AREAS)
        return;
    int i = area - 1;
    if (!s.enabled[i])
        return;
    debug("Setting up %s user-defined area %d X=%d, Y=%d, width=%d, height=%d\n", s.side, area, s.x[i], s.y[i],
          s.width[i], s.height[i]);
    // An enabled user area is both the overlay area and the resin area of its number.
    KavriRipSetupAreaSet(hKavriRip, 0, area, s.sideNumber, s.x[i], s.y[i], s.width[i], s.height[i]);
    KavriRipSetupAreaSet(hKavriRip, 1, area, s.sideNumber, s.x[i], s.y[i], s.width[i], s.height[i]);
}

} // namespace

void check_and_setup_front_user_def_area(int area) { setup_user_area(kFrontAreas, area); }

void check_and_setup_back_user_def_area(int area) { setup_user_area(kBackAreas, area); }

// The job options must be resolved before this call, since their present values are read here. The
// general and track settings go to h but the user areas go to hKavriRip, so both must be the same
// handle, as kavriRipBegin makes them. No result of a setup call is tested.
void PrinterProperties(HKAVRIRIP h)
{
    for (const GeneralSetting &s : kGeneralSettings)
        KavriRipSetupSet(h, s.key, (unsigned)(s.number ? *s.number : mapped(s.text, *s.map)));
    for (int area = 1; area <= OPT_USER_AREAS; area++) {
        check_and_setup_front_user_def_area(area);
        check_and_setup_back_user_def_area(area);
    }
    for (int track = 1; track <= 3; track++) {
        // For example, track 2 with a density text of "128bpi" sends key 0 with value 1, and with
        // an unknown text it sends 0 from kDensity2Map.
        const TrackFormat &f = kTrackFormats[track - 1];
        for (unsigned key = 0; key < 5; key++)
            KavriRipSetupMagSet(h, key, track, mapped(f.text[key], *f.map[key]));
    }
}

int KavriGetandPrint(HKAVRIRIP h, int key, int *value)
{
    int result = KavriRipSetupGet(h, (unsigned)key, value);
    // Both names can stand in one call because lenum2str and renum2str each have a static buffer
    // of their own. The value is logged whatever the result, so the caller must have initialised
    // *value.
    debug("KavriRipSetupGet: %s = %s\n", lenum2str(0, key), renum2str(0, key, *value));
    return result;
}

int KavriGetMagandPrint(HKAVRIRIP h, int key, int track, int *value)
{
    int result = KavriRipSetupMagGet(h, (unsigned)key, track, value);
    debug("KavriRipSetupMagGet: Mag Trk%d %s = %s\n", track, lenum2str(1, key), renum2str(1, key, *value));
    return result;
}

// Takes side before area, while KavriRipSetupAreaGet takes area before side; the two are plain
// ints, so the compiler would not notice a swap.
int KavriRipSetupAreaPrint(HKAVRIRIP h, int kind, int side, int area)
{
    // Starting values that show up as -1 in the log when the read fills nothing in.
    int x = -1, y = -1, width = -1, height = -1;
    int result = KavriRipSetupAreaGet(h, kind, area, side, &x, &y, &width, &height);
    debug("KavriRipSetupAreaGet: Side %d, Area %d, %s  X=%d, Y=%d, width=%d, height=%d\n", side, area,
          lenum2str(2, kind), x, y, width, height);
    return result;
}

// Meant to run after PrinterProperties, so that the log shows what the RIP holds and not what was
// sent. The results of the reads are dropped and cannot stop the job.
int PrintPrinterProperties(HKAVRIRIP h)
{
    // One variable for every read: a failed read logs what the read before it left.
    int value = 0;
    for (int key : kReadBackKeys)
        KavriGetandPrint(h, key, &value);
    for (int track = 1; track <= 3; track++)
        for (int key = 0; key < 5; key++)
            KavriGetMagandPrint(h, key, track, &value);
    for (int kind : {1, 0})
        for (int area = 1; area <= OPT_USER_AREAS; area++) {
            // Every area is read, enabled or not: two kinds, five areas and two sides give 20 log
            // lines, the resin areas (kind 1) first.
            KavriRipSetupAreaPrint(h, kind, 1, area);
            KavriRipSetupAreaPrint(h, kind, 2, area);
        }
    return 0;
}

const char *lenum2str(int type, int key)
{
    static char name[256];
    snprintf(name, sizeof(name), "?? (%d)", key);
    for (const enumtostring *row = EnumToString; row->type != -1; row++)
        if (row->type == type && (row->parent == 0 || row->parent == -1) && row->value == key) {
            snprintf(name, sizeof(name), "%s", row->str);
            break;
        }
    return name;
}

// A row whose parent is the key names one of its values. A row with parent -1 marks the key itself
// as numeric, so one row serves for every number it can hold.
const char *renum2str(int type, int key, int value)
{
    static char name[256];
    snprintf(name, sizeof(name), "?? (%d)", value);
    for (const enumtostring *row = EnumToString; row->type != -1; row++) {
        if (row->type != type)
            continue;
        if (row->parent == -1 && row->value == key) {
            snprintf(name, sizeof(name), "%d", value);
            break;
        }
        if (row->parent == key && row->value == value) {
            snprintf(name, sizeof(name), "%s", row->str);
            break;
        }
    }
    return name;
}

// The decoder returns a static buffer that its next call overwrites; the copy gives each track a
// text of its own.
wchar_t *prepare_mag_encoding_string(const char *text) { return wcsdup(convert_url_encoded_string(text)); }

// Takes the tracks in the order 1 to 3 and goes on after a failure, each encode replacing the
// result of the one before. It uses hKavriRip, so the RIP must be enabled first.
int check_for_magnetic_encoding_request(void)
{
    const char *texts[3] = {Opt_magtrack1, Opt_magtrack2, Opt_magtrack3};
    const int *given[3] = {&OptSet_magtrack1, &OptSet_magtrack2, &OptSet_magtrack3};
    int result = 0;

    for (int track = 1; track <= 3; track++) {
        // The given flag decides, not the text, so a track given as an empty text is still sent.
        if (!*given[track - 1])
            continue;
        wchar_t *wide = prepare_mag_encoding_string(texts[track - 1]);
        // Logs the text as the job gave it, still URL-encoded.
        debug("Encoding track %d with string '%s'\n", track, msgtext(texts[track - 1]));
        if (wide) {
            // The RIP draws the text into its track buffer, so the copy can go.
            result = KavriRipMagEncode(hKavriRip, wide, track);
            free(wide);
        }
    }
    return result;
}
