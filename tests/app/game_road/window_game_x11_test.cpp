// The window game as a user meets it: the real binary over a kit game folder in a real window
// under Xvfb. Without title assets it skips the title, opens the character generation in the
// window (its main menu on the screen), and ends with code 0 when the window is closed, its look
// settings saved.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/look/look.h"
#include "app/panels/registry.h"
#include "app/window/title.h"
#include "tests/kit/cg_dat.h"
#include "tests/kit/game_set.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(WindowGameX11, ChargenInTheWindowUntilTheWindowCloses) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    const kit::Xvfb x;
    const kit::TempDir dir;
    fs::create_directories(dir / "bin");
    kit::place_program(dir / "bin" / "ks1");
    const fs::path folder = dir / "game";
    kit::write_startable_set(folder);
    const engine::Bytes cg = kit::CgDat().file();  // with the chargen tables
    kit::write_file(folder / "CG.DAT", std::string(cg.begin(), cg.end()));

    const std::string program = (dir / "bin" / "ks1").string();
    const kit::EnvChanges env = kit::window_program_env(x.display());
    auto run = std::async(std::launch::async, [&] {
        return kit::run_program(program, {"--gamefiles", folder.string()}, env);
    });
    const std::string id = kit::find_window(x.display(), "Kestrion 1 Ovrel");
    ASSERT_FALSE(id.empty()) << "no game window; the program said: " << run.get().err;
    const std::string name = kit::x_command_output(x.display(), "xdotool getwindowname " + id);
    EXPECT_EQ(name, app::window::base_title() + "\n");
    // The chargen main menu shows: its heading band in colour 2 across the top of the game's
    // picture, and below it the menu box with its border in colour 1. The first frame takes a
    // while after the window maps (the program unpacks and reads its tables first).
    constexpr std::uint32_t kGreen = 0x00AA00;  // colours 2 and 1 of the default palette
    constexpr std::uint32_t kBlue = 0x0000AA;
    std::uint32_t top = 0;
    std::uint32_t bottom = 0;
    const auto below = [&](const kit::Picture& shot) {
        return std::find(shot.pixels.begin() + std::ptrdiff_t{bottom + 1} * shot.width,
                         shot.pixels.end(), kBlue) != shot.pixels.end();
    };
    const auto menu_shown = [&](const kit::Picture& shot) {  // the band down the middle column
        top = shot.height;
        bottom = 0;
        for (std::uint32_t y = 0; shot.width > 0 && y < shot.height; ++y) {
            if (shot.pixels[std::size_t{y} * shot.width + shot.width / 2] != kGreen) continue;
            top = std::min(top, y);
            bottom = y;
        }
        return top < bottom && below(shot);
    };
    const kit::Picture shot = kit::screenshot_when(x.display(), std::stoul(id), menu_shown);
    ASSERT_EQ(run.wait_for(0s), std::future_status::timeout) << run.get().err;
    ASSERT_GT(shot.width, 0u);
    ASSERT_LT(top, bottom) << "no heading band down the middle of the window";
    EXPECT_GT(bottom - top, 20u);
    for (const std::uint32_t y : {top, bottom}) {
        const auto green =
            std::count(shot.pixels.begin() + std::ptrdiff_t{y} * shot.width,
                       shot.pixels.begin() + std::ptrdiff_t{y + 1} * shot.width, kGreen);
        EXPECT_GT(green, shot.width * 3 / 4) << "row " << y;  // across the picture
    }
    EXPECT_TRUE(below(shot)) << "no menu box below the heading";
    kit::send_wm_delete(x.display(), std::stoul(id));

    const kit::ChildRun r = run.get();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("STARTUP.EXE/TITLE.LY/TIT.PIC/VES.PIC: title skipped\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("cannot"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir / "bin" / "look.toml"));
}

// A kit game folder the program starts with: the chargen menu is its first screen.
void write_kit_game(const fs::path& folder) {
    kit::write_startable_set(folder);
    const engine::Bytes cg = kit::CgDat().file();
    kit::write_file(folder / "CG.DAT", std::string(cg.begin(), cg.end()));
}

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Geometry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
    return out << g.w << "x" << g.h << " at (" << g.x << ", " << g.y << ")";
}

// The window's place and size as the X server has them ("Position: X,Y" and "Geometry: WxH").
std::optional<Geometry> geometry(const std::string& display, const std::string& id) {
    const std::string out = kit::x_command_output(display, "xdotool getwindowgeometry " + id);
    Geometry g;
    const auto at = out.find("Position: ");
    const auto size = out.find("Geometry: ");
    if (at == std::string::npos || size == std::string::npos) return std::nullopt;
    char sep = 0;
    std::istringstream(out.substr(at + 10)) >> g.x >> sep >> g.y;
    std::istringstream(out.substr(size + 10)) >> g.w >> sep >> g.h;
    return g;
}

