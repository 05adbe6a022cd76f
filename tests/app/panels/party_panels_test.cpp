// The party strip's marching-order editing, the combat controls' armed pick, the initiative
// band's widths and the keyboard cursor, over small ground scenes.

#include <gtest/gtest.h>

#include <chrono>

#include "app/panels/combat_controls.h"
#include "app/panels/initiative.h"
#include "app/panels/keyboard.h"
#include "app/panels/party_strip.h"
#include "app/panels/view_messages.h"
#include "ks1/ground/combat/cell_search.h"
#include "ks1/ground/combat/ground_command.h"
#include "ks1/ground/combat/host_commands.h"
#include "ks1/ground/combat/order_exec.h"
#include "ks1/ground/scene_build.h"
#include "tests/app/panels/ground_scene.h"
#include "tests/app/panels/party_scene.h"
#include "tests/kit/fight.h"

namespace {

using app::panels::GameView;
using app::panels::ViewTarget;
using app::window::UiCommands;
namespace ui = app::window::ui;
namespace strip = app::party_strip;

using kit::marching_decision;
using kit::party_block;

TEST(PartyStripMarching, ResultMessagesAfterTheScreenCloses) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> clicks;
        strip::Order after;
        std::string message;
    };
    const strip::Order start{0, 1, 2, 7, 7};
    const std::vector<Case> cases = {
        {"the game swapped", {0, 2}, {2, 1, 0, 7, 7}, "Ada and Cy swapped places."},
        {"one click, nothing changed", {1}, start, "Marching order unchanged."},
        {"the same place twice",
         {1, 1},
         start,
         "The same place was clicked twice: nothing changed."},
        {"an empty place first", {4, 0}, start, "Nobody is at Rear right: nothing changed."},
        {"predicted swap", {0, 1}, start, "Ada and Bo swapped places."},
    };
    for (const Case& c : cases) {
        ks1::scene::Scene scene;
        scene.party = party_block({"Ada", "Bo", "Cy"}, start);
        GameView view;
        view.pending = marching_decision();
        strip::marching_order_click(scene, view);
        for (std::uint8_t k : c.clicks) view.strip->lock()->clicks.push_back(k);
        view.pending = engine::play::Decision{};
        view.pending->kind = engine::play::kGround;
        scene.party = party_block({"Ada", "Bo", "Cy"}, c.after);
        EXPECT_EQ(strip::status_text(scene, view), c.message) << c.what;
    }
}

TEST(PartyStripMarching, NoticeExpiresAfterFiveSecondsAndPreviewEndsForGood) {
    ks1::scene::Scene scene;
    const strip::Order start{0, 1, 2, 7, 7};
    scene.party = party_block({"Ada", "Bo", "Cy"}, start);
    scene.ticks = 5;
    GameView view;
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    view.strip->set_clock([&now] { return now; });
    view.pending = marching_decision();
    strip::marching_order_click(scene, view);
    view.strip->lock()->clicks = {0, 1};
    view.pending.reset();
    strip::marching_order_click(scene, view);
    EXPECT_TRUE(view.strip->lock()->preview.has_value());
    now += std::chrono::milliseconds(4999);
    EXPECT_FALSE(strip::expire_notice(view));
    now += std::chrono::milliseconds(1);
    EXPECT_TRUE(strip::expire_notice(view));
    EXPECT_FALSE(strip::expire_notice(view));
    // The place tooltip reads the scene's own order.
    EXPECT_EQ(strip::place_tooltip(scene, "Marching order 5"), "Rear right: nobody");
    EXPECT_EQ(strip::place_tooltip(scene, "Marching order 2"), "Middle left: Bo");
}

TEST(PartyStripPointer, EndTurnAreaFKeysAndMemberCommands) {
    ks1::scene::Scene s = kit::squad_fight_scene();
    s.combat.turn_open = false;  // END TURN not drawn: the area still answers
    GameView view;
    const app::window::PointerEvent up{app::window::PointerKind::Up};
    const app::window::PointerEvent right{app::window::PointerKind::Up,
                                          app::window::PointerButton::Right};
    EXPECT_EQ(strip::pointer(s, view, up, 230, 10), UiCommands{ui::EndTurn{}});
    EXPECT_EQ(strip::pointer(s, view, up, 50, 10), UiCommands{ui::SelectMember{1}});
    EXPECT_EQ(strip::pointer(s, view, right, 50, 10), strip::key_with_release(0x13C));
    const app::window::PointerEvent key{app::window::PointerKind::Key,
                                        app::window::PointerButton::Left, 'a'};
    EXPECT_EQ(strip::pointer(s, view, key, 50, 10), UiCommands{strip::key_press('a')});
}

