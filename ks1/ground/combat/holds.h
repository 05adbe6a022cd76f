#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ks1/ground/state/state.h"

// Tactical points declared from the party's pool for the next roll, holds and the interrupts of
// holding members.
namespace ks1::tactics {

// The highest Tactics value of an acting member; 0 when none acts.
std::int32_t best_tactics(const GroundGame& game);
// Declares one point more (+1) or less (-1) for the next roll; true when the declaration changed.
bool declare(GroundGame& game, std::int32_t step);
// Spends what the acting member m declared for this round, after its attack roll.
void spend_point(GroundGame& game, std::uint8_t slot);

// Why member m may not hold now, or none.
std::optional<std::string> hold_refusal(const GroundGame& game, std::uint8_t slot);
// The hold order: 1 walking, 2 running (0 counts as 1, above 2 as 2).
void hold(GroundGame& game, std::uint8_t speed);
// Sets the acting member's hold at speed 1 or 2 unless its turn is done.
void set_hold(GroundGame& game, std::uint8_t speed);
// A holding member's attempt to interrupt NPC n; true when NPC n must not act now.
bool try_interrupt(GroundGame& game, std::uint8_t n);

}  // namespace ks1::tactics
