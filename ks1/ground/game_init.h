#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ks1/ground/state/state.h"

// The ground program's start-up: the routine game_init and the allocator, layout loader and
// sound loader that only it uses.
namespace ks1::boot {

// SKYF.ITM records that fit the one segment a save carries (65,536 / 46).
inline constexpr std::uint32_t kMaxItemRecords = 1424;
inline constexpr std::uint16_t kItemSegment = 0x9100;
inline constexpr std::size_t kDictionaryWords = 2050;
inline constexpr std::size_t kIndexBytes = 8200;
inline constexpr std::uint64_t kSoundBudget = 64128;

// Prepares the ground stage for its first main-loop step; false when a file is missing or
// invalid or the image has no room left (what was written so far stays).
bool game_init(GroundGame& game);
// A zero-filled block of `size` bytes at the first paragraph from 10000h up that no segment
// below 3000h covers, ending by 30000h; its segment number.
std::optional<std::uint16_t> alloc_far(GroundGame& game, std::uint32_t size);
// The .LY file in its 1990 in-memory form in a block of its own, its far pointer at `cell`.
bool load_layout(GroundGame& game, std::string_view name, std::uint16_t cell);
// The digitized sounds of the sound table, each into a block of its own.
bool load_digitized_sounds(GroundGame& game);

}  // namespace ks1::boot
