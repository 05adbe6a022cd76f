#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "ks1/ground/state/state.h"
#include "ks1/save/state.h"
#include "tests/kit/bytes.h"

// Saves of the road folder's ground for the real program to continue from its saved games: the
// world booted from the folder's own files as a new game boots it (the default party at its
// start cell (22, 6) on level 0, the view's top-left cell (17, 0)).
namespace kit {

// The world booted headless from the road folder's files over `party` (a start block), as the
// window boots a new game: a fake host, a virtual clock at 0, the drawn pointer, the seed taken.
// The ground's start (game_init, which plays the intro a new party asks for) is still to come.
ks1::GroundGame road_boot(const Bytes& party);

// road_boot with the default party, after the ground's start.
ks1::GroundGame road_game();

// The start block of a new game as the program builds it from the road folder's character
// generation typed with kit::road_chargen_keys() (its dice seeded with `seed`): the one
// character "Hero", bound for world 2, the intro to come. Throws when the keys make no party.
Bytes road_new_party(std::uint16_t seed = 0);

// Where the hostile of `road_save(true)` stands: inside the view, two cells from the party.
inline constexpr std::uint8_t kRoadHostileRow = 21;
inline constexpr std::uint8_t kRoadHostileCol = 8;

// Marks NPC n's map cell with `occupant` (0 frees it), as entering an area does.
void mark_npc_cell(ks1::GroundGame& game, std::uint8_t n, std::uint8_t occupant);

// Stands NPC n on the current level at (row, col) (whole cells), at home there, hostile, armed
// with `weapon` and `rounds`, its map cell marked.
void stand_hostile(ks1::GroundGame& game, std::uint8_t n, std::uint8_t row, std::uint8_t col,
                   std::uint8_t weapon, std::uint8_t rounds);

// The game road_save(hostile) saves.
ks1::GroundGame road_save_game(bool hostile);

// A game's ground save file.
Bytes ground_save_bytes(const ks1::GroundGame& game);

// The save file's bytes (a ground save). With `hostile` the world's NPC stands at
// (kRoadHostileRow, kRoadHostileCol), hostile and armed, where it sees the party; without, it
// has left the level, so that nothing is about.
Bytes road_save(bool hostile);

// The quick save a program writes at `file` once F6 has written it whole (it is renamed into
// place); none when it did not come within `wait` or does not decode.
std::optional<ks1::SaveState> read_quick_save(const std::filesystem::path& file,
                                              std::chrono::milliseconds wait);

// The party block's bytes [at, at + n) of a save as a little-endian number (0 when the block
// is missing or short): the block is where the far pointer at DS 0x6D65 points.
std::uint32_t saved_party_value(const ks1::SaveState& save, std::size_t at, std::size_t n);

}  // namespace kit
