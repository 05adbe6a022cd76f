/*
 * Decides whether a melee strike, a grenade throw or a launcher round may go ahead and, if so,
 * plans its roll. Each check goes through its refusals in order and returns the first that applies
 * as text; past them it fills a FirePlan with the cells, task, notes, weapon and armour exposure.
 * set_task writes the target number and a clamped modifier, and add_tactics has to follow it
 * because it adds to that modifier. The limits on attacking twice or after moving bind only while
 * an encounter is running.
 */
#include "ks1/ground/combat/fire_checks.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_ranged.h"
#include "ks1/ground/combat/line_of_fire.h"
#include "ks1/ground/combat/order_menus.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/rules/adapters.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/npcs.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::fire {

namespace {

constexpr std::uint16_t kMembers = 0x102;       // member m's record at + 0x100 m
// Member 1's count for grenade kind 2 is at 0x102 + 0x100 + 0xC8 + 2 = 0x2CC.
constexpr std::uint16_t kGrenadeCounts = 0xC8;  // + kind 1..3
constexpr std::uint16_t kNpcWeapon = 31;
constexpr std::uint8_t kHighRecoil = 2;
constexpr std::int32_t kLaunchTarget = 11;

using Refusal = std::unexpected<std::string>;

// Null both when there is no combat state and when that state has no encounter. The pointer looks
// into the game's own optional, so it must not be kept past a point where the encounter can be
// reset.
const round::Encounter* encounter(const GroundGame& game) {
    return game.combat && game.combat->p1.encounter ? &*game.combat->p1.encounter : nullptr;
}

// False outside an encounter, so attacks are not limited there; the m < 5 test guards the index
// into the turns.
bool attacked(const GroundGame& game, std::uint8_t m) {
    return encounter(game) && m < 5 && game.combat->p1.turns[m].attacked;
}

// The empty compendium is static because a reference to it is returned and must outlive the call.
const compendium::Compendium& rules(const GroundGame& game) {
    static const compendium::Compendium none{};
    return game.combat ? *game.combat->compendium : none;
}

adapters::RulesProfile member_view(const GroundGame& game, std::uint8_t m) {
    return adapters::member_profile(game, m, game.combat ? game.combat->ablat_worn[m] : 0);
}

// The tactical points committed for the round, added to the modifier.
void add_tactics(const GroundGame& game, orders::FirePlan& plan) {
    const round::Encounter* e = encounter(game);
    if (!e) return;
    const tactics::TacticsState& declared = game.combat->p22;
    // Points declared in another round are ignored, so a declaration lapses without having to be
    // cleared. With a modifier of +7 and 3 points declared, the sum of 10 is cut to 8 while
    // plan.tactics still records 3.
    if (declared.round == e->round && declared.declared > 0) {
        plan.tactics = declared.declared;
        plan.dm = std::clamp(plan.dm + declared.declared, -8, 8);
    }
}

// Difficulties 0, 1 and 2 give the target numbers 3, 7 and 11. A modifier of +10 is stored as +8.
void set_task(orders::FirePlan& plan, std::uint8_t difficulty, std::int32_t dm) {
    plan.difficulty = static_cast<Difficulty>(difficulty);
    plan.target = 3 + 4 * difficulty;
    plan.dm = std::clamp(dm, -8, 8);
}

std::string cell_label(round::Cell cell) {
    return fmt::format("({}, {})", cell.row, cell.col);
}

// The refusals of a throw or a launch at the cell itself or off the map.
std::optional<std::string> cell_refusal(const GroundGame& game, round::Cell from,
                                        round::Cell cell) {
    if (cell == from) return "not at your own square";
    if (!cell_on_map(game, cell.row, cell.col)) return "off the map";
    return std::nullopt;
}

}  // namespace

