#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "ks1/ground/combat/weapons.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/memory_access.h"
#include "ks1/stage_state/fire.h"
#include "ks1/stage_state/round.h"

// Whether a party member may act now, and the plan of one shot at one NPC. Every check only
// reads the image and the party-combat state; a refusal is one of a fixed set of texts.
namespace ks1::orders {

// Everything the fire rules and the previews need to know about one planned shot.
struct FirePlan {
    std::string label;               // the NPC's combat-record label
    std::vector<std::string> notes;  // modifier texts of the fire rules; none here
    std::string note;                // a closing remark of the fire rules; none here
    std::int32_t skill = 0;
    bool unskilled = false;
    fire::WeaponDesc weapon;
    std::int32_t target = 0;  // roll needed before modifiers
    std::int32_t dm = 0;      // total modifier, tactics included
    fire::Difficulty difficulty = fire::Difficulty::Simple;
    round::Cell from;
    round::Cell to;
    std::int32_t characteristic = 0;  // the attacker's Dex
    std::int32_t moving = 0;          // zero or negative
    std::int32_t armour = 0;          // the armour value the shot meets
    std::int32_t tactics = 0;         // the tactics bonus in dm
    bool exposed = false;
    bool cover = false;
    std::uint8_t band = 0;  // close .. distant

    bool operator==(const FirePlan&) const = default;
};

// A plan, or the refusal text.
using PlanResult = std::expected<FirePlan, std::string>;

// The shot kinds, a set of bits; 0 is a plain shot.
inline constexpr std::uint32_t kPinpoint = 0x001;
inline constexpr std::uint32_t kRapid = 0x100;

// The range band of a Chebyshev distance: 0 at 0, then below 3, 30, 150, 300, else 5.
std::uint8_t range_band(std::int32_t distance);

// The turn tests: ok with the actor, or a refusal.
engine::Result<std::uint8_t> turn_refusal(const GroundGame& game);
// The move check: ok with m, or a refusal.
engine::Result<std::uint8_t> acting_refusal(const GroundGame& game, std::uint8_t m);
// Why member m may not reload now, or none.
std::optional<std::string> check_reload(const GroundGame& game, std::uint8_t m);
// Why member m may not switch to full automatic fire now, or none.
std::optional<std::string> check_full_auto(const GroundGame& game, std::uint8_t m);
// The plan of member m's shot of `kind` at NPC n, or the refusal. Turn refusals are the
// actor's; everything about the weapon is m's.
PlanResult check_actor(const GroundGame& game, std::uint8_t m, std::uint8_t n, std::uint32_t kind);
// Member m holds a fire arm that counts a loaded chamber, and its chamber is empty.
bool chamber_empty(const GroundGame& game, std::uint8_t m);

// The active object in member m's hand in use (none when the hand is empty) and its item record.
struct HandObject {
    std::optional<state::FarPtr> object;
    state::FarPtr item;
};
HandObject hand_object(const GroundGame& game, std::uint8_t m);

}  // namespace ks1::orders

namespace ks1::fire {
using orders::PlanResult;
}  // namespace ks1::fire
