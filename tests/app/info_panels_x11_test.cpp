// The information panels in the real program: the binary over the kit's road folder, started
// on the ground in a real window under Xvfb, driven by xdotool and watched through its frame
// dumps. The pointer resting on the Minimap puts the tooltip's blue box beside it. A drag of the
// Combat log's top edge (beside its centred grip) 18 canvas pixels up gives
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
#include <string_view>

#include "app/look/look.h"
#include "app/ovrel/tabs.h"
#include "app/panels/canvas.h"
#include "app/panels/render.h"
#include "app/window/layout.h"
#include "tests/app/ground_program.h"
#include "tests/kit/program_run.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;

// Default-palette colours of panel indices, as the dumps hold them.
constexpr std::uint32_t kColour1 = 0x0000AA;   // the tooltip's ground
constexpr std::uint32_t kColour8 = 0x555555;   // a tab not highlighted
constexpr std::uint32_t kColour9 = 0x5555FF;   // the combat log's ground
constexpr std::uint32_t kColour15 = 0xFFFFFF;  // the highlighted tab

std::uint32_t at(const kit::Picture& p, std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return 0xFFFFFFFF;
    return p.pixels[static_cast<std::size_t>(y) * p.width + static_cast<std::size_t>(x)];
}

// The combat log's rectangle in a dumped picture: the lowest band of rows mostly in colour 9
// (a sixth of the row will do once it began), from its top row to the bottom, between the first and
// the last colour-9 pixel of the row below the top.
struct Box {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
};
std::optional<Box> find_log(const kit::Picture& p) {
    std::optional<std::int64_t> top;
    for (std::int64_t y = std::int64_t{p.height} - 1; y >= p.height / 2; --y) {
        const auto row = p.pixels.begin() + y * p.width;
        const auto n = std::count(row, row + p.width, kColour9);
        // A row through a line of the log's text, less of it in colour 9, keeps the band going.
        if (n > p.width / (top ? 6 : 3))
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

// The tooltip's box for one text over an owner of ow x oh canvas pixels, the pointer at
// (px, py) in it, in the owner's pixels: the text wrapped to the characters the owner's width
// holds, 6 pixels a character and 10 a line with 2 around; 8 right of the pointer and 14 below
// it, or 4 above it when it would run past the bottom; kept inside the owner.
app::panels::PanelRect tooltip_box(std::string_view text, std::int64_t px, std::int64_t py,
                                   std::int64_t ow, std::int64_t oh) {
    const auto lines =
        app::side_panel::wrap_words(text, ow < 4 ? 0 : static_cast<std::size_t>((ow - 4) / 6));
    std::int64_t longest = 0;
    for (const std::string& l : lines) longest = std::max<std::int64_t>(longest, l.size());
    const std::int64_t w = std::min(6 * longest + 4, std::max<std::int64_t>(ow, 1));
    const std::int64_t h = std::min<std::int64_t>(oh, 10 * std::int64_t(lines.size()) + 2);
    const std::int64_t x = std::clamp<std::int64_t>(px + 8, 0, std::max<std::int64_t>(ow - w, 0));
    std::int64_t y = py + h + 14 > oh ? std::max<std::int64_t>(py - h - 4, 0) : py + 14;
    y = std::min(y, std::max<std::int64_t>(oh - h, 0));
    return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
            static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

// Whether the dump shows the box `r` of the canvas in colour 1 exactly there: its border all
// colour 1 (two pixels above and left of the text; one right and below, where the window's
// text layer may reach past a line's 10 pixels), some text in colour 15 inside, and each line
// of canvas pixels just outside it (within the canvas) not all colour 1.
bool shows_box(const kit::Picture& p, const app::render::ScreenLayout& l,
               const app::panels::PanelRect& r) {
    const std::int64_t w = r.width, h = r.height;
    const auto colour = [&](std::int64_t x, std::int64_t y) {
        const auto [dx, dy] = kit::canvas_pixel(l, r, x, y);
        return at(p, dx, dy);
    };
    bool text = false;
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const bool border = x < 2 || y < 2 || x == w - 1 || y == h - 1;
            if (border && colour(x, y) != kColour1) return false;
            text = text || colour(x, y) == kColour15;
        }
    const auto all_blue = [&](std::int64_t x0, std::int64_t y0, std::int64_t dx, std::int64_t dy,
                              std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i)
            if (colour(x0 + i * dx, y0 + i * dy) != kColour1) return false;
        return true;
    };
    const bool left = r.x > 0 && all_blue(-1, 0, 0, 1, h);
    const bool right = r.x + w < l.canvas_width && all_blue(w, 0, 0, 1, h);
    const bool above = r.y > 0 && all_blue(0, -1, 1, 0, w);
    const bool below = r.y + h < l.canvas_height && all_blue(0, h, 1, 0, w);
    return text && !left && !right && !above && !below;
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
    KIT_SKIP_UNLESS_PROGRAM();
    const kit::WindowRoad road;
    const auto& [x, dir, bin, game] = road;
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

    // The Minimap: the pointer rests in its middle, where the map lies whatever its shape.
    const auto minimap = kit::docked_panel("Minimap", ground.width, ground.height, {});
    ASSERT_TRUE(minimap.has_value())
        << "no Minimap in the layout of " << ground.width << "x" << ground.height;
    const app::panels::PanelRect m = minimap->rect;
    const std::int64_t mx = m.width / 2, my = m.height / 2;
    app::panels::PanelRect tip =
        tooltip_box("Area map: the frame is your view", mx, my, m.width, m.height);
    tip.x += m.x;
    tip.y += m.y;
    EXPECT_FALSE(shows_box(ground, minimap->layout, tip)) << "a tooltip before the pointer rests";
    const auto [tx, ty] = kit::canvas_pixel(minimap->layout, m, mx, my);
    run.point_at(tx, ty);
    EXPECT_GT(
        run.frame([&](const kit::Picture& p) { return shows_box(p, minimap->layout, tip); }).width,
        0u)
        << "no tooltip box at canvas (" << tip.x << ", " << tip.y << ") " << tip.width << "x"
        << tip.height << " for the pointer at (" << mx << ", " << my << ") of the Minimap at ("
        << m.x << ", " << m.y << ") " << m.width << "x" << m.height;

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
