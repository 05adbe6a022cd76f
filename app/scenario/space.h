#pragma once

// The [ship] section of a scenario: its check against the system's object file, the party
// fields written while the scenario loads, the space fields kept as pending writes, and those
// writes applied to the space stage when the game first enters space.

#include <filesystem>
#include <map>
#include <string>

#include "app/scenario/pokes.h"
#include "app/scenario/records.h"
#include "engine/core/json/read.h"
#include "engine/core/result.h"
#include "ks1/ground/state/state.h"
#include "ks1/space/space_game.h"

namespace app::space {

using Value = engine::json::Value;

// System, world and orbit of [ship] against "<system>.STP" of the game folder. Reads only;
// nothing without a non-empty [ship].
engine::Result<void> read_system(const Value& scenario, const std::filesystem::path& game_folder);

// Writes the party fields of [ship] through symbolic targets and puts its space fields into
// `ext.pending_space`; nothing without a non-empty [ship].
engine::Result<void> apply_ship(const Value& scenario, ks1::GroundGame& game,
                                pokes::SymbolicModel& model, scenario::Extensions& ext);

// The 18 ship-marker rows {x, y, active, dstx, dsty} of the `ships` markers: one a marker, cut
// to 18 or padded with inactive rows.
Value ship_rows(const Value& markers);

// Writes the pending space fields into the space stage in key order, then replaces the selected
// encounter's ships by a generated group when one is pending, and places the selected
// encounter's ships. The first failure ends it; what was written before stays written.
engine::Result<void> apply_pending_space(ks1::SpaceGame& game,
                                         const std::map<std::string, Value>& pending);

}  // namespace app::space
