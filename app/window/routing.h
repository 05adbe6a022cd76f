#pragma once

// Pointer events over the panels: the panel under the pointer, the capture a press takes, the
// panels a held prompt leaves reachable, the right-button limits, double clicks and wheels.

#include <cstdint>
#include <optional>
#include <string>

#include "app/window/activation.h"
#include "app/window/hit_test.h"

namespace app::window {

struct WindowApp;

enum class PointerKind : std::uint8_t { Move, Down, Up, DoubleClick, Wheel, Key };
enum class PointerButton : std::uint8_t { Left, Right, Middle };

struct PointerEvent {
    PointerKind kind = PointerKind::Move;
    PointerButton button = PointerButton::Left;
    std::uint16_t key = 0;
    std::int32_t amount = 0;
    bool operator==(const PointerEvent&) const = default;
};

// Marks the window picture wanted and asks every window for a redraw.
void redraw_all(WindowApp& app);

// The trace form: Move, Down(Left), Up(Right), DoubleClick(Middle), Wheel(-1), Key(27).
std::string to_text(const PointerEvent& event);

// Wheel steps of an amount in lines: truncated towards zero, at least one step either way;
// none for 0 or a non-finite amount.
std::optional<std::int32_t> wheel_steps(double lines);

// Two presses this close (in nanoseconds) on one target make a double click.
inline constexpr std::int64_t kDoubleClickNs = 400'000'000;

// The grid area of the main window (the game screen's rectangle over the 320 x 200 grid), or
// none for a window the host does not know.
std::optional<GridArea> layout_for_window(const WindowApp& app, std::uint32_t window_id);

// Brings the panels' rectangles up to date for the window's present size.
void refresh_frame(WindowApp& app, std::uint32_t window_id);

// Ends a running step playback; true when one ran. No playback is recorded yet.
bool finish_playback(WindowApp& app);

// The panel under the window's pointer and the position in it; with `honour_capture` the panel
// holding the capture keeps the pointer.
std::optional<PanelHit> hit_test(const WindowApp& app, std::uint32_t window_id,
                                 bool honour_capture);

// Hands one event to a panel at a position inside it: the pointer focus follows.
void deliver_pointer(WindowApp& app, const std::string& panel, const PointerEvent& event,
                     std::int32_t x, std::int32_t y);

// Routes one event of a window.
void route_pointer(WindowApp& app, std::uint32_t window_id, const PointerEvent& event);

// A button change with a scene shown, at the given instant (double clicks compare instants).
void mouse_button_at(WindowApp& app, std::uint32_t window_id, std::uint8_t sdl_button, bool pressed,
                     Instant at);

}  // namespace app::window
