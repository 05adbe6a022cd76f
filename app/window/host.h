#pragma once

// The game's host in window mode: one SDL window, its event passes, the keys and clicks it
// turns into 1990 input, the picture it presents. There is no endless event loop: one pass
// runs at construction (the main window is created in it), every later pass inside the
// game's own host calls. A pass ends the process on a closed window (code 0) and on a fatal
// text (code 1), look.toml saved first.
//
// Two modes, fixed at construction. Ordinary: the menu bar above the window area, look.toml
// read and written. Faithful: the 1990 screen alone, no menu bar, no look.toml, no
// activation-click filter, mouse releases over the screen become Mouse events.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/look/look.h"
#include "app/look/menu_command.h"
#include "app/mouse/walk.h"
#include "app/ovrel/page_state.h"
#include "app/panels/assets.h"
#include "app/panels/combat_log.h"
#include "app/panels/game_view.h"
#include "app/panels/registry.h"
#include "app/panels/render.h"
#include "app/panels/replay.h"
#include "app/panels/view_messages.h"
#include "app/panels/viewport.h"
#include "app/pipeline/screen.h"
#include "app/start/startup.h"
#include "app/window/activation.h"
#include "app/window/answers.h"
#include "app/window/audio.h"
#include "app/window/commands.h"
#include "app/window/input.h"
#include "app/window/keys.h"
#include "app/window/look_save.h"
#include "app/window/menu_host.h"
#include "app/window/page_services.h"
#include "app/window/window_commands.h"
#include "engine/core/panic.h"
#include "engine/core/result.h"
#include "engine/io/host.h"
#include "ks1/play/prompts.h"
#include "ks1/ui/scene.h"

// SDL's types as the window's declarations name them; the sources that call SDL include <SDL.h>,
// so that the panels and the window game, which see the host's state, do not read it.
struct SDL_Renderer;
struct SDL_Rect;
struct SDL_Texture;
struct SDL_Window;
union SDL_Event;

namespace app::window {

// The interface state between frames, as far as the window host fills it.
struct UiState {
    bool follow = false;  // the viewport keeps the selected member in the middle
    // The panels' view: the shown decision and game picture, the Ovrel page, the layout
    // preset, log lines and host overrides, the pointer and the initiative toggle.
    panels::GameView view;

    // The panel that holds the pointer while a button is down, and its rectangle then.
    struct Capture {
        std::string panel;
        std::uint8_t button = 3;  // 3: none
        std::optional<panels::PanelRect> rect;
    };
    std::optional<Capture> capture;
    std::optional<std::string> hover_panel;  // a movable panel under the pointer
    std::uint8_t hover_mode = 3;             // 3: no hover; 2: motion commands unfiltered
    struct LastClick {
        std::optional<Instant> at;
        std::string panel;
        std::uint8_t button = 0;
        std::int32_t x = 0, y = 0;
    };
    LastClick last_click;
    // A panel being dragged by its grip: the window it started in, the screen points where it
    // started and is now, and the drop target (the panel while the point is over the main
    // window).
    struct Drag {
        std::string panel;
        std::uint32_t window = 0;
        std::pair<double, double> start{0, 0}, current{0, 0};
        std::optional<std::string> drop_target;
    };
    std::optional<Drag> drag;
};

// The 1990 pointer: position, whether it is over the screen, and the button mask.
struct FaithfulPointer {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t buttons = 0;  // bit 0 left, bit 1 right
    bool over = false;
};

// A rectangle of window-area pixels, columns [x0, x1) of rows [y0, y1).
struct AreaBox {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    bool operator==(const AreaBox&) const = default;
};

// The smallest box that holds both.
AreaBox box_union(const AreaBox& a, const AreaBox& b);

struct ScreenPoint {
    std::int16_t x = 0;
    std::int16_t y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// The window application record that every handler works on.
struct WindowApp {
    UiState ui_state;
    std::filesystem::path settings_path;
    panels::PanelRegistry registry;  // empty in faithful mode
    std::vector<std::uint32_t> kept_frame = std::vector<std::uint32_t>(64000, 0);
    // The last frame the game's presents indexed, with its indices under its palette registers:
    // a frame that differs from it in some rows is indexed again in those rows alone.
    struct IndexedFrame {
        std::vector<std::uint32_t> pixels;  // empty: nothing indexed yet
        std::vector<std::uint8_t> indices;
        engine::pal::Registers palette{};
    };
    IndexedFrame indexed_frame;
    Pixels window_picture;             // built for picture_size
    render::FrameMemory frame_memory;  // what window_picture was drawn from, when known
    std::pair<std::uint32_t, std::uint32_t> picture_size{0, 0};
    InputRing input;
    std::uint16_t key_mods = 0;  // the modifier state of the latest key event (SDL's KMOD bits)
    KeyHooks key_hooks;
    std::string title;
    std::vector<std::uint8_t> menu_tones;
    std::optional<ks1::scene::Scene> game_scene, ui_scene;
    std::optional<std::string> fatal_message;
    Look look;
    bool look_kept = false;     // look.toml exists but could not be read: never written this run
    bool start_failed = false;  // run_gui failed: look.toml is left as it was
    bool look_kept_said = false;
    // The last failed write of look.toml said on standard error: the same failure again (the
    // close saves more than once) is not said twice.
    std::string look_failure_said;
    Instant second_tick_at{}, refresh_tick_at{};
    std::optional<Instant> created_at;
    ActivationFilter activation;
    std::shared_ptr<menu::MenuBar> menu;
    main::ScenarioRequest scenario_handoff;  // where a chosen testing scenario goes to the game
    std::uint32_t hold_ticks = 0;            // idle ticks of a left-button hold on the Cargo panel
    std::shared_ptr<const assets::PanelAssets> panel_assets;  // from the attached game files
    bool gamefiles_attached = false;

