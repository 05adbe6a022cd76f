#include "app/panels/game_view.h"

#include "app/window/host.h"
#include "engine/core/panic.h"

namespace app::panels {

GameView apply_update(const window::WindowApp& app) {
    if (app.ui_state.view.pending_click.taken())
        engine::panic("panels: a frame is drawn while the remembered pointer action is in use");
    return app.ui_state.view;
}

}  // namespace app::panels
