/*
 * Starts the windowed program, runs its events in passes, and draws and presents the picture below
 * the menu bar. run_gui_at prepares settings and menus and runs a first pass, in which resumed()
 * creates the window and renderer; pump_events then runs one pass per call. Within a pass,
 * run_pass feeds events to dispatch, which sends redraw events to redraw(), menu picks to
 * user_event and window input on to window_event. All of it shares one WindowApp. Handlers report
 * a failure in fatal_message and a close in close_requested, and both take effect after the pass.
 */
#include "app/window/host.h"
#include "app/window/tones.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "app/look/settings.h"
#include "app/ovrel/png.h"
#include "app/window/attach.h"
#include "app/window/frame_render.h"
#include "app/window/idle.h"
#include "app/window/panel_input.h"
#include "app/window/panel_windows.h"
#include "app/window/pointer.h"
#include "app/window/title.h"
#include "engine/core/panic.h"
#include "engine/io/files.h"
#include "engine/present/textlog.h"
#include "ks1/chargen/skills.h"
#include "ks1/gamefiles.h"

namespace app::window {

namespace {

// The shell allows one event loop per process.
std::atomic<bool> g_loop_created{false};
// The user event asking for a redraw of the main window. Picked menu items come as the menu
// bar's own event, which carries an interned id.
std::uint32_t g_redraw_event = 0;

// One number sequence shared by the dumps of every window, so the numbers order frames across
// windows.
std::atomic<std::uint64_t> g_dump_counter{0};

// The steady clock does not jump when the system time is set, so the differences taken from it
// (two seconds in resized, one second in dump_due) hold.
Instant now() {
    return std::chrono::steady_clock::now();
}

// Ends the current pass only: run_pass clears the flag when the next one starts. A lasting stop
// also needs fatal_message, close_requested or loop_exited, which pump_events reads after the
// pass.
void ask_exit(WindowApp& app) {
    app.exit_requested = true;
}

// The text waits in the app until run_gui_at or pump_events takes it after the pass. A second
// failure in the same pass replaces the first text.
void set_fatal(WindowApp& app, std::string text) {
    app.fatal_message = std::move(text);
    ask_exit(app);
}

// Control does not come back, so the saving in WindowHost's destructor is not reached this way.
// Both callers in pump_events therefore run save_look first.
[[noreturn]] void end_process(WindowApp& app, int code) {
    app.audio.reset();  // closes the device before the process goes
    engine::end_process_now(code);
}

// The window area's size; 0 x 0 without a main window.
std::pair<std::uint32_t, std::uint32_t> area_size(const WindowApp& app) {
    return main_area(app).value_or(std::pair{0u, 0u});
}

// Whether the shown scene asks "N = they go first": the scene's text is not kept yet.
bool initiative_question(const WindowApp&) {
    return false;
}

// False while no scene is shown.
bool scene_is_ground(const WindowApp& app) {
    return app.ui_scene && app.ui_scene->kind == ks1::scene::ScreenKind::Ground;
}

// The events that window_event holds back while the mouse is off. Entering and leaving the window
// count as pointer events, but other window events such as size, focus and close do not, so those
// still get through.
bool is_pointer_event(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
        case SDL_MULTIGESTURE:
        case SDL_DOLLARGESTURE:
        case SDL_DOLLARRECORD:
            return true;
        case SDL_WINDOWEVENT:
            return e.window.event == SDL_WINDOWEVENT_ENTER ||
                   e.window.event == SDL_WINDOWEVENT_LEAVE;
        default:
            return false;
    }
}

// File events are dropped with the mouse off, except in setup mode. Of these four types,
// SDL_DROPFILE and SDL_DROPTEXT carry a string that the receiver has to free.
bool is_file_event(const SDL_Event& e) {
    return e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT || e.type == SDL_DROPBEGIN ||
           e.type == SDL_DROPCOMPLETE;
}

// Limits the pointer trace. Each event accepted here has its own text in event_debug; one added
// here without a case there would be traced as a bare type number.
bool traced(const SDL_Event& e) {
    if (e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP)
        return true;
    if (e.type != SDL_WINDOWEVENT) return false;
    switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE:
            return true;
        default:
            return false;
    }
}

std::string event_debug(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEMOTION:
            return fmt::format("CursorMoved({}, {})", e.motion.x, e.motion.y);
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return fmt::format("MouseInput({}, button {}, at {}, {})",
                               e.type == SDL_MOUSEBUTTONDOWN ? "Pressed" : "Released",
                               e.button.button, e.button.x, e.button.y);
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    return "Focused(true)";
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    return "Focused(false)";
                case SDL_WINDOWEVENT_ENTER:
                    return "CursorEntered";
                case SDL_WINDOWEVENT_LEAVE:
                    return "CursorLeft";
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return fmt::format("Event({})", e.type);
}

// --- keyboard

bool any_modifier(Uint16 mod) {
    // Num Lock and Caps Lock do not count as modifiers here. Each KMOD constant covers the left
    // and the right key, so the test is for any bit and not for equality.
    return (mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0;
}

// Where a key event comes from: the main window, or a panel window (the page's own or another).
struct KeySource {
    // Set for keys from any panel window. The main window passes a default KeySource with both
    // flags false.
    bool panel = false;
    // Set when that panel window is the page's own; ovrel_key and ovrel_text take the key or text
    // with that knowledge.
    bool page = false;
};

// Offers a key press to its takers in a fixed order: the page, a text input, the scenario menu's
// shortcuts, and last the key words. The first one that takes it ends the handling, so moving a
// call changes who wins a key that two of them know.
void key_down(WindowApp& app, const SDL_KeyboardEvent& k, std::optional<std::string> text,
              KeySource from = {}) {
    // `code` stays the physical key while `key` may be remapped below. Both are needed: the
    // Numpad7 test further down must still recognise the key after it has become Home.
    const std::optional<KeyCode> code = key_code_for_scancode(k.keysym.scancode);
    std::optional<KeyCode> key = code;
    // Keypad 7 with Num Lock off is Home.
    if (!app.faithful && code == KeyCode::Numpad7 && !(k.keysym.mod & KMOD_NUM))
        key = KeyCode::Home;
    const bool repeat = k.repeat != 0;
    // Stored before any taker can return, so the modifiers are current even when the key is
    // consumed early.
    app.key_mods = k.keysym.mod;
    const bool control = (k.keysym.mod & KMOD_CTRL) != 0;
    // A view into `text`, valid while this call runs.
    const std::optional<std::string_view> plain =
        text ? std::optional<std::string_view>(*text) : std::nullopt;

    if (ovrel_key(app, key, plain, false, repeat, from.page)) return;
    if (text_input_keys(app, key, plain, false)) return;
    if (scenario_menu_shortcut(app, key, false, repeat)) return;

    KeyWords words;
    // Shift+Tab goes out as one word of its own and skips handle_key_input. Faithful mode has no
    // such case and lets the key take the common path.
    if (!app.faithful && code == KeyCode::Tab && (k.keysym.mod & KMOD_SHIFT)) {
        words.push_back(0x10F);
        route_keys(app, words);
        return;
    }
    // The bare key: the key as it reads without modifiers.
    std::optional<char> bare;
    // Gives the key of the current layout without modifiers. Only printable ASCII fits the char:
    // on a US layout Shift+1 arrives with the text "!" and the bare key '1', while an arrow key
    // has a code far above 0x7F and leaves `bare` empty.
    const SDL_Keycode sym = SDL_GetKeyFromScancode(k.keysym.scancode);
    if (sym >= 0x20 && sym < 0x7F) bare = static_cast<char>(sym);
    const std::optional<std::string> mapped =
        fallback_digit_text(plain, bare, any_modifier(k.keysym.mod), app.faithful);
    const bool n_is_answer = !from.panel && scene_is_ground(app) && initiative_question(app);
    // A panel window's key is not direct. On the ground scene the answer follows faithful mode
    // alone; elsewhere N is direct in both modes. So outside faithful mode N is direct in a
    // picture scene, but M is not, and on the ground neither is.
    const bool direct = from.panel             ? false
                        : scene_is_ground(app) ? app.faithful
                                               : app.faithful || key == KeyCode::KeyN;
    const KeyOutcome outcome = handle_key_input(
        words, key, mapped ? std::optional<std::string_view>(*mapped) : std::nullopt, app.look,
        control, direct, repeat, n_is_answer);
    // Three outcomes: words left to deliver, a failure text, or a menu command to carry out.
    if (std::holds_alternative<Unhandled>(outcome)) {
        // Keypad 7 and Ctrl+Home put their words straight into the input queue, past route_keys.
        // The test on `code` catches keypad 7 with Num Lock on or off, since with it off `key`
        // already reads Home.
        if (code == KeyCode::Numpad7 || (key == KeyCode::Home && control))
            push_key_words(app.input, words, WordKind::Key);
        else
            route_keys(app, words);
    } else if (const auto* failed = std::get_if<Failed>(&outcome)) {
        set_fatal(app, failed->text);
    } else {
        apply_command(app, std::get<MenuCommand>(outcome));
    }
}

// Mirrors key_down for a release, without text. Its words go straight to the input queue marked
// KeyUp, and neither route_keys nor handle_key_input sees a release.
void key_up(WindowApp& app, const SDL_KeyboardEvent& k, KeySource from = {}) {
    app.key_mods = k.keysym.mod;
    std::optional<KeyCode> key = key_code_for_scancode(k.keysym.scancode);
    // The same remapping as for the press, so that both ends of a keystroke name Home as long as
    // Num Lock does not change between them.
    if (!app.faithful && key == KeyCode::Numpad7 && !(k.keysym.mod & KMOD_NUM)) key = KeyCode::Home;
    // Releases reach ovrel_key from panel windows only. In the main window the release of F12 is
    // dropped outside faithful mode, before anything can queue a word for it.
    if (from.panel) {
        if (ovrel_key(app, key, std::nullopt, true, false, from.page)) return;
    } else if (!app.faithful && key == KeyCode::F12) {
        return;
    }
    if (text_input_keys(app, key, std::nullopt, true)) return;
    if (scenario_menu_shortcut(app, key, true, false)) return;
    KeyWords words;
    if (auto failure = queue_text(words, key, std::nullopt)) {
        set_fatal(app, *failure);
        return;
    }
    push_key_words(app.input, words, WordKind::KeyUp);
}

// Takes text that did not directly follow a key press, as an input method sends it. There is no
// key to go with it, so the takers get an empty key; the page is asked only when the text came
// from its own window.
void committed_text(WindowApp& app, std::string_view text, KeySource from = {}) {
    if (from.page && ovrel_text(app, text)) return;
    if (text_input_keys(app, std::nullopt, text, false)) return;
    KeyWords words;
    if (auto failure = queue_text(words, std::nullopt, text)) {
        set_fatal(app, *failure);
        return;
    }
    route_keys(app, words);
}

void key_event(WindowApp& app, const SDL_Event& e, KeySource from) {
    switch (e.type) {
        case SDL_KEYDOWN: {
            // A text right after the key press of the same window is the key's text.
            std::optional<std::string> text;
            SDL_Event next;
            // Looks at the head of the queue without removing it. Peeking does not pump new
            // events, so only a text already waiting is joined to the press, and any other event
            // in between keeps the two apart.
            if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
                next.type == SDL_TEXTINPUT && next.text.windowID == e.key.windowID) {
                // Takes the text out of the queue, or it would come again as committed text and be
                // entered twice.
                SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
                text = std::string(next.text.text);
            }
            key_down(app, e.key, std::move(text), from);
            break;
        }
        case SDL_KEYUP:
            key_up(app, e.key, from);
            break;
        case SDL_TEXTINPUT:
            committed_text(app, e.text.text, from);
            break;
        default:
            break;
    }
}

