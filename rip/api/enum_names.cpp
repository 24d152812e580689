/*
 * The name table of the setting vocabulary.  Clients walk it in order up to
 * the row of type -1, so the order of the rows is part of the interface.
 */
#include "rip/api/kavririp_keys.h"

/* A key row; NAMED keys are followed by value rows, PLAIN keys take a number or on/off. */
#define KEY_NAMED(type, key) {type, 0, key, #key}
// The parent of -1 tells a reader that no value rows follow, so the next row is another key or the
// end row. The key number goes into the value field, and #key turns the enumerator's spelling into
// the printable name: KEY_PLAIN(0, eKR_gamma) gives {0, -1, 32, "eKR_gamma"}. Renaming an
// enumerator therefore also changes the string that clients see.
#define KEY_PLAIN(type, key) {type, -1, key, #key}
// Ties a value to its key through the parent field: VALUE(0, eKR_coercivity, eKR_coercivity_loco)
// gives {0, 71, 1, "eKR_coercivity_loco"}. Parent 0 alone does not mark a key row, because
// eKR_page_size and eKR_mag_bit_density are themselves number 0: the key row of eKR_page_size and
// its CR79 row are both {0, 0, 0} and differ only in their text. The place of a row, key first and
// values after it, is what tells them apart.
#define VALUE(type, key, value) {type, key, value, #value}

/* The print-area keys share their 26 values; each key carries its own rows. */
#define PRINT_AREA_VALUES(key)                                                   \
    VALUE(0, key, eKR_print_area_full_card_print_and_overlay),                   \
    VALUE(0, key, eKR_print_area_full_card_overlay_only),                        \
    VALUE(0, key, eKR_print_area_full_card_print_only),                          \
    VALUE(0, key, eKR_print_area_defined_area_print_and_overlay),                \
    VALUE(0, key, eKR_print_area_defined_area_overlay_only),                     \
    VALUE(0, key, eKR_print_area_defined_area_print_only),                       \
    VALUE(0, key, eKR_print_area_undefined_area_print_and_overlay),              \
    VALUE(0, key, eKR_print_area_undefined_area_overlay_only),                   \
    VALUE(0, key, eKR_print_area_undefined_area_print_only),                     \
    VALUE(0, key, eKR_print_area_omit_smart_chip_print_and_overlay),             \
    VALUE(0, key, eKR_print_area_omit_smart_chip_overlay_only),                  \
    VALUE(0, key, eKR_print_area_omit_smart_chip_print_only),                    \
    VALUE(0, key, eKR_print_area_omit_mag_stripe_print_and_overlay),             \
    VALUE(0, key, eKR_print_area_omit_mag_stripe_overlay_only),                  \
    VALUE(0, key, eKR_print_area_omit_mag_stripe_print_only),                    \
    VALUE(0, key, eKR_print_area_omit_signature_area_print_and_overlay),         \
    VALUE(0, key, eKR_print_area_omit_signature_area_overlay_only),              \
    VALUE(0, key, eKR_print_area_omit_signature_area_print_only),                \
    VALUE(0, key, eKR_print_area_visual_security_upper_left_certiseal),          \
    VALUE(0, key, eKR_print_area_visual_security_upper_left_lumiseal),           \
    VALUE(0, key, eKR_print_area_visual_security_upper_right_certiseal),         \
    VALUE(0, key, eKR_print_area_visual_security_upper_right_lumiseal),          \
    VALUE(0, key, eKR_print_area_visual_security_lower_left_certiseal),          \
    VALUE(0, key, eKR_print_area_visual_security_lower_left_lumiseal),           \
    VALUE(0, key, eKR_print_area_visual_security_lower_right_certiseal),         \
    VALUE(0, key, eKR_print_area_visual_security_lower_right_lumiseal)

