// The window host under Xvfb: real windows, real X input from xdotool, screenshots with xwd.
// SDL allows one event loop per process: each window runs in a child process of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/look/look.h"
#include "app/panels/registry.h"
#include "app/pipeline/screen.h"
#include "app/window/frame_render.h"
#include "app/window/host.h"
#include "engine/data/pal.h"
#include "engine/present/fb.h"
#include "tests/app/window/x11_fixture.h"
#include "tests/kit/screen.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/text_screen.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

// Last: the X11 headers behind SDL_syswm.h define macros such as None and Bool.
#include <SDL_syswm.h>

namespace {

namespace fs = std::filesystem;
using app::window::WindowHost;
using kit::ChildRun;

class WindowHostX11 : public kit::WindowX11Test {
protected:
    static std::string ring_text(const WindowHost& host) {
        std::string out;
        for (const auto& e : host.app.input.events) out += engine::input::to_text(e) + " ";
        return out;
    }
};

// Window sizes: first run, a saved width, faithful; and a second construction.
TEST_F(WindowHostX11, SizesAndOneEventLoop) {
    const fs::path look = dir / "look.toml";
    auto area = [&](std::function<void()> before, std::uint64_t scale, bool faithful) {
        return in_child([&] {
            before();
            auto host = open(look, scale, faithful);
            int w = 0, h = 0;
            SDL_GetWindowSize(host->app.main_window, &w, &h);
            std::printf("%d %d %d", w, h - app::window::bar_height(host->app), h);
            const auto again = app::window::run_gui_at(look, 0, false, faithful, false);
            std::printf(" %s\n", again ? "again" : again.error().c_str());
            return 0;
        });
    };
    const std::string twice = "event loop: the event loop can be created only once per process";
    // First run: 1080 wide, 1120 less the 20-pixel bar high (face 0 at 14 px plus ImGui's
    // frame padding), and the bar above.
    ChildRun r = area([] {}, 0, false);
    EXPECT_EQ(r.out, "1080 1100 1120 " + twice + "\n") << r.err;
    // A saved 1,600 x 900 becomes 1,600 by the ratio: (1100 x 1600 + 540) / 1080 = 1630.
    r = area(
        [&] {
            app::Look saved;
            saved.window_size = {1600, 900};
            if (!app::look::save(saved, look)) std::_Exit(8);
        },
        0, false);
    EXPECT_EQ(r.out, "1600 1630 1650 " + twice + "\n") << r.err;
    fs::remove(look);
    r = area([] {}, 0, true);
    EXPECT_EQ(r.out, "960 600 600 " + twice + "\n") << r.err;
    EXPECT_FALSE(fs::exists(look));  // faithful mode writes no look.toml
}

// A window the X server cannot make (a visual it does not have): the start fails with the
// window's own text, the failed host drops cleanly and look.toml is not written.
TEST_F(WindowHostX11, AFailedWindowStartEndsCleanly) {
    const fs::path look = dir / "look.toml";
    const ChildRun r = in_child([&] {
        ::setenv("SDL_VIDEO_X11_WINDOW_VISUALID", "0x7fffffff", 1);
        const auto host = app::window::run_gui_at(look, 0, false, false, false);
        std::printf("%s\n", host ? "started" : host.error().c_str());
        return 0;
    });
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("window: ", 0), 0u) << r.out << r.err;
    EXPECT_FALSE(fs::exists(look));
}

// Keys typed in the window reach the ring as key words.
TEST_F(WindowHostX11, KeysBecomeKeyWords) {
    const ChildRun r = in_child([&] {
        kit::bind_keysym(x_->display(), "eacute");
        auto host = open(dir / "look.toml", 2, false);
        const std::string id = std::to_string(x_id(*host));
        xdo("windowfocus --sync " + id);
        settle(*host, 200);
        host->app.input.events.clear();
        xdo("key --window " + id + " a");
        xdo("key --window " + id + " eacute");
        xdo("key --window " + id + " Return Up shift+Tab KP_Home");
        xdo("keydown --window " + id + " F11");
        settle(*host, 700);
        xdo("keyup --window " + id + " F11");
        settle(*host);
        std::printf("%s| fullscreen=%d\n", ring_text(*host).c_str(), host->app.look.fullscreen);
        // Ten more key-downs make 15 waiting; the 16th is dropped.
        host->app.input.events.clear();
        xdo("type --window " + id + " abcdefghijklmnop");
        settle(*host);
        std::printf("%s\n", ring_text(*host).c_str());
        return 0;
    });
    EXPECT_EQ(r.out,
              "Key(97) Key(233) Key(13) KeyUp(13) Key(328) KeyUp(328) Key(271) KeyUp(9) "
              "Key(327) KeyUp(327) | fullscreen=1\n"
              "Key(97) Key(98) Key(99) Key(100) Key(101) Key(102) Key(103) Key(104) Key(105) "
              "Key(106) Key(107) Key(108) Key(109) Key(110) Key(111) \n")
        << r.err;
}