// --- window events

// The display's whole rectangle, that of the display the main window is on.
std::optional<SDL_Rect> window_display(const WindowApp& app) {
    // Empty without a main window or when SDL cannot tell the display; fullscreen_leftover then
    // treats the event as a real one.
    if (!app.main_window) return std::nullopt;
    const int index = SDL_GetWindowDisplayIndex(app.main_window);
    SDL_Rect r;
    if (index < 0 || SDL_GetDisplayBounds(index, &r) != 0) return std::nullopt;
    return r;
}

// A size or move event that the fullscreen window sent before it was left.
bool fullscreen_leftover(const WindowApp& app, bool moved, int a, int b) {
    // Applies only while the change out of fullscreen is settling. On a display of 1920 x 1080 at
    // (0, 0), a size event of 1920 x 1080 or a move to (0, 0) counts as left over, while a size of
    // 1280 x 960 is taken as the window's new size.
    if (!app.fullscreen_settling || app.look.fullscreen) return false;
    const auto r = window_display(app);
    if (!r) return false;
    return moved ? a == r->x && b == r->y : a == r->w && b == r->h;
}

// Takes the size of the whole client area, menu bar included; the picture gets what is left below
// the bar. With a bar of 24 rows, a window of 1280 x 984 leaves an area of 1280 x 960.
void resized(WindowApp& app, int win_w, int win_h) {
    // Taking such a size as real would write the display's size into the settings as the window's
    // own. The picture is redrawn all the same.
    if (fullscreen_leftover(app, false, win_w, win_h)) {
        request_redraw(app);
        app.redraw_wanted = true;
        return;
    }
    // The first size that is not left over ends the settling, so a later size equal to the
    // display's counts as real.
    app.fullscreen_settling = false;
    const int bar = bar_height(app);
    const std::uint32_t w = clamp_side(win_w);
    const std::uint32_t h = clamp_side(win_h - bar);
    const bool maximised =
        app.main_window && (SDL_GetWindowFlags(app.main_window) & SDL_WINDOW_MAXIMIZED);
    // Only a window in this state is held to the aspect ratio and has its size remembered.
    // Maximised and fullscreen sizes leave the stored window size alone, ready for the return to a
    // normal window.
    const bool free_window = app.main_window && !app.faithful && !app.look.fullscreen && !maximised;
    std::pair<std::uint32_t, std::uint32_t> target{w, h};
    if (free_window)
        target = look::fit_aspect_size({w, h}, app.look.window_size,
                                       {look::kRatioWidth, look::base_height()});
    // A window no higher than its menu bar has an area of height 0. That size is not stored and
    // not corrected.
    if (w != 0 && h != 0) {
        // The size asked for comes back as another size event. Nothing more is asked once the area
        // equals the target, which lets that exchange come to rest.
        if (target != std::pair{w, h} && app.main_window && !maximised &&
            std::pair{static_cast<std::uint32_t>(std::max(win_w, 0)),
                      static_cast<std::uint32_t>(std::max(win_h - bar, 0))} != target) {
            SDL_SetWindowSize(app.main_window, static_cast<int>(target.first),
                              static_cast<int>(target.second) + bar);
        }
        if (free_window) {
            app.look.window_size = target;
            app.look_dirty = true;
            // Sizes in the first two seconds after creation do not set keep_size: an event after
            // 1.5 s leaves it alone, one after 3 s sets it.
            if (app.created_at && now() - *app.created_at > std::chrono::seconds(2))
                app.keep_size = true;
        }
    }
    app.redraw_wanted = true;
    request_redraw(app);
}

// close_requested outlasts the pass, unlike exit_requested, and makes pump_events end the process
// with code 0.
void close_window(WindowApp& app) {
    save_look(app);
    close_panel_windows(app);
    app.close_requested = true;
    ask_exit(app);
}

// `file` still belongs to the caller, which frees it right after this call; the path holds its own
// copy.
void dropped(WindowApp& app, const char* file) {
    const std::filesystem::path path(file);
    if (app.setup_mode) {
        // At most eight drops wait; further ones are ignored until the list is shorter.
        if (app.setup_drops.size() < 8) app.setup_drops.push_back(path);
        return;
    }
    std::string message;
    const auto folder = ks1::gamefiles::folder_of_drop(path);
    if (!folder) {
        message = path.string() + ": no Kestrion 1 folder (T.DAT) in it";
    } else {
        // Outside setup mode a drop changes nothing: the folder is checked and the result goes to
        // stderr.
        message = ks1::gamefiles::report(ks1::gamefiles::check(*folder), *folder);
        if (!message.empty() && message.back() != '\n') message += '\n';
        message +=
            "(an in-game drop only checks; to install, start with the gamefiles folder "
            "incomplete and drop it there)";
    }
    message += '\n';
    std::fwrite(message.data(), 1, message.size(), stderr);
}

// The stored position is relative to the area below the menu bar. With a bar of 24 rows, y = 30
// becomes 6 and y = 10, on the bar itself, becomes -14. It has to be stored first, because
// pointer_to_screen reads it from the app.
void cursor_moved(WindowApp& app, double x, double y) {
    app.main_pointer = std::pair{x, y - bar_height(app)};
    if (!app.faithful) route_pointer_move(app, app.main_pointer->first, app.main_pointer->second);
    if (const auto p = pointer_to_screen(app)) {
        app.faithful_pointer.x = p->x;
        app.faithful_pointer.y = p->y;
        // Off the picture, faithful mode keeps the last position and leaves `over` as it was,
        // while the other mode clears `over`.
        app.faithful_pointer.over = true;
    } else if (!app.faithful) {
        app.faithful_pointer.over = false;
    }
}

