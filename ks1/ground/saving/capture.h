#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "engine/io/host.h"
#include "ks1/ground/continuation.h"
#include "ks1/ground/scenario_hooks.h"
#include "ks1/save/state.h"

// A save state taken from a ground game and put back into one.
namespace ks1 {

// Defaulted unique_ptr arguments below need the complete types of the hooks and continuation.
struct GroundGame;

namespace save {

// A deep copy of the game's machine state; the squad and play parts are left absent.
SaveState capture(const GroundGame& game, std::uint8_t mode, std::string_view label);
// Whether the machine state `capture` takes from the game now is the state's (its mode, label,
// squad and play parts aside): a capture without the copy.
bool captured_matches(const SaveState& state, const GroundGame& game);

// Puts the machine state into the game: its image, ticks, generator, clock tick, flags,
// palettes and loop state; the screen becomes blank. The label and the squad and play parts
// are dropped.
void apply(SaveState state, GroundGame& game);

}  // namespace save

namespace state {

// A new game that holds the state, which also waits as the pending restore for the first loop
// top.
GroundGame from_save_image(SaveState state, std::unique_ptr<engine::GameHost> host,
                           std::unique_ptr<engine::Clock> clock,
                           std::unique_ptr<engine::files::GameFiles> files,
                           std::unique_ptr<ScenarioHooks> scenario = nullptr,
                           std::unique_ptr<GroundContinuation> continuation = nullptr);

}  // namespace state
}  // namespace ks1
