#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/result.h"
#include "ks1/space/host.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/station_panels.h"

// The stage's own station table routines: each takes the table's argument words and calls the
// stage's code.
namespace ks1 {

struct SpaceGame;
class StationHost;

// Table routines by their 1990 names.
namespace state::own {

using Routine = host::RoutineResult(StationHost& host, host::Args words);

Routine translate_station_key, inventory_slot_empty, show_tactical_map;
Routine draw_shape, draw_career, format_tenths, first_skill_page, next_skill_page,
    show_inventory_action_details;

}  // namespace state::own
}  // namespace ks1
