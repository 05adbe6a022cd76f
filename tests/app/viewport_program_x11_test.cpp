// The Viewport in the real program: the binary started on the ground over the kit's game folder
// (its party in party-combat mode) in a real window under Xvfb. The modern layout shows the 1990
// ground view fitted into the Viewport panel, the party's cell where the 1990 positions show it;
// a left click on the cell east of the party orders the walk there. The View menu then sets the
// 1990 positions, and the plain screen that follows is the one a second run, in the 1990 positions
// from the start and clicked at the same point of the 1990 screen, settles on. Each run waits for
// the ground to preview the walk under the pointer before it clicks, and the first for the log's
// answer to the order before it picks the menu: those screens are what a loaded machine may draw
// late or not at all on the way.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/look/look.h"
#include "app/menu/draw.h"
#include "app/panels/registry.h"
#include "tests/app/ground_program.h"
#include "tests/kit/program_run.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;

using Square = std::pair<std::uint32_t, std::uint32_t>;  // a cell's corner in the 1990 view

// What a frame shows of the click, for a failure's message: where the party stands in the 1990
// view and whether the walk to the cell east of it is previewed there.
std::string shown(const kit::Picture& p, const kit::Place& view, const Square& east) {
    if (p.width == 0) return "no frame";
    const std::vector<std::uint32_t> v = kit::ground_view(p, view);
    const auto party = kit::party_square(v);
    return fmt::format(
        "{}x{}, the party {}, {} preview east of the start", p.width, p.height,
        party ? fmt::format("at ({}, {})", party->first, party->second) : std::string("not found"),
        kit::cell_outlined(v, east.first, east.second) ? "a" : "no");
}

// The same of the newest frame the run dumped.
std::string newest_shown(const kit::ProgramRun& run, const kit::Place& view, const Square& east) {
    const auto newest = run.newest();
    if (!newest) return "no frame";
    return fmt::format("frame {}: {}", newest->first, shown(newest->second, view, east));
}

TEST(ViewportProgramX11, AClickEastOfThePartyIsTheOneOfThe1990Positions) {
    KIT_SKIP_UNLESS_PROGRAM();
    const kit::WindowRoad road{kit::AutoRepeat::Off};
    const auto& [x, dir, bin, game] = road;
    const std::int32_t bar = app::menu::bar_height();
    const fs::path settings = bin / "look.toml";

    kit::Picture modern_end;
    Square party;
    Square east;
    {
        kit::GroundRun run(x, bin, game, dir / "modern");
        ASSERT_FALSE(run.id().empty()) << run.ended().err;
        const kit::Picture ground = run.ground();
        ASSERT_GT(ground.width, 0u) << run.close().err;
        const app::Look look = app::look::load(settings, app::panels::build_registry()).look;
        const auto place = kit::viewport_place(ground.width, ground.height, look);
        ASSERT_TRUE(place) << "no modern layout in " << ground.width << "x" << ground.height;
        const auto square = kit::party_square(kit::ground_view(ground, *place));
        ASSERT_TRUE(square) << "no party in the Viewport; " << run.close().err;
        party = *square;
        east = {party.first + 16, party.second};
        const auto log = kit::docked_panel("Combat log", ground.width, ground.height, look);
        ASSERT_TRUE(log) << "no docked Combat log";
        // The pointer on the middle of the cell east of the party: once the ground takes the
        // pointer it previews the walk there. The click follows, and the order's answer in the
        // log, the preview still shown, says the ground has taken both.
        const auto at = place->at(party.first + 24, party.second + 8, 192, 112);
        run.move_to(at.first, at.second + bar);
        const kit::Picture hovered = run.first([&](const kit::Picture& p) {
            return kit::cell_outlined(kit::ground_view(p, *place), east.first, east.second);
        });
        ASSERT_GT(hovered.width, 0u) << "no walk previewed under the pointer; "
                                     << newest_shown(run, *place, east) << "; " << run.close().err;
        const std::vector<std::uint32_t> unanswered = kit::panel_pixels(hovered, *log);
        run.click(at, bar);
        const kit::Picture answered = run.first([&](const kit::Picture& p) {
            return kit::panel_pixels(p, *log) != unanswered &&
                   kit::cell_outlined(kit::ground_view(p, *place), east.first, east.second);
        });
        ASSERT_GT(answered.width, 0u) << "the click was not answered in the log; "
                                      << newest_shown(run, *place, east) << "; " << run.close().err;
        ASSERT_TRUE(run.pick_menu(static_cast<std::uint32_t>(bar), 2, {1, 1}))
            << "no View menu with its Layout submenu; " << run.close().err;
        // The plain screen: black above its image.
        app::Look classic = look;
        classic.layout.preset = app::LayoutPreset::Classic;
        const auto top =
            static_cast<std::uint32_t>(kit::plain_place(ground.width, ground.height, classic).y);
        ASSERT_GT(top, 0u);
        modern_end = run.first([&](const kit::Picture& p) {
            return kit::ground_screen(p) &&
                   std::all_of(p.pixels.begin(), p.pixels.begin() + std::size_t{top} * p.width,
                               [](std::uint32_t c) { return c == 0; });
        });
        ASSERT_GT(modern_end.width, 0u) << "no plain screen; " << run.close().err;
        const kit::ChildRun r = run.close();
        EXPECT_EQ(r.code, 0) << r.err;
    }
    // The look saved at the end: the 1990 positions, the window's size.
    const app::Look classic = app::look::load(settings, app::panels::build_registry()).look;
    ASSERT_EQ(classic.layout.preset, app::LayoutPreset::Classic);

    kit::GroundRun run(x, bin, game, dir / "classic");
    ASSERT_FALSE(run.id().empty()) << run.ended().err;
    const kit::Picture ground = run.ground();
    ASSERT_EQ(ground.width, modern_end.width) << run.close().err;
    ASSERT_EQ(ground.height, modern_end.height);
    const kit::Place screen = kit::plain_place(ground.width, ground.height, classic);
    // Before the click both runs showed the party in one cell of the 1990 view: the modern
    // layout's Viewport showed the view of the 1990 positions.
    const kit::Place view{screen.x, screen.y + 54 * screen.height / 200, screen.width * 192 / 320,
                          screen.height * 112 / 200};
    EXPECT_EQ(kit::party_square(kit::ground_view(ground, view)), party);
    // The game last saw the first run's pointer on the clicked cell: its moves onto the menu bar
    // and through the menus were the bar's, and the change of layout moved it nowhere. So the
    // pointer stays where this run clicks, and the screen this run settles on is that run's end.
    const auto at = screen.at(party.first + 24, 54 + party.second + 8, 320, 200);
    run.move_to(at.first, at.second + bar);
    ASSERT_GT(run.first([&](const kit::Picture& p) {
                     return kit::cell_outlined(kit::ground_view(p, view), east.first, east.second);
                 })
                  .width,
              0u)
        << "no walk previewed under the pointer; " << newest_shown(run, view, east) << "; "
        << run.close().err;
    run.click(at, bar);
    const kit::Picture same =
        run.first([&](const kit::Picture& p) { return p.pixels == modern_end.pixels; });
    EXPECT_GT(same.width, 0u) << "the 1990 positions show another screen: the first run ended on "
                              << shown(modern_end, view, east) << ", this run's newest frame is "
                              << newest_shown(run, view, east);
    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
