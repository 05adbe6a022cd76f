/*
 * Plays an NPC's turn: take_turn settles what is pending, handles surprise, unwillingness, rout
 * and reloading, then picks an intent for carry_out_action. That function moves the NPC step by
 * step and hands the attack to npc_attack. An interrupt stops the action and stores what is left
 * of it in p22.paused, which resume_action later takes out and continues. The slot holds one
 * action for one NPC. The functions that act on a turn need a combat state and panic without one.
 */
#include <algorithm>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "engine/core/panic.h"
#include "ks1/ground/combat/actor_checks.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_ranged.h"
#include "ks1/ground/combat/fire_thrown.h"
#include "ks1/ground/combat/holds.h"
#include "ks1/ground/combat/npc_fields.h"
#include "ks1/ground/combat/npc_turn.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/rules/adapters.h"

namespace ks1::npc_turn {

namespace {

namespace f = fields;

squad::CombatState& combat(GroundGame& game) {
    if (!game.combat) engine::panic("squad mode");
    return *game.combat;
}

std::string name_of(const GroundGame& game, std::uint8_t n) {
    return round::npc_display_name(round::npc_record(game, n).label, n);
}

// On the level with a position, inside the NPC count, with an encounter running.
bool can_act(const GroundGame& game, std::uint8_t n) {
    return game.combat && game.combat->p1.encounter && round::npc_on_level(game, n);
}

// Overwrites whatever the slot held, so only the latest interrupted action can be resumed.
void hold(GroundGame& game, std::uint8_t n, tactics::Intent intent) {
    combat(game).p22.paused = std::pair<std::uint8_t, tactics::Intent>{n, std::move(intent)};
}

void flee(GroundGame& game, std::uint8_t n, const fire::WeaponDesc& weapon,
          const tactics::intent::Flee& action) {
    std::uint64_t k = 0;
    bool interrupted = false;
    for (std::uint64_t i = 0; i < action.left; ++i) {
        // The nearest member is looked up again before each step, because the NPC's own movement
        // can change who that is.
        const auto m = round::nearest_member(game, round::npc_cell(game, n));
        if (!m) break;
        const auto step = best_step(game, n, round::member_cell(game, m->first), false, true);
        if (!step) break;
        move_npc(game, n, *step);
        // Counted before the interrupt test, so the step just made is not repeated on resuming: 20
        // squares interrupted after the third step leave 17.
        ++k;
        if (tactics::try_interrupt(game, n)) {
            interrupted = true;
            break;
        }
    }
    // npc_attack subtracts this speed from the NPC's own shot, so falling back costs it accuracy.
    // A retreat that made no step leaves the speed as it was.
    if (action.attack && k > 0) combat(game).p1.npcs[n].speed = 1;
    const std::string name = name_of(game, n);
    const char* verb = action.attack ? "falls back" : "runs";
    if (k > 0)
        push_log(game, fmt::format("{} {} ({} squares)", name, verb, k));
    else
        push_log(game, action.attack ? name + " falls back" : name + " runs: cornered");
    // The attack flag goes into the held intent, so the shot that follows a fall-back is still
    // made after resuming.
    if (interrupted) {
        hold(game, n, tactics::intent::Flee{action.left - k, action.attack});
        return;
    }
    if (action.attack && target_in_reach(game, n, weapon)) npc_attack(game, n, weapon, true);
}

}  // namespace

void push_log(GroundGame& game, std::string line) {
    round::push_log(game, std::move(line));
}

std::optional<fire::WeaponDesc> npc_fighting_weapon(const GroundGame& game, std::uint8_t n) {
    // A disarmed NPC fights with its hands instead of having no weapon, so take_turn goes on to
    // choose an action for it rather than logging it as unarmed.
    if (game.combat &&
        std::ranges::find(game.combat->fire.disarmed, n) != game.combat->fire.disarmed.end())
        return fire::hands();
    return adapters::npc_weapon(game, n);
}

bool target_in_reach(const GroundGame& game, std::uint8_t n, const fire::WeaponDesc& weapon) {
    const std::optional<std::uint8_t> m = round::members_by_distance(game, n);
    if (!m) return false;
    const std::int32_t d = round::distance(round::npc_cell(game, n), round::member_cell(game, *m));
    // The same limits as at the start of npc_attack: a blade needs distance 1 or less, other
    // weapons go by range band. The two must agree, or a chosen attack would end as a mere
    // approach.
    if (weapon.weapon_class == fire::kBlade) return d <= 1;
    return orders::range_band(d) <= weapon.max_band;
}

void carry_out_action(GroundGame& game, std::uint8_t n, const tactics::Intent& action) {
    // Called for its panic alone, before anything is looked up.
    combat(game);
    const std::optional<fire::WeaponDesc> weapon = npc_fighting_weapon(game, n);
    if (!weapon) return;
    if (const auto* run = std::get_if<tactics::intent::Flee>(&action)) {
        flee(game, n, *weapon, *run);
    } else if (const auto* go = std::get_if<tactics::intent::Approach>(&action)) {
        const auto [k, interrupted] = close_in(game, n, go->left, weapon->max_band);
        if (interrupted) {
            hold(game, n, tactics::intent::Approach{go->left - k});
            return;
        }
        // Follows even when the walk ended out of reach; npc_attack measures the distance itself
        // and then only logs the approach.
        npc_attack(game, n, *weapon, true);
    } else {
        // checked is true for an attack that was already interrupted once, so the interrupt test
        // is not made again. Any other alternative would make std::get throw.
        npc_attack(game, n, *weapon, !std::get<tactics::intent::Attack>(action).checked);
    }
}

void take_turn(GroundGame& game, std::uint8_t n) {
    squad::CombatState& state = combat(game);
    const std::string name = name_of(game, n);
    state.p1.acting = round::Unit{round::Unit::Kind::Npc, n};
    round::NpcSt& st = state.p1.npcs[n];
    st.acted = true;
    st.speed = 0;
    // Markers this NPC fired earlier are settled before it acts. can_act has to come afterwards:
    // it also guarantees the encounter that the next lines dereference.
    fire::resolve_pending(game, fire::npc_unit(n));
    if (!can_act(game, n)) return;

    // An empty surprised value compares unequal to a side, so without surprise only the
    // willingness counts. Either case ends the turn before the morale test, so such an NPC neither
    // fights nor reloads.
    const bool surprised = game.combat->p1.encounter->surprised == round::Side::Npcs;
    if (surprised || !round::npc_willing(game, n)) {
        const std::int32_t k = wander(game, n, 6);
        std::string line = name + (surprised ? " is surprised" : " minds its own business");
        if (k > 0) line += fmt::format(" (wanders {})", k);
        push_log(game, std::move(line));
        return;
    }
    game.combat->p1.npcs[n].engaged = true;
    morale_test(game);
    // Read after morale_test, so that a rout from this very test takes effect in the same turn.
    // Rout comes before reloading, and a routed NPC keeps its reload flag for later.
    round::NpcSt& now = game.combat->p1.npcs[n];
    if (now.routed) {
        carry_out_action(game, n, tactics::intent::Flee{20, false});
        return;
    }
    // Reloading costs the whole turn. npc_attack sets the flag once clip has reached the magazine
    // size.
    if (now.reload) {
        now.reload = false;
        now.clip = 0;
        push_log(game, name + " reloads");
        return;
    }
    const std::optional<fire::WeaponDesc> weapon = npc_fighting_weapon(game, n);
    if (!weapon) {
        push_log(game, name + " is unarmed");
        return;
    }
    if (game.combat->p1.encounter->withdrawing)
        carry_out_action(game, n, tactics::intent::Flee{10, true});
    else if (target_in_reach(game, n, *weapon))
        carry_out_action(game, n, tactics::intent::Attack{false});
    else
        carry_out_action(game, n, tactics::intent::Approach{10});
}

void resume_action(GroundGame& game, std::uint8_t n) {
    squad::CombatState& state = combat(game);
    // The slot is emptied before the checks and before acting, since the action can be interrupted
    // again and refill it. A held action of another NPC, or of one that can no longer act, is
    // thereby dropped. Resuming skips the start of take_turn, so speed, morale and pending markers
    // are left alone.
    const auto held = std::exchange(state.p22.paused, std::nullopt);
    if (!held || n == 0 || held->first != n || !can_act(game, n)) return;
    state.p1.acting = round::Unit{round::Unit::Kind::Npc, n};
    carry_out_action(game, n, held->second);
}

}  // namespace ks1::npc_turn
