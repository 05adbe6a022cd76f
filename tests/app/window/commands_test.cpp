// The panels' command lists as the window host applies them: answers and tones, the game's
// command queue, hover sameness, window commands and the placing of action menus.

#include "app/window/commands.h"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "app/window/audio.h"
#include "app/window/host.h"
#include "engine/core/panic.h"
#include "tests/kit/decisions.h"
#include "tests/kit/tempdir.h"

namespace window_cmds_test {

namespace {

using app::window::UiCommand;
using app::window::UiCommands;
using engine::input::InputEvent;
using engine::input::Key;
using engine::input::KeyUp;
using engine::input::MouseEvent;
using engine::play::Decision;
namespace ui = app::window::ui;

// The kinds used here are 0 for a menu, 3 for a text prompt, 4 for a number prompt and 5 for an
// acknowledgement. Each option is a label with the key that picks it.
Decision decision(std::uint8_t kind, std::vector<std::pair<std::string, std::uint16_t>> options) {
    return kit::key_decision(kind, options);
}

// A complete press, key down and release together, which is what a panel has to send to answer a
// decision.
UiCommands press(std::uint16_t key) {
    return {ui::Input{Key{key}}, ui::Input{KeyUp{key}}};
}

std::string text_of(const std::deque<InputEvent>& events) {
    std::string out;
    for (const InputEvent& e : events) out += engine::input::to_text(e) + " ";
    return out;
}

// The settings path points into the temporary folder, so a look saved by a command stays there.
// Each test gets a fresh app.
struct Commands : ::testing::Test {
    kit::TempDir dir;
    app::window::WindowApp app;
    Commands() { app.settings_path = dir / "look.toml"; }
};

// A Choices click answers the held decision with its keys and the tone the decision asks for.
TEST_F(Commands, ChoicesClickAnswersWithItsTone) {
    struct Case {
        const char* name;
        std::optional<Decision> held;
        UiCommands click;
        std::vector<std::uint8_t> tones;
    };
    // Tone 0 is select, 1 is back and 2 is confirm. Esc goes back, an acknowledgement and the pay
    // option confirm, and text and number prompts stay silent.
    const std::vector<Case> cases = {
        {"menu, Enter", decision(0, {{"look", 'l'}}), press(13), {0}},
        {"ack, Enter", decision(5, {}), press(13), {2}},
        {"menu, Esc", decision(0, {{"look", 'l'}}), press(27), {1}},
        {"text prompt", decision(3, {}), press(13), {}},
        {"number prompt", decision(4, {}), press(27), {}},
        {"pay option", decision(0, {{"look", 'l'}, {"pay", 'p'}}), press('p'), {2}},
        {"other option", decision(0, {{"look", 'l'}, {"pay", 'p'}}), press('l'), {0}},
    };
    for (const Case& c : cases) {
        // One app serves all the cases, so the decision, its input and the tones are set anew each
        // time.
        app.ui_state.view.pending = c.held;
        app.decision_input.events.clear();
        app.menu_tones.clear();
        app::window::forward_panel_commands(app, "Choices", c.click);
        EXPECT_EQ(app.menu_tones, c.tones) << c.name;
        // Key and release both reach the decision, also for the prompts that play no tone.
        EXPECT_EQ(app.decision_input.events.size(), 2u) << c.name;
        EXPECT_FALSE(app.ui_state.view.pending) << c.name << ": the click answers the decision";
        EXPECT_TRUE(app.input.events.empty()) << c.name << ": nothing reaches the raw ring";
    }
    // A single key press of a key-driven panel gets its release added.
    app.ui_state.view.pending = decision(0, {{"look", 'l'}});
    app.decision_input.events.clear();
    app::window::forward_panel_commands(app, "Commands", {ui::Input{Key{'l'}}});
    EXPECT_EQ(text_of(app.decision_input.events), "Key(108) KeyUp(108) ");
}

// Other panels: a complete press answers (a deselection in the batch turns select into
// confirm); lone events go to the raw ring, a Mouse event with the held buttons.
TEST_F(Commands, OtherPanelsAnswerOnlyCompletePresses) {
    app.ui_state.view.pending = decision(0, {{"look", 'l'}});
    UiCommands batch = press('l');
    batch.push_back(ui::BuySelection{});
    app::window::forward_panel_commands(app, "Buy", batch);
    // Confirm for the answer; once its input has left the list, the deselection's back tone.
    EXPECT_EQ(app.menu_tones, (std::vector<std::uint8_t>{2, 1}));
    EXPECT_EQ(text_of(app.decision_input.events), "Key(108) KeyUp(108) ");

    app.menu_tones.clear();
    app.ui_state.view.pending = decision(0, {{"look", 'l'}});
    // The event below carries 0 for its buttons; the 2 in the expected text can come only from
    // here.
    app.faithful_pointer.buttons = 2;
    app::window::apply_ui_commands(
        app, {ui::Input{Key{'l'}}, ui::Input{MouseEvent{4, 0, 30, 40}}, ui::BuySelection{}});
    EXPECT_EQ(text_of(app.input.events),
              "Key(108) Mouse(MouseEvent { event: 4, buttons: 2, col: 30, row: 40 }) ");
    EXPECT_TRUE(app.ui_state.view.pending) << "no complete press: the decision stays";
    EXPECT_TRUE(app.menu_tones.empty()) << "a deselection beside input plays no tone";

    app::window::apply_ui_commands(app, {ui::BuySelection{}, ui::ChooseMenuEntry{3}});
    // The menu entry's select tone comes before the deselection's back tone, although the
    // deselection stands first in the list.
    EXPECT_EQ(app.menu_tones, (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(app.ui_commands.size(), 1u) << "the menu entry is queued for the game";
}

TEST_F(Commands, GameQueueCapEndKindAndNextCommand) {
    UiCommands many;
    // The cast wraps at 256, so command 256 selects member 0 again.
    for (int i = 0; i < 300; ++i) many.push_back(ui::SelectMember{static_cast<std::uint8_t>(i)});
    app::window::apply_ui_commands(app, many);
    // The queue holds 256 commands and the 44 beyond that are refused. Had the oldest been dropped
    // instead, the next command would select member 44 and not 0.
    EXPECT_EQ(app.ui_commands.size(), 256u);
    const std::any first = app::window::next_command(app);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(std::any_cast<ks1::squad::GroundCommand>(first),
              ks1::squad::GroundCommand::select(0));
    // An empty any means there is nothing for the game, which ends the loop. Every command queued
    // here turns into a ground command, so none of them stops it early.
    while (app::window::next_command(app).has_value()) {
    }
    EXPECT_TRUE(app.ui_commands.empty());

    // A queued kind 27 gives nothing and is consumed.
    app.ui_commands.push_back(ui::End{});
    // Empty here does not mean that the queue was empty: the entry has been taken out without
    // yielding a command.
    EXPECT_FALSE(app::window::next_command(app).has_value());
    EXPECT_TRUE(app.ui_commands.empty());

    // A list ends at its first kind 27.
    app::window::apply_ui_commands(app, {ui::EndTurn{}, ui::End{}, ui::Orders{}});
    ASSERT_EQ(app.ui_commands.size(), 1u);
    EXPECT_EQ(app.ui_commands.front(), UiCommand{ui::EndTurn{}});
    // View messages are taken by the view and never queued.
    app::window::apply_ui_commands(app, {ui::Zoom{2.0f}, ui::ScrollLog{1}, ui::SetAnchor{}});
    EXPECT_EQ(app.ui_commands.size(), 1u);
}

TEST_F(Commands, HoverIsQueuedOnlyWhenItsTargetChanges) {
    // The four values are the target's kind, its sub-kind and two numbers, whose meaning depends
    // on the kind.
    const auto hover = [](std::uint8_t kind, std::uint8_t sub, std::int16_t a, std::int16_t b) {
        return UiCommand{ui::Hover{{kind, sub, a, b}}};
    };
    struct Case {
        const char* name;
        UiCommand first, second;
        std::size_t queued;  // starting from no hover
    };
    // A cell is compared by both numbers, a unit by the low byte of the first, so 0x0203 and
    // 0x0303 are both unit 3, and an object by its sub-kind alone. Kind 4 is no target and equals
    // the starting state, so it queues nothing.
    const std::vector<Case> cases = {
        {"same cell", hover(0, 0, 5, 6), hover(0, 0, 5, 6), 1},
        {"other cell", hover(0, 0, 5, 6), hover(0, 0, 5, 7), 2},
        {"unit: high byte ignored", hover(1, 1, 0x0203, 9), hover(1, 1, 0x0303, 1), 1},
        {"unit: other number", hover(1, 1, 3, 0), hover(1, 1, 4, 0), 2},
        {"object: sub counts", hover(2, 1, 0, 0), hover(2, 2, 0, 0), 2},
        {"object: values ignored", hover(2, 1, 0, 0), hover(2, 1, 8, 8), 1},
        {"none twice", hover(4, 0, 1, 1), hover(4, 9, 2, 2), 0},
    };
    for (const Case& c : cases) {
        app.ui_commands.clear();
        // Back to no hover, so that the first command of the next case is not measured against the
        // last one.
        app.ui_state.view.hover = {};
        app::window::apply_ui_commands(app, {c.first});
        app::window::apply_ui_commands(app, {c.second});
        EXPECT_EQ(app.ui_commands.size(), c.queued) << c.name;
    }
    // A walk order clears the hover and the walk orders still queued before it is queued
    // itself; the other commands stay.
    app.ui_commands.clear();
    app::window::apply_ui_commands(app, {ui::PartyOrder{0, {0, 0, 9, 9}}});
    app::window::apply_ui_commands(app, {hover(0, 0, 1, 1), ui::SelectMember{1}});
    app::window::apply_ui_commands(app, {ui::PartyOrder{2, {2, 1, 0, 0}}});
    // By the end the walk to (9, 9) is gone, while the order aimed at an object, target kind 2,
    // survives the walk order that follows it.
    app::window::apply_ui_commands(app, {ui::PartyOrder{0, {0, 0, 2, 3}}});
    ASSERT_EQ(app.ui_commands.size(), 4u);
    EXPECT_EQ(app.ui_commands[0].index(), 1u);
    EXPECT_EQ(app.ui_commands[1].index(), 19u);
    EXPECT_EQ(app.ui_commands[2], (UiCommand{ui::PartyOrder{2, {2, 1, 0, 0}}}));
    EXPECT_EQ(app.ui_commands[3], (UiCommand{ui::PartyOrder{0, {0, 0, 2, 3}}}));
    // The view is back at kind 4, no hover, so the same cell would count as a new target the next
    // time.
    EXPECT_EQ(app.ui_state.view.hover.kind, 4);
}

TEST_F(Commands, WindowCommandsReachTheLook) {
    app::window::apply_ui_commands(app, {ui::SetLogLines{7}, ui::SetPreset{1}});
    // The number of log lines is kept in the saved look and again in the view's state, and one
    // command has to set both.
    EXPECT_EQ(app.look.layout.log_lines, 7);
    EXPECT_EQ(app.ui_state.view.log_lines, 7);
    EXPECT_EQ(app.look.layout.preset, app::LayoutPreset::Classic);
    app::window::apply_ui_commands(app, {ui::SetPreset{9}, ui::ResetLayout{}});
    EXPECT_EQ(app.look.layout.preset, app::LayoutPreset::Modern);
    // The host carries these commands out itself, so the game never sees them.
    EXPECT_TRUE(app.ui_commands.empty());
}

TEST_F(Commands, ActionMenusArePlacedByTheirPanel) {
    const auto entry = [](std::string name, app::panels::PanelPlacement placement) {
        app::panels::PanelEntry e;
        e.name = std::move(name);
        e.placement = placement;
        return e;
    };
    app.registry.entries = {
        entry("Docked", app::panels::Docked{{100, -5, 50, 50}}),
        entry("Windowed", app::panels::InWindow{7, 80, 60}),
        entry("Gone", app::panels::Hidden{}),
    };
    // The queue is cleared first, so that entry 0 is the menu just opened.
    const auto menu_at = [&](const char* panel, std::int32_t x, std::int32_t y) {
        app.ui_commands.clear();
        app::window::forward_panel_commands(app, panel, {ui::OpenMenu{{}, x, y}});
        const auto& m = std::get<ui::OpenMenu>(app.ui_commands.at(0));
        return std::pair{m.x, m.y};
    };
    // A panel in the window already gives window coordinates, so the place is passed on unchanged.
    EXPECT_EQ(menu_at("Windowed", 3, 4), std::pair(3, 4));
    EXPECT_EQ(app.menu_source_panel, "Windowed");
    EXPECT_EQ(menu_at("Gone", 3, 4), std::pair(3, 4));
    EXPECT_EQ(app.menu_source_panel, "Windowed") << "a hidden panel changes nothing";
    // A docked panel's corner, here (100, -5), is added to the place. 2147483600 + 100 does not
    // fit in 32 bits and stops at the largest value; -2147483600 - 5 still fits.
    EXPECT_EQ(menu_at("Docked", 2147483600, -2147483600), std::pair(2147483647, -2147483605));
    // A docked panel clears the remembered source, which the panel in the window had set.
    EXPECT_FALSE(app.menu_source_panel);
}

// Game commands and input from any panel but the Viewport forget the remembered pointer
// action; doing so while it is in use is a broken invariant.
TEST_F(Commands, PendingClickIsAnExclusiveCell) {
    // take() lends the cell out until its result is destroyed, here at the end of the statement,
    // so the calls that follow can take it again.
    app.ui_state.view.pending_click.take()->state = 0;
    app::window::forward_panel_commands(app, "Viewport", {ui::EndTurn{}});
    EXPECT_EQ(app.ui_state.view.pending_click.take()->state, 0);
    app::window::forward_panel_commands(app, "Party strip", {ui::Tooltip{"x"}});
    // A tooltip is not a game command, so the remembered action stays.
    EXPECT_EQ(app.ui_state.view.pending_click.take()->state, 0);
    app::window::forward_panel_commands(app, "Party strip", {ui::SelectMember{2}});
    // State 3 is the forgotten one. The same kind of game command from the Viewport left state 0
    // alone.
    EXPECT_EQ(app.ui_state.view.pending_click.take()->state, 3);
    // Kept in a variable, the cell stays lent out during the next call, which needs it too and
    // must panic.
    const auto held = app.ui_state.view.pending_click.take();
    EXPECT_THROW(app::window::forward_panel_commands(app, "Choices", press(13)), engine::Panic);
}

TEST_F(Commands, DispatchAnswersWithoutATone) {
    app.ui_state.view.pending = decision(0, {{"look", 'l'}});
    app::window::forward_dispatch_commands(app, {ui::Input{Key{'l'}}, ui::EndTurn{}});
    // The lone key is completed with its release, as for the key-driven panels, while the turn's
    // end goes to the game's queue as usual.
    EXPECT_EQ(text_of(app.decision_input.events), "Key(108) KeyUp(108) ");
    EXPECT_TRUE(app.menu_tones.empty());
    EXPECT_EQ(app.ui_commands.size(), 1u);
}

// With the game's own Sound off no tone is queued; the first skip is logged, later ones not.
TEST_F(Commands, GameSoundOffSkipsTonesAndSaysSoOnce) {
    const auto log = dir / "sound.log";
    app::window::set_sound_log_path(log);
    // The game's Sound switch is read from the scene, so there has to be one.
    app.ui_scene = ks1::scene::Scene(ks1::scene::ScreenKind::Ground);
    app.ui_scene->sound_off = true;
    app.ui_state.view.pending = decision(0, {{"look", 'l'}});
    // This tone and the next are both skipped, yet the log gets a single line.
    app::window::forward_panel_commands(app, "Choices", press(13));
    app::window::apply_ui_commands(app, {ui::ChooseMenuEntry{1}});
    EXPECT_TRUE(app.menu_tones.empty());
    EXPECT_EQ(kit::read_file(log),
              "menu tone skipped: the game's own Sound is off (DS:6D0B, Game > Sound)\n");
    // With the switch on again the same command plays its tone, so the skip follows the current
    // state and is not remembered.
    app.ui_scene->sound_off = false;
    app::window::apply_ui_commands(app, {ui::ChooseMenuEntry{1}});
    EXPECT_EQ(app.menu_tones, std::vector<std::uint8_t>{0});
}

TEST(GameCommands, QueuedKindsBecomeGroundCommands) {
    using ks1::squad::GroundCommand;
    using panels_target = app::panels::ViewTarget;
    using ks1::round::Unit;
    const panels_target cell{0, 0, 3, -4};
    // 0x105 has 5 in its low byte, the number expected in the NPC case below.
    const panels_target npc{1, 1, 0x105, 0};  // the NPC's number in the low byte
    const panels_target member{1, 0, 2, 0};
    const panels_target object{2, 7, 0, 0};
    const panels_target portrait{3, 1, 0, 0};
    const panels_target none{};
    struct Case {
        UiCommand in;
        std::optional<GroundCommand> want;
    };
    // A hover over nothing is still a command, one without a target. It differs from no command at
    // all, the last two cases, which the ground is not told about. A menu's window coordinates are
    // dropped, as the ground needs only its target.
    const Case cases[] = {
        {ui::Hover{cell}, GroundCommand::aimed(1, ks1::round::Cell{3, -4})},
        {ui::Hover{none}, GroundCommand::aimed(1, std::nullopt)},
        {ui::OpenMenu{npc, 10, 20}, GroundCommand::aimed(9, Unit{Unit::Kind::Npc, 5})},
        {ui::OpenMenu{member, 0, 0}, GroundCommand::aimed(9, Unit{Unit::Kind::Skyfarer, 2})},
        {ui::CloseMenu{}, GroundCommand::of(10)},
        {ui::SelectMember{4}, GroundCommand::select(4)},
        {ui::PartyOrder{2, object}, GroundCommand::click(2, ks1::orders::target::Object{7})},
        {ui::PartyOrder{0, portrait}, GroundCommand::click(0, ks1::orders::target::Portrait{1})},
        {ui::ChooseMenuEntry{3}, GroundCommand::choose(3)},
        {ui::EndTurn{}, GroundCommand::of(22)},
        {ui::Orders{}, GroundCommand::of(23)},
        {ui::SquadByte{1}, GroundCommand::classic(1)},
        {ui::SquadBytes{0, 1}, GroundCommand::balance(0, 1)},
        {ui::SelectUnit{1, 3}, std::nullopt},
        {ui::ScrollLog{2}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::window::ground_command_of(c.in), c.want) << int(app::window::kind_of(c.in));
}

}  // namespace

}  // namespace window_cmds_test
