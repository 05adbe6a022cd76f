#pragma once

#include <cstdint>
#include <string_view>

#include "ks1/machine/ds_cells.h"
#include "ks1/machine/machine.h"

// The two display pages of the ground image, the drawing far pointer that names the page drawing
// goes to, block copies between the pages and the 1990 shadow of the EGA palette registers.
namespace ks1::render {

// Data-segment cells of the screen pages.
inline constexpr std::uint16_t kPage0Cell = 0x716C;     // far pointer A000:0000
inline constexpr std::uint16_t kPage1Cell = 0x7168;     // far pointer A200:0000
inline constexpr std::uint16_t kPageCells = 0x7144;     // far pointers of pages 0..7, 4 bytes each
inline constexpr std::uint16_t kDrawCell = 0x503A;      // far pointer: the page Painters draw on
inline constexpr std::uint16_t kDrawSegment = 0x52B3;   // word: video segment of the drawing page
inline constexpr std::uint16_t kDrawingShown = 0x7198;  // word: 1 while drawing on the shown page

// Copies `rows` rows of `bytes` bytes (40-byte screen rows) between two places of the screen
// memory named by far pointers in image cells: a page copy that moves logged text when both
// are page aligned, else byte by byte in each plane with 16-bit offsets. Counts below 1 copy
// nothing.
void copy_rect(Machine& game, std::uint16_t source_cell, std::int32_t source_row,
               std::int32_t source_column, std::int32_t rows, std::int32_t bytes,
               std::uint16_t dest_cell, std::int32_t dest_row, std::int32_t dest_column);

// The far-pointer cell of the hidden page (DS:7168 + 4 x display bit) and of the shown page.
std::uint16_t hidden_cell(const Machine& game);
std::uint16_t shown_cell(const Machine& game);
// The far-pointer cell of page k (0..7).
constexpr std::uint16_t page_cell(unsigned k) {
    return static_cast<std::uint16_t>(kPageCells + 4 * k);
}

// Drawing goes to the hidden page.
void back_buffer(Machine& game);
// Drawing goes to the shown page.
void front_buffer(Machine& game);
// front_buffer when `front`, else back_buffer.
void select_page(Machine& game, bool front);

// Removes the drawn pointer, copies rows 0..52 of the hidden page to the shown page and shows
// the pointer again.
void show_top_strip(Machine& game);
// Fills `rows` rows of `width` pixels from (row, x) on the drawing page in the image's write
// mode, the text log updated for the area.
void fill_box(Machine& game, std::int32_t row, std::int32_t x, std::int32_t rows,
              std::int32_t width, std::uint8_t colour);
// Copies the block at (row, byte column) of the hidden page to the same place of the shown one.
void show_back_rect(Machine& game, std::int32_t row, std::int32_t column, std::int32_t rows,
                    std::int32_t bytes);
// Closes the draw routine; while page 1 is shown it also presents page 1 at once.
void end_draw_present(Machine& game, std::string_view name);

}  // namespace ks1::render

namespace ks1::state {

// The shown screen page: bit 0 of 0x52F4.
unsigned shown_page(const Machine& game);

}  // namespace ks1::state

namespace ks1::boot {

inline constexpr std::uint16_t kPaletteShadow = 0x0110;  // 16 bytes: the 1990 register shadow
inline constexpr std::uint16_t kPaletteLock = 0x503E;    // word: 2 skips palette writes
inline constexpr std::uint16_t kMemberColours = 0x0111;  // byte per member: its register 10 value

// EGA palette register n (0..15) becomes the value's six colour bits; its shadow the whole byte.
void set_palette_register(Machine& game, std::uint16_t n, std::uint8_t value);
// Palette register 10 from kMemberColours by the leading member (or DS:6B6A).
void set_palette_entry(Machine& game);

}  // namespace ks1::boot