// Only a blade in hand changes the defaults: a unit with no weapon or one of another class fights
// with skill 0, unskilled, at block 1.
MeleeProfile melee_profile(const GroundGame& game, round::Unit unit) {
    std::optional<WeaponDesc> weapon;
    adapters::RulesProfile profile;
    if (unit.kind == round::Unit::Kind::Npc) {
        profile = round::npc_record(game, unit.index);
        // NPC records are 46 bytes apart and hold the weapon's item number at byte 31, with 0 for
        // none.
        const auto held = static_cast<std::uint8_t>(state::peek_ds(
            game, static_cast<std::uint16_t>(dseg::kNpcRecordsFrom1 + 46 * unit.index + kNpcWeapon),
            1));
        if (held != 0) weapon = weapon_for_item(held);
        // A disarmed NPC is treated as holding nothing, although its record still names the
        // weapon.
        if (game.combat && std::ranges::find(game.combat->fire.disarmed, unit.index) !=
                               game.combat->fire.disarmed.end())
            weapon.reset();
    } else {
        profile = member_view(game, unit.index);
        weapon = adapters::member_weapon(game, unit.index);
    }
    MeleeProfile out;
    if (weapon && weapon->weapon_class == kBlade) {
        std::tie(out.skill, out.unskilled) =
            adapters::weapon_modifier(profile, game, rules(game), *weapon);
        out.block = weapon->block;
    }
    return out;
}

PlanResult check_melee(const GroundGame& game, std::uint8_t m, std::uint8_t n) {
    // This test comes first so that an absent NPC is refused before its cell is read.
    if (!round::npc_on_level(game, n)) return Refusal("gone");
    if (auto turn = orders::turn_refusal(game); !turn) return Refusal(turn.error());
    orders::FirePlan plan;
    plan.from = round::member_cell(game, m);
    plan.to = round::npc_cell(game, n);
    if (round::distance(plan.from, plan.to) > 1) return Refusal("not adjacent");
    const std::optional<WeaponDesc> weapon = adapters::member_weapon(game, m);
    if (!weapon) return Refusal("no weapon in hand");
    if (weapon->weapon_class != kBlade) return Refusal("no melee weapon in hand");
    // Outside an encounter there is no turn to have used up, so neither refusal applies.
    if (encounter(game)) {
        const round::Turn& turn = game.combat->p1.turns[m];
        if (turn.attacked) return Refusal("no Attack left");
        if (turn.speed == 2) return Refusal("ran: no melee this turn");
    }
    const adapters::RulesProfile view = member_view(game, m);
    std::tie(plan.skill, plan.unskilled) =
        adapters::weapon_modifier(view, game, rules(game), *weapon);
    const MeleeProfile defender = melee_profile(game, npc_unit(n));
    // A lack of skill moves the task one step, up for the attacker and down for the defender. An
    // unskilled member against a skilled NPC gets 1 + 1 - 0 = 2, target 11; the reverse gets 0,
    // target 3. The sum stays within 0 to 2, so the cast to an unsigned byte loses nothing.
    const int difficulty = 1 + (plan.unskilled ? 1 : 0) - (defender.unskilled ? 1 : 0);
    // Skill 2 and a Str term of 1 against skill 1 and block 1 give 2 + 1 - 1 - 1 = +1.
    set_task(plan, static_cast<std::uint8_t>(difficulty),
             plan.skill + view.str / 5 - defender.skill - defender.block);
    add_tactics(game, plan);
    plan.notes = {fmt::format("skill {}", plan.skill), fmt::format("Str {:+}", view.str / 5),
                  fmt::format("vs skill {} block {}", defender.skill, defender.block)};
    if (plan.unskilled) plan.notes.emplace_back("unskilled");
    if (defender.unskilled) plan.notes.emplace_back("defender unskilled");
    plan.weapon = *weapon;
    plan.characteristic = view.dex;
    const adapters::RulesProfile record = round::npc_record(game, n);
    plan.label = record.label;
    // A negative melee value counts as no armour.
    plan.armour = std::max(record.armour.melee, 0);
    plan.exposed = record.armour.exposed;
    return plan;
}

