// The name table: every key and value row, in order, then the end row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rip/api/kavririp_keys.h"

namespace {

// One expected table row. The string is owned here, so the comparison is by text and not by
// pointer.
struct Row {
    int type, parent, value;
    std::string str;
};

// A key of the vocabulary: its rows are the key row and its named values 0, 1, 2, ...
struct KeyDescription {
    // Together with key this identifies an entry, because key numbers restart per type: key 0 is
    // the page size in type 0, the bit density in type 1 and the overlay area in type 2.
    int type;
    int key;
    const char *name;
    // Kept apart from whether values is empty: the two area keys of type 2 are named, so their
    // parent is 0, although they list no values.
    bool named; // false: a number or on/off, parent -1
    std::vector<std::string> values;
};

// Shared by keys 90 and 91. The position in the list is the value, so inserting or reordering a
// name renumbers those after it. Counting from 0, position 12 is the magnetic stripe left out of
// print and overlay, and position 18 is the first visual security mark.
const std::vector<std::string> kPrintAreaValues = {
    "eKR_print_area_full_card_print_and_overlay",
    "eKR_print_area_full_card_overlay_only",
    "eKR_print_area_full_card_print_only",
    "eKR_print_area_defined_area_print_and_overlay",
    "eKR_print_area_defined_area_overlay_only",
    "eKR_print_area_defined_area_print_only",
    "eKR_print_area_undefined_area_print_and_overlay",
    "eKR_print_area_undefined_area_overlay_only",
    "eKR_print_area_undefined_area_print_only",
    "eKR_print_area_omit_smart_chip_print_and_overlay",
    "eKR_print_area_omit_smart_chip_overlay_only",
    "eKR_print_area_omit_smart_chip_print_only",
    "eKR_print_area_omit_mag_stripe_print_and_overlay",
    "eKR_print_area_omit_mag_stripe_overlay_only",
    "eKR_print_area_omit_mag_stripe_print_only",
    "eKR_print_area_omit_signature_area_print_and_overlay",
    "eKR_print_area_omit_signature_area_overlay_only",
    "eKR_print_area_omit_signature_area_print_only",
    "eKR_print_area_visual_security_upper_left_certiseal",
    "eKR_print_area_visual_security_upper_left_lumiseal",
    "eKR_print_area_visual_security_upper_right_certiseal",
    "eKR_print_area_visual_security_upper_right_lumiseal",
    "eKR_print_area_visual_security_lower_left_certiseal",
    "eKR_print_area_visual_security_lower_left_lumiseal",
    "eKR_print_area_visual_security_lower_right_certiseal",
    "eKR_print_area_visual_security_lower_right_lumiseal",
};

// Shared by keys 120 and 121, again with the position as the value: 0 for none up to 3 for
// undefined.
const std::vector<std::string> kKPanelValues = {
    "eKR_kpanel_area_none", "eKR_kpanel_area_full_card", "eKR_kpanel_area_defined", "eKR_kpanel_area_undefined"};

// The order here is the order the table must have, since rows are compared by index. Key numbers
// have gaps, such as 17 to 30, so a position in this list is not a key number; each entry carries
// its own.
const std::vector<KeyDescription> kVocabulary = {
    {0, 0, "eKR_page_size", true,
     {"eKR_page_size_CR79", "eKR_page_size_CR80", "eKR_page_size_CR90", "eKR_page_size_CR100",
      "eKR_page_size_CUSTOM"}},
    {0, 10, "eKR_ribbon_type", true,
     {"eKR_ribbon_type_YMCKO", "eKR_ribbon_type_YMCKO_half", "eKR_ribbon_type_YMCKOK",
      "eKR_ribbon_type_K_standard", "eKR_ribbon_type_K_premium", "eKR_ribbon_type_colored_resin",
      "eKR_ribbon_type_metalic_resin", "eKR_ribbon_type_KO", "eKR_ribbon_type_BO", "eKR_ribbon_type_YMCFKO",
      "eKR_ribbon_type_YMCFKOK"}},
    {0, 11, "eKR_color_matching", true,
     {"eKR_color_matching_none", "eKR_color_matching_algebraic", "eKR_color_matching_monitor"}},
    {0, 12, "eKR_resin_dither", true, {"eKR_resin_dither_graphics", "eKR_resin_dither_photo"}},
    {0, 13, "eKR_print_both_sides", false, {}},
    {0, 14, "eKR_split_ribbon", false, {}},
    {0, 15, "eKR_rotate_front_180", false, {}},
    {0, 16, "eKR_rotate_back_180", false, {}},
    {0, 17, "eKR_disable_printing", false, {}},
    {0, 30, "eKR_sharpness", false, {}},
    {0, 31, "eKR_contrast", false, {}},
    {0, 32, "eKR_gamma", false, {}},
    {0, 33, "eKR_yellow_balance", false, {}},
    {0, 34, "eKR_magenta_balance", false, {}},
    {0, 35, "eKR_cyan_balance", false, {}},
    {0, 36, "eKR_dye_sub_intensity", false, {}},
    {0, 37, "eKR_resin_heat_front", false, {}},
    {0, 38, "eKR_resin_heat_back", false, {}},
    {0, 39, "eKR_overlay_heat", false, {}},
    {0, 50, "eKR_offset_vertical", false, {}},
    {0, 51, "eKR_offset_horizontal", false, {}},
    {0, 70, "eKR_encoding_mode", true,
     {"eKR_encoding_mode_ISO", "eKR_encoding_mode_JIS", "eKR_encoding_mode_raw", "eKR_encoding_mode_custom"}},
    {0, 71, "eKR_coercivity", true,
     {"eKR_coercivity_hico", "eKR_coercivity_loco", "eKR_coercivity_medco", "eKR_coercivity_superco"}},
    {0, 72, "eKR_shift_data_left", false, {}},
    {0, 90, "eKR_print_area_front", true, kPrintAreaValues},
    {0, 91, "eKR_print_area_back", true, kPrintAreaValues},
    {0, 120, "eKR_kpanel_area_front", true, kKPanelValues},
    {0, 121, "eKR_kpanel_area_back", true, kKPanelValues},
    {0, 122, "eKR_kpanel_only_front", false, {}},
    {0, 123, "eKR_kpanel_only_back", false, {}},
    {1, 0, "eKR_mag_bit_density", true,
     {"eKR_mag_bit_density_75bpi", "eKR_mag_bit_density_128bpi", "eKR_mag_bit_density_210bpi"}},
    {1, 1, "eKR_mag_character_size", true,
     {"eKR_mag_character_size_5bits", "eKR_mag_character_size_7bits", "eKR_mag_character_size_8bits"}},
    {1, 2, "eKR_mag_ascii_offset", true,
     {"eKR_mag_ascii_offset_null", "eKR_mag_ascii_offset_space", "eKR_mag_ascii_offset_zero"}},
    {1, 3, "eKR_mag_lrc_generation", true,
     {"eKR_mag_lrc_generation_none", "eKR_mag_lrc_generation_even", "eKR_mag_lrc_generation_odd"}},
    {1, 4, "eKR_mag_parity", true, {"eKR_mag_parity_none", "eKR_mag_parity_even", "eKR_mag_parity_odd"}},
    {2, 0, "eKR_area_overlay", true, {}},
    {2, 1, "eKR_area_resin", true, {}},
};

// Flattens the vocabulary into table order, each key row directly followed by its value rows. Key
// 10 gives {0, 0, 10} and then {0, 10, 0} to {0, 10, 10} for its eleven ribbons, while the on/off
// key 13 gives the single row {0, -1, 13}.
std::vector<Row> ExpectedRows()
{
    std::vector<Row> rows;
    for (const KeyDescription &k : kVocabulary) {
        // A key row has no key above it, so its parent field only tells the two sorts apart: 0 for
        // named values, -1 for a number or a switch.
        rows.push_back({k.type, k.named ? 0 : -1, k.key, k.name});
        // In a value row the parent is the key number and the value is the position in the list,
        // counted from 0.
        for (size_t i = 0; i < k.values.size(); ++i)
            rows.push_back({k.type, k.key, static_cast<int>(i), k.values[i]});
    }
    return rows;
}

TEST(EnumToString, HasEveryRowInOrderThenTheEndRow)
{
    std::vector<Row> expected = ExpectedRows();
    // 37 key rows and 104 value rows. Checking the expectation first separates a slip in the lists
    // above from a fault in the table.
    ASSERT_EQ(expected.size(), 141u);
    size_t n = 0;
    // The table is measured by its end row, the first with type -1, so no ordinary row may use
    // that type.
    while (EnumToString[n].type != -1)
        ++n;
    // Must stop the test on a mismatch, because the loop below uses n to index expected as well.
    ASSERT_EQ(n, 141u);
    // The constant counts the ordinary rows and leaves out the end row.
    EXPECT_EQ(ENUMTOSTRING_ROWS, 141);
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " " << expected[i].str);
        const enumtostring &r = EnumToString[i];
        EXPECT_EQ(r.type, expected[i].type);
        EXPECT_EQ(r.parent, expected[i].parent);
        EXPECT_EQ(r.value, expected[i].value);
        // A null string has to stop the test here, since building a std::string from a null
        // pointer is undefined.
        ASSERT_NE(r.str, nullptr);
        EXPECT_EQ(std::string(r.str), expected[i].str);
    }
    // Only type marks the end; the other members of that row are zero or null, which is also why
    // str may be read only before it.
    EXPECT_EQ(EnumToString[n].parent, 0);
    EXPECT_EQ(EnumToString[n].value, 0);
    EXPECT_EQ(EnumToString[n].str, nullptr);
}

} // namespace
