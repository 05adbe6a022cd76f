// Marching order by pointer in the real program: the binary over the kit's game folder (with
// the 1990 formation places), started on the ground in a real window under Xvfb with the
// classic layout, driven by xdotool. O opens the marching-order screen; a click on the
// leader's place and one on the middle right place swap the two members, and the formation
// box of the frame dumped next is the one a second run reaches by choosing the same places
// by their keys.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/look.h"
#include "app/panels/render.h"
#include "tests/kit/program_run.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;

class MarchingRun : public kit::ProgramRun {
public:
    MarchingRun(const kit::Xvfb& x, const fs::path& bin, const fs::path& game, const fs::path& dump)
        : ProgramRun(x, bin / "ks1", {"--gamefiles", game.string(), "--ground"}, dump) {}

    // The title ended by a key, the ground shown: its formation box, or none.
    std::optional<std::vector<std::uint32_t>> ground() {
        if (frame([](const kit::Picture& p) { return p.width > 0; }).width == 0) return {};
        keys("space");
        const kit::Picture p = frame(kit::ground_screen);
        const std::string geometry = xdo("getwindowgeometry " + id());
        const auto at = geometry.find("Geometry: ");
        const auto by = geometry.find('x', at);
        if (p.width == 0 || at == std::string::npos || by == std::string::npos) return {};
        // The dumps show the window less its menu bar; the classic layout shows the 1990
        // screen alone.
        bar_ = std::stoi(geometry.substr(by + 1)) - static_cast<int>(p.height);
        app::Look look;
        look.layout.preset = app::LayoutPreset::Classic;
        layout_ = app::render::screen_layout(p.width, p.height, look, ks1::scene::Scene{});
        return box(p);
    }

    // The window point of 1990 screen point (x, y).
    std::pair<int, int> at(double x, double y) const {
        return {static_cast<int>(layout_.image_x +
                                 (x + 0.5) * layout_.image_width / layout_.canvas_width),
                static_cast<int>(layout_.image_y +
                                 (y + 0.5) * layout_.image_height / layout_.canvas_height) +
                    bar_};
    }
    void click(double x, double y) const {
        const auto [wx, wy] = at(x, y);
        xdo("mousemove --window " + id() + " " + std::to_string(wx) + " " + std::to_string(wy));
        xdo("click 1");
    }

    // The dumped pixels of the formation box: the screen's columns 256 to 319 of rows 0 to 53.
    std::vector<std::uint32_t> box(const kit::Picture& p) const {
        const auto [x0, y0] = at(256, 0);
        const auto [x1, y1] = at(319, 53);
        std::vector<std::uint32_t> out;
        for (int y = y0 - bar_; y <= y1 - bar_ && y < static_cast<int>(p.height); ++y)
            for (int x = x0; x <= x1 && x < static_cast<int>(p.width); ++x)
                out.push_back(
                    p.pixels[static_cast<std::size_t>(y) * p.width + static_cast<std::size_t>(x)]);
        return out;
    }

    // The box of the first frame from now on whose box `shows`; empty when none came.
    std::vector<std::uint32_t> next_box(
        const std::function<bool(const std::vector<std::uint32_t>&)>& shows) {
        const kit::Picture p = frame([&](const kit::Picture& f) { return shows(box(f)); });
        return p.width == 0 ? std::vector<std::uint32_t>{} : box(p);
    }

private:
    int bar_ = 0;
    app::render::ScreenLayout layout_;
};

TEST(MarchingX11, TwoClickedPlacesSwapAsTheirKeysDo) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    const kit::Xvfb x{kit::AutoRepeat::Off};
    const kit::TempDir dir;
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    fs::copy_file(kit::binary_path(), bin / "ks1");
    std::ofstream(bin / "look.toml") << "[layout]\npreset = \"classic\"\n";
    const fs::path game = dir / "game";
    kit::write_road_folder(game, kit::RoadExtras{.marching_places = true});

    std::vector<std::uint32_t> clicked;
    {
        MarchingRun run(x, bin, game, dir / "clicks");
        ASSERT_FALSE(run.id().empty()) << run.ended().err;
        const auto before = run.ground();
        ASSERT_TRUE(before) << "no ground; " << run.close().err;
        // The menu's outline (a colour the box had not) marks each of the two menus.
        const std::set<std::uint32_t> colours(before->begin(), before->end());
        const auto outlined = [&](const std::vector<std::uint32_t>& b) {
            return std::ranges::any_of(b, [&](std::uint32_t c) { return !colours.contains(c); });
        };
        run.keys("o");
        ASSERT_FALSE(run.next_box(outlined).empty())
            << "no marching-order screen; " << run.close().err;
        // The leader's place (270, 4, 27 x 15), then middle right (285, 18).
        run.click(283, 11);
        run.click(298, 25);
        // The swap: the box changed, its outline gone.
        clicked = run.next_box([&](const auto& b) { return b != *before && !outlined(b); });
        ASSERT_FALSE(clicked.empty()) << "the clicks swapped nobody; " << run.close().err;
        const kit::ChildRun r = run.close();
        EXPECT_EQ(r.code, 0) << r.err;
    }
    MarchingRun run(x, bin, game, dir / "keys");
    ASSERT_FALSE(run.id().empty()) << run.ended().err;
    const auto before = run.ground();
    ASSERT_TRUE(before) << run.close().err;
    run.keys("o F1 F3");
    EXPECT_FALSE(run.next_box([&](const auto& b) { return b == clicked; }).empty())
        << "the keys led elsewhere";
    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
