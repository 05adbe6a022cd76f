#pragma once

// The steps of character generation that the window game and the play-session boot share: the
// start of the context and the new game's party block from the generated party.

#include <array>
#include <optional>

#include "engine/core/result.h"
#include "ks1/chargen/context.h"
#include "ks1/chargen/record.h"

namespace app::main {

// The five party slots of a finished character generation.
using PartySlots = std::array<std::optional<ks1::CharacterRecord>, ks1::kPartySize>;

// Scene notifications on, and the generator seeded from the clock's value cut to 16 bits
// (unless the context carries a fixed seed).
void start_chargen(ks1::CgContext& cg);

// The new game's party block: the generated party in a blank block; none when it cannot be
// built.
std::optional<engine::Bytes> new_game_party_block(ks1::CgContext& cg, const PartySlots& slots);

}  // namespace app::main