    SDL_Window* main_window = nullptr;
    std::uint32_t main_window_id = 0;
    SDL_Renderer* renderer = nullptr;  // the presenter
    SDL_Texture* texture = nullptr;    // its surface, the window area's size
    std::pair<int, int> texture_size{0, 0};
    bool texture_current = false;  // the texture holds window_picture as it is
    Pixels texture_copy;           // what the texture holds; empty when that is unknown
    // With target_kept the texture's own pixels, read in place, are what it holds: known once
    // written whole, unknown again wherever texture_copy is emptied.
    bool texture_known = false;
    // The part of window_picture that may differ from texture_copy: the rest is equal.
    AreaBox unsent;
    // The renderer draws into the window's own surface, which keeps its pixels from present to
    // present until the window's size changes (SDL's software renderer): a frame then copies
    // only the part of the texture that changed.
    bool target_kept = false;
    bool target_current = false;  // the target shows the texture below the bar, but for `stale`
    std::int32_t target_bar = 0;  // the bar's height when the target was drawn
    AreaBox stale;                // the part of the texture the target does not show yet
    std::uint32_t menu_rows = 0;  // the area's top rows the menus last drew over
    std::optional<std::pair<std::uint32_t, std::uint32_t>> inner_size;

    std::optional<std::pair<double, double>> main_pointer;  // in window-area pixels
    FaithfulPointer faithful_pointer;
    bool faithful = false;
    bool mouse_switch = false;
    bool redraw_wanted = true;
    bool redraw_posted = false;  // one redraw request waits in the event queue
    bool keep_size = false;
    // The window's size was fitted without the window manager's frame, which is known only once
    // the window manager gives it: the first pass or window event that finds it fits the window
    // again with the frame.
    bool frame_fit_pending = false;
    // Fullscreen was just left: size and move events of the fullscreen window may still come,
    // and neither is the windowed one's.
    bool fullscreen_settling = false;
    bool close_requested = false;
    bool exit_requested = false;  // a handler asked the pass to stop
    bool loop_exited = false;     // the event queue said quit
    bool look_dirty = false;
    bool first_run_size = false;
    bool shortcut_swallowed = false;
    bool stop_requested = false;
    bool resumed = false;
    bool setup_mode = false;
    std::deque<std::filesystem::path> setup_drops;  // at most 8
    std::deque<ScreenPoint> setup_clicks;           // at most 8

