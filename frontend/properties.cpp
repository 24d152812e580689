// The settings hand-over: option texts mapped to key values by the card
// option table, written in one fixed order, read back by name; the track texts sent at every page start.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <initializer_list>

#include "frontend/card_options.h"
#include "frontend/filter.h"
#include "frontend/messages.h"
#include "frontend/options.h"
#include "frontend/properties.h"
#include "frontend/urldecode.h"
#include "rip/api/kavririp.h"

namespace {

// The line surface becomes a column; sharpness has no option and stays 0.
constexpr int kLandscape = 1;
constexpr int kNoSharpness = 0;

// The general settings in the order they are written.  Keys 37 and 38 follow
// key 10: they address the heat of the ribbon set before them.
constexpr eKR_setting kWriteOrder[] = {
    eKR_page_size,         eKR_orientation,       eKR_ribbon_type,       eKR_color_matching,
    eKR_resin_dither,      eKR_print_both_sides,  eKR_split_ribbon,      eKR_rotate_front_180,
    eKR_rotate_back_180,   eKR_disable_printing,  eKR_sharpness,         eKR_contrast,
    eKR_gamma,             eKR_yellow_balance,    eKR_magenta_balance,   eKR_cyan_balance,
    eKR_dye_sub_intensity, eKR_resin_heat_front,  eKR_resin_heat_back,   eKR_overlay_heat,
    eKR_offset_vertical,   eKR_offset_horizontal, eKR_encoding_mode,     eKR_coercivity,
    eKR_shift_data_left,   eKR_print_area_front,  eKR_print_area_back,   eKR_kpanel_area_front,
    eKR_kpanel_area_back,  eKR_kpanel_only_front, eKR_kpanel_only_back,
};

// The format settings of a track, in the order they are written.
constexpr eKR_mag_setting kTrackWriteOrder[] = {eKR_mag_bit_density, eKR_mag_character_size, eKR_mag_ascii_offset,
                                                eKR_mag_lrc_generation, eKR_mag_parity};

// 'rip_option()' - The option of the table that a RIP setting comes from; null when none.
const KavriCardOption *rip_option(KavriRipGroup group, int key, int track)
{
    for (const KavriCardOption &o : kKavriCardOptions)
        if (o.ripGroup == group && o.ripKey == key && (group != KavriRipGroup::Track || o.track == track))
            return &o;
    return nullptr;
}

// 'general_value()' - The value a general setting gets from the job's options.
int general_value(eKR_setting key)
{
    if (key == eKR_orientation)
        return kLandscape;
    if (key == eKR_sharpness)
        return kNoSharpness;
    const KavriCardOption *o = rip_option(KavriRipGroup::General, key, 0);
    return o ? kavriOptionRipValue(*o) : 0;
}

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

void setup_user_area(const UserAreas &s, int area)
{
    if (area < 1 || area > OPT_USER_AREAS)
        return;
    int i = area - 1;
    if (!s.enabled[i])
        return;
    debug("Setting up %s user-defined area %d X=%d, Y=%d, width=%d, height=%d\n", s.side, area, s.x[i], s.y[i],
          s.width[i], s.height[i]);
    // An enabled user area is both the overlay area and the resin area of its number.
    KavriRipSetupAreaSet(hKavriRip, eKR_area_overlay, area, s.sideNumber, s.x[i], s.y[i], s.width[i], s.height[i]);
    KavriRipSetupAreaSet(hKavriRip, eKR_area_resin, area, s.sideNumber, s.x[i], s.y[i], s.width[i], s.height[i]);
}

} // namespace

void check_and_setup_front_user_def_area(int area) { setup_user_area(kFrontAreas, area); }

void check_and_setup_back_user_def_area(int area) { setup_user_area(kBackAreas, area); }

void PrinterProperties(HKAVRIRIP h)
{
    for (eKR_setting key : kWriteOrder)
        KavriRipSetupSet(h, key, (unsigned)general_value(key));
    for (int area = 1; area <= OPT_USER_AREAS; area++) {
        check_and_setup_front_user_def_area(area);
        check_and_setup_back_user_def_area(area);
    }
    for (int track = 1; track <= 3; track++)
        for (eKR_mag_setting key : kTrackWriteOrder)
            if (const KavriCardOption *o = rip_option(KavriRipGroup::Track, key, track))
                KavriRipSetupMagSet(h, key, track, kavriOptionRipValue(*o));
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

int PrintPrinterProperties(HKAVRIRIP h)
{
    // One variable for every read: a failed read logs what the read before it left.
    int value = 0;
    for (eKR_setting key : kWriteOrder)
        if (key != eKR_orientation)   // it has no name to log
            KavriGetandPrint(h, key, &value);
    for (int track = 1; track <= 3; track++)
        for (eKR_mag_setting key : kTrackWriteOrder)
            KavriGetMagandPrint(h, key, track, &value);
    for (int kind : {eKR_area_resin, eKR_area_overlay})
        for (int area = 1; area <= OPT_USER_AREAS; area++) {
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
