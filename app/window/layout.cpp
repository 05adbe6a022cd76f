/*
 * Moves a playback entry into the app and keeps panel geometry in step with the window sizes.
 * install_scene compares the entry with the scene still held in app.ui_scene, lets
 * update_view_from_scene adjust the view and the combat log, and only then overwrites the old
 * scene, applies the collected commands and asks for a redraw. Sizing is a separate path:
 * refresh_layout places the panel windows first, and docks panels only when there is a main window
 * and a scene.
 */
#include "app/window/layout.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>

#include "app/panels/anchor.h"
#include "app/panels/combat_controls.h"
#include "app/panels/layout.h"
#include "app/window/commands.h"
#include "app/window/frame_render.h"
#include "app/window/host.h"
#include "app/window/routing.h"

namespace app::window {

using ks1::scene::Scene;
using ks1::scene::ScreenKind;

namespace {

// Points at the registry's own entry, so writes through it change the registry; null when no entry
// has the name.
panels::PanelEntry* entry_named(WindowApp& app, const std::string& name) {
    const auto it = std::ranges::find(app.registry.entries, name, &panels::PanelEntry::name);
    return it == app.registry.entries.end() ? nullptr : &*it;
}

// A missing previous scene, or one without a level, also counts as a change.
bool new_level(const Scene& scene, const Scene* previous) {
    if (!previous) return true;
    return previous->level_ids != scene.level_ids || previous->level != scene.level ||
           previous->level_flag != scene.level_flag || previous->no_level();
}

void take_messages(combat_log::CombatLog& log, const Scene& scene) {
    const std::uint32_t count = scene.message_count;
    if (log.taken && count >= *log.taken) {
        // The counter can advance further than the scene has lines: with 10 taken, a count of 13
        // and two messages, both are pushed and the third is not available.
        const std::size_t fresh = std::min<std::size_t>(count - *log.taken, scene.messages.size());
        for (auto it = scene.messages.end() - static_cast<std::ptrdiff_t>(fresh);
             it != scene.messages.end(); ++it)
            combat_log::push_entry(log, combat_log::text_entry(*it));
    } else {
        // A counter below the taken one means the log no longer continues, so it is rebuilt from
        // the history, or from the current messages when there is none.
        if (log.taken) log.entries.clear();
        const auto& lines = scene.message_history.empty() ? scene.messages : scene.message_history;
        for (const std::string& line : lines)
            combat_log::push_entry(log, combat_log::text_entry(line));
    }
    log.taken = count;
}

}  // namespace

// For a 1000 x 700 window, a 320 x 200 panel and non-square pixels, the scale is min(3.125,
// 2.917), floored to 2 unless the look fills; the source becomes 500 x 291.
PanelWindowLayout panel_window_layout(std::uint32_t w, std::uint32_t h, std::uint32_t pw,
                                      std::uint32_t ph, const Look& look) {
    w = std::min(w, look::kMaxSide);
    h = std::min(h, look::kMaxSide);
    const double a = look.shape == Shape::Square ? 1.0 : 1.2;
    double s = std::min(static_cast<double>(w) / std::max<std::uint32_t>(pw, 1),
                        static_cast<double>(h) / (std::max<std::uint32_t>(ph, 1) * a));
    // Scales below 1 stay fractional, since flooring them would give 0.
    if (look.scale != Scale::Fill && s >= 1.0) s = std::floor(s);
    // A zero-sized window gives scale 0; this bound keeps the divisions below finite.
    s = std::max(s, 1.0 / 8192.0);
    const auto source = [](double v) {
        return static_cast<std::uint32_t>(std::clamp(std::floor(v), 1.0, double{look::kMaxSide}));
    };
    return {s, source(w / s), source(h / (a * s)), w, h};
}

void place_panel_windows(WindowApp& app) {
    for (const WindowApp::PanelWindow& pw : app.panel_windows) {
        panels::PanelEntry* entry = entry_named(app, pw.panel);
        if (!entry || !pw.window) continue;
        int w = 0, h = 0;
        SDL_GetWindowSize(pw.window, &w, &h);
        const PanelWindowLayout l = panel_window_layout(
            clamp_side(w), clamp_side(h), entry->size.first, entry->size.second, app.look);
        entry->placement = panels::InWindow{pw.id, l.source_width, l.source_height};
    }
}

void refresh_layout(WindowApp& app, std::uint32_t /*window_id*/) {
    place_panel_windows(app);
    if (!app.main_window || !app.ui_scene) return;
    const auto area = main_area(app).value_or(std::pair<std::uint32_t, std::uint32_t>{0, 0});
    const render::ScreenLayout screen =
        render::screen_layout(area.first, area.second, app.look, app.ui_scene);
    layout::dock_panels(app.registry, *app.ui_scene, app.ui_state.view, screen.canvas_width,
                        screen.canvas_height);
    render::update_view_and_log_sizes(app.registry, app.ui_state.view);
}

void update_view_from_scene(WindowApp& app, const Scene& scene, const Scene* previous) {
    panels::GameView& view = app.ui_state.view;
    viewport::refresh_pointer_state(scene, previous, view);
    // Other screens leave the log and its taken count alone, so the next ground scene still picks
    // up what the counter gained meanwhile.
    if (scene.kind != ScreenKind::Ground) return;
    if (new_level(scene, previous)) {
        // A new level starts the anchor in the middle of the game's own window; the view
        // corner is kept as signed 16-bit half cells.
        const auto top = static_cast<std::int16_t>(scene.view_top);
        const auto left = static_cast<std::int16_t>(scene.view_left);
        // A top of 10 gives 8.5, while 65535 reads as -1 and gives 3.0.
        view.anchor = {static_cast<float>(top / 2.0 + 3.5), static_cast<float>(left / 2.0 + 6.0)};
        app.ui_state.hover_mode = 3;
    }
    view.anchor = viewport::pointer_anchor(scene, view);
    // Counts only the step from no fight to a fight, and stops at 255 instead of wrapping.
    if (scene.fight && !(previous && previous->fight) && view.fights_begun < 255)
        ++view.fights_begun;
    combat_log::record_if_changed(view.combat_log, view.frame);
    take_messages(view.combat_log, scene);
}

void install_scene(WindowApp& app, replay::PlaybackEntry entry) {
    UiCommands resumed;
    {
        auto click = app.ui_state.view.pending_click.take();
        resumed = walk::resume_pending_click(*click, entry.scene);
    }
    app.ui_state.view.frame = std::move(entry.frame);
    // Points into app.ui_scene, so it may be used only until the new scene is moved in below.
    const Scene* previous = app.ui_scene ? &*app.ui_scene : nullptr;
    update_view_from_scene(app, entry.scene, previous);
    if (previous && previous->kind != entry.scene.kind) {
        app.ui_state.capture.reset();
        app.ui_state.hover_panel.reset();
        app.faithful_pointer.buttons = 0;
        app.ui_state.hover_mode = 3;
        app.pointer_focus.reset();
    }
    app.last_entry_new_step = entry.new_step;
    app.last_entry_step = entry.scene.step;
    app.last_entry_progress = 0;
    if (!entry.scene.selection) {
        app.selection.reset();
        app.menu_source_panel.reset();
    } else if (!app.selection) {
        // The pointer's position is used only while it is over the game; otherwise the selection
        // starts at 0, 0.
        const FaithfulPointer& p = app.faithful_pointer;
        app.selection = viewport::Selection{*entry.scene.selection, p.over ? p.x : std::int16_t{0},
                                            p.over ? p.y : std::int16_t{0}};
    }
    UiCommands hover = panels::sync_combat_hover(entry.scene, app.ui_state.view);
    app.ui_scene = std::move(entry.scene);
    // Both command sets were worked out from the entry before the move, but run once app.ui_scene
    // holds the new scene.
    if (!resumed.empty()) apply_ui_commands(app, std::move(resumed));
    if (!hover.empty()) apply_ui_commands(app, std::move(hover));
    redraw_all(app);
}

}  // namespace app::window