// Both K-panel area keys take these four values, and each use writes a full set of rows under its
// own key. With eKR_kpanel_area_back the third row becomes {0, 121, 2, "eKR_kpanel_area_defined"}.
// The last row has no comma, so the place of use supplies it. A value added here adds two rows to
// the table, one for each key, and ENUMTOSTRING_ROWS must grow by two.
#define KPANEL_AREA_VALUES(key)                                                  \
    VALUE(0, key, eKR_kpanel_area_none),                                         \
    VALUE(0, key, eKR_kpanel_area_full_card),                                    \
    VALUE(0, key, eKR_kpanel_area_defined),                                      \
    VALUE(0, key, eKR_kpanel_area_undefined)

// The rows number 119 in group 0, 20 in group 1 and 2 in group 2, which makes the 141 of
// ENUMTOSTRING_ROWS; the extra element is the end row. Each print-area key accounts for 27 of
// them, its own row and 26 values. Any row added or removed needs the same change to that
// constant. Being constexpr lets the assertions below read the rows at compile time, while the
// extern declaration in the header keeps the table visible to other files.
extern "C" constexpr enumtostring EnumToString[ENUMTOSTRING_ROWS + 1] = {
    KEY_NAMED(0, eKR_page_size),
    VALUE(0, eKR_page_size, eKR_page_size_CR79),
    VALUE(0, eKR_page_size, eKR_page_size_CR80),
    VALUE(0, eKR_page_size, eKR_page_size_CR90),
    VALUE(0, eKR_page_size, eKR_page_size_CR100),
    VALUE(0, eKR_page_size, eKR_page_size_CUSTOM),

    KEY_NAMED(0, eKR_ribbon_type),
    VALUE(0, eKR_ribbon_type, eKR_ribbon_type_YMCKO),
    VALUE(0, eKR_ribbon_type, eKR_ribbon_type_YMCKO_half),
    VALUE(0, eKR_ribbon_type, eKR_ribbon_type_YMCKOK),
    VALUE(0, eKR_ribbon_type, eKR_ribbon_type_K_standard),
    VALUE(0, eKR_ribbon_type, eKR_ribbon_type_K_premium),
    VALUE(0, eKR_ribbon_type, eKR_ribbon_type_colored_resin),
    VALUE(0, eKR_ribbon_type, eKR_ribbon_type_metalic_resin),
    VALUE(0, eKR_ribbon_type, eKR_ribbon_type_KO),
    VALUE(0, eKR_ribbon_type, eKR_ribbon_type_BO),
    VALUE(0, eKR_ribbon_type, eKR_ribbon_type_YMCFKO),
    VALUE(0, eKR_ribbon_type, eKR_ribbon_type_YMCFKOK),

    KEY_NAMED(0, eKR_color_matching),
    VALUE(0, eKR_color_matching, eKR_color_matching_none),
    VALUE(0, eKR_color_matching, eKR_color_matching_algebraic),
    VALUE(0, eKR_color_matching, eKR_color_matching_monitor),

    KEY_NAMED(0, eKR_resin_dither),
    VALUE(0, eKR_resin_dither, eKR_resin_dither_graphics),
    VALUE(0, eKR_resin_dither, eKR_resin_dither_photo),

    KEY_PLAIN(0, eKR_print_both_sides),
    KEY_PLAIN(0, eKR_split_ribbon),
    KEY_PLAIN(0, eKR_rotate_front_180),
    KEY_PLAIN(0, eKR_rotate_back_180),
    KEY_PLAIN(0, eKR_disable_printing),

    KEY_PLAIN(0, eKR_sharpness),
    KEY_PLAIN(0, eKR_contrast),
    KEY_PLAIN(0, eKR_gamma),
    KEY_PLAIN(0, eKR_yellow_balance),
    KEY_PLAIN(0, eKR_magenta_balance),
    KEY_PLAIN(0, eKR_cyan_balance),
    KEY_PLAIN(0, eKR_dye_sub_intensity),
    KEY_PLAIN(0, eKR_resin_heat_front),
    KEY_PLAIN(0, eKR_resin_heat_back),
    KEY_PLAIN(0, eKR_overlay_heat),
    KEY_PLAIN(0, eKR_offset_vertical),
    KEY_PLAIN(0, eKR_offset_horizontal),

    KEY_NAMED(0, eKR_encoding_mode),
    VALUE(0, eKR_encoding_mode, eKR_encoding_mode_ISO),
    VALUE(0, eKR_encoding_mode, eKR_encoding_mode_JIS),
    VALUE(0, eKR_encoding_mode, eKR_encoding_mode_raw),
    VALUE(0, eKR_encoding_mode, eKR_encoding_mode_custom),

    KEY_NAMED(0, eKR_coercivity),
    VALUE(0, eKR_coercivity, eKR_coercivity_hico),
    VALUE(0, eKR_coercivity, eKR_coercivity_loco),
    VALUE(0, eKR_coercivity, eKR_coercivity_medco),
    VALUE(0, eKR_coercivity, eKR_coercivity_superco),

    KEY_PLAIN(0, eKR_shift_data_left),

    KEY_NAMED(0, eKR_print_area_front),
    PRINT_AREA_VALUES(eKR_print_area_front),
    KEY_NAMED(0, eKR_print_area_back),
    PRINT_AREA_VALUES(eKR_print_area_back),

    KEY_NAMED(0, eKR_kpanel_area_front),
    KPANEL_AREA_VALUES(eKR_kpanel_area_front),
    KEY_NAMED(0, eKR_kpanel_area_back),
    KPANEL_AREA_VALUES(eKR_kpanel_area_back),

    KEY_PLAIN(0, eKR_kpanel_only_front),
    KEY_PLAIN(0, eKR_kpanel_only_back),

    KEY_NAMED(1, eKR_mag_bit_density),
    VALUE(1, eKR_mag_bit_density, eKR_mag_bit_density_75bpi),
    VALUE(1, eKR_mag_bit_density, eKR_mag_bit_density_128bpi),
    VALUE(1, eKR_mag_bit_density, eKR_mag_bit_density_210bpi),

    KEY_NAMED(1, eKR_mag_character_size),
    VALUE(1, eKR_mag_character_size, eKR_mag_character_size_5bits),
    VALUE(1, eKR_mag_character_size, eKR_mag_character_size_7bits),
    VALUE(1, eKR_mag_character_size, eKR_mag_character_size_8bits),

    KEY_NAMED(1, eKR_mag_ascii_offset),
    VALUE(1, eKR_mag_ascii_offset, eKR_mag_ascii_offset_null),
    VALUE(1, eKR_mag_ascii_offset, eKR_mag_ascii_offset_space),
    VALUE(1, eKR_mag_ascii_offset, eKR_mag_ascii_offset_zero),

    KEY_NAMED(1, eKR_mag_lrc_generation),
    VALUE(1, eKR_mag_lrc_generation, eKR_mag_lrc_generation_none),
    VALUE(1, eKR_mag_lrc_generation, eKR_mag_lrc_generation_even),
    VALUE(1, eKR_mag_lrc_generation, eKR_mag_lrc_generation_odd),

    KEY_NAMED(1, eKR_mag_parity),
    VALUE(1, eKR_mag_parity, eKR_mag_parity_none),
    VALUE(1, eKR_mag_parity, eKR_mag_parity_even),
    VALUE(1, eKR_mag_parity, eKR_mag_parity_odd),

    KEY_NAMED(2, eKR_area_overlay),
    KEY_NAMED(2, eKR_area_resin),

    {-1, 0, 0, nullptr},
};

/* A row too many or too few would shift the end row out of its place. */
static_assert(EnumToString[ENUMTOSTRING_ROWS].type == -1);
// Each row built by the macros has a text, so a null one just before the end means a second end
// row or an element left without an initialiser. With one row too few, the end row would move to
// index 140 and the last element would be filled with zeros, which fails both checks.
static_assert(EnumToString[ENUMTOSTRING_ROWS - 1].str != nullptr);
