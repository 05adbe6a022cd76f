#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "ks1/ground/combat/fire.h"
#include "ks1/ground/combat/orders.h"
#include "ks1/ground/combat/round.h"
#include "ks1/ground/combat/standing.h"
#include "ks1/ground/combat/tactics.h"
#include "ks1/ground/rules/compendium.h"

namespace ks1 {
struct GroundGame;
}

namespace ks1::squad {

// The party-combat state that the ground game holds beside the 1990 image while the squad
// fight replaces the 1990 real-time combat.
struct CombatState {
    bool encounter = false;   // a fight is in progress
    std::uint16_t round = 0;  // the running encounter's round number; 0 outside fights
    std::map<std::uint8_t, std::int32_t> pools;  // NPC number to its current hit pool
    std::array<std::uint8_t, 5> ablat_worn{};    // per slot: wear of the member's ablat armour
    compendium::Compendium compendium;
    std::vector<std::uint8_t> derived;  // NPCs already reported as having no compendium entry
    round::RoundState p1;
    orders::OrdersState orders;
    fire::FireState fire;
    tactics::TacticsState p22;
    standing::AdvanceState p6;

    bool operator==(const CombatState&) const = default;
};

// NPC n's entry of `pools`, made from its rules profile on first use; none without a state.
std::optional<std::int32_t> npc_profile_or_warn(GroundGame& game, std::uint8_t n);

}  // namespace ks1::squad

namespace ks1::round {

// A deep copy of the party-combat state: every field is a value, so a plain copy.
inline squad::CombatState clone_combat_state(const squad::CombatState& state) {
    return state;
}

}  // namespace ks1::round
