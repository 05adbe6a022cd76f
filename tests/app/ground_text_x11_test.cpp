// What the ground's texts look like in the real program: the binary over the kit's road folder
// in a real window under Xvfb, in the modern layout, driven by xdotool and watched through its
// frame dumps. A message of the 1990 message box (the take's answer) adds a line to the
// Combat log, drawn in the look's face and not as the 1990 glyphs; a game
// continued from its quick save shows the party strip and the side panel as the game saved.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/ground_program.h"
#include "tests/kit/program_run.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kLogGround = 0x5555FF;  // colour 9, the Combat log's ground

std::uint32_t at(const kit::Picture& p, std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return 0xFFFFFFFF;
    return p.pixels[static_cast<std::size_t>(y) * p.width + static_cast<std::size_t>(x)];
}

// The Combat log's rectangle: the lowest band of rows mostly in colour 9, between the first and
// the last colour-9 pixel of the row below its top.
std::optional<kit::Box> find_log(const kit::Picture& p) {
    std::optional<std::uint32_t> top, bottom;
    for (std::int64_t y = std::int64_t{p.height} - 1; y >= p.height / 2; --y) {
        const auto row = p.pixels.begin() + y * p.width;
        if (std::count(row, row + p.width, kLogGround) > p.width / 3) {
            if (!bottom) bottom = static_cast<std::uint32_t>(y);
            top = static_cast<std::uint32_t>(y);
        } else if (top) {
            break;
        }
    }
    if (!top) return std::nullopt;
    std::uint32_t left = 0, right = p.width - 1;
    while (left < right && at(p, left, *top + 1) != kLogGround) ++left;
    while (right > left && at(p, right, *top + 1) != kLogGround) --right;
    return kit::Box{left, *top, right + 1, *bottom + 1};
}

// The log's lowest line of text: the pixels of the last band of rows in which some pixel is not
// the log's ground; empty without a log or text.
std::vector<std::uint32_t> last_line(const kit::Picture& p) {
    const auto log = find_log(p);
    if (!log) return {};
    std::optional<std::uint32_t> bottom, top;
    for (std::uint32_t y = log->y1; y-- > log->y0;) {
        bool row = false;
        for (std::uint32_t x = log->x0; x < log->x1 && !row; ++x) row = at(p, x, y) != kLogGround;
        if (row) {
            if (!bottom) bottom = y;
            top = y;
        } else if (bottom) {
            break;
        }
    }
    std::vector<std::uint32_t> out;
    if (!top) return out;
    for (std::uint32_t y = *top; y <= *bottom; ++y)
        for (std::uint32_t x = log->x0; x < log->x1; ++x) out.push_back(at(p, x, y));
    return out;
}

// A pixel of the log in the 1990 message colour (6): a glyph drawn as the 1990 font has it.
bool log_holds_1990_glyphs(const kit::Picture& p) {
    const auto log = find_log(p);
    return log && kit::holds(p, *log, kit::kBrown);
}

// The docked panel's canvas pixels as dumped, row by row.
std::vector<std::uint32_t> panel_pixels(const kit::Picture& p, std::string_view name) {
    const auto panel = kit::docked_panel(name, p.width, p.height, {});
    return panel ? kit::panel_pixels(p, *panel) : std::vector<std::uint32_t>{};
}

// The share of the pixels in which two pictures of a panel differ; 1 when their sizes do.
double differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) return 1;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return double(n) / double(a.size());
}

// Some pixel of the panel is not its darkest ground: it shows something.
bool shows_something(const std::vector<std::uint32_t>& pixels) {
    return std::ranges::any_of(pixels, [](std::uint32_t c) { return c != 0 && c != 0xFFFFFFFF; });
}

// The location box's system and planet names, printed in colour 0 from x 266 at rows 147 and
// 161 of the 1990 screen (the Side panel's canvas starts at (192, 54)): each stands in its light
// well, some of the well's samples ink. How many samples are not the well's grey, per name; none
// without a side panel.
std::vector<std::size_t> place_name_ink(const kit::Picture& p) {
    const auto panel = kit::docked_panel("Side panel", p.width, p.height, {});
    if (!panel) return {};
    std::vector<std::size_t> out;
    for (const std::int64_t row : {147, 161}) {
        const auto well = kit::panel_pixels(p, *panel, 74, row - 54, 124, row - 54 + 7);
        const auto grey =
            static_cast<std::size_t>(std::count(well.begin(), well.end(), kit::kGrey));
        out.push_back(2 * grey > well.size() ? well.size() - grey : 0);
    }
    return out;
}

