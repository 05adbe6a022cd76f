// The panels' side of pointer routing, the image-point mapping, and click sameness.

#include "app/panels/pointer_routing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/panels/anchor.h"
#include "app/window/pointer.h"
#include "tests/kit/fake_panel.h"

namespace {

using app::render::pointer_in_image;
using app::render::window_to_screen_point;
using app::render::WindowPoint;
using app::window::GridArea;
using app::window::PointerButton;
using app::window::PointerEvent;
using app::window::PointerKind;
using ks1::scene::ScreenKind;

// Sets the two fields that matter to pointer mapping here and leaves the rest of the look at its
// defaults.
app::Look look_with(app::Filter filter, app::Screen screen = app::Screen::None) {
    app::Look look;
    look.filter = filter;
    look.screen = screen;
    return look;
}

// The image covers columns 100 to 739 and rows 50 to 449. Fractions are cut off, so 739.9 is still
// the last column, while 740 and 99.9 are outside. Without clamping an outside point gives no
// result; with it the point is kept, but a NaN or an image without width gives none either way.
TEST(PointerInImage, InsideOutsideClampAndCrt) {
    const GridArea image{100, 50, 640, 400, 320, 200};
    const app::Look plain = look_with(app::Filter::Nearest);
    EXPECT_EQ(pointer_in_image(image, 100, 50, plain, false), (WindowPoint{100, 50}));
    EXPECT_EQ(pointer_in_image(image, 739.9, 449.9, plain, false), (WindowPoint{739, 449}));
    EXPECT_FALSE(pointer_in_image(image, 740, 60, plain, false));
    EXPECT_FALSE(pointer_in_image(image, 99.9, 60, plain, false));
    EXPECT_FALSE(pointer_in_image(image, std::nan(""), 60, plain, true));
    EXPECT_FALSE(pointer_in_image({0, 0, 0, 400, 320, 200}, 1, 1, plain, true));
    // Clamped: the point outside, each offset cut to a million pixels.
    EXPECT_EQ(pointer_in_image(image, 90.5, 1e9, plain, true), (WindowPoint{91, 1'000'050}));
    // The offset is what gets cut, not the final coordinate: -1,000,000 + 100 = -999,900. In the
    // check above, 90.5 is 9.5 left of the image, cut towards zero to 9, which gives 91 and not
    // 90.
    EXPECT_EQ(pointer_in_image(image, -5e9, 60, plain, true), (WindowPoint{-999'900, 60}));
    // Crt: the centre stays, a point near the edge moves outward, the corner leaves.
    const app::Look crt = look_with(app::Filter::Nearest, app::Screen::Crt);
    // The image's centre is 100 + 640 / 2 = 420 and 50 + 400 / 2 = 250, the one point where
    // neither axis bends.
    EXPECT_EQ(pointer_in_image(image, 420, 250, crt, false), (WindowPoint{420, 250}));
    const auto near_edge = pointer_in_image(image, 110, 250, crt, false);
    ASSERT_TRUE(near_edge);
    EXPECT_EQ(near_edge->x, 110);  // on the middle row the x axis does not bend
    // Away from the middle row the x axis bends too. Only the direction is checked, so the test
    // does not fix the strength of the curve.
    const auto off_row = pointer_in_image(image, 120, 60, crt, false);
    ASSERT_TRUE(off_row);
    EXPECT_LT(off_row->x, 120);
    // This point is inside the flat image, but the bend carries it out, and without clamping that
    // counts as a miss.
    EXPECT_FALSE(pointer_in_image(image, 100.2, 50.2, crt, false));
}

// Points are mapped into the panel's own pixels, and a point outside the panel keeps its signed
// distance. A rectangle that starts at -10 and is 20 wide shows 30 window pixels from the image's
// edge; its 20 pixels are spread over those 30, so window column 15 gives 15 * 20 / 30 = 10.
TEST(WindowToScreenPoint, NearestSharpSoftAndOutside) {
    // A 3x image of the 320 x 200 canvas; the rectangle (100, 100, 50, 50) spans 300..450.
    const GridArea image{0, 0, 960, 600, 320, 200};
    const app::panels::PanelRect rect{100, 100, 50, 50};
    // Only the column is returned; the row is fixed at 300, the top of the rectangle at 3x.
    const auto at = [&](std::int64_t x, app::Filter f) {
        return window_to_screen_point(image, {x, 300}, rect, look_with(f)).first;
    };
    EXPECT_EQ(at(300, app::Filter::Nearest), 0);
    EXPECT_EQ(at(449, app::Filter::Nearest), 49);
    EXPECT_EQ(at(450, app::Filter::Nearest), 50);  // the right edge is outside
    // One window pixel before the edge is -1 / 3 of a panel pixel. It must round down to -1, as
    // cutting towards zero would give 0 and place the pointer inside the panel.
    EXPECT_EQ(at(299, app::Filter::Nearest), -1);  // just before stays before
    EXPECT_EQ(at(0, app::Filter::Nearest), -100);
    // Sharp at 3x: F = 3, g = 150 (c + 0.5) / 150 - 0.5 = c, so c / 3.
    EXPECT_EQ(at(301, app::Filter::Sharp), 0);
    EXPECT_EQ(at(303, app::Filter::Sharp), 1);
    // Soft: g = 50 (c + 0.5) / 150 - 0.5; c = 2 gives 1/3, rounds to 0; c = 3 gives 2/3, 1.
    EXPECT_EQ(at(302, app::Filter::Soft), 0);
    EXPECT_EQ(at(303, app::Filter::Soft), 1);
    // The last window column: 50 * 149.5 / 150 - 0.5 = 49.33, which rounds to 49 and so stays
    // inside the panel.
    EXPECT_EQ(at(449, app::Filter::Soft), 49);
    // A negative rectangle origin clamps to the image's edge; an empty span gives 0.
    EXPECT_EQ(window_to_screen_point(image, {15, 15}, {-10, -10, 20, 20},
                                     look_with(app::Filter::Nearest)),
              (std::pair<std::int32_t, std::int32_t>{10, 10}));
    // A rectangle without width has no span to divide by, so its column is fixed at 0.
    EXPECT_EQ(
        window_to_screen_point(image, {5, 5}, {0, 0, 0, 20}, look_with(app::Filter::Nearest)).first,
        0);
}

// Two clicks count as the same target when they hit the same panel and, on slots, the same slot;
// elsewhere they must be close together. The Picture follows the slot rule on a record screen and
// the nearness rule on the ground, as the two checks with columns 45 and 46 show.
TEST(SameClickTarget, SlotsAndNearness) {
    using app::render::same_click_target;
    EXPECT_FALSE(
        same_click_target("Party strip", 45, 20, "Party strip", 46, 20, ScreenKind::Ground));
    EXPECT_TRUE(
        same_click_target("Party strip", 10, 20, "Party strip", 45, 20, ScreenKind::Ground));
    // Below the slot row not even the same point matches itself.
    EXPECT_FALSE(
        same_click_target("Party strip", 10, 50, "Party strip", 10, 50, ScreenKind::Ground));
    EXPECT_FALSE(same_click_target("Picture", 45, 20, "Picture", 46, 20, ScreenKind::Record));
    EXPECT_TRUE(same_click_target("Picture", 45, 20, "Picture", 46, 20, ScreenKind::Ground));
    // Four pixels on each axis is still near, five on one axis is not.
    EXPECT_TRUE(same_click_target("Viewport", 10, 10, "Viewport", 14, 6, ScreenKind::Ground));
    EXPECT_FALSE(same_click_target("Viewport", 10, 10, "Viewport", 15, 10, ScreenKind::Ground));
    EXPECT_FALSE(same_click_target("Viewport", 10, 10, "Picture", 10, 10, ScreenKind::Ground));
}

// The secondary button: the ground Viewport, the party slots, and the Picture's slots on a
// record screen only.
TEST(RightButtonReaches, PanelsScreensAndSlotRow) {
    struct Case {
        const char* panel;
        ScreenKind kind;
        std::int32_t x, y;
        bool reaches;
    };
    // The pairs around the edges fix the slot area at columns 6 to 205 and rows 0 to 49. The party
    // strip takes the button there on both kinds of screen, the Picture on the record screen
    // alone.
    const Case cases[] = {
        {"Viewport", ScreenKind::Ground, 300, 150, true},
        {"Viewport", ScreenKind::Record, 10, 10, false},
        {"Party strip", ScreenKind::Record, 6, 49, true},
        {"Party strip", ScreenKind::Ground, 5, 10, false},
        {"Party strip", ScreenKind::Ground, 206, 10, false},
        {"Party strip", ScreenKind::Ground, 10, 50, false},
        {"Picture", ScreenKind::Record, 205, 0, true},
        {"Picture", ScreenKind::Ground, 10, 10, false},
        {"Picture", ScreenKind::Record, 10, 50, false},
        {"Choices", ScreenKind::Ground, 10, 10, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::panels::right_button_reaches(c.panel, c.kind, c.x, c.y), c.reaches)
            << c.panel << " " << static_cast<int>(c.kind) << " " << c.x << "," << c.y;
}

// Three fake panels write the events they receive to one shared log, and a test reads it at the
// end to see what was delivered, to whom and at which place. The framework builds a new fixture
// for every test, so registry, view and log start fresh.
struct PanelRouting : testing::Test {
    kit::PanelLog log = std::make_shared<std::vector<std::string>>();
    app::panels::PanelRegistry registry;
    app::panels::GameView view;
    PanelRouting() {
        using S = app::panels::PanelSide;
        // Tests address these entries by index: 0 is the Picture, 1 the party strip, 2 the Choices
        // overlay.
        registry.entries = {
            kit::fake_entry(log, "Picture", {0, 0, 320, 200}, S::Fill, 0),
            kit::fake_entry(log, "Party strip", {0, 0, 320, 54}, S::Top, 0, true),
            kit::fake_entry(log, "Choices", {100, 100, 50, 50}, S::Centred, 95),
        };
    }
    // Routes to a panel by name with a scene that has nothing but its kind. The coordinates are
    // already relative to that panel.
    app::window::UiCommands route(std::string_view name, ScreenKind kind, PointerEvent e,
                                  std::int32_t x, std::int32_t y) {
        return app::panels::route_pointer(registry, name, ks1::scene::Scene{kind}, view, e, x, y);
    }
};

// Two things are kept apart here: whether a panel receives an event and whether the view records
// it. Seven events are routed and three reach a panel, yet a refused right release still changes
// the press and the pointer's panel.
TEST_F(PanelRouting, RecordsThePointerAndLimitsTheSecondaryButton) {
    namespace ui = app::window::ui;
    // The fake gets an answer of its own, so that an empty result can only mean that the event was
    // held back.
    kit::fake_of(registry.entries[1]).answer = [](const PointerEvent&) {
        return app::window::UiCommands{ui::SelectMember{1}};
    };
    const PointerEvent right{PointerKind::Down, PointerButton::Right};
    EXPECT_TRUE(route("Party strip", ScreenKind::Ground, right, 5, 10).empty());
    EXPECT_EQ(route("Party strip", ScreenKind::Ground, right, 6, 49),
              (app::window::UiCommands{ui::SelectMember{1}}));
    EXPECT_EQ(view.press.button, 1);
    EXPECT_EQ(view.pointer_panel, "Party strip");
    // Off a record screen the Picture's slots take no right release, which still ends the press.
    EXPECT_TRUE(
        route("Picture", ScreenKind::Ground, {PointerKind::Up, PointerButton::Right}, 10, 10)
            .empty());
    EXPECT_EQ(view.press.button, 3);
    EXPECT_EQ(view.pointer_panel, "Picture");
    route("Picture", ScreenKind::Record, {PointerKind::Up, PointerButton::Right}, 10, 10);
    // A key leaves the pointer where it was; it records only the routed size.
    route("Choices", ScreenKind::Ground, {PointerKind::Key, PointerButton::Left, 13, 0}, 1, 1);
    EXPECT_EQ(view.pointer_panel, "Picture");
    EXPECT_EQ(view.routed_size, (std::pair<std::uint32_t, std::uint32_t>{50, 50}));
    // No such panel, or a hidden one: nothing.
    registry.entries[2].placement = app::panels::Hidden{};
    EXPECT_TRUE(route("Flight", ScreenKind::Ground, {}, 0, 0).empty());
    route("Choices", ScreenKind::Ground, {}, 0, 0);
    EXPECT_EQ(kit::take_log(log),
              "Party strip Down(Right) 6,49 | Picture Up(Right) 10,10 | Choices Key(13) 1,1");
}

// With the last argument false a press is neither delivered nor captured. With it true the press
// captures the panel under the point, and the next release goes to that panel wherever it happens.
TEST_F(PanelRouting, DispatchCapturesOnlyWithADecision) {
    const PointerEvent down{PointerKind::Down, PointerButton::Left};
    const PointerEvent up{PointerKind::Up, PointerButton::Left};
    using app::panels::dispatch_pointer;
    // The layout pass centres the 50 x 50 Choices overlay at (135, 75) of the 320 x 200 screen.
    dispatch_pointer(registry, view, down, std::pair{150, 90}, false);
    EXPECT_FALSE(view.captured);
    dispatch_pointer(registry, view, down, std::pair{150, 90}, true);
    EXPECT_EQ(view.captured, "Choices");
    // This point lies over the Picture, but the capture sends it to Choices, relative to that
    // panel: 10 - 135 = -125 and 150 - 75 = 75.
    dispatch_pointer(registry, view, up, std::pair{10, 150}, true);
    EXPECT_FALSE(view.captured);
    dispatch_pointer(registry, view, down, std::pair{10, 10}, true);
    // The release has no point and is not delivered, so the log ends with the press on the party
    // strip; it must still free the capture.
    dispatch_pointer(registry, view, up, std::nullopt, false);
    EXPECT_FALSE(view.captured) << "a release ends the capture even without a decision";
    EXPECT_EQ(kit::take_log(log),
              "Choices Down(Left) 15,15 | Choices Up(Left) -125,75 | Party strip Down(Left) 10,10");
}

// A viewport that notes the view it is handed and arms the walk record.
class NotingViewport final : public app::panels::PanelView {
public:
    // Holds what the last event found in the view, written as one string so that a single
    // comparison covers all of it.
    std::string seen;
    bool active(const app::panels::GameView&) const override { return true; }
    void draw(const ks1::scene::Scene&, const app::panels::GameView&,
              app::panels::PanelCanvas&) const override {}
    app::window::UiCommands pointer(const ks1::scene::Scene&, app::panels::GameView& view,
                                    const PointerEvent&, std::int32_t x, std::int32_t y) override {
        seen = "zoom " + std::to_string(view.zoom) + " target " +
               std::to_string(view.camera_target.kind) + " size " +
               std::to_string(view.routed_size.first) + "x" +
               std::to_string(view.routed_size.second) + " anchor " +
               std::to_string(view.anchor.first) + "," + std::to_string(view.anchor.second) +
               " at " + std::to_string(x) + "," + std::to_string(y);
        // The two writes are there to be told apart afterwards: this one must be visible in the
        // caller's view, the tooltip must not.
        view.pending_click.take()->state = 1;
        view.tooltip = "dropped with the copy";
        return {};
    }
};

// The classic preset: the Viewport in a fight sees the 1990 view and gives back only the walk
// record; a panel with a 1990 place goes to the Picture at the point on the screen.
TEST_F(PanelRouting, ClassicPresetViewportAndThe1990Places) {
    // The test keeps its own shared pointer, because the registry gets a copy of the entry and the
    // test reads seen from the same object later.
    auto noting = std::make_shared<NotingViewport>();
    app::panels::PanelEntry viewport;
    viewport.name = "Viewport";
    viewport.placement = app::panels::Docked{{0, 54, 192, 112}};
    viewport.classic = app::panels::PanelRect{0, 54, 192, 112};
    viewport.view = noting;
    registry.entries.push_back(viewport);
    registry.entries[1].classic = app::panels::PanelRect{0, 0, 320, 54};
    registry.preset = 1;
    // The caller's zoom and target differ from what the Viewport should be shown, so a view passed
    // on unchanged would be noticed.
    view.zoom = 2.0f;
    view.camera_target = {0, 1};
    ks1::scene::Scene fight{ScreenKind::Ground};
    fight.combat.present = true;
    // Both are in half cells, and the left edge is a negative number in an unsigned field. The
    // expected anchor is the middle of the view: 6 / 2 + 3.5 = 6.5 down and -4 / 2 + 6 = 4 across.
    // Reading the left edge as unsigned would put it far off.
    fight.view_top = 6;
    fight.view_left = static_cast<std::uint16_t>(-4);
    app::panels::route_pointer(registry, "Viewport", fight, view, {}, 7, 8);
    EXPECT_EQ(noting->seen, "zoom 1.000000 target 2 size 192x112 anchor 6.500000,4.000000 at 7,8");
    EXPECT_EQ(view.pending_click.take()->state, 1) << "the walk record comes back";
    EXPECT_FALSE(view.tooltip) << "nothing else does";
    EXPECT_EQ(view.zoom, 2.0f);

    // With the classic preset the strip's event arrives at the Picture. The strip's classic place
    // starts at (0, 0), so the point stays the same; with preset 0 the strip gets it itself.
    route("Party strip", ScreenKind::Ground, {}, 30, 20);
    registry.preset = 0;
    route("Party strip", ScreenKind::Ground, {}, 30, 20);
    EXPECT_EQ(kit::take_log(log), "Picture Move 30,20 | Party strip Move 30,20");
}

// Every routed event first takes the anchor from the camera target.
TEST_F(PanelRouting, TheAnchorFollowsTheCameraTarget) {
    // The target's number counts from 1, so {1, 2} means npcs[1]. A half-cell position becomes a
    // cell centre: 9 / 2 + 0.5 = 5 for the row and 20 / 2 + 0.5 = 10.5 for the column. The event
    // is a mere key, which shows that the anchor does not wait for a pointer move.
    ks1::scene::Scene scene{ScreenKind::Ground};
    scene.npcs.resize(2);
    scene.npcs[1][32] = 9;   // row 9 half cells
    scene.npcs[1][34] = 20;  // column 20
    view.camera_target = {1, 2};
    app::panels::route_pointer(registry, "Picture", scene, view,
                               {PointerKind::Key, PointerButton::Left, 13, 0}, 0, 0);
    EXPECT_EQ(view.anchor, (std::pair{5.0f, 10.5f}));
}

// Characters outside the party are numbered from 1, members from 0, so member 2 reads walkers[2].
// While the party is grouped, a member stands at the scene's own position: -3 / 2 + 0.5 = -1 and 8
// / 2 + 0.5 = 4.5. The halves must not be cut to whole numbers, or negative positions would shift.
TEST(FigurePoint, NpcsAndMembers) {
    ks1::scene::Scene scene{ScreenKind::Ground};
    scene.row = static_cast<std::uint16_t>(-3);
    scene.col = 8;
    scene.npcs.resize(2);
    scene.npcs[0][32] = 4;
    // This byte marks the member as present. Member 1 has none, so it gives no point once the
    // party is split up.
    scene.walkers[2][0] = 1;
    scene.walkers[2][8] = 10;
    scene.walkers[2][10] = 0xFF;  // column -1 with the next byte
    scene.walkers[2][11] = 0xFF;
    using P = std::optional<app::panels::MapPoint>;
    using app::panels::figure_point;
    EXPECT_EQ(figure_point(scene, true, 1), (P{{2.5f, 0.5f}}));
    EXPECT_EQ(figure_point(scene, true, 2), std::nullopt) << "a zero position";
    EXPECT_EQ(figure_point(scene, true, 0), std::nullopt);
    EXPECT_EQ(figure_point(scene, true, 3), std::nullopt);
    EXPECT_EQ(figure_point(scene, false, 2), (P{{-1.0f, 4.5f}})) << "grouped: the group's cell";
    EXPECT_EQ(figure_point(scene, false, 5), std::nullopt);
    // From here on the member's own position counts: 10 / 2 + 0.5 = 5.5, and column -1 gives -1 /
    // 2 + 0.5 = 0.
    scene.broken = true;
    EXPECT_EQ(figure_point(scene, false, 2), (P{{5.5f, 0.0f}}));
    EXPECT_EQ(figure_point(scene, false, 1), std::nullopt) << "not present";
}

}  // namespace
