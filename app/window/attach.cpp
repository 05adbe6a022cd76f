/*
 * Brings saved settings and game files into an open window. Attaching files replaces the whole
 * panel registry, so the saved layout is applied again before the window's layout is refreshed.
 */
#include "app/window/attach.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/look/settings.h"
#include "app/start/gamefiles_listing.h"
#include "app/window/layout.h"
#include "app/window/title.h"

namespace app::window {

void apply_saved_layout(WindowApp& app) {
    settings::apply_layout(app.look.layout, app.registry, app.ui_state.view);
    for (panels::PanelEntry& entry : app.registry.entries) {
        const auto c = app.look.layout.components.find(entry.name);
        if (c == app.look.layout.components.end() || !c->second.size) continue;
        const auto [w, h] = *c->second.size;
        // The minimum is applied last and so wins over the upper limit. A saved width of 9000
        // becomes 8192, and a width of 10 with a minimum of 200 becomes 200.
        entry.size = {std::max(entry.min_size.first, std::min(w, look::kMaxSide)),
                      std::max(entry.min_size.second, std::min(h, look::kMaxSide))};
    }
}

void attach_gamefiles(WindowHost& host, const std::filesystem::path& folder) {
    WindowApp& app = host.app;
    if (app.faithful) return;
    const main::GameFileListing listing = main::list_gamefiles(folder);
    app.panel_assets = std::make_shared<const assets::PanelAssets>(assets::load_files(
        [&listing](std::string_view name) { return main::read_listed_bytes(listing, name); }));
    app.registry = panels::build_registry(app.panel_assets);
    apply_saved_layout(app);
    refresh_layout(app, app.main_window_id);
    app.gamefiles_attached = true;
    request_redraw(app);
}

void set_title(WindowApp& app, std::string_view detail) {
    WindowTitle title{app.title, app.main_window};
    window::set_title(title, detail);
    // The new text goes back into the app, so its record agrees with the title just set.
    app.title = std::move(title.text);
}

}  // namespace app::window
