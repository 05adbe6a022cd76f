// Panel windows under Xvfb: the Ovrel page's own window from F12, "?" and Esc, a panel placed
// in a window of its own with its size, its close button and its frame dumps. One child process
// per window host: SDL allows one event loop per process.

#include "app/window/panel_windows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/look/look.h"
#include "app/panels/registry.h"
#include "app/window/host.h"
#include "engine/io/files.h"
#include "tests/app/window/x11_fixture.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;
using app::window::WindowHost;
using kit::ChildRun;

TEST(PanelWindowSizes, ScaleSizeAndDumpNames) {
    app::Look classic;
    app::Look square;
    square.shape = app::Shape::Square;
    app::Look fill;
    fill.scale = app::Scale::Fill;
    struct Scale {
        const app::Look* look;
        bool page;
        std::optional<std::pair<int, int>> area;
        double s;
    };
    // The scale is the largest whole number that fits 320 units across and 240 (classic) or 200
    // (square) down. Fill may use fractions, as may a window too small for scale 1. An area of
    // width 0 or 9000 gives 0, and the page gets 2 without looking at the area.
    const Scale scales[] = {
        {&classic, false, std::pair{1600, 1200}, 5.0},        // B 240: t = 5
        {&classic, false, std::nullopt, 3.0},                 // no main window: 960 x 720
        {&square, false, std::pair{1600, 1200}, 5.0},         // B 200: min(6, 5)
        {&fill, false, std::pair{1600, 1200}, 5.0},           // W kept: 240 x 1600 <= 320 x 1200
        {&fill, false, std::pair{1600, 600}, 2.5},            // 320 x 600 / 240 = 800 wide
        {&classic, false, std::pair{200, 100}, 133 / 320.0},  // t = 0: floor(320 x 100 / 240)
        {&classic, false, std::pair{0, 720}, 0.0},
        {&classic, false, std::pair{9000, 720}, 0.0},
        {&classic, true, std::nullopt, 2.0},
    };
    // The window width names the failing case in the message; -1 stands for a case without an
    // area.
    for (const Scale& c : scales)
        EXPECT_DOUBLE_EQ(app::window::panel_window_scale(*c.look, c.page, c.area), c.s)
            << c.area.value_or(std::pair{-1, -1}).first;
    using Size = std::pair<std::uint32_t, std::uint32_t>;
    // The classic shape stretches the height by 1.2: 128 x 5 = 640 and 64 x 5 x 1.2 = 384. The
    // square shape below leaves the height at 320.
    EXPECT_EQ(app::window::panel_window_size(classic, {128, 64}, 5.0, std::nullopt),
              (Size{640, 384}));
    EXPECT_EQ(app::window::panel_window_size(square, {128, 64}, 5.0, std::nullopt),
              (Size{640, 320}));
    EXPECT_EQ(app::window::panel_window_size(classic, {320, 250}, 2.0, std::nullopt),
              (Size{640, 600}));
    // Halves away from zero; never 0; never past 8192; a saved size wins.
    EXPECT_EQ(app::window::panel_window_size(square, {5, 3}, 0.5, std::nullopt), (Size{3, 2}));
    // A scale of 0 is what panel_window_scale answers for an unusable area; the window still gets
    // one pixel each way.
    EXPECT_EQ(app::window::panel_window_size(classic, {128, 64}, 0.0, std::nullopt), (Size{1, 1}));
    EXPECT_EQ(app::window::panel_window_size(classic, {4000, 4000}, 5.0, std::nullopt),
              (Size{8192, 8192}));
    // The saved size replaces the computed 640 x 384, but its height of 0 is still raised to 1.
    EXPECT_EQ(app::window::panel_window_size(classic, {128, 64}, 5.0, Size{700, 0}),
              (Size{700, 1}));
    EXPECT_EQ(app::window::dump_stem("Combat log"), "Combat_log");
    EXPECT_EQ(app::window::dump_stem("Initiative order"), "Initiative_order");
}

