#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "ks1/ground/state/state.h"

// The cells the party has had in view, per world, area and level: records of seen bits kept
// beside the 1990 data as segment 8D00h of the ground image, so that saves carry them.
namespace ks1::seen {

inline constexpr std::uint16_t kSeenSegment = 0x8D00;
// A save carries a segment of at most this many bytes.
inline constexpr std::size_t kSegmentLimit = 0x10000;
inline constexpr std::size_t kHeaderBytes = 7;

// World key byte 1 and 2 (0x5E1F, 0x5E20) and the level (0x00E8).
using Key = std::array<std::uint8_t, 3>;

// The offset of the seen bits of the record with this key and these dimensions.
std::optional<std::size_t> find_record(ByteView bytes, const Key& key, std::uint16_t rows,
                                       std::uint16_t columns);
// Marks the 7 x 12 cells of the ground view, appending the level's record first when it has
// none; nothing while the game publishes no scene, and no record that would take the segment
// past 65,536 bytes.
void mark_seen(GroundGame& game);
// A copy of the current level's seen bits; empty when it has no record.
Bytes lookup_current(const GroundGame& game);

}  // namespace ks1::seen
