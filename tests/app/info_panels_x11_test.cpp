// The information panels in the real program: the binary over the kit's road folder, started
// on the ground in a real window under Xvfb, driven by xdotool and watched through its frame
// dumps. A drag of the Combat log's top edge (beside its centred grip) 18 canvas pixels up gives
// the log two lines more, which look.toml holds after the close; F12 opens the Ovrel page in its
// own window, where a click on the "Help" tab highlights it and Tab moves on to "Bug".

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/look.h"
#include "app/ovrel/tabs.h"
#include "app/panels/render.h"
#include "app/window/layout.h"
#include "tests/kit/program_run.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;

// Default-palette colours of panel indices, as the dumps hold them.
constexpr std::uint32_t kColour8 = 0x555555;   // a tab not highlighted
constexpr std::uint32_t kColour9 = 0x5555FF;   // the combat log's ground
constexpr std::uint32_t kColour15 = 0xFFFFFF;  // the highlighted tab

std::uint32_t at(const kit::Picture& p, std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return 0xFFFFFFFF;
    return p.pixels[static_cast<std::size_t>(y) * p.width + static_cast<std::size_t>(x)];
}

// The combat log's rectangle in a dumped picture: the lowest band of rows mostly in colour 9,
// from its top row to the bottom, between the first and the last colour-9 pixel of the row
// below the top.
struct Box {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
};
std::optional<Box> find_log(const kit::Picture& p) {
    std::optional<std::int64_t> top;
    for (std::int64_t y = std::int64_t{p.height} - 1; y >= p.height / 2; --y) {
        const auto row = p.pixels.begin() + y * p.width;
        const auto n = std::count(row, row + p.width, kColour9);
        if (n > p.width / 3)
            top = y;
        else if (top)
            break;
    }
    if (!top) return std::nullopt;
    const std::int64_t y = *top + 1;
    std::int64_t left = 0, right = p.width - 1;
    while (left < right && at(p, left, y) != kColour9) ++left;
    while (right > left && at(p, right, y) != kColour9) --right;
    return Box{left, *top, right, p.height - 1};
}

// The canvas units of the main window: window pixels a canvas pixel across and down.
std::pair<double, double> canvas_scale(const kit::Picture& p) {
    const ks1::scene::Scene ground{ks1::scene::ScreenKind::Ground};
    const app::render::ScreenLayout l = app::render::screen_layout(p.width, p.height, {}, ground);
    return {double(p.width) / double(l.canvas_width), double(p.height) / double(l.canvas_height)};
}

// The layout's log line count in look.toml's text; none when absent.
std::optional<int> log_lines(const fs::path& look) {
    std::ifstream in(look);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("log_lines = ")) return std::stoi(line.substr(12));
    return std::nullopt;
}

TEST(InfoPanelsX11, LogDragAndPageTabs) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    const kit::Xvfb x{kit::AutoRepeat::Off};
    const kit::TempDir dir;
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    kit::place_program(bin / "ks1");
    const fs::path game = dir / "game";
    kit::write_road_folder(game);
    const fs::path dump = dir / "dump";

    kit::ProgramRun run(x, bin / "ks1", {"--gamefiles", game.string(), "--ground"}, dump);
    ASSERT_FALSE(run.id().empty()) << run.ended().err;
    ASSERT_GT(run.frame([](const kit::Picture& p) { return p.width > 0; }).width, 0u)
        << run.close().err;
    run.keys("space");  // past the title
    const kit::Picture ground = run.frame(
        [](const kit::Picture& p) { return kit::ground_screen(p) && find_log(p).has_value(); });
    ASSERT_GT(ground.width, 0u) << "no ground with its log; " << run.close().err;
    run.measure_menu_bar(ground);
    const auto [sx, sy] = canvas_scale(ground);

    // The Combat log: pressed in its top row, a quarter of the way along (the grip is centred),
    // dragged 18 canvas pixels up and released.
    const Box log = *find_log(ground);
    const std::int64_t px = log.left + (log.right - log.left) / 4, py = log.top + 1;
    const auto up = static_cast<std::int64_t>(std::ceil(18.5 * sy));
    run.point_at(px, py);
    run.xdo("mousedown 1");
    run.point_at(px, py - up);
    run.xdo("mouseup 1");
    const kit::Picture taller = run.frame([&](const kit::Picture& p) {
        const auto moved = find_log(p);
        return moved && moved->top <= log.top - std::int64_t(17 * sy);
    });
    EXPECT_GT(taller.width, 0u) << "the log kept its height";

    // F12 opens the page in its own window.
    run.keys("F12");
    const std::string page = kit::find_window(x.display(), " - Ovrel");
    ASSERT_FALSE(page.empty()) << run.close().err;
    const auto tab_shown = [&](std::size_t position) {
        return [=](const kit::Picture& p) {
            const auto l = app::window::panel_window_layout(p.width, p.height, 320, 250, {});
            const double ux = double(l.target_width) / l.source_width;
            const double uy = double(l.target_height) / l.source_height;
            // Inside each tab, clear of its label: fill 15 for the one shown, 8 for the rest.
            for (std::size_t i = 0; i < 7; ++i) {
                const auto want = i == position ? kColour15 : kColour8;
                if (at(p, std::lround((4 + 45 * i + 3) * ux), std::lround(6 * uy)) != want)
                    return false;
            }
            return true;
        };
    };
    const kit::Picture opened =
        run.latest("Ovrel_latest.png", [](const kit::Picture& p) { return p.width > 0; });
    ASSERT_GT(opened.width, 0u) << "the page window dumped nothing; " << run.close().err;
    const auto l = app::window::panel_window_layout(opened.width, opened.height, 320, 250, {});
    const double ux = double(l.target_width) / l.source_width;
    const double uy = double(l.target_height) / l.source_height;
    const std::size_t help = app::ovrel::strip_position(app::ovrel::kTabHelp);
    // A press within 400 ms of the window gaining focus only activates it: click until the
    // page shows the tab, two seconds a try.
    run.xdo(fmt::format("mousemove --window {} {} {}", page, std::lround((4 + 45 * help + 21) * ux),
                        std::lround(12 * uy)));
    kit::Picture helped;
    for (int i = 0; i < 5 && helped.width == 0; ++i) {
        run.xdo("click 1");
        helped = run.latest("Ovrel_latest.png", tab_shown(help), std::chrono::seconds(2));
    }
    ASSERT_GT(helped.width, 0u) << "Help is not highlighted; " << run.close().err;
    run.xdo("windowfocus --sync " + page + " key Tab");
    EXPECT_GT(
        run.latest("Ovrel_latest.png", tab_shown(app::ovrel::strip_position(app::ovrel::kTabBug)))
            .width,
        0u)
        << "Tab did not move on to Bug";

    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(log_lines(bin / "look.toml"), 5) << "the drag's line count was not saved";
}

}  // namespace
