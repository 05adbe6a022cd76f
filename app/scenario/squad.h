#pragma once

// The ground squad of a scenario: the starport flag, member characteristics and grenades, items
// laid on the ground, and [squad] (mode, leader, walkers with routes and targets, turn records,
// NPC sheets, the running encounter), which replaces the party-combat state; the encounter
// definitions of scenarios and data files as the ground combat keeps them; and the live squad
// read back as one JSON value.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "app/scenario/assets.h"
#include "app/scenario/pokes.h"
#include "app/scenario/records.h"
#include "engine/core/json/read.h"
#include "engine/core/result.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/state/state.h"
#include "ks1/stage_state/round.h"

namespace app::squad {

using Value = engine::json::Value;
// The NPC sheets of a scenario's spawns by record number; each carries the spawn's `id`.
using NpcSheets = std::map<std::uint64_t, Value>;

// Applies the squad content to the prepared game: image writes through symbolic targets, a fresh
// party-combat state when the scenario has [squad], and the read-back entries of what lives only
// in that state. The first failure ends it; what was written before stays written.
engine::Result<void> apply_squad(const Value& scenario, const assets::ScenarioData& data,
                                 ks1::GroundGame& game, pokes::SymbolicModel& model,
                                 const scenario::Extensions& ext,
                                 std::vector<scenario::ReadbackEntry>& readback);

// The route direction 0..8 whose pair in the image's direction table (nine pairs of signed bytes
// at DS 0x02F5) equals the step, or none.
std::optional<std::uint8_t> step_direction(engine::ByteView image, std::int64_t row_step,
                                           std::int64_t col_step);

// An encounter definition object as the ground combat keeps it; never fails: a missing or
// mistyped key takes its default. Participants named by text are looked up in the sheets.
ks1::round::Def encounter_def(const Value& definition, const NpcSheets& sheets);

// The live squad: null without a party-combat state, else {mode, selected, skyfarers, npc,
// encounter, alerted, defs, strip}. Reads only.
Value squad_view(const ks1::GroundGame& game);
// The views of the present members, slots 0..4 in order.
Value skyfarer_views(const ks1::GroundGame& game);
// The views of the party-combat state's NPC states, in record order.
Value npc_views(const ks1::squad::CombatState& state);

}  // namespace app::squad

namespace app::scenario {

// [[r0, c0], [r1, c1]] of integers, each taken as its low 16 bits; further elements ignored.
std::optional<ks1::round::Rect> read_rect(const engine::json::Value& value);

// Replaces the definitions of the game's party-combat state; nothing without such a state.
void set_scripted_triggers(ks1::GroundGame& game, const std::vector<engine::json::Value>& defs,
                           const squad::NpcSheets& sheets);

}  // namespace app::scenario
