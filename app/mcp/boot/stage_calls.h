#pragma once

// What the boot calls of the scenario installation and of the space stage, with the game's
// boot scenario state.

#include <optional>
#include <string>

#include "app/mcp/boot/boot_scenario.h"
#include "engine/core/result.h"
#include "ks1/ground/state/state.h"
#include "ks1/save/image/image_play.h"

namespace app::mcp::boot {

// Installs the scenario whose path waits in the state's pending cell at world initialisation;
// true when one was installed.
bool install_at_world_init(BootScenario& state, ks1::GroundGame& game);

// Applies the continuation's pending space part to the space state; an error text on failure.
std::optional<std::string> apply_pending_space(BootScenario& state, ks1::SpaceGame& space);

// Takes the ground game into space from an anchor taken there (`save`, the anchor without its
// space part, and that part): true when the game ended in space, false when it landed again.
engine::Result<bool> launch(ks1::GroundGame& game, const engine::Bytes& save,
                            const ks1::state::SpacePlayImage& space);

}  // namespace app::mcp::boot
