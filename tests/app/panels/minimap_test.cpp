// The Minimap: placement, cells, dots and the view frame; a click or drag moves the view.

#include "app/panels/minimap.h"

#include <gtest/gtest.h>

#include "tests/app/panels/ground_scene.h"

namespace {

using app::window::PointerButton;
using app::window::PointerKind;
using app::window::UiCommands;
namespace ui = app::window::ui;

TEST(Minimap, WideMapKeepsBandsAboveAndBelow) {
    const auto assets = kit::ground_assets();
    kit::GroundScene g(4, 16);
    g.cell(0, 15, 1, 33);
    app::panels::GameView v;
    v.fixed_view = true;
    app::panels::PanelCanvas canvas = app::panels::new_canvas(128, 64);
    app::minimap::draw(*assets, g.build(), v, canvas);
    const auto p = app::minimap::placement(g.build(), 128, 64);
    EXPECT_FLOAT_EQ(p.s, 8.0f);
    EXPECT_FLOAT_EQ(p.mx, 0.0f);
    EXPECT_FLOAT_EQ(p.my, 16.0f);
    for (std::uint32_t x = 0; x < 128; ++x) {
        EXPECT_EQ(canvas.at(x, 15), 8);
        // The view frame's sides at columns 0 and 96 (12 cells) run on to the bottom.
        if (x != 0 && x != 96) {
            EXPECT_EQ(canvas.at(x, 48), 8) << x;
        }
    }
    EXPECT_EQ(canvas.at(124, 20), kit::tile_colour(33));
    EXPECT_EQ(canvas.at(60, 40), kit::tile_colour(20));
}

TEST(Minimap, OnlyTheFirst32NpcsShow) {
    const auto assets = kit::ground_assets();
    kit::GroundScene g(40, 80);
    for (int k = 0; k < 33; ++k) g.npc(static_cast<std::int16_t>(1 + k), 2, 0);
    app::panels::GameView v;
    v.fixed_view = true;
    app::panels::PanelCanvas canvas = app::panels::new_canvas(320, 160);  // s = 4
    app::minimap::draw(*assets, g.build(), v, canvas);
    const auto at_npc = [&](int r) { return canvas.at(4 * 2 + 2, 4 * r + 2); };
    EXPECT_EQ(at_npc(32), 12);
    EXPECT_EQ(at_npc(33), kit::tile_colour(20));
}

TEST(Minimap, FrameShowsTheFixedWindow) {
    const auto assets = kit::ground_assets();
    kit::GroundScene g(40, 80);
    g.scroll(4, 8);
    app::panels::GameView v;
    v.fixed_view = true;
    v.layout_preset = 1;
    app::panels::PanelCanvas canvas = app::panels::new_canvas(320, 160);  // s = 4
    app::minimap::draw(*assets, g.build(), v, canvas);
    // Cells 4..11 by 8..20: the frame from (32, 16) to (80, 44).
    EXPECT_EQ(canvas.at(32, 16), 15);
    EXPECT_EQ(canvas.at(80, 44), 15);
    EXPECT_EQ(canvas.at(50, 16), 15);
    EXPECT_EQ(canvas.at(50, 30), kit::tile_colour(20));
}

// The tiles are kept between draws: what is kept must follow the map, the sheets' pixels and
// the canvas size, while the dots and the frame are drawn anew each time.
TEST(Minimap, KeptTilesFollowTheMapTheSheetsAndTheSize) {
    const auto assets = kit::ground_assets();
    kit::GroundScene g(40, 80);
    g.cell(0, 0, 1, 33);
    g.npc(10, 10, 0);
    const ks1::scene::Scene first = g.build();
    app::panels::GameView v;
    v.fixed_view = true;
    const auto drawn = [&](const ks1::scene::Scene& s, std::uint32_t w, std::uint32_t h) {
        app::panels::PanelCanvas c = app::panels::new_canvas(w, h);
        app::minimap::draw(*assets, s, v, c);
        return c;
    };
    const auto a = drawn(first, 320, 160);  // s = 4
    EXPECT_EQ(a.at(1, 1), kit::tile_colour(33));
    EXPECT_EQ(a.at(42, 42), 12);  // the NPC's dot at cell (10, 10)
    EXPECT_EQ(drawn(first, 320, 160).pixels, a.pixels);

    ks1::scene::Scene moved = first;  // the same map, the NPC ten rows down
    moved.npcs[0][32] = 2 * 20;
    const auto b = drawn(moved, 320, 160);
    EXPECT_EQ(b.at(42, 42), kit::tile_colour(20));
    EXPECT_EQ(b.at(42, 82), 12);

    // Tile 33's middle pixel changed in the sheet itself.
    assets->x_dat[0].data[(std::size_t{24} * 320 + 216) / 2] = 0x77;
    EXPECT_EQ(drawn(first, 320, 160).at(1, 1), 7);

    g.cell(0, 0, 1, 34);
    const ks1::scene::Scene second = g.build();
    EXPECT_EQ(drawn(second, 320, 160).at(1, 1), kit::tile_colour(34));
    const auto small = drawn(second, 160, 80);  // s = 2: pixel (3, 1) lies in cell (0, 1)
    EXPECT_EQ(small.at(1, 1), kit::tile_colour(34));
    EXPECT_EQ(small.at(3, 1), kit::tile_colour(20));
}

TEST(Minimap, ClicksAndDragsMoveTheView) {
    kit::GroundScene g(4, 16);
    const ks1::scene::Scene s = g.build();
    app::panels::GameView v;
    v.routed_size = {128, 64};
    const auto jump = [](std::int16_t r, std::int16_t c) {
        return UiCommands{ui::CameraTarget{}, ui::SetAnchor{r, c}};
    };
    EXPECT_EQ(app::minimap::pointer(s, v, {PointerKind::Down}, 20, 30), jump(1, 2));
    // Outside the map without a held button: nothing.
    EXPECT_TRUE(app::minimap::pointer(s, v, {PointerKind::Down}, 20, 60).empty());
    // A drag with the primary button held past the edge: the nearest edge cell.
    v.press.button = 0;
    EXPECT_EQ(app::minimap::pointer(s, v, {PointerKind::Move}, 500, -40), jump(0, 15));
    v.press.button = 3;
    EXPECT_EQ(app::minimap::pointer(s, v, {PointerKind::Move}, 20, 30),
              (UiCommands{ui::Hover{}, ui::Tooltip{"Area map: the frame is your view"}}));
    EXPECT_TRUE(
        app::minimap::pointer(s, v, {PointerKind::Up, PointerButton::Right}, 20, 30).empty());
    EXPECT_EQ(app::minimap::pointer(s, v, {PointerKind::Key, PointerButton::Left, 65}, 20, 30),
              UiCommands{ui::Input{engine::input::Key{65}}});
}

}  // namespace
