/*
 * Runs a fight as a loop of short passes over the encounter held in game.combat->p1. A pass
 * resumes an interrupted NPC, gives one NPC its turn, opens a new round or prompts a member, and
 * the loop stops once the fight has to wait for an answer. The answer comes back through
 * combat_key or after_action, which books the act on the member's turn record and starts the loop
 * again. Members and NPCs take turns one unit at a time until neither side has anybody left to
 * act.
 */
#include "ks1/ground/combat/rounds.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/encounter_end.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_burst.h"
#include "ks1/ground/combat/fire_thrown.h"
#include "ks1/ground/combat/host_commands.h"
#include "ks1/ground/combat/npc_turn.h"
#include "ks1/ground/combat/order_keys.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/combat/standing_orders.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::round {

namespace {

constexpr std::uint32_t kRoundsRoundTicks = 108;
// Bounds the loop in next_round, so that passes which keep asking for another one cannot spin
// without end.
constexpr int kMaxPasses = 256;
constexpr std::int32_t kRoundPoints = 10;
constexpr std::int32_t kAlarmTarget = 11;

constexpr std::uint8_t kKeyO = 0x18;
constexpr std::uint8_t kKeyN = 0x31;
constexpr std::uint8_t kKeySpace = 0x39;
constexpr std::uint8_t kFirstMoveKey = 0x47;
constexpr std::uint8_t kLastMoveKey = 0x51;
// Lies between the first and the last move key, so combat_key has to leave it out explicitly.
constexpr std::uint8_t kPadAdd = 0x4E;

std::string_view side_word(Side side) {
    return side == Side::Party ? "party" : "NPCs";
}

// Points into the optional itself, so it has to be fetched again after any step that may end the
// encounter.
Encounter* encounter(GroundGame& game) {
    return game.combat && game.combat->p1.encounter ? &*game.combat->p1.encounter : nullptr;
}

// Higher slot values are read as 4, because the result indexes the members' turn records.
std::uint8_t acting(const GroundGame& game) {
    return std::min<std::uint8_t>(acting_slot(game), 4);
}

void rounds_flag_message(GroundGame& game) {
    state::poke_ds_byte(game, dseg::kMessageFlag, 1);
}

std::int32_t die(GroundGame& game) {
    return static_cast<std::int32_t>(state::random(game, 6)) + 1;
}

// Leaves member m's prompt in the strip; the fight waits for its order.
void prompt(GroundGame& game, std::uint8_t m, std::string text) {
    RoundState& p1 = game.combat->p1;
    const Unit unit{Unit::Kind::Skyfarer, m};
    // The same prompt for the same member changes nothing, so a repeated fight step neither
    // refreshes the hover text nor raises the message flag again.
    if (p1.acting == unit && p1.strip == text) return;
    p1.acting = unit;
    p1.strip = std::move(text);
    // A new turn: the hover text of the one before (a refusal, a logged line, an NPC's
    // "waiting") gives way to the preview of the target under the pointer as this actor sees it;
    // a pointer that rests sends no new hover, so nothing else would replace it.
    orders::refresh_hover(game);
    rounds_flag_message(game);
}

// The surprised side's alarm at a round start; 11 or more lifts the surprise.
void roll_alarm(GroundGame& game, Side side) {
    const auto [leader, recon] = side_best_skills(game, side);
    const std::int32_t d1 = die(game);
    const std::int32_t d2 = die(game);
    // With dice 4 and 3, Leader 2 and Recon 1 the sum is 10 and the surprise stays; one point more
    // lifts it. "Lost" means the surprise, not the roll.
    const bool lost = d1 + d2 + leader + recon >= kAlarmTarget;
    push_log(game,
             fmt::format("Alarm ({}): 2D {}+{} + Leader {} + Recon {} vs 11: {}", side_word(side),
                         d1, d2, leader, recon, lost ? "surprise lost" : "still surprised"));
    if (lost) game.combat->p1.encounter->surprised.reset();
}

// Needs an encounter. The round number goes up first, because update_reach prints it and picks a
// new leader only from round 2 on.
void new_round(GroundGame& game) {
    RoundState& p1 = game.combat->p1;
    p1.pending += kRoundsRoundTicks;
    Encounter& e = *p1.encounter;
    ++e.round;
    game.combat->round = e.round;
    // The alarm comes before update_reach, which marks a surprised party as having attacked; a
    // surprise lifted here no longer costs the members that in this round.
    if (e.surprised) roll_alarm(game, *e.surprised);
    if (!end_encounter(game, true)) update_reach(game);
    rounds_flag_message(game);
}

// Resumes the NPC whose turn member m interrupted once m's turn is done; false when m must act
// first.
bool resume_interrupted(GroundGame& game, std::uint8_t n, std::uint8_t m) {
    RoundState& p1 = game.combat->p1;
    if (!p1.turns[m].done) {
        prompt(game, m, member_name(game, m) + " interrupts: your move");
        return false;
    }
    // Cleared before the NPC goes on: otherwise the next pass would resume it again, and the test
    // below could not tell a new interrupt from this one.
    p1.encounter->interrupt.reset();
    p1.encounter->side = Side::Npcs;
    fresh_npc_fx(game, n);
    p1.strip = fmt::format("NPC turn: {} (resumed)", unit_name(game, {Unit::Kind::Npc, n}));
    npc_turn::run_npc_turns(game, n);
    show_npc_turn(game);
    // The encounter may have ended during the turn, hence the new lookup. After a fresh interrupt
    // the side stays with the NPCs until that one is resolved.
    if (Encounter* e = encounter(game); e && !e->interrupt) e->side = Side::Party;
    return true;
}

// The party's side of a pass; false when the fight waits for a member.
bool party_side(GroundGame& game, std::vector<std::uint8_t>& members, bool npc_to_act) {
    RoundState& p1 = game.combat->p1;
    Encounter& e = *p1.encounter;
    if (members.empty()) {
        // With no member left to act, the round is over only if no NPC has a turn left either.
        if (!npc_to_act) {
            new_round(game);
            return true;
        }
        e.side = Side::Npcs;
        rounds_flag_message(game);
        return true;
    }
    const bool all_hold =
        std::ranges::all_of(members, [&](std::uint8_t m) { return p1.turns[m].hold; });
    // Holds are released only when nobody else can act. Without this the side would pass back and
    // forth between holding members and an empty NPC list until the pass limit.
    if (all_hold && !npc_to_act) {
        for (const std::uint8_t m : members) {
            p1.turns[m].hold = false;
            push_log(game, member_name(game, m) + ": hold released");
        }
    }
    // Holding members only sit out this pass. Their turns are not done, so they come up again
    // after the next NPC.
    std::erase_if(members, [&](std::uint8_t m) { return p1.turns[m].hold; });
    if (members.empty()) {
        e.side = Side::Npcs;
        return true;
    }
    // The acting member keeps the turn while still able to act; otherwise the first one in party
    // order takes over as leader.
    std::uint8_t m = acting(game);
    if (std::ranges::find(members, m) == members.end()) {
        m = members.front();
        make_leader(game, m);
    }
    // A true result asks for a new pass, which rebuilds the lists of units instead of prompting
    // from the old ones.
    if (fire::resolve_pending(game, {Unit::Kind::Skyfarer, m})) return true;
    if (!encounter(game)) return true;
    std::string text = "Your move: " + member_name(game, m);
    if (const auto advice = standing::advice(game, m)) text += ". Continue (O): " + *advice;
    prompt(game, m, std::move(text));
    return false;
}

// One pass of the fight step; false where a step says return.
bool fight_pass(GroundGame& game) {
    // While the party chooses who goes first the fight stands still; start_round_key is reached
    // from combat_key for the answer.
    if (!encounter(game) || game.combat->p1.encounter->choosing) return false;
    if (end_encounter(game, false)) return false;
    if (std::ranges::none_of(std::vector<std::uint8_t>{0, 1, 2, 3, 4},
                             [&](std::uint8_t m) { return member_is_up(game, m); }))
        return false;
    RoundState& p1 = game.combat->p1;
    Encounter& e = *p1.encounter;
    // An interrupt takes precedence over the side to move. Both numbers are passed by value, so
    // the callee can reset the interrupt they came from.
    if (e.interrupt) return resume_interrupted(game, e.interrupt->first, e.interrupt->second);

    std::vector<std::uint8_t> members;
    for (const std::uint8_t m : party_order(game, 0, 5))
        if (member_is_up(game, m) && !p1.turns[m].done) members.push_back(m);
    std::vector<std::uint8_t> npcs;
    for (const std::uint8_t n : npcs_by_distance(game)) {
        const auto it = p1.npcs.find(n);
        // An NPC without a state record counts as not having acted yet.
        if (it == p1.npcs.end() || !it->second.acted) npcs.push_back(n);
    }

    if (e.side == Side::Party) return party_side(game, members, !npcs.empty());
    if (!npcs.empty()) {
        // Only one NPC acts per pass, then the side goes back to the party; this makes the units
        // alternate. The encounter is looked up again because the turn may have ended it.
        begin_npc_turn(game, npcs.front());
        if (Encounter* now = encounter(game)) now->side = Side::Party;
    } else if (!members.empty()) {
        e.side = Side::Party;
    } else {
        new_round(game);
        return true;
    }
    rounds_flag_message(game);
    return true;
}

}  // namespace

