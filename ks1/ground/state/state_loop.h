#pragma once

#include <cstdint>

#include "engine/core/result.h"
#include "ks1/stage_state/loop_state.h"

namespace ks1 {
struct GroundGame;
}

// The ground stage's main loop: the 1990 main_loop re-implemented pass by pass, with the five
// loop points at which a save can resume it exactly.
namespace ks1::state {

// Runs the loop until it is left. Without `resume` it starts with its start sequence; with it
// the loop re-enters at the game's `resume_phase` with the loop state as it is. An interactive
// run (a screen, not recording, no continuation) ends quietly when the game ends; in other runs
// the ending and game over end the process, and a walk::GameEnded from elsewhere passes on.
void run_main_loop(GroundGame& game, bool resume);
// Re-enters the loop where an anchor was taken; refuses a loop state that was never set up.
engine::Result<void> resume_main_loop(GroundGame& game);
// The loop itself.
void ground_loop(GroundGame& game, bool resume);

// The combat clock: pays at most 18 of the ticks owed to it, then holds the clock there.
void advance_combat_clock(GroundGame& game);
// Keeps the clock at the combat clock's tick, waiting for the tick counter to reach it.
void hold_combat_clock(GroundGame& game);

}  // namespace ks1::state
