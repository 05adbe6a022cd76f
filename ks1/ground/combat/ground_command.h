#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "ks1/stage_state/orders.h"

namespace ks1::squad {

// The kinds of the commands that the user interface queues for the ground game.
inline constexpr std::uint8_t kCommandHover = 1;        // target: the pointer is over it
inline constexpr std::uint8_t kCommandOpenMenu = 9;     // target: open its order menu
inline constexpr std::uint8_t kCommandCloseMenu = 10;   // close the order menu
inline constexpr std::uint8_t kCommandSelect = 19;      // member: select it
inline constexpr std::uint8_t kCommandClick = 20;       // action 0..5 on a target
inline constexpr std::uint8_t kCommandEntry = 21;       // entry: choose it from the open menu
inline constexpr std::uint8_t kCommandFinishTurn = 22;  // finish the actor's turn
inline constexpr std::uint8_t kCommandCarryOn = 23;     // carry on with the standing orders
inline constexpr std::uint8_t kCommandClassic = 24;     // byte 1: the classic 1990 combat
inline constexpr std::uint8_t kCommandBalance = 25;     // bytes 1, 2: the balance options
// A verb of the combat-turn prompt: runs `op` on `target` as an entry of the target's menu is
// run. No host sends it; the squad step makes it from a turn action.
inline constexpr std::uint8_t kCommandRunOp = 0x80;

// A command for the ground game: a kind and the arguments of that kind; the fields that a kind
// does not use keep their defaults, so that equal commands compare equal.
struct GroundCommand {
    std::uint8_t kind = 0;
    std::optional<orders::Target> target;  // 1, 9, 20, run-op; none: no target
    std::uint8_t member = 0;               // 19: a party slot
    std::uint8_t action = 0;               // 20: the click action 0..5
    std::uint64_t entry = 0;               // 21: index into the open menu's entries
    orders::Op op;                         // run-op
    std::uint8_t byte1 = 0;                // 24: classic combat; 25: easier grenade range
    std::uint8_t byte2 = 0;                // 25: selective NPC autofire

    static GroundCommand of(std::uint8_t kind) {
        GroundCommand c;
        c.kind = kind;
        return c;
    }
    static GroundCommand aimed(std::uint8_t kind, std::optional<orders::Target> target) {
        GroundCommand c = of(kind);
        c.target = std::move(target);
        return c;
    }
    static GroundCommand select(std::uint8_t member) {
        GroundCommand c = of(kCommandSelect);
        c.member = member;
        return c;
    }
    static GroundCommand click(std::uint8_t action, std::optional<orders::Target> target) {
        GroundCommand c = aimed(kCommandClick, std::move(target));
        c.action = action;
        return c;
    }
    static GroundCommand choose(std::uint64_t entry) {
        GroundCommand c = of(kCommandEntry);
        c.entry = entry;
        return c;
    }
    static GroundCommand run_op(orders::Op op, orders::Target target) {
        GroundCommand c = aimed(kCommandRunOp, std::move(target));
        c.op = op;
        return c;
    }
    static GroundCommand classic(std::uint8_t on) {
        GroundCommand c = of(kCommandClassic);
        c.byte1 = on;
        return c;
    }
    static GroundCommand balance(std::uint8_t grenade_range, std::uint8_t selective_autofire) {
        GroundCommand c = of(kCommandBalance);
        c.byte1 = grenade_range;
        c.byte2 = selective_autofire;
        return c;
    }

    bool operator==(const GroundCommand&) const = default;
};

}  // namespace ks1::squad