// The events of a panel window, as SDL delivers them, on a host of SDL's dummy driver with the
// Minimap and the Ovrel page in windows of their own.
TEST(PanelWindowEvents, SizesPositionsWheelAndClose) {
    kit::TempDir dir;
    app::Look look;
    // The placement is saved to the file before the child starts, so the host finds it when it
    // loads its look.
    look.layout.components["Minimap"].host = app::PanelHost::Window;
    ASSERT_TRUE(app::look::save(look, dir / "look.toml"));
    const ChildRun r = kit::run_headless_window_child([&] {
        ::setenv("KS_POINTER_TRACE", "1", 1);
        auto made = app::window::run_gui_at(dir / "look.toml", 0, false, false, false);
        if (!made) return 9;
        WindowHost& host = **made;
        auto& app = host.app;
        // Setting the flag is enough here: the next pump brings the list of windows in line with
        // it. The Minimap then has index 0 and the page index 1, which the calls below rely on.
        app.ui_state.view.page.shown = true;
        app::window::pump_events(host, 0);
        std::printf("windows:");
        for (const auto& pw : app.panel_windows) std::printf(" %s", pw.panel.c_str());
        std::printf("\n");
        // Builds the event by hand and passes it straight to the handler, so sizes and positions
        // can be tried that a real window system might refuse or alter.
        auto window_event = [&](std::size_t index, std::uint8_t kind, int a, int b) {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = app.panel_windows.at(index).id;
            e.window.event = kind;
            e.window.data1 = a;
            e.window.data2 = b;
            app::window::panel_window_event(app, index, e);
        };
        // The amount is also written to stderr, the stream that carries the pointer trace, so that
        // each wheel turn stands directly before the event it caused.
        auto wheel = [&](float lines) {
            SDL_Event e{};
            e.type = SDL_MOUSEWHEEL;
            e.wheel.windowID = app.panel_windows.at(0).id;
            e.wheel.preciseY = lines;
            std::fprintf(stderr, "wheel %g\n", lines);
            app::window::panel_window_event(app, 0, e);
        };
        // A width of 9000 is cut to 8192, both in the saved look and in the window itself. The
        // later event with width 0 must leave that saved size alone, while the negative position
        // is kept as it is.
        window_event(0, SDL_WINDOWEVENT_SIZE_CHANGED, 9000, 300);
        window_event(0, SDL_WINDOWEVENT_MOVED, 10, -20);
        window_event(0, SDL_WINDOWEVENT_SIZE_CHANGED, 0, 300);  // no size to keep
        // Held by reference, so the printouts further down read what each event has left in the
        // look.
        const auto& c = app.look.layout.components.at("Minimap");
        int w = 0, h = 0;
        SDL_GetWindowSize(app.panel_windows[0].window, &w, &h);
        std::printf("size %ux%u at %d,%d; window %dx%d dirty %d\n", c.window_size->first,
                    c.window_size->second, c.window_pos->first, c.window_pos->second, w, h,
                    app.look_dirty);
        // A turn of less than a line counts as a whole one, 0.25 giving 1. Larger amounts lose
        // their fraction, -2.75 giving -2, and 0 sends nothing.
        wheel(0.25f);
        wheel(-2.75f);
        wheel(0.0f);
        // Shift is let go unseen once another window has the focus, so losing the focus must clear
        // the modifiers or the key would seem stuck.
        app.key_mods = KMOD_LSHIFT;
        window_event(0, SDL_WINDOWEVENT_FOCUS_LOST, 0, 0);
        std::printf("mods %d\n", app.key_mods);
        // The page at index 1 goes first, which leaves the Minimap at index 0 for the second
        // close. Closing the page clears its shown flag; closing the Minimap sets its host back to
        // docked, printed as 0.
        window_event(1, SDL_WINDOWEVENT_CLOSE, 0, 0);
        std::printf("page closed: shown %d windows %zu\n", app.ui_state.view.page.shown,
                    app.panel_windows.size());
        window_event(0, SDL_WINDOWEVENT_CLOSE, 0, 0);
        std::printf("minimap closed: host %d windows %zu\n", static_cast<int>(c.host),
                    app.panel_windows.size());
        std::fflush(stdout);
        return 0;
    });
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "windows: Minimap Ovrel\n"
              "size 8192x300 at 10,-20; window 8192x300 dirty 1\n"
              "mods 0\n"
              "page closed: shown 0 windows 1\n"
              "minimap closed: host 0 windows 0\n")
        << r.err;
    std::string wheels;
    std::istringstream err(r.err);
    // Keeps only the markers and the wheel events, cut before " target", so the panel hit and its
    // coordinates play no part. A marker has no such part and is kept whole.
    for (std::string line; std::getline(err, line);)
        if (line.starts_with("wheel ") || line.starts_with("pointer_event: Wheel"))
            wheels += line.substr(0, line.find(" target")) + "; ";
    EXPECT_EQ(wheels,
              "wheel 0.25; pointer_event: Wheel(1); wheel -2.75; pointer_event: Wheel(-2); "
              "wheel 0; ")
        << r.err;
}

// Adds xdotool helpers to the shared X11 fixture. They address windows by X id, so a test can type
// into a panel's window as well as the main one and check title and size from outside the program.
class PanelWindowsX11 : public kit::WindowX11Test {
protected:
    static std::shared_ptr<WindowHost> open(const fs::path& look) {
        return WindowX11Test::open(look, 0, false);
    }

