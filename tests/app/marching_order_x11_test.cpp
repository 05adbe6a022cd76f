// The marching order chosen by pointer in the real program: the binary on the ground over the
// kit's game folder in a real window under Xvfb, in the modern layout. O opens the party's
// marching-order screen; two clicks on formation places of the Party strip swap the two members
// there, and the band then shows what a second run, choosing the same two places by keys, shows;
// on the screen the game's outline of the front place blinks on the strip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/look/look.h"
#include "app/panels/party_strip.h"
#include "app/panels/registry.h"
#include "engine/io/files.h"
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

// What shows the marching order on the band outside a fight: the portraits above their gauges
// (the game draws them in marching order; the gauges' patterns vary from run to run) and the
// inside of the five formation places, where the marching-order menu's outline (drawn on each
// place's edges, then erased in another colour) never comes.
std::vector<std::uint32_t> order_shown(const kit::Picture& p, const kit::DockedPanel& strip) {
    std::vector<std::uint32_t> out = kit::panel_pixels(p, strip, 0, 0, 208, 48);
    for (const auto& [x, y] : kit::kRoadMarchingPlaces) {
        const auto inside = kit::panel_pixels(p, strip, x + 1, y + 1, x + 25, y + 13);
        out.insert(out.end(), inside.begin(), inside.end());
    }
    return out;
}

// The kit's road folder with its party of five present in the marching order 0 to 4, each with
// rank 1.
void write_folder(const fs::path& game) {
    kit::GameFolderFiles files = kit::road_folder_files();
    engine::Bytes& party = files.at("DEFAULT.SAV");
    party.at(0) = 0x1F;
    for (std::uint8_t k = 0; k < 5; ++k) {
        party.at(1 + k) = k;
        party.at(258 + 256 * std::size_t{k} + 33) = 1;
    }
    fs::create_directories(game);
    for (const auto& [name, bytes] : files)
        ASSERT_TRUE(engine::files::write_path(game / name, bytes));
}

