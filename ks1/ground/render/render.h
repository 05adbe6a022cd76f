#pragma once

#include <string_view>

#include "ks1/ground/state.h"

// The ground view's message box and redraws.
namespace ks1::render {

// Shows a text in the ground message box. Until the ground renderer exists the text goes to the
// step's text records and to the host as an engine::ShownMessage notification.
void show_message(GroundGame& game, std::string_view text);

// The shown message's expiry tick (u32), 0 when none.
inline constexpr std::uint16_t kMessageDeadline = 0x6B92;

// The 1990 routine dismiss_message: clears the message deadline. Until the ground renderer
// exists the message area is not repainted.
void dismiss_message(GroundGame& game, bool repaint);

// Copies `rows` rows of `bytes` bytes (40-byte screen rows) between two places of the screen
// memory named by far pointers in image cells: a page copy that moves logged text when both
// are page aligned, else byte by byte in each plane with 16-bit offsets. Counts below 1 copy
// nothing.
void copy_rect(GroundGame& game, std::uint16_t source_cell, std::int32_t source_row,
               std::int32_t source_column, std::int32_t rows, std::int32_t bytes,
               std::uint16_t dest_cell, std::int32_t dest_row, std::int32_t dest_column);

}  // namespace ks1::render
