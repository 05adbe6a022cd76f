/*
 * Decides when a fight ends, clears it, and holds the hooks that move it along. end_encounter
 * applies the definition's end rule and leaves the clearing to clear_fight, which settles pending
 * attacks, carries alerts over into exploration and regroups a broken-up party. The hooks
 * after_attack, after_melee and start_round_key change the fight's state and then run next_round,
 * directly or through start_encounter. The remaining functions set up the effects record and strip
 * for an NPC's turn and show it.
 */
#include "ks1/ground/combat/encounter_end.h"

#include <algorithm>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/encounter.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_thrown.h"
#include "ks1/ground/combat/npc_turn.h"
#include "ks1/ground/combat/rounds.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/items/party.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::round {

namespace {

constexpr std::uint16_t kEndMonsterBytes = 46;
constexpr std::uint16_t kEndNpcLevel = 0x02;
constexpr std::uint16_t kNpcAttitude = 0x0D;
constexpr std::uint16_t kWillingCounts = 0x6D18;
constexpr std::uint8_t kEndGoneLevel = 20;
constexpr std::uint8_t kMaxListed = 32;

std::uint32_t npc_byte(const GroundGame& game, std::uint8_t n, std::uint16_t field) {
    return state::peek_ds(
        game, static_cast<std::uint16_t>(dseg::kNpcRecordsFrom1 + kEndMonsterBytes * n + field), 1);
}

bool hostile(const GroundGame& game, std::uint8_t n) {
    // Only the low two bits count: 0x0C is hostile, while 0x05 gives 1 and is not.
    return (npc_byte(game, n, kNpcAttitude) & 3) == 0;
}

bool routed(const RoundState& p1, std::uint8_t n) {
    const auto it = p1.npcs.find(n);
    return it != p1.npcs.end() && it->second.routed;
}

std::int16_t halved(std::uint32_t word) {
    return static_cast<std::int16_t>(static_cast<std::int16_t>(word) >> 1);
}

bool inside(const Rect& r, Cell c) {
    return r.r0 <= c.row && c.row <= r.r1 && r.c0 <= c.col && c.col <= r.c1;
}

// A hostile NPC that still keeps a locked fight going.
bool enemy_left(const GroundGame& game, const Def& def) {
    const RoundState& p1 = game.combat->p1;
    // Without a participant list only the NPCs now taking part count, so one that is outside the
    // boundary and not engaged does not hold the fight.
    if (!def.participants)
        return std::ranges::any_of(npcs_by_distance(game), [&](std::uint8_t n) {
            return hostile(game, n) && !routed(p1, n);
        });
    // A listed NPC counts wherever it is, unless it is gone for good.
    return std::ranges::any_of(*def.participants, [&](std::uint8_t n) {
        return n != 0 && n <= kMaxListed && npc_byte(game, n, kEndNpcLevel) != kEndGoneLevel &&
               hostile(game, n) && !routed(p1, n);
    });
}

void keep_alerted(GroundGame& game, const Def& def, Cell party) {
    std::vector<std::uint8_t> candidates = npcs_by_distance(game);
    // Engaged NPCs are added to those taking part. A number can then occur twice, which does no
    // harm, as the second pass writes the same values.
    for (const auto& [n, st] : game.combat->p1.npcs)
        if (st.engaged) candidates.push_back(n);
    for (const std::uint8_t n : candidates) {
        RoundState& p1 = game.combat->p1;
        const auto it = p1.npcs.find(n);
        const bool engaged = it != p1.npcs.end() && it->second.engaged;
        if (!npc_on_level(game, n) || routed(p1, n) || (!hostile(game, n) && !engaged)) continue;
        NpcSt& st = p1.npcs[n];
        // alerted is the count that runs down during exploration, and alert_full is what it
        // returns to while a member is near.
        st.alerted = def.alerted_rounds;
        st.alert_full = def.alerted_rounds;
        st.last_seen = party;
    }
}

void regroup_after_fight(GroundGame& game) {
    if (state::peek_ds(game, dseg::kBrokenUp, 2) == 0) return;
    if (!member_is_up(game, acting_slot(game))) {
        const std::vector<std::uint8_t> order = party_order(game, 0, 5);
        // The lead passes to the first member in party order who is up; if no one is, it stays
        // where it was.
        const auto up =
            std::ranges::find_if(order, [&](std::uint8_t m) { return member_is_up(game, m); });
        if (up != order.end()) make_leader(game, *up);
    }
    // npc_willing depends on this byte, so its value is carried across the regroup.
    const std::uint32_t saved = state::peek_ds(game, kWillingCounts, 1);
    state::poke_ds_byte(game, dseg::kAimHeld, 0);
    commands_party::regroup(game);
    state::poke_ds_byte(game, kWillingCounts, saved);
}

}  // namespace

