// The testing-scenarios menu in the real program: the binary started on a scenario of the kit's
// scenario folder with --scenario-dir naming a folder of one more, in a real window under Xvfb.
// The popup is opened with its shortcut at the pointer and its entries are found in screenshots
// of the window (the frame dumps hold the game's picture only): the group row below the
// heading's separator, then the one entry of the submenu that opens beside it. The chosen
// scenario is installed in the running game, which prints its report. Esc closes the popup.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/program_run.h"
#include "tests/kit/scenario_play_folder.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;

using kit::Box;
using kit::changed_at;
using kit::covered;
using kit::text_bands;

std::string scenario(const std::string& name, const std::string& cell) {
    return "[meta]\nformat = 1.5\nname = \"" + name +
           "\"\nversion = \"1\"\nauthor = \"kit\"\npurpose = \"test\"\nmenu = \"Kit / " + name +
           "\"\n[place]\nworld = 0\narea = 0\nlevel = 0\ncell = " + cell + "\n";
}

TEST(ScenarioMenuX11, AnEntryPickedFromThePopupIsInstalled) {
    KIT_SKIP_UNLESS_PROGRAM();
    const kit::WindowRoad road{kit::AutoRepeat::Off, {}, kit::write_scenario_play_folder};
    const auto& [x, dir, bin, game] = road;
    const fs::path first = dir / "first.toml";
    kit::write_file(first, scenario("First", "[3, 51]"));
    fs::create_directories(dir / "scenarios");
    kit::write_file(dir / "scenarios" / "second.toml", scenario("Second", "[4, 20]"));

    kit::ProgramRun run(x, bin / "ks1",
                        {"--gamefiles", game.string(), "--scenario", first.string(),
                         "--scenario-dir", (dir / "scenarios").string()},
                        dir / "frames");
    ASSERT_FALSE(run.id().empty()) << run.ended().err;
    // The ground drawn (the first frames are black while the game starts, for many seconds on a
    // loaded machine): a popup measured against an earlier picture would take the ground in.
    ASSERT_GT(run.frame([](const kit::Picture& p) { return kit::colours(p) > 1; }).width, 0u)
        << run.close().err;
    const unsigned long window = std::stoul(run.id());

    // The popup opens at the pointer: the heading, its separator, the group "Kit". The window
    // is taken once it stands still (the game still drawing its start, or the pointer it draws
    // not yet moved, would count as part of the popup), and so is the open popup.
    run.xdo("mousemove --window " + run.id() + " 40 80");
    const kit::Picture before = kit::screenshot_still(x.display(), window);
    const Box all{0, 0, before.width, before.height};
    const auto popup_in = [&](const kit::Picture& p) { return changed_at(before, p, all, 42, 82); };
    const auto open_popup = [&] {
        run.xdo("windowfocus --sync " + run.id() + " key ctrl+shift+l");
        kit::screenshot_when(x.display(), window,
                             [&](const kit::Picture& p) { return popup_in(p).has_value(); });
        return kit::screenshot_still(x.display(), window);
    };
    // Esc closes the open popup, as it closes any open menu, and the game does not take it.
    ASSERT_TRUE(popup_in(open_popup())) << "no popup; " << run.close().err;
    run.keys("Escape");
    const auto closed = [&](const kit::Picture& p) { return !popup_in(p).has_value(); };
    EXPECT_TRUE(closed(kit::screenshot_when(x.display(), window, closed)))
        << "Esc left the popup open";

    const kit::Picture open = open_popup();
    const auto popup = popup_in(open);
    ASSERT_TRUE(popup) << "no popup; " << run.close().err;
    const auto rows = text_bands(open, *popup);
    ASSERT_EQ(rows.size(), 2u) << "not a heading and one group; " << run.close().err;
    const auto middle = [](std::pair<std::uint32_t, std::uint32_t> band) {
        return std::to_string((band.first + band.second) / 2);
    };
    run.xdo("mousemove --window " + run.id() + " " + std::to_string((popup->x0 + popup->x1) / 2) +
            " " + middle(rows[1]));

    // The group's submenu opens beside the popup with the folder's one scenario.
    const Box beside{popup->x1, 0, open.width, open.height};
    const auto submenu_in = [&](const kit::Picture& p) {
        return changed_at(open, p, beside, popup->x1 + 3, (rows[1].first + rows[1].second) / 2);
    };
    kit::screenshot_when(x.display(), window,
                         [&](const kit::Picture& p) { return submenu_in(p).has_value(); });
    const kit::Picture group = kit::screenshot_still(x.display(), window);
    const auto submenu = submenu_in(group);
    ASSERT_TRUE(submenu) << "no submenu; " << run.close().err;
    const auto entries = text_bands(group, *submenu);
    ASSERT_EQ(entries.size(), 1u) << run.close().err;
    run.xdo("mousemove --window " + run.id() + " " +
            std::to_string((submenu->x0 + submenu->x1) / 2) + " " + middle(entries[0]));
    run.xdo("click 1");

    // The menus close (their background leaves the window; the pointer the game draws has
    // moved, so the picture is not the one from before) and the window draws on; the game takes
    // the scenario at its next pass (the kit's areas look alike: the picture shows no change)
    // and the report comes out.
    const std::uint32_t background =
        open.pixels[std::size_t{rows[0].first} * open.width + popup->x0 + 4];
    const auto gone = [&](const kit::Picture& p) {
        return !covered(p, *popup, background) && !covered(p, *submenu, background);
    };
    ASSERT_TRUE(covered(group, *submenu, background));
    EXPECT_TRUE(gone(kit::screenshot_when(x.display(), window, gone))) << "the menus stayed open";
    EXPECT_GT(run.frame([](const kit::Picture& p) { return p.width > 0; }).width, 0u);
    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string second = "scenario " + (dir / "scenarios" / "second.toml").string() + ": ";
    EXPECT_NE(r.out.find(second + "t.col = 40 (read back)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(second + "t.row = 8 (read back)\n"), std::string::npos) << r.out;
    EXPECT_GT(r.out.rfind("scenario applied: "), r.out.find(second)) << r.out;
}

}  // namespace
