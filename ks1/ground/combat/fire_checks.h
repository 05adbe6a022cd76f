#pragma once

#include <cstdint>
#include <string>

#include "ks1/ground/combat/actor_checks.h"
#include "ks1/ground/state/state.h"
#include "ks1/stage_state/round.h"

// The checks and plans of a melee strike, a grenade throw and a launcher round; a refusal is a
// short text for the combat log, and no check changes anything.
namespace ks1::fire {

// Member m strikes NPC n in melee.
PlanResult check_melee(const GroundGame& game, std::uint8_t m, std::uint8_t n);
// Member m throws the readied grenade at the cell.
PlanResult check_throw(const GroundGame& game, std::uint8_t m, round::Cell cell);
// Member m fires the launcher in hand at the cell.
PlanResult check_launch(const GroundGame& game, std::uint8_t m, round::Cell cell);
// The refusal of a throw, or "<label>: <plan text>".
std::string throw_preview(const GroundGame& game, std::uint8_t m, round::Cell cell);

// How a unit fights in melee.
struct MeleeProfile {
    std::int32_t skill = 0;
    bool unskilled = true;
    std::uint8_t block = 1;

    bool operator==(const MeleeProfile&) const = default;
};
MeleeProfile melee_profile(const GroundGame& game, round::Unit unit);

}  // namespace ks1::fire
