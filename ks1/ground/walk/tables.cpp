/*
 * Fills a routine table with small adapters, each turning a list of 16-bit words into the typed
 * arguments of one game function. Core routines go into by_name, where call_routine runs them
 * under the budget; services go into a separate map that call_routine_wide reads without spending
 * budget. An adapter reads its words through arg, converts signs and widths where the target needs
 * it, and hands back a number: 0 or 1 for a yes-or-no answer, and a constant where the target has
 * no result to pass on.
 */
#include "ks1/ground/walk/tables.h"

#include "ks1/display/pages.h"
#include "ks1/ground/combat/classic.h"
#include "ks1/ground/combat/npc_turn.h"
#include "ks1/ground/menus/ground_menu.h"
#include "ks1/ground/render/main_screen.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/walk/area.h"
#include "ks1/ground/walk/atmosphere.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/npcs.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/ground/walk/order.h"
#include "ks1/ground/walk/party_alive.h"
#include "ks1/ground/walk/police.h"
#include "ks1/ground/walk/services.h"

namespace ks1::walk {

namespace {

using Args = std::span<const std::uint16_t>;

}  // namespace

// Assigning through by_name replaces an entry already held under the same name, so the order of
// registration decides which routine wins.
void add_core_routines(RoutineTable& table) {
    auto& r = table.by_name;
    // Argument words are unsigned, so a step of -1 arrives as 0xFFFF; the cast turns it back into
    // -1, where plain widening would give 65535.
    const auto s16 = [](std::uint16_t v) { return static_cast<std::int16_t>(v); };
    r["move_party"] = [s16](WalkCall& call, Args a) {
        return move_party(call, s16(arg(a, 0)), s16(arg(a, 1)), arg(a, 2));
    };
    r["try_move"] = [s16](WalkCall& call, Args a) -> std::uint32_t {
        return try_move(call, s16(arg(a, 0)), s16(arg(a, 1))) ? 1 : 0;
    };
    r["npc_can_step"] = [s16](WalkCall& call, Args a) -> std::uint32_t {
        return npc_can_step(call, s16(arg(a, 0)), s16(arg(a, 1)), arg(a, 2), arg(a, 3)) ? 1 : 0;
    };
    // The third word is read as signed here but handed on unsigned by vehicle_terrain below, so
    // 0xFFFF goes out as -1 from this adapter and unchanged from the other.
    r["foot_terrain"] = [s16](WalkCall& call, Args a) -> std::uint32_t {
        return foot_terrain(call.game, arg(a, 0), arg(a, 1), s16(arg(a, 2))) ? 1 : 0;
    };
    r["resolve_event"] = [](WalkCall& call, Args) {
        resolve_event(call);
        return 0u;
    };
    r["vehicle_terrain"] = [](WalkCall& call, Args a) -> std::uint32_t {
        return vehicle_terrain(call.game, arg(a, 0), arg(a, 1), arg(a, 2)) ? 1 : 0;
    };
    r["release_cell"] = [](WalkCall& call, Args a) {
        release_cell(call.game, arg(a, 0), arg(a, 1));
        return 0u;
    };
    r["set_cell_flags"] = [](WalkCall& call, Args a) {
        set_cell_flags(call.game, arg(a, 0), arg(a, 1), arg(a, 2));
        return 0u;
    };
    r["sync_leader_pos"] = [](WalkCall& call, Args) {
        sync_leader_pos(call);
        return 0u;
    };
    r["play_pending_sounds"] = [](WalkCall& call, Args) {
        play_pending_sounds(call);
        return 0u;
    };
    // These calls add to the same table; the core names not assigned above, such as npc_tick and
    // party_order, have no entry from this function itself.
    add_npc_routines(table);
    add_order_routines(table);
    add_atmosphere_routines(table);
}

void add_services(RoutineTable& table) {
    // Runs first, so an entry assigned below replaces a host service of the same name.
    add_host_services(table);
    auto& s = table.services;
    // The far pointer goes back as one 32-bit number, which a service can return whole; the 16-bit
    // limit applies to arguments, not to results.
    s["item_ptr"] = [](WalkCall& call, Args a) {
        return far_value(item_ptr(call.game, arg(a, 0), arg(a, 1)));
    };
    s["item_def"] = [](WalkCall& call, Args a) {
        return far_value(slot_item_record(call.game, arg(a, 0), arg(a, 1)));
    };
    // Only the low byte of the word selects the key: 0x0103 and 0x0003 both ask for 3.
    s["door_key"] = [](WalkCall& call, Args a) {
        return far_value(door_key(call.game, arg(a, 0) & 0xFF));
    };

    // The classic combat and the NPC redraw.
    s["redraw"] = [](WalkCall& call, Args) {
        npc_turn::redraw(call.game);
        return 0u;
    };
    // The target gets the whole call, so routines it runs by name can draw on the caller's
    // remaining budget. hit_npc below gets only the game and has no access to that budget.
    s["damage"] = [](WalkCall& call, Args a) -> std::uint32_t {
        return combat::take_hit(call, arg(a, 0), arg(a, 1), arg(a, 2));
    };
    s["hit_npc"] = [](WalkCall& call, Args a) -> std::uint32_t {
        return combat::hit_npc(call.game, arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
    };
    s["npc_dies"] = [](WalkCall& call, Args a) {
        combat::npc_dies(call, arg(a, 0), arg(a, 1));
        return 0u;
    };
    s["char_dies"] = [](WalkCall& call, Args a) {
        combat::char_dies(call, arg(a, 0));
        return 0u;
    };
    s["party_fire"] = [](WalkCall& call, Args a) -> std::uint32_t {
        return combat::party_fire(call, arg(a, 0));
    };
    s["monster_attack"] = [](WalkCall& call, Args a) -> std::uint32_t {
        return combat::monster_attack(call, arg(a, 0), arg(a, 1), arg(a, 2));
    };
    s["tick_party"] = [](WalkCall& call, Args a) {
        combat::tick_party(call, arg(a, 0), arg(a, 1));
        return 0u;
    };
    // The result is a constant 1 and tells the caller nothing about failure; a false from
    // enter_area is dealt with here by fatal_world_load.
    s["event_at"] = [](WalkCall& call, Args a) {
        if (!enter_area(call, arg(a, 0), arg(a, 1), arg(a, 2))) fatal_world_load(call.game);
        return 1u;
    };
    s["enter_world"] = [](WalkCall& call, Args a) {
        go_to_area(call, arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return 0u;
    };
    s["world_event"] = [](WalkCall& call, Args) {
        world_event(call);
        return 0u;
    };
    s["check_deaths"] = [](WalkCall& call, Args) {
        check_deaths(call);
        return 0u;
    };
    s["shake_screen"] = [](WalkCall& call, Args a) {
        shake_screen(call, arg(a, 0), arg(a, 1));
        return 0u;
    };
    // The lambda promises a result but has no return statement, so it depends on game_over not
    // coming back; control running off the end would be undefined behaviour.
    s["game_over"] = [](WalkCall& call, Args a) -> std::uint32_t {
        game_over(call, state::FarPtr{arg(a, 0), arg(a, 1)});
    };
    s["show_message"] = [](WalkCall& call, Args a) {
        render::show_far_message(call.game, arg(a, 0), arg(a, 1));
        return 0u;
    };
    // The word acts as a flag: 0 is false, and 1, 2 or 0xFFFF are equally true.
    s["dismiss_message"] = [](WalkCall& call, Args a) {
        render::dismiss_message(call.game, arg(a, 0) != 0);
        return 0u;
    };
    s["status_panel"] = [](WalkCall& call, Args) {
        render::show_top_strip(call.game);
        return 0u;
    };
    s["walker_panel"] = [](WalkCall& call, Args a) {
        render::redraw_member_panel(call.game, arg(a, 0) != 0, arg(a, 1) != 0);
        return 0u;
    };
    // The key differs from the effect: what runs is a palette register write, with the second word
    // cut to its low byte, so 0x0107 is passed as 7.
    s["select_panel"] = [](WalkCall& call, Args a) {
        boot::set_palette_register(call.game, arg(a, 0), static_cast<std::uint8_t>(arg(a, 1)));
        return 0u;
    };
    // Reached by this name, the service sets a palette entry and ignores its arguments.
    s["redraw_party"] = [](WalkCall& call, Args) {
        boot::set_palette_entry(call.game);
        return 0u;
    };
    s["air_panel"] = [](WalkCall& call, Args a) {
        render::redraw_gauges(call.game, arg(a, 0) != 0);
        return 0u;
    };
    // Uses eight words, the full number call_routine_wide passes on; a ninth parameter would read
    // as 0. Words 4 and 5 are cut to bytes, and the chosen result returns to the caller unchanged.
    s["weapon_menu"] = [](WalkCall& call, Args a) -> std::uint32_t {
        return menu::choose_rect(call.game, arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3),
                                 static_cast<std::uint8_t>(arg(a, 4)),
                                 static_cast<std::uint8_t>(arg(a, 5)), arg(a, 6), arg(a, 7));
    };
    s["police_check"] = [](WalkCall& call, Args) -> std::uint32_t {
        return police_check(call.game);
    };
    s["police_encounter"] = [](WalkCall& call, Args) {
        police_encounter(call.game);
        return 0u;
    };
}

}  // namespace ks1::walk
