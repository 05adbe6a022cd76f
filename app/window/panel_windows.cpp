/*
 * Keeps a separate SDL window for each panel the look places in one, and for the page while it is
 * shown. sync_panel_windows compares the wanted windows with app.panel_windows, closes, opens,
 * then shows or hides them. panel_window_event handles their SDL events and writes size and
 * position back to the look, and redraw_panel_window draws one panel and presents it. The window
 * id ties an entry's placement to its window, while list positions shift whenever a window is
 * removed. SDL failures set a fatal text and ask the program to exit.
 */
#include "app/window/panel_windows.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>

#include "app/fonts/font_menu.h"
#include "app/look/menu_command.h"
#include "app/panels/render.h"
#include "app/pipeline/background.h"
#include "app/pipeline/scale.h"
#include "app/window/host.h"
#include "app/window/layout.h"
#include "app/window/ovrel_page.h"
#include "app/window/panel_input.h"
#include "app/window/routing.h"

namespace app::window {

using ks1::scene::Scene;
using ks1::scene::ScreenKind;

namespace {

using Size = std::pair<std::uint32_t, std::uint32_t>;

// Outside the square shape, pixels are drawn 1.2 times as tall as wide, so 200 rows take the
// height of 240.
double height_factor(const Look& look) {
    return look.shape == Shape::Square ? 1.0 : 1.2;
}

// This only records the text and the request to exit; the caller still has to return and stop
// using the window.
void set_fatal(WindowApp& app, std::string text) {
    app.fatal_message = std::move(text);
    app.exit_requested = true;
}

bool is_page(std::string_view panel) {
    return panel == kPagePanel;
}

const ComponentSettings* component_of(const WindowApp& app, const std::string& panel) {
    const auto it = app.look.layout.components.find(panel);
    return it == app.look.layout.components.end() ? nullptr : &it->second;
}

// Reads the look's saved settings, not the entry's current placement, so a panel can be wanted in
// a window before one exists.
bool placed_in_window(const WindowApp& app, const std::string& panel) {
    const ComponentSettings* c = component_of(app, panel);
    return c && c->host == PanelHost::Window;
}

panels::PanelEntry* entry_named(WindowApp& app, std::string_view panel) {
    const auto it = std::ranges::find(app.registry.entries, panel, &panels::PanelEntry::name);
    return it == app.registry.entries.end() ? nullptr : &*it;
}

// Guards against a saved position on a display that is no longer attached, which would open the
// window out of sight. Right and bottom edges are exclusive: a display at 0 with width 1920 holds
// x 1919 but not 1920. The sums are taken in 64 bits so they cannot overflow, and a display that
// cannot be queried is skipped.
bool on_a_monitor(std::pair<std::int32_t, std::int32_t> pos) {
    const int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) != 0) continue;
        const std::int64_t x = pos.first, y = pos.second;
        if (r.x <= x && x < std::int64_t{r.x} + r.w && r.y <= y && y < std::int64_t{r.y} + r.h)
            return true;
    }
    return false;
}

// The texture goes first, because destroying a renderer also frees its textures and the pointer
// would then be stale. The record is reset so that no freed handle stays in it.
void destroy(WindowApp::PanelWindow& pw) {
    if (pw.texture) SDL_DestroyTexture(pw.texture);
    if (pw.renderer) SDL_DestroyRenderer(pw.renderer);
    if (pw.window) SDL_DestroyWindow(pw.window);
    pw = {};
}

// Later windows move down by one, so indices and references taken before this call must not be
// used after it.
void remove_window(WindowApp& app, std::size_t index) {
    destroy(app.panel_windows[index]);
    app.panel_windows.erase(app.panel_windows.begin() + static_cast<std::ptrdiff_t>(index));
}

