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
class StationCaller;

namespace state {

// The gunner station of gunner k (0 or 1): returns at once for now.
engine::Result<void> gun(SpaceGame& game, std::uint16_t gunner, StationCaller& caller);
// The six attribute values drawn as characters: draws nothing for now.
void draw_attributes(SpaceGame& game, const std::array<std::uint8_t, 6>& values, bool vertical);
// The party-block offset of the slot's item instance, none when the slot is empty: none for now.
std::optional<std::uint16_t> get_inventory_instance(SpaceGame& game, std::uint16_t member,
                                                    std::uint16_t slot);
// The side-segment offset of the slot's item definition, none when the slot is empty.
std::optional<std::uint16_t> get_inventory_definition(SpaceGame& game, std::uint16_t member,
                                                      std::uint16_t slot);

}  // namespace state

// Table routines by their 1990 names, each answering done (0, 0) for now.
namespace state::own {

using Routine = host::RoutineResult(StationHost& host, host::Args words);

Routine translate_station_key, inventory_slot_empty, show_tactical_map, update_encounter_countdown,
    read_translated_key;
Routine draw_shape, draw_career, format_tenths, first_skill_page, next_skill_page,
    show_inventory_action_details;
Routine long_to_string, number_to_string, draw_value_bar, carried_weight, inventory_item_category,
    get_inventory_item_type, inventory_slot_marker, can_swap_inventory_slots, draw_inventory_slot,
    draw_weapon_capacity, draw_equipped_weapon, swap_inventory_slots, transfer_selected_item,
    unequip_inventory_item, equip_inventory_item, select_inventory_slot, highlight_inventory_slot,
    draw_item_icon, draw_character_inventory, draw_character_skills, draw_inventory_action,
    highlight_inventory_action, unhighlight_inventory_action;

}  // namespace state::own
}  // namespace ks1
