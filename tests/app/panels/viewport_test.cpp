// The Viewport: the fixed view's fit and follow origin, pointer mapping, hover targets, clicks
// in and out of a fight, zoom, the cursor shape and the map drawing.

#include "app/panels/viewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "tests/app/panels/ground_scene.h"

namespace {

using app::panels::GameView;
using app::panels::PanelCanvas;
using app::viewport::Camera;
using app::window::PointerButton;
using app::window::PointerEvent;
using app::window::PointerKind;
using app::window::UiCommands;
namespace ui = app::window::ui;

GameView fixed_view(std::uint32_t w = 192, std::uint32_t h = 112) {
    GameView v;
    v.fixed_view = true;
    v.routed_size = {w, h};
    return v;
}

// A 14 x 24 map whose cell (r, c) has tile (r * 24 + c) % 200, so that each cell shows.
kit::GroundScene striped() {
    kit::GroundScene g(14, 24);
    for (int r = 0; r < 14; ++r)
        for (int c = 0; c < 24; ++c) g.cell(r, c, 1, static_cast<std::uint8_t>((r * 24 + c) % 200));
    return g;
}

std::uint8_t cell_colour(int r, int c) {
    return kit::tile_colour(static_cast<std::uint8_t>((r * 24 + c) % 200));
}

TEST(ViewportFit, PastesScalesAndBars) {
    const auto assets = kit::ground_assets();
    kit::GroundScene g = striped();
    g.party(3, 6).scroll(0, 0);
    const ks1::scene::Scene s = g.build();
    struct Case {
        std::uint32_t w, h, fw, fh;
    };
    for (const Case c :
         {Case{192, 112, 192, 112}, Case{384, 224, 384, 224}, Case{300, 112, 192, 112}}) {
        EXPECT_EQ(app::viewport::fitted(c.w, c.h), std::pair(c.fw, c.fh));
        GameView v = fixed_view(c.w, c.h);
        v.layout_preset = 1;  // the game's own scroll: origin (0, 0)
        PanelCanvas canvas = app::panels::new_canvas(c.w, c.h);
        app::viewport::render(*assets, s, v, canvas);
        const std::uint32_t mx = (c.w - c.fw) / 2, k = c.fw / 192;
        // Bars stay 0; map pixel (row 16 r, column 16 c) lands at k times it past the bar.
        if (mx > 0) {
            EXPECT_EQ(canvas.at(mx - 1, 50), 0) << c.w;
            EXPECT_EQ(canvas.at(mx + c.fw, 50), 0) << c.w;
        }
        for (int r = 0; r < 7; ++r)
            for (int col = 0; col < 12; ++col) {
                EXPECT_EQ(canvas.at(mx + k * (16 * col), k * (16 * r)), cell_colour(r, col));
                EXPECT_EQ(canvas.at(mx + k * (16 * col + 16) - 1, k * (16 * r + 16) - 1),
                          cell_colour(r, col));
            }
    }
}

TEST(FollowOrigin, StepsContinueJumpsRecentreSmallMapsStayAtZero) {
    GameView v = fixed_view();
    kit::GroundScene g(40, 60);
    // First scene: recentred from the game's scroll (cells 10, 20), the party at (13, 25):
    // rows 2..4 and columns 2..9 of the window keep it there.
    g.party(13, 25).scroll(10, 20);
    app::viewport::refresh_pointer_state(g.build(), nullptr, v);
    EXPECT_EQ(app::viewport::scroll_origin(g.build(), &v), std::pair(16 * 10, 16 * 20));
    // One cell down at a time: the origin stays until the party leaves row 4 of the window.
    g.party(14, 25);
    EXPECT_EQ(app::viewport::scroll_origin(g.build(), &v).first, 16 * 10);
    g.party(15, 25);
    EXPECT_EQ(app::viewport::scroll_origin(g.build(), &v).first, 16 * 11);
    g.party(16, 26);
    EXPECT_EQ(app::viewport::scroll_origin(g.build(), &v), std::pair(16 * 12, 16 * 20));
    // A jump of more than 2 half cells starts from the game's scroll again.
    g.party(30, 40).scroll(27, 33);
    EXPECT_EQ(app::viewport::scroll_origin(g.build(), &v), std::pair(16 * 27, 16 * 33));
    // Classic, and without a view: the game's scroll itself.
    v.layout_preset = 1;
    g.scroll(1, 2);
    EXPECT_EQ(app::viewport::scroll_origin(g.build(), &v), std::pair(16, 32));
    EXPECT_EQ(app::viewport::scroll_origin(g.build(), nullptr), std::pair(16, 32));
    // A map under 12 x 7 keeps the origin at 0.
    GameView small = fixed_view();
    kit::GroundScene tiny(6, 10);
    tiny.party(5, 9).scroll(2, 3);
    app::viewport::refresh_pointer_state(tiny.build(), nullptr, small);
    EXPECT_EQ(app::viewport::scroll_origin(tiny.build(), &small), std::pair(0, 0));
}

TEST(ViewportPointer, CellsAndScreenPointsInTheFixedView) {
    kit::GroundScene g = striped();
    g.scroll(2, 3);
    GameView v = fixed_view(300, 112);  // bars of 54
    v.layout_preset = 1;
    const ks1::scene::Scene s = g.build();
    EXPECT_FALSE(app::viewport::cell_at_pointer(s, v, 300, 112, 53, 10, false));
    EXPECT_EQ(app::viewport::cell_at_pointer(s, v, 300, 112, 54, 0, false),
              (app::viewport::Cell{2, 3}));
    EXPECT_EQ(app::viewport::cell_at_pointer(s, v, 300, 112, 54 + 191, 111, false),
              (app::viewport::Cell{8, 14}));
    EXPECT_EQ(app::viewport::pointer_to_screen(s, v, 300, 112, 54 + 20, 30),
              (std::pair<std::int16_t, std::int16_t>{20, 84}));
    EXPECT_FALSE(app::viewport::pointer_to_screen(s, v, 300, 112, 300, 30));
}

TEST(ViewportPointer, FixedViewIgnoresZoomAndOutsideOnlyClearsHover) {
    kit::GroundScene g = striped();
    GameView v = fixed_view(300, 112);
    const ks1::scene::Scene s = g.build();
    EXPECT_TRUE(app::viewport::pointer(s, v, {PointerKind::Wheel}, 100, 50).empty());
    for (std::uint16_t k : {90, 122, 0x147})
        EXPECT_TRUE(
            app::viewport::pointer(s, v, {PointerKind::Key, PointerButton::Left, k}, 100, 50)
                .empty());
    EXPECT_TRUE(
        app::viewport::pointer(s, v, {PointerKind::Down, PointerButton::Middle}, 100, 50).empty());
    EXPECT_EQ(app::viewport::pointer(s, v, {PointerKind::Up, PointerButton::Left}, 10, 50),
              UiCommands{ui::Hover{}});
}

TEST(ViewportPointer, ZoomStepsAndHome) {
    kit::GroundScene g = striped();
    g.raw().walker = 9;
    const ks1::scene::Scene s = g.build();
    GameView v;
    std::vector<float> seen;
    for (int k = 0; k < 4; ++k) {
        const UiCommands c =
            app::viewport::pointer(s, v, {PointerKind::Key, PointerButton::Left, 'z'}, 0, 0);
        ASSERT_EQ(c.size(), 1u);
        v.zoom = std::get<ui::Zoom>(c[0]).zoom;
        seen.push_back(v.zoom);
    }
    EXPECT_EQ(seen, (std::vector<float>{2.0f, 0.25f, 0.5f, 1.0f}));
    EXPECT_EQ(app::viewport::pointer(s, v, {PointerKind::Key, PointerButton::Left, 0x147}, 0, 0),
              UiCommands{(ui::CameraTarget{0, 4})});
}

TEST(ViewportPointer, OutsideAFightAClickIsTheGamesMouseEvent) {
    kit::GroundScene g = striped();
    GameView v = fixed_view();
    v.layout_preset = 1;
    const ks1::scene::Scene s = g.build();
    EXPECT_EQ(app::viewport::pointer(s, v, {PointerKind::Up, PointerButton::Left}, 30, 40),
              (UiCommands{ui::Input{engine::input::MouseEvent{4, 0, 30, 94}}}));
    EXPECT_EQ(app::viewport::pointer(s, v, {PointerKind::Up, PointerButton::Right}, 30, 40),
              (UiCommands{ui::Input{engine::input::MouseEvent{16, 0, 30, 94}}}));
}

TEST(ViewportPointer, InAFightClicksBecomeOrders) {
    kit::GroundScene g = striped();
    g.party(1, 1).npc(2, 5, 0).npc(3, 5, 2);
    g.cell(4, 4, 6, 20);  // an object: flag byte 6
    g.raw().fight = true;
    const ks1::scene::Scene s = g.build();
    GameView v = fixed_view();
    v.layout_preset = 1;
    const auto click = [&](std::int32_t x, std::int32_t y) {
        app::viewport::pointer(s, v, {PointerKind::Down}, x, y);
        return app::viewport::pointer(s, v, {PointerKind::Up}, x, y);
    };
    EXPECT_EQ(click(16 * 7 + 3, 16 * 6 + 3), UiCommands{(ui::PartyOrder{0, {0, 0, 6, 7}})});
    EXPECT_EQ(click(16 * 5 + 3, 16 * 2 + 3), UiCommands{(ui::PartyOrder{1, {1, 1, 1, 0}})});
    EXPECT_EQ(click(16 * 5 + 3, 16 * 3 + 3), UiCommands{(ui::PartyOrder{3, {1, 1, 2, 0}})});
    EXPECT_EQ(click(16 * 4 + 3, 16 * 4 + 3), UiCommands{(ui::PartyOrder{2, {2, 3, 0, 0}})});
    EXPECT_EQ(click(16 + 3, 16 + 3), UiCommands{ui::SelectMember{0}});
    // A drag is no click.
    app::viewport::pointer(s, v, {PointerKind::Down}, 100, 100);
    app::viewport::pointer(s, v, {PointerKind::Move}, 106, 100);
    EXPECT_TRUE(app::viewport::pointer(s, v, {PointerKind::Up}, 106, 100).empty());
    // A secondary click on an empty cell opens a menu only with walker byte 3 set; on an NPC
    // it keeps the detail count with the target.
    const PointerEvent right{PointerKind::Up, PointerButton::Right};
    EXPECT_TRUE(app::viewport::pointer(s, v, right, 16 * 7, 16 * 6).empty());
    ks1::scene::Scene with_details = s;
    with_details.combat.details.assign(9, "detail");
    const app::panels::ViewTarget npc{1, 1, 1, 0};
    EXPECT_EQ(app::viewport::pointer(with_details, v, right, 16 * 5, 16 * 2),
              (UiCommands{ui::Hover{npc}, ui::OpenMenu{npc, 16 * 5, 16 * 2}}));
    EXPECT_EQ(v.tooltip_extension.count, 8);
    app::viewport::pointer(with_details, v, {PointerKind::Move}, 16 * 5, 16 * 2);
    EXPECT_EQ(v.tooltip_extension.count, 8);
    app::viewport::pointer(with_details, v, {PointerKind::Move}, 16 * 8, 16 * 2);
    EXPECT_EQ(v.tooltip_extension.target.kind, 4);
}

TEST(ViewportCursor, ByHoverTarget) {
    kit::GroundScene g = striped();
    g.cell(1, 1, 0, 5).cell(1, 2, 0, 7).npc(3, 3, 1);
    g.raw().fight = true;
    const ks1::scene::Scene s = g.build();
    GameView v;
    v.pointer_panel = "Viewport";
    const auto cursor = [&](app::panels::ViewTarget t) {
        v.hover = t;
        return app::panels::viewport_cursor(s, v);
    };
    EXPECT_EQ(cursor({}), 5);
    EXPECT_EQ(cursor({0, 0, 1, 1}), 3);  // a door
    EXPECT_EQ(cursor({0, 0, 1, 2}), 3);  // the casino
    EXPECT_EQ(cursor({0, 0, 5, 5}), 0);
    EXPECT_EQ(cursor({1, 1, 1, 0}), 2);  // a police NPC without byte 38
    EXPECT_EQ(cursor({2, 1, 0, 0}), 4);
    v.pointer_panel = "Minimap";
    EXPECT_EQ(cursor({2, 1, 0, 0}), 5);
    EXPECT_EQ(app::viewport::place_name(0, 9), "Skyfarers' Dide Zarezav");
    EXPECT_EQ(app::viewport::place_name(0, 39), "Police post");
    EXPECT_FALSE(app::viewport::place_name(1, 9));
    EXPECT_FALSE(app::viewport::place_name(0, 15));
}

TEST(DrawMap, DarknessAndMissingTileset) {
    const auto assets = kit::ground_assets();
    kit::GroundScene g(10, 10);
    g.party(5, 2).cell(5, 4, 1, 9 + 20).cell(5, 5, 1, 9 + 20).npc(5, 5);
    g.raw().dark = true;
    const ks1::scene::Scene s = g.build();
    PanelCanvas canvas = app::panels::new_canvas(160, 160);
    app::viewport::draw_map(*assets, s, GameView{}, canvas, Camera{0, 0, 1});
    // Tile 29 shows colour 15: two cells away it is lit (15 -> 7), three away a silhouette 8.
    EXPECT_EQ(canvas.at(16 * 4 + 8, 16 * 5 + 8), 7);
    EXPECT_EQ(canvas.at(16 * 5 + 8, 16 * 5 + 8), 8);
    // A tileset beyond X.DAT: the terrain base is colour 0.
    kit::GroundScene far(4, 4);
    PanelCanvas blank = app::panels::new_canvas(64, 64);
    blank.pixels.assign(blank.pixels.size(), 3);
    app::viewport::draw_map(*assets, far.build('A', 7), GameView{}, blank, Camera{0, 0, 1});
    EXPECT_EQ(blank.at(40, 40), 0);
}

TEST(DrawMap, FarViewDotsOnlyBelowScaleOne) {
    const auto assets = kit::ground_assets();
    kit::GroundScene g(80, 80);
    g.party(40, 40).npc(42, 44, 1);
    g.raw().fight = true;
    g.raw().party[0] = 1;
    const ks1::scene::Scene s = g.build();
    PanelCanvas half = app::panels::new_canvas(640, 640);
    app::viewport::draw_map(*assets, s, GameView{}, half, Camera{0, 0, 0.5f});
    EXPECT_EQ(half.at(8 * 44 + 4, 8 * 42 + 4), 9);  // the NPC's dot, side 1
    EXPECT_EQ(half.at(8 * 40 + 4, 8 * 40 + 4), 1);  // slot 0's dot
    // The 59-cell square around the acting member: 944 map pixels from 16 * 40 - 464 = 176.
    EXPECT_EQ(half.at(88, 300), 6);
    EXPECT_EQ(half.at(88 + 471, 300), 6);
    EXPECT_EQ(half.at(300, 88), 6);
    EXPECT_EQ(half.at(89, 300), kit::tile_colour(20));
    // At scale 1 neither the dots nor the square: where the square's last row would lie (map row
    // 176 + 943, 799 below the camera's top) the terrain shows. The canvas reaches that row.
    PanelCanvas one = app::panels::new_canvas(1024, 1024);
    app::viewport::draw_map(*assets, s, GameView{}, one, Camera{320, 320, 1});
    EXPECT_EQ(one.at(16 * 44 + 8 - 320, 16 * 42 + 8 - 320), kit::tile_colour(20));
    EXPECT_EQ(one.at(16 * 40 - 464 - 320 + 944 / 2, 16 * 40 - 464 - 320 + 943),
              kit::tile_colour(20));
}

// A tile sheet whose every pixel differs from its neighbours, so that a wrong source pixel shows.
engine::bin::Pic textured_sheet(std::uint8_t seed) {
    engine::bin::Pic p = kit::tile_sheet();
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < 320; x += 2) {
            const auto hi = static_cast<std::uint8_t>((x * 3 + y * 5 + seed) % 16);
            const auto lo = static_cast<std::uint8_t>((x * 3 + 3 + y * 5 + seed) % 16);
            p.data[(std::size_t{y} * 320 + x) / 2] = static_cast<std::uint8_t>(hi << 4 | lo);
        }
    return p;
}

