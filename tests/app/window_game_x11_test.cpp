// The window game as a user meets it: the real binary over a kit game folder in a real window
// under Xvfb. Without title assets it skips the title, opens the character generation in the
// window (its main menu on the screen), and ends with code 0 when the window is closed, its look
// settings saved.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>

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

}  // namespace