// The geometry once it has stayed the same for half a second (a resize may still come).
std::optional<Geometry> settled_geometry(const std::string& display, const std::string& id) {
    std::optional<Geometry> last;
    int same = 0;
    for (int i = 0; i < 200 && same < 5; ++i) {
        std::this_thread::sleep_for(100ms);
        const auto g = geometry(display, id);
        same = g && g == last ? same + 1 : 0;
        last = g;
    }
    return last;
}

// The program placed in a temporary folder's "bin" (where it keeps look.toml) beside the kit's
// game folder "game".
struct KitProgram {
    KitProgram() {
        fs::create_directories(dir / "bin");
        kit::place_program(dir / "bin" / "ks1");
        write_kit_game(folder);
    }
    kit::TempDir dir;
    fs::path folder = dir / "game";
    std::string program = (dir / "bin" / "ks1").string();
};

// The program started on the display over the game folder, with its main window's id (empty
// when none mapped) and its geometry once settled.
struct Started {
    std::future<kit::ChildRun> run;
    std::string id;
    std::optional<Geometry> geometry;
};
Started start_program(const std::string& display, const std::string& program,
                      const fs::path& folder, const kit::EnvChanges& env) {
    Started s;
    s.run = std::async(std::launch::async, [=] {
        return kit::run_program(program, {"--gamefiles", folder.string()}, env);
    });
    s.id = kit::find_window(display, "Kestrion 1 Ovrel");
    if (!s.id.empty()) s.geometry = settled_geometry(display, s.id);
    return s;
}

// On a screen of 1,080 lines the window of 1,080 x 1,120 does not fit: it opens smaller, whole
// on the screen with its menu bar at the top; on 1,200 lines it keeps that size. F11 twice
// gives the same window back, and what look.toml keeps opens the same way the next time.
TEST(WindowGameX11, TheWindowFitsItsScreenAndFullscreenLeavesNoSizeBehind) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    const KitProgram placed;
    const auto& [dir, folder, program] = placed;
    for (const std::uint32_t lines : {1080u, 1200u}) {
        SCOPED_TRACE(lines);
        fs::remove(dir / "bin" / "look.toml");
        const kit::Xvfb x(kit::AutoRepeat::Off, kit::ScreenSize{1920, lines});
        const kit::EnvChanges env = kit::window_program_env(x.display());
        std::optional<Geometry> first;
        for (int start = 0; start < 2; ++start) {
            Started started = start_program(x.display(), program, folder, env);
            auto& run = started.run;
            const std::string& id = started.id;
            ASSERT_FALSE(id.empty()) << run.get().err;
            const std::optional<Geometry> opened = started.geometry;
            ASSERT_TRUE(opened);
            EXPECT_GE(opened->x, 0) << *opened;
            EXPECT_GE(opened->y, 0) << *opened;
            EXPECT_LE(opened->x + opened->w, 1920) << *opened;
            EXPECT_LE(opened->y + opened->h, static_cast<int>(lines)) << *opened;
            if (lines == 1200) {
                EXPECT_EQ(std::pair(opened->w, opened->h), std::pair(1080, 1120));
            }
            if (start == 0) {
                first = opened;
                // Fullscreen and back: the same window again.
                kit::x_command_output(x.display(), "xdotool windowfocus --sync " + id);
                kit::x_command_output(x.display(), "xdotool key --window " + id + " F11");
                for (int i = 0; i < 100; ++i) {
                    const auto g = geometry(x.display(), id);
                    if (g && g->h == static_cast<int>(lines)) break;
                    std::this_thread::sleep_for(100ms);
                }
                kit::x_command_output(x.display(), "xdotool key --window " + id + " F11");
                EXPECT_EQ(settled_geometry(x.display(), id), opened);
            } else {
                EXPECT_EQ(opened, first) << "look.toml brought back another window";
            }
            kit::send_wm_delete(x.display(), std::stoul(id));
            const kit::ChildRun r = run.get();
            EXPECT_EQ(r.code, 0) << r.err;
        }
        // What look.toml keeps is a windowed size that fits the screen.
        const app::LoadedLook saved =
            app::look::load(dir / "bin" / "look.toml", app::panels::build_registry());
        EXPECT_FALSE(saved.look.fullscreen);
        EXPECT_LE(saved.look.window_size.first, 1920u);
        EXPECT_LT(saved.look.window_size.second, lines);
    }
}

