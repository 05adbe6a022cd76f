#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/result.h"
#include "ks1/space/host.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/station_panels.h"

// Routines of the stage's own station table whose code is not built yet. Each stands in with
// the least the table needs and goes when its own code lands.
namespace ks1 {

struct SpaceGame;
class StationHost;

// Table routines by their 1990 names, each answering done (0, 0) for now.
namespace state::own {

using Routine = host::RoutineResult(StationHost& host, host::Args words);

Routine translate_station_key, inventory_slot_empty, show_tactical_map;
Routine draw_shape, draw_career, format_tenths, first_skill_page, next_skill_page,
    show_inventory_action_details;

}  // namespace state::own
}  // namespace ks1
