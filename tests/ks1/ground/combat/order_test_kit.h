#pragma once

#include <cstdint>
#include <string>

#include "ks1/ground/combat/squad.h"
#include "ks1/machine/memory_access.h"
#include "ks1/stage_state/orders.h"
#include "tests/kit/fight.h"

// What the order tests share: a party of two on an open map, its walker records, the log.
namespace order_test {

inline constexpr std::uint8_t kRifle = 7;      // 20 rounds a magazine, rapid fire, no autofire
inline constexpr std::uint8_t kAutoRifle = 8;  // autofire
inline constexpr std::uint8_t kLauncher = 17;  // blast 150
inline constexpr std::uint16_t kWalkers = 0x5C54;
inline constexpr std::uint16_t kMessageFlag = 0x6D17;

// Ada (slot 0, Tactics 1) leads at (10, 5) with a weapon in hand, Bo (slot 1) follows; no map
// event is pending. Apart, Ada walks at (10, 5) and Bo stands at (10, 7). The view window shows
// rows 5..11 and columns 0..11.
inline kit::FightBuilder fight(bool apart, std::uint8_t weapon = kRifle, std::uint8_t magazines = 3,
                               std::uint8_t rounds = 20) {
    kit::FightBuilder f;
    f.member({.slot = 0, .name = "Ada", .tactics = 1})
        .member({.slot = 1, .name = "Bo"})
        .order({0, 1})
        .party(10, 5)
        .hand(0, weapon, magazines, rounds)
        .view(10, 0)
        .step_tables()
        .ds_byte(0x00E9, 0xFF);
    if (apart) f.walker(0, 10, 5).walker(1, 10, 7);
    return f;
}

// An encounter at the start of the party's turn: every member has 10 movement points.
inline void open(ks1::GroundGame& game) {
    kit::open_encounter(game, kit::fight_def("t", ks1::round::boundary::Level{}));
    for (ks1::round::Turn& turn : game.combat->p1.turns) turn.mp = 10;
}

inline std::uint32_t ds(const ks1::GroundGame& game, std::uint16_t at) {
    return ks1::state::peek_ds(game, at, 1);
}

inline std::string last_log(const ks1::GroundGame& game) {
    return game.combat->p1.log.empty() ? "" : game.combat->p1.log.back();
}

inline ks1::orders::Target npc(std::uint8_t n) {
    return ks1::round::Unit{ks1::round::Unit::Kind::Npc, n};
}

}  // namespace order_test
