/*
 * Drops what the round state gathered in one world, so that none carries over.
 */
#include "ks1/ground/combat/round_world.h"

namespace ks1::round {

void reset_for_world(RoundState& state) {
    state.encounter.reset();
    state.npcs.clear();
    state.done.clear();
    state.acting.reset();
    state.strip.clear();
    state.explore_ticks = 0;
    state.walked = 0;
}

}  // namespace ks1::round
