#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/play/decision.h"
#include "ks1/ui/scene.h"

// Stand-ins for routines of the space stage that are not built yet; each goes when its own code
// lands.
namespace ks1 {
struct SpaceGame;
}

namespace ks1::state {

// The 1990 tactical redraw: draws nothing and answers 0 for now.
std::uint16_t redraw_tactical(SpaceGame& game, std::uint16_t argument);
// The 1990 redraw of the active station screen: draws nothing and answers 0 for now.
std::uint16_t redraw_active_station(SpaceGame& game);
// The space Scene handed to a host in UI mode: the party block, the last clock reading, the
// stations flag and the active-station word.
scene::Scene space_host_scene(const SpaceGame& game);

}  // namespace ks1::state

namespace ks1::play {

// The space state hash as 16 lower-case hexadecimal digits: FNV-1a 64 of the image, then the
// party block.
std::string space_state_hash(const SpaceGame& game);
// Hands a space decision to the host; for now it hands nothing and only notes the site tag in
// space_prompts_raised.
void submit_space_prompt(SpaceGame& game, const engine::play::Decision& decision);
// The yes/no decision "4ED0" of the quit confirmation; for now only noted as "4ED0".
void quit_flight_prompt(SpaceGame& game);
// The site tags the two stand-ins above were asked for on this thread, oldest first.
std::vector<std::string>& space_prompts_raised();

}  // namespace ks1::play
