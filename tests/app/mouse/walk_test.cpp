// Walking by mouse: the click tracker, a click on a door and the remembered door step, Esc
// during a fight, and whether a key concerns walking.

#include "app/mouse/walk.h"

#include <gtest/gtest.h>

#include "tests/app/panels/ground_scene.h"

namespace {

using app::walk::PendingClick;
using app::window::PointerButton;
using app::window::PointerEvent;
using app::window::PointerKind;
using app::window::UiCommands;
namespace ui = app::window::ui;

UiCommands key_press(std::uint16_t key) {
    return {ui::Input{engine::input::Key{key}}, ui::Input{engine::input::KeyUp{key}}};
}

ui::PartyOrder walk_to(std::int16_t r, std::int16_t c) {
    return {0, app::panels::ViewTarget{0, 0, r, c}};
}

TEST(TrackClick, ReleaseNearThePressOnTheSameCellIsAClick) {
    struct Case {
        std::int32_t x, y;
        bool click;
    };
    // dx 5 dy 3: 34 <= 35; dx 5 dy 4: 41; dx 6.
    for (const Case c : {Case{15, 13, true}, Case{15, 14, false}, Case{16, 10, false}}) {
        app::walk::ClickTracker t;
        const std::pair<std::int16_t, std::int16_t> cell{2, 3};
        EXPECT_FALSE(
            app::walk::track_click(t, {PointerKind::Down, PointerButton::Left}, 10, 10, cell));
        EXPECT_EQ(app::walk::track_click(t, {PointerKind::Up, PointerButton::Left}, c.x, c.y, cell),
                  c.click)
            << c.x << "," << c.y;
        EXPECT_EQ(t.state, 2);
    }
}

TEST(TrackClick, DragsOtherCellsAndOtherButtonsAreNoClick) {
    const std::pair<std::int16_t, std::int16_t> cell{2, 3}, other{2, 4};
    app::walk::ClickTracker t;
    // A 6-pixel drag away and back is no click any more.
    app::walk::track_click(t, {PointerKind::Down}, 10, 10, cell);
    app::walk::track_click(t, {PointerKind::Move}, 16, 10, cell);
    EXPECT_EQ(t.state, 1);
    app::walk::track_click(t, {PointerKind::Move}, 10, 10, cell);
    EXPECT_FALSE(app::walk::track_click(t, {PointerKind::Up}, 10, 10, cell));
    // Released on another cell.
    app::walk::track_click(t, {PointerKind::Down}, 10, 10, cell);
    EXPECT_FALSE(app::walk::track_click(t, {PointerKind::Up}, 11, 10, other));
    // Another button pressed, alone or while the left one is down, then the left released.
    app::walk::track_click(t, {PointerKind::Down, PointerButton::Right}, 10, 10, cell);
    EXPECT_EQ(t.state, 2);
    EXPECT_FALSE(app::walk::track_click(t, {PointerKind::Up}, 10, 10, cell));
    app::walk::track_click(t, {PointerKind::Down}, 10, 10, cell);
    app::walk::track_click(t, {PointerKind::Down, PointerButton::Right}, 10, 10, cell);
    EXPECT_FALSE(app::walk::track_click(t, {PointerKind::Up}, 10, 10, cell));
    // A press without a cell, or a wheel turn in between.
    app::walk::track_click(t, {PointerKind::Down}, 10, 10, std::nullopt);
    EXPECT_FALSE(app::walk::track_click(t, {PointerKind::Up}, 10, 10, cell));
    app::walk::track_click(t, {PointerKind::Down}, 10, 10, cell);
    app::walk::track_click(t, {PointerKind::Wheel}, 10, 10, cell);
    EXPECT_FALSE(app::walk::track_click(t, {PointerKind::Up}, 10, 10, cell));
}

TEST(KeyDirection, TableAndOutOfRange) {
    EXPECT_EQ(app::walk::key_direction(0x148), 0);
    EXPECT_EQ(app::walk::key_direction(0x149), 1);
    EXPECT_EQ(app::walk::key_direction(0x14D), 2);
    EXPECT_EQ(app::walk::key_direction(0x151), 3);
    EXPECT_EQ(app::walk::key_direction(0x150), 4);
    EXPECT_EQ(app::walk::key_direction(0x14F), 5);
    EXPECT_EQ(app::walk::key_direction(0x14B), 6);
    EXPECT_EQ(app::walk::key_direction(0x147), 7);  // taken unsigned: far beyond the table
    EXPECT_EQ(app::walk::key_direction(13), 7);
}

// A fight on a 10 x 10 map: a door (flags 0, tile 5) at (5, 5) walled in (flags 0, tile 1)
// but for the cell below and to the left.
kit::GroundScene door_fight() {
    kit::GroundScene g(10, 10);
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) g.cell(5 + dr, 5 + dc, 0, 1);
    g.cell(5, 5, 0, 5).cell(6, 4, 1, 20);
    g.raw().fight = true;
    return g;
}

