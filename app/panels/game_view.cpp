#include "app/panels/game_view.h"

#include "app/window/host.h"
#include "engine/core/panic.h"

namespace app::panels {

GameView apply_update(const window::WindowApp& app) {
    if (app.ui_state.view.pending_click.taken())
        engine::panic("panels: a frame is drawn while the remembered pointer action is in use");
    GameView snapshot = app.ui_state.view;
    // The grip shows on the movable panel under the pointer, and on the panel being dragged;
    // the dock marker while the drag is over the main window, where a drop docks the panel.
    const window::UiState& ui = app.ui_state;
    snapshot.grip_panel = ui.drag ? std::optional<std::string>(ui.drag->panel) : ui.hover_panel;
    snapshot.drag_panel = ui.drag ? ui.drag->drop_target : std::nullopt;
    if (app.page_services)
        snapshot.journal =
            std::shared_ptr<const journal::Journal>(app.page_services, &app.page_services->journal);
    return snapshot;
}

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

}  // namespace app::panels
