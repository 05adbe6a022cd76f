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
using namespace std::chrono_literals;

// Colours of the default palette.
constexpr std::uint32_t kBlue = 0x0000AA;
constexpr std::uint32_t kGreen = 0x00AA00;
constexpr std::uint32_t kCyan = 0x00AAAA;
constexpr std::uint32_t kRed = 0xAA0000;
constexpr std::uint32_t kMagenta = 0xAA00AA;
constexpr std::uint32_t kBrown = 0xAA5500;
constexpr std::uint32_t kGrey = 0xAAAAAA;

std::size_t colours(const kit::Picture& p) {
    return std::set<std::uint32_t>(p.pixels.begin(), p.pixels.end()).size();
}

bool holds(const kit::Picture& p, std::uint32_t colour) {
    return std::find(p.pixels.begin(), p.pixels.end(), colour) != p.pixels.end();
}

// The rows of the picture in which more than `part` of the pixels are `colour`.
std::size_t full_rows(const kit::Picture& p, std::uint32_t colour, double part = 0.75) {
    std::size_t rows = 0;
    for (std::uint32_t y = 0; y < p.height; ++y) {
        const auto row = p.pixels.begin() + std::ptrdiff_t{y} * p.width;
        rows += static_cast<double>(std::count(row, row + p.width, colour)) > p.width * part;
    }
    return rows;
}

bool chargen_menu(const kit::Picture& p) {
    return full_rows(p, kGreen) > 20 && holds(p, kBlue);
}

// The ground screen: the five members' bars in their colours, and no chargen heading.
bool ground_screen(const kit::Picture& p) {
    return full_rows(p, kGreen) == 0 &&
           std::ranges::all_of(std::array{kBlue, kGreen, kCyan, kRed, kMagenta},
                               [&](std::uint32_t c) { return holds(p, c); });
}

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
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    fs::copy_file(kit::binary_path(), bin / "ks1");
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
