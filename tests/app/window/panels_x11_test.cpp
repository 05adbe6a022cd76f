// Pointer routing over fake panels in a real window under Xvfb: the pointer moved, pressed and
// turned with xdotool; double clicks and fractional wheels through the routing calls with an
// injected clock and amount. SDL allows one event loop per process: the window runs in a child.

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/panels/game_view.h"
#include "app/window/host.h"
#include "app/window/routing.h"
#include "engine/io/input.h"
#include "tests/app/window/x11_fixture.h"
#include "tests/kit/decisions.h"
#include "tests/kit/fake_panel.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/xvfb.h"

// Last: the X11 headers behind SDL_syswm.h define macros such as None and Bool.
#include <SDL_syswm.h>

namespace {

// The log without the idle pass's re-routing of a resting pointer: a Viewport move to the
// point of its previous event is dropped.
std::string take_routed(const kit::PanelLog& log) {
    std::vector<std::string> kept;
    std::string last_at;
    for (const std::string& line : *log) {
        if (line.starts_with("Viewport ")) {
            const std::string at = line.substr(line.rfind(' ') + 1);
            if (line.starts_with("Viewport Move ") && at == last_at) continue;
            last_at = at;
        }
        kept.push_back(line);
    }
    *log = kept;
    return kit::take_log(log);
}

using app::window::UiCommands;
using app::window::WindowHost;
namespace ui = app::window::ui;

using PanelsX11 = kit::WindowX11Test;

UiCommands press(std::uint16_t key) {
    return {ui::Input{engine::input::Key{key}}, ui::Input{engine::input::KeyUp{key}}};
}

// The registry: Picture under everything, the Viewport and a Side panel (movable, on the
// right), a Party strip (movable) along the top, a Choices overlay (centred by the layout),
// and a Tooltip over the whole screen on top of them all, which the pointer never hits.
TEST_F(PanelsX11, FakePanelsUnderTheRealPointer) {
    const std::string display = x_->display();
    const kit::ChildRun r = kit::run_window_child(display, [&] {
        ::setenv("KS_POINTER_TRACE", "1", 1);
        auto made = app::window::run_gui_at(dir / "look.toml", 2, false, false, false);
        if (!made) return 9;
        WindowHost& host = **made;
        auto& app = host.app;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(app.main_window, &info)) return 8;
        const std::string id = std::to_string(info.info.x11.window);
        xdo("windowfocus --sync " + id);
        settle(host, 200);

        const kit::PanelLog log = std::make_shared<std::vector<std::string>>();
        using S = app::panels::PanelSide;
        const auto place_fakes = [&] {
            app.registry.entries = {
                kit::fake_entry(log, "Picture", {0, 0, 320, 200}, S::Fill, 0),
                kit::fake_entry(log, "Viewport", {0, 54, 192, 112}, S::Fill, 30),
                kit::fake_entry(log, "Side panel", {192, 54, 128, 146}, S::Right, 10, true),
                kit::fake_entry(log, "Party strip", {0, 0, 320, 54}, S::Top, 0, true),
                kit::fake_entry(log, "Choices", {135, 75, 50, 50}, S::Centred, 95),
                kit::fake_entry(log, "Tooltip", {0, 0, 320, 200}, S::Anchored, 255),
            };
        };
        place_fakes();
        auto& entries = app.registry.entries;
        // The classic preset keeps the window on the plain 320x200 screen, whose grid the
        // panels lie in; the view keeps the modern layout.
        app.look.layout.preset = app::LayoutPreset::Classic;
        ks1::scene::Scene ground{ks1::scene::ScreenKind::Ground};
        host.notify(engine::AnyRef(ground));
        const std::uint32_t wid = app.main_window_id;
        const auto area = *app::window::layout_for_window(app, wid);
        const int bar = app::window::bar_height(app);
        // The window pixel in the middle of grid unit (ux, uy).
        auto pixel = [&](double ux, double uy) {
            const auto x = static_cast<int>(area.x0 + (ux + 0.5) * area.width / 320);
            const auto y = static_cast<int>(area.y0 + (uy + 0.5) * area.height / 200) + bar;
            return std::to_string(x) + " " + std::to_string(y);
        };
        auto move = [&](double ux, double uy) {
            xdo("mousemove --window " + id + " " + pixel(ux, uy));
            settle(host, 250);
        };
        auto act = [&](const std::string& what) {
            xdo(what);
            settle(host, 250);
        };
        auto say = [&](const char* what) {
            std::printf("%s: %s\n", what, take_routed(log).c_str());
        };

        // Edges and overlap: right and bottom edges are outside, the overlay wins, the
        // Tooltip above everything is never hit.
        for (const auto& [ux, uy] : std::vector<std::pair<double, double>>{
                 {0, 54}, {191, 165}, {192, 54}, {0, 53}, {155, 95}, {300, 190}})
            move(ux, uy);
        say("moves");
        move(10, 10);
        std::printf("hover %s\n", app.ui_state.hover_panel.value_or("none").c_str());
        take_routed(log);

        // Capture across the edge: the press on Choices keeps the pointer in its coordinates,
        // and a release over no panel reaches it at (-1, -1).
        move(155, 95);
        take_routed(log);
        act("mousedown 1");
        move(10, 150);
        act("mouseup 1");
        say("capture");
        move(155, 95);
        take_routed(log);
        act("mousedown 1");
        xdo("mousemove --window " + id + " 320 " + std::to_string(bar + 20));  // above the image
        settle(host, 250);
        act("mouseup 1");
        say("release over no panel");

        // Right clicks reach the party strip only in its slot row.
        move(5, 20);
        take_routed(log);
        act("click 3");
        move(6, 49);
        take_routed(log);
        act("click 3");
        say("right clicks at 5 and 6");

        // An ack prompt: a left release on the Viewport is the Picture's at (160, 100), and its
        // keys answer the prompt as the Choices panel's would.
        kit::fake_of(entries[0]).answer = [](const app::window::PointerEvent& e) {
            return e.kind == app::window::PointerKind::Up ? press(13) : UiCommands{};
        };
        host.present_decision(kit::key_decision(5, {}));
        move(50, 100);
        take_routed(log);
        act("click 1");
        std::string answers;
        for (const auto& e : app.decision_input.events) answers += engine::input::to_text(e) + " ";
        std::printf("ack: %s answers %sheld %d\n", take_routed(log).c_str(), answers.c_str(),
                    app.ui_state.view.pending.has_value());
        app.decision_input.events.clear();
        // A menu prompt: the Viewport gets nothing, not even the double click that this second
        // click on it makes.
        host.present_decision(kit::key_decision(0, {{"look", 'l'}}));
        act("click 1");
        say("menu prompt, click on the Viewport");
        app.ui_state.view.pending.reset();
        kit::fake_of(entries[0]).answer = nullptr;

        // A Choices click's command goes to the game.
        kit::fake_of(entries[4]).answer = [](const app::window::PointerEvent& e) {
            return e.kind == app::window::PointerKind::Up ? UiCommands{ui::SelectMember{2}}
                                                          : UiCommands{};
        };
        move(155, 95);
        take_routed(log);
        act("click 1");
        const std::any next = host.next_command();
        std::printf("Choices click: %s command %s\n", take_routed(log).c_str(),
                    next.has_value() && std::any_cast<ks1::squad::GroundCommand>(next) ==
                                            ks1::squad::GroundCommand::select(2)
                        ? "SelectMember(2)"
                        : "none");

        // Two presses on the same party slot 0.39 s apart make a double click; 0.41 s apart
        // they are two presses.
        move(30, 20);
        take_routed(log);
        const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
        for (const int ms : {390, 410}) {
            app.ui_state.last_click = {};
            const auto t1 = t0 + std::chrono::milliseconds(ms);
            app::window::mouse_button_at(app, wid, SDL_BUTTON_LEFT, true, t0);
            app::window::mouse_button_at(app, wid, SDL_BUTTON_LEFT, false, t0);
            app::window::mouse_button_at(app, wid, SDL_BUTTON_LEFT, true, t1);
            app::window::mouse_button_at(app, wid, SDL_BUTTON_LEFT, false, t1);
            std::printf("%d ms: %s\n", ms, take_routed(log).c_str());
        }

        // Wheels: lines and pixels through the routing, whole lines from the X wheel buttons.
        move(50, 100);
        take_routed(log);
        app::window::mouse_wheel_at(app, wid, 0.2, false);
        app::window::mouse_wheel_at(app, wid, -0.2, false);
        app::window::mouse_wheel_at(app, wid, 2.7, false);
        app::window::mouse_wheel_at(app, wid, 48, true);
        app::window::mouse_wheel_at(app, wid, 0, false);
        act("click 4");
        act("click 5");
        say("wheels");

        // A click during a step's playback ends it: the newest scene and the held frame show,
        // and the panel gets the press but not the release.
        app.playback.step_started = std::chrono::steady_clock::now();
        ks1::scene::Scene later{ks1::scene::ScreenKind::Ground};
        later.step = 9;
        app.playback.queue.push_back({ks1::scene::Scene{ks1::scene::ScreenKind::Ground}, {}, true});
        app.playback.queue.push_back({later, {}, true});
        app.playback.held_frame = app::screen::IndexedScreen{};
        app.playback.held_frame->indices.assign(64000, 5);
        act("click 1");
        std::printf("playback click: %s step %u running %d shown %d\n", take_routed(log).c_str(),
                    app.ui_scene->step,
                    app.playback.step_started.has_value() || !app.playback.queue.empty(),
                    static_cast<int>(app.ui_state.view.frame.indices[0]));

        // Dragging the Side panel by its grip (the left edge, rows 57 to 88): no panel sees it.
        // A 5-pixel drag is a click; over the main window it docks; outside it gets a window
        // of its own where it was released.
        const auto component = [&] {
            const auto c = app.look.layout.components.find("Side panel");
            if (c == app.look.layout.components.end() || !c->second.window_pos)
                return std::string("none");
            return std::to_string(c->second.window_pos->first) + "," +
                   std::to_string(c->second.window_pos->second);
        };
        const auto grab = [&] {
            move(193, 120);
            take_routed(log);
            act("mousedown 1");
        };
        grab();
        act("mousemove_relative 5 0");
        const bool dragging = app.ui_state.drag.has_value();
        act("mouseup 1");
        std::printf("5 px: dragging %d then %d, window %s, log '%s'\n", dragging,
                    app.ui_state.drag.has_value(), component().c_str(), take_routed(log).c_str());
        // What the frame draws of the drag: the grip of the panel, the dock marker while over
        // the main window.
        const auto marks = [&] {
            const app::panels::GameView v = app::panels::apply_update(app);
            return "grip " + v.grip_panel.value_or("none") + ", dock " +
                   v.drag_panel.value_or("none");
        };
        grab();
        move(100, 100);
        const std::string target = app.ui_state.drag && app.ui_state.drag->drop_target
                                       ? *app.ui_state.drag->drop_target
                                       : "none";
        const std::string docking = marks();
        act("mouseup 1");
        std::printf("docking: target %s, %s, window %s, then %s\n", target.c_str(), docking.c_str(),
                    component().c_str(), marks().c_str());
        // Docking saved the look, which turned the view's layout classic too; the classic
        // layout hides the modern panels. The view goes back to modern, the fakes to their
        // places.
        app.ui_state.view.layout_preset = static_cast<std::uint8_t>(app::LayoutPreset::Modern);
        place_fakes();
        grab();
        act("mousemove 1500 1700");
        const std::string outside =
            (app.ui_state.drag && app.ui_state.drag->drop_target ? *app.ui_state.drag->drop_target
                                                                 : "none") +
            (", " + marks());
        act("mouseup 1");
        // The panel's window maps under the pointer; the move reaches it once the X server has
        // mapped it, which may take longer than the pass above.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (log->empty() && std::chrono::steady_clock::now() < deadline)
            app::window::pump_events(host, 16'000'000);
        std::printf("undocking: target %s, window %s, drag %d, log '%s'\n", outside.c_str(),
                    component().c_str(), app.ui_state.drag.has_value(), take_routed(log).c_str());
        std::fflush(stdout);
        return 0;
    });
    EXPECT_EQ(
        r.out,
        "moves: Viewport Move 0,0 | Viewport Move 191,111 | Side panel Move 0,0 | "
        "Party strip Move 0,53 | Choices Move 20,20 | Side panel Move 108,136\n"
        "hover Party strip\n"
        "capture: Choices Down(Left) 20,20 | Choices Move -125,75 | Choices Up(Left) -125,75\n"
        "release over no panel: Choices Down(Left) 20,20 | Choices Up(Left) -1,-1\n"
        "right clicks at 5 and 6: Party strip Down(Right) 6,49 | Party strip Up(Right) 6,49\n"
        "ack: Picture Up(Left) 160,100 answers Key(13) KeyUp(13) held 0\n"
        "menu prompt, click on the Viewport: \n"
        "Choices click: Choices Down(Left) 20,20 | Choices Up(Left) 20,20 command "
        "SelectMember(2)\n"
        "390 ms: Party strip Down(Left) 30,20 | Party strip Up(Left) 30,20 | "
        "Party strip Down(Left) 30,20 | Party strip DoubleClick(Left) 30,20 | "
        "Party strip Up(Left) 30,20\n"
        "410 ms: Party strip Down(Left) 30,20 | Party strip Up(Left) 30,20 | "
        "Party strip Down(Left) 30,20 | Party strip Up(Left) 30,20\n"
        "wheels: Viewport Wheel(1) 50,46 | Viewport Wheel(-1) 50,46 | Viewport Wheel(2) "
        "50,46 | Viewport Wheel(2) 50,46 | Viewport Wheel(1) 50,46 | Viewport Wheel(-1) "
        "50,46\n"
        "playback click: Viewport Down(Left) 50,46 step 9 running 0 shown 5\n"
        "5 px: dragging 1 then 0, window none, log ''\n"
        // The grip stays with the panel under the pointer's last move until the next move.
        "docking: target Side panel, grip Side panel, dock Side panel, window none, then grip "
        "Side panel, dock none\n"
        // The panel's own window opens under the pointer, which then moves over it.
        "undocking: target none, grip Side panel, dock none, window 1500,1700, drag 0, log 'Side "
        "panel Move 0,0'\n")
        << r.err;
    EXPECT_NE(r.err.find("pointer_event: Up(Left) target=Viewport 50 46 modal=false skip=true "
                         "capture=Viewport\n"),
              std::string::npos)
        << r.err;
}

}  // namespace
