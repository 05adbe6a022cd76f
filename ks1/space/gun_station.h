#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "ks1/space/space_image.h"

// The gunner station routine with its keys, the missile tubes and their reload from the
// magazine, the station redraw, and the tile and text-table drawing the station screens share.
namespace ks1 {
struct SpaceGame;
class StationCaller;
}  // namespace ks1

namespace ks1::state {

inline constexpr std::size_t kMagazine = 222;  // party block: twenty magazine slots

// The gunner station of gunner k (0 or 1), until the active station changes.
engine::Result<void> gun(SpaceGame& game, std::uint16_t gunner, StationCaller& caller);
engine::Result<void> redraw_gun_station(SpaceGame& game, std::uint16_t gunner,
                                        StationCaller& caller);
// One exchange between a magazine slot and a tube.
engine::Result<void> reload_tubes(SpaceGame& game, StationCaller& caller);
void draw_tubes(SpaceGame& game);
// Tile n of the space picture sheet at (row, 8 x byte column), recorded as the last tile blit.
void draw_tile(SpaceGame& game, std::uint16_t tile, std::int16_t row, std::int16_t byte_column);
// Up to `count` entries of the nine-byte text table at `table`, moved by the offsets.
void draw_text_table(SpaceGame& game, std::uint16_t table, std::uint16_t count,
                     std::int16_t row_offset, std::int16_t column_offset);
// Puts each loaded tube's content into the first free magazine slot; the tubes keep theirs.
void unload_tubes(SpaceGame& game);
// "Tube N: empty" or "Tube N: missile" for tubes first..last.
std::vector<std::string> tube_labels(const SpaceGame& game, std::uint16_t first,
                                     std::uint16_t last);
// The bytes from the offset up to the first NUL, at most `limit` of them.
Bytes image_cstring(const SpaceGame& game, std::uint16_t offset, std::size_t limit);

}  // namespace ks1::state
