#pragma once

#include <cstdint>

#include "ks1/display/paint.h"
#include "ks1/machine/ds_cells.h"

namespace ks1 {
struct GroundGame;
}

// The map window of the ground main screen (rows 54..165, x 0..191): terrain tiles, overlays,
// objects and NPCs of the current area from the image, scrolled in half cells, with the last
// full draw kept in a cache buffer and the drawn NPC sprites in the 1990 blit list; and the
// party's figures over it.
namespace ks1::view {

// Data-segment cells of the view.
inline constexpr std::uint16_t kMapPointer = dseg::kMapPointer;  // far pointer
inline constexpr std::uint16_t kMapCols = dseg::kMapColumns;     // word
inline constexpr std::uint16_t kViewTop = dseg::kViewTop;        // word, half cells
inline constexpr std::uint16_t kViewLeft = dseg::kViewLeft;      // word, half cells
inline constexpr std::uint16_t kCacheTop = dseg::kViewRebuild;   // word: -1 forces a full draw
inline constexpr std::uint16_t kCacheLeft = 0x6413;              // word
inline constexpr std::uint16_t kCacheBuffer = 0x7158;            // far-pointer cell
inline constexpr std::uint16_t kPartyRow = dseg::kPartyRow;      // word, half cells
inline constexpr std::uint16_t kPartyCol = dseg::kPartyCol;      // word, half cells
inline constexpr std::uint16_t kFacing = dseg::kFacing;          // word
inline constexpr std::uint16_t kLevel = dseg::kLevel;            // byte
inline constexpr std::uint16_t kLights = 0x0F82;                 // party-block word
inline constexpr std::uint16_t kTilesetLetter = dseg::kMapLetter;
inline constexpr std::uint16_t kTilesetDigit = 0x6FB4;
inline constexpr std::uint16_t kObjectTable = 0x6B6E;                 // far pointer: 9-byte records
inline constexpr std::uint16_t kNpcRecords = dseg::kNpcRecordsFrom1;  // + 46n
inline constexpr std::uint16_t kBlitList = 0x6B9B;                    // 14-byte records
inline constexpr std::uint16_t kBlitEnd = 0x6B57;                     // far pointer: the list's end
inline constexpr std::uint16_t kBlitListEnd = 0x6C27;        // 10 records; the previous row follows
inline constexpr std::uint16_t kWalkers = dseg::kWalkers;    // + 86w
inline constexpr std::uint16_t kBrokenUp = dseg::kBrokenUp;  // word
inline constexpr std::uint16_t kWalker = dseg::kWalker;      // the selected walker
inline constexpr std::uint16_t kAiming = dseg::kAimHeld;     // byte
inline constexpr std::uint16_t kOrdersMode = dseg::kOrdersMode;        // byte
inline constexpr std::uint16_t kFrameSuppressor = dseg::kNoAnimation;  // byte
inline constexpr std::uint16_t kVehicle = dseg::kVehicle;              // byte
inline constexpr std::uint16_t kWalkPhase = dseg::kWalkPhase;          // word
inline constexpr std::uint16_t kLastRow = dseg::kLastRow;              // word
inline constexpr std::uint16_t kLastCol = dseg::kLastCol;              // word
inline constexpr std::uint16_t kMoved = dseg::kMoved;                  // word
inline constexpr std::uint16_t kSingleCell = 0x6D22;                   // byte
inline constexpr std::uint16_t kModeWord = 0x503E;                     // word

// The selected walker: the low three bits of DS:6B6A, 4 or more counting as 4.
std::uint8_t selected_walker(const GroundGame& game);

// Draws the view onto the painter's page and queues the NPC sprites in its `sprites`.
void draw_map(GroundGame& game, paint::Painter& p);
// One map cell, or the part of it that the view shows, with its objects; queues and records
// its NPC.
void draw_tile(GroundGame& game, paint::Painter& p, std::uint16_t cell_offset,
               std::uint16_t cell_segment, std::int32_t view_row, std::int32_t view_col,
               std::int32_t source_row_offset, std::int32_t source_byte_offset, std::int32_t height,
               std::int32_t width_bytes, std::int32_t dest_row_offset, std::int32_t dest_half_col);
// Queues every record of the blit list.
void queue_blit_list(GroundGame& game, paint::Painter& p);
// The party figure or the walkers, their markers and the aim frame.
void draw_figures(GroundGame& game, paint::Painter& p);

}  // namespace ks1::view
