/*
 * Carries out one blade strike by the acting member. check_melee supplies the plan, and a refusal
 * is logged before anything has changed. The strike is then booked as skill use, shown and rolled,
 * and ends as a miss, a disarming or damage. The alarm has to follow the outcome because it is
 * told whether the target is left to notice.
 */
#include "ks1/ground/combat/fire_melee.h"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "ks1/ground/combat/alarm.h"
#include "ks1/ground/combat/cell_search.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/damage.h"
#include "ks1/ground/combat/encounter_end.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_checks.h"
#include "ks1/ground/combat/fire_ranged.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/machine/memory_access.h"

namespace ks1::fire {

namespace {

constexpr std::uint16_t kPendingSound = 0x6C3F;  // byte
constexpr std::uint8_t kMeleeSound = 18;

// No encounter is kept distinct from round 0, so a fight that starts or ends during the alarm also
// shows as a change.
std::optional<std::uint16_t> encounter_round(const GroundGame& game) {
    if (!game.combat || !game.combat->p1.encounter) return std::nullopt;
    return game.combat->p1.encounter->round;
}

}  // namespace

void melee(GroundGame& game, std::uint8_t npc, bool disarm) {
    const std::uint8_t m = round::acting_slot(game);
    const PlanResult plan = check_melee(game, m, npc);
    if (!plan) {
        round::push_log(game, plan.error());
        return;
    }
    const WeaponDesc& blade = plan->weapon;
    const std::string name = round::member_name(game, m);
    use_skill(game, m, blade.skill);
    orders::set_target(game, npc);
    if (game.combat) game.combat->p1.fx.shots.push_back(round::Shot{plan->from, plan->to, 0});
    state::poke_ds_byte(game, kPendingSound, kMeleeSound);

    const Task task{plan->difficulty, plan->target, plan->dm};
    const AttackRoll roll = attack_roll(game, task);
    const std::string target = round::npc_display_name(plan->label, npc);
    round::push_log(game,
                    fmt::format("{} attacks {} with the {}: close: {}{}", name, target, blade.name,
                                roll_text(roll, task), disarm ? " (disarm)" : ""));
    bool noticed = false;
    if (!roll.hit) {
        show_miss(game, plan->to);
        // A miss books the skill a second time, on top of the use booked for the strike itself.
        use_skill(game, m, blade.skill);
    } else if (disarm) {
        // melee_profile reads this list and then treats the NPC as unarmed; the disarming strike
        // itself does no damage.
        if (game.combat) game.combat->fire.disarmed.push_back(npc);
        round::push_log(game, target + " is disarmed for the round");
        noticed = true;
    } else {
        const std::int32_t points =
            damage_points(blade.pen, plan->armour, plan->exposed, blade.damage, roll.grade);
        noticed = !apply_damage(game, round::Side::Npcs, npc, points, blade.pen, plan->armour);
    }

    // The alarm step books the attack and may run the fight on to another member or round; the
    // strike ends the striker's turn only while its own turn is still the one running.
    const std::optional<std::uint16_t> before = encounter_round(game);
    // The true stands where shoot passes quiet_ammo, so a blade strike is raised as a quiet
    // attack.
    raise_alarm(game, true, noticed);
    if (encounter_round(game) == before && round::acting_slot(game) == m) round::after_melee(game);
}

}  // namespace ks1::fire
