// The scenario installation and the pending space part are the scenario hooks' own; a launch
// from an anchor taken in space resumes the flight.

#include "app/mcp/boot/stage_calls.h"

#include <cstdio>
#include <utility>

#include "app/scenario/runner.h"
#include "ks1/space/launch.h"

namespace app::mcp::boot {

bool install_at_world_init(BootScenario& state, ks1::GroundGame& game) {
    std::optional<std::filesystem::path> path;
    if (state.pending_scenario && !state.pending_scenario->empty())
        path = std::filesystem::path(std::exchange(*state.pending_scenario, std::string()));
    // A booted game shows no load error of its own; the session reports it. Standard output
    // carries the session's protocol, so the report goes to standard error.
    std::optional<std::string> probe;
    return scenario::install_at_world_init(
        {state.gamefiles, state.continuation, probe, state.identity, false, stderr},
        std::move(path), game);
}

std::optional<std::string> apply_pending_space(BootScenario& state, ks1::SpaceGame& space) {
    return scenario::enter_pending_space(state.continuation, space);
}

engine::Result<bool> launch(ks1::GroundGame& game, const engine::Bytes& save,
                            const ks1::state::SpacePlayImage& space) {
    return ks1::state::launch(game, save, space);
}

}  // namespace app::mcp::boot
