/*
 * Reads and records the user's host for a panel as name and host pairs in the view's
 * host_overrides. set_panel_host makes all its checks before its first write, so a refusal leaves
 * the list, the capture and the placement as they were.
 */
#include "app/window/panel_hosts.h"

#include <algorithm>
#include <variant>

#include "app/window/host.h"

namespace app::layout {

PanelHost host_override(const window::WindowApp& app, std::string_view name) {
    for (const auto& [panel, host] : app.ui_state.view.host_overrides)
        if (panel == name) return host;
    return PanelHost::Docked;
}

bool set_panel_host(window::WindowApp& app, std::string_view name, PanelHost host) {
    auto& entries = app.registry.entries;
    const auto entry = std::ranges::find(entries, name, &panels::PanelEntry::name);
    if (entry == entries.end()) return false;
    if (host == PanelHost::Hidden && !entry->may_hide) return false;
    if (host == PanelHost::Window && !entry->may_window) return false;
    auto& overrides = app.ui_state.view.host_overrides;
    const auto record = std::ranges::find(
        overrides, name, [](const auto& r) -> std::string_view { return r.first; });
    // An existing record is overwritten, which keeps one record per panel; host_override returns
    // the first match and would miss a later one.
    if (record != overrides.end())
        record->second = host;
    else
        overrides.emplace_back(std::string(name), host);
    // A capture held by another panel is left alone.
    if (app.ui_state.capture && app.ui_state.capture->panel == name) app.ui_state.capture.reset();
    // Docked or hidden, the panel stands on the whole game area until the next layout places it.
    if (host != PanelHost::Window) entry->placement = panels::Docked{};
    return true;
}

}  // namespace app::layout
