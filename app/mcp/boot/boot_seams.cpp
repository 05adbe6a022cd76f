// Until the scenario installation lands, a booted game installs no scenario at world
// initialisation and puts no pending space part into the space state. A launch from an anchor
// taken in space resumes the flight.

#include "app/mcp/boot/boot_seams.h"

#include "ks1/space/launch.h"

namespace app::mcp::boot {

bool install_at_world_init(BootScenario&, ks1::GroundGame&) {
    return false;
}

std::optional<std::string> apply_pending_space(BootScenario&, ks1::SpaceGame&) {
    return std::nullopt;
}

engine::Result<bool> launch(ks1::GroundGame& game, const engine::Bytes& save,
                            const ks1::state::SpacePlayImage& space) {
    return ks1::state::launch(game, save, space);
}

}  // namespace app::mcp::boot
