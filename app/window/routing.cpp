#include "app/window/routing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "app/window/host.h"
#include "app/window/render_seam.h"
#include "app/window/routing_seam.h"
#include "engine/core/panic.h"

namespace app::window {

namespace {

const char* button_name(PointerButton b) {
    switch (b) {
        case PointerButton::Left:
            return "Left";
        case PointerButton::Right:
            return "Right";
        case PointerButton::Middle:
            return "Middle";
    }
    return "Left";
}

std::optional<PointerButton> button_of(std::uint8_t sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT:
            return PointerButton::Left;
        case SDL_BUTTON_RIGHT:
            return PointerButton::Right;
        case SDL_BUTTON_MIDDLE:
            return PointerButton::Middle;
        default:
            return std::nullopt;
    }
}

bool is_button(const PointerEvent& e, PointerKind kind, PointerButton button) {
    return e.kind == kind && e.button == button;
}

const panels::PanelEntry* entry_named(const WindowApp& app, const std::string& name) {
    for (const panels::PanelEntry& e : app.registry.entries)
        if (e.name == name) return &e;
    return nullptr;
}

// The rectangle of a shown panel: docked, or its own window's whole source size.
std::optional<panels::PanelRect> rect_of(const panels::PanelEntry& e) {
    if (e.hidden) return std::nullopt;
    if (const auto* d = std::get_if<panels::Docked>(&e.placement)) return d->rect;
    if (const auto* w = std::get_if<panels::InWindow>(&e.placement))
        return panels::PanelRect{0, 0, w->width, w->height};
    return std::nullopt;
}

bool modal_held(const WindowApp& app) {
    return app.held_decision && app.held_decision->kind < 6;
}

void trace(const WindowApp& app, const PointerEvent& event, const std::optional<PanelHit>& hit,
           bool skipped) {
    if (!std::getenv("KS_POINTER_TRACE")) return;
    std::string line = "pointer_event: " + to_text(event) + " target=";
    line += hit ? hit->panel + " " + std::to_string(hit->x) + " " + std::to_string(hit->y) : "none";
    line += std::string(" modal=") + (modal_held(app) ? "true" : "false");
    line += std::string(" skip=") + (skipped ? "true" : "false");
    line += " capture=" + (app.ui_state.capture ? app.ui_state.capture->panel : "none") + "\n";
    if (std::fwrite(line.data(), 1, line.size(), stderr) != line.size())
        engine::fatal(1, "pointer trace: standard error cannot be written");
}

// The panels that a held menu, list or prompt leaves reachable.
bool modal_reachable(std::string_view panel) {
    for (const std::string_view p : {"Buy", "Ovrel", "Cargo", "Choices", "Continue", "Text input"})
        if (p == panel) return true;
    return false;
}

void release_capture(WindowApp& app) {
    app.ui_state.capture.reset();
}

}  // namespace

void redraw_all(WindowApp& app) {
    app.redraw_wanted = true;
    request_redraw(app);
}

std::string to_text(const PointerEvent& e) {
    switch (e.kind) {
        case PointerKind::Move:
            return "Move";
        case PointerKind::Down:
            return std::string("Down(") + button_name(e.button) + ")";
        case PointerKind::Up:
            return std::string("Up(") + button_name(e.button) + ")";
        case PointerKind::DoubleClick:
            return std::string("DoubleClick(") + button_name(e.button) + ")";
        case PointerKind::Wheel:
            return "Wheel(" + std::to_string(e.amount) + ")";
        case PointerKind::Key:
            return "Key(" + std::to_string(e.key) + ")";
    }
    return "Move";
}

std::optional<std::int32_t> wheel_steps(double d) {
    if (!std::isfinite(d) || d == 0) return std::nullopt;
    double steps = std::trunc(d);
    if (std::abs(d) < 1) steps = d > 0 ? 1 : -1;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(steps, lo, hi));
}

