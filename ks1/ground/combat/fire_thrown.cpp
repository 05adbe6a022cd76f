/*
 * Handles attacks aimed at a cell in two stages that share the pending list in the combat state. A
 * throw or launch asks its check for a plan, uses up the ammunition, rolls the attack and picks
 * the landing cell at once, then queues a Pending entry that keeps the task of that moment. Later
 * a resolve call picks entries by owner, kind and round, takes them off the list and sets them off
 * one by one. Setting one off may change the map cell, raises the alarm and then applies the
 * blast. The log therefore shows the attack roll when the attack is made, and the damage only when
 * the entry resolves.
 */
#include "ks1/ground/combat/fire_thrown.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ks1/ground/combat/actor_checks.h"
#include "ks1/ground/combat/alarm.h"
#include "ks1/ground/combat/classic.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_burst.h"
#include "ks1/ground/combat/fire_checks.h"
#include "ks1/ground/combat/fire_ranged.h"
#include "ks1/ground/combat/line_of_fire.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/npcs.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::fire {

namespace {

constexpr std::uint16_t kMembers = 0x102;
constexpr std::uint16_t kGrenadeCounts = 0xC8;  // + kind 1..3
constexpr std::uint8_t kSpendsRounds = 0x08;
constexpr std::uint16_t kCharge = 2;
constexpr std::uint8_t kThrowKind = 73;
constexpr std::uint8_t kDetonationSound = 7;
constexpr std::uint8_t kCrater = 35;  // + 0, 1, 2 for the explosive, chemical, radiation grenade
constexpr std::uint8_t kFirstGrenade = 129;

// Each pair is added to row and column: {-1, 1} moves an aim at (10, 10) to (9, 11).
constexpr std::array<std::pair<int, int>, 6> kScatter = {
    {{-1, 0}, {-1, 1}, {1, 1}, {1, 0}, {1, -1}, {-1, -1}}};

// The list lives in the combat state, so without one the entry is dropped.
void add_pending(GroundGame& game, const Pending& pending) {
    if (game.combat) game.combat->fire.pending.push_back(pending);
}

std::string at(round::Cell cell) {
    return fmt::format("({}, {})", cell.row, cell.col);
}

// Takes the entries chosen out of the list, puts the rest back in their order, then resolves
// the chosen in theirs; entries added while they resolve come after the rest.
bool resolve_where(GroundGame& game, const std::function<bool(const Pending&)>& chosen) {
    // The list is moved out before anything resolves, because setting off an entry may push new
    // ones; looping over a separate vector keeps the iterators valid. The explicit clear gives the
    // moved-from list a known empty state before the unchosen entries go back into it.
    if (!game.combat) return false;
    std::vector<Pending> all = std::move(game.combat->fire.pending);
    game.combat->fire.pending.clear();
    std::vector<Pending> now;
    for (Pending& p : all) (chosen(p) ? now : game.combat->fire.pending).push_back(std::move(p));
    for (const Pending& p : now) resolve_pending_entry(game, p);
    // True when an entry was chosen, even if its weapon id turned out to be unknown.
    return !now.empty();
}

void play_sounds(GroundGame& game) {
    if (state::peek_ds(game, dseg::kWalkersFiring, 1) != 0) return;
    walk::WalkCall call = walk::top_level(game);
    walk::call_routine_wide(call, "play_pending_sounds", {});
}

// Whether the detonation changes the map cell, and the change.
void scorch(GroundGame& game, const Pending& pending) {
    // A cell without map bytes is left alone. The second byte divided by 20 gives the terrain, so
    // 45 counts as terrain 2.
    const std::optional<std::array<std::uint8_t, 3>> bytes =
        map_cell(game, pending.cell.row, pending.cell.col);
    if (!bytes) return;
    const auto terrain = static_cast<std::uint16_t>((*bytes)[1] / 20);
    const state::FarPtr cell = walk::cell_at(game, static_cast<std::uint16_t>(pending.cell.row),
                                             static_cast<std::uint16_t>(pending.cell.col));
    bool changes = false;
    // On map letter 'I' the rule is decided here: a second byte of 99 gives terrain 4 and changes,
    // 100 gives 5 and does not. For other letters the called routine decides, and a nonzero answer
    // means a change.
    if (state::peek_ds(game, dseg::kMapLetter, 1) == 'I') {
        changes = terrain < 5;
    } else {
        walk::WalkCall call = walk::top_level(game);
        changes = walk::call_routine_wide(call, "vehicle_terrain",
                                          {cell.offset, cell.segment, terrain}) != 0;
    }
    if (!changes) return;
    // Only bit 0 of the first byte is cleared; the other seven bits keep their values.
    state::poke_far(game, cell, 0, (*bytes)[0] & 0xFEu, 1);
    // Grenade items 129, 130 and 131 give tiles 35, 36 and 37. A launcher's item id is not counted
    // from 129, so its rounds use the first tile whatever the weapon.
    const std::uint8_t tile =
        pending.launcher ? kCrater
                         : static_cast<std::uint8_t>(kCrater + (pending.weapon - kFirstGrenade));
    state::poke_far(game, cell, 1, tile, 1);
    state::poke_ds_word(game, dseg::kViewRebuild, 0xFFFF);
}

}  // namespace

