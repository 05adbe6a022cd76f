// The Viewport in the real program: the binary started on the ground over the kit's game folder
// (its party in party-combat mode) in a real window under Xvfb. The modern layout shows the 1990
// ground view fitted into the Viewport panel, the party's cell where the 1990 positions show it;
// a left click on the cell east of the party orders the walk there. The View menu then sets the
// 1990 positions, and the plain screen that follows is the one a second run, in the 1990 positions
// from the start and clicked at the same point of the 1990 screen, shows.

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

TEST(ViewportProgramX11, AClickEastOfThePartyIsTheOneOfThe1990Positions) {
    KIT_SKIP_UNLESS_PROGRAM();
    const kit::WindowRoad road{kit::AutoRepeat::Off};
    const auto& [x, dir, bin, game] = road;
    const std::int32_t bar = app::menu::bar_height();
    const fs::path settings = bin / "look.toml";

    kit::Picture modern_end;
    std::pair<std::uint32_t, std::uint32_t> party;  // the party's square in the 1990 view
    std::string pointer;                            // where the menu left the pointer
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
        // The middle of the cell east of the party.
        run.click(place->at(party.first + 24, party.second + 8, 192, 112), bar);
        ASSERT_TRUE(run.pick_menu(static_cast<std::uint32_t>(bar), 2, {1, 1}))
            << "no View menu with its Layout submenu; " << run.close().err;
        pointer = run.xdo("getmouselocation --shell");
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
    run.click(screen.at(party.first + 24, 54 + party.second + 8, 320, 200), bar);
    // The pointer where the menu left it in the first run.
    const auto value = [&](const char* name) {
        const auto at = pointer.find(name) + std::string(name).size();
        return pointer.substr(at, pointer.find('\n', at) - at);
    };
    ASSERT_NE(pointer.find("Y="), std::string::npos) << pointer;
    run.xdo("mousemove " + value("X=") + " " + value("Y="));
    const kit::Picture same =
        run.first([&](const kit::Picture& p) { return p.pixels == modern_end.pixels; });
    EXPECT_GT(same.width, 0u) << "the 1990 positions show another screen";
    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
