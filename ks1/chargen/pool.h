#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "ks1/chargen/record.h"

namespace ks1 {
struct CgContext;
}

// A whole character generation as every mode runs it.
namespace ks1::pool {

struct PartyOutcome {
    // The CG main menu's outcome: 0 quit, 1 continue an old game, 2 quick start, 3 play with
    // the party.
    std::uint8_t outcome = 0;
    std::array<std::optional<CharacterRecord>, kPartySize> party;
};

// The CG main menu and its screens over a roster; the outcome byte.
std::uint8_t run_chargen(Roster& roster, CgContext& cg);

// Runs the character generation on a fresh roster and returns its outcome with the party.
PartyOutcome generate_party(CgContext& cg);

}  // namespace ks1::pool
