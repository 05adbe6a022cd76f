/*
 * Resolves an attack on an NPC from the order to the alarm, and holds the rolling, grading and
 * unit helpers it is built on. attack picks a throw, a launch, a melee strike or shoot by the
 * class of the weapon in hand. shoot makes its refusals before it spends a round, then rolls for
 * the aimed shot and follows it through the line of fire, the burst and the blast. A list of
 * examined units passes through those steps so that the later ones know who has been rolled for.
 * The units struck decide whether the attack was a miss and what the alarm is told.
 */
#include "ks1/ground/combat/fire_ranged.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "ks1/ground/combat/actor_checks.h"
#include "ks1/ground/combat/alarm.h"
#include "ks1/ground/combat/cell_search.h"
#include "ks1/ground/combat/classic.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/damage.h"
#include "ks1/ground/combat/encounter_end.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_burst.h"
#include "ks1/ground/combat/fire_melee.h"
#include "ks1/ground/combat/fire_thrown.h"
#include "ks1/ground/combat/line_of_fire.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/rules/adapters.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/machine/memory_access.h"

namespace ks1::fire {

namespace {

constexpr std::uint16_t kRangedMembers = 0x102;  // member m's 256-byte record at + 0x100 m
// One byte per skill: member 1's counter for skill 36 is at 0x102 + 0x100 + 0x79 + 0x24 = 0x29F.
constexpr std::uint16_t kSkillProgress = 0x79;
constexpr std::uint8_t kJackOfAllTrades = 36;
constexpr std::uint16_t kItemAmmo = 39;  // item record byte: bit 3 spends rounds
constexpr std::uint8_t kRangedSpendsRounds = 0x08;
constexpr std::uint16_t kRangedCharge = 2;  // active object byte: rounds loaded
constexpr std::uint8_t kQuietLaser = 170;
constexpr std::uint8_t kQuietNeural = 171;
constexpr std::uint16_t kShotSound = 8;

// Indexed by the 0 to 4 that grade_of returns, so the two must change together.
constexpr std::string_view kGradeNames[] = {"graze", "hit", "x2", "x4", "x8"};

// Expects the margin of a hit, 0 or more; a negative one would fall through to grade 2. A margin
// of 3 gives grade 2, 4 to 7 give grade 3, and 8 or more give grade 4.
std::uint8_t grade_of(std::int32_t margin) {
    if (margin == 0) return 0;
    if (margin == 1) return 1;
    if (margin <= 3) return 2;
    if (margin <= 7) return 3;
    return 4;
}

// The animation and effect calls are given doubled coordinates, so row 7 goes out as 14.
std::int16_t word(std::int16_t cell) {
    return static_cast<std::int16_t>(2 * cell);
}

// The units' armour against the weapon for a further roll.
std::int32_t further_av(const GroundGame& game, round::Unit unit, const Strike& strike,
                        bool& exposed) {
    compendium::ArmourValues armour;
    if (unit.kind == round::Unit::Kind::Npc) {
        armour = round::npc_record(game, unit.index).armour;
    } else {
        const std::uint8_t ablation = game.combat ? game.combat->ablat_worn[unit.index] : 0;
        armour = adapters::member_profile(game, unit.index, ablation).armour;
    }
    exposed = armour.exposed;
    std::int32_t av = armour_value(armour, strike.weapon);
    // A pinpoint shot halves the armour, rounding down: 5 becomes 2.
    if (strike.pinpoint) av >>= 1;
    return av;
}

}  // namespace

bool contains(std::span<const round::Unit> units, round::Unit unit) {
    return std::ranges::find(units, unit) != units.end();
}

// An empty hand gives 0, which is neither a quiet ammunition nor one that spends rounds.
std::uint8_t hand_ammo(const GroundGame& game, std::uint8_t m) {
    const orders::HandObject hand = orders::hand_object(game, m);
    return static_cast<std::uint8_t>(
        walk::is_null(hand.item) ? 0 : state::peek_far(game, hand.item, kItemAmmo, 1));
}

bool quiet_ammo(std::uint8_t ammo) {
    return ammo == kQuietLaser || ammo == kQuietNeural;
}

std::uint16_t current_round(const GroundGame& game) {
    return game.combat && game.combat->p1.encounter ? game.combat->p1.encounter->round : 0;
}

// The member goes out counted from 1, so slot 0 is passed as 1.
void animate(GroundGame& game, std::uint8_t m, std::uint8_t kind, round::Cell from,
             round::Cell to) {
    combat::animate_shot(game, kind, word(from.row), word(from.col), word(to.row), word(to.col),
                         kShotSound, static_cast<std::int16_t>(m + 1));
}

round::Unit npc_unit(std::uint8_t n) {
    return {round::Unit::Kind::Npc, n};
}

round::Unit member_unit(std::uint8_t m) {
    return {round::Unit::Kind::Skyfarer, m};
}

round::Side side_of(round::Unit unit) {
    return unit.kind == round::Unit::Kind::Npc ? round::Side::Npcs : round::Side::Party;
}

bool standing(const GroundGame& game, round::Unit unit) {
    return unit.kind == round::Unit::Kind::Npc ? round::npc_on_level(game, unit.index)
                                               : round::member_present(game, unit.index);
}

// Takes both an opposing kind and a unit that is there: an NPC shooter opposes only members
// present, and a member only NPCs on the map.
bool other_side(const GroundGame& game, round::Unit shooter, round::Unit unit) {
    if (shooter.kind == round::Unit::Kind::Npc)
        return unit.kind == round::Unit::Kind::Skyfarer && round::member_present(game, unit.index);
    return unit.kind == round::Unit::Kind::Npc && orders::npc_on_map(game, unit.index);
}

round::Cell unit_cell(const GroundGame& game, round::Unit unit) {
    return unit.kind == round::Unit::Kind::Npc ? round::npc_cell(game, unit.index)
                                               : round::member_cell(game, unit.index);
}

// Each use raises two counters by one, the skill's own and that of skill 36. A counter is a single
// byte and wraps from 255 to 0.
void use_skill(GroundGame& game, std::uint8_t m, std::uint8_t skill) {
    for (const std::uint8_t s : {skill, kJackOfAllTrades}) {
        const auto at = static_cast<std::uint16_t>(kRangedMembers + 0x100 * m + kSkillProgress + s);
        state::party_poke_byte(game, at, (state::party_peek_byte(game, at) + 1) & 0xFF);
    }
}

// Halves the penetration once for each full falloff_step of bands beyond the first. Penetration 8
// with a step of 2 at band 5 is shifted by (5 - 1) / 2 = 2 and becomes 2. Band 0 is treated as
// band 1, so it loses nothing. pen_falloff only switches the falloff on; its size is not used.
std::int32_t band_pen(const WeaponDesc& weapon, std::uint8_t band) {
    std::int32_t pen = weapon.pen;
    if (weapon.falloff_step != 0 && weapon.pen_falloff != 0) {
        const std::int32_t b = std::max<std::int32_t>(band, 1);
        // The remainder keeps the shift below the 32 bits of the value, beyond which a shift is
        // undefined.
        pen >>= ((b - 1) / weapon.falloff_step) % 32;
    }
    return pen;
}

void show_miss(GroundGame& game, round::Cell cell) {
    show_effect(game, -1, static_cast<std::uint16_t>(word(cell.row)),
                static_cast<std::uint16_t>(word(cell.col)));
}

// False for an empty list, which is what the alarm gets after a complete miss.
bool any_standing(const GroundGame& game, std::span<const round::Unit> units) {
    return std::ranges::any_of(units, [&](round::Unit u) { return standing(game, u); });
}

// Dice 4 and 3 with a modifier of +2 against target 7 total 9: a hit with margin 2, grade 2. A
// total of 6 is a plain miss and 5 or less is wide. A natural 2 misses whatever the modifier: 1
// and 1 with +8 still total 10 but are a fumble, so a positive margin alone does not prove a hit;
// test the hit flag.
AttackRoll grade_roll(std::int32_t d1, std::int32_t d2, const Task& task) {
    AttackRoll r;
    r.d1 = d1;
    r.d2 = d2;
    r.natural = d1 + d2;
    r.total = r.natural + task.dm;
    r.margin = r.total - task.target;
    r.fumble = r.natural == 2;
    r.hit = !r.fumble && r.total >= task.target;
    r.grade = r.hit ? grade_of(r.margin) : kMiss;
    r.wide = !r.hit && r.total <= task.target - 2;
    return r;
}

// Draws the dice and leaves the rules to grade_roll, which depends on nothing but the dice and the
// task.
AttackRoll attack_roll(GroundGame& game, const Task& task) {
    const auto [d1, d2] = squad::roll_2d(game);
    return grade_roll(d1, d2, task);
}

std::string grade_text(const AttackRoll& roll) {
    // The name is looked up only for a hit, so kMiss is not used as an index.
    if (roll.hit) return fmt::format("hit by {} ({})", roll.margin, kGradeNames[roll.grade]);
    return roll.fumble ? "fumble" : "miss";
}

std::string roll_text(const AttackRoll& roll, const Task& task) {
    return fmt::format("2D {}+{} {:+} = {} vs {} {}", roll.d1, roll.d2, task.dm, roll.total,
                       task.target, grade_text(roll));
}

// Rolls fresh dice against the same task as the aimed shot, but with this unit's own armour. The
// damage may fell the unit, so a caller that goes on must ask standing again.
AttackRoll extra_hit(GroundGame& game, round::Unit unit, const Strike& strike,
                     std::string_view label) {
    const AttackRoll roll = attack_roll(game, strike.task);
    round::push_log(game, fmt::format("  {} {}: {}", label, round::unit_name(game, unit),
                                      roll_text(roll, strike.task)));
    if (roll.hit) {
        bool exposed = false;
        const std::int32_t av = further_av(game, unit, strike, exposed);
        const std::int32_t points =
            damage_points(strike.pen, av, exposed, strike.weapon.damage, roll.grade);
        apply_damage(game, side_of(unit), unit.index, points, strike.pen, av);
    }
    return roll;
}

// Walks the units along the line and stops at the first one hit. The target is settled by the roll
// passed in, while anyone else gets a roll of their own through extra_hit. If a unit in front of
// the target is hit, the target takes nothing even when the aimed roll was a hit, and the end of
// the shot moves to that unit's cell. In the other cases the end stays at the target's cell,
// whether or not anyone was struck.
ShotLine shot_along_line(GroundGame& game, round::Unit shooter, round::Unit target,
                         round::Cell from, round::Cell to, const Strike& strike,
                         const AttackRoll& roll, std::int32_t av, bool exposed) {
    ShotLine out;
    out.end = to;
    auto strike_target = [&] {
        const std::int32_t points =
            damage_points(strike.pen, av, exposed, strike.weapon.damage, roll.grade);
        apply_damage(game, side_of(target), target.index, points, strike.pen, av);
        out.struck = target;
    };
    bool met_target = false;
    for (const LineUnit& entry :
         units_in_line(game, side_of(shooter), shooter.index, from, to, roll.wide)) {
        if (contains(out.examined, entry.unit)) continue;
        if (entry.unit == target) {
            met_target = true;
            out.examined.push_back(target);
            if (roll.hit) {
                strike_target();
                break;
            }
            // A miss on the target does not stop the shot, and units farther along the line are
            // still rolled for.
            continue;
        }
        // Others in the target's cell are passed over without being marked as examined, so a burst
        // or a blast can still roll for them.
        if (entry.cell == to) continue;
        out.examined.push_back(entry.unit);
        if (extra_hit(game, entry.unit, strike, "in the line:").hit) {
            out.struck = entry.unit;
            out.end = entry.cell;
            break;
        }
    }
    // A target that the walk never reached (beyond the line's last cell, or not named by its map
    // cell) still takes a hit rolled against it.
    if (!met_target && !out.struck) {
        out.examined.push_back(target);
        if (roll.hit) strike_target();
    }
    return out;
}

void shoot(GroundGame& game, std::uint8_t npc, std::uint32_t flags) {
    const std::uint8_t m = round::acting_slot(game);
    // Only the pinpoint and rapid-fire flags go into the check; a burst is tested below against
    // the weapon and its charge.
    const PlanResult plan = orders::check_actor(game, m, npc, flags & (kPinpointShot | kRapidFire));
    if (!plan) {
        round::push_log(game, plan.error());
        return;
    }
    const WeaponDesc& weapon = plan->weapon;
    const bool pinpoint = (flags & kPinpointShot) != 0;
    const bool rapid = (flags & kRapidFire) != 0;
    bool burst = false;
    if ((flags & kBurst) != 0) {
        if (weapon.autofire == 0) {
            round::push_log(game, "no autofire");
            return;
        }
        burst = true;
    } else if (!pinpoint && !rapid) {
        // With no flag given, the member's standing full-auto order turns the shot into a burst if
        // the weapon has autofire; a pinpoint or rapid-fire order takes precedence over it.
        burst = weapon.autofire != 0 && game.combat && game.combat->orders.full_auto[m];
    }
    const orders::HandObject hand = orders::hand_object(game, m);
    const std::uint32_t charge =
        hand.object ? state::peek_far(game, *hand.object, kRangedCharge, 1) : 0;
    if (burst && (!hand.object || charge < 2)) {
        round::push_log(game, "a burst needs two rounds or more");
        return;
    }
    if (rapid) {
        if (game.combat) {
            // Only the first target is stored here, with no round spent and no roll made. Later
            // picks reach the order through pick_target in attack.
            game.combat->fire.rapid = std::vector<std::uint8_t>{npc};
            round::push_log(game,
                            fmt::format("Rapid fire at {}: click up to 2 more hostiles in the arc, "
                                        "Enter fires",
                                        plan->label));
        }
        return;
    }

    use_skill(game, m, weapon.skill);
    orders::set_target(game, npc);
    const auto ammo = static_cast<std::uint8_t>(
        walk::is_null(hand.item) ? 0 : state::peek_far(game, hand.item, kItemAmmo, 1));
    combat::animate_shot(game, ammo, word(plan->from.row), word(plan->from.col), word(plan->to.row),
                         word(plan->to.col), kShotSound, static_cast<std::int16_t>(m + 1));
    std::uint32_t rounds = 1;
    if (burst) {
        const std::uint32_t per_class = weapon.autofire == 2   ? 4
                                        : weapon.autofire == 3 ? 10
                                        : weapon.autofire == 4 ? 20
                                                               : 1;
        // Autofire 3 calls for 10 rounds, but with 6 loaded the burst fires 6.
        rounds = std::min(charge, per_class);
    }
    // Only an item with bit 3 set uses up rounds. The comparison keeps the unsigned count from
    // wrapping when the charge is 0 and one round is fired.
    if (hand.object && (ammo & kRangedSpendsRounds) != 0)
        state::poke_far(game, *hand.object, kRangedCharge, charge > rounds ? charge - rounds : 0,
                        1);

    const Task task{plan->difficulty, plan->target, plan->dm};
    const AttackRoll roll = attack_roll(game, task);
    const std::string suffix = burst      ? fmt::format(" (burst, {} rounds)", rounds)
                               : pinpoint ? std::string(" (pinpoint)")
                                          : std::string();
    round::push_log(game,
                    fmt::format("{} fires the {} at {}: {}: {}{}", round::member_name(game, m),
                                weapon.name, round::npc_display_name(plan->label, npc),
                                squad::range_band_name(plan->band), roll_text(roll, task), suffix));

    // The loss over range is worked out once here, so the line, the burst and the blast start from
    // the same penetration.
    const Strike strike{weapon, task, band_pen(weapon, plan->band), pinpoint};
    const round::Unit target = npc_unit(npc);
    ShotLine line = shot_along_line(game, member_unit(m), target, plan->from, plan->to, strike,
                                    roll, plan->armour, plan->exposed);
    std::vector<round::Unit> struck;
    if (line.struck) struck.push_back(*line.struck);
    if (burst) {
        // The list returned holds its own units, which matters because the loop adds to
        // line.examined and may move that vector's storage.
        for (const round::Unit unit : burst_targets(game, member_unit(m), target, plan->from,
                                                    plan->to, weapon.autofire, line.examined)) {
            // The target can appear in the list repeatedly, and an earlier roll of this attack may
            // already have felled it.
            if (!standing(game, unit)) continue;
            line.examined.push_back(unit);
            if (extra_hit(game, unit, strike, "burst on").hit) struck.push_back(unit);
        }
    }
    if (weapon.blast >= 23) {
        // Marking the shooter as examined keeps it out of its own blast. The centre is line.end,
        // so a bystander who stopped the shot draws the blast to their cell.
        line.examined.push_back(member_unit(m));
        for (const round::Unit unit :
             blast(game, line.end, weapon, task, strike.pen, line.examined))
            struck.push_back(unit);
    }
    // Only an attack that struck nobody books the skill a second time; missing the target but
    // hitting someone else does not.
    if (struck.empty()) {
        show_miss(game, plan->to);
        use_skill(game, m, weapon.skill);
    }
    // This comes after all the damage, so a unit that was struck and fell does not count as one
    // left standing to notice.
    raise_alarm(game, quiet_ammo(ammo), any_standing(game, struck));
}

void attack(GroundGame& game, std::uint8_t npc, std::uint32_t flags) {
    // While a rapid-fire order is being set up, the NPC is handled as a further target and no
    // separate attack is made.
    if (pick_target(game, npc)) return;
    const std::uint8_t m = round::acting_slot(game);
    const std::optional<WeaponDesc> weapon = adapters::member_weapon(game, m);
    if (!weapon) {
        round::push_log(game, "no weapon in hand");
        return;
    }
    switch (weapon->weapon_class) {
        // Throws and launches aim at a square, so the NPC's current cell is passed instead of the
        // NPC.
        case kGrenade:
            throw_at(game, round::npc_cell(game, npc));
            break;
        case kLauncher:
            launch(game, round::npc_cell(game, npc));
            break;
        case kBlade:
            melee(game, npc, (flags & kDisarm) != 0);
            break;
        default:
            shoot(game, npc, flags);
            break;
    }
    // Reached after each of the four branches, including a shot that was refused or one that only
    // opened a rapid-fire order; the early returns above skip it.
    round::after_attack(game, npc);
}

}  // namespace ks1::fire
