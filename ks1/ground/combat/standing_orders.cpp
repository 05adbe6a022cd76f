/*
 * Carries out what a party member still has to do: a target and a queued route, both kept in the
 * member's walker record in the data segment, and an advance flag in the combat state. carry_on
 * fires, walks the route and tries to fire again, and finish_turn runs it before closing the turn.
 * advance starts a walk that ends in a shot, at once or through a later carry_on. Since shots and
 * moves can end the turn or change the record, both are read again between steps. advice and
 * target_marker only describe what is pending.
 */
#include "ks1/ground/combat/standing_orders.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "ks1/ground/combat/actor_checks.h"
#include "ks1/ground/combat/cell_search.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/encounter_end.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_ranged.h"
#include "ks1/ground/combat/order_exec.h"
#include "ks1/ground/combat/paths.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/scene_needs.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1 {

namespace {

constexpr std::uint16_t kWalkerBytes = 86;
constexpr std::uint16_t kTarget = 5;
constexpr std::uint16_t kRouteLen = 22;
constexpr std::uint16_t kRoute = 23;
// A longer stored length is read as 62, so the route covers bytes 23 to 84 and stays inside the
// 86-byte record.
constexpr std::uint32_t kMaxRoute = 62;
// Each direction has two signed bytes here, the row step and then the column step.
constexpr std::uint16_t kDirections = 0x2F5;
constexpr std::string_view kChamberEmpty = "chamber empty";

std::uint16_t walker(std::uint8_t m) {
    return static_cast<std::uint16_t>(dseg::kWalkers + kWalkerBytes * m);
}

std::uint8_t target_of(const GroundGame& game, std::uint8_t m) {
    return static_cast<std::uint8_t>(state::peek_ds(game, walker(m) + kTarget, 1));
}

std::uint32_t queued(const GroundGame& game, std::uint8_t m) {
    return std::min(state::peek_ds(game, walker(m) + kRouteLen, 1), kMaxRoute);
}

// Number 0 stands for no target; a stored NPC that is no longer on the level does not count
// either.
bool valid_target(const GroundGame& game, std::uint8_t n) {
    return n != 0 && round::npc_on_level(game, n);
}

bool turn_done(const GroundGame& game, std::uint8_t m) {
    return game.combat && game.combat->p1.turns[m].done;
}

bool attacked(const GroundGame& game, std::uint8_t m) {
    return game.combat && game.combat->p1.turns[m].attacked;
}

// Needs a combat state; callers test game.combat first.
bool& advance_flag(GroundGame& game, std::uint8_t m) {
    return game.combat->p6.advance[m];
}

}  // namespace

namespace standing {

// Adds up the queued steps from the member's cell without walking them: from row 10, column 20 the
// steps (-1, 0) and (-1, 1) end at row 8, column 21. An empty queue has no end.
std::optional<round::Cell> path_end(const GroundGame& game, std::uint8_t m) {
    const std::uint32_t n = queued(game, m);
    if (n == 0) return std::nullopt;
    round::Cell at = round::member_cell(game, m);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t d =
            state::peek_ds(game, static_cast<std::uint16_t>(walker(m) + kRoute + i), 1);
        const auto entry = static_cast<std::uint16_t>(kDirections + 2 * d);
        // The cast to a signed byte makes a stored 0xFF a step of -1.
        at.row = static_cast<std::int16_t>(
            at.row + static_cast<std::int8_t>(state::peek_ds(game, entry, 1)));
        at.col = static_cast<std::int16_t>(
            at.col + static_cast<std::int8_t>(state::peek_ds(game, entry + 1, 1)));
    }
    return at;
}

// The callers pass the acting member, since fire::attack is told only the target.
bool fire_at_nearest(GroundGame& game, std::uint8_t m) {
    const round::Cell from = round::member_cell(game, m);
    std::vector<std::tuple<std::int32_t, std::uint8_t>> found;
    const auto count = static_cast<std::uint8_t>(state::peek_ds(game, dseg::kNpcCount, 1));
    // NPC numbers start at 1. The counter is wider than a byte so that the loop also ends with a
    // count of 255.
    for (std::uint16_t j = 1; j <= count; ++j) {
        const auto n = static_cast<std::uint8_t>(j);
        if (!orders::npc_on_map(game, n) || !orders::check_actor(game, m, n, 0)) continue;
        found.emplace_back(round::distance(from, round::npc_cell(game, n)), n);
    }
    if (found.empty()) return false;
    // The pairs compare by distance first and number second, so of two equally near NPCs the lower
    // number is shot at.
    fire::attack(game, std::get<1>(*std::ranges::min_element(found)), 0);
    return true;
}

// True means the member's attack is used, by a shot or by the reload.
bool fire_at_target(GroundGame& game, std::uint8_t m, std::uint8_t n) {
    if (attacked(game, m)) return false;
    const orders::PlanResult plan = orders::check_actor(game, m, n, 0);
    if (plan) {
        fire::attack(game, n, 0);
        return true;
    }
    // Only an empty chamber is dealt with here. After any other refusal the target stays, and
    // carry_on can try again once the member has walked.
    if (plan.error() != kChamberEmpty) return false;
    orders::reload(game);
    // If the reload counted as the attack, there is no shot left in this turn.
    if (attacked(game, m)) return true;
    orders::swap_hand(game);
    if (orders::check_actor(game, m, n, 0)) {
        fire::attack(game, n, 0);
        return true;
    }
    // The other hand did not help, so the first one is put back, and the target is cleared to keep
    // later calls from repeating the attempt.
    orders::swap_hand(game);
    state::poke_ds_byte(game, walker(m) + kTarget, 0);
    round::push_log(game, round::member_name(game, m) + " has nothing to fire: target dropped");
    return false;
}