    // xdotool's answer without its last line feed; its complaints are dropped.
    static std::string xdo_line(const std::string& args) {
        std::string out = xdo(args + " 2>/dev/null");
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // Focuses the window and types the keys into it.
    static void press(WindowHost& host, const std::string& window, const std::string& keys) {
        xdo("windowfocus --sync " + window);
        // The host has to handle the focus change before the keys arrive, hence the pass between
        // focusing and typing.
        settle(host, 200);
        xdo("key --window " + window + " " + keys);
        settle(host);
    }

    // The X windows whose title ends with " - " and the panel's name.
    static std::string find_titled(const std::string& panel) {
        // The "$" ties the name to the end of the title. The answer is empty when there is no such
        // window, which the tests use to show that one is gone.
        return xdo_line("search --name ' - " + panel + "$'");
    }

    // "WxH" of an X window as xdotool reports it.
    static std::string geometry(const std::string& id) {
        const std::string out = xdo_line("getwindowgeometry " + id);
        std::smatch m;
        static const std::regex size("Geometry: ([0-9]+x[0-9]+)");
        // An id that no longer names a window gives no geometry line, and the answer is then
        // "none".
        return std::regex_search(out, m, size) ? m[1].str() : "none";
    }

    // Must be called before the host opens, which reads the file. The main window of 1600 x 1200
    // gives the classic look a scale of 5, on which the expected panel sizes rest.
    static void write_look(const fs::path& path, const std::string& panel) {
        app::Look look;
        look.window_size = {1600, 1200};
        look.layout.components[panel].host = app::PanelHost::Window;
        ASSERT_TRUE(app::look::save(look, path));
    }

    static void show_ground(WindowHost& host) {
        ks1::scene::Scene ground{ks1::scene::ScreenKind::Ground};
        host.notify(engine::AnyRef(ground));
    }
};

// F12 opens the page in its own window and closes it; Esc in that window closes it; "?" opens
// it at the Help tab.
TEST_F(PanelWindowsX11, OvrelPageWindowFollowsThePage) {
    const ChildRun r = in_child([&] {
        auto host = open(dir / "look.toml");
        const auto& app = host->app;
        const std::string main = std::to_string(x_id(app.main_window));
        // Prints the page's state and, if its window exists, the title check and size seen by the
        // X server. It returns the window's id so that the next key can be sent there.
        auto report = [&](const char* what) {
            const std::string id = find_titled("Ovrel");
            std::printf("%s: shown %d tab %d windows %zu", what, app.ui_state.view.page.shown,
                        app.ui_state.view.page.tab, app.panel_windows.size());
            if (!id.empty())
                std::printf(" title %d size %s",
                            xdo_line("getwindowname " + id) == app.title + " - Ovrel",
                            geometry(id).c_str());
            std::printf("\n");
            return id;
        };
        press(*host, main, "F12");
        const std::string page = report("F12");
        press(*host, page, "F12");
        report("F12 in the page's window");
        press(*host, main, "F12");
        // The window was closed and opened anew, so its id is looked up again instead of reusing
        // the first one.
        const std::string again = report("F12 again");
        press(*host, again, "Escape");
        report("Esc in the page's window");
        press(*host, main, "question");
        report("?");
        return 0;
    });
    EXPECT_EQ(r.code, 0) << r.err;
    // The page's 320 x 250 units at scale 2 make 640 wide and 250 x 2 x 1.2 = 600 high. The lines
    // for a closed page end after the window count.
    EXPECT_EQ(r.out,
              "F12: shown 1 tab 0 windows 1 title 1 size 640x600\n"
              "F12 in the page's window: shown 0 tab 0 windows 0\n"
              "F12 again: shown 1 tab 0 windows 1 title 1 size 640x600\n"
              "Esc in the page's window: shown 0 tab 0 windows 0\n"
              "?: shown 1 tab 1 windows 1 title 1 size 640x600\n")
        << r.err;
}

// The Minimap in a window of its own: the main window's screen scale 5 (1,600 wide, classic,
// whole numbers), 128 x 5 by 64 x 5 x 1.2; a resize is kept; the close button docks it.
TEST_F(PanelWindowsX11, PanelWindowOpensAtScaleAndDocksOnClose) {
    const fs::path look = dir / "look.toml";
    write_look(look, "Minimap");
    const ChildRun r = in_child([&] {
        auto host = open(look);
        auto& app = host->app;
        settle(*host, 200);
        // The window already exists before any scene, but stays hidden until a ground scene
        // arrives.
        std::printf("before a scene: windows %zu shown %d\n", app.panel_windows.size(),
                    !app.panel_windows.empty() && app.panel_windows[0].shown);
        show_ground(*host);
        settle(*host);
        const std::string id = find_titled("Minimap");
        std::printf("ground: shown %d title %d size %s\n",
                    !app.panel_windows.empty() && app.panel_windows[0].shown,
                    xdo_line("getwindowname " + id) == app.title + " - Minimap",
                    geometry(id).c_str());
        // Resized from outside, as a user would do it, so the new size reaches the look through
        // the window system's own event.
        xdo("windowsize --sync " + id + " 700 400");
        settle(*host);
        const auto& c = app.look.layout.components.at("Minimap");
        std::printf("resized: saved %ux%u\n", c.window_size ? c.window_size->first : 0,
                    c.window_size ? c.window_size->second : 0);
        // Another screen kind: kept, but hidden.
        ks1::scene::Scene picture{ks1::scene::ScreenKind::Picture};
        host->notify(engine::AnyRef(picture));
        settle(*host);
        std::printf("picture: windows %zu shown %d\n", app.panel_windows.size(),
                    app.panel_windows[0].shown);
        show_ground(*host);
        settle(*host);
        // Sends the request a window manager sends for the close button. The program closes the
        // window itself and can dock the panel while doing so.
        kit::send_wm_delete(x_->display(), x_id(app.panel_windows.at(0).window));
        settle(*host);
        std::printf("closed: windows %zu host %d found [%s]\n", app.panel_windows.size(),
                    static_cast<int>(app.look.layout.components.at("Minimap").host),
                    find_titled("Minimap").c_str());
        return 0;
    });
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "before a scene: windows 1 shown 0\n"
              "ground: shown 1 title 1 size 640x384\n"
              "resized: saved 700x400\n"
              "picture: windows 1 shown 0\n"
              "closed: windows 0 host 0 found []\n")
        << r.err;
    // Read back in the parent after the child has ended, which proves that docking reached the
    // file and not just the child's memory.
    const app::LoadedLook saved = app::look::load(look, app::panels::build_registry());
    EXPECT_EQ(saved.look.layout.components.at("Minimap").host, app::PanelHost::Docked);
}