// Opens the panel's window, hidden; false after a failure (the window's fatal text is set).
bool open_window(WindowApp& app, panels::PanelEntry& entry) {
    const ComponentSettings* c = component_of(app, entry.name);
    const double s = panel_window_scale(app.look, is_page(entry.name), main_area(app));
    const Size size = panel_window_size(app.look, entry.size, s, c ? c->window_size : std::nullopt);
    int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
    // Without a saved position that lies on a display, the placement is left to SDL.
    if (c && c->window_pos && on_a_monitor(*c->window_pos)) {
        x = c->window_pos->first;
        y = c->window_pos->second;
    }
    const std::string title = app.title + " - " + entry.name;
    WindowApp::PanelWindow pw;
    pw.panel = entry.name;
    // Created hidden; sync_panel_windows shows it once the panel is active.
    pw.window =
        SDL_CreateWindow(title.c_str(), x, y, static_cast<int>(size.first),
                         static_cast<int>(size.second), SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!pw.window) {
        set_fatal(app, "component window " + entry.name + ": " + SDL_GetError());
        return false;
    }
    SDL_SetWindowMaximumSize(pw.window, static_cast<int>(look::kMaxSide),
                             static_cast<int>(look::kMaxSide));
    pw.renderer = SDL_CreateRenderer(pw.window, -1, 0);
    if (!pw.renderer) {
        // The error text is read before destroy, whose SDL calls could replace it.
        set_fatal(app, std::string("component surface: ") + SDL_GetError());
        destroy(pw);
        return false;
    }
    pw.id = SDL_GetWindowID(pw.window);
    int w = 0, h = 0;
    // The size is asked back from SDL, since the window system may not grant the size requested.
    SDL_GetWindowSize(pw.window, &w, &h);
    const PanelWindowLayout l = panel_window_layout(clamp_side(w), clamp_side(h), entry.size.first,
                                                    entry.size.second, app.look);
    // From here on the entry belongs to this window: commands_for_event selects entries by this
    // id.
    entry.placement = panels::InWindow{pw.id, l.source_width, l.source_height};
    app.panel_windows.push_back(std::move(pw));
    app.look_dirty = true;
    app.redraw_wanted = true;
    request_redraw(app);
    return true;
}

// An empty list of kinds means the panel serves every screen kind.
bool serves(const panels::PanelEntry& e, ScreenKind kind) {
    return e.kinds.empty() || std::ranges::find(e.kinds, kind) != e.kinds.end();
}

// The page follows its own shown flag and needs no scene. Every other panel needs a scene of a
// kind it serves, must not be hidden, and must pass its own availability test if it has one.
bool panel_active(WindowApp& app, const WindowApp::PanelWindow& pw, const Scene* scene) {
    if (is_page(pw.panel)) return app.ui_state.view.page.shown;
    const panels::PanelEntry* e = entry_named(app, pw.panel);
    return scene && e && !e->hidden && serves(*e, scene->kind) &&
           (!e->available || e->available(*scene));
}

// Copies the picture into the window's surface and presents it; false after a failure.
bool present(WindowApp& app, WindowApp::PanelWindow& pw, const Picture& picture) {
    const int w = static_cast<int>(picture.width), h = static_cast<int>(picture.height);
    // The texture is kept as long as the picture size stays the same.
    if (pw.texture_size != std::pair{w, h}) {
        if (pw.texture) SDL_DestroyTexture(pw.texture);
        // Reset before creation, so that after a failure the recorded size does not match a
        // texture that is not there.
        pw.texture_size = {0, 0};
        pw.texture = SDL_CreateTexture(pw.renderer, SDL_PIXELFORMAT_RGB888,
                                       SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!pw.texture) {
            set_fatal(app, std::string("component resize: ") + SDL_GetError());
            return false;
        }
        pw.texture_size = {w, h};
    }
    void* buffer = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(pw.texture, nullptr, &buffer, &pitch) != 0) {
        set_fatal(app, std::string("component buffer: ") + SDL_GetError());
        return false;
    }
    // Rows are copied one at a time because pitch counts bytes and may be larger than four times
    // the width; one copy of the whole block would then slant the picture.
    for (int j = 0; j < h; ++j)
        std::copy_n(picture.pixels.data() + std::size_t(j) * picture.width, picture.width,
                    reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(buffer) +
                                                     std::ptrdiff_t{j} * pitch));
    SDL_UnlockTexture(pw.texture);
    // With no rectangles given, the whole texture is stretched over the whole window.
    if (SDL_RenderCopy(pw.renderer, pw.texture, nullptr, nullptr) != 0) {
        set_fatal(app, std::string("component present: ") + SDL_GetError());
        return false;
    }
    SDL_RenderPresent(pw.renderer);
    return true;
}

}  // namespace

