/*
 * Hands a panel's pointer commands back unchanged: the list is taken by value and returned, and no
 * other argument is read.
 */
#include "app/panels/panel_part_seams.h"

namespace app::panels {

window::UiCommands route_panel_pointer(std::string_view /*name*/,
                                       const ks1::scene::Scene& /*scene*/, GameView& /*view*/,
                                       const window::PointerEvent& /*event*/, std::int32_t /*x*/,
                                       std::int32_t /*y*/, window::UiCommands commands) {
    return commands;
}

}  // namespace app::panels