// Faithful mode keeps its last pointer position and `over` when the pointer leaves. main_pointer
// is emptied in both modes, so pointer_to_screen gives nothing until the next motion or click.
void cursor_left(WindowApp& app) {
    if (!app.faithful) app.faithful_pointer.over = false;
    app.main_pointer.reset();
    request_redraw(app);
}

void button(WindowApp& app, const SDL_MouseButtonEvent& b) {
    const bool pressed = b.type == SDL_MOUSEBUTTONDOWN;
    // Taken from the button event itself, so a click is placed correctly even when no motion came
    // before it.
    app.main_pointer =
        std::pair{static_cast<double>(b.x), static_cast<double>(b.y) - bar_height(app)};
    if (app.setup_mode) {
        // In setup mode a click counts when the left button is released over the picture. At most
        // eight wait to be read.
        if (pressed || b.button != SDL_BUTTON_LEFT) return;
        if (const auto p = pointer_to_screen(app); p && app.setup_clicks.size() < 8)
            app.setup_clicks.push_back(*p);
        return;
    }
    if (!app.faithful) {
        if (app.ui_scene)
            mouse_button(app, b.button, pressed);
        else
            dispatch_button(app, b.button, pressed);
        return;
    }
    if (const auto p = pointer_to_screen(app)) {
        app.faithful_pointer.x = p->x;
        app.faithful_pointer.y = p->y;
        app.faithful_pointer.over = true;
    }
    // `mask` is the button's bit in the held state and `code` is what the release event carries: 1
    // and 4 for left, 2 and 16 for right. Other buttons end here.
    std::uint16_t mask = 0, code = 0;
    if (b.button == SDL_BUTTON_LEFT) {
        mask = 1;
        code = 4;
    } else if (b.button == SDL_BUTTON_RIGHT) {
        mask = 2;
        code = 16;
    } else {
        return;
    }
    FaithfulPointer& fp = app.faithful_pointer;
    // A press changes only the held state; the input event is pushed on the release.
    if (pressed) {
        fp.buttons |= mask;
        return;
    }
    // The bit is cleared before the event is built, so the event shows the buttons still held.
    // With both down `buttons` is 3; releasing the left one leaves 2 and pushes code 4 with
    // buttons 2.
    fp.buttons &= static_cast<std::uint16_t>(~mask);
    if (fp.over) push_input(app.input, engine::input::MouseEvent{code, fp.buttons, fp.x, fp.y});
}

// Runs after the activation filter and before the event is handled. A swallowed click is therefore
// traced too, and the positions shown are those from before the event. Events taken by the menu or
// stopped by the mouse gate do not get this far.
void trace_pointer(const WindowApp& app, const SDL_Event& e, bool swallowed, bool main) {
    // The variable needs only to exist; its value is not looked at.
    if (!std::getenv("KS_POINTER_TRACE") || !traced(e)) return;
    const FaithfulPointer& fp = app.faithful_pointer;
    const std::string mouse_pos =
        fp.over ? fmt::format("Some(({}, {}), buttons {})", fp.x, fp.y, fp.buttons) : "None";
    const std::string window_pos =
        app.main_pointer
            ? fmt::format("Some(({}, {}))", app.main_pointer->first, app.main_pointer->second)
            : "None";
    const std::string line = fmt::format(
        "pointer: {} swallowed={} main={} mouse_pos={} window_pos={} scene={}\n", event_debug(e),
        swallowed, main, mouse_pos, window_pos, app.ui_scene.has_value());
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Reduces an event to what the activation filter tells apart. The rest still reach the filter, as
// Other.
FilterEvent filter_event(const SDL_Event& e) {
    if (e.type == SDL_MOUSEBUTTONDOWN) return FilterEvent::ButtonDown;
    if (e.type == SDL_MOUSEBUTTONUP) return FilterEvent::ButtonUp;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        return FilterEvent::FocusGained;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        return FilterEvent::FocusLost;
    return FilterEvent::Other;
}

// An id that gives no command is ignored. close_requested is read after the command has run, so a
// command that sets it ends the pass at once.
void user_event(WindowApp& app, std::string id) {
    if (app.menu) {
        if (auto command = menu::command_for_id(*app.menu, id)) apply_command(app, *command);
    }
    if (app.close_requested) ask_exit(app);
}

// The software renderer's target is the window's surface, which SDL replaces when the window's
// size changes; a renderer reset loses what a target holds. Either makes the target unknown at
// the moment SDL learns of it, ahead of a redraw already queued.
int SDLCALL watch_target(void* data, SDL_Event* e) {
    // SDL calls a watch when an event is added to the queue, not when dispatch reads it, so this
    // does no more than clear a flag. `data` must outlive the watch, which is why release_window
    // removes it first. A reset of any window's renderer clears the flag as well, at the cost of
    // one full copy.
    auto& app = *static_cast<WindowApp*>(data);
    if (e->type == SDL_RENDER_TARGETS_RESET || e->type == SDL_RENDER_DEVICE_RESET)
        app.target_current = false;
    if (e->type == SDL_WINDOWEVENT && e->window.windowID == app.main_window_id &&
        (e->window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
         e->window.event == SDL_WINDOWEVENT_RESIZED))
        app.target_current = false;
    // SDL ignores what an event watch returns.
    return 0;
}

// Sorts one event by its kind; the order matters, as the first match usually ends the handling. A
// renderer reset is the exception: it clears what is known of the texture and then goes on to
// window_event.
void dispatch(WindowApp& app, SDL_Event& e) {
    if (app.audio && handle_audio_event(e, *app.audio)) return;
    if (e.type == SDL_QUIT) {
        // Read by pump_events after the pass, which then saves the settings and ends the process
        // with code 0.
        app.loop_exited = true;
        ask_exit(app);
        return;
    }
    // A renderer that lost its textures' contents: the next upload gives every row.
    if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) {
        // Both upload paths lose their knowledge: texture_copy serves the one that calls
        // SDL_UpdateTexture, texture_known the one that writes in place.
        app.texture_copy.clear();
        app.texture_known = false;
        app.texture_current = false;
        if (app.menu) menu::forget_bar(*app.menu);
    }
    if (e.type == g_redraw_event) {
        // Redraw events carry the id of their window. If that panel window has closed in the
        // meantime, its id is not found and the event is dropped.
        if (e.user.windowID != app.main_window_id) {
            if (const auto index = panel_window_index(app, e.user.windowID)) {
                app.panel_windows[*index].redraw_posted = false;
                redraw_panel_window(app, *index);
            }
            return;
        }
        // Cleared before the drawing, so that a request made during redraw() posts a new event and
        // is not taken for the one being handled.
        app.redraw_posted = false;
        if (auto r = redraw(app); !r) set_fatal(app, r.error());
        return;
    }
    if (std::optional<std::string> id = menu::chosen_id(e)) {
        user_event(app, std::move(*id));
        return;
    }
    window_event(app, e);
}

// Waits for the first event at most, up to timeout_ms or not at all when it is 0; what else is
// queued is then drained without waiting. An exit request stops the draining and leaves the
// remaining events for the next pass.
void run_pass(WindowApp& app, std::uint32_t timeout_ms) {
    app.exit_requested = false;
    // The first pass creates the window. If that fails, exit_requested is set, no event is read,
    // and the fatal text is there for the caller.
    if (!app.resumed) {
        app.resumed = true;
        resumed(app);
    }
    SDL_Event e;
    int got = 0;
    if (!app.exit_requested)
        got = timeout_ms == 0 ? SDL_PollEvent(&e)
                              : SDL_WaitEventTimeout(&e, static_cast<int>(timeout_ms));
    while (got && !app.exit_requested) {
        dispatch(app, e);
        if (app.exit_requested) break;
        got = SDL_PollEvent(&e);
    }
    // After the batch: the idle work, and redraws that are wanted but not asked.
    about_to_wait(app, now());
    if (!app.exit_requested && app.menu && menu::wants_redraw(*app.menu)) request_redraw(app);
}

// Also works when nothing has been created yet, as resumed() calls it before it installs a new
// window. The order matters: the watch points into the app, and SDL frees a renderer's textures
// along with the renderer, so the texture goes before the renderer and the renderer before its
// window.
void release_window(WindowApp& app) {
    SDL_DelEventWatch(watch_target, &app);
    app.target_kept = false;
    app.target_current = false;
    close_panel_windows(app);
    if (app.menu) menu::detach(*app.menu);
    if (app.texture) SDL_DestroyTexture(app.texture);
    if (app.renderer) SDL_DestroyRenderer(app.renderer);
    if (app.main_window) SDL_DestroyWindow(app.main_window);
    app.texture = nullptr;
    app.renderer = nullptr;
    app.main_window = nullptr;
    app.main_window_id = 0;
    app.texture_size = {0, 0};
    app.texture_copy.clear();
    app.texture_known = false;
}

}  // namespace

