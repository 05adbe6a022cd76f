#pragma once

#include "engine/play/decision.h"

namespace ks1 {
struct CgContext;
}

// The decision road of the character generation.
namespace ks1::play_cg {

// Hands a finished chargen prompt to the host: an agent-driven host first gets a snapshot with
// the Cg scene, the record buffer and the clock; the decision carries the chargen state hash.
// Nothing happens under a step hook or when the host wants no decisions.
void raise(CgContext& cg, engine::play::Decision decision);

}  // namespace ks1::play_cg
