#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ks1/chargen/screen.h"
#include "ks1/chargen/tables.h"

// The chargen menus, timed messages, text input and character sheet on the screen context.
namespace ks1 {
struct CgContext;
}

namespace ks1::cg {

// The vertical menu: the chosen index, or 0xFFFF for no items or Esc.
std::uint16_t menu(CgContext& cg, const MenuLayout& layout, const HighlightFn* highlight,
                   const ResultFn* result);
// The horizontal menu, asked again while `again` answers true for the chosen index.
std::uint16_t menu_with(CgContext& cg, const MenuLayout& layout, const HighlightFn* highlight,
                        const RepeatFn& again);
// The first letters of the items against a typed key, both folded to lower case: the index of
// the one match (index + 1000 when letters do not select), the first match + 1000 when several
// match, -1 when none does.
int match_first_letter(const CgContext& cg, const std::vector<std::string>& items,
                       std::uint16_t key, bool letter_selects);
// Four XOR toggles of the bar, 2 ticks apart: the bar ends as it began.
void flash_selection(CgContext& cg, std::int16_t row, std::int16_t col, std::int16_t rows,
                     std::int16_t width, std::uint16_t colour);
// A message shown for a time proportional to its length before the next replaces it.
void print_timed(CgContext& cg, std::string_view text);
// The drawing half of a timed message: the message window cleared, the text word-wrapped into
// it in lines under 213 pixels, 8 rows apart.
void print_wrapped(CgContext& cg, std::string_view text);
// The text input box; none on Esc.
std::optional<std::string> input_text(CgContext& cg, std::uint16_t max_len, std::int16_t row,
                                      std::int16_t col, std::int16_t width, std::uint16_t style,
                                      std::uint16_t background, std::uint16_t border);
bool yes_no(CgContext& cg, std::string_view first, std::string_view second);
bool confirm(CgContext& cg, std::string_view question);
std::uint16_t press_key(CgContext& cg);
void box_text(CgContext& cg, std::int16_t row, std::int16_t col, std::int16_t rows,
              std::int16_t width, std::uint16_t colour, std::int16_t line);
// The sheet of a stored character; a record shorter than 256 bytes draws nothing.
void show_sheet(CgContext& cg, engine::ByteView record);

// What the character sheet shows of one record.
struct SheetSkill {
    std::string name;
    std::int32_t level = 0;
    bool operator==(const SheetSkill&) const = default;
};
struct SheetData {
    std::string name;
    std::array<std::uint8_t, 6> upp{};
    std::uint8_t emblem = 0;
    std::string service;
    std::string rank;
    std::int32_t number = 0;
    std::uint8_t byte_number = 0;
    std::uint8_t fraction_total = 0;
    std::uint8_t fraction_part = 0;
    bool picture = false;
    std::vector<SheetSkill> skills;
    std::vector<std::string> items;
};
SheetData sheet_data(const CgTables& t, engine::ByteView record);
void draw_sheet(CgContext& cg, const SheetData& sheet);
// The name of the item in slot i (0..18) of a record, none for an empty slot.
std::optional<std::string> item_name(const CgTables& t, engine::ByteView record, std::size_t slot);
std::vector<std::string> collect_item_names(const CgTables& t, engine::ByteView record);

}  // namespace ks1::cg