// The map drawn on a fresh thread: nothing kept from an earlier draw.
PanelCanvas fresh_draw(const app::assets::PanelAssets& assets, const ks1::scene::Scene& s,
                       std::uint32_t w, std::uint32_t h, Camera cam) {
    PanelCanvas out = app::panels::new_canvas(w, h);
    std::thread([&] { app::viewport::draw_map(assets, s, GameView{}, out, cam); }).join();
    return out;
}

TEST(DrawMap, CellsMatchEachCellScaledAlone) {
    // Every cell of a map without units, at zooms down and up and off whole pixels, as each
    // cell's 16 x 16 tile drawn alone through the camera.
    auto assets = kit::ground_assets();
    assets->x_dat[0] = textured_sheet(0);
    const ks1::scene::Scene s = striped().build();
    for (const Camera cam : {Camera{0, 0, 0.25f}, Camera{3, 5, 0.25f}, Camera{0, 0, 0.3f},
                             Camera{7.5f, 2.25f, 0.5f}, Camera{0, 0, 1}, Camera{4, 9, 1},
                             Camera{1.5f, 3.25f, 1.74f}, Camera{10, 20, 2}, Camera{5, 5, 3.3f}}) {
        SCOPED_TRACE(::testing::Message() << cam.top << " " << cam.left << " " << cam.scale);
        PanelCanvas drawn = app::panels::new_canvas(200, 130);
        PanelCanvas model = app::panels::new_canvas(200, 130);
        drawn.pixels.assign(drawn.pixels.size(), 3);
        model.pixels.assign(model.pixels.size(), 3);
        app::viewport::draw_map(*assets, s, GameView{}, drawn, cam);
        for (int r = 0; r < 14; ++r)
            for (int c = 0; c < 24; ++c) {
                const int t = (r * 24 + c) % 200;
                app::viewport::blit_scaled(
                    cam, model, assets->x_dat[0], {(t % 20) * 16, (t / 20) * 16, 16, 16},
                    16.0f * static_cast<float>(r), 16.0f * static_cast<float>(c), 255);
            }
        EXPECT_EQ(drawn.pixels, model.pixels);
    }
}

