#include "ks1/ground/state/state_observe.h"

namespace ks1::state {

void offer_observation(GroundGame& game) {
    // The probe (state hash and play summary) comes with the decision prompts; until then an
    // observing host is asked and told nothing.
    if (!game.host->observes_state()) return;
}

}  // namespace ks1::state