// Gives the main window's content width divided by 320, so a panel's window starts at the scale of
// the game picture. At 800 by 720 with 240-row height, integer scaling takes t = min(3, 2) = 2, a
// content width of 640 and a scale of 2.0, while free scaling uses the full 800 and gives 2.5. The
// page has a fixed scale of 2, an unknown area counts as 960 by 720, and an empty or oversized one
// gives 0.
double panel_window_scale(const Look& look, bool page, std::optional<Size> area) {
    if (page) return 2.0;
    const auto [w, h] = area.value_or(Size{960, 720});
    if (w == 0 || h == 0 || w > look::kMaxSide || h > look::kMaxSide) return 0.0;
    const std::uint64_t W = w, H = h;
    const std::uint64_t B = look.shape == Shape::Square ? 200 : 240;
    const std::uint64_t t = std::min(H / B, W / 320);
    std::uint64_t content = W;
    if (t > 0 && look.scale == Scale::Integer) {
        // An area too small for one whole step has t = 0 and is fitted like free scaling, rather
        // than getting a width of 0.
        content = 320 * t;
    } else if (B * W > 320 * H) {
        // The area is wider than the picture's shape, so the height sets the limit: 1000 by 720
        // with B = 240 gives 320 * 720 / 240 = 960.
        content = 320 * H / B;
    }
    return static_cast<double>(content) / 320.0;
}

// A saved size is used as it is apart from the clamp, without scale or height factor. Otherwise a
// default of 100 by 50 at scale 2.5 outside the square shape becomes 250 by 150. The clamp also
// turns a scale of 0 into a window of 1 by 1.
Size panel_window_size(const Look& look, Size default_size, double s, std::optional<Size> saved) {
    const auto side = [](double v) {
        return static_cast<std::uint32_t>(std::clamp(v, 1.0, double{look::kMaxSide}));
    };
    if (saved) return {side(saved->first), side(saved->second)};
    // Halves round away from zero; every side is at least 1.
    const double w = std::round(default_size.first * s);
    const double h = std::round(default_size.second * s * height_factor(look));
    return {side(w), side(h)};
}

// Makes a panel name fit for dump file names: "Text input" becomes "Text_input".
std::string dump_stem(std::string_view panel) {
    std::string out(panel);
    std::ranges::replace(out, ' ', '_');
    return out;
}

// Id 0 never matches, even if a record holds it, since SDL uses 0 for no window.
std::optional<std::size_t> panel_window_index(const WindowApp& app, std::uint32_t window_id) {
    for (std::size_t i = 0; i < app.panel_windows.size(); ++i)
        if (app.panel_windows[i].id == window_id && window_id != 0) return i;
    return std::nullopt;
}

// Only the SDL objects and their records go; the look keeps each panel's host, size and position.
void close_panel_windows(WindowApp& app) {
    for (WindowApp::PanelWindow& pw : app.panel_windows) destroy(pw);
    app.panel_windows.clear();
}

void sync_panel_windows(WindowApp& app) {
    if (app.faithful || app.close_requested) return;
    const bool page_open = app.ui_state.view.page.shown;
    // Walks from the back, so a removal shifts only windows already visited.
    for (std::size_t i = app.panel_windows.size(); i-- > 0;) {
        const std::string& panel = app.panel_windows[i].panel;
        const bool keep = is_page(panel) ? page_open : placed_in_window(app, panel);
        if (!keep) remove_window(app, i);
    }
    for (panels::PanelEntry& entry : app.registry.entries) {
        // Both the entry's may_window and the look's setting are needed; the setting alone does
        // not open a window for a panel that may not have one.
        const bool wants =
            is_page(entry.name) ? page_open : entry.may_window && placed_in_window(app, entry.name);
        if (!wants) continue;
        if (std::ranges::find(app.panel_windows, entry.name, &WindowApp::PanelWindow::panel) !=
            app.panel_windows.end())
            continue;
        // The fatal text is already set, so no further windows are tried.
        if (!open_window(app, entry)) return;
    }
    if (app.panel_windows.empty()) return;
    refresh_frame(app, app.main_window_id);
    // Taken after the refresh, so no pointer into ui_scene is held across that call.
    const Scene* scene = app.ui_scene ? &*app.ui_scene : nullptr;
    for (std::size_t i = 0; i < app.panel_windows.size(); ++i) {
        WindowApp::PanelWindow& pw = app.panel_windows[i];
        const bool active = panel_active(app, pw, scene);
        // Acts only on a change, so an unchanged window gets no repeated show, hide or redraw.
        if (active == pw.shown) continue;
        pw.shown = active;
        if (active) {
            SDL_ShowWindow(pw.window);
            request_panel_redraw(app, i);
        } else {
            SDL_HideWindow(pw.window);
        }
    }
}