// The close button of a window manager ends the process with 0, look.toml written.
TEST_F(WindowHostX11, CloseRequestEndsWithZeroAndSavesTheLook) {
    const fs::path look = dir / "look.toml";
    const ChildRun r = in_child([&] {
        auto host = open(look, 0, false);
        settle(*host, 100);
        kit::send_wm_delete(x_->display(), x_id(*host));
        settle(*host, 5000);
        return 7;  // not reached: the pass ends the process
    });
    EXPECT_EQ(r.code, 0) << r.err;
    ASSERT_TRUE(fs::exists(look));
    const app::LoadedLook loaded = app::look::load(look, app::panels::build_registry());
    EXPECT_EQ(loaded.source, app::LookSource::File);
    EXPECT_EQ(loaded.look.window_size, (std::pair<std::uint32_t, std::uint32_t>{1080, 1101}));
}

// Type-ahead past the ring's budget is fatal: code 1 with the text, look.toml saved.
TEST_F(WindowHostX11, RingBudgetEndsWithOneAndTheText) {
    const fs::path look = dir / "look.toml";
    const ChildRun r = in_child([&] {
        auto host = open(look, 2, false);
        const std::string id = std::to_string(x_id(*host));
        xdo("windowfocus --sync " + id);
        std::string keys;
        // 15 key-downs kept, every release queued. Two keys by turns: a release right before a
        // press of the same key would read as an automatic repeat.
        for (int i = 0; i < 150; ++i) keys += " Up Down";
        xdo("key --delay 1" + keys);
        settle(*host, 5000);
        std::printf("%zu waiting\n", host->app.input.events.size());
        return 7;
    });
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.err.find("native input event budget exceeded\n"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(look));
}

// With the focus elsewhere, the click that comes back to the window is swallowed.
TEST_F(WindowHostX11, ActivationClickIsSwallowed) {
    const ChildRun r = in_child([&] {
        ::setenv("KS_POINTER_TRACE", "1", 1);
        auto host = open(dir / "look.toml", 2, false);
        host->app.setup_mode = true;  // left releases over the screen are recorded
        const std::string id = std::to_string(x_id(*host));
        xdo("windowfocus --sync " + id);
        settle(*host, 200);
        {
            kit::FocusThief other(x_->display());
            settle(*host, 200);
            xdo("mousemove --window " + id + " 320 260 click 1");
            settle(*host);
            std::printf("after the first click: %zu\n", host->app.setup_clicks.size());
            xdo("click 1");
            settle(*host);
        }
        std::printf("after the second: %zu\n", host->app.setup_clicks.size());
        if (!host->app.setup_clicks.empty())
            std::printf("at %d %d\n", host->app.setup_clicks[0].x, host->app.setup_clicks[0].y);
        return 0;
    });
    // Scale 2: 640 wide, 652 high by the ratio; the 640 x 480 screen at (0, 86). The click at
    // (320, 260) is (320, 241) below the bar: (241 - 86) x 200 / 480 = 64.6.
    EXPECT_EQ(r.out, "after the first click: 0\nafter the second: 1\nat 160 64\n") << r.err;
    EXPECT_NE(r.err.find("swallowed=true"), std::string::npos) << r.err;
}