bool carry_on(GroundGame& game) {
    const std::uint8_t m = round::acting_slot(game);
    if (!round::member_is_up(game, m) || !game.combat) return false;
    // During a fight nothing happens unless the turn is this member's: an interrupt meant for
    // another member, an open choice, the NPCs' side or a finished turn all stop it.
    if (const auto& e = game.combat->p1.encounter;
        e && ((e->interrupt && e->interrupt->second != m) || e->choosing ||
              e->side != round::Side::Party || game.combat->p1.turns[m].done))
        return false;
    std::uint8_t t = target_of(game, m);
    const bool valid = valid_target(game, t);
    // Taken before the first shot, so the walk below heads for the route's end as it stood at the
    // start.
    const std::optional<round::Cell> end = path_end(game, m);
    if (!valid && !end && !advance_flag(game, m)) return false;
    round::push_log(game, round::member_name(game, m) + " continues");
    bool acted = valid && fire_at_target(game, m, t);
    if (!turn_done(game, m) && end && queued(game, m) > 0)
        orders::move_order(game, end->row, end->col, orders::MoveMode::Walk);
    if (!turn_done(game, m) && !acted) {
        // Read again, because the first attempt may have dropped the target.
        t = target_of(game, m);
        if (valid_target(game, t)) acted = fire_at_target(game, m, t);
    }
    // The shot of an advance waits until the route is used up. The flag is cleared first, so it
    // gives one attempt only.
    if (!acted && !turn_done(game, m) && game.combat && advance_flag(game, m) &&
        queued(game, m) == 0) {
        advance_flag(game, m) = false;
        fire_at_nearest(game, m);
    }
    // True says that there was something to continue, not that a shot or a step came of it.
    return true;
}

void finish_turn(GroundGame& game) {
    const std::uint8_t m = round::acting_slot(game);
    const auto round_of = [&]() -> std::optional<std::uint16_t> {
        if (!game.combat || !game.combat->p1.encounter) return std::nullopt;
        return game.combat->p1.encounter->round;
    };
    const std::optional<std::uint16_t> before = round_of();
    carry_on(game);
    // carry_on may already have passed the turn on. A different member or round number shows that,
    // and ending the turn now would hit the wrong one; the round is compared because the same
    // member may be acting again.
    if (round::acting_slot(game) != m || round_of() != before) return;
    if (!turn_done(game, m)) round::after_melee(game);
}

void advance(GroundGame& game, std::int16_t row, std::int16_t col) {
    const std::uint8_t m = round::acting_slot(game);
    const round::Cell before = round::member_cell(game, m);
    orders::move_order(game, row, col, orders::MoveMode::Auto);
    const bool moved = round::member_cell(game, m) != before;
    // No step taken and no route queued means the order had no effect, so no shot follows.
    if (!moved && queued(game, m) == 0) return;
    // Still on the way: the flag leaves the shot to carry_on. Without a combat state only the
    // route remains.
    if (queued(game, m) > 0) {
        if (game.combat) advance_flag(game, m) = true;
        return;
    }
    if (!fire_at_nearest(game, m))
        round::push_log(game, round::member_name(game, m) + " advances: nobody in sight");
}

void hold_fire(GroundGame& game) {
    if (!game.combat || state::peek_ds(game, dseg::kBrokenUp, 2) == 0) return;
    // The low three bits can give 5 to 7, which are read as slot 4.
    const auto m = static_cast<std::uint8_t>(
        std::min<std::uint32_t>(state::peek_ds(game, dseg::kWalker, 1) & 7, 4));
    state::poke_ds_byte(game, walker(m) + kTarget, 0);
    round::log_text(game, round::member_name(game, m) + " holds fire");
}

// Follows the order of carry_on without acting: a target that can be hit and three queued steps
// read "fire at ..., walk 3".
std::optional<std::string> advice(const GroundGame& game, std::uint8_t slot) {
    const std::uint8_t m = std::min<std::uint8_t>(slot, 4);
    std::vector<std::string> parts;
    const std::uint8_t t = target_of(game, m);
    const std::uint32_t n = queued(game, m);
    if (valid_target(game, t)) {
        const orders::PlanResult plan = orders::check_actor(game, m, t, 0);
        std::string_view verb;
        if (plan)
            verb = "fire at";
        else if (plan.error() == kChamberEmpty)
            verb = "reload or change weapon for";
        else if (n > 0)
            verb = "move on, then try to fire at";
        // The verb stays empty when the shot is refused for another reason and no route is queued;
        // the target is then left out.
        if (!verb.empty())
            parts.push_back(
                fmt::format("{} {}", verb, round::unit_name(game, {round::Unit::Kind::Npc, t})));
    }
    // The text counts at most 10 steps, so a route of 14 reads "walk 10".
    if (n > 0) parts.push_back(fmt::format("walk {}", std::min<std::uint32_t>(n, 10)));
    if (parts.empty()) return std::nullopt;
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

}  // namespace standing

namespace tactics {

// A valid target wins over a queued route, as carry_on also tries to fire before it walks.
std::string target_marker(const GroundGame& game, std::uint8_t member) {
    const std::uint8_t m = std::min<std::uint8_t>(member, 4);
    if (valid_target(game, target_of(game, m))) return "crosshair";
    if (queued(game, m) > 0) return "boot";
    return "hand";
}

}  // namespace tactics

}  // namespace ks1