bool end_encounter(GroundGame& game, bool count_quiet) {
    if (!game.combat || !game.combat->p1.encounter) return false;
    const Def def = current_def(game.combat->p1);
    if (const auto* open = std::get_if<ending::Open>(&def.end)) {
        if (!count_quiet) return false;
        Encounter& e = *game.combat->p1.encounter;
        // The quiet rounds must follow one another: with a limit of 3, two quiet rounds and then a
        // willing NPC that sees a member put the count back to 0.
        e.quiet = npc_wants_fight(game, npcs_by_distance(game)) ? 0 : e.quiet + 1;
        if (e.quiet < open->rounds) return false;
        clear_fight(game, "Encounter over", true);
        return true;
    }
    const auto& locked = std::get<ending::Locked>(def.end);
    // Victory is tested before escape, so a party in the escape area with no enemy left has won
    // and keeps no new alerts.
    if (!enemy_left(game, def)) {
        clear_fight(game, "Victory", false);
        return true;
    }
    if (!locked.escape) return false;
    // One acting member inside the rectangle is enough for the whole party to get away.
    for (const std::uint8_t m : acting_members(game, 0, 5)) {
        if (!inside(*locked.escape, member_cell(game, m))) continue;
        clear_fight(game, "You got away", true);
        return true;
    }
    return false;
}

void clear_fight(GroundGame& game, const std::string& message, bool keep_alert) {
    // Pending attacks go off first, while the encounter and its definition are still in place.
    fire::resolve_pending_all(game);
    RoundState& p1 = game.combat->p1;
    const Def def = current_def(p1);
    const Cell party{halved(state::peek_ds(game, dseg::kPartyRow, 2)),
                     halved(state::peek_ds(game, dseg::kPartyCol, 2))};
    // This needs the stored encounter and the engaged marks, both of which are cleared below.
    if (keep_alert) keep_alerted(game, def, party);
    for (auto& [n, st] : p1.npcs) {
        st.engaged = false;
        st.acted = false;
        // Dropped before count_fx runs, so the strip counts only NPCs on this level.
        if (!npc_on_level(game, n)) st.alerted.reset();
    }
    game.combat->encounter = false;
    game.combat->round = 0;
    p1.encounter.reset();
    p1.acting.reset();
    const std::uint32_t k = count_fx(game);
    push_log_line(p1, message);
    p1.strip = k > 0 ? fmt::format("{}. Alerted: {}", message, k) : message;
    // Starting both counts from zero keeps what was gathered before now from fading alerts or
    // moving NPCs on the next exploration tick.
    p1.explore_ticks = 0;
    p1.walked = 0;
    // Runs after the encounter is reset, so the make_leader call in it does not set off pending
    // attacks.
    regroup_after_fight(game);
    state::poke_ds_byte(game, dseg::kMessageFlag, 1);
}

void after_attack(GroundGame& game, std::uint8_t npc) {
    if (!game.combat) return;  // without the party-combat state no fight can start
    // Marked before the fight starts, so an armed target takes part even if it stands outside the
    // definition's boundary.
    game.combat->p1.npcs[npc].engaged = true;
    if (game.combat->p1.encounter || !npc_on_level(game, npc)) return;
    // Read before start_encounter, which may split the party and run a round, so that the attack
    // is booked to the member who made it.
    const std::uint8_t m = acting_slot(game);
    Def def = def_for_npc(game, npc);
    def.attacker = Side::Party;
    start_encounter(game, std::move(def), false);
    if (!game.combat || !game.combat->p1.encounter) return;
    game.combat->p1.turns[std::min<std::uint8_t>(m, 4)].attacked = true;
    state::poke_ds_byte(game, dseg::kMessageFlag, 1);
}

void after_melee(GroundGame& game) {
    if (!game.combat || !game.combat->p1.encounter) return;
    Encounter& e = *game.combat->p1.encounter;
    const std::uint8_t m = acting_slot(game);
    Turn& turn = game.combat->p1.turns[m];
    // Nothing happens while the first side is still being chosen, on the NPCs' side, or when the
    // turn is already done, so a repeated call cannot end a turn twice.
    if (e.choosing || e.side != Side::Party || turn.done) return;
    turn.done = true;
    turn.hold = false;
    e.side = Side::Npcs;
    push_log(game, member_name(game, m) + ": turn over");
    fire::resolve_pending_for(game, Unit{Unit::Kind::Skyfarer, m});
    next_round(game);
}

void start_round_key(GroundGame& game, bool npcs_first) {
    if (!game.combat) return next_round(game);
    // The sides change only while the choice is open; otherwise the call just logs and runs the
    // fight step.
    if (auto& e = game.combat->p1.encounter; e && e->choosing) {
        e->choosing = false;
        e->first = e->side = npcs_first ? Side::Npcs : Side::Party;
    }
    push_log(game, fmt::format("Initiative: {} first", npcs_first ? "NPCs" : "party"));
    next_round(game);
}

void fresh_npc_fx(GroundGame& game, std::uint8_t npc) {
    Fx& fx = game.combat->p1.fx;
    Fx fresh;
    // Taken from the old record before that is replaced, so the sequence keeps rising while the
    // earlier hits and walk are dropped.
    fresh.seq = fx.seq + 1;
    fresh.unit = Unit{Unit::Kind::Npc, npc};
    fresh.walk.push_back(npc_cell(game, npc));
    fx = std::move(fresh);
}

void show_npc_turn(GroundGame& game) {
    if (game.mode == kModeHeadless) return;
    state::poke_ds_byte(game, dseg::kMessageFlag, 0);
    npc_turn::redraw(game);
}

void begin_npc_turn(GroundGame& game, std::uint8_t npc) {
    if (game.combat) {
        fresh_npc_fx(game, npc);
        game.combat->p1.strip = "NPC turn: " + unit_name(game, Unit{Unit::Kind::Npc, npc});
    }
    npc_turn::morale(game, npc);
    show_npc_turn(game);
}

}  // namespace ks1::round