TEST(DrawMap, ChangedSheetFloorOrZoomDrawsAsAFreshDraw) {
    // The same assets object drawn again after its sheet's pixels change in place, after a
    // switch of floor sheet and at another zoom: each draw as on a thread that drew nothing.
    auto assets = kit::ground_assets();
    assets->x_dat[0] = textured_sheet(0);
    assets->x_dat.push_back(textured_sheet(7));
    kit::GroundScene g = striped();
    g.cell(2, 3, 1, 5, 0x80);  // with the mark overlay
    const ks1::scene::Scene s = g.build();
    const ks1::scene::Scene other = g.build('A', 1);
    const auto draw = [&](const ks1::scene::Scene& scene, Camera cam) {
        PanelCanvas out = app::panels::new_canvas(200, 130);
        app::viewport::draw_map(*assets, scene, GameView{}, out, cam);
        return out.pixels;
    };
    const Camera quarter{0, 0, 0.25f}, one{0, 0, 1};
    const std::vector<std::uint8_t> before = draw(s, one);
    EXPECT_EQ(before, fresh_draw(*assets, s, 200, 130, one).pixels);
    assets->x_dat[0].data[80 / 2] ^= 0xFF;  // two pixels of tile 5, in place
    const std::vector<std::uint8_t> changed = draw(s, one);
    EXPECT_NE(changed, before);
    EXPECT_EQ(changed, fresh_draw(*assets, s, 200, 130, one).pixels);
    assets->obj_dat[3] = textured_sheet(3);  // the mark overlay appears
    EXPECT_EQ(draw(s, one), fresh_draw(*assets, s, 200, 130, one).pixels);
    const std::vector<std::uint8_t> floor = draw(other, one);
    EXPECT_NE(floor, changed);
    EXPECT_EQ(floor, fresh_draw(*assets, other, 200, 130, one).pixels);
    EXPECT_EQ(draw(other, quarter), fresh_draw(*assets, other, 200, 130, quarter).pixels);
}

