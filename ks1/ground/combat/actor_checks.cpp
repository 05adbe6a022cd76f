/*
 * Decides whether a party member may move, reload, fire on automatic or attack, and gives the
 * refusal as a short text for the player. Each check runs through one common chain of tests first,
 * then through those of its own action, and the first that fails supplies the text, so the order
 * of tests decides what the player reads. Nothing here changes the game. For a shot the last check
 * also gathers range, cover, skill, motion and armour into a plan with the number to roll against.
 * Much of the later code reads the combat state without testing it, relying on the common chain to
 * have refused when there is none.
 */
#include "ks1/ground/combat/actor_checks.h"

#include <algorithm>
#include <tuple>

#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_checks.h"
#include "ks1/ground/combat/line_of_fire.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/rules/adapters.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/npcs.h"
#include "ks1/ground/walk/objects.h"

namespace ks1::orders {

namespace {

constexpr std::uint16_t kHandCells = 21;  // item cells 21 and 22 are the two hands
constexpr std::uint16_t kItemFlags = 39;  // byte
constexpr std::uint8_t kCountsChamber = 0x08;
constexpr std::uint8_t kTakesMagazines = 0x20;
constexpr std::uint16_t kFireArm = 2;        // item class of fire arms
constexpr std::uint16_t kMagazinesLeft = 1;  // active object bytes
constexpr std::uint16_t kRoundsLoaded = 2;
constexpr std::uint16_t kPgmpEntry = 25;  // the weapon that does not reload in a fight
constexpr std::uint8_t kHighRecoil = 2;

// The share of the target's motion that counts at each band, in percent.
constexpr std::int32_t kMotionShare[6] = {100, 100, 50, 25, 10, 5};

// Null both without a combat state and with one that has no encounter under way; the checks take
// null to mean that turn limits do not apply.
const round::Encounter* encounter(const GroundGame& game) {
    return game.combat && game.combat->p1.encounter ? &*game.combat->p1.encounter : nullptr;
}

// Needs game.combat, so shared_tests must have passed before. Member numbers from 5 up get an
// unused turn, with nothing done or spent, in place of a read past the array.
const round::Turn& turn_of(const GroundGame& game, std::uint8_t m) {
    static const round::Turn none{};
    return m < 5 ? game.combat->p1.turns[m] : none;
}

// The tests every check shares, from "down" on, about member `who`: none when they pass.
// Outside an encounter the tests of the turn are left out.
std::optional<std::string> shared_tests(const GroundGame& game, std::uint8_t who) {
    if (!round::member_is_up(game, who)) return "down";
    if (!game.combat) return "Classic 1990 combat";
    // With no encounter there are no sides and no turns, so being up and having a combat state is
    // enough.
    const round::Encounter* e = encounter(game);
    if (!e) return std::nullopt;
    // While an interrupt is open only the member it names gets past this line; that member still
    // has to pass the tests below.
    if (e->interrupt && e->interrupt->second != who)
        return "finish the interrupting Skyfarer's turn first";
    if (e->choosing) return "choose who goes first: Space = us, N = them";
    if (e->side == round::Side::Npcs) return "not your turn";
    if (turn_of(game, who).done) return "has acted";
    return std::nullopt;
}

bool item_is_fire_arm(const GroundGame& game, state::FarPtr item, std::uint8_t flag) {
    return !walk::is_null(item) && state::peek_far(game, item, walk::kDefType, 2) == kFireArm &&
           (state::peek_far(game, item, kItemFlags, 1) & flag) != 0;
}

}  // namespace

// The limits belong to the band above them: 29 gives band 2, 30 gives 3, and 300 gives 5. The
// result serves as an index into kMotionShare, so it has to stay within 0 to 5.
std::uint8_t range_band(std::int32_t d) {
    if (d == 0) return 0;
    if (d < 3) return 1;
    if (d < 30) return 2;
    if (d < 150) return 3;
    if (d < 300) return 4;
    return 5;
}

engine::Result<std::uint8_t> turn_refusal(const GroundGame& game) {
    const std::uint8_t actor = round::acting_slot(game);
    if (auto refusal = shared_tests(game, actor)) return std::unexpected(std::move(*refusal));
    return actor;
}

engine::Result<std::uint8_t> acting_refusal(const GroundGame& game, std::uint8_t m) {
    // The common tests are made for the acting slot, while move points and attack are read from
    // the turn of m.
    if (auto refusal = shared_tests(game, round::acting_slot(game)))
        return std::unexpected(std::move(*refusal));
    // Outside an encounter movement costs nothing, so there are no move points to test.
    if (!encounter(game)) return m;
    const round::Turn& turn = turn_of(game, m);
    if (turn.mp < 1) return std::unexpected<std::string>("no Move left");
    if (turn.attacked) {
        const std::optional<fire::WeaponDesc> weapon = adapters::member_weapon(game, m);
        // The counterpart of the test in check_actor that refuses a high-recoil shot after a move:
        // such a weapon allows one or the other in a turn, in either order.
        if (weapon && weapon->recoil == kHighRecoil)
            return std::unexpected<std::string>("fired: high recoil");
    }
    return m;
}

HandObject hand_object(const GroundGame& game, std::uint8_t m) {
    const auto walker = static_cast<std::uint16_t>(walk::kWalkers + walk::kWalkerBytes * m);
    const auto cell = static_cast<std::uint16_t>(
        kHandCells + (state::peek_ds(game, walker + walk::kWalkerHand, 1) & 1));
    HandObject hand;
    hand.item = walk::slot_item_record(game, m, cell);
    const state::FarPtr object = walk::item_ptr(game, m, cell);
    // The object stays empty when its pointer is null, so callers test hand.object before they
    // read rounds or magazines through it.
    if (!walk::is_null(object)) hand.object = object;
    return hand;
}

bool chamber_empty(const GroundGame& game, std::uint8_t m) {
    // False for an empty hand and for items that do not count a chamber, so that a weapon without
    // one is not refused for being unloaded.
    const HandObject hand = hand_object(game, m);
    return hand.object && item_is_fire_arm(game, hand.item, kCountsChamber) &&
           state::peek_far(game, *hand.object, kRoundsLoaded, 1) == 0;
}

std::optional<std::string> check_reload(const GroundGame& game, std::uint8_t m) {
    // Comes first because the member number is used as an index further on; the text is for the
    // caller that passed a bad number.
    if (m >= 5) return "no such Skyfarer";
    // Tests m itself, not the acting slot as check_actor does, so the member who reloads must be
    // the one free to act.
    if (auto refusal = shared_tests(game, m)) return refusal;
    const bool fight = encounter(game) != nullptr;
    // Reloading uses up the chance to attack, so it is barred once the attack is spent; outside an
    // encounter that does not matter.
    if (fight && turn_of(game, m).attacked) return "no Attack left";
    const HandObject hand = hand_object(game, m);
    if (!hand.object || !item_is_fire_arm(game, hand.item, kTakesMagazines))
        return "nothing to reload";
    if (state::peek_far(game, *hand.object, kMagazinesLeft, 1) == 0) return "no magazine";
    if (fight && adapters::item_index(game, hand.item) == kPgmpEntry) return "PGMP: not in a fight";
    return std::nullopt;
}

std::optional<std::string> check_full_auto(const GroundGame& game, std::uint8_t m) {
    if (m >= 5) return "no such Skyfarer";
    if (auto refusal = shared_tests(game, m)) return refusal;
    const std::optional<fire::WeaponDesc> weapon = adapters::member_weapon(game, m);
    if (!weapon || weapon->autofire == 0) return "no autofire";
    // Tested after the weapon, so a member without an automatic weapon reads that reason even when
    // the attack is spent as well.
    if (encounter(game) && turn_of(game, m).attacked) return "no Attack left";
    return std::nullopt;
}

PlanResult check_actor(const GroundGame& game, std::uint8_t m, std::uint8_t n, std::uint32_t kind) {
    auto refuse = [](std::string text) { return std::unexpected(std::move(text)); };
    // Comes before anything that reads the position or record of n.
    if (!round::npc_on_level(game, n)) return refuse("gone");
    if (auto refusal = shared_tests(game, round::acting_slot(game))) return refuse(*refusal);
    const std::optional<fire::WeaponDesc> weapon = adapters::member_weapon(game, m);
    if (!weapon) return refuse("no weapon in hand");
    const round::Cell to = round::npc_cell(game, n);
    // Grenades, launchers and blades have rules of their own and leave here, so kind, with its
    // pinpoint and rapid bits, has no effect on them.
    switch (weapon->weapon_class) {
        case fire::kGrenade:
            return fire::check_throw(game, m, to);
        case fire::kLauncher:
            return fire::check_launch(game, m, to);
        case fire::kBlade:
            return fire::check_melee(game, m, n);
        default:
            break;
    }
    const round::Encounter* e = encounter(game);
    const round::Turn& turn = turn_of(game, m);
    if (e && turn.attacked) return refuse("no Attack left");
    const bool pinpoint = (kind & kPinpoint) != 0;
    const bool rapid = (kind & kRapid) != 0;
    if (rapid && weapon->rapid == 0) return refuse("no rapid fire");
    if (rapid && pinpoint) return refuse("rapid fire and pinpoint do not mix");
    // Asked before the range and sight tests, so an unloaded weapon is reported even when the
    // target could not be hit anyway.
    if (chamber_empty(game, m)) return refuse("chamber empty");

    FirePlan plan;
    plan.weapon = *weapon;
    plan.from = round::member_cell(game, m);
    plan.to = to;
    plan.band = range_band(round::distance(plan.from, plan.to));
    if (!round::line_of_sight(game, plan.from, plan.to)) return refuse("no line of sight");
    if (plan.band > weapon->max_band) return refuse("out of range");
    if (weapon->recoil == kHighRecoil && turn.moved) return refuse("moved: high recoil");

    const squad::CombatState& combat = *game.combat;
    // The index is held at 4 so that a larger member number does not read past the worn-armour
    // entries of the five members.
    const adapters::RulesProfile profile =
        adapters::member_profile(game, m, combat.ablat_worn[std::min<std::uint8_t>(m, 4)]);
    plan.characteristic = profile.dex;
    std::tie(plan.skill, plan.unskilled) =
        adapters::weapon_modifier(profile, game, combat.compendium, *weapon);
    const adapters::RulesProfile record = round::npc_record(game, n);
    plan.label = record.label;
    plan.exposed = record.armour.exposed;
    const auto npc = combat.p1.npcs.find(n);
    const std::int32_t motion = npc == combat.p1.npcs.end() ? 0 : npc->second.speed;
    // Motion on either side makes the number more negative. A shooter at speed 6 who evades counts
    // double, 12; a target at speed 10 in band 3 counts 25 percent, 2 after rounding down;
    // together that gives -14.
    plan.moving =
        -(turn.speed * (1 + (turn.evade ? 1 : 0))) - motion * kMotionShare[plan.band] / 100;
    plan.cover = fire::in_cover(game, plan.from, plan.to);

    squad::TaskRequest request;
    request.skill = plan.skill;
    request.characteristic = plan.characteristic;
    request.moving = plan.moving;
    request.band = plan.band;
    request.weapon_class = weapon->weapon_class;
    request.alternate = weapon->advanced != 0;
    // The places are fixed by position: cover, rapid fire, an unused 0, pinpoint, unskilled.
    // Swapping two of them would charge a condition at the wrong place.
    request.steps = {plan.cover ? std::uint8_t{1} : std::uint8_t{0},
                     rapid ? std::uint8_t{1} : std::uint8_t{0}, 0,
                     pinpoint ? std::uint8_t{1} : std::uint8_t{0},
                     plan.unskilled ? std::uint8_t{1} : std::uint8_t{0}};
    const fire::Task task = squad::task_of(request);
    // A target inside the weapon's longest band can still be out of reach: the conditions may push
    // the difficulty to a value that stands for no task at all.
    if (static_cast<std::uint8_t>(task.difficulty) >= squad::kNoTask) return refuse("out of range");
    plan.difficulty = task.difficulty;
    plan.target = task.target;
    plan.dm = task.dm;

    // The ammunition, not the weapon class, selects which of the target's armour values counts;
    // what is neither blade nor laser is treated as bullets.
    std::int32_t armour = weapon->ammo == fire::kAmmoBlade   ? record.armour.melee
                          : weapon->ammo == fire::kAmmoLaser ? record.armour.lasers
                                                             : record.armour.bullets;
    armour = std::max(armour, 0);
    // Halved once even when both reasons hold, and rounded down: 7 becomes 3. The clamp to 0 above
    // keeps a negative value from entering the plan.
    if (pinpoint || (plan.cover && plan.exposed)) armour /= 2;
    plan.armour = armour;

    const tactics::TacticsState& declared = combat.p22;
    // A bonus declared in an earlier round has lapsed, hence the comparison of rounds. The sum is
    // held within -8 to 8: a modifier of 7 with 3 declared gives 8, while plan.tactics keeps the
    // full 3.
    if (e && declared.round == e->round && declared.declared > 0) {
        plan.tactics = declared.declared;
        plan.dm = std::clamp(plan.dm + declared.declared, -8, 8);
    }
    return plan;
}

}  // namespace ks1::orders