    std::optional<AudioOutput> audio;

    // The game's side: the answers to the shown decision (the decision is the view's), the
    // handshake flags, the latest probe and loop-top save, the panel the pointer is over.
    decision::DecisionInput decision_input;
    bool output_since_decision = false;  // a new scene or a changed frame since the decision
    bool decision_fresh = false;         // no scene arrived since the decision
    bool decision_restored = false;      // a parked decision was put back on show
    bug::BugCache bug_cache;             // the latest probe and loop-top save, for bug reports
    struct Focus {
        std::string panel;
        std::int32_t x = 0, y = 0;
    };
    std::optional<Focus> pointer_focus;

    // The panels' commands for the game, at most kCommandQueueMax; the panel window the last
    // action menu was opened from.
    std::deque<UiCommand> ui_commands;
    std::optional<std::string> menu_source_panel;

    // What scene installation keeps up to date besides the view: the viewport's selection, the
    // step playback and the entry installed last.
    std::optional<viewport::Selection> selection;
    replay::PlaybackQueue playback;
    replay::Progress playback_view;  // the progress last drawn
    bool last_entry_new_step = false;
    std::uint32_t last_entry_step = 0;
    std::uint32_t last_entry_progress = 0;

    // The windows that show one panel each, in opening order.
    struct PanelWindow {
        SDL_Window* window = nullptr;
        std::uint32_t id = 0;
        std::string panel;
        SDL_Renderer* renderer = nullptr;  // its presenter
        SDL_Texture* texture = nullptr;    // the presenter's surface
        std::pair<int, int> texture_size{0, 0};
        std::optional<std::pair<double, double>> pointer;  // in window pixels
        bool shown = false;                                // last made visible
        bool redraw_posted = false;  // one redraw request waits in the event queue
    };
    std::vector<PanelWindow> panel_windows;

    // The Ovrel page's components, and the report it saved last.
    std::shared_ptr<PageServices> page_services = std::make_shared<PageServices>();
    std::optional<SavedReport> last_report;
};

// The game's host: every operation that waits runs passes of the window's event processing.
class WindowHost final : public engine::GameHost {
public:
    explicit WindowHost(bool faithful);
    ~WindowHost() override;  // the look saved, the text log off, window and audio released
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    bool observes_state() override;
    bool wants_decision() override;
    void present_decision(engine::play::Decision&& decision) override;
    void store_save(std::string_view tag, engine::OfferedSave save) override;
    bool stop_requested() override;
    engine::Result<engine::input::InputEvent> poll_event_checked(engine::Clock& clock) override;
    std::uint16_t read_key() override;
    bool key_available() override;
    void pump() override;
    void present(std::span<const std::uint32_t> pixels) override;
    void play_sound(std::uint32_t sound, std::uint32_t rate, engine::Bytes samples,
                    std::uint8_t flag) override;
    engine::input::InputEvent poll_event(engine::Clock& clock) override;
    bool more_input() override;
    engine::PointerState pointer() override;
    void notify(engine::AnyRef value) override;
    std::any next_command() override;

