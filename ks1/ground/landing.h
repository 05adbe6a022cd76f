#pragma once

#include "engine/core/result.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/ds_cells.h"

// How the party enters the ground stage: the first entry of a booted game, and the landing
// from space.
namespace ks1::landing {

// The far pointer of the shared item table.
inline constexpr std::uint16_t kItemPointer = dseg::kItemTable;
inline constexpr std::uint16_t kMouseWord = 0x7000;

// Installs the pending start party (a recorded run first takes its opening boundary), seeds the
// game's generator from the fixed seed or the clock, and writes the mouse word. Nothing happens
// when no start is pending, so a second call changes nothing.
void seed_from_host(GroundGame& game);

// The entry of a freshly booted game: seeds, runs game_init, applies the scripted data-segment
// patches and runs the ground main loop. Ends the game with exit code 3 when the world cannot
// be loaded or patches come without a script.
void main_loop(GroundGame& game);

// Lands the party from space: a fresh image from T.DAT around the party block and the shared
// item table, a new seed and screen, game_init, and an autosave at the next loop top. An error
// text beginning "landing: " on failure; the game is then as it was before the call.
engine::Result<void> land(GroundGame& game);

}  // namespace ks1::landing
