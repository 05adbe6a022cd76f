// The look save, the window commands and the scenarios shortcut in a real window under Xvfb,
// driven by xdotool. SDL allows one event loop per process: each window runs in a child.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "app/look/look.h"
#include "app/menu/draw.h"
#include "app/panels/registry.h"
#include "app/window/host.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

#include <SDL.h>

// Last: the X11 headers behind SDL_syswm.h define macros such as None and Bool.
#include <SDL_syswm.h>

namespace {

namespace fs = std::filesystem;
using app::window::WindowHost;
using kit::ChildRun;
using Clock = std::chrono::steady_clock;

class PeripheryX11 : public testing::Test {
protected:
    static void SetUpTestSuite() { x_ = new kit::Xvfb(); }
    static void TearDownTestSuite() {
        delete x_;
        x_ = nullptr;
    }

    // Opens a window of scale 2 in a child, gives it the keyboard and runs `body` with it and
    // its X id there.
    ChildRun in_window(bool faithful,
                       const std::function<int(WindowHost&, const std::string&)>& body) {
        return kit::run_window_child(x_->display(), [&] {
            auto host = app::window::run_gui_at(look_path(), 2, false, faithful, false);
            if (!host) {
                std::printf("run_gui: %s\n", host.error().c_str());
                return 9;
            }
            const std::string id = window_id(**host);
            xdo("windowfocus --sync " + id);
            settle(**host, 300);
            return body(**host, id);
        });
    }

    // The window manager's close request; the pass that takes it ends the process.
    static int close(WindowHost& host, const std::string& id) {
        std::fflush(stdout);
        kit::send_wm_delete(x_->display(), std::stoul(id));
        settle(host, 5000);
        return 7;
    }

    static std::string window_id(const WindowHost& host) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(host.app.main_window, &info)) return "0";
        return std::to_string(info.info.x11.window);
    }

    // Passes of 16 ms until `done` holds or `ms` have gone; whether it held.
    static bool settle(WindowHost& host, int ms, const std::function<bool()>& done = {}) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            app::window::pump_events(host, 16'000'000);
            if (done && done()) return true;
        }
        return false;
    }

    static std::string xdo(const std::string& args) {
        return kit::x_command_output(x_->display(), "xdotool " + args);
    }

    fs::path look_path() const { return dir / "look.toml"; }
    app::Look saved() const { return app::look::load(look_path(), {}).look; }

    static kit::Xvfb* x_;
    kit::TempDir dir;
};

kit::Xvfb* PeripheryX11::x_ = nullptr;

// Ctrl+Shift+L held down opens the popup at the pointer once: moving the pointer while the key
// repeats leaves it where it opened, and neither the repeats nor the release reach the ring.
TEST_F(PeripheryX11, HeldShortcutOpensThePopupOnce) {
    const fs::path scenarios = dir / "scenarios";
    fs::create_directories(scenarios);
    const ChildRun r = in_window(false, [&](WindowHost& h, const std::string& id) {
        if (!app::window::refresh_scenario_menu(h, scenarios, nullptr)) return 10;
        auto popup = [&]() -> std::optional<app::menu::Rect> {
            const auto* e = h.app.menu->gui->drawn_entry("No scenarios in folder");
            if (!e) return std::nullopt;
            return e->rect;
        };
        // The key's repeats as SDL reports them.
        static int repeats = 0;
        SDL_AddEventWatch(
            [](void*, SDL_Event* e) {
                if (e->type == SDL_KEYDOWN && e->key.repeat &&
                    e->key.keysym.scancode == SDL_SCANCODE_L)
                    ++repeats;
                return 0;
            },
            nullptr);
        xdo("mousemove --window " + id + " 120 150");
        settle(h, 200);
        xdo("keydown ctrl+shift+l");
        if (!settle(h, 2000, [&] { return popup().has_value(); })) return 11;
        const app::menu::Rect first = *popup();
        xdo("mousemove --window " + id + " 400 300");
        settle(h, 1500);  // past the server's auto-repeat delay
        const auto held = popup();
        xdo("keyup l");
        xdo("keyup ctrl+shift");
        settle(h, 300);
        const auto after = popup();
        // Where the popup first showed, give or take the pixel its first frames settle by.
        auto stays = [&](const std::optional<app::menu::Rect>& r) {
            return r && std::abs(r->x0 - first.x0) <= 4 && std::abs(r->y0 - first.y0) <= 4;
        };
        const bool near = first.x0 >= 110 && first.x0 < 160 && first.y0 >= 140 && first.y0 < 200;
        const bool repeated = repeats > 0;
        std::printf("near %d same %d %d repeats %d ring %zu\n", near, stays(held), stays(after),
                    repeated, h.app.input.events.size());
        return 0;
    });
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "near 1 same 1 1 repeats 1 ring 0\n") << r.err;
}