// A faithful 1000 x 700 window shows the kept frame tripled at (20, 50); the pointer maps back;
// the frame dumps hold the same picture.
TEST_F(WindowHostX11, FaithfulScreenshotPointerAndDumps) {
    const fs::path dumps = dir / "dumps";
    fs::create_directories(dumps);
    std::vector<std::uint32_t> kept(64000);
    for (std::uint32_t i = 0; i < kept.size(); ++i) kept[i] = (i * 2654435761u) & 0xFFFFFF;
    const ChildRun r = in_child([&] {
        ::setenv("KS_FRAME_DUMP", dumps.c_str(), 1);
        auto host = open(dir / "look.toml", 0, true);
        const std::string id = std::to_string(x_id(*host));
        xdo("windowsize --sync " + id + " 1000 700");
        settle(*host, 200);
        host->app.kept_frame = kept;
        host->app.redraw_wanted = true;
        app::window::request_redraw(host->app);
        settle(*host);
        const kit::Picture shot = kit::screenshot(x_->display(), x_id(*host));
        std::printf("%u %u\n", shot.width, shot.height);
        std::vector<std::uint32_t> want(1000 * 700, 0);
        for (std::uint32_t j = 0; j < 600; ++j)
            for (std::uint32_t i = 0; i < 960; ++i)
                want[(50 + j) * 1000 + 20 + i] = kept[(j / 3) * 320 + i / 3];
        std::printf("screen %s\n", shot.pixels == want ? "equal" : "differs");
        std::ifstream latest(dumps / "latest.png", std::ios::binary);
        const engine::Bytes png((std::istreambuf_iterator<char>(latest)), {});
        const kit::Picture dumped = kit::read_png(png);
        std::printf("dump %s\n", dumped.pixels == shot.pixels ? "equal" : "differs");
        for (const auto& [x, y] : {std::pair{19, 60}, {20, 50}, {979, 649}}) {
            xdo("mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y));
            settle(*host, 150);
            const auto p = app::window::pointer_to_screen(host->app);
            if (p)
                std::printf("(%d, %d) ", p->x, p->y);
            else
                std::printf("none ");
        }
        std::printf("\n");
        return 0;
    });
    EXPECT_EQ(r.out, "1000 700\nscreen equal\ndump equal\nnone (0, 0) (319, 199) \n") << r.err;
    EXPECT_TRUE(fs::exists(dumps / "frame_0000.png"));
}

// An ordinary window shows the panels' picture below the menu bar.
TEST_F(WindowHostX11, OrdinaryScreenshotBelowTheBar) {
    const ChildRun r = in_child([&] {
        auto host = open(dir / "look.toml", 2, false);
        for (std::size_t i = 0; i < 64000; ++i)
            host->app.ui_state.view.frame.indices[i] =
                static_cast<std::uint8_t>((i / 7 + i / 320) % 16);
        host->app.redraw_wanted = true;
        app::window::request_redraw(host->app);
        settle(*host);
        const kit::Picture shot = kit::screenshot(x_->display(), x_id(*host));
        const int bar = app::window::bar_height(host->app);
        const auto want = app::render::render_panels(
            host->app.registry, ks1::scene::Scene{ks1::scene::ScreenKind::Picture},
            host->app.ui_state.view.frame, host->app.look, 640, 652);
        const std::vector<std::uint32_t> below(shot.pixels.begin() + bar * shot.width,
                                               shot.pixels.end());
        std::printf("%u %u bar %d %s\n", shot.width, shot.height, bar,
                    below == want ? "equal" : "differs");
        return 0;
    });
    EXPECT_EQ(r.out, "640 672 bar 20 equal\n") << r.err;
}

// The game's side of an ordinary window: a presented frame shows below the bar as the pipeline
// renders it, answers come before typed keys, the pointer is the mapped game pixel.
TEST_F(WindowHostX11, GameFramesKeysAndPointer) {
    std::vector<std::uint32_t> frame(64000);
    for (std::uint32_t i = 0; i < frame.size(); ++i)
        frame[i] = (i % 320 < 160) ? 0xAA0000 : 0x00AA00;
    const ChildRun r = in_child([&] {
        xdo("mousemove 2040 2040");  // off the window
        auto host = open(dir / "look.toml", 2, false);
        const std::string id = std::to_string(x_id(*host));
        xdo("windowfocus --sync " + id);
        settle(*host, 200);
        host->present(frame);
        settle(*host);
        const kit::Picture shot = kit::screenshot(x_->display(), x_id(*host));
        const int bar = app::window::bar_height(host->app);
        const auto want = app::render::render_panels(
            host->app.registry, ks1::scene::Scene{ks1::scene::ScreenKind::Picture},
            app::screen::index_frame(frame), host->app.look, 640, 652);
        const std::vector<std::uint32_t> below(shot.pixels.begin() + bar * shot.width,
                                               shot.pixels.end());
        std::printf("frame %s\n", below == want ? "equal" : "differs");
        host->app.input.events.clear();
        const std::vector<engine::input::InputEvent> answer = {engine::input::Key{'1'}};
        app::decision::push_key_events({host->app.ui_state.view.pending, host->app.decision_input,
                                        host->app.decision_restored},
                                       answer);
        xdo("type --window " + id + " ab");
        settle(*host);
        for (int i = 0; i < 3; ++i) std::printf("%d ", host->read_key());
        std::printf("\n");
        const auto p0 = host->pointer();
        xdo("mousemove --window " + id + " 330 " + std::to_string(bar + 330));
        settle(*host, 200);
        const auto p = host->pointer();
        const auto mapped = app::window::pointer_to_screen(host->app);
        std::printf(
            "before (%d, %d) after %s\n", p0.x, p0.y,
            mapped && p.x == mapped->x && p.y == mapped->y && p.x > 0 ? "mapped" : "differs");
        return 0;
    });
    EXPECT_EQ(r.out, "frame equal\n49 97 98 \nbefore (-1, -1) after mapped\n") << r.err;
}

// Faithful: (160, 100) before any motion, then the 1990 pixel under the pointer.
TEST_F(WindowHostX11, FaithfulPointerBeforeAndAfterMotion) {
    const ChildRun r = in_child([&] {
        xdo("mousemove 2040 2040");  // off the window
        auto host = open(dir / "look.toml", 0, true);
        const std::string id = std::to_string(x_id(*host));
        xdo("windowsize --sync " + id + " 1000 700");
        settle(*host, 200);
        const auto p0 = host->pointer();
        xdo("mousemove --window " + id + " 320 350");
        settle(*host, 200);
        const auto p = host->pointer();
        std::printf("(%d, %d) (%d, %d)\n", p0.x, p0.y, p.x, p.y);
        return 0;
    });
    // 1000 x 700 holds the screen three times at (20, 50): (320 - 20) / 3, (350 - 50) / 3.
    EXPECT_EQ(r.out, "(160, 100) (100, 100)\n") << r.err;
}

}  // namespace