PlanResult check_throw(const GroundGame& game, std::uint8_t m, round::Cell cell) {
    if (auto turn = orders::turn_refusal(game); !turn) return Refusal(turn.error());
    const auto kind = static_cast<std::uint8_t>(state::peek_ds(
        game,
        static_cast<std::uint16_t>(walk::kWalkers + walk::kWalkerBytes * m + walk::kWalkerBuiltin),
        1));
    // The kind must name a grenade before it serves as an offset into the member's counts.
    const std::optional<WeaponDesc> grenade = grenade_row(kind);
    if (!grenade) return Refusal("choose a grenade: T");
    if (state::party_peek_byte(
            game, static_cast<std::uint16_t>(kMembers + 0x100 * m + kGrenadeCounts + kind)) == 0)
        return Refusal(fmt::format("no {} left", grenade->name));
    if (attacked(game, m)) return Refusal("no Attack left");
    orders::FirePlan plan;
    plan.from = round::member_cell(game, m);
    plan.to = cell;
    if (auto refusal = cell_refusal(game, plan.from, cell)) return Refusal(*refusal);
    const std::int32_t d = round::distance(plan.from, cell);
    // With grenade_range set, distances 3 to 5 count as band 1 whatever range_band would make of
    // them.
    plan.band = game.grenade_range != 0 && d >= 3 && d <= 5 ? 1 : orders::range_band(d);
    const std::uint8_t difficulty = squad::throw_difficulty(kGrenade, plan.band, false);
    // Two limits meet here: the band may have no throwing task at all, and the grenade has a
    // farthest band of its own.
    if (difficulty >= squad::kNoTask || plan.band > grenade->max_band)
        return Refusal("out of range");
    const adapters::RulesProfile view = member_view(game, m);
    set_task(plan, difficulty, view.str / 5 + view.dex / 5);
    add_tactics(game, plan);
    plan.label = cell_label(cell);
    plan.notes = {fmt::format("Str {:+}", view.str / 5), fmt::format("Dex {:+}", view.dex / 5)};
    plan.note = "goes off at the end of the turn";
    plan.weapon = *grenade;
    plan.characteristic = view.dex;
    plan.exposed = true;
    return plan;
}

PlanResult check_launch(const GroundGame& game, std::uint8_t m, round::Cell cell) {
    if (auto turn = orders::turn_refusal(game); !turn) return Refusal(turn.error());
    const std::optional<WeaponDesc> weapon = adapters::member_weapon(game, m);
    if (!weapon) return Refusal("no weapon in hand");
    if (weapon->weapon_class != kLauncher) return Refusal("no launcher in hand");
    if (state::peek_ds(game, dseg::kMapLetter, 1) == 'I') return Refusal("not indoors");
    if (attacked(game, m)) return Refusal("no Attack left");
    if (orders::chamber_empty(game, m)) return Refusal("chamber empty");
    // High recoil rules out firing after a move, but only in an encounter; a launcher with another
    // recoil value may still fire.
    if (encounter(game) && weapon->recoil == kHighRecoil && game.combat->p1.turns[m].moved)
        return Refusal("moved: high recoil");
    orders::FirePlan plan;
    plan.from = round::member_cell(game, m);
    plan.to = cell;
    if (auto refusal = cell_refusal(game, plan.from, cell)) return Refusal(*refusal);
    plan.band = orders::range_band(round::distance(plan.from, cell));
    if (plan.band > weapon->max_band) return Refusal("out of range");
    const adapters::RulesProfile view = member_view(game, m);
    // The unskilled flag is dropped, so the task stays at difficulty 2 and only the skill value
    // enters the modifier.
    plan.skill = adapters::weapon_modifier(view, game, rules(game), *weapon).first;
    set_task(plan, 2, plan.skill);
    plan.target = kLaunchTarget;
    add_tactics(game, plan);
    plan.label = cell_label(cell);
    plan.notes = {fmt::format("Forward Observer {}", plan.skill)};
    plan.note = "lands at the start of your next turn";
    plan.weapon = *weapon;
    plan.characteristic = view.dex;
    plan.exposed = true;
    return plan;
}

std::string throw_preview(const GroundGame& game, std::uint8_t m, round::Cell cell) {
    const PlanResult plan = check_throw(game, m, cell);
    if (!plan) return plan.error();
    return fmt::format("{}: {}", plan->label, orders::describe_plan(*plan));
}

}  // namespace ks1::fire
