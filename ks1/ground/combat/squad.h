#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ks1/stage_state/combat_state.h"
#include "ks1/stage_state/fire.h"
#include "ks1/stage_state/round.h"

namespace ks1 {
struct GroundGame;
}

namespace ks1::squad {

// The rule tables shared by the actor check and the NPC turns. Level 5 of a difficulty means
// no task (out of range).
inline constexpr std::uint8_t kNoTask = 5;

// "Simple" .. "Impossible" for levels 0..4; another level is a broken invariant (a panic).
std::string_view difficulty_name(std::uint8_t level);
// "close" .. "distant" for bands 0..5; another band is a broken invariant (a panic).
std::string_view range_band_name(std::uint8_t band);

// The difficulty level 0..5 of a weapon range class at a range band; `alternate` takes the
// alternative row where its entry is not 5. Classes of 3 and more give 5.
std::uint8_t throw_difficulty(std::uint8_t weapon_class, std::uint8_t band, bool alternate);

// What an attack's task is made of.
struct TaskRequest {
    std::int32_t shift = 0;               // added to the difficulty level
    std::int32_t skill = 0;               // modifier
    std::int32_t characteristic = 0;      // counted as characteristic / 5
    std::int32_t moving = 0;              // modifier
    std::int32_t extra = 0;               // modifier
    std::uint8_t band = 0;                // range band 0..5
    std::uint8_t weapon_class = 0;        // weapon range class
    bool alternate = false;               // use the alternative row
    std::array<std::uint8_t, 5> steps{};  // cover, rapid fire, 0, pinpoint, unskilled
};

// The task of an attack: difficulty 5 (no task, the other fields unused) when the weapon does
// not reach the band, else the level with its steps clamped to 0..4, its target number and the
// modifier sum clamped to -8..8.
fire::Task task_of(const TaskRequest& request);

// The damage points left of `damage` after armour: scaled by the hit grade 0..4 (graze, hit,
// x2, x4, x8) when the penetration reaches the armour, else a few unscaled points or none.
std::int32_t ratio_step(std::int32_t penetration, std::int32_t armour, bool exposed,
                        std::uint8_t grade, std::int32_t damage);

// Two six-sided dice from the game's generator, the first drawn first.
std::pair<std::int32_t, std::int32_t> roll_2d(GroundGame& game);

// NPC n's hit pool: the pool already kept, else the one of its rules profile, kept from now on.
// An NPC served by a derived profile is reported once on standard error. Nothing without a
// party-combat state.
std::optional<std::int32_t> npc_profile_or_warn(GroundGame& game, std::uint8_t n);

}  // namespace ks1::squad

namespace ks1::round {

// The party-combat state with its defaults: every list, text and map empty, every optional
// absent, every number 0 and every flag false, the compendium empty.
squad::CombatState combat_state_new();

// The same state holding the given compendium, for the scenario squad loader.
squad::CombatState combat_state_with_defs(compendium::Compendium compendium);

// A deep copy of the party-combat state: every field is a value, so a plain copy.
inline squad::CombatState clone_combat_state(const squad::CombatState& state) {
    return state;
}

}  // namespace ks1::round