namespace {

// In a built-in face the window draws the game's text again: the screenshot below the bar is
// the panels' picture, and that picture holds the redrawn letters, not only the erased screen.
TEST_F(WindowHostX11, OrdinaryScreenshotRedrawsTextInFaceOne) {
    const ChildRun r = in_child([&] {
        auto host = open(dir / "look.toml", 2, false);
        host->app.look.font = app::SavedFont{app::SavedFont::Builtin{1}};
        app::screen::IndexedScreen shown;
        {
            kit::TextLogOn log;
            const kit::DrawnText drawn;
            engine::fb::Framebuffer screen = engine::fb::new_screen();
            kit::fill_pixels(screen, 0, 0, 0, 200, 320, 1);
            drawn.draw(screen, 0, "HELLO WORLD", 90, 100, 14);
            shown = app::screen::index_frame(
                engine::fb::capture_page(screen, 0, engine::pal::default_dac()));
        }
        host->app.ui_state.view.frame = shown;
        host->app.redraw_wanted = true;
        app::window::request_redraw(host->app);
        settle(*host);
        const kit::Picture shot = kit::screenshot(x_->display(), x_id(*host));
        const int bar = app::window::bar_height(host->app);
        const ks1::scene::Scene scene{ks1::scene::ScreenKind::Picture};
        const auto want =
            app::render::render_panels(host->app.registry, scene, shown, host->app.look, 640, 652);
        app::screen::IndexedScreen blank = shown;
        blank.indices.assign(blank.indices.size(), 1);
        blank.text = {};
        const auto without_text =
            app::render::render_panels(host->app.registry, scene, blank, host->app.look, 640, 652);
        const std::vector<std::uint32_t> below(shot.pixels.begin() + bar * shot.width,
                                               shot.pixels.end());
        std::printf("%zu runs, %s, %s\n", shown.text.shown.size(),
                    below == want ? "equal" : "differs",
                    want == without_text ? "no text" : "text drawn");
        return 0;
    });
    EXPECT_EQ(r.out, "11 runs, equal, text drawn\n") << r.err;
}

// Frame after frame the window copies only what changed into its surface: each presented
// frame (changed in a box, in one row, back again, after a resize, after a menu drawn over the
// game area) shows below the bar as the frame drawn whole.
TEST_F(WindowHostX11, EachChangedFrameShowsAsTheFrameDrawnWhole) {
    const ChildRun r = in_child([&] {
        xdo("mousemove 2040 2040");  // off the window
        auto host = open(dir / "look.toml", 2, false);
        auto& app = host->app;
        const std::string id = focus(*host);
        const engine::fb::ColourTable ega = engine::fb::ega_colour_table(
            engine::pal::kDefaultRegisters, engine::pal::default_dac());
        std::vector<std::uint32_t> frame(64000);
        for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = ega[(i / 7 + i / 320) % 16];
        const std::vector<std::uint32_t> first = frame;
        auto box = [&](int top, int left, int rows, int columns, std::uint32_t colour) {
            for (int y = top; y < top + rows; ++y)
                for (int x = left; x < left + columns; ++x)
                    frame[static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)] = colour;
        };
        // The window's area below the bar equals the frame drawn whole for the area's size.
        auto shows_whole = [&] {
            const auto area = app::window::main_area(app);
            if (!area) return false;
            const kit::Picture shot = kit::screenshot(x_->display(), x_id(*host));
            const auto bar = static_cast<std::uint32_t>(app::window::bar_height(app));
            if (shot.width != area->first || shot.height != area->second + bar) return false;
            const auto want = app::render::render_panels(
                app.registry, ks1::scene::Scene{ks1::scene::ScreenKind::Picture},
                app::screen::index_frame(frame), app.look, area->first, area->second);
            return std::equal(want.begin(), want.end(), shot.pixels.begin() + bar * shot.width,
                              shot.pixels.end());
        };
        struct Step {
            const char* name;
            std::function<void()> change;
            bool menu_open = false;  // the menus then cover part of the area
        };
        const std::vector<Step> steps = {
            {"first", [] {}},
            {"a box", [&] { box(62, 120, 81, 80, ega[5]); }},
            {"one row", [&] { box(150, 0, 1, 320, ega[12]); }},
            {"the top left pixel", [&] { box(0, 0, 1, 1, ega[14]); }},
            {"back to the first", [&] { frame = first; }},
            {"a resize", [&] { xdo("windowsize --sync " + id + " 800 640"); }},
            {"a box after it", [&] { box(10, 200, 30, 100, ega[2]); }},
            {"a menu open", [&] { xdo("mousemove --window " + id + " 15 10 click 1"); }, true},
            {"the menu closed",
             [&] {
                 // A click on the bar beside its entries closes the menu.
                 xdo("mousemove --window " + id + " 780 10 click 1");
                 xdo("mousemove 2040 2040");
                 until(*host, [&] {
                     return app::menu::drawn_to(*app.menu) <= app::window::bar_height(app) + 2;
                 });
             }},
            {"a box under the menu", [&] { box(0, 0, 40, 40, ega[4]); }},
        };
        for (const Step& step : steps) {
            step.change();
            host->present(frame);
            const bool done = step.menu_open ? until(*host,
                                                     [&] {
                                                         return app::menu::drawn_to(*app.menu) >
                                                                app::window::bar_height(app) + 40;
                                                     })
                                             : until(*host, shows_whole);
            std::printf("%s: %s\n", step.name,
                        !done            ? "not shown"
                        : step.menu_open ? "open"
                                         : "whole");
        }
        return 0;
    });
    EXPECT_EQ(r.out,
              "first: whole\na box: whole\none row: whole\nthe top left pixel: whole\n"
              "back to the first: whole\na resize: whole\na box after it: whole\n"
              "a menu open: open\nthe menu closed: whole\n"
              "a box under the menu: whole\n")
        << r.err;
}

}  // namespace