TEST(ClickCell, DoorWalkThenTheStepKeyThenItsReplay) {
    kit::GroundScene g = door_fight();
    g.party(8, 4, 4);  // facing down
    PendingClick click;
    EXPECT_EQ(app::walk::click_cell(click, g.build(), 5, 5), UiCommands{walk_to(6, 4)});
    EXPECT_EQ(click.state, 0);
    // Nothing happened yet (the log did not change): still armed.
    EXPECT_TRUE(app::walk::resume_pending_click(click, g.build()).empty());
    EXPECT_EQ(click.state, 0);
    // The party arrived: PgUp (up and to the right) turns it; the step is remembered.
    g.party(6, 4, 4).raw().combat.logged = 1;
    EXPECT_EQ(app::walk::resume_pending_click(click, g.build()), key_press(0x149));
    EXPECT_EQ(click.state, 1);
    EXPECT_EQ(click.direction, 1);
    // At the decision, now facing the door, the key once more.
    g.party(6, 4, 1);
    EXPECT_EQ(app::walk::replay_door_key(click, g.build()), key_press(0x149));
    EXPECT_EQ(click.state, 3);
}

TEST(ClickCell, BesideTheDoorAndFacingItOneKeyArmsNothing) {
    kit::GroundScene g = door_fight();
    g.party(6, 4, 1);
    PendingClick click;
    EXPECT_EQ(app::walk::click_cell(click, g.build(), 5, 5), key_press(0x149));
    EXPECT_EQ(click.state, 3);
}

TEST(ClickCell, PlainCellsPendingEventsAndInterruptedWalks) {
    kit::GroundScene g = door_fight();
    g.party(8, 4);
    PendingClick click;
    EXPECT_EQ(app::walk::click_cell(click, g.build(), 2, 2), UiCommands{walk_to(2, 2)});
    EXPECT_EQ(app::walk::click_cell(click, g.build(), 40, 2), UiCommands{walk_to(40, 2)});
    g.raw().event = 3;  // an event is pending: the door gives nothing
    EXPECT_TRUE(app::walk::click_cell(click, g.build(), 5, 5).empty());
    g.raw().event = 0xFF;
    // Armed, then the party ends elsewhere: the walk ends without a key.
    EXPECT_FALSE(app::walk::click_cell(click, g.build(), 5, 5).empty());
    g.party(7, 7).raw().combat.logged = 4;
    EXPECT_TRUE(app::walk::resume_pending_click(click, g.build()).empty());
    EXPECT_EQ(click.state, 3);
    // Armed, then the level changes.
    g.party(8, 4).raw().combat.logged = 0;
    EXPECT_FALSE(app::walk::click_cell(click, g.build(), 5, 5).empty());
    g.raw().level = 2;
    EXPECT_TRUE(app::walk::resume_pending_click(click, g.build()).empty());
    EXPECT_EQ(click.state, 3);
}

TEST(DoorNeighbours, ChebyshevThenSquaredDistanceStably) {
    kit::GroundScene g(10, 10);
    g.cell(5, 5, 0, 5);
    // Party at (5, 8): (4, 6), (5, 6), (6, 6) share Chebyshev 2; (5, 6) is nearest squared.
    const auto n = app::walk::door_neighbours({5, 5}, {5, 8}, g.build());
    ASSERT_EQ(n.size(), 8u);
    EXPECT_EQ(n[0], (app::walk::Cell{5, 6}));
    EXPECT_EQ(n[1], (app::walk::Cell{4, 6}));
    EXPECT_EQ(n[2], (app::walk::Cell{6, 6}));
}

