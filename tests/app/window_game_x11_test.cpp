// The window game as a user meets it: the real binary over a kit game folder in a real window
// under Xvfb. Without title assets it skips the title, opens the character generation in the
// window, and ends with code 0 when the window is closed, its look settings saved.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>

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
    fs::copy_file(kit::binary_path(), dir / "bin" / "ks1");
    const fs::path folder = dir / "game";
    kit::write_startable_set(folder);
    const engine::Bytes cg = kit::CgDat().file();  // with the chargen tables
    kit::write_file(folder / "CG.DAT", std::string(cg.begin(), cg.end()));

    const std::string program = (dir / "bin" / "ks1").string();
    auto run = std::async(std::launch::async, [&] {
        return kit::run_program(program, {"--gamefiles", folder.string()},
                                {{"DISPLAY", x.display()},
                                 {"SDL_VIDEODRIVER", "x11"},
                                 {"SDL_AUDIODRIVER", "dummy"},
                                 {"SDL_RENDER_DRIVER", "software"}});
    });
    std::string id;
    for (int i = 0; i < 200 && id.empty(); ++i) {
        std::istringstream ids(
            kit::x_command_output(x.display(), "xdotool search --name 'Kestrion 1 Ovrel'"));
        ids >> id;
        if (id.empty()) std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(id.empty()) << "no game window; the program said: " << run.get().err;
    const std::string name = kit::x_command_output(x.display(), "xdotool getwindowname " + id);
    EXPECT_EQ(name, app::window::base_title() + "\n");
    std::this_thread::sleep_for(1s);  // the chargen screen waits for a key by now
    ASSERT_EQ(run.wait_for(0s), std::future_status::timeout) << run.get().err;
    kit::send_wm_delete(x.display(), std::stoul(id));

    const kit::ChildRun r = run.get();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("STARTUP.EXE/TITLE.LY/TIT.PIC/VES.PIC: title skipped\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("cannot"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir / "bin" / "look.toml"));
}

}  // namespace