TEST(GroundTextX11, TheTakesAnswerIsANewLogLineInTheFace) {
    KIT_SKIP_UNLESS_PROGRAM();
    const auto start = Clock::now();
    const kit::WindowRoad road;
    const auto& [x, dir, bin, game] = road;
    kit::GroundRun run(x, bin, game, dir / "dump");
    ASSERT_FALSE(run.id().empty()) << run.ended().err;
    kit::Picture before = run.ground();
    ASSERT_TRUE(kit::ground_screen(before)) << run.close().err;
    ASSERT_TRUE(find_log(before).has_value()) << "no Combat log in the layout";
    ASSERT_FALSE(last_line(before).empty()) << "no line in the Combat log";

    const auto next = [&](const char* what, const std::string& keys,
                          const std::function<bool(const kit::Picture&)>& shows) {
        if (!keys.empty()) run.keys(keys);
        const kit::Picture after = run.frame([&](const kit::Picture& p) {
            return kit::ground_screen(p) && p.pixels != before.pixels && shows(p);
        });
        EXPECT_TRUE(kit::ground_screen(after)) << what << " did not show";
        if (kit::ground_screen(after)) before = after;
        return after;
    };
    const auto changed = [](const kit::Picture&) { return true; };
    // The item menu, whose outline blinks before it takes keys.
    next("the item menu", "i", changed);
    for (int i = 0; i < 2; ++i) next("the item menu's blink", "", changed);
    // Take (F1) where nothing lies: the message box's answer is the log's new last line, drawn
    // in the face.
    const auto shown = last_line(before);
    const kit::Picture answered = next("the answer", "F1", [&](const kit::Picture& p) {
        const auto line = last_line(p);
        return !line.empty() && line != shown;
    });
    EXPECT_NE(last_line(answered), shown);
    EXPECT_FALSE(log_holds_1990_glyphs(answered)) << "the answer in the 1990 glyphs";
    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
    std::printf("the take's log line took %.1f s\n",
                std::chrono::duration<double>(Clock::now() - start).count());
}

TEST(GroundTextX11, AContinuedQuickSaveShowsThePartyStripAndTheSidePanel) {
    KIT_SKIP_UNLESS_PROGRAM();
    const auto start = Clock::now();
    const kit::WindowRoad road;
    const auto& [x, dir, bin, game] = road;
    const fs::path quick = bin / "saves" / "quick.kssav";

    std::vector<std::uint32_t> strip, side;
    {
        kit::GroundRun run(x, bin, game, dir / "dump1");
        ASSERT_FALSE(run.id().empty()) << run.ended().err;
        const kit::Picture ground = run.ground();
        ASSERT_TRUE(kit::ground_screen(ground)) << run.close().err;
        strip = panel_pixels(ground, "Party strip");
        side = panel_pixels(ground, "Side panel");
        ASSERT_TRUE(shows_something(strip) && shows_something(side));
        // The side panel's "system:" and "planet:" name the world's system and the world.
        const std::vector<std::size_t> ink = place_name_ink(ground);
        ASSERT_EQ(ink.size(), 2u);
        EXPECT_GT(ink[0], 4u) << "no system name";
        EXPECT_GT(ink[1], 4u) << "no planet name";
        run.keys("F6");
        const auto deadline = Clock::now() + 20s;
        while (!fs::exists(quick) && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
        const kit::ChildRun r = run.close();
        EXPECT_EQ(r.code, 0) << r.err;
    }
    ASSERT_TRUE(fs::exists(quick));

    // Started again: past the title, the main menu's saved games (the quick save the only one)
    // continue it on the ground, its panels as they were.
    kit::ProgramRun run(x, bin / "ks1", {"--gamefiles", game.string()}, dir / "dump2");
    ASSERT_FALSE(run.id().empty()) << run.ended().err;
    ASSERT_GT(run.frame([](const kit::Picture& p) { return kit::colours(p) > 8; }).width, 0u);
    run.keys("space");
    ASSERT_TRUE(kit::chargen_menu(run.frame(kit::chargen_menu))) << run.close().err;
    run.keys("Down Return");
    const auto as_saved = [&](const kit::Picture& p) {
        return kit::ground_screen(p) && differing(panel_pixels(p, "Party strip"), strip) < 0.02 &&
               differing(panel_pixels(p, "Side panel"), side) < 0.02;
    };
    const kit::Picture continued = run.frame(as_saved);
    EXPECT_TRUE(as_saved(continued))
        << "the continued game's strip differs in "
        << differing(panel_pixels(continued, "Party strip"), strip) << ", its side panel in "
        << differing(panel_pixels(continued, "Side panel"), side);
    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
    std::printf("the continued save took %.1f s\n",
                std::chrono::duration<double>(Clock::now() - start).count());
}

}  // namespace
