#pragma once

#include "engine/play/decision.h"

#include <cstdint>

#include "ks1/chargen/screen.h"

namespace ks1 {
struct CgContext;
}

// The decision road of the character generation.
namespace ks1::play_cg {

// Hands a finished chargen prompt to the host: an agent-driven host first gets a snapshot with
// the Cg scene, the record buffer and the clock; the decision carries the chargen state hash.
// Nothing happens under a step hook or when the host wants no decisions.
void raise(CgContext& cg, engine::play::Decision decision);

// The prompt of a menu waiting for keys at item `current`: one option per item answered by the
// pointer keys and Enter, and "back" (Esc) outside yes/no mode.
void ask(CgContext& cg, const MenuLayout& layout, std::uint16_t current, bool horizontal);

}  // namespace ks1::play_cg
