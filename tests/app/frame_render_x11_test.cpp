// The window's frame in the real program, in a real window under Xvfb, read from its frame
// dumps. On the character generation's main menu (the plain screen) a click on the second row's
// text answers as the row's keys do, and a click on blank screen answers nothing. On the ground
// in a 1280x800 window the panels are docked in a 640x400 canvas shown twice enlarged, the
// Viewport's 1990 ground view fitted into its rectangle where the layout puts it; with the 1990
// positions the window shows the plain 1990 screen, four times enlarged.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/look/look.h"
#include "app/menu/draw.h"
#include "app/panels/render.h"
#include "tests/app/ground_program.h"
#include "tests/kit/program_run.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;

// The bounding box of the pixels of `colour` in the rows from `top` on.
std::optional<kit::Box> bounds(const kit::Picture& p, std::uint32_t colour, std::uint32_t top) {
    std::optional<kit::Box> out;
    for (std::uint32_t y = top; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x) {
            if (p.pixels[std::size_t{y} * p.width + x] != colour) continue;
            if (!out) out = kit::Box{x, y, x + 1, y + 1};
            out->x0 = std::min(out->x0, x);
            out->x1 = std::max(out->x1, x + 1);
            out->y1 = y + 1;
        }
    return out;
}

// The last row of the chargen heading band.
std::uint32_t heading_end(const kit::Picture& p) {
    std::uint32_t end = 0;
    for (std::uint32_t y = 0; y < p.height; ++y) {
        const auto row = p.pixels.begin() + std::ptrdiff_t{y} * p.width;
        if (std::count(row, row + p.width, kit::kGreen) > p.width * 3 / 4) end = y + 1;
    }
    return end;
}

// The chargen main menu's box below the heading, its border in colour 1, and its rows of text
// inside; no rows while the menu is not drawn whole.
struct MenuRows {
    std::uint32_t below = 0;
    kit::Box inner;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
};
MenuRows menu_rows(const kit::Picture& p) {
    MenuRows out;
    if (!kit::chargen_menu(p)) return out;
    out.below = heading_end(p);
    const auto box = bounds(p, kit::kBlue, out.below);
    if (!box) return out;
    const std::uint32_t inset = (box->x1 - box->x0) / 40 + 2;
    if (box->x1 - box->x0 <= 2 * inset || box->y1 - box->y0 <= 2 * inset) return out;
    out.inner = kit::Box{box->x0 + inset, box->y0 + inset, box->x1 - inset, box->y1 - inset};
    out.rows = kit::text_bands(p, out.inner);
    return out;
}

class ChargenRun : public kit::ProgramRun {
public:
    ChargenRun(const kit::Xvfb& x, const fs::path& bin, const fs::path& game, const fs::path& dump)
        : ProgramRun(x, bin / "ks1", {"--gamefiles", game.string()}, dump) {}

    // The title ended by a key, then the main menu drawn whole.
    kit::Picture menu() {
        if (frame([](const kit::Picture& p) { return p.width > 0; }).width == 0) return {};
        keys("space");
        return frame([](const kit::Picture& p) { return menu_rows(p).rows.size() == 4; });
    }

    void click(std::pair<std::uint32_t, std::uint32_t> at, std::int32_t bar) const {
        move_to(at.first, static_cast<std::int64_t>(at.second) + bar);
        xdo("click 1");
    }
};