// A window manager of the test's own on the test's display (openbox), ended with the test;
// `running` is false when it is not installed or did not start.
class WindowManager {
public:
    explicit WindowManager(const std::string& display) {
        if (kit::x_command_output(display, "command -v openbox").empty()) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("DISPLAY", display.c_str(), 1);
            ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Running once it names its check window on the root.
        for (int i = 0; i < 100 && pid_ > 0 && !running_; ++i) {
            running_ = kit::x_command_output(display, "xprop -root _NET_SUPPORTING_WM_CHECK")
                           .find("window id") != std::string::npos;
            if (!running_) std::this_thread::sleep_for(100ms);
        }
    }
    ~WindowManager() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool running() const { return running_; }

private:
    pid_t pid_ = -1;
    bool running_ = false;
};

// Four numbers of an X property as xprop prints them ("NAME(CARDINAL) = a, b, c, d").
std::optional<std::array<int, 4>> four_cardinals(const std::string& display,
                                                 const std::string& command) {
    const std::string out = kit::x_command_output(display, command);
    const auto eq = out.find(" = ");
    if (eq == std::string::npos) return std::nullopt;
    std::array<int, 4> v{};
    std::istringstream in(out.substr(eq + 3));
    char comma = 0;
    in >> v[0] >> comma >> v[1] >> comma >> v[2] >> comma >> v[3];
    if (!in) return std::nullopt;
    return v;
}

// The window's top-left corner on the screen as xwininfo gives it ("Absolute upper-left X:" and
// "Y:"); under a window manager xdotool's position counts the frame's top twice.
std::optional<std::pair<int, int>> screen_corner(const std::string& display,
                                                 const std::string& id) {
    const std::string out = kit::x_command_output(display, "xwininfo -id " + id);
    const auto value = [&](std::string_view key) -> std::optional<int> {
        const auto at = out.find(key);
        if (at == std::string::npos) return std::nullopt;
        int v = 0;
        if (!(std::istringstream(out.substr(at + key.size())) >> v)) return std::nullopt;
        return v;
    };
    const auto x = value("Absolute upper-left X:"), y = value("Absolute upper-left Y:");
    if (!x || !y) return std::nullopt;
    return std::pair{*x, *y};
}

// Under a window manager, which puts a frame with a title bar around the window, the window
// opens whole inside the work area with its frame, and where it was when it closed: three
// restarts open it at the same place, not a title bar lower each time.
TEST(WindowGameX11, UnderAWindowManagerARestartOpensWhereTheWindowWas) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    const KitProgram placed;
    const auto& [dir, folder, program] = placed;
    const kit::Xvfb x(kit::AutoRepeat::Off, kit::ScreenSize{1920, 1080});
    const WindowManager wm(x.display());
    if (!wm.running()) GTEST_SKIP() << "no window manager (openbox) to run";
    const kit::EnvChanges env = kit::window_program_env(x.display());
    std::vector<Geometry> opened;
    for (int start = 0; start < 4; ++start) {
        Started started = start_program(x.display(), program, folder, env);
        ASSERT_FALSE(started.id.empty()) << started.run.get().err;
        ASSERT_TRUE(started.geometry);
        const Geometry g = *started.geometry;
        opened.push_back(g);
        // _NET_FRAME_EXTENTS: left, right, top, bottom; _NET_WORKAREA: x, y, width, height.
        const auto frame =
            four_cardinals(x.display(), "xprop -id " + started.id + " _NET_FRAME_EXTENTS");
        const auto area = four_cardinals(x.display(), "xprop -root _NET_WORKAREA");
        const auto corner = screen_corner(x.display(), started.id);
        ASSERT_TRUE(frame && area && corner);
        const auto [left, right, top, bottom] = *frame;
        const auto [cx, cy] = *corner;
        EXPECT_GT(top, 0) << "no title bar";
        const std::string at = "start " + std::to_string(start) + ": " + std::to_string(g.w) + "x" +
                               std::to_string(g.h) + " at (" + std::to_string(cx) + ", " +
                               std::to_string(cy) + "), frame top " + std::to_string(top) +
                               " bottom " + std::to_string(bottom);
        EXPECT_GE(cx - left, (*area)[0]) << at;
        EXPECT_GE(cy - top, (*area)[1]) << at;
        EXPECT_LE(cx + g.w + right, (*area)[0] + (*area)[2]) << at;
        EXPECT_LE(cy + g.h + bottom, (*area)[1] + (*area)[3]) << at;
        kit::send_wm_delete(x.display(), std::stoul(started.id));
        const kit::ChildRun r = started.run.get();
        EXPECT_EQ(r.code, 0) << r.err;
    }
    for (std::size_t i = 1; i < opened.size(); ++i)
        EXPECT_EQ(opened[i], opened[0]) << "start " << i << ", the first at " << opened[0];
}

