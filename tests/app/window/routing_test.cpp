// Pointer routing over a test registry of docked panels, on a real host of SDL's dummy driver.

#include "app/window/routing.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "app/window/host.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/xvfb.h"

namespace window_routing_test {

namespace {

using app::window::PointerButton;
using app::window::PointerEvent;
using app::window::PointerKind;

// The trace shows just the fields that matter to a kind: the button for presses, releases and
// double clicks, the fourth field for a wheel turn, the third for a key.
TEST(PointerEvent, TraceText) {
    EXPECT_EQ(to_text(PointerEvent{}), "Move");
    EXPECT_EQ(to_text(PointerEvent{PointerKind::Down, PointerButton::Left}), "Down(Left)");
    EXPECT_EQ(to_text(PointerEvent{PointerKind::Up, PointerButton::Right}), "Up(Right)");
    EXPECT_EQ(to_text(PointerEvent{PointerKind::DoubleClick, PointerButton::Middle}),
              "DoubleClick(Middle)");
    EXPECT_EQ(to_text(PointerEvent{PointerKind::Wheel, PointerButton::Left, 0, -1}), "Wheel(-1)");
    EXPECT_EQ(to_text(PointerEvent{PointerKind::Key, PointerButton::Left, 27, 0}), "Key(27)");
}

TEST(WheelSteps, LinesAndPixels) {
    struct Case {
        double amount;
        std::optional<std::int32_t> steps;
    };
    // Fractions are cut toward zero, but a movement smaller than one line still counts as one step
    // in its direction. Zero, NaN and infinity give no step, and a finite amount too large for 32
    // bits stops at the maximum.
    const Case cases[] = {
        {0.2, 1},
        {-0.2, -1},
        {2.7, 2},
        {-2.7, -2},
        {48.0 / 24, 2},  // 48 pixels
        {0, std::nullopt},
        {std::nan(""), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {1e12, std::numeric_limits<std::int32_t>::max()},
    };
    for (const Case& c : cases) EXPECT_EQ(app::window::wheel_steps(c.amount), c.steps) << c.amount;
}

app::panels::PanelEntry docked(std::string name, app::panels::PanelRect r,
                               app::panels::PanelSide side, std::uint8_t priority,
                               bool may_window = false) {
    app::panels::PanelEntry e;
    e.name = std::move(name);
    e.placement = app::panels::Docked{r};
    e.classic = r;  // the classic layout keeps every rectangle; overlays are centred
    // A centred panel is placed from this size, not from the rectangle's corner: 50 x 50 on
    // 320x200 lands at ((320 - 50) / 2, (200 - 50) / 2) = (135, 75).
    e.size = {r.width, r.height};
    e.side = side;
    e.priority = priority;
    e.may_window = may_window;
    return e;
}

// The registry in the classic layout: Picture under everything, Viewport, a Party strip along
// the top, a Choices overlay in the middle (135, 75, 50, 50), and a Tooltip that is never hit.
TEST(PointerRouting, PanelsCaptureModalRightButtonAndDoubleClicks) {
    kit::TempDir dir;
    const kit::ChildRun r = kit::run_headless_window_child([&] {
        ::setenv("KS_POINTER_TRACE", "1", 1);
        auto made = app::window::run_gui_at(dir / "look.toml", 0, false, false, false);
        // Returning here leaves stdout empty, so a failed start shows up as a mismatch in the
        // output comparison below.
        if (!made) return 9;
        app::window::WindowHost& host = **made;
        auto& app = host.app;
        using S = app::panels::PanelSide;
        // The overlaps are deliberate. Picture and the strip share priority 0, yet the strip must
        // win at 10,10; Tooltip covers the whole screen with the highest priority, so a hit on it
        // would show in nearly every step.
        app.registry.entries = {
            docked("Picture", {0, 0, 320, 200}, S::Fill, 0),
            docked("Viewport", {0, 54, 192, 112}, S::Fill, 30),
            docked("Party strip", {0, 0, 320, 54}, S::Top, 0, true),
            docked("Choices", {100, 100, 50, 50}, S::Centred, 95),
            docked("Tooltip", {0, 0, 320, 200}, S::Anchored, 255),
        };
        app.ui_state.view.layout_preset = 1;
        app.look.layout.preset = app::LayoutPreset::Classic;  // the plain 320x200 screen
        ks1::scene::Scene ground{ks1::scene::ScreenKind::Ground};
        host.notify(engine::AnyRef(ground));
        const auto area = *app::window::layout_for_window(app, app.main_window_id);
        const std::uint32_t id = app.main_window_id;
        // Pointer at the middle of a grid unit.
        auto at = [&](double ux, double uy) {
            // The half unit keeps the point off cell borders, where rounding could pick the
            // neighbour. With an area 640 wide starting at 0, unit 10 becomes 10.5 * 2 = 21.
            app.main_pointer = std::pair{area.x0 + (ux + 0.5) * area.width / 320,
                                         area.y0 + (uy + 0.5) * area.height / 200};
        };
        auto focus = [&] {
            if (!app.pointer_focus) return std::string("none");
            return app.pointer_focus->panel + " " + std::to_string(app.pointer_focus->x) + "," +
                   std::to_string(app.pointer_focus->y);
        };
        // The event carries no position; routing takes it from main_pointer, so at() has to come
        // before the route() it is meant for.
        auto route = [&](PointerEvent e) { app::window::route_pointer(app, id, e); };
        const PointerEvent move{}, left_down{PointerKind::Down, PointerButton::Left},
            left_up{PointerKind::Up, PointerButton::Left},
            right_down{PointerKind::Down, PointerButton::Right};

        at(10, 10);
        route(move);
        std::printf("move: %s hover %s\n", focus().c_str(),
                    app.ui_state.hover_panel.value_or("none").c_str());
        at(5, 20);
        // Without this the focus left by the move above would be printed if the press set none.
        // The same reset precedes the ack and menu steps that expect "none".
        app.pointer_focus.reset();
        route(right_down);
        std::printf("right at 5: %s\n", focus().c_str());
        at(6, 49);
        route(right_down);
        std::printf("right at 6,49: %s\n", focus().c_str());
        // The left press below has to start its own capture, not meet one left by the right press.
        app.ui_state.capture.reset();
        // Capture across the edge: the press on Choices keeps its coordinates outside it.
        at(150, 100);
        route(left_down);
        at(10, 150);
        // The pointer is now over the Viewport, but the capture keeps the event on Choices,
        // measured from its corner: 10 - 135 = -125 and 150 - 75 = 75.
        route(move);
        std::printf("captured: %s by %s\n", focus().c_str(),
                    app.ui_state.capture ? app.ui_state.capture->panel.c_str() : "none");
        // The release still goes to the capturing panel, and the capture ends after it.
        route(left_up);
        std::printf("released: %s capture %d\n", focus().c_str(), app.ui_state.capture.has_value());
        at(300, 190);
        // Of the panels here just Picture and Tooltip cover 300,190, so focus on Picture shows
        // that the tooltip was passed over.
        route(move);
        std::printf("under the tooltip: %s\n", focus().c_str());

        // An ack prompt: a left release on the Viewport answers through the Picture's middle.
        engine::play::Decision ack;
        ack.kind = engine::play::kAck;
        host.present_decision(std::move(ack));
        app.pointer_focus.reset();
        at(50, 100);
        // While the prompt is pending the press gives no panel the focus; it is the release that
        // answers.
        route(left_down);
        std::printf("ack press: %s ", focus().c_str());
        route(left_up);
        std::printf("release: %s hover mode %d\n", focus().c_str(), app.ui_state.hover_mode);
        engine::play::Decision menu;
        menu.kind = engine::play::kMenu;
        host.present_decision(std::move(menu));
        app.pointer_focus.reset();
        // Unlike the ack prompt, a menu is not answered by a click elsewhere, so the same release
        // at the same point reaches nothing.
        route(left_up);
        std::printf("menu release on the Viewport: %s\n", focus().c_str());
        at(155, 102);  // a choices box of no options is 36 high: (135, 82)
        // The box is centred again for its new height, (200 - 36) / 2 = 82, so the panel sees 155
        // - 135 = 20 and 102 - 82 = 20.
        route(left_up);
        std::printf("menu release on Choices: %s\n", focus().c_str());
        // The pending menu would otherwise stay modal and block the presses on the strip below.
        app.ui_state.view.pending.reset();

        // Two presses 0.39 s apart double-click; 0.41 s apart they are two presses.
        const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
        for (const int ms : {390, 410}) {
            // Forgets the previous pass, so the first press cannot pair with an older click. The
            // times are passed in, which makes the gap exact however slowly the test runs.
            app.ui_state.last_click = {};
            at(30, 20);
            app::window::mouse_button_at(app, id, SDL_BUTTON_LEFT, true, t0);
            app::window::mouse_button_at(app, id, SDL_BUTTON_LEFT, false, t0);
            app::window::mouse_button_at(app, id, SDL_BUTTON_LEFT, true,
                                         t0 + std::chrono::milliseconds(ms));
            // Read before the second release. A double click uses up the remembered press, while a
            // press that comes too late is itself remembered as a possible first one.
            std::printf("%d ms: last click %s ", ms,
                        app.ui_state.last_click.at ? "kept" : "cleared (double)");
            app::window::mouse_button_at(app, id, SDL_BUTTON_LEFT, false,
                                         t0 + std::chrono::milliseconds(ms));
        }
        // Presses and releases are paired in both passes, so no button may remain set.
        std::printf("mask %d\n", app.faithful_pointer.buttons);
        std::fflush(stdout);
        return 0;
    });
    EXPECT_EQ(r.out,
              "move: Party strip 10,10 hover Party strip\n"
              "right at 5: none\n"
              "right at 6,49: Party strip 6,49\n"
              "captured: Choices -125,75 by Choices\n"
              "released: Choices -125,75 capture 0\n"
              "under the tooltip: Picture 300,190\n"
              "ack press: none release: Picture 160,100 hover mode 3\n"
              "menu release on the Viewport: none\n"
              "menu release on Choices: Choices 20,20\n"
              "390 ms: last click cleared (double) 410 ms: last click kept mask 0\n")
        << r.err;
    EXPECT_NE(r.err.find("pointer_event: Move target=Party strip 10 10 modal=false skip=false "
                         "capture=none\n"),
              std::string::npos)
        << r.err;
    // The trace names the panel under the pointer, 100 - 54 = 46 rows into the Viewport, although
    // the ack release was delivered to the middle of Picture.
    EXPECT_NE(r.err.find("pointer_event: Up(Left) target=Viewport 50 46 modal=true"),
              std::string::npos);
}

}  // namespace

}  // namespace window_routing_test