TEST(DrawMap, RedrawsAsTheCellPatternsShiftMatchFreshDraws) {
    // One thread draws in turn with the columns' pattern kept and the rows' shifted, then the
    // reverse, on canvases cutting the last row at two heights, at another zoom and back: each
    // draw as on a thread that drew nothing. A column of cells with a ground drawing lies among
    // the pre-scaled columns, through rows on and off the common row pattern.
    auto assets = kit::ground_assets();
    assets->x_dat[0] = textured_sheet(0);
    assets->ground_ly = {{{2, 3, 9, 12, 2, 0}, {4, 5, 0, 0, 4, 9}}};
    kit::GroundScene g = striped();
    for (int r = 0; r < 14; ++r) g.cell(r, 6, 1 | 1 << 1, 9);  // object 1, drawing 0
    g.raw().objects.resize(2);
    const ks1::scene::Scene s = g.build();
    kit::GroundScene bare = striped();
    EXPECT_NE(fresh_draw(*assets, s, 200, 130, Camera{0, 0, 1}).pixels,
              fresh_draw(*assets, bare.build(), 200, 130, Camera{0, 0, 1}).pixels);
    struct View {
        Camera cam;
        std::uint32_t height;
    };
    for (const View v : {View{{0, 0, 0.3f}, 130}, View{{2, 0, 0.3f}, 130}, View{{2, 3, 0.3f}, 130},
                         View{{2, 3, 0.3f}, 52}, View{{2, 3, 0.3f}, 50}, View{{0, 0, 0.25f}, 130},
                         View{{1, 0, 0.25f}, 50}, View{{0, 0, 0.3f}, 130}}) {
        SCOPED_TRACE(::testing::Message()
                     << v.cam.top << " " << v.cam.left << " " << v.cam.scale << " " << v.height);
        PanelCanvas out = app::panels::new_canvas(200, v.height);
        app::viewport::draw_map(*assets, s, GameView{}, out, v.cam);
        EXPECT_EQ(out.pixels, fresh_draw(*assets, s, 200, v.height, v.cam).pixels);
    }
}

TEST(DrawMap, HoverLabelFlipsAtTheRightEdge) {
    const auto assets = kit::ground_assets();
    kit::GroundScene g(10, 20);
    g.party(2, 2);
    g.raw().fight = true;
    g.raw().combat.hover_text = "  ab  ";
    GameView v;
    v.hover = {0, 0, 3, 17};
    const ks1::scene::Scene s = g.build();
    PanelCanvas canvas = app::panels::new_canvas(300, 160);
    app::viewport::draw_hover_label(s, v, canvas, Camera{0, 0, 1}, *assets);
    // Box 16 x 12 wide; at 16 * 17 + 17 = 289 it would pass 300: it flips to 271 - 16 = 255.
    EXPECT_EQ(canvas.at(255, 48), 15);
    EXPECT_EQ(canvas.at(256, 49), 1);
    EXPECT_EQ(canvas.at(254, 48), 0);
    EXPECT_EQ(canvas.at(270, 48), 15);
    v.hover = {0, 0, 3, 2};
    PanelCanvas left = app::panels::new_canvas(300, 160);
    app::viewport::draw_hover_label(s, v, left, Camera{0, 0, 1}, *assets);
    EXPECT_EQ(left.at(16 * 2 + 17, 48), 15);
}

}  // namespace
