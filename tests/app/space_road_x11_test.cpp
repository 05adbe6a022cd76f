// The road into space: the real binary over the kit's game folder in a real window under Xvfb.
// The party walks east onto the launch cell and the ship is docked at the start world; L lands
// it again.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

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
using kit::ground_screen;
using kit::holds;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

}  // namespace

namespace {

// The share of the picture's pixels in `colour`.
double share(const kit::Picture& p, std::uint32_t colour) {
    if (p.pixels.empty()) return 0;
    return static_cast<double>(std::count(p.pixels.begin(), p.pixels.end(), colour)) /
           static_cast<double>(p.pixels.size());
}

// The flight screen: the star field holds the ground bars' colours too, but only the flight
// screen has the status area's brown block and the grey station boxes.
bool flight_screen(const kit::Picture& p) {
    return share(p, kit::kBrown) > 0.02 && share(p, kit::kGrey) > 0.01;
}

// The ground screen, told apart from the flight screen.
bool on_ground(const kit::Picture& p) {
    return ground_screen(p) && !flight_screen(p);
}

// One run of the program over the game folder, from the title to the ground.
class SpaceRun : public kit::ProgramRun {
public:
    SpaceRun(const kit::Xvfb& x, const fs::path& bin, const fs::path& game, const fs::path& dump)
        : ProgramRun(x, bin / "ks1", {"--gamefiles", game.string()}, dump) {}

    // The default party on the ground; an empty picture when it did not come.
    kit::Picture to_ground() {
        if (id().empty()) return {};
        if (colours(frame([](const kit::Picture& p) { return colours(p) > 8; })) <= 8) return {};
        keys("space");
        if (!chargen_menu(frame(chargen_menu))) return {};
        keys("Down Down Return");
        return frame(on_ground);
    }

    // From the ground shown in `before`, steps east until the flight screen shows; that frame,
    // or an empty picture.
    kit::Picture to_launch(kit::Picture before) {
        for (int i = 0; i < 12 && before.width > 0; ++i) {
            keys("Right");
            before = frame([&](const kit::Picture& p) {
                return flight_screen(p) || (on_ground(p) && p.pixels != before.pixels);
            });
            if (flight_screen(before)) return before;
        }
        return {};
    }

    // What the newest dump shows, for a failure's message.
    std::string shown() const {
        const auto last = newest();
        if (!last) return "no frame dumped";
        return fmt::format("frame {}: {} colours, ground {}, flight {}", last->first,
                           colours(last->second), on_ground(last->second),
                           flight_screen(last->second));
    }
};

// Lines of standard error that tell of a failure in space or on the way there or back.
std::string space_errors(const std::string& err) {
    std::string out;
    std::size_t at = 0;
    while (at < err.size()) {
        const std::size_t end = std::min(err.find('\n', at), err.size());
        const std::string line = err.substr(at, end - at);
        for (const char* word : {"space", "launch", "landing", "jump", "STP", "flight"})
            if (line.find(word) != std::string::npos) {
                out += line + '\n';
                break;
            }
        at = end + 1;
    }
    return out;
}

struct Folder {
    kit::TempDir dir;
    fs::path bin = dir / "bin";
    fs::path game = dir / "game";
    Folder() {
        fs::create_directories(bin);
        kit::place_program(bin / "ks1");
        kit::write_road_folder(game);
    }
};

TEST(SpaceRoadX11, TheLaunchCellTakesTheShipOffDockedAndLLandsIt) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    const kit::Xvfb x{kit::AutoRepeat::Off};
    const Folder folder;
    SpaceRun run(x, folder.bin, folder.game, folder.dir / "dump");
    const kit::Picture ground = run.to_ground();
    ASSERT_TRUE(on_ground(ground)) << run.shown() << "; " << run.close().err;

    const kit::Picture flight = run.to_launch(ground);
    ASSERT_TRUE(flight_screen(flight)) << run.shown() << "; " << run.close().err;
    // Docked at the world: L lands, and the ground comes back.
    run.keys("l");
    EXPECT_TRUE(on_ground(run.frame(on_ground))) << run.shown();

    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(space_errors(r.err), "");
}

}  // namespace