void next_round(GroundGame& game) {
    for (int pass = 0; pass < kMaxPasses; ++pass)
        if (!fight_pass(game)) return;
}

void update_reach(GroundGame& game) {
    Encounter* e = encounter(game);
    if (!e) return;
    RoundState& p1 = game.combat->p1;
    const auto [party, npcs] = tactics_pools(game);
    e->pools = {party, npcs};
    e->group_moved = false;
    // A tie goes to the party, but without a choice: pools of 3 against 3 let the party begin, 4
    // against 3 asks the player, and 2 against 3 lets the NPCs begin.
    e->side = e->first = npcs > party ? Side::Npcs : Side::Party;
    e->choosing = party > npcs;

    const bool surprised = e->surprised == Side::Party;
    for (Turn& turn : p1.turns) {
        turn = Turn{};
        // A surprised party starts with its attack spent: fire_at_target refuses such a member,
        // and a first move ends the turn in after_action.
        turn.attacked = surprised;
        turn.mp = kRoundPoints;
    }
    for (auto& [n, st] : p1.npcs) st.acted = false;

    const std::string line = fmt::format("Round {} - initiative: {} (Tactics {} vs {})", e->round,
                                         side_word(e->first), party, npcs);
    p1.strip = e->choosing ? line + ". We go first? Space = yes, N = they go first" : line;
    push_log_line(p1, line);
    // With no acting unit stored, the next prompt cannot match the old one, so it is shown even
    // for the same member.
    p1.acting.reset();

    // Round 1 keeps the current acting member; later rounds start from the first member in party
    // order who is up.
    if (e->round >= 2) {
        const std::vector<std::uint8_t> order = party_order(game, 0, 5);
        const auto up =
            std::ranges::find_if(order, [&](std::uint8_t m) { return member_is_up(game, m); });
        if (up != order.end() && *up != acting_slot(game)) make_leader(game, *up);
    }

    const Def def = current_def(game.combat->p1);
    if (def.participants) {
        const std::vector<std::uint8_t> fight = npcs_by_distance(game);
        std::vector<std::string> away;
        for (const std::uint8_t n : *def.participants)
            if (out_of_reach(game, n, fight)) away.push_back(fmt::format("{}", n));
        if (!away.empty())
            push_log(game, fmt::format("Round {}: out of reach: NPC {} (beyond the fight's "
                                       "extent, no turn)",
                                       game.combat->p1.encounter->round, fmt::join(away, ", ")));
    }
    fire::reload_after_rapid(game);
    orders::refresh_hover(game);  // a new round, as a new turn
}