std::optional<GridArea> layout_for_window(const WindowApp& app, std::uint32_t window_id) {
    if (!app.main_window || window_id != app.main_window_id) return std::nullopt;
    int w = 0, h = 0;
    SDL_GetWindowSize(app.main_window, &w, &h);
    h -= bar_height(app);
    const auto side = [](int v) { return static_cast<std::uint64_t>(std::clamp(v, 0, 8192)); };
    const ScreenRect s = render::screen_layout(side(w), side(h), app.look, app.ui_scene).screen;
    return GridArea{static_cast<std::uint32_t>(s.x),
                    static_cast<std::uint32_t>(s.y),
                    static_cast<std::uint32_t>(s.w),
                    static_cast<std::uint32_t>(s.h),
                    320,
                    200};
}

void refresh_frame(WindowApp& /*app*/, std::uint32_t /*window_id*/) {
    // No panel has a window of its own and the docked layout keeps its placements: there is
    // nothing to recompute yet.
}

bool finish_playback(WindowApp& /*app*/) {
    return false;
}

std::optional<PanelHit> hit_test(const WindowApp& app, std::uint32_t window_id,
                                 bool honour_capture) {
    if (!app.ui_scene || !app.main_pointer) return std::nullopt;
    const auto area = layout_for_window(app, window_id);
    if (!area) return std::nullopt;
    const auto [px, py] = *app.main_pointer;
    if (!std::isfinite(px) || !std::isfinite(py) || px < area->x0 || py < area->y0 ||
        px >= static_cast<double>(area->x0) + area->width ||
        py >= static_cast<double>(area->y0) + area->height)
        return std::nullopt;
    const auto ix = static_cast<std::uint32_t>(px), iy = static_cast<std::uint32_t>(py);
    std::string panel;
    const auto& capture = app.ui_state.capture;
    if (honour_capture && capture) {
        panel = capture->panel;
    } else {
        const auto hit = panel_at(app.registry, *app.ui_scene, false, window_id, ix, iy, *area);
        if (!hit) return std::nullopt;
        panel = hit->panel;
    }
    const panels::PanelEntry* entry = entry_named(app, panel);
    if (!entry) return std::nullopt;
    std::optional<panels::PanelRect> rect = rect_of(*entry);
    if (capture && capture->panel == panel && capture->rect) rect = capture->rect;
    if (!rect) return std::nullopt;
    // The image point back into the panel's grid units.
    const double ux = (px - area->x0) * 320.0 / std::max<std::uint32_t>(area->width, 1);
    const double uy = (py - area->y0) * 200.0 / std::max<std::uint32_t>(area->height, 1);
    const auto x = static_cast<std::int64_t>(std::floor(ux)) - rect->x;
    const auto y = static_cast<std::int64_t>(std::floor(uy)) - rect->y;
    return PanelHit{panel, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

void deliver_pointer(WindowApp& app, const std::string& panel, const PointerEvent& /*event*/,
                     std::int32_t x, std::int32_t y) {
    if (!app.ui_scene && panel != "Ovrel") return;
    // The panels' own handling comes with their views; the focus is theirs to keep.
    app.pointer_focus = WindowApp::Focus{panel, x, y};
}

void route_pointer(WindowApp& app, std::uint32_t window_id, const PointerEvent& event) {
    refresh_frame(app, window_id);
    UiState& ui = app.ui_state;
    const bool right = (event.kind == PointerKind::Down || event.kind == PointerKind::Up) &&
                       event.button == PointerButton::Right;
    if (right && app.ui_scene) {
        const auto hit = hit_test(app, window_id, ui.capture.has_value());
        if (!hit) return;
        const auto kind = app.ui_scene->kind;
        const bool portrait_row = hit->x >= 6 && hit->x <= 205 && hit->y < 50;
        const bool taken =
            (hit->panel == "Viewport" && kind == ks1::scene::ScreenKind::Ground) ||
            (hit->panel == "Party strip" && portrait_row) ||
            (hit->panel == "Picture" && kind == ks1::scene::ScreenKind::Record && portrait_row);
        if (!taken) return;
    }
    const bool skipped =
        is_button(event, PointerKind::Up, PointerButton::Left) && finish_playback(app);
    const std::optional<std::string> previous_hover = ui.hover_panel;
    const auto hit = hit_test(app, window_id, ui.capture.has_value());
    trace(app, event, hit, skipped);
    const auto capture_button = [&] { return static_cast<std::uint8_t>(event.button); };
    if (!hit) {
        ui.hover_panel.reset();
        app.pointer_focus.reset();
        if (event.kind == PointerKind::Up) {
            if (ui.capture && !skipped) {
                deliver_pointer(app, ui.capture->panel, event, -1, -1);
                app.pointer_focus.reset();
            }
            if (ui.capture && ui.capture->button == capture_button()) release_capture(app);
        }
    } else if (modal_held(app) && !modal_reachable(hit->panel)) {
        std::optional<std::string> target;
        std::int32_t tx = hit->x, ty = hit->y;
        if (hit->panel == "Party strip" || hit->panel == "Side panel" ||
            hit->panel == "Combat log" || hit->panel == "Picture") {
            target = hit->panel;
        } else if (app.held_decision->kind == engine::play::kAck) {
            target = "Picture";
            tx = 160;
            ty = 100;
        }
        if (target && !skipped && is_button(event, PointerKind::Up, PointerButton::Left))
            deliver_pointer(app, *target, event, tx, ty);
        release_capture(app);
        ui.hover_mode = 3;
        return;
    } else {
        const panels::PanelEntry* entry = entry_named(app, hit->panel);
        ui.hover_panel.reset();
        if (entry && entry->may_window) ui.hover_panel = hit->panel;
        if (event.kind == PointerKind::Down && !ui.capture) {
            ui.capture = UiState::Capture{hit->panel, capture_button(),
                                          entry ? rect_of(*entry) : std::nullopt};
        }
        if (!skipped) deliver_pointer(app, hit->panel, event, hit->x, hit->y);
        if (event.kind == PointerKind::Up && ui.capture && ui.capture->button == capture_button())
            release_capture(app);
    }
    if (ui.hover_panel != previous_hover) redraw_all(app);
}

void mouse_button_at(WindowApp& app, std::uint32_t window_id, std::uint8_t sdl_button, bool pressed,
                     Instant at) {
    const auto button = button_of(sdl_button);
    if (!button) return;
    const auto bit = static_cast<std::uint16_t>(1u << static_cast<unsigned>(*button));
    FaithfulPointer& fp = app.faithful_pointer;
    fp.buttons = pressed ? static_cast<std::uint16_t>(fp.buttons | bit)
                         : static_cast<std::uint16_t>(fp.buttons & ~bit);
    refresh_frame(app, window_id);
    route_pointer(app, window_id, {pressed ? PointerKind::Down : PointerKind::Up, *button});
    if (pressed) {
        if (const auto hit = hit_test(app, window_id, false)) {
            UiState::LastClick& last = app.ui_state.last_click;
            const auto b = static_cast<std::uint8_t>(*button);
            const bool twice =
                last.at && last.button == b && last.panel == hit->panel &&
                std::chrono::duration_cast<std::chrono::nanoseconds>(at - *last.at).count() <
                    kDoubleClickNs;
            if (twice) {
                deliver_pointer(app, hit->panel, {PointerKind::DoubleClick, *button}, hit->x,
                                hit->y);
                last = {};
            } else {
                last = {at, hit->panel, b, hit->x, hit->y};
            }
        }
    }
    if (const auto p = pointer_to_screen(app)) {
        fp.x = p->x;
        fp.y = p->y;
    }
}

// --- the window's handlers

void route_pointer_move(WindowApp& app, double /*x*/, double /*y*/) {
    if (!app.ui_scene) return;
    route_pointer(app, app.main_window_id, {PointerKind::Move});
}

void mouse_button(WindowApp& app, std::uint8_t button, bool pressed) {
    mouse_button_at(app, app.main_window_id, button, pressed, std::chrono::steady_clock::now());
}

void mouse_wheel(WindowApp& app, float /*lines_x*/, float lines_y) {
    if (const auto steps = wheel_steps(lines_y))
        route_pointer(app, app.main_window_id,
                      {PointerKind::Wheel, PointerButton::Left, 0, *steps});
}

void dispatch_button(WindowApp& app, std::uint8_t button, bool /*pressed*/) {
    // Before the first scene no panel is laid out: the press only asks for a redraw.
    if (!button_of(button)) return;
    redraw_all(app);
}

}  // namespace app::window
