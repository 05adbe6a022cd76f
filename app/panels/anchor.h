#pragma once

// Where the panels' views centre: the map point of a unit of the scene and the viewport's
// pointer anchor.

#include <cstdint>
#include <optional>
#include <utility>

#include "app/panels/game_view.h"
#include "ks1/ui/scene.h"

namespace app::panels {

// A map point in cells: (row, column).
using MapPoint = std::pair<float, float>;

// The middle of the cell a unit stands on: an NPC by number (1 and up, its record's position
// not zero), a party member by slot (0..4: the group's position, or with the party broken up
// the member's walker position while it is present). None otherwise.
std::optional<MapPoint> unit_point(const ks1::scene::Scene& scene, const UnitRef& unit);

// Where the initiative order points for a figure: an NPC by number or a party member by slot.
inline std::optional<MapPoint> figure_point(const ks1::scene::Scene& scene, bool npc,
                                            std::uint8_t index) {
    return unit_point(scene, UnitRef{static_cast<std::uint8_t>(npc ? 1 : 0), index});
}

}  // namespace app::panels

namespace app::viewport {

// The map point the free view centres on: the camera target's, else the view's pointer anchor
// cut to -32768..32767, a value that is not finite standing for the middle of the 1990 window.
panels::MapPoint pointer_anchor(const ks1::scene::Scene& scene, const panels::GameView& view);

}  // namespace app::viewport
