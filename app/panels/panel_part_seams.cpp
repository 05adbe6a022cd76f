#include "app/panels/panel_part_seams.h"

namespace app::tooltip {

std::optional<Placement> placement(const panels::PanelRegistry& /*registry*/,
                                   const ks1::scene::Scene& /*scene*/,
                                   const panels::GameView& /*view*/) {
    return std::nullopt;
}

}  // namespace app::tooltip

namespace app::combat_log {

std::vector<std::string> key_help(const ks1::scene::Scene& /*scene*/,
                                  const panels::GameView& /*view*/, std::uint32_t /*width*/) {
    return {};
}

}  // namespace app::combat_log

namespace app::choices {

std::vector<Button> bottom_buttons(const engine::play::Decision& /*decision*/,
                                   std::uint32_t /*width*/, std::uint32_t /*height*/) {
    return {};
}

}  // namespace app::choices
