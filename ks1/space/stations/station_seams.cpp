/*
 * Answers station calls either by forwarding or with a fixed result. Three table routines pass
 * h.game to the stage function of the same name. Those listed with KS_OWN_SEAM ignore the host and
 * the words and answer ok with zero registers, so a call to them counts as handled and changes
 * nothing. The functions on SpaceGame at the top leave the game untouched as well.
 */
#include "ks1/space/stations/station_seams.h"

#include "ks1/space/encounters.h"
#include "ks1/space/station_dispatcher.h"
#include "ks1/space/station_host.h"

namespace ks1 {

engine::Result<void> state::gun(SpaceGame&, std::uint16_t, StationCaller&) {
    return {};
}

void state::draw_attributes(SpaceGame&, const std::array<std::uint8_t, 6>&, bool) {}

std::optional<std::uint16_t> state::get_inventory_instance(SpaceGame&, std::uint16_t,
                                                           std::uint16_t) {
    // No value means an empty slot to the caller, whereas a 0 could be taken for a real offset.
    return std::nullopt;
}

std::optional<std::uint16_t> state::get_inventory_definition(SpaceGame&, std::uint16_t,
                                                             std::uint16_t) {
    return std::nullopt;
}

host::RoutineResult state::own::translate_station_key(StationHost& h, host::Args) {
    return host::RoutineResult::ok(state::translate_station_key(h.game));
}

host::RoutineResult state::own::inventory_slot_empty(StationHost& h, host::Args a) {
    const bool empty =
        state::inventory_slot_empty(h.game, static_cast<std::uint8_t>(host::arg(a, 0)),
                                    static_cast<std::uint16_t>(host::arg(a, 1)));
    return host::RoutineResult::ok(empty ? 1 : 0);
}

host::RoutineResult state::own::show_tactical_map(StationHost& h, host::Args) {
    auto r = state::show_tactical_map(h.game);
    if (!r) return host::RoutineResult::err(std::move(r.error()));
    // The value is cut to 16 bits because it travels in one register word.
    return host::RoutineResult::ok(static_cast<std::uint16_t>(*r));
}

// Each use defines a routine that the header must already declare in state::own, since a qualified
// name cannot be defined without a declaration.
#define KS_OWN_SEAM(name)                                            \
    host::RoutineResult state::own::name(StationHost&, host::Args) { \
        return host::RoutineResult::ok();                            \
    }

KS_OWN_SEAM(update_encounter_countdown)
KS_OWN_SEAM(read_translated_key)
KS_OWN_SEAM(long_to_string)
KS_OWN_SEAM(number_to_string)
KS_OWN_SEAM(draw_value_bar)
KS_OWN_SEAM(carried_weight)
KS_OWN_SEAM(inventory_item_category)
KS_OWN_SEAM(get_inventory_item_type)
KS_OWN_SEAM(inventory_slot_marker)
KS_OWN_SEAM(can_swap_inventory_slots)
KS_OWN_SEAM(draw_inventory_slot)
KS_OWN_SEAM(draw_weapon_capacity)
KS_OWN_SEAM(draw_equipped_weapon)
KS_OWN_SEAM(swap_inventory_slots)
KS_OWN_SEAM(transfer_selected_item)
KS_OWN_SEAM(unequip_inventory_item)
KS_OWN_SEAM(equip_inventory_item)
KS_OWN_SEAM(select_inventory_slot)
KS_OWN_SEAM(highlight_inventory_slot)
KS_OWN_SEAM(draw_item_icon)
KS_OWN_SEAM(draw_character_inventory)
KS_OWN_SEAM(draw_character_skills)
KS_OWN_SEAM(draw_inventory_action)
KS_OWN_SEAM(highlight_inventory_action)
KS_OWN_SEAM(unhighlight_inventory_action)

#undef KS_OWN_SEAM

}  // namespace ks1