TEST(CombatControls, ReloadArmsAPickThatChoosesKindSevenOrCloses) {
    ks1::scene::Scene s = kit::squad_fight_scene();
    GameView view;
    view.routed_size = {320, 22};
    const app::window::PointerEvent up{app::window::PointerKind::Up};
    UiCommands c = app::combat_controls::pointer(s, view, up, 70, 5);
    c = app::panels::route_panel_pointer("Combat controls", s, view, up, 70, 5, c);
    const ViewTarget acting{1, 0, 1, 0};
    EXPECT_EQ(c, (UiCommands{ui::Hover{acting}, ui::OpenMenu{acting, 70, 5}}));
    ASSERT_TRUE(view.armed_pick);
    // No menu yet: stays armed.
    EXPECT_TRUE(app::panels::sync_combat_hover(s, view).empty());
    s.combat.menu = ks1::orders::Menu{
        ks1::round::Unit{ks1::round::Unit::Kind::Skyfarer, 1},
        {{'F', "Fire", ks1::orders::Op::of(ks1::orders::OpKind::Fire), std::nullopt},
         {'R', "Reload", ks1::orders::Op::of(ks1::orders::OpKind::Reload), std::nullopt}},
        0};
    GameView second = view;
    EXPECT_EQ(app::panels::sync_combat_hover(s, view),
              (UiCommands{ui::ChooseMenuEntry{1}, ui::CloseMenu{}}));
    EXPECT_FALSE(view.armed_pick);
    s.combat.menu->items.pop_back();
    EXPECT_EQ(app::panels::sync_combat_hover(s, second), UiCommands{ui::CloseMenu{}});
    // A disabled button: End turn outside the open turn sends and arms nothing.
    s.combat.turn_open = false;
    GameView third;
    third.routed_size = {320, 22};
    EXPECT_TRUE(app::combat_controls::pointer(s, third, up, 300, 5).empty());
    EXPECT_EQ(app::panels::fifth_band(-1, 0, 320), std::nullopt);
    EXPECT_EQ(app::panels::fifth_band(319, 19, 320), 4);
    EXPECT_EQ(app::panels::fifth_band(10, 20, 320), std::nullopt);
}

// Fire aims at the acting member's own target alone, grouped or not: a grouped party whose
// members have none (the nearest hostile stands two cells off) has no Fire; once the NPC menu's
// Target has made NPC 2 the actor's target, Fire opens NPC 2's menu.
TEST(CombatControls, FireWaitsForTheActorsOwnTargetInAGroupedFight) {
    kit::FightBuilder b;
    b.step_tables()
        .member({.slot = 0, .name = "Ann"})
        .member({.slot = 1, .name = "Bo"})
        .order({0, 1})
        .party(5, 6, 1)
        .view(0, 0)
        .hand(0, 2, 3, 20)  // both armed (an unarmed member takes no target)
        .hand(1, 2, 3, 20)
        .npc({.n = 1, .row = 5, .col = 20})
        .npc({.n = 2, .row = 6, .col = 8});
    ks1::GroundGame game = b.game();
    kit::open_encounter(game, kit::fight_def("ambush", ks1::round::boundary::Level{}));
    GameView view;
    view.routed_size = {320, 22};
    const app::window::PointerEvent up{app::window::PointerKind::Up};
    const auto fire_click = [&] {
        const ks1::scene::Scene s = ks1::scene::build_scene(game, ks1::scene::ScreenKind::Ground);
        EXPECT_FALSE(s.broken);
        return app::combat_controls::pointer(s, view, up, 10, 5);
    };
    EXPECT_TRUE(fire_click().empty()) << "no target: Fire is not enabled";
    // The acting member (the one the round prompts, made the leader) takes NPC 2 as its target.
    const std::uint8_t acting =
        ks1::scene::build_scene(game, ks1::scene::ScreenKind::Ground).acting;
    ks1::orders::select_member(game, acting);
    ks1::orders::set_target(game, 2);
    EXPECT_EQ(fire_click(), (UiCommands{ui::OpenMenu{ViewTarget{1, 1, 2, 0}, 10, 5}}));
    // The click arms the pick; NPC 2's menu, opened by the game, has its Attack chosen, and the
    // shot spends the actor's attack (Fire turns disabled).
    ks1::scene::Scene s = ks1::scene::build_scene(game, ks1::scene::ScreenKind::Ground);
    const UiCommands routed =
        app::panels::route_panel_pointer("Combat controls", s, view, up, 10, 5, fire_click());
    ASSERT_TRUE(view.armed_pick);
    ASSERT_EQ(routed.size(), 2u);
    const ks1::round::Unit npc2{ks1::round::Unit::Kind::Npc, 2};
    ks1::orders::run_orders(game,
                            ks1::squad::GroundCommand::aimed(ks1::squad::kCommandHover, npc2));
    ks1::orders::run_orders(game,
                            ks1::squad::GroundCommand::aimed(ks1::squad::kCommandOpenMenu, npc2));
    s = ks1::scene::build_scene(game, ks1::scene::ScreenKind::Ground);
    ASSERT_TRUE(s.combat.menu);
    for (const app::window::UiCommand& c : routed) app::layout::apply_view_message(view, c);
    EXPECT_NE(view.menu_tag, 4) << "the view shows the menu the click opened";
    const UiCommands pick = app::panels::sync_combat_hover(s, view);
    ASSERT_EQ(pick.size(), 2u);
    const auto* entry = std::get_if<ui::ChooseMenuEntry>(&pick.front());
    ASSERT_TRUE(entry);
    // The view's menu closes with the game's: the keyboard cursor answers again.
    for (const app::window::UiCommand& c : pick) app::layout::apply_view_message(view, c);
    EXPECT_EQ(view.menu_tag, 4);
    EXPECT_EQ(s.combat.menu->items[entry->entry].op.kind, ks1::orders::OpKind::Fire);
    EXPECT_FALSE(s.combat.menu->items[entry->entry].grey.has_value())
        << *s.combat.menu->items[entry->entry].grey;
    ks1::orders::run_orders(game, ks1::squad::GroundCommand::choose(entry->entry));
    s = ks1::scene::build_scene(game, ks1::scene::ScreenKind::Ground);
    EXPECT_FALSE(s.combat.menu);
    EXPECT_TRUE(fire_click().empty()) << "the shot spent the attack";
    const auto keyed = app::keyboard::cursor_keys(s, view, 'x');
    ASSERT_TRUE(keyed && keyed->size() == 1u) << "x is held back";
    const auto* cursor = std::get_if<ui::Hover>(&keyed->front());
    EXPECT_TRUE(cursor && cursor->target.kind == 0) << "x puts the cursor on a cell";
    EXPECT_TRUE(view.cursor_active);
}

