#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/present/ly.h"
#include "engine/present/text.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/machine.h"

// The game font and the 1990 text window, as the data segment holds them.
namespace ks1::menu {

// Data-segment cells of the 1990 text window.
inline constexpr std::uint16_t kDrawPage = 0x503A;  // far pointer: the page drawing goes to
inline constexpr std::uint16_t kTabStop1 = dseg::kTabStop1;  // word
inline constexpr std::uint16_t kTabStop2 = dseg::kTabStop2;  // word
inline constexpr std::uint16_t kCursorRow = 0x7139;          // word
inline constexpr std::uint16_t kCursorX = 0x713B;            // word
inline constexpr std::uint16_t kBoxLeft = 0x6E08;    // word: '|' moves the cursor to this + 15
inline constexpr std::uint16_t kColourMap = 0x52C4;  // 4 bytes: write modes of the text pen
inline constexpr std::uint16_t kColour = dseg::kPenColour;  // byte: pen colour
inline constexpr std::uint16_t kWriteMode = 0x52B2;         // byte: pen write mode
inline constexpr std::uint16_t kTextColour = 0x713E;        // byte: colour of shadowed text
inline constexpr std::uint16_t kTextFlags = 0x713F;         // byte: bit 0 shadowed text
inline constexpr std::uint16_t kShadowColour = 0x707A;      // byte
inline constexpr std::uint16_t kTabChar = 0x713D;           // byte
inline constexpr std::uint16_t kColourWord = 0x707B;        // word: the text colour last set
inline constexpr std::uint16_t kFontWidths = 0x5128;        // 256 bytes
inline constexpr std::uint16_t kFontFlags = 0x5637;         // 256 bytes
inline constexpr std::uint8_t kFontDropMask = 8;

// The page (0..7) a far-pointer cell of the image names: its linear address mod 65,536 >> 13.
std::uint32_t page_of_cell(const Machine& game, std::uint16_t cell);

// The drawings of a .LY game file, parsed once per version of the file (see
// state::game_file_stamp); null when it cannot be read or parsed.
std::shared_ptr<const engine::ly::Drawings> game_drawings(const Machine& game,
                                                          std::string_view name);

// The game font over these drawings with the image's width and drop tables.
engine::text::Font make_game_font(const Machine& game, engine::ly::Drawings drawings);
// The game font, made once per version of FONT.LY and of the image's tables; null when FONT.LY
// cannot be read or does not parse.
std::shared_ptr<const engine::text::Font> load_font(const Machine& game);

// The text style the image holds: drawing page, cursor, colours, shadow, tab character and
// stops, box edge and colour map (draw mode 0).
engine::text::TextStyle read_text_window(const Machine& game);

// Prints the 1990 text bytes at (row, x) with the game font on the drawing page ('|' and the
// tab character move the pen) and stores cursor, colours and write mode back; nothing without a
// font.
void print_at(Machine& game, ByteView text, std::int32_t row, std::int32_t x);
// Prints the text word-wrapped into the large box (`large`) or the message box, colour 6 on 9.
void print_box_text(Machine& game, ByteView text, bool large);
// Drawing n of GROUND.LY at (row, x) on the drawing page in the image's colour.
void draw_ground_ly_item(Machine& game, std::uint32_t n, std::int32_t row, std::int32_t x);
// The pen colour and the shadowed-text colour become c.
void set_text_colour(Machine& game, std::uint8_t c);

}  // namespace ks1::menu
