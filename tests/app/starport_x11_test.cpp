// The road on from the ground: the real binary over the kit's game folder in a real window
// under Xvfb. The party walks west onto the starport's door and the starport screen shows; Esc
// leaves it for the ground.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <set>
#include <string>

#include <fmt/format.h>

#include "tests/kit/program_run.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;
using kit::chargen_menu;
using kit::colours;
using kit::full_rows;
using kit::ground_screen;
using kit::holds;
using kit::kBlue;
using kit::kBrown;
using kit::kCyan;
using kit::kGreen;
using kit::kGrey;
using kit::kMagenta;
using kit::kRed;
using namespace std::chrono_literals;

// The starport screen: its text window, a blue block over more than a third of the width for a
// quarter of the height, the cursor frame in colour 6 and the Leave box in colour 7.
bool starport_screen(const kit::Picture& p) {
    return full_rows(p, kBlue, 1.0 / 3) > p.height / 4 && holds(p, kBrown) && holds(p, kGrey);
}

// One run of the program over the game folder.
class GameRun : public kit::ProgramRun {
public:
    GameRun(const kit::Xvfb& x, const fs::path& bin, const fs::path& game, const fs::path& dump)
        : ProgramRun(x, bin / "ks1", {"--gamefiles", game.string()}, dump) {}

    // What the newest dump shows, for a failure's message.
    std::string shown() const {
        const auto last = newest();
        if (!last) return "no frame dumped";
        const kit::Picture& p = last->second;
        std::string bars;
        for (const std::uint32_t c : {kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kGrey})
            bars += holds(p, c) ? '1' : '0';
        return fmt::format("frame {}: {} colours, colours held {}", last->first, colours(p), bars);
    }

    // From `before`, the view shown, presses `key` until a frame shows `there`, each press
    // waiting for a new view of the ground; the frame that showed it, or an empty picture after
    // `presses` presses or a press that showed nothing new.
    kit::Picture walk_until(kit::Picture before, const std::string& key, int presses,
                            const std::function<bool(const kit::Picture&)>& there) {
        for (int i = 0; i < presses && before.width > 0; ++i) {
            keys(key);
            before = frame([&](const kit::Picture& p) {
                return there(p) || (ground_screen(p) && p.pixels != before.pixels);
            });
            if (there(before)) return before;
            // A step that led nowhere new ends the walk.
            if (before.width == 0) break;
        }
        return {};
    }
};

TEST(StarportX11, TheDoorOpensTheStarportAndEscReturnsToTheGround) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    const kit::Xvfb x{kit::AutoRepeat::Off};
    const kit::TempDir dir;
    const fs::path bin = kit::copy_program(dir);
    const fs::path game = dir / "game";
    kit::write_road_folder(game);

    GameRun run(x, bin, game, dir / "dump");
    ASSERT_FALSE(run.id().empty()) << run.ended().err;
    EXPECT_GT(colours(run.frame([](const kit::Picture& p) { return colours(p) > 8; })), 8u);
    run.keys("space");
    ASSERT_TRUE(chargen_menu(run.frame(chargen_menu))) << run.close().err;
    run.keys("Down Down Return");
    const kit::Picture ground = run.frame(ground_screen);
    ASSERT_TRUE(ground_screen(ground)) << run.close().err;

    const kit::Picture port = run.walk_until(ground, "Left", 10, starport_screen);
    ASSERT_TRUE(starport_screen(port)) << run.shown() << "; " << run.close().err;
    run.keys("Escape");
    const auto back = [](const kit::Picture& p) { return ground_screen(p) && !starport_screen(p); };
    EXPECT_TRUE(back(run.frame(back))) << run.shown();

    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
