#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "app/game_road/title_pass.h"
#include "engine/io/clock.h"
#include "engine/io/host.h"
#include "ks1/chargen/context.h"
#include "ks1/save/state.h"
#include "ks1/screens/title.h"

// The two screens that a play-session boot runs itself: the title step of a "boot" start and
// the saved-game chooser behind Continue Old Game. Both are the window game's own title pass and
// chooser, run through the host and clock that the boot hands them.
namespace app::mcp::boot {

// The title's generator and the wrapper that folds its draws into the title hash's first field.
using title_random = ks1::title::TitleRandom;
using hashing_random = main::HashingRandom;

// The state hash of the title decision that MCP and --play journals record: the window game's
// title hash, whose word step on the frame index, the step and 16 (all below 256) equals folding
// each of them as eight bytes.
std::uint64_t title_hash(const ks1::TitleState& state, const main::TitleFrame& frame,
                         engine::Clock& clock);

// Plays the title from the generator seeded with `seed` (the boot's clock value cut to 16 bits),
// presenting through the default DAC and offering decisions that carry `title_hash`: true when
// the player quits, false when the game is to start.
bool title_step(ks1::TitleState& state, std::uint16_t seed, engine::Clock& clock,
                engine::GameHost& host);

// Lets the player pick one saved game of `saves` on the chargen screen and reads it; nothing
// when there is none, the player left the list, or the chosen file cannot be read.
std::optional<ks1::SaveState> continue_saved_game(ks1::CgContext& cg,
                                                  const std::filesystem::path& saves);

}  // namespace app::mcp::boot
