#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/result.h"
#include "ks1/space/space_assets.h"

// The in-system view: the 15 x 10 tile window around the ship with its scrolling star tiles,
// the system's objects and the ship, the texts and panels of the in-system screen, the banner
// over the window, and the page copy the station routines run by name.
namespace ks1 {
struct SpaceGame;
}

namespace ks1::state {

inline constexpr std::uint16_t kTakeOffMarker = 0x01C9;    // i16: -i after leaving object i
inline constexpr std::uint16_t kThrustFlag = 0x0343;       // u16: the engine glyph is drawn
inline constexpr std::uint16_t kScrollDirection = 0x0345;  // 0..7, 8 or more: refill all
inline constexpr std::uint16_t kVelocityX = 0x034D;        // i16, -16..16
inline constexpr std::uint16_t kVelocityY = 0x034F;        // i16, -16..16
inline constexpr std::uint16_t kShipDrawing = 0x34B8;      // u16: STATIONS.LY item, 0 is 92
inline constexpr std::uint16_t kFirstTiles = 0x0A0C;       // u16 array: first tile of sprite p
inline constexpr std::uint16_t kPageToggleByte = 0x2A5A;   // bit 0: the shown page
inline constexpr std::uint16_t kNoMarker = 0xFFC9;

// Three boxes at the button column's rows 79, 91 and 103 on the current page, colour 7.
void fill_status_boxes(SpaceGame& game);
// The ten labels of the flight label table at DS:0x0CB3.
std::vector<SpaceLabel> read_flight_labels(const SpaceGame& game);
// Tile sprite p of size n x n with its first corner at tile (c, r) of the window; tiles outside
// the window are skipped.
void draw_object_sprite(SpaceGame& game, std::uint16_t p, std::int16_t c, std::int16_t r,
                        std::int16_t n);
// The station routine: fb::copy_rect of its eight words, counted as a page copy.
void copy_rect(SpaceGame& game, std::int16_t src_page, std::int16_t src_row, std::int16_t src_col,
               std::int16_t rows, std::int16_t bytes, std::int16_t dst_page, std::int16_t dst_row,
               std::int16_t dst_col);
// The first n characters centred over the window on both pages; the shown page stays selected.
void draw_banner(SpaceGame& game, engine::ByteView text, std::int16_t n);
// The button column and the two status label rows.
void draw_flight_texts(SpaceGame& game);
// One step of the window; true when the docked screen was drawn.
bool update_system_view(SpaceGame& game, bool redraw_only);
// The ship at its place in the middle of the window on the draw page: its drawing for its
// heading, and over it the engine's while the thrust flag is set. The jump passes 0 as it starts
// to move the ship; no caller gives the flag another meaning.
void space_draw_ship_marker(SpaceGame& game, std::uint16_t flag);

}  // namespace ks1::state

namespace ks1::render {

// The in-system screen's texts and panels for mode M: -1 free flight, -2 the space entry, 99
// the take-off, 55 a landing object, other values of 0 or more docked at a world.
void draw_in_system(SpaceGame& game, std::int16_t mode);

}  // namespace ks1::render