// The sum is made in 32 bits, so a neighbour beyond the edge reaches map_cell as a plain negative
// or large number. If the cell has no bytes or is not passable, the aimed cell itself is returned
// and there is no second draw.
round::Cell scatter(GroundGame& game, round::Cell cell) {
    const auto [dx, dy] = kScatter[state::random(game, 6) % kScatter.size()];
    const std::int32_t x = cell.row + dx;
    const std::int32_t y = cell.col + dy;
    const std::optional<std::array<std::uint8_t, 3>> bytes = map_cell(game, x, y);
    if (bytes &&
        cell_passable(game, bytes->data(), static_cast<std::uint8_t>((*bytes)[1] / 20), false))
        return {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    return cell;
}

void throw_at(GroundGame& game, round::Cell cell) {
    const std::uint8_t m = round::acting_slot(game);
    // A refusal only logs its reason and returns, so nothing is spent, rolled or queued.
    const PlanResult plan = check_throw(game, m, cell);
    if (!plan) {
        round::push_log(game, plan.error());
        return;
    }
    const std::string name = round::member_name(game, m);
    const WeaponDesc& grenade = plan->weapon;
    const auto builtin =
        static_cast<std::uint16_t>(walk::kWalkers + walk::kWalkerBytes * m + walk::kWalkerBuiltin);
    // The kind must be read before the byte is cleared below, since it selects which count to
    // lower. For member 2 and kind 1 the address is 0x102 + 0x200 + 0xC8 + 1 = 0x3CB.
    const auto kind = static_cast<std::uint8_t>(state::peek_ds(game, builtin, 1));
    const auto count = static_cast<std::uint16_t>(kMembers + 0x100 * m + kGrenadeCounts + kind);
    // Relies on a count of at least 1, because the mask would turn 0 - 1 into 255.
    state::party_poke_byte(game, count, (state::party_peek_byte(game, count) - 1) & 0xFF);
    state::poke_ds_byte(game, builtin, 0);
    animate(game, m, kThrowKind, plan->from, cell);
    const Task task{plan->difficulty, plan->target, plan->dm};
    const AttackRoll roll = attack_roll(game, task);
    // The scatter draw happens only on a miss and after the two attack dice, so a hit uses one
    // random number fewer.
    const round::Cell land = roll.hit ? cell : scatter(game, cell);
    const bool used = game.combat && game.combat->p1.encounter;
    // The scatter text depends on the cell and not on the roll: a miss whose drawn neighbour is
    // blocked lands on the aimed cell and is logged without it.
    round::push_log(game,
                    fmt::format("{} throws an {} at {}: {}: {}{}{}", name, grenade.name, at(cell),
                                squad::range_band_name(plan->band), roll_text(roll, task),
                                land != cell ? ", scatter to " + at(land) : std::string(),
                                used ? " - Attack used" : ""));
    add_pending(game,
                Pending{member_unit(m), land, grenade.item, task, current_round(game), false});
    raise_alarm(game, true, false);
}

void launch(GroundGame& game, round::Cell cell) {
    const std::uint8_t m = round::acting_slot(game);
    const PlanResult plan = check_launch(game, m, cell);
    if (!plan) {
        round::push_log(game, plan.error());
        return;
    }
    const std::string name = round::member_name(game, m);
    const WeaponDesc& launcher = plan->weapon;
    // The use is counted before the roll, and a miss counts it once more below, so a missed shot
    // raises the counters by 2 and a hit by 1.
    use_skill(game, m, launcher.skill);
    const orders::HandObject hand = orders::hand_object(game, m);
    const std::uint8_t ammo = hand_ammo(game, m);
    animate(game, m, ammo, plan->from, cell);
    // Ammunition without bit 3 leaves the charge as it is. A charge of 0 stays 0 and does not
    // wrap.
    if (hand.object && (ammo & kSpendsRounds) != 0) {
        const std::uint32_t charge = state::peek_far(game, *hand.object, kCharge, 1);
        state::poke_far(game, *hand.object, kCharge, charge > 0 ? charge - 1 : 0, 1);
    }
    const Task task{plan->difficulty, plan->target, plan->dm};
    const AttackRoll roll = attack_roll(game, task);
    const round::Cell land = roll.hit ? cell : scatter(game, cell);
    round::push_log(game, fmt::format("{} fires the {} at {}: {}; a marker on {}", name,
                                      launcher.name, at(cell), roll_text(roll, task), at(land)));
    if (!roll.hit) use_skill(game, m, launcher.skill);
    add_pending(game,
                Pending{member_unit(m), land, launcher.item, task, current_round(game), true});
    raise_alarm(game, false, false);
}

// Outside an encounter this does nothing. Once `quiet` is 2 further calls change nothing and log
// nothing, so each detonation can call it.
void alarm(GroundGame& game) {
    if (!game.combat || !game.combat->p1.encounter) return;
    round::Encounter& e = *game.combat->p1.encounter;
    if (e.quiet != 2) round::push_log(game, "The alarm is raised: surprise lost");
    e.quiet = 2;
}

void resolve_pending_entry(GroundGame& game, const Pending& pending) {
    // The entry is already off the list here, so one with an unknown weapon id disappears without
    // a blast.
    const std::optional<WeaponDesc> weapon = weapon_for_item(pending.weapon);
    if (!weapon) return;
    const std::string name = round::unit_name(game, pending.who);
    if (game.combat) {
        // A fresh record replaces the old one so that no field of an earlier effect remains; only
        // the sequence number carries on, one higher.
        round::Fx& fx = game.combat->p1.fx;
        round::Fx fresh;
        fresh.seq = fx.seq + 1;
        fresh.unit = pending.who;
        fresh.blasts = {pending.cell};
        fx = std::move(fresh);
    }
    round::push_log(game, fmt::format("{}'s {} {} at {}", name, weapon->name,
                                      pending.launcher ? "lands" : "goes off", at(pending.cell)));
    scorch(game, pending);
    // The sound is stored before the blast and played by play_sounds after it.
    state::poke_ds_byte(game, dseg::kImpactSound, kDetonationSound);
    alarm(game);
    // An empty result from the blast puts the marker without a number on the cell.
    if (blast(game, pending.cell, *weapon, pending.task, weapon->pen, {}).empty())
        show_miss(game, pending.cell);
    play_sounds(game);
    state::set_flag_6d17(game, 1);
}

// The comparison is strict: a round fired in round 3 stays pending during round 3 and resolves
// from round 4 on. Outside a fight the current round is 0, so no entry qualifies.
bool resolve_pending(GroundGame& game, round::Unit unit) {
    const std::uint16_t now = current_round(game);
    return resolve_where(
        game, [&](const Pending& p) { return p.launcher && p.who == unit && p.round < now; });
}

// The round is not compared, so a grenade thrown in the current round goes off too.
void resolve_pending_for(GroundGame& game, round::Unit unit) {
    resolve_where(game, [&](const Pending& p) { return !p.launcher && p.who == unit; });
}

void resolve_pending_all(GroundGame& game) {
    resolve_where(game, [](const Pending&) { return true; });
}

}  // namespace ks1::fire