TEST(Initiative, EntryWidths) {
    EXPECT_EQ(app::initiative::entry_width(320, 20), 24u);
    EXPECT_EQ(app::initiative::entry_width(320, 2), 64u);
    EXPECT_EQ(app::initiative::entry_width(26, 3), 64u);
    EXPECT_EQ(app::initiative::entry_width(320, 0), 64u);
    EXPECT_EQ(app::initiative::entry_width(126, 3), 33u);
}

TEST(KeyboardCursor, ClampsToTheVisibleWindowAndEnterWalksOnce) {
    ks1::scene::Scene s = kit::squad_fight_scene();
    GameView view;
    // Member 1 at (12, 15): the window from (0, 0) shows columns 0..11.
    auto r = app::keyboard::cursor_keys(s, view, 'X');
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (UiCommands{ui::Hover{ViewTarget{0, 0, 6, 11}}}));
    r = app::keyboard::cursor_keys(s, view, 0x14D);  // Right: stays on the last column
    EXPECT_EQ(*r, (UiCommands{ui::Hover{ViewTarget{0, 0, 6, 11}}}));
    r = app::keyboard::cursor_keys(s, view, 13);
    EXPECT_EQ(*r,
              (UiCommands{ui::Hover{ViewTarget{}}, ui::PartyOrder{0, ViewTarget{0, 0, 6, 11}}}));
    EXPECT_FALSE(app::keyboard::cursor_keys(s, view, 13));  // the second Enter goes to the game
    view.menu_tag = 1;                                      // a menu asked for, not shown yet
    EXPECT_EQ(app::keyboard::cursor_keys(s, view, 'q'), UiCommands{});
    // The fight won: the layer stays, but a step or F6 goes to the game.
    s.fight = s.combat.encounter = false;
    EXPECT_FALSE(app::keyboard::cursor_keys(s, view, 0x148));
    EXPECT_FALSE(app::keyboard::cursor_keys(s, view, 0x140));
    s.fight = s.combat.present = false;
    EXPECT_FALSE(app::keyboard::cursor_keys(s, view, 'x'));
}

// "m" with the cursor on opens the menu of what stands on the cell, as the pointer would: NPC 1's
// where it stands (its Attack and Target reached by keys alone; a kept departure from a menu of
// the bare cell), the cell's own one step off.
TEST(KeyboardCursor, MenuKeyOpensTheMenuOfWhatStandsOnTheCell) {
    kit::GroundScene g(40, 40);
    g.party(5, 5).npc(5, 7);
    ks1::scene::Scene s = g.build();
    s.fight = s.combat.present = s.combat.squad_turn = s.combat.turn_open = true;
    s.acting = 0;
    GameView view;
    ASSERT_TRUE(app::keyboard::cursor_keys(s, view, 'x'));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(app::keyboard::cursor_keys(s, view, 0x14D));
    EXPECT_EQ(app::keyboard::cursor_keys(s, view, 'm'),
              (UiCommands{ui::OpenMenu{ViewTarget{1, 1, 1, 0}, 0, 0}}));
    ASSERT_TRUE(app::keyboard::cursor_keys(s, view, 0x150));
    EXPECT_EQ(app::keyboard::cursor_keys(s, view, 'M'),
              (UiCommands{ui::OpenMenu{ViewTarget{0, 0, 6, 7}, 0, 0}}));
}

}  // namespace
