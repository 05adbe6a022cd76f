#pragma once

// The section appliers of a place scenario: the party, the changes to the area's NPC records,
// the NPCs spawned by role, the encounter definitions in force and the rented vehicle. Each
// writes the ground image through symbolic targets only and gives its first message.

#include <cstdint>
#include <optional>
#include <string>

#include "app/scenario/assets.h"
#include "app/scenario/pokes.h"
#include "app/scenario/records.h"
#include "engine/core/result.h"

namespace app::scenario {

using pokes::SymbolicModel;

// Party.

// [party] and `time.date`: money, fuel, cargo, clock, ship damage, members, carried items.
engine::Result<void> apply_party(const engine::json::Value& scenario,
                                 const assets::ScenarioData& data, ks1::GroundGame& game,
                                 SymbolicModel& model);

// Inventory cell `cell` of character record `slot`: cells 0..18 the pack, 19..22 the four
// named cells of the record (a higher number names the last).
std::string inventory_cell_target(std::uint64_t slot, std::uint64_t cell);

// The lowest cell of [first, end) that reads 0; a cell that cannot be read counts as taken.
std::optional<std::uint64_t> find_free_cell(const SymbolicModel& model, const ks1::GroundGame& game,
                                            std::uint64_t slot, std::uint64_t first,
                                            std::uint64_t end);

// The lowest object record whose id reads 255 (free).
std::optional<std::uint64_t> find_free_object(const SymbolicModel& model,
                                              const ks1::GroundGame& game);

// NPC records.

// [npcs]: the level's hostility, then every `set` entry's cell vacated, then each applied.
engine::Result<void> apply_npcs(const engine::json::Value& scenario, ks1::GroundGame& game,
                                SymbolicModel& model);

// Clears record k's number from the cell it stands on, when the cell holds it.
engine::Result<void> vacate_record_cell(ks1::GroundGame& game, SymbolicModel& model,
                                        std::int64_t k);

// The attribute target of a cell of the loaded map.
engine::Result<std::string> loaded_cell_target(engine::ByteView image, std::int16_t row,
                                               std::int16_t col);

// The attribute target of a cell of cached level `level`; none when the level is not cached.
engine::Result<std::optional<std::string>> cell_attr_target(engine::ByteView image,
                                                            std::uint32_t level, std::uint16_t row,
                                                            std::uint16_t col);

// [[npc]]: each entry fills one NPC record from its role sheet, marks its cell and keeps the
// sheet in the continuation.
engine::Result<void> spawn_npcs(const engine::json::Value& scenario,
                                const assets::ScenarioData& data, ks1::GroundGame& game,
                                SymbolicModel& model, Extensions& extensions);

// Encounters.

// The place's story fights merged with [[encounter]] by id into `encounter_defs`; the
// scenario's own locked fights need a hostile participant on the current level.
engine::Result<void> apply_encounter(const engine::json::Value& scenario,
                                     const assets::ScenarioData& data, const ks1::GroundGame& game,
                                     Extensions& extensions);

// The record number of a `participants` element: a non-negative integer itself, else the
// first spawned NPC whose sheet carries the element as its id.
std::optional<std::uint64_t> participant_record(const engine::json::Value& element,
                                                const Extensions& extensions);

// Vehicle.

// [vehicle]: the rental picture loaded from C.DAT, the rental written, the vehicle placed on
// the party's cell (two rows further when the party is not aboard).
engine::Result<void> apply_vehicle(const engine::json::Value& vehicle, ks1::GroundGame& game,
                                   SymbolicModel& model);

}  // namespace app::scenario