// Handles one SDL event for the window at this index. Pointer positions are stored in the window's
// record before the event is routed, and routing names the window by id rather than by index.
void panel_window_event(WindowApp& app, std::size_t index, const SDL_Event& e) {
    if (index >= app.panel_windows.size()) return;
    WindowApp::PanelWindow& pw = app.panel_windows[index];
    const std::uint32_t id = pw.id;
    switch (e.type) {
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    const int w = e.window.data1, h = e.window.data2;
                    if (w > 0 && h > 0) {
                        // The capped size is both asked of SDL and saved, so an oversized window
                        // does not come back at the next opening. Sizes of 0 are not saved.
                        const Size capped{clamp_side(w), clamp_side(h)};
                        if (w > static_cast<int>(look::kMaxSide) ||
                            h > static_cast<int>(look::kMaxSide))
                            SDL_SetWindowSize(pw.window, static_cast<int>(capped.first),
                                              static_cast<int>(capped.second));
                        app.look.layout.components[pw.panel].window_size = capped;
                        app.look_dirty = true;
                    }
                    refresh_frame(app, id);
                    app.redraw_wanted = true;
                    request_redraw(app);
                    break;
                }
                case SDL_WINDOWEVENT_MOVED:
                    // Saved unchecked; on_a_monitor tests it when the window is next opened. The
                    // lookup creates the panel's settings if there are none.
                    app.look.layout.components[pw.panel].window_pos =
                        std::pair{e.window.data1, e.window.data2};
                    app.look_dirty = true;
                    break;
                case SDL_WINDOWEVENT_CLOSE: {
                    // A copy, because carrying out the close may remove the window and with it the
                    // string pw refers to.
                    const std::string panel = pw.panel;
                    if (is_page(panel)) {
                        page_event(app, ovrel::page_event::Hide{});
                    } else {
                        apply_command(app, MenuCommand{MenuCommand::SetComponentHost{
                                               panel, PanelHost::Docked}});
                    }
                    // Looked up again by id, since the window may already be gone or have moved in
                    // the list. pw must not be used from here on.
                    if (const auto at = panel_window_index(app, id)) remove_window(app, *at);
                    break;
                }
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // Key releases go elsewhere once the focus is lost, so a held Shift would
                    // otherwise seem to stay down.
                    app.key_mods = 0;
                    break;
                case SDL_WINDOWEVENT_LEAVE:
                    app.pointer_focus.reset();
                    // During a capture the last pointer position and the hover stay, so a drag
                    // that leaves the window can go on.
                    if (!app.ui_state.capture) {
                        pw.pointer.reset();
                        app.ui_state.hover_panel.reset();
                        request_redraw(app);
                    }
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    redraw_panel_window(app, index);
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            panel_key_event(app, e, is_page(pw.panel));
            break;
        case SDL_MOUSEMOTION:
            pw.pointer = std::pair{double(e.motion.x), double(e.motion.y)};
            route_pointer(app, id, PointerEvent{PointerKind::Move});
            break;
        case SDL_MOUSEWHEEL: {
            const double d = e.wheel.preciseY;
            // A movement that yields no step is not routed.
            if (const auto steps = wheel_steps(d))
                route_pointer(app, id,
                              PointerEvent{PointerKind::Wheel, PointerButton::Left, 0, *steps});
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            pw.pointer = std::pair{double(e.button.x), double(e.button.y)};
            // Without a scene the click only updates the pointer position.
            if (app.ui_scene)
                mouse_button_at(app, id, e.button.button, e.type == SDL_MOUSEBUTTONDOWN,
                                std::chrono::steady_clock::now());
            break;
        default:
            break;
    }
}

