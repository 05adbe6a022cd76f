#pragma once

// Pointer events over the panels: the panel under the pointer, the capture a press takes, the
// panels a held prompt leaves reachable, the right-button limits, double clicks and wheels.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/window/activation.h"
#include "app/window/commands.h"
#include "app/window/hit_test.h"
#include "app/window/pointer_event.h"

struct SDL_Window;

namespace app::window {

struct WindowApp;

// Marks the window picture wanted and asks every window for a redraw.
void redraw_all(WindowApp& app);

// The trace form: Move, Down(Left), Up(Right), DoubleClick(Middle), Wheel(-1), Key(27).
std::string to_text(const PointerEvent& event);

// Wheel steps of an amount in lines: truncated towards zero, at least one step either way;
// none for 0 or a non-finite amount.
std::optional<std::int32_t> wheel_steps(double lines);

// Two presses this close (in nanoseconds) on one target make a double click.
inline constexpr std::int64_t kDoubleClickNs = 400'000'000;

// The main window or the panel window with that id; null for another id.
SDL_Window* window_by_id(const WindowApp& app, std::uint32_t window_id);

// The last pointer position in that window (window pixels; the main window's below the menu
// bar), or none while the pointer has not been over it.
std::optional<std::pair<double, double>> pointer_of(const WindowApp& app, std::uint32_t window_id);

// That position on the screen: moved by the window's inner position.
std::optional<std::pair<double, double>> screen_point(const WindowApp& app,
                                                      std::uint32_t window_id);

// The pixel area a window's panels are drawn over and its canvas: in the main window the game
// screen's rectangle over the 320 x 200 grid, in a panel window the whole window over the
// panel's source size; none for a window the host does not know.
std::optional<GridArea> layout_for_window(const WindowApp& app, std::uint32_t window_id);

// The layout refresh (`refresh_layout`) under the name the key router uses.
void refresh_frame(WindowApp& app, std::uint32_t window_id);

// Ends a running step playback: the newest waiting entry and the held-back frame are shown;
// true when a step played or entries waited.
bool finish_playback(WindowApp& app);

// The panel under the window's pointer and the position in it; with `honour_capture` the panel
// holding the capture keeps the pointer.
std::optional<PanelHit> hit_test(const WindowApp& app, std::uint32_t window_id,
                                 bool honour_capture);

// Hands one event to a panel at a position inside it (the scene's fight flag also set while the
// initiative order is switched on); the panel's commands. The pointer focus follows.
UiCommands deliver_pointer(WindowApp& app, const std::string& panel, const PointerEvent& event,
                           std::int32_t x, std::int32_t y);

// Routes one event of a window.
void route_pointer(WindowApp& app, std::uint32_t window_id, const PointerEvent& event);

// A button change with a scene shown, at the given instant (double clicks compare instants).
// A left press on a movable panel's grip drags the panel: released over the main window it
// docks, elsewhere it goes into a window of its own at the release point.
void mouse_button_at(WindowApp& app, std::uint32_t window_id, std::uint8_t sdl_button, bool pressed,
                     Instant at);

// A wheel turn of `amount` lines, or pixels (24 to a line) with `in_pixels`.
void mouse_wheel_at(WindowApp& app, std::uint32_t window_id, double amount, bool in_pixels);

}  // namespace app::window
