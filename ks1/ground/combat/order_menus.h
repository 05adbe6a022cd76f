#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ks1/ground/combat/actor_checks.h"
#include "ks1/ground/state/state.h"
#include "ks1/stage_state/orders.h"

// The order menu of a target, and the texts that describe a planned shot. Building a menu only
// reads the image and the party-combat state.
namespace ks1::orders {

// The menu of orders the acting member may give for the target: every entry that applies,
// those that cannot be given now with the reason as their grey text, and the default entry.
Menu execute(const GroundGame& game, const Target& target);

// "Hostile", "Police" or "Neutral" by the low two bits of an attitude byte.
std::string_view side_word(std::uint32_t attitude);

// NPC n as member m sees it: its label, then the refusal of a plain shot or the shot's plan text
// with the friendly-fire warning; empty when the NPC is not present.
std::string target_label(const GroundGame& game, std::uint8_t m, std::uint8_t n);

// The text of a planned attack: the band, the difficulty and target, the modifier and its
// texts, the roll needed with its chance, and the plan's note.
std::string describe_plan(const FirePlan& plan);

// The modifier texts of a plan: its notes, else its skill and Dex; then moving, unskilled, cover
// and the tactics bonus where they apply.
std::vector<std::string> plan_modifiers(const FirePlan& plan);

}  // namespace ks1::orders