// Frame dumps of a panel window: its name with "_" for spaces and the process-wide number, and
// its latest picture; the main window's dumps count in the same sequence.
TEST_F(PanelWindowsX11, PanelWindowFrameDumps) {
    const fs::path look = dir / "look.toml";
    const fs::path dumps = dir / "dumps";
    // The folder is made before the child sets KS_FRAME_DUMP to it and opens the host.
    fs::create_directories(dumps);
    write_look(look, "Combat log");
    const ChildRun r = in_child([&] {
        ::setenv("KS_FRAME_DUMP", dumps.c_str(), 1);
        auto host = open(look);
        show_ground(*host);
        settle(*host);
        int w = 0, h = 0;
        SDL_GetWindowSize(host->app.panel_windows.at(0).window, &w, &h);
        std::printf("%dx%d\n", w, h);
        return 0;
    });
    ASSERT_EQ(r.code, 0) << r.err;
    // At scale 5 this is a panel of 192 x 36 units: 192 x 5 = 960 and 36 x 5 x 1.2 = 216.
    EXPECT_EQ(r.out, "960x216\n");
    std::set<std::uint64_t> numbers;
    std::size_t panel_dumps = 0;
    // Four digits or more, so that numbers beyond 9999 would still match. Any other file in the
    // folder has to be one of the two latest pictures.
    static const std::regex named("(Combat_log|frame)_([0-9]{4,})\\.png");
    for (const auto& e : fs::directory_iterator(dumps)) {
        const std::string name = e.path().filename().string();
        std::smatch m;
        if (!std::regex_match(name, m, named)) {
            EXPECT_TRUE(name == "latest.png" || name == "Combat_log_latest.png") << name;
            continue;
        }
        // The set spans both name stems, so a number used by the panel and again by the main
        // window fails here; that is what one shared sequence means.
        EXPECT_TRUE(numbers.insert(std::stoull(m[2].str())).second) << name;
        if (m[1] == "Combat_log") ++panel_dumps;
    }
    EXPECT_GE(panel_dumps, 1u);
    EXPECT_GT(numbers.size(), panel_dumps);  // the main window's too
    const auto bytes = engine::files::read_path_limited(dumps / "Combat_log_latest.png", 1 << 24);
    ASSERT_TRUE(bytes);
    const kit::Picture picture = kit::read_png(*bytes);
    EXPECT_EQ(picture.width, 960u);
    EXPECT_EQ(picture.height, 216u);
    // The log's own background, colour 9 (light blue), behind its few lines.
    EXPECT_EQ(picture.pixels.at(picture.pixels.size() / 2), 0x5555FFu);
}

}  // namespace