// A command writes look.toml at once; a change of position at the next once-a-second tick; a
// change still pending at the close is written then.
TEST_F(PeripheryX11, LookIsWrittenAfterACommandAtTheNextSecondTickAndAtClose) {
    const ChildRun r = in_window(false, [&](WindowHost& h, const std::string& id) {
        const bool none_at_start = !fs::exists(look_path());
        xdo("key ctrl+s");  // the shape command
        const bool applied =
            settle(h, 2000, [&] { return h.app.look.shape == app::Shape::Square; });
        // The command's own save: the file already holds the new shape in that very pass.
        const bool written = fs::exists(look_path()) && saved().shape == app::Shape::Square;
        fs::remove(look_path());

        // The move marks the look; the next once-a-second tick writes it, which may fall in
        // the very pass that takes the move. The tick is the program's own, so the write is
        // checked at the first tick after the mark, however late a loaded machine brings it.
        xdo("windowmove --sync " + id + " 37 41");
        const bool moved =
            settle(h, 2000, [&] { return h.app.look_dirty || fs::exists(look_path()); });
        const auto tick = h.app.second_tick_at;
        const bool at_next_tick = fs::exists(look_path()) ||
                                  (settle(h, 10000, [&] { return h.app.second_tick_at != tick; }) &&
                                   fs::exists(look_path()));
        const auto pos = saved().window_pos;
        std::printf("%d %d %d %d %d %s\n", none_at_start, applied, written, moved, at_next_tick,
                    pos ? "pos" : "no pos");

        // Pending at the close: the close request writes it.
        fs::remove(look_path());
        xdo("windowmove --sync " + id + " 60 70");
        settle(h, 2000, [&] { return h.app.look_dirty; });
        return close(h, id);  // not reached: the close ends the process
    });
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "1 1 1 1 1 pos\n") << r.err;
    ASSERT_TRUE(fs::exists(look_path()));
    EXPECT_EQ(app::look::load(look_path(), {}).source, app::LookSource::File);
    EXPECT_EQ(saved().shape, app::Shape::Square);
    EXPECT_TRUE(saved().window_pos);
}

// Faithful mode never writes look.toml: not after keys, a move, a second, nor at the close.
TEST_F(PeripheryX11, FaithfulNeverWritesTheLook) {
    const ChildRun r = in_window(true, [&](WindowHost& h, const std::string& id) {
        xdo("key ctrl+s F11");
        xdo("windowmove --sync " + id + " 30 30");
        settle(h, 1300);
        return close(h, id);
    });
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(look_path()));
}

// Fullscreen by its key: the look.toml written then and at the close keeps the windowed size.
TEST_F(PeripheryX11, FullscreenSaveKeepsTheWindowedSize) {
    const ChildRun r = in_window(false, [&](WindowHost& h, const std::string& id) {
        const auto windowed = h.app.look.window_size;
        xdo("key F11");
        if (!settle(h, 2000, [&] { return h.app.look.fullscreen; })) return 10;
        settle(h, 500);  // the resize of the fullscreen switch
        const app::Look at_command = saved();
        std::printf("%u %u %d %d\n", windowed.first, windowed.second,
                    at_command.window_size == windowed, at_command.fullscreen);
        return close(h, id);
    });
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // Scale 2: 640 wide, by the ratio (1100 x 640 + 540) / 1080 = 652 high.
    EXPECT_EQ(r.out, "640 652 1 1\n") << r.err;
    EXPECT_EQ(saved().window_size, (std::pair<std::uint32_t, std::uint32_t>{640, 652}));
    EXPECT_TRUE(saved().fullscreen);
}

}  // namespace