TEST(FrameRenderX11, AChargenRowClickedAnswersAsItsKeysAndBlankScreenNothing) {
    KIT_SKIP_UNLESS_PROGRAM();
    const kit::WindowRoad road{kit::AutoRepeat::Off};
    const auto& [x, dir, bin, game] = road;
    const std::int32_t bar = app::menu::bar_height();

    kit::Picture clicked;
    std::pair<std::uint32_t, std::uint32_t> row;
    {
        ChargenRun run(x, bin, game, dir / "clicks");
        ASSERT_FALSE(run.id().empty()) << run.ended().err;
        const kit::Picture menu = run.menu();
        ASSERT_GT(menu.width, 0u) << "no main menu of four rows; " << run.close().err;
        const MenuRows found = menu_rows(menu);
        const auto& rows = found.rows;
        const kit::Box inner = found.inner;
        const std::uint32_t below = found.below;
        const std::uint32_t middle = (rows[1].first + rows[1].second) / 2;
        // The text's columns on that row.
        std::uint32_t left = inner.x1, right = inner.x0;
        for (std::uint32_t x = inner.x0; x < inner.x1; ++x) {
            for (std::uint32_t y = rows[1].first; y <= rows[1].second; ++y) {
                const std::uint32_t c = menu.pixels[std::size_t{y} * menu.width + x];
                if (((c >> 16 & 255) + (c >> 8 & 255) + (c & 255)) / 3 <= 90) continue;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        ASSERT_LT(left, right);
        row = {(left + right) / 2, middle};
        // Blank screen first, between the heading and the box: had it answered, the row's
        // click would find another screen.
        run.click({menu.width / 2, (below + inner.y0) / 2}, bar);
        run.click(row, bar);
        clicked = run.first([&](const kit::Picture& p) { return p.pixels != menu.pixels; });
        ASSERT_GT(clicked.width, 0u) << "the click answered nothing; " << run.close().err;
        const kit::ChildRun r = run.close();
        EXPECT_EQ(r.code, 0) << r.err;
    }
    ChargenRun run(x, bin, game, dir / "keys");
    ASSERT_FALSE(run.id().empty()) << run.ended().err;
    ASSERT_GT(run.menu().width, 0u) << run.close().err;
    run.move_to(row.first, static_cast<std::int64_t>(row.second) + bar);  // where the click was
    run.keys("Down Return");  // the second row's keys from the first
    const kit::Picture typed =
        run.first([&](const kit::Picture& p) { return p.pixels == clicked.pixels; });
    EXPECT_GT(typed.width, 0u) << "the keys led elsewhere";
    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
}

// Whether every `k` x `k` block of the picture is of one colour but in a few blocks (the text
// layer's glyphs are drawn at the window's resolution).
double blocky_part(const kit::Picture& p, std::uint32_t k) {
    std::size_t blocks = 0, uniform = 0;
    for (std::uint32_t by = 0; by + k <= p.height; by += k)
        for (std::uint32_t bx = 0; bx + k <= p.width; bx += k) {
            ++blocks;
            const std::uint32_t first = p.pixels[std::size_t{by} * p.width + bx];
            bool same = true;
            for (std::uint32_t y = by; y < by + k && same; ++y)
                for (std::uint32_t x = bx; x < bx + k && same; ++x)
                    same = p.pixels[std::size_t{y} * p.width + x] == first;
            uniform += same;
        }
    return blocks ? static_cast<double>(uniform) / static_cast<double>(blocks) : 0;
}

TEST(FrameRenderX11, TheGroundIn1280x800DocksThePanelsAndTheClassicPresetIsThePlainScreen) {
    KIT_SKIP_UNLESS_PROGRAM();
    const std::int32_t bar = app::menu::bar_height();
    // A fullscreen window takes the screen: 1280 x 800 below the menu bar.
    const kit::WindowRoad road{kit::AutoRepeat::Off, {1280, 800 + static_cast<std::uint32_t>(bar)}};
    const auto& [x, dir, bin, game] = road;
    app::Look look;
    look.fullscreen = true;
    look.shape = app::Shape::Square;
    ASSERT_TRUE(app::look::save(look, bin / "look.toml"));

    std::optional<std::pair<std::uint32_t, std::uint32_t>> party;  // in the 1990 view
    {
        kit::GroundRun run(x, bin, game, dir / "modern");
        ASSERT_FALSE(run.id().empty()) << run.ended().err;
        const kit::Picture ground = run.ground();
        ASSERT_EQ(ground.width, 1280u) << run.close().err;
        ASSERT_EQ(ground.height, 800u);
        const app::render::ScreenLayout layout = app::render::screen_layout(
            1280, 800, look, ks1::scene::Scene{ks1::scene::ScreenKind::Ground});
        EXPECT_FALSE(layout.plain);
        EXPECT_EQ(std::pair(layout.canvas_width, layout.canvas_height), std::pair(640u, 400u));
        const auto place = kit::viewport_place(1280, 800, look);
        ASSERT_TRUE(place);
        party = kit::party_square(kit::ground_view(ground, *place));
        EXPECT_TRUE(party) << "no party in the Viewport";
        // Beside the fitted view, inside the Viewport's rectangle, black bars.
        const auto [left, top] = place->at(-1, 0, 192, 112);
        const auto [right, bottom] = place->at(192, 111, 192, 112);
        for (const std::int64_t y : {top, bottom}) {
            EXPECT_EQ(ground.pixels[std::size_t(y) * 1280 + std::size_t(left)], 0u) << y;
            EXPECT_EQ(ground.pixels[std::size_t(y) * 1280 + std::size_t(right)], 0u) << y;
        }
        const kit::ChildRun r = run.close();
        EXPECT_EQ(r.code, 0) << r.err;
    }
    look.layout.preset = app::LayoutPreset::Classic;
    ASSERT_TRUE(app::look::save(look, bin / "look.toml"));
    kit::GroundRun run(x, bin, game, dir / "classic");
    ASSERT_FALSE(run.id().empty()) << run.ended().err;
    const kit::Picture plain = run.ground();
    ASSERT_EQ(plain.width, 1280u) << run.close().err;
    ASSERT_EQ(plain.height, 800u);
    // The 320x200 screen four times enlarged over the whole window, the 1990 ground view at its
    // place: the party in the cell where the Viewport showed it.
    const kit::Place screen = kit::plain_place(1280, 800, look);
    EXPECT_EQ(screen.x, 0);
    EXPECT_EQ(screen.width, 1280);
    EXPECT_GT(blocky_part(plain, 4), 0.95);
    const kit::Place view{0, 54 * 4, 192 * 4, 112 * 4};
    EXPECT_EQ(kit::party_square(kit::ground_view(plain, view)), party);
    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