    WindowApp app;
};

// The shown decision with its answer queue, as the answer functions take them.
inline decision::AnswerView answer_view(WindowApp& app) {
    return {app.ui_state.view.pending, app.decision_input, app.decision_restored};
}

// The loop-top save's tag; a save under any other tag is not kept.
inline constexpr std::string_view kLoopSaveTag = bug::kSaveTag;

// Builds the host and runs its first pass. `scale` 0: none given.
engine::Result<std::unique_ptr<WindowHost>> run_gui(std::uint64_t scale, bool square, bool faithful,
                                                    bool mouse);

// The same with look.toml at `settings_path` instead of beside the executable.
engine::Result<std::unique_ptr<WindowHost>> run_gui_at(const std::filesystem::path& settings_path,
                                                       std::uint64_t scale, bool square,
                                                       bool faithful, bool mouse);

// One pass of event processing with a time-out; ends the process on a fatal text or a close.
void pump_events(WindowHost& host, std::uint32_t timeout_ns);

// Rebuilds the testing-scenarios submenu and keeps the hand-off the scenarios go through;
// keeps nothing in faithful mode.
engine::Result<void> refresh_scenario_menu(WindowHost& host, const std::filesystem::path& folder,
                                           main::ScenarioRequest handoff);

// --- handlers of a pass (run by the pass; exposed for the host's own tests)

// Creates the main window when none exists.
void resumed(WindowApp& app);

// The window an event belongs to; 0 for events of no window.
std::uint32_t event_window_id(const SDL_Event& e);

// One SDL event of the main window.
void window_event(WindowApp& app, const SDL_Event& event);

// Builds the window picture when wanted and presents it.
engine::Result<void> redraw(WindowApp& app);

// The game-screen pixel under the pointer, or none.
std::optional<ScreenPoint> pointer_to_screen(const WindowApp& app);

// Distributes key words: into the input ring while no scene is shown.
void route_keys(WindowApp& app, KeyWords& words);

// Asks for one redraw of the main window and of every panel window; requests coalesce into one
// queued event per window.
void request_redraw(WindowApp& app);

// Asks for one redraw of the panel window at `index`.
void request_panel_redraw(WindowApp& app, std::size_t index);

// A window side in pixels cut to 0..look::kMaxSide.
std::uint32_t clamp_side(int v);

// The main window's area: the window less the menu bar, each side cut to 0..look::kMaxSide;
// none while there is no main window.
std::optional<std::pair<std::uint32_t, std::uint32_t>> main_area(const WindowApp& app);

// While KS_FRAME_DUMP names a folder, writes a w x h picture there as PNG twice: as
// "<stem>_NNNN.png", NNNN the next dump number counted once for every window of the process,
// then, if that was written, as `latest`. Each file goes through a ".tmp" sibling. A picture
// equal to the one the same stem dumped last is written again (and takes a number) only once
// that dump is a second old.
void dump_frame(std::string_view stem, std::string_view latest, std::uint32_t w, std::uint32_t h,
                std::span<const std::uint32_t> pixels);

// A key, text or input-method event of a panel window; `page_window`: the Ovrel page's own.
void panel_key_event(WindowApp& app, const SDL_Event& event, bool page_window);

// The faithful picture: black, the kept frame scaled by a whole factor and centred.
Pixels faithful_picture(std::span<const std::uint32_t> kept, std::uint32_t w, std::uint32_t h);

// The integer scale and the origin of the faithful image in a w x h window.
struct FaithfulPlace {
    std::uint32_t t = 1;
    std::uint32_t x0 = 0;
    std::uint32_t y0 = 0;
};
FaithfulPlace faithful_place(std::uint32_t w, std::uint32_t h);

// The window area's height below the menu bar: the window's height less the bar (ordinary).
std::int32_t bar_height(const WindowApp& app);

// The usable area (the desktop less panels and docks) of the display that holds the point, of
// the first display when none does or no point is given; none under a video driver that shows
// nowhere (dummy, offscreen) or without a display.
std::optional<SDL_Rect> usable_area(std::optional<std::pair<std::int32_t, std::int32_t>> at);

// Whether the point lies on one of the displays.
bool on_a_display(std::pair<std::int32_t, std::int32_t> at);

// The frame a window manager puts around the window (0 each without one, or before it is known).
struct FrameBorders {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const FrameBorders&) const = default;
};
FrameBorders frame_borders(SDL_Window* window);

// The main window's size and position as a window of the look's size would be shown: a window
// that does not fit its display's usable area with its frame is made smaller, keeping the ratio,
// and placed in the middle of that area, so that its menu bar can be reached. The position is
// the frame's corner, where a window manager places a new window.
struct Placement {
    std::pair<std::uint32_t, std::uint32_t> size;
    std::optional<std::pair<std::int32_t, std::int32_t>> pos;
};
Placement place_window(const WindowApp& app, std::pair<std::uint32_t, std::uint32_t> size,
                       std::optional<std::pair<std::int32_t, std::int32_t>> pos,
                       const FrameBorders& frame = {});

}  // namespace app::window
