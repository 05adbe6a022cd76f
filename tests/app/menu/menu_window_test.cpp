// The menu bar in the real window under Xvfb: xdotool moves and clicks at the rectangles of the
// bar's own layout, xwd reads the screen back. One window per process: each test runs its
// window in a child.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "app/window/host.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

#include <SDL.h>

// Last: the X11 headers behind SDL_syswm.h define macros such as None and Bool.
#include <SDL_syswm.h>

namespace {

namespace menu = app::menu;
namespace window = app::window;

// Exit codes of the child for its own failures, apart from the window's 0 and 1.
constexpr int kNoWindow = 20;
constexpr int kNoEntry = 21;
constexpr int kWrongPicture = 22;
constexpr int kNotDone = 23;

struct Child {
    const kit::Xvfb& x;
    window::WindowHost& host;

    window::WindowApp& app() const { return host.app; }
    void settle(int passes = 12) const {
        for (int i = 0; i < passes; ++i) window::pump_events(host, 16'000'000);
    }
    const menu::DrawnEntry* entry(const std::string& label) const {
        const menu::MenuGui* gui = app().menu->gui.get();
        return gui ? gui->drawn_entry(label) : nullptr;
    }
    void x_do(const std::string& args) const {
        kit::x_command_output(x.display(), "xdotool " + args);
    }
    // Moves the X pointer to a point of the window.
    // Where the window's point (0, 0) is on the screen, as the pointer's events show it.
    int origin_x = 0, origin_y = 0;
    void find_origin() {
        SDL_SetWindowPosition(app().main_window, 0, 0);  // the whole bar on the screen
        settle();
        SDL_GetWindowPosition(app().main_window, &origin_x, &origin_y);
        x_do("mousemove " + std::to_string(origin_x + 100) + " " + std::to_string(origin_y + 100));
        settle();
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        origin_x -= mx - 100;
        origin_y -= my - 100;
    }
    void move(float px, float py) const {
        x_do("mousemove " + std::to_string(origin_x + static_cast<int>(px)) + " " +
             std::to_string(origin_y + static_cast<int>(py)));
        settle();
    }
    // The colour of a point of the window as the screen shows it.
    std::uint32_t colour(float px, float py) const {
        return kit::x_screen_image(x.display())
            .at(static_cast<std::uint32_t>(origin_x + static_cast<int>(px)),
                static_cast<std::uint32_t>(origin_y + static_cast<int>(py)));
    }
    bool hover(const std::string& label) const {
        const menu::DrawnEntry* e = entry(label);
        if (!e) return false;
        move(e->rect.mid_x(), e->rect.mid_y());
        return true;
    }
    bool click(const std::string& label) const {
        if (!hover(label)) return false;
        x_do("click 1");
        settle();
        return true;
    }
};

// Starts the window (scale 2: 640 x 480 under the 800 x 600 screen) in a child and runs `body`
// there; the child's exit code.
kit::ChildRun run_window(const kit::TempDir& dir, const std::function<int(Child&)>& body) {
    return kit::run_child([&] {
        kit::Xvfb x;
        ::setenv("DISPLAY", x.display().c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        auto host = window::run_gui(2, false, false, false);
        if (!host) {
            std::fprintf(stderr, "%s\n", host.error().c_str());
            return kNoWindow;
        }
        (*host)->app.settings_path = dir / "look.toml";
        Child child{x, **host};
        for (int i = 0; i < 100 && !child.entry("File"); ++i) child.settle(1);
        if (!child.entry("File")) {
            std::fprintf(stderr, "window %p renderer %p gui %p drawn %zu\n",
                         static_cast<void*>(child.app().main_window),
                         static_cast<void*>(child.app().renderer),
                         static_cast<void*>(child.app().menu->gui.get()),
                         child.app().menu->gui ? child.app().menu->gui->drawn().size() : 0);
            return kNoWindow;
        }
        child.find_origin();
        try {
            return body(child);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return kNotDone + 20;
        }
    });
}

TEST(MenuWindow, FillTheWindowIsSavedAndQuitEndsWithZero) {
    kit::TempDir dir;
    const kit::ChildRun run = run_window(dir, [&](Child& c) {
        if (!c.click("Look") || !c.hover("Scale") || !c.click("Fill the window")) return kNoEntry;
        if (c.app().look.scale != app::Scale::Fill) return kNotDone;
        if (!c.click("File") || !c.click("Quit")) return kNoEntry;
        c.settle();
        return kNotDone;  // Quit ends the process inside a pass
    });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(kit::read_file(dir / "look.toml").find("scale = \"fill\""), std::string::npos);
}

TEST(MenuWindow, OvrelEntryColoursOnScreen) {
    kit::TempDir dir;
    const kit::ChildRun run = run_window(dir, [&](Child& c) {
        const menu::DrawnEntry* e = c.entry(std::string(menu::kOvrelTitle));
        if (!e) return kNoEntry;
        const menu::Rect r = e->rect;
        c.move(r.x0 + 4, 300);
        if (c.colour(r.x0 + 4, r.mid_y()) != menu::kOvrelFill) return kWrongPicture;
        c.move(r.x0 + 4, r.mid_y());
        if (c.colour(r.x0 + 4, r.mid_y()) != menu::kOvrelHot) return kWrongPicture + 10;
        c.move(r.x0 + 4, 300);
        if (c.colour(r.x0 + 4, r.mid_y()) != menu::kOvrelFill) return kWrongPicture + 20;
        return 5;
    });
    EXPECT_EQ(run.code, 5) << run.err;
}

// The focus comes while the program is busy (it does not pump), and the click on a label right
// after it: when the program next reads its events, one click opens the menu.
TEST(MenuWindow, OneClickRightAfterTheFocusOpensTheMenu) {
    kit::TempDir dir;
    const kit::ChildRun run = run_window(dir, [&](Child& c) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(c.app().main_window, &info)) return kNoWindow;
        const std::string id = std::to_string(info.info.x11.window);
        for (int trial = 0; trial < 3; ++trial) {
            if (!c.hover("File")) return kNoEntry;
            // The focus goes to the root window and is seen to go; then focus and click come
            // at once.
            c.x_do("windowfocus $(xwininfo -root | awk '/Window id:/ {print $4}')");
            c.settle();
            c.x_do("windowfocus " + id + " click 1");
            c.settle();
            if (!c.app().menu->gui->menu_open()) return kNotDone + trial;
            // Esc closes the menu; no click is needed on the game's picture, which would take it.
            c.x_do("key Escape");
            c.settle();
            if (c.app().menu->gui->menu_open()) return kNotDone + 10 + trial;
            c.move(300, 300);
            c.settle();
        }
        return 5;
    });
    EXPECT_EQ(run.code, 5) << run.err;
}

TEST(MenuWindow, AboutBoxOpensAndOkClosesIt) {
    kit::TempDir dir;
    const kit::ChildRun run = run_window(dir, [&](Child& c) {
        if (!c.click("Help") || !c.click("About")) return kNoEntry;
        const menu::MenuGui& gui = *c.app().menu->gui;
        if (!gui.about_open() || !gui.about_ok()) return kNotDone;
        const menu::Rect ok = *gui.about_ok();
        c.move(ok.mid_x(), ok.mid_y());
        c.x_do("click 1");
        c.settle();
        return gui.about_open() ? kNotDone + 10 : 5;
    });
    EXPECT_EQ(run.code, 5) << run.err;
}

}  // namespace
