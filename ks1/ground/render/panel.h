#pragma once

#include <cstdint>

#include "ks1/display/paint.h"
#include "ks1/machine/ds_cells.h"

namespace ks1 {
struct GroundGame;
}

// The party's status on the ground main screen: the hits and oxygen gauges and the carried
// items of the top strip, the formation box, and the member panel beside the map window.
namespace ks1::render {

inline constexpr std::uint16_t kPanelLabels = 0x01FD;        // the panel's label table
inline constexpr std::uint16_t kLedValue = dseg::kLedValue;  // byte: 100 shows the panel picture

// The right-hand panel: the selected walker's weapon, ammunition, numbers and labels while the
// party is broken up, else its background (left alone with `keep_background`).
void draw_member_panel(GroundGame& game, paint::Painter& p, bool keep_background);
// All ten gauges of the top strip; with `copy` the strip then goes to the shown page.
void draw_gauges(GroundGame& game, paint::Painter& p, bool copy);
// Member m's hits gauge inside the draw routine "draw_gauge", committing the painter before it
// closes; the threshold mark follows the captured frame.
void draw_gauge(GroundGame& game, paint::Painter& p, std::uint8_t m);
// The items in member m's item slots 19 and 20.
void draw_member_hands(GroundGame& game, paint::Painter& p, std::uint8_t m);
// The formation box in marching order, a member above its hits threshold put first.
void draw_formation(GroundGame& game, paint::Painter& p);
// The 9-byte label entries at `table` (at most 128, ending at colour 255), moved by the offsets.
void draw_label_table(paint::Painter& p, std::uint16_t table, std::int32_t row_offset,
                      std::int32_t x_offset);

}  // namespace ks1::render
