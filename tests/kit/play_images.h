#pragma once

#include <string>
#include <string_view>

#include "engine/core/result.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/save/image/image_play.h"
#include "ks1/stage_state/space_image.h"

namespace kit {

// A party-combat record with every optional value present, every kind of variant used and a
// few entries in every list and map, so that a round trip exercises each field.
ks1::squad::CombatState full_combat_state();

// full_combat_state grown to the record's largest usual size: a full log of 64 lines, an entry
// for each of 32 NPCs in both maps, and 25 compendium roles.
ks1::squad::CombatState large_combat_state();

// A saved text surface with runs in both lists (one with a shadow, one off the left edge) and
// a page capture.
engine::textlog::SavedTextSurface full_text_surface();

// A space resume record with images of their stated sizes, a route, two sound segments and
// patterned bytes in every field.
ks1::state::SpacePlayImage full_space_image();

// A play part with a transport state holding keys and a whole frame, and the space record.
ks1::image::PlayImage full_play_image();

// One crafted section and the text its decoder must fail with.
struct DecodeCase {
    const char* name;
    std::vector<std::uint8_t> input;
    std::string_view want;
};

// The failure text of a decode, or "no error".
template <typename T>
std::string error_text(const engine::Result<T>& r) {
    return r ? std::string("no error") : r.error();
}

// `n` bytes counting up from `seed`, so that a shifted or swapped field shows.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed);

}  // namespace kit
