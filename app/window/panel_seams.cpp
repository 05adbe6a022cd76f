#include "app/window/panel_seams.h"

namespace app::panels {

bool same_target(const ViewTarget& x, const ViewTarget& y) {
    if (x.kind != y.kind) return false;
    switch (x.kind) {
        case 0:
            return x.a == y.a && x.b == y.b;
        case 1:
            return x.sub == y.sub && (x.a & 0xFF) == (y.a & 0xFF);
        case 4:
            return true;
        default:
            return x.sub == y.sub;
    }
}

window::UiCommands sync_combat_hover(const ks1::scene::Scene& /*scene*/, GameView& /*view*/) {
    return {};
}

}  // namespace app::panels

namespace app::ovrel {

void page_command(window::WindowApp& /*app*/, const window::ui::PageCommand& /*command*/) {}

}  // namespace app::ovrel
