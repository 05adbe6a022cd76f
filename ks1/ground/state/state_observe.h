#pragma once

#include "ks1/ground/prompts/raise.h"
#include "ks1/ground/state/state.h"

namespace ks1::state {

// The map bytes hold at most one segment's worth.
inline constexpr std::size_t kSummaryMapLimit = 0x10000;

// The ground stage as an observation shows it, read from the ground image; bytes beyond the
// image read 0.
prompts::GroundSummary ground_summary(const GroundGame& game);

// Hands an observing host the state probe of the game after an input poll step.
void offer_observation(GroundGame& game);

}  // namespace ks1::state