TEST(RouteCellOpen, Table) {
    kit::GroundScene g(6, 6);
    g.cell(1, 1, 1, 4).cell(1, 2, 0, 14).cell(1, 3, 0, 0x26).cell(1, 4, 1, 99).cell(2, 1, 1, 100);
    g.cell(2, 2, 1, 20, 0x40).cell(2, 3, 0, 20);
    g.npc(3, 3);
    g.walker(1, 4, 4).raw().acting = 0;
    const ks1::scene::Scene s = g.build();
    const auto open = [&](std::int16_t r, std::int16_t c) {
        return app::scene::route_cell_open({0, 0}, {5, 5}, s, {r, c});
    };
    EXPECT_FALSE(open(0, 0));  // the first end
    EXPECT_TRUE(open(5, 5));   // the second end
    EXPECT_FALSE(open(-1, 2));
    EXPECT_FALSE(open(1, 6));
    EXPECT_FALSE(open(1, 1));  // terrain below 5
    EXPECT_FALSE(open(1, 2));  // object tile below 15
    EXPECT_FALSE(open(1, 3));  // police post
    EXPECT_TRUE(open(1, 4));   // terrain below 100
    EXPECT_FALSE(open(2, 1));
    EXPECT_TRUE(open(2, 2));  // attribute bit 6 with the party grouped
    EXPECT_TRUE(open(2, 3));
    EXPECT_FALSE(open(3, 3));  // an NPC
    EXPECT_TRUE(open(4, 4));   // a walker of a grouped party
    g.raw().broken = true;
    const ks1::scene::Scene b = g.build();
    EXPECT_FALSE(app::scene::route_cell_open({0, 0}, {5, 5}, b, {2, 2}));
    EXPECT_FALSE(app::scene::route_cell_open({0, 0}, {5, 5}, b, {4, 4}));
}

TEST(EscapeOrder, FlagMarkerOpensTheMenuAndItsHoldHereIsChosen) {
    kit::GroundScene g(10, 10);
    g.party(3, 4).raw().fight = true;
    g.raw().acting = 1;
    PendingClick click;
    // No flag marker and nothing pending: the key goes on to the game.
    EXPECT_FALSE(app::walk::escape_order(click, g.build(), 7, 8));
    // A pending walk: Esc only cancels it.
    click.state = 0;
    EXPECT_EQ(app::walk::escape_order(click, g.build(), 7, 8), UiCommands{});
    EXPECT_EQ(click.state, 3);
    g.raw().combat.flags[1].present = true;
    const auto order = app::walk::escape_order(click, g.build(), 7, 8);
    ASSERT_TRUE(order);
    EXPECT_EQ(*order, (UiCommands{ui::OpenMenu{{0, 0, 3, 4}, 7, 8}}));
    EXPECT_EQ(click.state, 2);
    // The menu opens on the party's cell: its first HoldHere that is not greyed is chosen.
    ks1::orders::Menu menu;
    menu.target = ks1::round::Cell{3, 4};
    menu.items.resize(3);
    menu.items[0].op.kind = ks1::orders::OpKind::HoldHere;
    menu.items[0].grey = "no";
    menu.items[2].op.kind = ks1::orders::OpKind::HoldHere;
    g.raw().combat.menu = menu;
    EXPECT_EQ(app::walk::resume_pending_click(click, g.build()),
              UiCommands{ui::ChooseMenuEntry{2}});
    // Without one the menu closes.
    click.state = 2;
    g.raw().combat.menu->items[2].grey = "no";
    EXPECT_EQ(app::walk::resume_pending_click(click, g.build()), UiCommands{ui::CloseMenu{}});
}

TEST(PressWalks, OnlySecondaryReleasesAndEscThatConcernWalking) {
    kit::GroundScene g(10, 10);
    g.raw().fight = true;
    app::panels::GameView view;
    const PointerEvent esc{PointerKind::Key, PointerButton::Left, 27};
    const PointerEvent right_up{PointerKind::Up, PointerButton::Right};
    EXPECT_FALSE(app::walk::press_walks(esc, g.build(), view, {}));
    const std::vector<app::window::UiCommand> queue{walk_to(1, 1)};
    EXPECT_TRUE(app::walk::press_walks(esc, g.build(), view, queue));
    EXPECT_TRUE(app::walk::press_walks(right_up, g.build(), view, queue));
    EXPECT_FALSE(app::walk::press_walks({PointerKind::Key, PointerButton::Left, 13}, g.build(),
                                        view, queue));
    view.pending_click.take()->state = 1;
    EXPECT_TRUE(app::walk::press_walks(esc, g.build(), view, {}));
    view.menu_tag = 0;  // a menu is open
    EXPECT_FALSE(app::walk::press_walks(esc, g.build(), view, queue));
    view.menu_tag = 4;
    view.pending_click.take()->state = 3;
    g.raw().combat.flags[0].present = true;
    EXPECT_TRUE(app::walk::press_walks(esc, g.build(), view, {}));
}

}  // namespace