// Draws one panel window from the current state. The id and panel name are copied out, and the
// reference to the record is taken only after refresh_frame, so it is not held across that call.
void redraw_panel_window(WindowApp& app, std::size_t index) {
    if (index >= app.panel_windows.size()) return;
    const std::uint32_t id = app.panel_windows[index].id;
    refresh_frame(app, id);
    const std::string panel = app.panel_windows[index].panel;
    const bool page = is_page(panel);
    // The page can be drawn over a blank scene, but any other panel needs a real one.
    if (!app.ui_scene && !page) return;
    const Scene blank{ScreenKind::Picture};
    const Scene& scene = app.ui_scene ? *app.ui_scene : blank;
    WindowApp::PanelWindow& pw = app.panel_windows[index];
    int raw_w = 0, raw_h = 0;
    // The live size is used, not the saved one, so the picture fits the window as it is now.
    SDL_GetWindowSize(pw.window, &raw_w, &raw_h);
    const std::uint32_t w = clamp_side(raw_w), h = clamp_side(raw_h);
    if (w == 0 || h == 0 || !entry_named(app, panel)) return;
    const panels::PanelEntry& entry = *entry_named(app, panel);
    const PanelWindowLayout l =
        panel_window_layout(w, h, entry.size.first, entry.size.second, app.look);
    // The window id limits the result to what is placed in this window.
    auto drawn = render::collect_drawn_panels(app.registry, scene, panels::apply_update(app), id);
    Picture picture;
    if (page) {
        // The page's own renderer, in the panel font whatever the look's text font.
        const ovrel::OvrelWindowLayout target{0, 0, l.target_width, l.target_height,
                                              w, h, l.source_width, l.source_height};
        picture = app.page_services->render_page_window(std::move(drawn), target,
                                                        font_menu::default_font(), app.look);
    } else {
        const render::ScreenLayout target{
            0, 0, l.target_width, l.target_height, w, h, l.source_width, l.source_height, false};
        picture = {w, h, render::render_panel_window(drawn, target, app.look)};
    }
    // With nothing drawn, no new picture is presented.
    if (picture.width == 0 || picture.height == 0 || picture.pixels.empty()) return;
    // present copies width times height pixels without checking, so a buffer of another size must
    // not reach it; another redraw is requested instead.
    if (picture.pixels.size() != std::size_t{picture.width} * picture.height) {
        request_panel_redraw(app, index);
        return;
    }
    const std::string stem = dump_stem(panel);
    dump_frame(stem, stem + "_latest.png", picture.width, picture.height, picture.pixels);
    // The result can be dropped because present has already recorded the fatal text on failure.
    present(app, pw, picture);
}

}  // namespace app::window

namespace app::toolbar {

// Lists the entries placed in the given window that serve the scene's kind, lowest priority value
// first. The pointers refer to the registry's own entries, so they hold only while that list is
// not changed.
std::vector<const panels::PanelEntry*> commands_for_event(const panels::PanelRegistry& registry,
                                                          const ks1::scene::Scene& scene,
                                                          const window::UiState& /*state*/,
                                                          std::uint32_t window_id) {
    std::vector<const panels::PanelEntry*> out;
    for (const panels::PanelEntry& e : registry.entries) {
        const auto* placed = std::get_if<panels::InWindow>(&e.placement);
        if (!placed || placed->window != window_id) continue;
        if (!e.kinds.empty() && std::ranges::find(e.kinds, scene.kind) == e.kinds.end()) continue;
        out.push_back(&e);
    }
    // The sort is stable, so entries of equal priority keep their registry order.
    std::ranges::stable_sort(out, {}, &panels::PanelEntry::priority);
    return out;
}

}  // namespace app::toolbar