// Event types not listed give 0, which is no window's id in SDL, so window_event takes them
// neither for the main window nor for a panel window by mistake.
std::uint32_t event_window_id(const SDL_Event& e) {
    switch (e.type) {
        case SDL_WINDOWEVENT:
            return e.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return e.key.windowID;
        case SDL_TEXTINPUT:
            return e.text.windowID;
        case SDL_TEXTEDITING:
            return e.edit.windowID;
        case SDL_MOUSEMOTION:
            return e.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return e.button.windowID;
        case SDL_MOUSEWHEEL:
            return e.wheel.windowID;
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
        case SDL_DROPBEGIN:
        case SDL_DROPCOMPLETE:
            return e.drop.windowID;
        default:
            return 0;
    }
}

// --- construction and the pass

WindowHost::WindowHost(bool faithful) {
    app.faithful = faithful;
}

// Settings are saved while the windows still exist. The menu is destroyed after release_window,
// which still has to detach it.
WindowHost::~WindowHost() {
    save_look(app);
    engine::textlog::set_enabled(false);
    release_window(app);
    app.menu.reset();
    app.audio.reset();
}

// The rows the menu bar takes at the top of the window: window height = picture area + this. It is
// 0 in faithful mode, where run_gui_at builds no menu.
std::int32_t bar_height(const WindowApp& app) {
    return app.menu ? std::max(0, menu::height(*app.menu)) : 0;
}

namespace {

// A null driver means that SDL's video side is not running.
bool shows_nowhere() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return !driver || std::string_view(driver) == "dummy" ||
           std::string_view(driver) == "offscreen";
}

// Computed in 64 bits so that corner plus side cannot overflow. The right and bottom edges are
// outside: a display at x = 0 with width 1920 holds 1919 but not 1920.
bool contains(const SDL_Rect& r, std::pair<std::int32_t, std::int32_t> at) {
    const std::int64_t x = at.first, y = at.second;
    return r.x <= x && x < std::int64_t{r.x} + r.w && r.y <= y && y < std::int64_t{r.y} + r.h;
}

}  // namespace

// Tests whole displays, with the space of task bars included. With no display, or an error from
// SDL (a negative count), the answer is false.
bool on_a_display(std::pair<std::int32_t, std::int32_t> at) {
    const int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) == 0 && contains(r, at)) return true;
    }
    return false;
}

// The usable part of the display that holds `at`, or of the first display when `at` is empty or on
// none of them. An empty result tells place_window to leave size and position alone.
std::optional<SDL_Rect> usable_area(std::optional<std::pair<std::int32_t, std::int32_t>> at) {
    if (shows_nowhere()) return std::nullopt;
    const int displays = SDL_GetNumVideoDisplays();
    int chosen = displays > 0 ? 0 : -1;
    for (int i = 0; at && i < displays; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) == 0 && contains(r, *at)) {
            chosen = i;
            break;
        }
    }
    SDL_Rect r;
    if (chosen < 0 || SDL_GetDisplayUsableBounds(chosen, &r) != 0 || r.w <= 0 || r.h <= 0)
        return std::nullopt;
    return r;
}

// All zeros can mean a window without a frame, a failed call or a frame not known yet.
// fit_with_frame reads that value as "not known yet".
FrameBorders frame_borders(SDL_Window* window) {
    FrameBorders f;
    if (!window || SDL_GetWindowBordersSize(window, &f.top, &f.left, &f.bottom, &f.right) != 0)
        return {};
    f.top = std::max(f.top, 0);
    f.left = std::max(f.left, 0);
    f.bottom = std::max(f.bottom, 0);
    f.right = std::max(f.right, 0);
    return f;
}

// `size` is the picture area without the menu bar, and `pos` is the corner of the frame around the
// window. A size that fits comes back with `pos` unchanged; one that does not is made smaller and
// centred in the usable area, and `pos` is replaced.
Placement place_window(const WindowApp& app, std::pair<std::uint32_t, std::uint32_t> size,
                       std::optional<std::pair<std::int32_t, std::int32_t>> pos,
                       const FrameBorders& frame) {
    const std::optional<SDL_Rect> room = usable_area(pos);
    if (!room) return {size, pos};
    const auto bar = static_cast<std::uint32_t>(bar_height(app));
    // A faithful window shrinks in its own proportions, any other in the program's fixed ratio.
    const std::pair<std::uint32_t, std::uint32_t> ratio =
        app.faithful ? size : std::pair{look::kRatioWidth, look::base_height()};
    // The room the client has once the frame is around it.
    const auto inside = [](std::int32_t side, std::int32_t a, std::int32_t b) {
        // At least 1, however wide the frame. A usable height of 1040 with borders of 30 and 8
        // leaves 1002 for the client.
        return static_cast<std::uint32_t>(std::max<std::int64_t>(std::int64_t{side} - a - b, 1));
    };
    const auto fitted = look::fit_in_room(
        size, bar,
        {inside(room->w, frame.left, frame.right), inside(room->h, frame.top, frame.bottom)},
        ratio);
    if (fitted == size) return {size, pos};
    const auto middle = [](std::int32_t from, std::int32_t room_side, std::int64_t side) {
        // A side of 1280 in a room of 1920 that starts at 0 begins at 320. A side larger than the
        // room begins at the room's edge and not before it.
        return from + static_cast<std::int32_t>(std::max<std::int64_t>(0, (room_side - side) / 2));
    };
    return {
        fitted,
        std::pair{middle(room->x, room->w, std::int64_t{fitted.first} + frame.left + frame.right),
                  middle(room->y, room->h,
                         std::int64_t{fitted.second} + bar + frame.top + frame.bottom)}};
}

engine::Result<std::unique_ptr<WindowHost>> run_gui(std::uint64_t scale, bool square, bool faithful,
                                                    bool mouse) {
    return run_gui_at(look::settings_path(), scale, square, faithful, mouse);
}

// On success the returned host already has its window, made in the first pass. The menu bar has to
// exist before that pass, because resumed() adds its height to the window and attaches it.
engine::Result<std::unique_ptr<WindowHost>> run_gui_at(const std::filesystem::path& settings_path,
                                                       std::uint64_t scale, bool square,
                                                       bool faithful, bool mouse) {
    auto host = std::make_unique<WindowHost>(faithful);
    WindowApp& app = host->app;
    // Any return before the end is a failed start: the host then drops without writing. The
    // guard reaches the app through the owner, which a failed first pass has emptied already.
    struct StartGuard {
        std::unique_ptr<WindowHost>& host;
        bool done = false;
        ~StartGuard() {
            if (!done && host) host->app.start_failed = true;
        }
    } start{host};
    app.settings_path = settings_path;
    // Limited before the narrowing to 32 bits; otherwise a scale of 2^32 would wrap to 0.
    const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(scale, 32));
    // Faithful mode does not read the settings file. Its window is a whole multiple of 320 x 200:
    // scale 2 gives 640 x 400, and no scale gives 960 x 600.
    if (faithful) {
        app.look = Look{};
        app.look.mouse = false;
        app.look.shape = Shape::Square;
        app.look.text_colour = TextColour::Original;
        app.look.window_size = scale ? std::pair{320 * n, 200 * n} : std::pair{960u, 600u};
    } else {
        if (scale == 0) {
            std::error_code ec;
            // A settings file that is missing or cannot be looked up counts as a first run. An
            // explicit scale skips this, so the size it asks for is not replaced in resumed().
            app.first_run_size = !std::filesystem::exists(app.settings_path, ec) || ec;
        }
        // A host with panels shows the 1990 ground view at its own size.
        app.ui_state.view.fixed_view = true;
        menu::install_bar_height();  // the window's proportion counts the bar's own height
        app.registry = panels::build_registry();
        LoadedLook loaded = look::load(app.settings_path, app.registry);
        app.look = std::move(loaded.look);
        app.look_kept = look::kept_as_is(loaded.source);
        // Mainly the width counts here: resumed() works out the height again from it.
        if (scale) app.look.window_size = {320 * n, 240 * n};
        if (square) app.look.shape = Shape::Square;
    }
    app.look.window_size.first = std::min(app.look.window_size.first, look::kMaxSide);
    app.look.window_size.second = std::min(app.look.window_size.second, look::kMaxSide);
    ks1::skills::set_unused_skills_flag(app.look.disable_unused_skills ? 1 : 0);

    if (!faithful) {
        auto bar = menu::build_menu_bar(app.look);
        if (!bar) return engine::fail("menu: " + bar.error());
        app.menu = std::move(*bar);
    }

    // The flag stays set even if the start fails further down, so a second attempt in the same
    // process is refused. A failure before this point, such as in the menu, leaves it clear.
    if (g_loop_created.exchange(true))
        return engine::fail("event loop: the event loop can be created only once per process");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // SDL's X11 side drops a click it reads within 10 ms of a focus gain, as it reads them:
    // together whenever the program was busy when the focus came, so a menu label then took a
    // second click. Every click comes through: the activation filter decides which one only
    // activates the window.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Without a display SDL falls back on a driver that shows nothing (offscreen): a window
    // there is never seen and never gets input. Such a driver serves only when named.
    const bool driver_named = SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr;
    const std::string no_display =
        "event loop: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set)";
    if (!driver_named && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return engine::fail(no_display);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return engine::fail(std::string("event loop: ") + SDL_GetError());
    // The variables can be set and SDL can still end up with a driver that shows nothing, so the
    // driver is checked again after the start.
    if (shows_nowhere() && !driver_named) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return engine::fail(no_display);
    }
    // 0 means not registered, and post_redraw posts nothing while it is 0. It must therefore be
    // set before the first pass asks for a redraw.
    if (g_redraw_event == 0) {
        const std::uint32_t first = SDL_RegisterEvents(1);
        if (first == static_cast<std::uint32_t>(-1))
            return engine::fail("event loop: no user events left");
        g_redraw_event = first;
    }

    if (!faithful) {
        app.ui_state.follow = true;
        apply_saved_layout(app);
        if (auto r = menu::build_view_menu(*app.menu, app.registry); !r)
            return engine::fail("View menu: " + r.error());
        menu::sync_checks(*app.menu, app.look);
    }

    app.title = base_title();
    app.second_tick_at = now();
    app.refresh_tick_at = now();
    app.audio = start_audio();

    // Does not wait: it creates the window and handles what is already queued.
    run_pass(app, 0);
    std::optional<std::string> failure = std::move(app.fatal_message);
    if (!failure) failure = app.input.failure;
    if (failure) {
        // Set by hand because the guard cannot reach the app once the host is reset. `failure`
        // holds its own text, so it outlives the host.
        app.start_failed = true;
        host.reset();  // window and audio released; look.toml left as it was
        return engine::fail(*failure);
    }
    engine::textlog::set_enabled(!faithful);
    app.mouse_switch = mouse;
    start.done = true;
    return host;
}

