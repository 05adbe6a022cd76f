/*
 * Advances the party combat by one tick: queued commands run first, then either the running fight
 * takes its next step or the exploration checks run. Those checks resume a held walk, report
 * darkness, turn gathered ticks and walked units into fading alerts and NPC steps, refresh the
 * strip, and last look for a new fight. An area definition goes before a sighting, and both hand
 * over to start_encounter. All of it works on game.combat, which is tested again after commands,
 * the resumed walk and NPC steps.
 */
#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/encounter.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/host_commands.h"
#include "ks1/ground/combat/npc_turn.h"
#include "ks1/ground/combat/paths.h"
#include "ks1/ground/combat/rounds.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::round {

namespace {

constexpr std::uint16_t kLights = 0x0F82;  // party-block word
constexpr std::uint16_t kMonsterBytes = 46;
constexpr std::uint16_t kNpcLevel = 0x02;
// Indexed by the direction stored in a route: direction 3 has its row offset at 0x2F5 + 6 = 0x2FB
// and its column offset at 0x2FC.
constexpr std::uint16_t kDirections = 0x2F5;  // (row, column) signed byte pairs
constexpr std::uint16_t kWalkerBytes = 86;
constexpr std::uint16_t kRouteLen = 22;
constexpr std::uint16_t kRoute = 23;
// Route steps start at byte 23 of an 86-byte walker record, so 62 of them end at byte 84 and stay
// inside it.
constexpr std::uint32_t kMaxRoute = 62;
constexpr std::uint32_t kRoundTicks = 108;
constexpr std::uint32_t kFollowUnits = 11;
constexpr std::int32_t kAlertReach = 30;
constexpr std::uint8_t kFollowBand = 6;  // beyond the last range band: nothing stops the step
constexpr std::uint8_t kGoneLevel = 20;
constexpr std::string_view kDarkLine = "It is dark: press L for a light";

void flag_message(GroundGame& game) {
    state::poke_ds_byte(game, dseg::kMessageFlag, 1);
}

// A walk that stopped in front of an NPC goes on once the cell ahead is free.
void resume_deferred_walk(GroundGame& game) {
    if (!game.deferred_walk) return;
    // Copied, because the reset below empties the optional while its row and column are still
    // needed for the order.
    const GroundGame::DeferredWalk walk = *game.deferred_walk;
    const auto at = static_cast<std::uint16_t>(dseg::kWalkers + kWalkerBytes * walk.member);
    const std::uint32_t queued = std::min(state::peek_ds(game, at + kRouteLen, 1), kMaxRoute);
    // The walk is dropped for good when no route is left, another member is now the acting one, or
    // a fight is running.
    if (queued == 0 || walk.member != acting_slot(game) || game.combat->p1.encounter) {
        game.deferred_walk.reset();
        return;
    }
    const auto d = state::peek_ds(game, at + kRoute, 1);
    const auto entry = static_cast<std::uint16_t>(kDirections + 2 * d);
    const Cell from = member_cell(game, walk.member);
    const auto row = static_cast<std::int16_t>(
        from.row + static_cast<std::int8_t>(state::peek_ds(game, entry, 1)));
    const auto col = static_cast<std::int16_t>(
        from.col + static_cast<std::int8_t>(state::peek_ds(game, entry + 1, 1)));
    // Still occupied: the deferred walk is kept, so the same test is made again on the next
    // exploration tick.
    if (orders::cell_npc(game, row, col) != 0) return;
    game.deferred_walk.reset();
    orders::move_order(game, walk.row, walk.col, orders::MoveMode::Walk);
}

// game.dark holds the state of the previous check, so the warning comes on the change from lit to
// dark and not on each dark tick. Only levels 1 and 2 can be dark, and a nonzero kLights word
// lights them.
void darkness(GroundGame& game) {
    const std::uint32_t level = state::peek_ds(game, dseg::kLevel, 1);
    const bool dark = (level == 1 || level == 2) && state::party_peek_word(game, kLights) == 0;
    if (dark && !game.dark) {
        const std::vector<std::string>& log = game.combat->p1.log;
        // When the warning is already the newest log line it is not repeated, but the message flag
        // is raised either way.
        if (log.empty() || log.back() != kDarkLine) push_log(game, std::string(kDarkLine));
        flag_message(game);
    }
    game.dark = dark;
}

std::string npc_name(const GroundGame& game, std::uint8_t n) {
    const auto id = static_cast<std::uint16_t>(state::peek_ds(
        game, static_cast<std::uint16_t>(dseg::kNpcRecordsFrom1 + kMonsterBytes * n), 2));
    if (const auto name = named_npc(id)) return std::string(*name);
    return fmt::format("NPC {}", n);
}

bool still_present(const GroundGame& game, std::uint8_t n) {
    return npc_on_level(game, n) &&
           state::peek_ds(
               game,
               static_cast<std::uint16_t>(dseg::kNpcRecordsFrom1 + kMonsterBytes * n + kNpcLevel),
               1) != kGoneLevel;
}

// Alerted NPCs follow the party one step per 11 units walked and lose interest, one
// exploration round at a time, while no member is near.
void follow_and_forget(GroundGame& game, std::uint32_t rounds, std::uint32_t steps) {
    // The numbers are gathered first, so changes to the npcs map during the turns below cannot
    // upset the loop.
    std::vector<std::uint8_t> alerted;
    for (const auto& [n, st] : game.combat->p1.npcs)
        if (st.alerted) alerted.push_back(n);
    for (const std::uint8_t n : alerted) {
        if (!game.combat) return;
        if (!still_present(game, n)) {
            game.combat->p1.npcs[n].alerted.reset();
            continue;
        }
        // Nearness is measured before the NPC moves, so its steps count only at the next call.
        // With no member to measure from, the NPC is not close.
        const auto nearest = nearest_member(game, npc_cell(game, n));
        const bool close = nearest && nearest->second < kAlertReach;
        for (std::uint32_t i = 0; i < steps; ++i)
            npc_turn::squad_mode_turn(game, n, 1, kFollowBand);
        if (!game.combat) return;
        NpcSt& st = game.combat->p1.npcs[n];
        // A member within 29 cells restores the full count, but only when at least one round has
        // passed.
        if (rounds > 0 && close) {
            st.alerted = st.alert_full;
            continue;
        }
        // Each round takes one off and the last clears the alert: with 3 left, two rounds leave 1
        // and a third ends it with the log line.
        for (std::uint32_t i = 0; i < rounds && st.alerted; ++i) {
            if (*st.alerted >= 2)
                --*st.alerted;
            else
                st.alerted.reset();
        }
        if (!st.alerted) push_log(game, npc_name(game, n) + " loses interest");
    }
}

void alert_strip(GroundGame& game) {
    const std::uint32_t k = count_fx(game);
    std::string text = k > 0 ? fmt::format("Alerted: {}", k) : std::string();
    // An unchanged text returns early, so the message flag is raised only when the strip differs.
    if (text == game.combat->p1.strip) return;
    game.combat->p1.strip = std::move(text);
    flag_message(game);
}

// The first area definition not yet done that holds a member's cell starts its encounter.
bool area_trigger(GroundGame& game) {
    std::vector<Cell> cells;
    for (const std::uint8_t m : acting_members(game, 0, 5)) cells.push_back(member_cell(game, m));
    const RoundState& p1 = game.combat->p1;
    for (const Def& def : p1.defs) {
        // start_encounter adds an area's id to this list, which keeps the area from starting its
        // fight again while members stand in it.
        if (std::ranges::find(p1.done, def.id) != p1.done.end()) continue;
        const auto* area = std::get_if<start::Area>(&def.start);
        if (!area) continue;
        const Rect& r = area->rect;
        const bool hit = std::ranges::any_of(cells, [&](Cell c) {
            return r.r0 <= c.row && c.row <= r.r1 && r.c0 <= c.col && c.col <= r.c1;
        });
        if (!hit) continue;
        // def refers into p1.defs; start_encounter takes its own copy, so it may add to that list.
        start_encounter(game, def, false);
        return true;
    }
    return false;
}

// The first willing armed NPC on the screen that sees a member starts an encounter.
void sighting(GroundGame& game) {
    const auto count = static_cast<std::uint8_t>(state::peek_ds(game, dseg::kNpcCount, 1));
    // The wider counter lets the loop end when count is 255, where a byte would wrap to 0.
    for (std::uint16_t i = 1; i <= count; ++i) {
        const auto n = static_cast<std::uint8_t>(i);
        if (!npc_sees_party(game, n).first) continue;
        const auto it = game.combat->p1.npcs.find(n);
        const bool alerted = it != game.combat->p1.npcs.end() && it->second.alerted;
        // An NPC that was already alerted makes the fight start without surprise.
        start_encounter(game, def_for_npc(game, n), alerted);
        return;
    }
}

}  // namespace

void tick(GroundGame& game, const std::vector<squad::GroundCommand>& commands) {
    if (!game.combat) return;
    for (const squad::GroundCommand& command : commands) orders::run_orders(game, command);
    if (!game.combat) return;
    if (game.combat->p1.encounter) return next_round(game);

    resume_deferred_walk(game);
    if (!game.combat) return;
    darkness(game);
    RoundState& p1 = game.combat->p1;
    // Whole rounds and steps are taken out and the rest waits for later ticks: 250 ticks give 2
    // rounds and leave 34, and 25 units give 2 steps and leave 3.
    const std::uint32_t rounds = p1.explore_ticks / kRoundTicks;
    p1.explore_ticks %= kRoundTicks;
    const std::uint32_t steps = p1.walked / kFollowUnits;
    p1.walked %= kFollowUnits;
    follow_and_forget(game, rounds, steps);
    if (!game.combat) return;
    alert_strip(game);
    if (area_trigger(game)) return;
    sighting(game);
}

}  // namespace ks1::round