// A turn allows one move and one attack in either order. An attack alone leaves it open, the move
// after it finds attacked set and finishes it; move first, and the attack finishes it.
void after_action(GroundGame& game, bool attacked) {
    Encounter* e = encounter(game);
    const std::uint8_t m = acting(game);
    if (!e || e->choosing || e->side != Side::Party) return;
    Turn& turn = game.combat->p1.turns[m];
    if (turn.done) return;
    turn.hold = false;
    bool finish = false;
    if (attacked) {
        turn.attacked = true;
        // Attacking after a move gives up the points that are left.
        if (turn.moved) turn.mp = 0;
        // In a grouped encounter a move by any member counts for the group, so an attack then ends
        // the turn even of a member who stood still.
        finish = turn.moved || (e->grouped && e->group_moved);
    } else {
        if (e->grouped) e->group_moved = true;
        turn.moved = true;
        finish = turn.attacked;
    }
    if (finish) {
        turn.done = true;
        // Only a finished turn hands over to the NPCs; otherwise next_round prompts the same
        // member again.
        e->side = Side::Npcs;
        fire::resolve_pending_for(game, Unit{Unit::Kind::Skyfarer, m});
    }
    next_round(game);
}

// True means the key is used up here, false lets it through to other handling.
bool combat_key(GroundGame& game, std::uint8_t key) {
    if (orders::order_key(game, key)) return true;
    if (!game.combat) return false;
    Encounter* e = encounter(game);
    // Outside an encounter only O is taken, and only while the broken-up word is set.
    if (!e) return key == kKeyO && state::peek_ds(game, dseg::kBrokenUp, 2) != 0;
    const std::uint8_t m = acting(game);
    switch (key) {
        case kKeyO:
            if (e->choosing)
                start_round_key(game, false);
            else
                standing::carry_on(game);
            return true;
        case kKeyN:
            // N is swallowed during the whole encounter, even with nothing to choose.
            if (e->choosing) start_round_key(game, true);
            return true;
        case kKeySpace:
            if (!e->choosing) return false;
            start_round_key(game, false);
            return true;
        default:
            break;
    }
    if (key < kFirstMoveKey || key > kLastMoveKey || key == kPadAdd) return false;
    const Turn& turn = game.combat->p1.turns[m];
    // True blocks the move key: during the choice, on the NPCs' side, or when the member is done,
    // out of points or down.
    return e->choosing || e->side != Side::Party || turn.done || turn.mp <= 0 ||
           !member_is_up(game, m);
}

}  // namespace ks1::round