// What the band shows of the order after places 0 and 3 were chosen on the marching-order screen,
// by keys or by clicks; the box before in `before`.
std::vector<std::uint32_t> swap_front_and_rear_left(const kit::Xvfb& x, const fs::path& bin,
                                                    const fs::path& game, const fs::path& dump,
                                                    bool by_keys,
                                                    std::vector<std::uint32_t>& before,
                                                    const std::vector<std::uint32_t>& want) {
    kit::GroundRun run(x, bin, game, dump);
    EXPECT_FALSE(run.id().empty()) << run.ended().err;
    if (run.id().empty()) return {};
    const kit::Picture ground = run.ground();
    EXPECT_GT(ground.width, 0u) << run.close().err;
    if (ground.width == 0) return {};
    run.measure_menu_bar(ground);
    const app::Look look = app::look::load(bin / "look.toml", app::panels::build_registry()).look;
    const auto strip = kit::docked_panel("Party strip", ground.width, ground.height, look);
    EXPECT_TRUE(strip) << "no docked Party strip in " << ground.width << "x" << ground.height;
    if (!strip) return {};
    const auto point = [&](std::int64_t px, std::int64_t py) {
        const auto [wx, wy] = kit::canvas_pixel(strip->layout, strip->rect, px, py);
        run.point_at(wx, wy);
    };
    // Off the portraits and the formation places: nothing to highlight.
    point(254, 30);
    // The combat controls give way to the marching-order screen's decision.
    const auto controls = kit::docked_panel("Combat controls", ground.width, ground.height, look);
    EXPECT_TRUE(controls) << "no docked Combat controls";
    if (!controls) return {};
    const std::vector<std::uint32_t> shown = kit::panel_pixels(ground, *controls);
    const auto marching = [&](const kit::Picture& p) {
        return kit::panel_pixels(p, *controls) != shown;
    };
    // The ground may still be starting when its first frame shows: O again until the screen
    // opens (an O on it is no key of its menu).
    kit::Picture open;
    for (int i = 0; i < 5 && open.width == 0; ++i) {
        run.keys("o");
        open = run.latest("latest.png", marching, 5s);
    }
    EXPECT_GT(open.width, 0u) << "no marching-order screen";
    if (open.width == 0) {
        run.close();
        return {};
    }
    // The game's outline of the current place blinks on the band: a frame shows the place's
    // top and left edges in one colour that the ground did not have there. The menu of the
    // first choice starts on the front place, the menu of the second, which shows once the
    // first choice is taken, on the middle left one: each choice is made once its menu shows.
    // The pixels read are the ones no other place's outline shares: the left edge but for its
    // corners, and the top edge's first 12 pixels (the front place's bottom edge, which the
    // strip frames once it is clicked, runs on along the middle left place's top edge).
    const auto edges = [&](const kit::Picture& p, std::size_t k) {
        const auto& r = app::party_strip::kPlaces[k].rect;
        std::vector<std::uint32_t> out =
            kit::panel_pixels(p, *strip, r.x + 1, r.y, r.x + 12, r.y + 1);
        const auto left = kit::panel_pixels(p, *strip, r.x, r.y + 1, r.x + 1, r.y + 14);
        out.insert(out.end(), left.begin(), left.end());
        return out;
    };
    const auto outlined_at = [&](std::size_t k) {
        return [&, k, unlined = edges(ground, k).front()](const kit::Picture& p) {
            const auto e = edges(p, k);
            return e.front() != unlined && e.front() != 0xFFFFFFFF &&
                   std::ranges::all_of(e, [&](std::uint32_t c) { return c == e.front(); });
        };
    };
    // The band before the choices is read once the first menu waits: its decision taken by the
    // window (the controls give way) and its outline drawn; a frame from between the two may
    // still lack what the screen shows while it waits.
    const kit::Picture outlined = run.frame(
        [&, front = outlined_at(0)](const kit::Picture& p) { return marching(p) && front(p); });
    EXPECT_GT(outlined.width, 0u)
        << "no frame outlines the front place on the marching-order screen";
    before = order_shown(outlined, *strip);
    run.frame([](const kit::Picture&) { return true; });  // the frames read so far skipped
    const auto& front = app::party_strip::kPlaces[0].rect;
    const auto [fx, fy] =
        kit::canvas_pixel(strip->layout, strip->rect, front.x + 1, front.y + front.height / 2);
    // The strip frames the place clicked first inside the place's edge, in its colour 15 (which
    // the game's palette makes what it will): the pixel there changes.
    const auto pixel = [&](const kit::Picture& p) {
        return fx < p.width && fy < p.height ? p.pixels[std::size_t(fy) * p.width + std::size_t(fx)]
                                             : 0xFFFFFFFF;
    };
    const std::uint32_t unframed = pixel(open);
    const auto framed = [&](const kit::Picture& p) {
        const std::uint32_t c = pixel(p);
        return c != 0xFFFFFFFF && c != unframed;
    };
    for (const std::uint8_t k : {0, 3}) {
        if (by_keys) {
            run.keys(k == 0 ? "F1" : "F4");
        } else {
            const auto& r = app::party_strip::kPlaces[k].rect;
            point(r.x + r.width / 2, r.y + r.height / 2);
            run.xdo("click 1");
        }
        if (k != 0) continue;
        // The strip frames the first place clicked.
        if (!by_keys) {
            const kit::Picture first = run.frame(framed);
            EXPECT_GT(first.width, 0u) << "the first click left no frame on its place";
            if (first.width == 0) {
                run.close();
                return {};
            }
        }
        // The game took the first choice: its second menu outlines the middle left place.
        const kit::Picture second = run.frame(outlined_at(1));
        EXPECT_GT(second.width, 0u)
            << "no frame outlines the middle left place: the game did not take the first choice";
        if (second.width == 0) {
            run.close();
            return {};
        }
    }
    point(254, 30);
    const kit::Picture after = run.frame([&](const kit::Picture& p) {
        const auto box = order_shown(p, *strip);
        return !marching(p) && (want.empty() ? box != before : box == want);
    });
    EXPECT_GT(after.width, 0u) << (by_keys ? "the keys changed nothing the band shows of the order"
                                           : "no band as the keys left it");
    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
    return after.width > 0 ? order_shown(after, *strip) : std::vector<std::uint32_t>{};
}

TEST(MarchingOrderX11, TwoClicksOnFormationPlacesSwapAsTheKeysDo) {
    KIT_SKIP_UNLESS_PROGRAM();
    const kit::WindowRoad road{kit::AutoRepeat::Off, {}, write_folder};
    const auto& [x, dir, bin, game] = road;

    std::vector<std::uint32_t> before_keys, before_clicks;
    const std::vector<std::uint32_t> keys =
        swap_front_and_rear_left(x, bin, game, dir / "keys", true, before_keys, {});
    ASSERT_FALSE(keys.empty());
    const std::vector<std::uint32_t> clicks =
        swap_front_and_rear_left(x, bin, game, dir / "clicks", false, before_clicks, keys);
    EXPECT_EQ(before_clicks, before_keys);
    EXPECT_FALSE(clicks.empty());
}

}  // namespace
