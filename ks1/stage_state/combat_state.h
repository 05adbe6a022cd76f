#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/shared_value.h"
#include "ks1/stage_state/compendium.h"
#include "ks1/stage_state/fire.h"
#include "ks1/stage_state/orders.h"
#include "ks1/stage_state/round.h"
#include "ks1/stage_state/standing.h"
#include "ks1/stage_state/tactics.h"

namespace ks1::squad {

// The party-combat state that the ground game holds beside the 1990 image while the squad
// fight replaces the 1990 real-time combat.
struct CombatState {
    bool encounter = false;   // a fight is in progress
    std::uint16_t round = 0;  // the running encounter's round number; 0 outside fights
    std::map<std::uint8_t, std::int32_t> pools;  // NPC number to its current hit pool
    std::array<std::uint8_t, 5> ablat_worn{};    // per slot: wear of the member's ablat armour
    // The rules tables, read once per fight and shared by the state's copies.
    engine::SharedValue<compendium::Compendium> compendium;
    std::vector<std::uint8_t> derived;  // NPCs already reported as having no compendium entry
    round::RoundState p1;
    orders::OrdersState orders;
    fire::FireState fire;
    tactics::TacticsState p22;
    standing::AdvanceState p6;

    bool operator==(const CombatState&) const = default;
};

}  // namespace ks1::squad
