/*
 * The setting vocabulary of the RIP interface: keys and values in three
 * groups (general settings, magnetic-track settings, print-area kinds), and
 * the name table that turns them into printable names.
 */
#pragma once

/* Group 0: general settings (KavriRipSetupGet / KavriRipSetupSet). */
enum eKR_setting {
    eKR_page_size = 0,
    eKR_orientation = 1, /* 0 portrait, 1 landscape; no row in the name table */
    eKR_ribbon_type = 10,
    eKR_color_matching = 11,
    eKR_resin_dither = 12,
    eKR_print_both_sides = 13,
    eKR_split_ribbon = 14,
    eKR_rotate_front_180 = 15,
    eKR_rotate_back_180 = 16,
    eKR_disable_printing = 17,
    eKR_sharpness = 30,
    eKR_contrast = 31,
    eKR_gamma = 32,
    eKR_yellow_balance = 33,
    eKR_magenta_balance = 34,
    eKR_cyan_balance = 35,
    eKR_dye_sub_intensity = 36,
    eKR_resin_heat_front = 37,
    eKR_resin_heat_back = 38,
    eKR_overlay_heat = 39,
    eKR_offset_vertical = 50,
    eKR_offset_horizontal = 51,
    eKR_encoding_mode = 70,
    eKR_coercivity = 71,
    eKR_shift_data_left = 72,
    eKR_print_area_front = 90,
    eKR_print_area_back = 91,
    eKR_kpanel_area_front = 120,
    eKR_kpanel_area_back = 121,
    eKR_kpanel_only_front = 122,
    eKR_kpanel_only_back = 123
};

enum eKR_page_size_value {
    eKR_page_size_CR79 = 0,
    eKR_page_size_CR80 = 1,
    eKR_page_size_CR90 = 2,
    eKR_page_size_CR100 = 3,
    eKR_page_size_CUSTOM = 4
};

enum eKR_ribbon_type_value {
    eKR_ribbon_type_YMCKO = 0,
    eKR_ribbon_type_YMCKO_half = 1,
    eKR_ribbon_type_YMCKOK = 2,
    eKR_ribbon_type_K_standard = 3,
    eKR_ribbon_type_K_premium = 4,
    eKR_ribbon_type_colored_resin = 5,
    eKR_ribbon_type_metalic_resin = 6,
    eKR_ribbon_type_KO = 7,
    eKR_ribbon_type_BO = 8,
    eKR_ribbon_type_YMCFKO = 9,
    eKR_ribbon_type_YMCFKOK = 10
};

enum eKR_color_matching_value {
    eKR_color_matching_none = 0,
    eKR_color_matching_algebraic = 1,
    eKR_color_matching_monitor = 2
};

enum eKR_resin_dither_value {
    eKR_resin_dither_graphics = 0,
    eKR_resin_dither_photo = 1
};

enum eKR_encoding_mode_value {
    eKR_encoding_mode_ISO = 0,
    eKR_encoding_mode_JIS = 1,
    eKR_encoding_mode_raw = 2,
    eKR_encoding_mode_custom = 3
};

enum eKR_coercivity_value {
    eKR_coercivity_hico = 0,
    eKR_coercivity_loco = 1,
    eKR_coercivity_medco = 2,
    eKR_coercivity_superco = 3
};

/* Values of both print-area keys; 18 to 25 exist on the front only. */
enum eKR_print_area_value {
    eKR_print_area_full_card_print_and_overlay = 0,
    eKR_print_area_full_card_overlay_only = 1,
    eKR_print_area_full_card_print_only = 2,
    eKR_print_area_defined_area_print_and_overlay = 3,
    eKR_print_area_defined_area_overlay_only = 4,
    eKR_print_area_defined_area_print_only = 5,
    eKR_print_area_undefined_area_print_and_overlay = 6,
    eKR_print_area_undefined_area_overlay_only = 7,
    eKR_print_area_undefined_area_print_only = 8,
    eKR_print_area_omit_smart_chip_print_and_overlay = 9,
    eKR_print_area_omit_smart_chip_overlay_only = 10,
    eKR_print_area_omit_smart_chip_print_only = 11,
    eKR_print_area_omit_mag_stripe_print_and_overlay = 12,
    eKR_print_area_omit_mag_stripe_overlay_only = 13,
    eKR_print_area_omit_mag_stripe_print_only = 14,
    eKR_print_area_omit_signature_area_print_and_overlay = 15,
    eKR_print_area_omit_signature_area_overlay_only = 16,
    eKR_print_area_omit_signature_area_print_only = 17,
    eKR_print_area_visual_security_upper_left_certiseal = 18,
    eKR_print_area_visual_security_upper_left_lumiseal = 19,
    eKR_print_area_visual_security_upper_right_certiseal = 20,
    eKR_print_area_visual_security_upper_right_lumiseal = 21,
    eKR_print_area_visual_security_lower_left_certiseal = 22,
    eKR_print_area_visual_security_lower_left_lumiseal = 23,
    eKR_print_area_visual_security_lower_right_certiseal = 24,
    eKR_print_area_visual_security_lower_right_lumiseal = 25
};

/* Values of both K-panel area keys. */
enum eKR_kpanel_area_value {
    eKR_kpanel_area_none = 0,
    eKR_kpanel_area_full_card = 1,
    eKR_kpanel_area_defined = 2,
    eKR_kpanel_area_undefined = 3
};

/* Group 1: magnetic-track settings (KavriRipSetupMagGet / KavriRipSetupMagSet). */
enum eKR_mag_setting {
    eKR_mag_bit_density = 0,
    eKR_mag_character_size = 1,
    eKR_mag_ascii_offset = 2,
    eKR_mag_lrc_generation = 3,
    eKR_mag_parity = 4
};

enum eKR_mag_bit_density_value {
    eKR_mag_bit_density_75bpi = 0,
    eKR_mag_bit_density_128bpi = 1,
    eKR_mag_bit_density_210bpi = 2
};

enum eKR_mag_character_size_value {
    eKR_mag_character_size_5bits = 0,
    eKR_mag_character_size_7bits = 1,
    eKR_mag_character_size_8bits = 2
};

enum eKR_mag_ascii_offset_value {
    eKR_mag_ascii_offset_null = 0,
    eKR_mag_ascii_offset_space = 1,
    eKR_mag_ascii_offset_zero = 2
};

enum eKR_mag_lrc_generation_value {
    eKR_mag_lrc_generation_none = 0,
    eKR_mag_lrc_generation_even = 1,
    eKR_mag_lrc_generation_odd = 2
};

enum eKR_mag_parity_value {
    eKR_mag_parity_none = 0,
    eKR_mag_parity_even = 1,
    eKR_mag_parity_odd = 2
};

/* Group 2: print-area kinds (KavriRipSetupArea*). */
enum eKR_area_kind {
    eKR_area_overlay = 0,
    eKR_area_resin = 1
};

/*
 * One row of the name table.  A key row has parent 0 (named values follow)
 * or -1 (a number or on/off) and the key number as value; a value row has
 * the key number as parent.
 */
typedef struct enumtostring {
    int type;
    int parent;
    int value;
    const char *str;
} enumtostring;

/* Rows of the name table before its end row (type -1). */
#define ENUMTOSTRING_ROWS 141

#ifdef __cplusplus
extern "C" {
#endif

/* The name table: groups 0, 1, 2, each key followed by its values, then the end row. */
extern const enumtostring EnumToString[ENUMTOSTRING_ROWS + 1];

#ifdef __cplusplus
}
#endif
