/*
 * Takes mouse input for the main window and the panel windows to the panel it belongs to, and
 * passes the commands that panel returns on to the host. `mouse_button_at` handles panel drags and
 * double clicks around `route_pointer`, which finds the target with `hit_test`, calls the panel
 * through `deliver_pointer` and forwards the result. The shared state is in `UiState`: the capture
 * that ties a held button to a panel, the drag, the hovered panel and the last click. The stored
 * pointer position has to be up to date before these run, because they read it from the app and
 * not from the event.
 */
#include "app/window/routing.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "app/panels/pointer_routing.h"
#include "app/window/cursor.h"
#include "app/window/frame_render.h"
#include "app/window/host.h"
#include "app/window/idle.h"
#include "app/window/layout.h"
#include "app/window/panel_input.h"
#include "app/window/pointer.h"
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

// Other buttons, such as the side buttons of a mouse, give none, and the callers then ignore the
// event.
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

// The scene the pointer meets: the shown one; an empty one for the Ovrel page (`ovrel`),
// which takes the pointer before any scene shows; else none.
const ks1::scene::Scene* pointer_scene(const WindowApp& app, bool ovrel) {
    // Static, so that the returned pointer stays valid after the call.
    static const ks1::scene::Scene empty;
    if (app.ui_scene) return &*app.ui_scene;
    return ovrel ? &empty : nullptr;
}

// Only pending kinds 0 to 5 hold the other panels back; with a higher kind pending the pointer is
// routed as usual.
bool modal_held(const WindowApp& app) {
    return app.ui_state.view.pending && app.ui_state.view.pending->kind < 6;
}

