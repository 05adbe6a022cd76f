#pragma once

// Walking by mouse during a party fight: a click tracker that tells a click from a drag, a
// click on a cell turned into a walk order (for a door, the walk to its nearest open neighbour
// and the direction key that steps in), the remembered door step finished once the party has
// arrived and turned, and Esc opening the action menu on the party's own cell.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/panels/game_view.h"
#include "app/window/commands.h"
#include "app/window/pointer_event.h"
#include "ks1/ui/scene.h"

namespace app::walk {

using Cell = std::pair<std::int16_t, std::int16_t>;  // (row, column)

// The direction a key word gives: key word - 0x148, taken unsigned, into the table; 7 beyond.
std::int16_t key_direction(std::uint16_t key);

// Feeds one event to the tracker; true when it completes a click (press and release on the
// same cell, moved less than 6 pixels each way and at most 35 squared).
bool track_click(ClickTracker& tracker, const window::PointerEvent& event, std::int32_t x,
                 std::int32_t y, std::optional<Cell> cell);

// A click on a map cell: a walk order, or for a door the walk to its neighbour or the key that
// steps in.
window::UiCommands click_cell(PendingClick& click, const ks1::scene::Scene& scene, std::int16_t row,
                              std::int16_t col);

// The key press into the door; remembers the step when the party must turn first.
window::UiCommands step_key(PendingClick& click, const ks1::scene::Scene& scene,
                            std::int16_t door_row, std::int16_t door_col, std::uint16_t key);

// Moves the remembered walk on after a new scene; its commands.
window::UiCommands resume_pending_click(PendingClick& click, const ks1::scene::Scene& scene);

// At a decision: the remembered door key once more when the party now faces the door.
window::UiCommands replay_door_key(PendingClick& click, const ks1::scene::Scene& scene);

// Esc during a fight with no action menu open; none: the key goes on to the game.
std::optional<window::UiCommands> escape_order(PendingClick& click, const ks1::scene::Scene& scene,
                                               std::int32_t x, std::int32_t y);

// Whether a secondary release or an Esc concerns walking, so that the window keeps it.
bool press_walks(const window::PointerEvent& event, const ks1::scene::Scene& scene,
                 const panels::GameView& view, std::span<const window::UiCommand> queue);

// The open cells around a door, nearest to the party's cell first.
std::vector<Cell> door_neighbours(Cell door, Cell party, const ks1::scene::Scene& scene);

// The party's cell: the group position halved toward zero.
Cell party_cell(const ks1::scene::Scene& scene);

}  // namespace app::walk

namespace app::scene {

// Whether a route from `first` to `second` may pass `cell`: `second` always, `first` never.
bool route_cell_open(walk::Cell first, walk::Cell second, const ks1::scene::Scene& scene,
                     walk::Cell cell);

}  // namespace app::scene