void fit_with_frame(WindowApp& app);

// One turn of the running program. A failure or a close found after the pass ends the process from
// here, so the caller gets control back only while the program goes on.
void pump_events(WindowHost& host, std::uint32_t timeout_ns) {
    WindowApp& app = host.app;
    // Nanoseconds rounded up to milliseconds: 0 stays 0 and only polls, while 1 ns becomes 1 ms
    // and 1'500'000 ns becomes 2 ms. Rounding down would turn a short wait into a busy loop.
    run_pass(app, (timeout_ns + 999'999) / 1'000'000);
    // The frame may come with no window event of its own (a property the window manager sets).
    fit_with_frame(app);
    if (take_audio_failed()) {
        // The old device is closed before a new one is opened.
        app.audio.reset();
        app.audio = start_audio();
    }
    play_menu_tones(app);
    std::optional<std::string> failure = std::move(app.fatal_message);
    // Moving out of an optional leaves it holding an emptied string, so it is cleared explicitly.
    app.fatal_message.reset();
    if (!failure) failure = app.input.failure;
    if (failure) {
        const std::string line = *failure + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        save_look(app);
        end_process(app, 1);
    }
    if (app.close_requested || app.loop_exited) {
        app.stop_requested = true;
        save_look(app);
        end_process(app, 0);
    }
}

// In faithful mode this succeeds without storing the handoff. When the menu cannot be built, the
// earlier handoff stays in place.
engine::Result<void> refresh_scenario_menu(WindowHost& host, const std::filesystem::path& folder,
                                           main::ScenarioRequest handoff) {
    if (host.app.faithful) return {};
    if (host.app.menu) {
        if (auto r = menu::build_scenario_menu(*host.app.menu, folder); !r)
            return engine::fail("Scenario menu: " + r.error());
    }
    host.app.scenario_handoff = std::move(handoff);
    return {};
}

// --- main window creation

void resumed(WindowApp& app) {
    // Does nothing once there is a main window.
    if (app.main_window) return;
    const std::uint32_t H = look::base_height();
    if (app.first_run_size) app.look.window_size = {look::kRatioWidth, H};
    // A position saved on a display that is gone is forgotten, and the window manager then picks
    // the place.
    if (app.look.window_pos && !on_a_display(*app.look.window_pos)) app.look.window_pos.reset();
    // A reference into the settings: the clamping, the ratio and the fitted size below all change
    // the stored size too.
    auto& size = app.look.window_size;
    size.first = std::min(size.first, look::kMaxSide);
    size.second = std::min(size.second, look::kMaxSide);
    if (!app.faithful) {
        // The height follows from the width, rounded to the nearest row by adding half of 1080.
        // With H = 810 and a width of 721 the exact height is 540.75, and (584010 + 540) / 1080
        // gives 541.
        const std::uint64_t h = (std::uint64_t{H} * std::max(1u, size.first) + 540) / 1080;
        size.second = static_cast<std::uint32_t>(std::min<std::uint64_t>(h, look::kMaxSide));
    }
    const Placement placed = place_window(app, size, app.look.window_pos);
    size = placed.size;
    const int bar = bar_height(app);
    const int x = placed.pos ? placed.pos->first : SDL_WINDOWPOS_UNDEFINED;
    const int y = placed.pos ? placed.pos->second : SDL_WINDOWPOS_UNDEFINED;
    SDL_Window* window = SDL_CreateWindow(app.title.c_str(), x, y, static_cast<int>(size.first),
                                          static_cast<int>(size.second) + bar,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!window) {
        set_fatal(app, std::string("window: ") + SDL_GetError());
        return;
    }
    // The bar is added on top, so the picture area itself can reach kMaxSide, the limit that
    // clamp_side applies.
    SDL_SetWindowMaximumSize(window, static_cast<int>(look::kMaxSide),
                             static_cast<int>(look::kMaxSide) + bar);
    if (app.faithful) {
        // Below 320 x 200 even scale 1 would no longer show the whole picture.
        SDL_SetWindowMinimumSize(window, 320, 200);
        SDL_ShowCursor(SDL_DISABLE);  // the 1990 code draws its own pointer
    }
    app.inner_size = size;
    app.created_at = now();
    app.keep_size = false;
    // The frame is not known yet at creation, so the size was fitted without it; fit_with_frame
    // makes up for that once.
    app.frame_fit_pending = !app.faithful && !app.look.fullscreen;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) {
        set_fatal(app, std::string("surface: ") + SDL_GetError());
        SDL_DestroyWindow(window);
        return;
    }
    // The new window and renderer are still locals here, so this frees an earlier set and not the
    // new one. For the same reason the failure path below has to destroy them itself.
    release_window(app);  // before the attachment: releasing detaches the menu bar
    if (app.menu) {
        if (auto r = menu::attach(*app.menu, window, renderer); !r) {
            set_fatal(app, "menu attachment: " + r.error());
            SDL_DestroyRenderer(renderer);
            SDL_DestroyWindow(window);
            return;
        }
    }
    app.main_window = window;
    app.main_window_id = SDL_GetWindowID(window);
    app.renderer = renderer;
    SDL_RendererInfo info;
    // Only SDL's software renderer is taken to keep its target after a present. With any other,
    // target_current stays false and each redraw copies the whole picture.
    app.target_kept = SDL_GetRendererInfo(renderer, &info) == 0 &&
                      (info.flags & SDL_RENDERER_SOFTWARE) != 0 &&
                      std::string_view(info.name) == "software";
    app.target_current = false;
    SDL_AddEventWatch(watch_target, &app);
    // Without this SDL sends no SDL_TEXTINPUT, and key_event would find no text for a key press.
    SDL_StartTextInput();
    if (app.look.fullscreen) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    request_redraw(app);
}

// --- events

// Once the window manager's frame is known (SDL takes it from the window manager's frame
// property whenever that comes: at the window's first events, or later on a loaded machine),
// a window that fits the usable area only without it is made smaller and placed again in the
// middle, its frame inside the area. Without a window manager no frame ever comes and nothing
// waits for one: each pass and window event only reads SDL's kept borders.
void fit_with_frame(WindowApp& app) {
    // Called after each pass and on the main window's window events, but acts once: the pending
    // flag is cleared as soon as a frame is known or the window is fullscreen.
    if (!app.frame_fit_pending || !app.main_window) return;
    if (app.look.fullscreen) {
        app.frame_fit_pending = false;
        return;
    }
    const FrameBorders frame = frame_borders(app.main_window);
    // The flag stays set, so the next call looks again.
    if (frame == FrameBorders{}) return;
    app.frame_fit_pending = false;
    // The size the window was given at creation, or the stored one if that is not there.
    const std::pair<std::uint32_t, std::uint32_t> size =
        app.inner_size.value_or(app.look.window_size);
    const Placement framed = place_window(app, size, app.look.window_pos, frame);
    if (framed.size == size) return;
    app.inner_size = framed.size;
    app.look.window_size = framed.size;
    const int bar = bar_height(app);
    SDL_SetWindowSize(app.main_window, static_cast<int>(framed.size.first),
                      static_cast<int>(framed.size.second) + bar);
    app.look_dirty = true;
    // Moved only when the smaller frame still reaches past the area where it stands: a move
    // made here would race the window manager's own placing, whose move events come later.
    int x = 0, y = 0;
    SDL_GetWindowPosition(app.main_window, &x, &y);
    // SDL reports the client's corner, so the frame is taken off to get the outer one. A client at
    // x = 2, 1280 wide, with borders of 2 on each side spans 0 to 1284.
    const std::int64_t left = std::int64_t{x} - frame.left, top = std::int64_t{y} - frame.top;
    const std::int64_t right = left + frame.left + framed.size.first + frame.right;
    const std::int64_t bottom = top + frame.top + framed.size.second + bar + frame.bottom;
    const std::optional<SDL_Rect> room = usable_area(std::pair{x, y});
    const bool inside = room && left >= room->x && top >= room->y &&
                        right <= std::int64_t{room->x} + room->w &&
                        bottom <= std::int64_t{room->y} + room->h;
    // place_window gives the frame's corner while SDL wants the client's, so the borders are added
    // back: a frame at y = 0 with a top border of 30 puts the client at 30.
    if (!inside && framed.pos)
        SDL_SetWindowPosition(app.main_window, framed.pos->first + frame.left,
                              framed.pos->second + frame.top);
}

// Passes an event through the menu, the mouse gate and the activation filter, in that order, then
// to the main window or to a panel window. Whatever stops a drop on the way must free its string.
void window_event(WindowApp& app, const SDL_Event& e) {
    if (app.menu && menu::handle_event(*app.menu, e)) return;
    // The pointer works in faithful mode, when the settings turn the mouse on, or when the caller
    // of run_gui asked for it.
    const bool gate_open = app.faithful || app.look.mouse || app.mouse_switch;
    if (!gate_open && is_pointer_event(e)) return;
    if (!gate_open && is_file_event(e) && !app.setup_mode) {
        if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) SDL_free(e.drop.file);
        return;
    }
    bool swallowed = false;
    if (!app.faithful) {
        const std::uint16_t b =
            e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP ? e.button.button : 0;
        // The filter gets every event that comes this far, panel windows included, because it
        // judges a click by the focus changes before it.
        swallowed = activation_click_filter(app.activation, filter_event(e), b, now());
    }
    const std::uint32_t id = event_window_id(e);
    const bool main = app.main_window && id == app.main_window_id;
    trace_pointer(app, e, swallowed, main);
    const bool owns_file = e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT;
    // A swallowed event ends here. An event for another window goes to its panel window, and
    // faithful mode ignores it.
    if (swallowed || !main) {
        if (owns_file) SDL_free(e.drop.file);
        if (swallowed || app.faithful) return;
        if (const auto index = panel_window_index(app, id)) panel_window_event(app, *index, e);
        return;
    }
    switch (e.type) {
        case SDL_WINDOWEVENT:
            fit_with_frame(app);
            switch (e.window.event) {
                // SDL sends this for every change of size, whether by the user or by
                // SDL_SetWindowSize; SDL_WINDOWEVENT_RESIZED comes only for outside changes, so it
                // is not needed here.
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    resized(app, e.window.data1, e.window.data2);
                    break;
                case SDL_WINDOWEVENT_MOVED:
                    if (!app.faithful && !app.look.fullscreen &&
                        !fullscreen_leftover(app, true, e.window.data1, e.window.data2)) {
                        // The frame's corner, which is where a window manager places a new
                        // window: the client's corner would open it a title bar lower each start.
                        SDL_Window* moved = SDL_GetWindowFromID(e.window.windowID);
                        const FrameBorders frame =
                            moved == app.main_window ? frame_borders(moved) : FrameBorders{};
                        app.look.window_pos =
                            std::pair{e.window.data1 - frame.left, e.window.data2 - frame.top};
                        app.look_dirty = true;
                    }
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    close_window(app);
                    break;
                case SDL_WINDOWEVENT_LEAVE:
                    cursor_left(app);
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    request_redraw(app);
                    break;
                default:
                    break;
            }
            break;
        case SDL_DROPFILE:
            dropped(app, e.drop.file);
            SDL_free(e.drop.file);
            break;
        case SDL_DROPTEXT:
            SDL_free(e.drop.file);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            key_event(app, e, {});
            break;
        case SDL_MOUSEMOTION:
            cursor_moved(app, e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            button(app, e.button);
            break;
        case SDL_MOUSEWHEEL:
            if (!app.faithful) mouse_wheel(app, e.wheel.preciseX, e.wheel.preciseY);
            break;
        default:
            break;
    }
}

namespace {

// At most one redraw event per window waits in the queue: `posted` is set when it goes in and
// cleared by dispatch when it comes out. If the push fails the flag stays false and the next
// request tries again.
void post_redraw(std::uint32_t window_id, bool& posted) {
    if (posted || g_redraw_event == 0) return;
    SDL_Event e{};
    e.type = g_redraw_event;
    e.user.windowID = window_id;
    if (SDL_PushEvent(&e) == 1) posted = true;
}

}  // namespace

// Asks every window for a redraw. For the main window this alone presents the picture it has; a
// new picture is drawn only when redraw_wanted is set as well.
void request_redraw(WindowApp& app) {
    if (app.main_window) post_redraw(app.main_window_id, app.redraw_posted);
    for (std::size_t i = 0; i < app.panel_windows.size(); ++i) request_panel_redraw(app, i);
}

void request_panel_redraw(WindowApp& app, std::size_t index) {
    if (index >= app.panel_windows.size()) return;
    WindowApp::PanelWindow& pw = app.panel_windows[index];
    post_redraw(pw.id, pw.redraw_posted);
}

// An empty box must not take part, or its zero corner would stretch the result to the origin: {}
// with {10, 20, 30, 40} gives the second box, while {0, 0, 5, 5} with it gives {0, 0, 30, 40}.
AreaBox box_union(const AreaBox& a, const AreaBox& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Negative values become 0 before the cast; -5 would otherwise turn into a huge unsigned side.
std::uint32_t clamp_side(int v) {
    return static_cast<std::uint32_t>(std::clamp(v, 0, static_cast<int>(look::kMaxSide)));
}

// Empty without a window, but 0 high for a window no taller than its menu bar. Callers that need
// not tell the two apart use area_size.
std::optional<std::pair<std::uint32_t, std::uint32_t>> main_area(const WindowApp& app) {
    if (!app.main_window) return std::nullopt;
    int w = 0, h = 0;
    SDL_GetWindowSize(app.main_window, &w, &h);
    return std::pair{clamp_side(w), clamp_side(h - bar_height(app))};
}

namespace {

// The picture each window (by its dump stem) dumped last, and when.
struct DumpedPicture {
    // Starts at 0 x 0, so the first real picture of a window counts as different.
    std::pair<std::uint32_t, std::uint32_t> size{0, 0};
    Pixels pixels;
    Instant at{};
};
struct DumpedPictures {
    std::mutex lock;
    // std::less<> lets find() take a string_view without building a string for it.
    std::map<std::string, DumpedPicture, std::less<>> last;
};

// Whether the picture is to be dumped: it differs from the one the window dumped last, or that
// one is a second old (a reader waiting for the next dump of a still window gets one).
bool dump_due(std::string_view stem, std::uint32_t w, std::uint32_t h,
              std::span<const std::uint32_t> pixels) {
    static DumpedPictures dumped;
    const std::lock_guard hold(dumped.lock);
    auto it = dumped.last.find(stem);
    if (it == dumped.last.end()) it = dumped.last.emplace(std::string(stem), DumpedPicture{}).first;
    DumpedPicture& last = it->second;
    const Instant t = now();
    // The size is compared too, since 2 x 3 and 3 x 2 pictures can hold the same pixels in the
    // same order.
    const bool same = last.size == std::pair{w, h} && std::ranges::equal(last.pixels, pixels);
    // The time is not moved on a refusal, so the second runs from the last dump: after a dump at
    // 0.0 s, a still window is refused at 0.5 s and dumped again at 1.0 s.
    if (same && t - last.at < std::chrono::seconds(1)) return false;
    if (!same) {
        last.size = {w, h};
        last.pixels.assign(pixels.begin(), pixels.end());
    }
    last.at = t;
    return true;
}

}  // namespace

// Does nothing unless KS_FRAME_DUMP names a folder. Write errors are ignored, so dumping cannot
// stop the redraw.
void dump_frame(std::string_view stem, std::string_view latest, std::uint32_t w, std::uint32_t h,
                std::span<const std::uint32_t> pixels) {
    const char* folder = std::getenv("KS_FRAME_DUMP");
    if (!folder) return;
    // A window presented again unchanged adds a frame only once a second.
    if (!dump_due(stem, w, h, pixels)) return;
    // Taken before encoding, so a picture that cannot be encoded leaves a gap in the numbers.
    // Number 7 of the stem "frame" becomes frame_0007.png.
    const std::uint64_t n = g_dump_counter.fetch_add(1);
    const auto bytes = png::encode_rgb(w, h, pixels);
    if (!bytes) return;
    const std::filesystem::path dir(folder);
    // The `latest` file is written only after the numbered one succeeded.
    if (engine::files::write_path(dir / fmt::format("{}_{:04}.png", stem, n), *bytes))
        (void)engine::files::write_path(dir / latest, *bytes);
}

// Panel windows share the main window's key handling and differ only in the source given.
void panel_key_event(WindowApp& app, const SDL_Event& e, bool page_window) {
    key_event(app, e, KeySource{true, page_window});
}

// --- redraw

FaithfulPlace faithful_place(std::uint32_t w, std::uint32_t h) {
    // The largest whole scale that fits, with the picture centred. An area of 1000 x 700 gives t =
    // min(3, 3) = 3, x0 = 20 and y0 = 50. An area smaller than 320 x 200 keeps t = 1 at offset 0,
    // and the picture is cut at the right or bottom.
    FaithfulPlace p;
    p.t = std::max(1u, std::min(w / 320, h / 200));
    p.x0 = w > 320 * p.t ? (w - 320 * p.t) / 2 : 0;
    p.y0 = h > 200 * p.t ? (h - 200 * p.t) / 2 : 0;
    return p;
}

// Empty for a side of 0 or above kMaxSide, and all black when `kept` holds fewer than the 320 x
// 200 = 64000 pixels the copy reads.
Pixels faithful_picture(std::span<const std::uint32_t> kept, std::uint32_t w, std::uint32_t h) {
    if (w == 0 || h == 0 || w > look::kMaxSide || h > look::kMaxSide) return {};
    Pixels out(std::size_t{w} * h, 0);
    if (kept.size() < 64000) return out;
    const FaithfulPlace p = faithful_place(w, h);
    const std::uint32_t iw = std::min(320 * p.t, w - p.x0);
    const std::uint32_t ih = std::min(200 * p.t, h - p.y0);
    for (std::uint32_t j = 0; j < ih; ++j) {
        // Each kept pixel becomes a t x t block: at t = 3, rows 0 to 2 come from kept row 0 and
        // row 3 from kept row 1.
        const std::uint32_t* src = kept.data() + std::size_t{j / p.t} * 320;
        std::uint32_t* dst = out.data() + std::size_t{p.y0 + j} * w + p.x0;
        for (std::uint32_t i = 0; i < iw; ++i) dst[i] = src[i / p.t];
    }
    return out;
}

namespace {

// The unsent box within a w x h picture.
AreaBox unsent_box(const WindowApp& app, std::uint32_t w, std::uint32_t h) {
    // The far sides are held at or above the near ones, so the box can be empty but not inverted.
    // With w = 100, columns 90 to 150 become 90 to 100, and 120 to 150 become the empty 100 to
    // 100.
    AreaBox box;
    box.x0 = std::min(app.unsent.x0, w);
    box.x1 = std::clamp(app.unsent.x1, box.x0, w);
    box.y0 = std::min(app.unsent.y0, h);
    box.y1 = std::clamp(app.unsent.y1, box.y0, h);
    return box;
}

// upload_changed for SDL's software renderer, whose streaming texture is a surface in memory
// that a lock hands out as it was written: its rows are written in place, compared first only
// for a whole picture (a smaller unsent box is the drawing's own changed box).
bool upload_in_place(WindowApp& app, std::uint32_t w, std::uint32_t h) {
    const Pixels& picture = app.window_picture;
    const AreaBox whole{0, 0, w, h};
    const AreaBox box = app.texture_known ? unsent_box(app, w, h) : whole;
    if (box.empty()) return true;
    const bool compare = app.texture_known && box == whole;
    const SDL_Rect rect{static_cast<int>(box.x0), static_cast<int>(box.y0),
                        static_cast<int>(box.x1 - box.x0), static_cast<int>(box.y1 - box.y0)};
    void* pixels = nullptr;
    int pitch = 0;
    // Cleared before the lock, so a failure leaves the texture unknown and the next upload writes
    // it whole.
    app.texture_known = false;
    if (SDL_LockTexture(app.texture, &rect, &pixels, &pitch) != 0) return false;
    const std::size_t bytes = std::size_t{box.x1 - box.x0} * 4;
    // Starts inverted on purpose: if no row is written, first < last stays false and `stale` does
    // not grow.
    std::uint32_t first = box.y1, last = box.y0;
    for (std::uint32_t j = box.y0; j < box.y1; ++j) {
        // The lock hands out the top-left pixel of `rect`, so rows count from box.y0 and no column
        // offset is added. The pitch can be larger than the row's bytes.
        auto* row = static_cast<std::uint8_t*>(pixels) +
                    std::size_t{j - box.y0} * static_cast<std::size_t>(pitch);
        const std::uint32_t* from = picture.data() + std::size_t{j} * w + box.x0;
        if (compare && std::memcmp(row, from, bytes) == 0) continue;
        std::memcpy(row, from, bytes);
        first = std::min(first, j);
        last = j + 1;
    }
    SDL_UnlockTexture(app.texture);
    app.texture_known = true;
    // One box spans the first to the last written row, equal rows between them included: changes
    // in rows 10 and 40 give rows 10 up to 41.
    if (first < last) app.stale = box_union(app.stale, {box.x0, first, box.x1, last});
    return true;
}

// Uploads the part of window_picture that differs from what the texture holds (all of it when
// that is unknown): the rows of the unsent box that differ, across the box's columns. The box
// uploaded joins `stale`. False when SDL fails, the texture then unknown.
bool upload_changed(WindowApp& app, std::uint32_t w, std::uint32_t h) {
    if (app.target_kept) return upload_in_place(app, w, h);
    const Pixels& picture = app.window_picture;
    Pixels& held = app.texture_copy;
    AreaBox box{0, 0, w, h};
    // Equal sizes mean that the copy matches the texture: redraw() and dispatch clear it whenever
    // the texture is remade or loses its contents.
    if (held.size() == picture.size()) {
        box = unsent_box(app, w, h);
        if (box.empty()) return true;
        const std::size_t bytes = std::size_t{box.x1 - box.x0} * 4;
        auto same_row = [&](std::uint32_t j) {
            const std::size_t at = std::size_t{j} * w + box.x0;
            return std::memcmp(held.data() + at, picture.data() + at, bytes) == 0;
        };
        while (box.y0 < box.y1 && same_row(box.y0)) ++box.y0;
        if (box.y0 == box.y1) return true;
        while (box.y1 > box.y0 && same_row(box.y1 - 1)) --box.y1;
    } else {
        // Only gives the copy its size; the box is the whole picture here, so the loop after the
        // upload fills every pixel.
        held.assign(picture.size(), 0);
    }
    const std::size_t at = std::size_t{box.y0} * w + box.x0;
    const SDL_Rect rect{static_cast<int>(box.x0), static_cast<int>(box.y0),
                        static_cast<int>(box.x1 - box.x0), static_cast<int>(box.y1 - box.y0)};
    if (SDL_UpdateTexture(app.texture, &rect, picture.data() + at, static_cast<int>(w * 4)) != 0) {
        // What the texture holds is unknown after a failure, so the next upload sends everything.
        held.clear();
        return false;
    }
    for (std::uint32_t j = box.y0; j < box.y1; ++j) {
        const std::size_t row = std::size_t{j} * w + box.x0;
        std::memcpy(held.data() + row, picture.data() + row, std::size_t{box.x1 - box.x0} * 4);
    }
    app.stale = box_union(app.stale, box);
    return true;
}

// Boxes that only touch do not overlap, because the far edges lie outside.
bool overlaps(const AreaBox& a, const AreaBox& b) {
    return !a.empty() && !b.empty() && a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Clears what the opaque texture copied into `area` leaves uncovered (the menu bar's rows, and
// any output beyond the area), where clearing the whole output would write every pixel twice.
int clear_around(SDL_Renderer* renderer, const SDL_Rect& area) {
    int ow = 0, oh = 0;
    if (SDL_GetRendererOutputSize(renderer, &ow, &oh) != 0) return SDL_RenderClear(renderer);
    const int right = area.x + area.w, bottom = area.y + area.h;
    // The strips above and below run the full width and those at the sides only the area's height,
    // so no corner is filled twice. For an output of 1280 x 984 and an area of 1280 x 960 at y =
    // 24, only the top strip is left, 24 rows high.
    const SDL_Rect around[] = {
        {0, 0, ow, std::min(area.y, oh)},
        {0, bottom, ow, oh - bottom},
        {0, area.y, std::min(area.x, ow), area.h},
        {right, area.y, ow - right, area.h},
    };
    for (const SDL_Rect& r : around) {
        // A side goes to zero or below when the area reaches or passes the edge of the output.
        if (r.w <= 0 || r.h <= 0) continue;
        if (SDL_RenderFillRect(renderer, &r) != 0) return -1;
    }
    return 0;
}

}  // namespace

// Works in three steps, each skipped when its result still holds: draw the picture, upload what
// changed to the texture, copy what changed to the target. The menus are then drawn on top and the
// target is presented.
engine::Result<void> redraw(WindowApp& app) {
    if (!app.main_window || !app.renderer) return {};
    const auto [w, h] = area_size(app);
    if (w == 0 || h == 0) return {};
    if (app.redraw_wanted) {
        // While the texture shows the last picture, rows the drawing leaves alone stay equal.
        const bool shown = app.texture_current;
        app.unsent = {0, 0, w, h};
        if (app.faithful) {
            app.window_picture = faithful_picture(app.kept_frame, w, h);
            // This picture did not come from render_panels, so what it remembers of the last one
            // no longer applies.
            app.frame_memory.forget();
        } else {
            const ks1::scene::Scene blank{ks1::scene::ScreenKind::Picture};
            const ks1::scene::Scene& scene = app.ui_scene ? *app.ui_scene : blank;
            // The last picture lends its storage: no fresh pages to fault in and clear.
            Pixels storage = std::move(app.window_picture);
            app.window_picture =
                render::render_panels(app.registry, scene, panels::apply_update(app), app.look, w,
                                      h, std::move(storage), &app.frame_memory);
            const render::FrameMemory& m = app.frame_memory;
            // The drawing's changed box counts from the picture before it. If that one did not
            // reach the texture, the box would miss its changes, so the whole picture stays
            // unsent.
            if (shown && m.valid && m.rows_to <= h && m.cols_to <= w)
                app.unsent = {static_cast<std::uint32_t>(m.cols_from),
                              static_cast<std::uint32_t>(m.rows_from),
                              static_cast<std::uint32_t>(m.cols_to),
                              static_cast<std::uint32_t>(m.rows_to)};
        }
        app.picture_size = {w, h};
        app.redraw_wanted = false;
        app.texture_current = false;
    }
    if (app.window_picture.empty()) return {};
    if (app.texture_size != std::pair{static_cast<int>(w), static_cast<int>(h)}) {
        if (app.texture) SDL_DestroyTexture(app.texture);
        // Reset before the new texture is made: if that fails, the size does not match at the next
        // redraw and it is tried again.
        app.texture_size = {0, 0};
        app.texture_copy.clear();
        app.texture_known = false;
        app.texture =
            SDL_CreateTexture(app.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                              static_cast<int>(w), static_cast<int>(h));
        if (!app.texture) return engine::fail(std::string("surface resize: ") + SDL_GetError());
        app.texture_size = {static_cast<int>(w), static_cast<int>(h)};
        app.texture_current = false;
        app.target_current = false;
    }
    // The window has changed size since the picture was drawn. Nothing is presented; a new drawing
    // is asked for at the present size.
    if (app.picture_size != std::pair{w, h}) {
        app.redraw_wanted = true;
        request_redraw(app);
        return {};
    }
    // A redraw for the menu bar alone leaves the picture as it was: no upload.
    if (!app.texture_current) {
        if (!upload_changed(app, w, h))
            return engine::fail(std::string("surface present: ") + SDL_GetError());
        app.texture_current = true;
    }
    dump_frame("frame", "latest.png", w, h, app.window_picture);
    const int bar = bar_height(app);
    const SDL_Rect area{0, bar, static_cast<int>(w), static_cast<int>(h)};
    SDL_SetRenderDrawColor(app.renderer, 0, 0, 0, 255);
    const bool menu_as_before = app.menu && menu::begin_draw(*app.menu);
    // With another bar height every picture row lies elsewhere in the target, so what it shows
    // cannot be kept.
    const bool kept = app.target_current && app.target_bar == bar;
    // A target that still shows the texture takes only what changed since: the stale box and
    // the rows the menus drew over. Where the menus draw what they drew, over rows the stale
    // box leaves alone, the margins, the bar and those rows stay as they are.
    const AreaBox under{0, 0, w, std::min(h, app.menu_rows)};
    const bool rows_kept = kept && menu_as_before && !overlaps(app.stale, under);
    if (!rows_kept && clear_around(app.renderer, area) != 0)
        return engine::fail(std::string("surface present: ") + SDL_GetError());
    int copied = 0;
    if (!kept) {
        copied = SDL_RenderCopy(app.renderer, app.texture, nullptr, &area);
    } else {
        for (const AreaBox& s : {app.stale, rows_kept ? AreaBox{} : under}) {
            if (s.empty()) continue;
            const SDL_Rect from{static_cast<int>(s.x0), static_cast<int>(s.y0),
                                static_cast<int>(s.x1 - s.x0), static_cast<int>(s.y1 - s.y0)};
            // Boxes count from the picture's top and the target from the window's: with a bar of
            // 24, row 10 goes to row 34.
            const SDL_Rect to{from.x, from.y + bar, from.w, from.h};
            copied |= SDL_RenderCopy(app.renderer, app.texture, &from, &to);
        }
    }
    app.stale = {};
    app.menu_rows = 0;
    // Stays false until the menus are drawn too, so a redraw that fails halfway is followed by a
    // full copy.
    app.target_current = false;
    if (copied != 0) return engine::fail(std::string("surface present: ") + SDL_GetError());
    if (app.menu) {
        menu::end_draw(*app.menu, rows_kept);
        // An open menu reaching down to window row 200 under a bar of 24 covers 176 picture rows,
        // which the next redraw has to restore.
        app.menu_rows = static_cast<std::uint32_t>(std::max(0, menu::drawn_to(*app.menu) - bar));
    }
    app.target_current = app.target_kept;
    app.target_bar = bar;
    SDL_RenderPresent(app.renderer);
    return {};
}

// Turns the pointer's place in the area into a pixel of the game screen; empty when it is off the
// picture. main_pointer already has the bar's height taken off.
std::optional<ScreenPoint> pointer_to_screen(const WindowApp& app) {
    if (!app.main_pointer || !app.main_window) return std::nullopt;
    const auto [px, py] = *app.main_pointer;
    if (!std::isfinite(px) || !std::isfinite(py)) return std::nullopt;
    const auto [w, h] = area_size(app);
    if (app.faithful) {
        const FaithfulPlace p = faithful_place(w, h);
        const double x0 = p.x0, y0 = p.y0, iw = 320.0 * p.t, ih = 200.0 * p.t;
        // The black margins do not count, and the right and bottom edges are outside.
        if (px < x0 || py < y0 || px >= x0 + iw || py >= y0 + ih) return std::nullopt;
        auto coord = [](double v) {
            // Clamped before the cast, because a double outside the range of int16 has no defined
            // conversion.
            return static_cast<std::int16_t>(std::trunc(std::clamp(v, -32768.0, 32767.0)));
        };
        // At t = 3 the picture is 960 wide, so a pointer 100 pixels from its left edge gives 100 *
        // 320 / 960 = 33.3, cut to column 33.
        return ScreenPoint{coord((px - x0) * 320 / iw), coord((py - y0) * 200 / ih)};
    }
    // Panels under the pointer come with the interface panels; the screen view stands alone.
    if (app.ui_scene) return std::nullopt;
    const ScreenRect rect = render::image_rect(render::screen_layout(w, h, app.look, app.ui_scene));
    const auto pixel = game_pixel_at(px, py, rect, app.look.filter, app.look.screen);
    if (!pixel) return std::nullopt;
    return ScreenPoint{static_cast<std::int16_t>(pixel->x), static_cast<std::int16_t>(pixel->y)};
}

}  // namespace app::window
