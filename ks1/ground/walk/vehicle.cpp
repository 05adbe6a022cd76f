/*
 * Shows the vehicle menu and carries out the choice: reporting the condition as a word, or getting
 * the party out. Leaving works on the cell ahead of the leader, asks two terrain routines about
 * it, and changes game state only once both agree. The refusals return before anything but the
 * message is touched.
 */
#include "ks1/ground/walk/vehicle.h"

#include <string>

#include "ks1/display/text.h"
#include "ks1/ground/menus/ground_menu.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/state_world.h"
#include "ks1/ground/walk/area.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/ground/walk/order.h"
#include "ks1/machine/memory_access.h"

namespace ks1::vehicle {

namespace {

// Values present_menu returns for the two entries.
constexpr std::uint16_t kLeave = 0;
constexpr std::uint16_t kCondition = 1;

void say(GroundGame& game, std::string_view text) {
    render::show_host_text(game, engine::bytes_of(text));
}

void tell_condition(GroundGame& game) {
    if (state::peek_ds(game, kRented, 1) == 0) {
        say(game, "You have not rented a vehicle on this world.");
        return;
    }
    const auto c = static_cast<std::uint8_t>(state::peek_ds(game, walk::kCondition, 1));
    say(game, "Your vehicle is in " + std::string(condition_word(c)) + " shape.");
}

void leave_vehicle(GroundGame& game) {
    if (state::peek_ds(game, walk::kVehicle, 1) == 0) {
        say(game, "You are not in a vehicle.");
        return;
    }
    const walk::LeaderCell ahead = walk::leader_cell(game);
    const state::FarPtr cell = ahead.far();
    // The cell's second byte divided by 20 gives the kind that both terrain routines take: 47
    // gives 2, and 255 gives 12. The cast keeps the offset within its segment.
    const std::uint32_t t =
        state::peek(game, cell.segment, static_cast<std::uint16_t>(cell.offset + 1), 1) / 20;
    // Both questions share this one context and its budget.
    walk::WalkCall call = walk::top_level(game);
    const std::uint32_t by_vehicle =
        walk::call_routine_wide(call, "vehicle_terrain", {cell.offset, cell.segment, t});
    const std::uint32_t on_foot =
        walk::call_routine_wide(call, "foot_terrain", {cell.offset, cell.segment, t});
    // One zero is enough to refuse: the cell must suit the vehicle and a walker alike.
    if (by_vehicle == 0 || on_foot == 0) {
        say(game, "You can't park your vehicle here.");
        return;
    }
    // The row and column are read before set_position below, so the cell marked is the one the
    // party is leaving, not the one ahead.
    state::mark_cell_visited(game, static_cast<std::uint16_t>(state::peek_ds(game, walk::kRow, 2)),
                             static_cast<std::uint16_t>(state::peek_ds(game, walk::kCol, 2)));
    state::poke_ds_word(game, walk::kViewRebuild, 0xFFFF);
    state::poke_ds_byte(game, walk::kVehicle, 0);
    walk::set_position(game, ahead.row, ahead.column);
    if (game.mode != kModeHeadless) say(game, "You leave the vehicle.");
}

}  // namespace

// Tests run from the top down, so each needs only its lower bound: 70 is good, 69 fair, 49 poor
// and 19 pitiful. Perfect needs exactly 100.
std::string_view condition_word(std::uint8_t condition) {
    if (condition == 100) return "perfect";
    if (condition >= 70) return "good";
    if (condition >= 50) return "fair";
    if (condition >= 20) return "poor";
    return "pitiful";
}

void vehicle_menu(GroundGame& game) {
    const std::uint16_t r =
        menu::present_menu(game, kVehicleMenu, kDataSegment, 0, 0, menu::ground_handler());
    // Any other menu result does nothing.
    if (r == kCondition)
        tell_condition(game);
    else if (r == kLeave)
        leave_vehicle(game);
}

}  // namespace ks1::vehicle
