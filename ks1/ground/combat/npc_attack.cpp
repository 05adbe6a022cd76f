/*
 * Resolves one attack of an NPC on the nearest member, from the range check to the aftermath. The
 * steps that can call it off (range, interrupt, ammunition, a launcher on an 'I' map, an
 * impossible task) come before the roll, so a cancelled attack spends no rounds. One roll then
 * feeds one of three branches: a launcher leaves a marker for later, a blade does its damage at
 * once, and other weapons go along the line with burst and blast. The branches collect the units
 * they hit in struck, which decides the sound, the miss display and the end of surprise.
 */
#include <algorithm>
#include <array>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "engine/core/panic.h"
#include "ks1/ground/combat/actor_checks.h"
#include "ks1/ground/combat/classic.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/damage.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_burst.h"
#include "ks1/ground/combat/fire_checks.h"
#include "ks1/ground/combat/fire_ranged.h"
#include "ks1/ground/combat/fire_thrown.h"
#include "ks1/ground/combat/holds.h"
#include "ks1/ground/combat/npc_fields.h"
#include "ks1/ground/combat/npc_turn.h"
#include "ks1/ground/combat/paths.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/rules/adapters.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"

namespace ks1::npc_turn {

namespace {

namespace f = fields;

constexpr std::uint16_t kItemAmmo = 39;  // item record byte: non-zero uses rounds
constexpr std::uint8_t kHandsItem = 255;
constexpr std::uint8_t kHitSoundCode = 6;
constexpr std::uint16_t kShotSound = 11;
constexpr std::int16_t kBeamColour = 9;
constexpr std::uint32_t kGroupedDraws = 64;
// Target numbers indexed by difficulty level, from 0 to 4.
constexpr std::int32_t kTargets[] = {3, 7, 11, 15, 19};
// Indexed directly by range band, so it needs an entry for each band a shot can be made at.
constexpr std::int32_t kEvadeShare[] = {100, 100, 50, 25, 10, 5};  // percent by range band

// Zero stands for a weapon that uses no rounds, which is also the answer for bare hands and for a
// missing item table. Other values name the kind of ammunition and later select the armour value
// and whether the shot is quiet.
std::uint8_t ammo_byte(const GroundGame& game, const fire::WeaponDesc& weapon) {
    if (weapon.item == kHandsItem) return 0;
    const state::FarPtr items = state::peek_far_ptr(game, dseg::kItemTable);
    if (walk::is_null(items)) return 0;
    return static_cast<std::uint8_t>(
        state::peek_far(game, items, f::kRecordBytes * weapon.item + kItemAmmo, 1));
}

// The shot animation takes coordinates of twice the cell number: cell 7 becomes 14.
std::int16_t word(std::int16_t cell) {
    return static_cast<std::int16_t>(2 * cell);
}

std::string at(round::Cell cell) {
    return fmt::format("({}, {})", cell.row, cell.col);
}

// The member a grouped party's shot falls on: a present slot drawn at most 64 times, else the
// first present slot, else the nearest member itself.
std::uint8_t grouped_victim(GroundGame& game, std::uint8_t nearest) {
    // Absent slots are drawn again; the limit ends the loop even when no slot is present.
    for (std::uint32_t i = 0; i < kGroupedDraws; ++i) {
        const auto slot = static_cast<std::uint8_t>(state::random(game, 5));
        if (round::member_present(game, slot)) return slot;
    }
    for (std::uint8_t slot = 0; slot < 5; ++slot)
        if (round::member_present(game, slot)) return slot;
    return nearest;
}

// The target's cell has a free orthogonal neighbour for member m.
bool has_free_side(const GroundGame& game, std::uint8_t m, round::Cell c) {
    // Diagonal neighbours do not count, so a member who could only leave diagonally is boxed in.
    const std::array<std::pair<int, int>, 4> sides = {{{-1, 0}, {0, 1}, {1, 0}, {0, -1}}};
    for (const auto& [dr, dc] : sides)
        if (orders::can_step(game, m, static_cast<std::int16_t>(c.row + dr),
                             static_cast<std::int16_t>(c.col + dc)))
            return true;
    return false;
}

// Rounds of a full burst by autofire rating; the caller lowers the number to what the NPC still
// carries.
std::uint32_t burst_rounds(std::uint8_t autofire) {
    switch (autofire) {
        case 2:
            return 4;
        case 3:
            return 10;
        case 4:
            return 20;
        default:
            return 1;
    }
}

}  // namespace

void npc_attack(GroundGame& game, std::uint8_t n, const fire::WeaponDesc& weapon,
                bool test_interrupt) {
    if (!game.combat) engine::panic("squad mode");
    const adapters::RulesProfile profile = round::npc_record(game, n);
    const std::string name = round::npc_display_name(profile.label, n);
    const round::Cell from = round::npc_cell(game, n);
    const bool melee = weapon.weapon_class == fire::kBlade;
    const bool launcher = weapon.weapon_class == fire::kLauncher;

    const std::optional<std::uint8_t> target = round::members_by_distance(game, n);
    // Without a target this is only a placeholder cell; the test below returns before anything
    // depends on it.
    const round::Cell to = target ? round::member_cell(game, *target) : round::Cell{};
    const std::int32_t d = round::distance(from, to);
    const std::uint8_t band = orders::range_band(d);
    // A blade goes by plain distance, other weapons by range band. Approach intents arrive here
    // out of reach as well, hence the log line instead of an attack.
    if (!target || (melee ? d > 1 : band > weapon.max_band)) {
        push_log(game, name + (melee ? " closes in to strike" : " closes in"));
        return;
    }
    const std::uint8_t m = *target;
    // Tested before rounds or dice are used, so the resumed attack can start again from the top
    // and pick the nearest member anew. Attack{true} makes carry_out_action pass test_interrupt as
    // false, which prevents a second pause for the same attack.
    if (test_interrupt && tactics::try_interrupt(game, n)) {
        game.combat->p22.paused =
            std::pair<std::uint8_t, tactics::Intent>{n, tactics::intent::Attack{true}};
        return;
    }

    // Bare hands skip the lookup and keep these values: skill 0, unskilled.
    std::int32_t skill = 0;
    bool unskilled = true;
    if (weapon.item != kHandsItem)
        std::tie(skill, unskilled) =
            adapters::weapon_modifier(profile, game, game.combat->compendium, weapon);

    const std::uint8_t ammo = ammo_byte(game, weapon);
    const std::uint32_t carried = f::get(game, n, f::kAmmo);
    if (!melee) {
        // Having no rounds matters only to a weapon that uses them; with an ammo byte of 0 the
        // carried count is ignored.
        if (ammo != 0 && carried == 0) {
            push_log(game, name + " has no ammunition left");
            return;
        }
        if (launcher && state::peek_ds(game, dseg::kMapLetter, 1) == 'I') {
            push_log(game,
                     fmt::format("{} holds fire: no room for the {} indoors", name, weapon.name));
            return;
        }
    }

    fire::Task task;
    fire::MeleeProfile defender;
    if (launcher) {
        // A launcher aims at a cell, so neither range nor the target's movement enters: the target
        // number is always 11, with skill limited to -8..8.
        task = {fire::Difficulty::Difficult, kTargets[2], std::clamp(skill, -8, 8)};
    } else if (melee) {
        defender = fire::melee_profile(game, fire::member_unit(m));
        // The level rises by one for an unskilled attacker and by one for a skilled defender,
        // giving target 3, 7 or 11. Two skilled fighters meet at level 1, target 7. With skill 2
        // against skill 1 and block 1, and strength 11 adding 11 / 5 = 2, the modifier is +2.
        const int level = (unskilled ? 1 : 0) + (defender.unskilled ? 0 : 1);
        task = {static_cast<fire::Difficulty>(level), kTargets[level],
                std::clamp(skill - defender.skill - defender.block + profile.str / 5, -8, 8)};
    } else {
        const round::Turn& turn = game.combat->p1.turns[std::min<std::uint8_t>(m, 4)];
        // Evading doubles the member's speed, and the share that counts shrinks with range. Speed
        // 3 while evading gives 6; at band 2 half of it counts, and an NPC that fell back at speed
        // 1 makes the total -(3) - 1 = -4.
        const std::int32_t shifted = turn.speed << (turn.evade ? 1 : 0);
        const std::int32_t moving =
            -(shifted * kEvadeShare[band] / 100) - game.combat->p1.npcs[n].speed;
        squad::TaskRequest request;
        request.skill = skill;
        request.characteristic = profile.dex;
        request.moving = moving;
        request.band = band;
        request.weapon_class = weapon.weapon_class;
        request.alternate = weapon.advanced != 0;
        request.steps = {0, 0, 0, 0, unskilled ? std::uint8_t{1} : std::uint8_t{0}};
        task = squad::task_of(request);
        // The difficulty is known only once all steps are combined, so a weapon within its maximum
        // band can still be refused here, before any round is spent.
        if (static_cast<std::uint8_t>(task.difficulty) >= squad::kNoTask) {
            push_log(game, fmt::format("{} holds fire: the {} cannot reach", name, weapon.name));
            return;
        }
    }

    std::uint32_t rounds = 1;
    bool burst = false;
    if (!melee && !launcher && weapon.autofire != 0 && carried >= 2) {
        // Selective fire applies only from distance 6 on and with the game setting on: there a
        // burst needs a target without a free side. Otherwise an autofire weapon with at least two
        // rounds always fires a burst. Rating 3 with 7 rounds left fires 7, not 10.
        const bool selective = game.npc_selective_autofire != 0 && d >= 6;
        burst = !selective || !has_free_side(game, m, to);
        if (burst && selective)
            push_log(game,
                     fmt::format("{} chooses a burst: {} is boxed (no free orthogonal neighbour)",
                                 name, round::member_name(game, m)));
        if (burst) rounds = std::min(carried, burst_rounds(weapon.autofire));
    }

    const fire::AttackRoll roll = fire::attack_roll(game, task);
    combat::animate_shot(game, melee ? 0 : ammo, word(from.row), word(from.col), word(to.row),
                         word(to.col), kShotSound, kBeamColour);
    // The carried count stops at 0, since the unsigned subtraction would wrap. clip counts the
    // rounds fired since the last reload and is compared with the magazine at the end.
    if (ammo != 0) {
        f::put(game, n, f::kAmmo, carried > rounds ? carried - rounds : 0);
        game.combat->p1.npcs[n].clip =
            static_cast<std::uint16_t>(game.combat->p1.npcs[n].clip + rounds);
    }
    const bool derived = std::holds_alternative<adapters::source::Derived>(profile.source) ||
                         std::holds_alternative<adapters::source::Invulnerable>(profile.source);
    const std::string roll_text = fmt::format("skill {}{}, {}", skill,
                                              derived     ? " (derived)"
                                              : unskilled ? " unskilled"
                                                          : "",
                                              fire::roll_text(roll, task));

    std::vector<round::Unit> struck;
    if (launcher) {
        // A miss still lands, on a scattered cell. No damage is done now: the marker waits in
        // pending, where take_turn has it settled at the start of a later turn of this NPC, and
        // struck stays empty.
        const round::Cell land = roll.hit ? to : fire::scatter(game, to);
        push_log(game, fmt::format("{} fires the {} at {}: {}; a marker on {}", name, weapon.name,
                                   at(to), roll_text, at(land)));
        game.combat->fire.pending.push_back(fire::Pending{fire::npc_unit(n), land, weapon.item,
                                                          task, fire::current_round(game), true});
    } else if (melee) {
        push_log(game, fmt::format("{} attacks {} with the {}: close: {}", name,
                                   round::member_name(game, m), weapon.name, roll_text));
        if (roll.hit) {
            const std::uint8_t worn = game.combat->ablat_worn[m];
            const compendium::ArmourValues armour = adapters::member_profile(game, m, worn).armour;
            const std::int32_t av = std::max(armour.melee, 0);
            std::int32_t pen = weapon.pen;
            std::int32_t damage = weapon.damage;
            // A natural weapon replaces both penetration and damage of the held one with its own
            // hits value.
            if (const auto* role = std::get_if<adapters::skills::Role>(&profile.skills);
                role && role->natural_weapon) {
                pen = role->natural_weapon->hits;
                damage = role->natural_weapon->hits;
            }
            // Damage is limited to 0..255 before the narrowing cast; 300 would otherwise turn into
            // 44.
            const std::int32_t points = fire::damage_points(
                pen, av, armour.exposed, static_cast<std::uint8_t>(std::clamp(damage, 0, 255)),
                roll.grade);
            fire::apply_damage(game, round::Side::Party, m, points, pen, av);
            struck.push_back(fire::member_unit(m));
        }
    } else {
        push_log(game,
                 fmt::format("{} fires the {} at {}: {}: {}{}", name, weapon.name,
                             round::member_name(game, m), squad::range_band_name(band), roll_text,
                             burst ? fmt::format(" (burst, {} rounds)", rounds) : ""));
        // In a grouped party the victim is drawn at random, while the roll, the range and the line
        // keep using the nearest member m. The armour must therefore be read for victim, not for
        // m.
        const std::uint8_t victim = game.combat->p1.encounter && game.combat->p1.encounter->grouped
                                        ? grouped_victim(game, m)
                                        : m;
        const compendium::ArmourValues armour =
            adapters::member_profile(game, victim, game.combat->ablat_worn[victim]).armour;
        // The ammunition kind picks which armour value protects, with bullets as the default; a
        // negative value counts as no armour.
        const std::int32_t av = std::max(ammo == fire::kAmmoBlade   ? armour.melee
                                         : ammo == fire::kAmmoLaser ? armour.lasers
                                                                    : armour.bullets,
                                         0);
        const fire::Strike strike{weapon, task, fire::band_pen(weapon, band), false};
        const round::Unit shooter = fire::npc_unit(n);
        const round::Unit aimed = fire::member_unit(victim);
        fire::ShotLine line =
            fire::shot_along_line(game, shooter, aimed, from, to, strike, roll, av, armour.exposed);
        if (line.struck) struck.push_back(*line.struck);
        if (burst) {
            // The targets are chosen from the units not yet in examined, then hit one after
            // another.
            for (const round::Unit unit : fire::burst_targets(game, shooter, aimed, from, to,
                                                              weapon.autofire, line.examined)) {
                // An earlier hit of the same burst may have changed a unit's state, so each one is
                // checked again just before its own roll. It joins examined whether the roll hits
                // or not.
                if (!fire::standing(game, unit)) continue;
                line.examined.push_back(unit);
                if (fire::extra_hit(game, unit, strike, "burst on").hit) struck.push_back(unit);
            }
        }
        if (weapon.blast >= 23) {
            // The shooter joins the units already dealt with by the shot and the burst, and the
            // blast receives that whole list.
            line.examined.push_back(shooter);
            for (const round::Unit unit :
                 fire::blast(game, line.end, weapon, task, strike.pen, line.examined))
                struck.push_back(unit);
        }
    }

    bool noticed = false;
    bool present = false;
    // Only members matter here; NPCs hit by a stray shot set neither flag. present asks for the
    // hit sound, while noticed also needs a member still up after the damage, one who can raise
    // the alarm.
    for (const round::Unit unit : struck) {
        if (unit.kind != round::Unit::Kind::Skyfarer) continue;
        noticed = noticed || round::member_is_up(game, unit.index);
        present = present || round::member_present(game, unit.index);
    }
    if (present) state::poke_ds_byte(game, dseg::kImpactSound, kHitSoundCode);
    // A launcher is left out because its round has not come down yet, so an empty struck does not
    // mean a miss.
    if (struck.empty() && !launcher) fire::show_miss(game, to);
    // A loud shot ends surprise even when it misses; a quiet one or a blade ends it only by
    // hitting a member who stays up. Surprise is cleared for whichever side had it.
    if ((ammo != 0 && !fire::quiet_ammo(ammo)) || noticed) {
        if (game.combat->p1.encounter) {
            round::Encounter& e = *game.combat->p1.encounter;
            if (e.surprised) push_log(game, "The alarm is raised: surprise lost");
            e.surprised.reset();
        }
    }
    walk::WalkCall call = walk::top_level(game);
    // While walkers are still firing, the pending sounds are left unplayed here.
    if (state::peek_ds(game, dseg::kWalkersFiring, 1) == 0)
        walk::call_routine_wide(call, "play_pending_sounds", {});
    combat::npc_speech(call, f::record(n), kDataSegment,
                       static_cast<std::uint16_t>(f::get(game, n, f::kAttitude) & 3));
    round::NpcSt& st = game.combat->p1.npcs[n];
    // Only sets the flag: take_turn spends the NPC's next turn on reloading and zeroes clip. With
    // a magazine of 30 and bursts of 10 that happens after the third attack. A magazine of 0 means
    // no reloading.
    if (ammo != 0 && weapon.magazine != 0 && st.clip >= weapon.magazine) st.reload = true;
    state::set_flag_6d17(game, 1);
}

}  // namespace ks1::npc_turn
