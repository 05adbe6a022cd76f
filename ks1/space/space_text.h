#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "ks1/space/space_assets.h"

// The 1990 space program's text and drawing routines under their own names (the station routine
// dispatcher binds them by name; set_text_color and set_station_colors are further names of
// set_color and set_palette_color), and the texts the remade screens fix or build.
namespace ks1 {
struct SpaceGame;
}

namespace ks1::state {

inline constexpr std::uint16_t kTextRow = 0x498F;        // u16
inline constexpr std::uint16_t kTextColumn = 0x4991;     // u16: advanced by each character
inline constexpr std::uint16_t kTabChar = 0x4993;        // byte
inline constexpr std::uint16_t kTextColour = 0x4994;     // byte
inline constexpr std::uint16_t kTextFlags = 0x4995;      // byte: bit 0 a shadow
inline constexpr std::uint16_t kShadowColour = 0x48D0;   // byte
inline constexpr std::uint16_t kColourWord = 0x48D1;     // u16
inline constexpr std::uint16_t kColourCopy = 0x2A2A;     // byte
inline constexpr std::uint16_t kSpaceViewMode = 0x2796;  // u16: mode 2 draws in colour 6
inline constexpr std::uint16_t kTabFirst = 0x298A;       // u16
inline constexpr std::uint16_t kTabSecond = 0x298C;      // u16
inline constexpr std::uint16_t kBarBase = 0x01B4;        // u16: '|' goes 15 past it
inline constexpr std::uint16_t kPortraitFirst = 0x298E;  // bytes: column offsets of glyph b
inline constexpr std::uint16_t kPortraitSecond = 0x2993;
inline constexpr std::uint16_t kPaletteBytes = 0x0168;
inline constexpr std::uint16_t kLastIcon = 0x49F2;  // u16 row, 0x49F4 height, 0x49EC, 0x49F6

// The width of a text in the space font: the sum of its characters' advances.
std::int32_t space_text_width(const SpaceGame& game, engine::ByteView text);
// The NUL-terminated text at an image offset.
engine::Bytes image_cstring(const SpaceGame& game, std::uint16_t at);

// An owned display text of image bytes: the first letter upper-cased, invalid UTF-8 as U+FFFD.
std::string space_text_from_bytes(engine::ByteView bytes);

void set_text_position(SpaceGame& game, std::uint16_t row, std::uint16_t column);
void set_text_origin(SpaceGame& game, std::uint16_t a, std::uint16_t b);
// Also set_text_color: the colour in every cell that holds it (6 for non-zero in view mode 2).
void set_color(SpaceGame& game, std::uint16_t k);
void select_font(SpaceGame& game, std::uint16_t flags);
void finish_text(SpaceGame& game, std::uint16_t flags);
// Also set_station_colors.
void set_palette_color(SpaceGame& game, std::uint16_t n, std::uint16_t v);
void set_cursor_mode(SpaceGame& game, std::uint16_t v);
void set_viewport(SpaceGame& game, std::uint16_t a, std::uint16_t b, std::uint16_t c,
                  std::uint16_t d);
// One character at the text position; the tab character moves to the tab columns, '|' to the
// bar column when `bar_tab`, 0xE1 draws "ss" when `double_s`.
void draw_space_character(SpaceGame& game, std::uint8_t c, bool bar_tab, bool double_s);
void draw_character(SpaceGame& game, std::uint8_t c);
void draw_text(SpaceGame& game, engine::ByteView text);
void draw_labels(SpaceGame& game, const std::vector<SpaceLabel>& labels, std::int16_t row_base,
                 std::int16_t column_base);
void draw_rectangle(SpaceGame& game, std::int16_t top, std::int16_t left, std::int16_t bottom,
                    std::int16_t right, std::uint8_t colour);
void draw_station_icon(SpaceGame& game, std::uint16_t n, std::int16_t row, std::int16_t byte_column,
                       bool wide);
// 1 unless glyph b is 3.
std::uint16_t draw_portrait(SpaceGame& game, std::int16_t a, std::uint8_t b, std::int16_t c,
                            std::int16_t row, std::int16_t column);
void beep(SpaceGame& game);

}  // namespace ks1::state

namespace ks1::ui {

// Each "Commo" becomes "Comms", each "COMMO" "COMMS".
void spell_comms(engine::Bytes& text);
// The name of the member at station slot p, or none when nobody is there.
std::optional<std::string> record_name(engine::ByteView party, std::size_t slot);
// "LABEL: " and the names at the slots each label covers (slot 7 covers 7..11), joined by ", ",
// or "Unassigned"; label j covers slot first + j.
std::vector<std::string> assignment_labels(engine::ByteView party,
                                           const std::vector<std::string>& labels,
                                           std::size_t first);

}  // namespace ks1::ui
