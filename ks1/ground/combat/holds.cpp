/*
 * Keeps the party's tactical points for a round and lets holding members break into the NPCs'
 * turn. Points are first declared, then moved to the spent total by spend_point; both numbers
 * carry the round they belong to and count as zero in a later one. A hold is a flag in the
 * member's turn record, set after hold_refusal finds no objection. While the NPC side acts,
 * try_interrupt rolls for the holders in party order, and the first success hands the move to that
 * member.
 */
#include "ks1/ground/combat/holds.h"

#include <algorithm>

#include <fmt/format.h>

#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/state/state_host.h"

namespace ks1::tactics {

namespace {

constexpr std::int32_t kInterruptTarget = 7;
constexpr std::int32_t kInterruptReach = 29;

// Without combat state there is no log, and the line is dropped.
void log(GroundGame& game, std::string line) {
    if (game.combat) round::push_log_line(game.combat->p1, std::move(line));
}

round::Encounter* encounter(GroundGame& game) {
    return game.combat && game.combat->p1.encounter ? &*game.combat->p1.encounter : nullptr;
}

// The result indexes the turn records of slots 0 to 4, so a higher slot is cut to 4.
std::uint8_t acting(const GroundGame& game) {
    return std::min<std::uint8_t>(round::acting_slot(game), 4);
}

std::int32_t die(GroundGame& game) {
    return static_cast<std::int32_t>(state::random(game, 6)) + 1;
}

}  // namespace

// The first member's value seeds the maximum, so a party with only negative values returns the
// highest of them and not 0.
std::int32_t best_tactics(const GroundGame& game) {
    std::int32_t best = 0;
    bool any = false;
    for (std::uint8_t m : round::acting_members(game, 0, 5)) {
        const std::uint8_t worn = game.combat ? game.combat->ablat_worn[m] : 0;
        const std::int32_t t = adapters::member_profile(game, m, worn).tactics;
        best = any ? std::max(best, t) : t;
        any = true;
    }
    return best;
}

bool declare(GroundGame& game, std::int32_t step) {
    const round::Encounter* e = encounter(game);
    if (!e) {
        log(game, "Tactics: not in a fight");
        return false;
    }
    const std::int32_t max = best_tactics(game);
    TacticsState& t = game.combat->p22;
    // Numbers stamped with another round count as 0 here, but are overwritten only after the
    // checks pass, so a refused call leaves the state unchanged.
    const bool current_round = t.round == e->round;
    const std::int32_t pool = e->pools.first;
    const std::int32_t used = current_round ? t.spent + t.declared : 0;
    const std::int32_t current = current_round ? t.declared : 0;
    // With a pool of 3, 1 spent and 1 declared, 1 is left; a step of +1 then declares 2 and logs 0
    // left.
    const std::int32_t left = pool - used;
    const std::int32_t next = current + step;
    if (next < 0) {
        log(game, "Tactics: nothing declared");
        return false;
    }
    // Only raising is limited by the level and the pool; lowering is stopped only at zero.
    if (step > 0) {
        if (next > max) {
            log(game, fmt::format("Tactics: maximum {} (the highest single level)", max));
            return false;
        }
        if (left <= 0) {
            log(game, "Tactics: pool empty");
            return false;
        }
    }
    if (!current_round) {
        t.round = e->round;
        t.declared = 0;
        t.spent = 0;
    }
    t.declared = next;
    log(game, fmt::format("Tactics +{} declared for the next roll ({} left)", next, left - step));
    return true;
}

// Declared points move to the spent total, so the sum of both, and with it what is left of the
// pool, does not change. A declaration from another round is ignored; the slot serves only for the
// name in the log.
void spend_point(GroundGame& game, std::uint8_t slot) {
    if (!game.combat) return;
    const round::Encounter* e = encounter(game);
    TacticsState& t = game.combat->p22;
    if (t.round != (e ? e->round : 0)) return;
    const std::int32_t n = t.declared;
    if (n <= 0) return;
    t.spent += n;
    t.declared = 0;
    const std::int32_t left = (e ? e->pools.first : 0) - t.spent;
    log(game, fmt::format("{} spends {} tactical point{} ({} left this round)",
                          round::member_name(game, slot), n, n == 1 ? "" : "s", left));
}

// The first matching reason is returned. The order matters: the slot is checked before it indexes
// the turns, and the combat state and encounter before they are read.
std::optional<std::string> hold_refusal(const GroundGame& game, std::uint8_t slot) {
    if (slot > 4) return "no such Skyfarer";
    if (!round::member_is_up(game, slot)) return "down";
    if (!game.combat) return "Classic 1990 combat";
    if (!game.combat->p1.encounter) return "not in a fight";
    const round::Encounter& e = *game.combat->p1.encounter;
    // The second value of the pair is the interrupting member, as try_interrupt stores it.
    if (e.interrupt && e.interrupt->second != slot)
        return "finish the interrupting Skyfarer's turn first";
    if (e.choosing) return "choose who goes first: Space = us, N = them";
    if (e.side != round::Side::Party) return "not your turn";
    const round::Turn& turn = game.combat->p1.turns[slot];
    if (turn.done) return "has acted";
    if (turn.moved) return "has moved";
    if (turn.attacked) return "has attacked";
    return std::nullopt;
}

void hold(GroundGame& game, std::uint8_t speed) {
    const std::uint8_t m = acting(game);
    if (auto refusal = hold_refusal(game, m)) {
        log(game, std::move(*refusal));
        return;
    }
    // The bonus equals the speed: walking needs 6 or more on the dice (26 of 36 throws), running 5
    // or more (30 of 36).
    const std::uint8_t v = speed == 0 ? 1 : std::min<std::uint8_t>(speed, 2);
    set_hold(game, v);
    log(game, fmt::format("{} holds ({}): interrupts at 2D + {} >= {}", round::member_name(game, m),
                          v == 2 ? "running" : "walking", v, kInterruptTarget));
}

// Checks only that the turn is not done, so a caller that must refuse a member who has moved or
// attacked asks hold_refusal first. The speed is stored as given; 2 brings 20 movement points,
// another value 10.
void set_hold(GroundGame& game, std::uint8_t speed) {
    if (!encounter(game)) return;
    const std::uint8_t m = acting(game);
    round::Turn& turn = game.combat->p1.turns[m];
    if (turn.done) return;
    turn.hold = true;
    turn.speed = speed;
    turn.mp = speed == 2 ? 20 : 10;
    log(game, round::member_name(game, m) + " holds");
}

bool try_interrupt(GroundGame& game, std::uint8_t n) {
    round::Encounter* e = encounter(game);
    // An interrupt already running blocks a second one.
    if (!e || n == 0 || e->interrupt || e->side != round::Side::Npcs) return false;
    if (!round::npc_on_level(game, n)) return false;
    const round::Cell at = round::npc_cell(game, n);
    for (std::uint8_t m : round::party_order(game, 0, 5)) {
        const round::Turn& turn = game.combat->p1.turns[m];
        if (!turn.hold || turn.done || !round::member_is_up(game, m)) continue;
        const round::Cell cell = round::member_cell(game, m);
        // Holders out of reach or sight are passed over before the dice, so they use no random
        // numbers.
        if (round::distance(cell, at) > kInterruptReach || !round::line_of_sight(game, cell, at))
            continue;
        const std::int32_t bonus = turn.speed >= 2 ? 2 : 1;
        // Two separate statements fix the order of the draws, which matches the order in the log.
        const std::int32_t d1 = die(game);
        const std::int32_t d2 = die(game);
        const std::int32_t total = d1 + d2 + bonus;
        const bool success = total >= kInterruptTarget;
        const std::string name = round::member_name(game, m);
        log(game,
            fmt::format("Interrupt ({} on {}, speed {}): 2D {}+{} + {} = {} vs {}: {}", name,
                        round::unit_name(game, {round::Unit::Kind::Npc, n}), bonus, d1, d2, bonus,
                        total, kInterruptTarget, success ? "success" : "fails, the hold stays"));
        // A failure keeps the hold, so the same member may roll again at the next call; the search
        // goes on with the next holder.
        if (!success) continue;
        round::RoundState& p1 = game.combat->p1;
        // The hold is used up, but the turn is not marked done, so the member can still act.
        // Switching the side to the party lets hold_refusal's turn check pass during the
        // interrupt.
        p1.turns[m].hold = false;
        e = &*p1.encounter;
        e->interrupt = std::pair<std::uint8_t, std::uint8_t>{n, m};
        e->side = round::Side::Party;
        log(game, name + " interrupts!");
        p1.strip = name + " interrupts: your move";
        p1.acting = round::Unit{round::Unit::Kind::Skyfarer, m};
        round::make_leader(game, m);
        return true;
    }
    return false;
}

}  // namespace ks1::tactics