void trace(const WindowApp& app, const PointerEvent& event, const std::optional<PanelHit>& hit,
           bool skipped) {
    // The line is written before the event is delivered, so it shows the capture as it was when
    // the event came in.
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

// Both records go together: `deliver_pointer` sets the focus from the view's pointer panel, so one
// left behind would name a panel the pointer has left.
void clear_focus(WindowApp& app) {
    app.pointer_focus.reset();
    app.ui_state.view.pointer_panel.reset();
}

// The panel window showing `panel`, or none.
const WindowApp::PanelWindow* window_of_panel(const WindowApp& app, std::string_view panel) {
    for (const WindowApp::PanelWindow& w : app.panel_windows)
        if (w.panel == panel) return &w;
    return nullptr;
}

const WindowApp::PanelWindow* panel_window(const WindowApp& app, std::uint32_t window_id) {
    for (const WindowApp::PanelWindow& w : app.panel_windows)
        if (w.id == window_id) return &w;
    return nullptr;
}

// The window a panel is drawn in: its own, the panel window that owns an overlay, or the main
// window.
std::uint32_t home_window(const WindowApp& app, const panels::PanelEntry& e) {
    if (const auto* w = std::get_if<panels::InWindow>(&e.placement))
        return static_cast<std::uint32_t>(w->window);
    if (e.owner) return static_cast<std::uint32_t>(*e.owner);
    return app.main_window_id;
}

std::optional<std::pair<int, int>> inner_position(const WindowApp& app, std::uint32_t window_id) {
    SDL_Window* w = window_by_id(app, window_id);
    if (!w) return std::nullopt;
    int x = 0, y = 0;
    SDL_GetWindowPosition(w, &x, &y);
    return std::pair{x, y};
}

// The point is in desktop coordinates, as `screen_point` gives them. The right and bottom edges
// count as outside.
bool over_main_window(const WindowApp& app, std::pair<double, double> p) {
    if (!app.main_window) return false;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(app.main_window, &x, &y);
    SDL_GetWindowSize(app.main_window, &w, &h);
    return p.first >= x && p.second >= y && p.first < static_cast<double>(x) + w &&
           p.second < static_cast<double>(y) + h;
}

// The strip of a movable panel that starts a drag, in the panel's coordinates: at the edge
// that faces the game screen, or at the top of a panel in its own window.
panels::PanelRect grip_of(const panels::PanelEntry& e, const panels::PanelRect& r) {
    const auto side = static_cast<std::uint8_t>(e.side);
    // A docked panel's side picks the edge: 2 gives case 0, 4 gives case 2 and 5 gives case 3.
    // Other sides, and a panel in its own window, take the default strip along the top.
    const int g = std::holds_alternative<panels::InWindow>(e.placement) ? 5
                  : side > 1                                            ? side - 2
                                                                        : 5;
    const std::uint32_t w = r.width, h = r.height;
    const auto centred = [](std::uint32_t whole, std::uint32_t part) {
        return static_cast<std::int32_t>((whole - part) / 2);
    };
    // The strip is 32 by 3 and never larger than the panel, so the unsigned subtractions below
    // cannot wrap. A 100 x 50 panel with side 4 gets a strip at x = 97, y = 9, 3 wide and 32 tall.
    const std::uint32_t across = std::min(w, 32u), thin = std::min(h, 3u);
    const std::uint32_t narrow = std::min(w, 3u), tall = std::min(h, 32u);
    switch (g) {
        case 0:  // along the top: the strip at its bottom edge
            return {centred(w, across), static_cast<std::int32_t>(h - thin), across, thin};
        case 2:  // on the left: the strip at its right edge
            return {static_cast<std::int32_t>(w - narrow), centred(h, tall), narrow, tall};
        case 3:  // on the right: the strip at its left edge
            return {0, centred(h, tall), narrow, tall};
        default:
            return {centred(w, across), 0, across, thin};
    }
}

bool inside(const panels::PanelRect& r, std::int32_t x, std::int32_t y) {
    return x >= r.x && y >= r.y && x - r.x < static_cast<std::int64_t>(r.width) &&
           y - r.y < static_cast<std::int64_t>(r.height);
}

// Drops the motion commands a Move gives while the hover mode asks for them filtered.
void filter_motion(UiCommands& commands) {
    // A camera target goes only when its unit is 2; the rest of the commands stay in their order.
    std::erase_if(commands, [](const UiCommand& c) {
        if (std::holds_alternative<ui::MoveAnchor>(c)) return true;
        const auto* t = std::get_if<ui::CameraTarget>(&c);
        return t && t->unit == 2;
    });
}

// For these panels a release or a wheel step asks for a redraw even when it gives no command.
bool redraws_on_release(std::string_view panel) {
    return panel == "Flight" || panel == "Choices" || panel == "Commands" || panel == "Text input";
}

// Converting a NaN or a double outside the range to an integer is undefined, so NaN becomes 0 and
// the rest is held at the limits.
std::int32_t saturate(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<std::int32_t>(
        std::clamp(v, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                   static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

// A finished drag: back into the frame over the main window, else into a window of its own at
// the release point. A drag shorter than 6 pixels was a click and changes nothing.
void end_drag(WindowApp& app) {
    // Needs a drag in progress. It is taken out of the state first, so the redraw and the commands
    // below already see none.
    const UiState::Drag drag = std::move(*app.ui_state.drag);
    app.ui_state.drag.reset();
    redraw_all(app);
    // The two axes are added up: 3 right and 2 down is 5, a click, while 3 and 3 is 6, a drag.
    const double moved = std::abs(drag.current.first - drag.start.first) +
                         std::abs(drag.current.second - drag.start.second);
    if (moved < 6) return;
    if (over_main_window(app, drag.current)) {
        apply_command(app,
                      MenuCommand{MenuCommand::SetComponentHost{drag.panel, PanelHost::Docked}});
    } else {
        const std::pair p{saturate(drag.current.first), saturate(drag.current.second)};
        // The position is stored before the host command is applied, so the new place is already
        // in the layout at that point.
        app.look.layout.components[drag.panel].window_pos = p;
        app.look_dirty = true;
        // A panel that already has a window is moved at once.
        if (const auto* w = window_of_panel(app, drag.panel); w && w->window) {
            SDL_SetWindowPosition(w->window, p.first, p.second);
            request_redraw(app);
        }
        apply_command(app,
                      MenuCommand{MenuCommand::SetComponentHost{drag.panel, PanelHost::Window}});
    }
    release_capture(app);
}

// A left press on a movable panel's grip starts a drag; true when it did.
bool start_drag(WindowApp& app, std::uint32_t window_id) {
    // The capture is ignored here: the grip must belong to the panel that is really under the
    // pointer.
    const auto hit = hit_test(app, window_id, false);
    if (!hit) return false;
    const panels::PanelEntry* entry = entry_named(app, hit->panel);
    if (!entry || !entry->may_window || entry->hidden) return false;
    const auto rect = rect_of(*entry);
    if (!rect || !inside(grip_of(*entry, *rect), hit->x, hit->y)) return false;
    const auto at = screen_point(app, window_id);
    if (!pointer_of(app, window_id) || !at) return false;
    // Start and current point are equal at first, so a release without movement measures 0 and
    // counts as a click.
    app.ui_state.drag = UiState::Drag{hit->panel, window_id, *at, *at, std::nullopt};
    return true;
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

// Whole steps, cut towards zero, but a small turn still counts as one: 2.7 gives 2, 0.3 gives 1
// and -0.3 gives -1. Zero and non-finite amounts give none, so no event is sent.
std::optional<std::int32_t> wheel_steps(double d) {
    if (!std::isfinite(d) || d == 0) return std::nullopt;
    double steps = std::trunc(d);
    if (std::abs(d) < 1) steps = d > 0 ? 1 : -1;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(steps, lo, hi));
}

SDL_Window* window_by_id(const WindowApp& app, std::uint32_t window_id) {
    // The id is compared only while the main window exists; otherwise a stale or zero id could
    // match.
    if (app.main_window && window_id == app.main_window_id) return app.main_window;
    const WindowApp::PanelWindow* w = panel_window(app, window_id);
    return w ? w->window : nullptr;
}

std::optional<std::pair<double, double>> pointer_of(const WindowApp& app, std::uint32_t window_id) {
    if (app.main_window && window_id == app.main_window_id) return app.main_pointer;
    const WindowApp::PanelWindow* w = panel_window(app, window_id);
    return w ? w->pointer : std::nullopt;
}

std::optional<std::pair<double, double>> screen_point(const WindowApp& app,
                                                      std::uint32_t window_id) {
    const auto p = pointer_of(app, window_id);
    const auto origin = inner_position(app, window_id);
    if (!p || !origin) return std::nullopt;
    // The main window's pointer is kept below the menu bar.
    const double bar = window_id == app.main_window_id ? bar_height(app) : 0;
    // With the window at y = 100, a bar of 20 and the pointer at 10, the desktop point is at 130.
    return std::pair{origin->first + p->first, origin->second + bar + p->second};
}

// Both kinds of window end up as the same `GridArea`, so `hit_test` needs no separate arithmetic.
// The main window's image can start away from the corner and its canvas comes from the screen
// layout; a panel window's image starts at 0, 0 and its canvas comes from the panel's own size.
std::optional<GridArea> layout_for_window(const WindowApp& app, std::uint32_t window_id) {
    if (app.main_window && window_id == app.main_window_id) {
        const auto [w, h] = *main_area(app);
        const render::ScreenLayout l = render::screen_layout(w, h, app.look, app.ui_scene);
        return GridArea{static_cast<std::uint32_t>(l.image_x),
                        static_cast<std::uint32_t>(l.image_y),
                        static_cast<std::uint32_t>(l.image_width),
                        static_cast<std::uint32_t>(l.image_height),
                        l.canvas_width,
                        l.canvas_height};
    }
    const WindowApp::PanelWindow* pw = panel_window(app, window_id);
    if (!pw || !pw->window) return std::nullopt;
    const panels::PanelEntry* entry = entry_named(app, pw->panel);
    if (!entry) return std::nullopt;
    int w = 0, h = 0;
    SDL_GetWindowSize(pw->window, &w, &h);
    const PanelWindowLayout l = panel_window_layout(clamp_side(w), clamp_side(h), entry->size.first,
                                                    entry->size.second, app.look);
    return GridArea{0, 0, l.target_width, l.target_height, l.source_width, l.source_height};
}

void refresh_frame(WindowApp& app, std::uint32_t window_id) {
    refresh_layout(app, window_id);
}

// Ends a running playback at once and tells whether there was one. `route_pointer` takes true to
// mean that the click was used up by this and must not reach a panel.
bool finish_playback(WindowApp& app) {
    replay::PlaybackQueue& r = app.playback;
    if (!replay::busy(r)) return false;
    r.step_started.reset();
    if (!r.queue.empty()) {
        // Only the newest queued entry is installed; the ones before it are dropped unseen. It is
        // moved out before the queue is cleared, which would destroy it.
        replay::PlaybackEntry newest = std::move(r.queue.back());
        r.queue.clear();
        install_scene(app, std::move(newest));
    }
    // Set after `install_scene`, so the value holds whatever the installation leaves there.
    app.last_entry_new_step = false;
    if (r.held_frame) {
        app.ui_state.view.frame = std::move(*r.held_frame);
        r.held_frame.reset();
    }
    redraw_all(app);
    return true;
}

// Works in three steps: the window's pointer becomes an image point, the point picks a panel (or
// the capture names it), and the point is then turned into that panel's coordinates. It changes
// nothing, but it relies on the registry's placements, so the layout has to be refreshed first.
std::optional<PanelHit> hit_test(const WindowApp& app, std::uint32_t window_id,
                                 bool honour_capture) {
    const WindowApp::PanelWindow* own = panel_window(app, window_id);
    const ks1::scene::Scene* scene = pointer_scene(app, own && own->panel == "Ovrel");
    if (!scene) return std::nullopt;
    auto pointer = pointer_of(app, window_id);
    if (!pointer) return std::nullopt;
    const auto& capture = app.ui_state.capture;
    const bool captured = honour_capture && capture;
    std::uint32_t window = window_id;
    if (captured) {
        const panels::PanelEntry* held = entry_named(app, capture->panel);
        const std::uint32_t home = held ? home_window(app, *held) : window_id;
        // A captured panel without a window of its own cannot be reached from another window, so
        // the result there is none.
        if (home != window_id) {
            // The pointer in the captured panel's window: the same screen point.
            if (!held || !std::holds_alternative<panels::InWindow>(held->placement))
                return std::nullopt;
            const auto from = inner_position(app, window_id), to = inner_position(app, home);
            if (!from || !to) return std::nullopt;
            pointer->first += from->first - to->first;
            pointer->second += from->second - to->second;
            window = home;
        }
    }
    const auto area = layout_for_window(app, window);
    if (!area) return std::nullopt;
    // Not clamped, so a captured panel gets no hit either once the pointer leaves the image;
    // `route_pointer` handles a release out there on its own.
    const auto point =
        render::pointer_in_image(*area, pointer->first, pointer->second, app.look, false);
    if (!point) return std::nullopt;
    std::string panel;
    // The captured panel is the target whatever lies under the pointer, so its coordinates may be
    // negative or past its size.
    if (captured) {
        panel = capture->panel;
    } else {
        const bool in_panel_window = window != app.main_window_id;
        const auto hit = panel_at(app.registry, *scene, in_panel_window, window,
                                  static_cast<std::uint32_t>(point->x),
                                  static_cast<std::uint32_t>(point->y), *area);
        if (!hit) return std::nullopt;
        panel = hit->panel;
    }
    const panels::PanelEntry* entry = entry_named(app, panel);
    if (!entry) return std::nullopt;
    std::optional<panels::PanelRect> rect = rect_of(*entry);
    // The rectangle noted at the press wins over the present one, so the coordinates do not jump
    // if the panel moves or changes size while the button is held. This also holds when the caller
    // ignores the capture but hits the same panel.
    if (capture && capture->panel == panel && capture->rect) rect = capture->rect;
    if (!rect) return std::nullopt;
    const auto [x, y] = render::window_to_screen_point(*area, *point, *rect, app.look);
    return PanelHit{panel, x, y};
}

UiCommands deliver_pointer(WindowApp& app, const std::string& panel, const PointerEvent& event,
                           std::int32_t x, std::int32_t y) {
    const ks1::scene::Scene* scene = pointer_scene(app, panel == "Ovrel");
    if (!scene) return {};
    // The initiative order shown: the panels see the scene in the squad turn (never as a fight:
    // a click must not become an order for a squad step that is not running).
    std::optional<ks1::scene::Scene> ordering;
    // The changed copy lives in `ordering`, outside this block, because `scene` points into it
    // until the panel has been called.
    if (app.ui_state.view.show_initiative && !scene->combat.squad_turn) {
        ordering.emplace(*scene).combat.squad_turn = true;
        scene = &*ordering;
    }
    panels::GameView& view = app.ui_state.view;
    UiCommands commands = panels::route_pointer(app.registry, panel, *scene, view, event, x, y);
    // Checked after the routing: the focus follows only if the view now names this panel, and a
    // key event leaves it alone.
    if (event.kind != PointerKind::Key && view.pointer_panel == panel)
        app.pointer_focus = WindowApp::Focus{panel, view.pointer_x, view.pointer_y};
    return commands;
}

// The common path for moves, presses, releases and wheel steps in one window. Its early exits come
// in order: a refused right button, a running drag, a panel that a held prompt blocks. What
// remains goes to the panel that was hit, or, for a release outside the image, to the capturing
// panel.
void route_pointer(WindowApp& app, std::uint32_t window_id, const PointerEvent& event) {
    // Comes first because the hit tests below read the placements it brings up to date.
    refresh_layout(app, window_id);
    UiState& ui = app.ui_state;
    const bool right = (event.kind == PointerKind::Down || event.kind == PointerKind::Up) &&
                       event.button == PointerButton::Right;
    // While a scene is shown, a right press or release counts only over a panel, and only where
    // that panel lets the right button through.
    if (right && app.ui_scene) {
        const auto hit = hit_test(app, window_id, ui.capture.has_value());
        if (!hit) return;
        if (!panels::right_button_reaches(hit->panel, app.ui_scene->kind, hit->x, hit->y)) return;
    }
    // During a drag no event reaches a panel; it only updates the drag. The drop target is set
    // again on each event, so it goes away when the pointer leaves the main window. The left
    // release that ends the drag is caught earlier, in `mouse_button_at`.
    if (ui.drag) {
        const auto at = screen_point(app, window_id);
        if (!at) return;
        ui.drag->current = *at;
        ui.drag->drop_target.reset();
        if (over_main_window(app, *at)) ui.drag->drop_target = ui.drag->panel;
        redraw_all(app);
        return;
    }
    // The order in the condition matters: playback is ended only for a left release. It also comes
    // before the hit test, which then works on the newest scene.
    const bool skipped =
        is_button(event, PointerKind::Up, PointerButton::Left) && finish_playback(app);
    const std::optional<std::string> previous_hover = ui.hover_panel;
    const auto hit = hit_test(app, window_id, ui.capture.has_value());
    trace(app, event, hit, skipped);
    const auto button = static_cast<std::uint8_t>(event.button);
    if (!hit) {
        ui.hover_panel.reset();
        clear_focus(app);
        if (event.kind == PointerKind::Up && ui.capture) {
            if (!skipped) {
                // A copy, so the name stays valid if the commands change the capture.
                const std::string held = ui.capture->panel;
                // The position -1, -1 lies outside the panel: it learns that the button is up
                // without a click landing on something in it.
                UiCommands commands = deliver_pointer(app, held, event, -1, -1);
                forward_panel_commands(app, held, std::move(commands));
                // Cleared again, because the delivery may have set the focus although the pointer
                // is outside.
                clear_focus(app);
            }
        }
    } else if (modal_held(app) && !modal_reachable(hit->panel)) {
        // A left release may still answer the prompt. The four named panels get it at its real
        // position; over another panel a pending `kAck` takes it as a click at 160, 100, the
        // middle of the 320 x 200 picture. Otherwise there is no target and the release is
        // dropped.
        std::optional<std::string> target;
        std::int32_t tx = hit->x, ty = hit->y;
        if (hit->panel == "Party strip" || hit->panel == "Side panel" ||
            hit->panel == "Combat log" || hit->panel == "Picture") {
            target = hit->panel;
        } else if (app.ui_state.view.pending->kind == engine::play::kAck) {
            target = "Picture";
            tx = 160;
            ty = 100;
        }
        if (target && !skipped && is_button(event, PointerKind::Up, PointerButton::Left)) {
            UiCommands commands = deliver_pointer(app, *target, event, tx, ty);
            // Forwarded under the name "Choices" and not under the panel that was clicked.
            forward_panel_commands(app, "Choices", std::move(commands));
        }
        // Blocked panels keep no capture, and hover mode 3 makes later moves drop their motion
        // commands, as those pass only in mode 2.
        release_capture(app);
        ui.hover_mode = 3;
        return;
    } else {
        const panels::PanelEntry* entry = entry_named(app, hit->panel);
        ui.hover_panel.reset();
        if (entry && entry->may_window) ui.hover_panel = hit->panel;
        // Only the first button held takes the capture; a second one pressed meanwhile does not
        // replace it. It is set before the delivery, with the rectangle the panel has now.
        if (event.kind == PointerKind::Down && !ui.capture) {
            ui.capture =
                UiState::Capture{hit->panel, button, entry ? rect_of(*entry) : std::nullopt};
        }
        UiCommands commands;
        if (!skipped) commands = deliver_pointer(app, hit->panel, event, hit->x, hit->y);
        if (event.kind == PointerKind::Move && ui.hover_mode != 2) filter_motion(commands);
        if (!commands.empty()) {
            forward_panel_commands(app, hit->panel, std::move(commands));
        } else if (redraws_on_release(hit->panel) &&
                   (event.kind == PointerKind::Up || event.kind == PointerKind::Wheel)) {
            redraw_all(app);
        }
    }
    // Only the button that took the capture ends it: with left held, pressing and releasing right
    // leaves it in place. The capture is tested again here because the forwarded commands may have
    // dropped it.
    if (event.kind == PointerKind::Up && ui.capture && ui.capture->button == button)
        release_capture(app);
    if (ui.hover_panel != previous_hover) redraw_all(app);
}

// Order matters here: the button state is recorded first, then a drag may take the event, then the
// panels get it, and a press is last compared with the one before to find a double click.
void mouse_button_at(WindowApp& app, std::uint32_t window_id, std::uint8_t sdl_button, bool pressed,
                     Instant at) {
    const auto button = button_of(sdl_button);
    if (!button) return;
    // Left is bit 1, right 2 and middle 4, so left and middle held together give 5.
    const auto bit = static_cast<std::uint16_t>(1u << static_cast<unsigned>(*button));
    FaithfulPointer& fp = app.faithful_pointer;
    fp.buttons = pressed ? static_cast<std::uint16_t>(fp.buttons | bit)
                         : static_cast<std::uint16_t>(fp.buttons & ~bit);
    refresh_layout(app, window_id);
    if (*button == PointerButton::Left) {
        // The release that ends a drag is not passed on, just as the press that started it was
        // not.
        if (!pressed && app.ui_state.drag) {
            end_drag(app);
            return;
        }
        if (pressed && start_drag(app, window_id)) return;
    }
    route_pointer(app, window_id, {pressed ? PointerKind::Down : PointerKind::Up, *button});
    if (pressed) {
        // Tested again after the routing, since the press itself may have changed what is under
        // the pointer.
        if (const auto hit = hit_test(app, window_id, false)) {
            UiState::LastClick& last = app.ui_state.last_click;
            const auto b = static_cast<std::uint8_t>(*button);
            const auto kind =
                app.ui_scene ? app.ui_scene->kind : static_cast<ks1::scene::ScreenKind>(7);
            // Both presses must use the same button, be less than `kDoubleClickNs` apart and hit
            // what counts as the same target on this screen. Without a scene, 7 stands in for the
            // screen kind.
            const bool twice =
                last.at && last.button == b &&
                std::chrono::duration_cast<std::chrono::nanoseconds>(at - *last.at).count() <
                    kDoubleClickNs &&
                render::same_click_target(last.panel, last.x, last.y, hit->panel, hit->x, hit->y,
                                          kind);
            if (twice) {
                // A held prompt leaves the other panels out of reach for double clicks too.
                if (!modal_held(app) || modal_reachable(hit->panel)) {
                    UiCommands commands = deliver_pointer(
                        app, hit->panel, {PointerKind::DoubleClick, *button}, hit->x, hit->y);
                    forward_panel_commands(app, hit->panel, std::move(commands));
                }
                // Forgotten after a pair, so a third quick press starts a new pair and does not
                // make a second double click.
                last = {};
            } else {
                last = {at, hit->panel, b, hit->x, hit->y};
            }
        }
    }
    // The position changes only while the pointer maps onto the screen; elsewhere the last one
    // stays, though the buttons were updated above.
    if (const auto p = pointer_to_screen(app)) {
        fp.x = p->x;
        fp.y = p->y;
    }
}

void mouse_wheel_at(WindowApp& app, std::uint32_t window_id, double amount, bool in_pixels) {
    // 24 pixels make one step: 48 give 2, and 10 still give 1 through the rounding in
    // `wheel_steps`.
    if (const auto steps = wheel_steps(in_pixels ? amount / 24 : amount))
        route_pointer(app, window_id, {PointerKind::Wheel, PointerButton::Left, 0, *steps});
}

// --- the window's handlers

void route_pointer_move(WindowApp& app, double /*x*/, double /*y*/) {
    // The coordinates passed in are not used; `hit_test` reads the stored main pointer.
    if (!app.ui_scene) return;
    route_pointer(app, app.main_window_id, {PointerKind::Move});
    show_viewport_cursor(app);
}

void mouse_button(WindowApp& app, std::uint8_t button, bool pressed) {
    // The steady clock does not jump when the system time is set, so the gap between two presses
    // stays true.
    mouse_button_at(app, app.main_window_id, button, pressed, std::chrono::steady_clock::now());
}

void mouse_wheel(WindowApp& app, float /*lines_x*/, float lines_y) {
    mouse_wheel_at(app, app.main_window_id, lines_y, false);
}

// A separate way in that skips the hit test, the capture and the drag of `route_pointer`: the
// panels get the event with a game screen position, or with none when the pointer is not on the
// picture.
void dispatch_button(WindowApp& app, std::uint8_t button, bool pressed) {
    const auto b = button_of(button);
    if (!b) return;
    std::optional<std::pair<std::int32_t, std::int32_t>> at;
    if (app.main_pointer) {
        if (const auto p = pointer_to_screen(app))
            at = std::pair<std::int32_t, std::int32_t>{p->x, p->y};
    }
    const PointerEvent event{pressed ? PointerKind::Down : PointerKind::Up, *b};
    UiCommands commands = panels::dispatch_pointer(app.registry, app.ui_state.view, event, at,
                                                   app.ui_state.view.pending.has_value());
    forward_dispatch_commands(app, std::move(commands));
    // Done even when no command came back.
    redraw_all(app);
}

}  // namespace app::window