// A window manager that comes only after the window is up and drawing (as on a loaded machine,
// where the frame comes late) still gets the window fitted with its frame: on 1,080 lines the
// window opened for the whole height without a frame, and once the frame is around it, frame and
// all lie inside the work area.
TEST(WindowGameX11, AWindowManagerThatComesLateStillGetsTheWindowFittedWithItsFrame) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    const KitProgram placed;
    const auto& [dir, folder, program] = placed;
    const kit::Xvfb x(kit::AutoRepeat::Off, kit::ScreenSize{1920, 1080});
    if (kit::x_command_output(x.display(), "command -v openbox").empty())
        GTEST_SKIP() << "no window manager (openbox) to run";
    const kit::EnvChanges env = kit::window_program_env(x.display());
    Started started = start_program(x.display(), program, folder, env);
    ASSERT_FALSE(started.id.empty()) << started.run.get().err;
    ASSERT_TRUE(started.geometry);
    const Geometry before = *started.geometry;
    // The chargen menu drawn (its heading band in colour 2): the window has been up a while.
    const kit::Picture drawn =
        kit::screenshot_when(x.display(), std::stoul(started.id), [](const kit::Picture& p) {
            return std::ranges::count(p.pixels, 0x00AA00u) > std::ptrdiff_t{p.width};
        });
    ASSERT_GT(drawn.width, 0u);
    // It leaves no room for a title bar.
    EXPECT_GT(before.y + before.h, 1060) << before;
    // The manager comes late: the window has stood 3 s since it was drawn. This pause only
    // makes the frame late; what the test waits for below is a condition.
    std::this_thread::sleep_for(3s);

    const WindowManager wm(x.display());
    ASSERT_TRUE(wm.running());
    // The frame around the window lies inside the work area once the window is fitted.
    std::string at = "no frame";
    bool inside = false;
    for (int i = 0; i < 300 && !inside; ++i) {
        std::this_thread::sleep_for(100ms);
        const auto frame =
            four_cardinals(x.display(), "xprop -id " + started.id + " _NET_FRAME_EXTENTS");
        const auto area = four_cardinals(x.display(), "xprop -root _NET_WORKAREA");
        const auto corner = screen_corner(x.display(), started.id);
        const auto g = geometry(x.display(), started.id);
        if (!frame || !area || !corner || !g || (*frame)[2] == 0) continue;
        const auto [left, right, top, bottom] = *frame;
        const auto [cx, cy] = *corner;
        at = std::to_string(g->w) + "x" + std::to_string(g->h) + " at (" + std::to_string(cx) +
             ", " + std::to_string(cy) + "), frame top " + std::to_string(top) + " bottom " +
             std::to_string(bottom);
        inside = cx - left >= (*area)[0] && cy - top >= (*area)[1] &&
                 cx + g->w + right <= (*area)[0] + (*area)[2] &&
                 cy + g->h + bottom <= (*area)[1] + (*area)[3];
    }
    EXPECT_TRUE(inside) << at;
    kit::send_wm_delete(x.display(), std::stoul(started.id));
    const kit::ChildRun r = started.run.get();
    EXPECT_EQ(r.code, 0) << r.err;
}

// Without a display the window cannot be made: the start ends at once with exit code 1 and a
// line that names the part that failed.
TEST(WindowGameX11, WithoutADisplayTheStartEndsWithCode1) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    const kit::TempDir dir;
    fs::create_directories(dir / "bin");
    kit::place_program(dir / "bin" / "ks1");
    write_kit_game(dir / "game");
    const kit::EnvChanges env = {{"DISPLAY", std::nullopt},
                                 {"WAYLAND_DISPLAY", std::nullopt},
                                 {"SDL_VIDEODRIVER", std::nullopt},
                                 {"SDL_AUDIODRIVER", "dummy"}};
    const kit::ChildRun r =
        kit::run_program((dir / "bin" / "ks1").string(), {"--gamefiles", (dir / "game").string()},
                         env, kit::ChildInput::Null, 60);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err,
              "event loop: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not "
              "set)\n");
    EXPECT_FALSE(fs::exists(dir / "bin" / "look.toml"));
}

}  // namespace
