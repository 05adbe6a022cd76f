/*
 * Checks how menu commands read and change a Look, the value that holds the display settings. Most
 * tests start from a default Look, ask setting_active whether the command is shown as checked, run
 * apply_setting and ask again, which holds the two functions to one idea of what is set. Commands
 * such as Quit or GameKey must leave the Look alone and stay unchecked. The last test needs no
 * Look and compares pairs of commands with setting_eq.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/look/look.h"
#include "app/look/menu_command.h"
#include "tests/kit/looks.h"

namespace {

using app::Look;
using app::MenuCommand;
using C = app::MenuCommand;
namespace look = app::look;

// Wraps a single command type in a MenuCommand, so that a case table can mix commands of different
// kinds under one type.
MenuCommand cmd(auto variant) {
    return MenuCommand{std::move(variant)};
}

TEST(LookMenu, ToggleMinimapTwiceWithoutAnEntry) {
    Look look;
    const MenuCommand toggle = cmd(C::ToggleMinimap{});
    // A default Look has no Minimap entry, yet the panel counts as shown, so the first toggle has
    // to create the entry as hidden. The at() calls below throw if it is absent, where operator[]
    // would quietly add one.
    EXPECT_TRUE(look::setting_active(toggle, look));
    look::apply_setting(toggle, look);
    EXPECT_EQ(look.layout.components.at("Minimap").host, app::PanelHost::Hidden);
    EXPECT_FALSE(look::setting_active(toggle, look));
    look::apply_setting(toggle, look);
    EXPECT_EQ(look.layout.components.at("Minimap").host, app::PanelHost::Docked);
    EXPECT_TRUE(look::setting_active(toggle, look));
    // Any host but hidden counts as shown and toggles to hidden.
    look.layout.components["Minimap"].host = app::PanelHost::Window;
    EXPECT_TRUE(look::setting_active(toggle, look));
    look::apply_setting(toggle, look);
    EXPECT_EQ(look.layout.components.at("Minimap").host, app::PanelHost::Hidden);
}

TEST(LookMenu, LogLinesAreKeptWithinTwoToTwenty) {
    struct Case {
        std::uint8_t carried, stored;
    };
    // Out-of-range values are clamped and not refused: 1 is stored as 2, and 25 as 20. The cases
    // include 0 and 255, the ends of uint8_t.
    for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{7, 7}, Case{20, 20}, Case{25, 20},
                         Case{255, 20}}) {
        Look look;
        look::apply_setting(cmd(C::SetLogLines{c.carried}), look);
        // The cast makes a failure print a number, since a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(look.layout.log_lines, c.stored) << int(c.carried);
        // Checked when applying it changes nothing: 1 is checked at 2 lines.
        EXPECT_TRUE(look::setting_active(cmd(C::SetLogLines{c.carried}), look));
        EXPECT_EQ(look::setting_active(cmd(C::SetLogLines{5}), look), c.stored == 5);
    }
}

TEST(LookMenu, TextColourFollowsTheClassicPreset) {
    struct Case {
        app::TextColour stored;
        app::LayoutPreset preset;
        bool high_contrast_checked, original_checked;
    };
    using app::LayoutPreset;
    using app::TextColour;
    // Under the Classic preset the stored colour has no say: Original is checked and HighContrast
    // is not, even when HighContrast is stored. Under Modern the stored colour is the checked one.
    const std::vector<Case> cases = {
        {TextColour::HighContrast, LayoutPreset::Modern, true, false},
        {TextColour::HighContrast, LayoutPreset::Classic, false, true},
        {TextColour::Original, LayoutPreset::Modern, false, true},
        {TextColour::Original, LayoutPreset::Classic, false, true},
    };
    for (const Case& c : cases) {
        Look look;
        look.text_colour = c.stored;
        look.layout.preset = c.preset;
        EXPECT_EQ(look::setting_active(cmd(C::SetTextColour{TextColour::HighContrast}), look),
                  c.high_contrast_checked);
        EXPECT_EQ(look::setting_active(cmd(C::SetTextColour{TextColour::Original}), look),
                  c.original_checked);
    }
    Look look;
    look::apply_setting(cmd(C::SetTextColour{TextColour::Original}), look);
    EXPECT_EQ(look.text_colour, TextColour::Original);
}

TEST(LookMenu, ComponentHostCreatesTheEntry) {
    Look look;
    const MenuCommand docked = cmd(C::SetComponentHost{"Combat log", app::PanelHost::Docked});
    const MenuCommand window = cmd(C::SetComponentHost{"Combat log", app::PanelHost::Window});
    EXPECT_TRUE(look::setting_active(docked, look));  // no entry counts as docked
    EXPECT_FALSE(look::setting_active(window, look));
    look.layout.components["Side panel"].size = std::pair{10u, 20u};
    look::apply_setting(window, look);
    // Compares the whole entry, so a newly created one must hold nothing beyond what
    // kit::component gives for a bare host.
    EXPECT_EQ(look.layout.components.at("Combat log"), kit::component(app::PanelHost::Window));
    EXPECT_FALSE(look::setting_active(docked, look));
    EXPECT_TRUE(look::setting_active(window, look));
    // The other entries and the entry's geometry stay.
    look.layout.components["Combat log"].window_pos = std::pair{5, 6};
    // The entry exists by now and must change its host in place; building a fresh entry would lose
    // the window position set above.
    look::apply_setting(docked, look);
    EXPECT_EQ(look.layout.components.at("Combat log").window_pos, (std::pair{5, 6}));
    EXPECT_EQ(look.layout.components.at("Side panel").size, (std::pair{10u, 20u}));
}

TEST(LookMenu, ChoicesAreCheckedWhenTheyChangeNothing) {
    struct Case {
        MenuCommand command;
        std::function<bool(const Look&)> applied;
    };
    using namespace app;
    // Each value must differ from the one in a default Look, or the first check in the loop, that
    // the command is unchecked, would fail. New cases need such a value too.
    const std::vector<Case> cases = {
        {cmd(C::SetScale{Scale::Fill}), [](const Look& l) { return l.scale == Scale::Fill; }},
        {cmd(C::SetShape{Shape::Square}), [](const Look& l) { return l.shape == Shape::Square; }},
        {cmd(C::SetFilter{Filter::Soft}), [](const Look& l) { return l.filter == Filter::Soft; }},
        {cmd(C::SetScreen{Screen::Scanlines}),
         [](const Look& l) { return l.screen == Screen::Scanlines; }},
        {cmd(C::SetPalette{Palette::Green}),
         [](const Look& l) { return l.palette == Palette::Green; }},
        {cmd(C::SetBackground{Background::Custom}),
         [](const Look& l) { return l.background == Background::Custom; }},
        {cmd(C::SetLayoutPreset{LayoutPreset::Classic}),
         [](const Look& l) { return l.layout.preset == LayoutPreset::Classic; }},
        {cmd(C::FullscreenOn{}), [](const Look& l) { return l.fullscreen; }},
    };
    for (const Case& c : cases) {
        Look look;
        EXPECT_FALSE(look::setting_active(c.command, look)) << c.command.value.index();
        look::apply_setting(c.command, look);
        EXPECT_TRUE(c.applied(look)) << c.command.value.index();
        EXPECT_TRUE(look::setting_active(c.command, look)) << c.command.value.index();
        // Applying a choice again must change nothing, unlike a toggle. Comparing the whole Look
        // also catches a second run that disturbs some other field.
        const Look before = look;
        look::apply_setting(c.command, look);
        EXPECT_TRUE(look == before);
    }
    // FullscreenOff is already checked in a default Look, so it cannot go in the table and is
    // tested from the opposite state.
    Look look;
    EXPECT_TRUE(look::setting_active(cmd(C::FullscreenOff{}), look));
    look::apply_setting(cmd(C::FullscreenOn{}), look);
    EXPECT_FALSE(look::setting_active(cmd(C::FullscreenOff{}), look));
    look::apply_setting(cmd(C::FullscreenOff{}), look);
    EXPECT_FALSE(look.fullscreen);
}

TEST(LookMenu, TogglesInvertTheirFieldAndShowIt) {
    struct Case {
        MenuCommand command;
        bool Look::*field;
    };
    const std::vector<Case> cases = {
        {cmd(C::ToggleBold{}), &Look::bold},
        {cmd(C::ToggleClassicCombat{}), &Look::classic_combat},
        {cmd(C::ToggleDisableUnusedSkills{}), &Look::disable_unused_skills},
        {cmd(C::ToggleGrenadeRange{}), &Look::grenade_range},
        {cmd(C::ToggleNpcSelectiveAutofire{}), &Look::npc_selective_autofire},
    };
    for (const Case& c : cases) {
        Look look;
        const Look before = look;
        // Two rounds bring the field back to where it began: grenade_range goes from true to false
        // to true, bold from false to true to false. The final comparison of the whole Look then
        // shows that no other field was left changed.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(look::setting_active(c.command, look), look.*c.field);
            look::apply_setting(c.command, look);
            EXPECT_EQ(look.*c.field, i == 0 ? !(before.*c.field) : before.*c.field);
        }
        EXPECT_TRUE(look == before) << c.command.value.index();
    }
}

TEST(LookMenu, FontsAreCheckedByKindFaceAndPathByteForByte) {
    using app::SavedFont;
    Look look;
    look::apply_setting(cmd(C::SetFont{SavedFont{SavedFont::File{"fonts/a.ttf"}}}), look);
    EXPECT_EQ(look.font, (SavedFont{SavedFont::File{"fonts/a.ttf"}}));
    struct Case {
        SavedFont font;
        bool checked;
    };
    // Paths are compared as plain bytes, without folding case or tidying separators, so
    // fonts/A.ttf and fonts//a.ttf count as other fonts even where a file system would open the
    // same file.
    const std::vector<Case> cases = {
        {SavedFont{SavedFont::File{"fonts/a.ttf"}}, true},
        {SavedFont{SavedFont::File{"fonts/A.ttf"}}, false},
        {SavedFont{SavedFont::File{"fonts//a.ttf"}}, false},
        {SavedFont{SavedFont::File{"fonts/b.ttf"}}, false},
        {SavedFont{SavedFont::Builtin{0}}, false},
        {SavedFont{SavedFont::Original{}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(look::setting_active(cmd(C::SetFont{c.font}), look), c.checked);
    }
    look.font.value = SavedFont::Builtin{1};
    EXPECT_TRUE(look::setting_active(cmd(C::SetFont{SavedFont{SavedFont::Builtin{1}}}), look));
    EXPECT_FALSE(look::setting_active(cmd(C::SetFont{SavedFont{SavedFont::Builtin{2}}}), look));
}

TEST(LookMenu, ResetLayoutAndWindowCommands) {
    // The layout starts off its defaults so that both halves of the test can fail: the reset has
    // something to undo, and a window command that cleared the layout would be noticed.
    Look look;
    look.layout.preset = app::LayoutPreset::Classic;
    look.layout.log_lines = 9;
    look.layout.components["Minimap"].host = app::PanelHost::Hidden;
    Look reset = look;
    look::apply_setting(cmd(C::ResetLayout{}), reset);
    EXPECT_EQ(reset.layout, app::LayoutSettings{});
    // ResetLayout is an action and not a choice, so it has no check mark, even right after a
    // reset, when applying it would change nothing.
    EXPECT_FALSE(look::setting_active(cmd(C::ResetLayout{}), reset));

    const std::vector<MenuCommand> window_commands = {
        cmd(C::Quit{}),       cmd(C::TestingScenario{"scenarios/a.toml"}),
        cmd(C::Follow{}),     cmd(C::ToggleInitiativePanel{}),
        cmd(C::GameKey{67}),  cmd(C::OvrelPage{}),
        cmd(C::OvrelPage{2}),
    };
    for (const MenuCommand& c : window_commands) {
        Look copy = look;
        look::apply_setting(c, copy);
        EXPECT_TRUE(copy == look) << c.value.index();
        EXPECT_FALSE(look::setting_active(c, look)) << c.value.index();
    }
}

TEST(LookMenu, CommandsAreEqualByVariantAndPayload) {
    using app::PanelHost;
    using app::SavedFont;
    struct Case {
        MenuCommand a, b;
        bool equal;
    };
    // Two commands are equal when both the variant alternative and its payload match. OvrelPage{}
    // differs from OvrelPage{0}, so a left-out number is not the same as zero. Component names are
    // case-sensitive. Scenario paths treat a doubled separator as one, although the font test
    // above keeps such paths apart.
    const std::vector<Case> cases = {
        {cmd(C::SetScale{app::Scale::Fill}), cmd(C::SetScale{app::Scale::Fill}), true},
        {cmd(C::SetScale{app::Scale::Fill}), cmd(C::SetScale{app::Scale::Integer}), false},
        {cmd(C::SetShape{app::Shape::Classic}), cmd(C::SetScale{app::Scale::Integer}), false},
        {cmd(C::SetLogLines{3}), cmd(C::SetLogLines{3}), true},
        {cmd(C::SetLogLines{3}), cmd(C::SetLogLines{4}), false},
        {cmd(C::GameKey{64}), cmd(C::GameKey{64}), true},
        {cmd(C::GameKey{64}), cmd(C::GameKey{67}), false},
        {cmd(C::SetFont{SavedFont{SavedFont::File{"a.ttf"}}}),
         cmd(C::SetFont{SavedFont{SavedFont::File{"a.ttf"}}}), true},
        {cmd(C::SetFont{SavedFont{SavedFont::File{"a.ttf"}}}),
         cmd(C::SetFont{SavedFont{SavedFont::File{"A.ttf"}}}), false},
        {cmd(C::SetFont{SavedFont{SavedFont::Builtin{1}}}),
         cmd(C::SetFont{SavedFont{SavedFont::Builtin{2}}}), false},
        {cmd(C::SetComponentHost{"Minimap", PanelHost::Hidden}),
         cmd(C::SetComponentHost{"Minimap", PanelHost::Hidden}), true},
        {cmd(C::SetComponentHost{"Minimap", PanelHost::Hidden}),
         cmd(C::SetComponentHost{"minimap", PanelHost::Hidden}), false},
        {cmd(C::SetComponentHost{"Minimap", PanelHost::Hidden}),
         cmd(C::SetComponentHost{"Minimap", PanelHost::Docked}), false},
        {cmd(C::TestingScenario{"scenarios//a.toml"}), cmd(C::TestingScenario{"scenarios/a.toml"}),
         true},
        {cmd(C::TestingScenario{"scenarios/a.toml"}), cmd(C::TestingScenario{"scenarios/b.toml"}),
         false},
        {cmd(C::OvrelPage{}), cmd(C::OvrelPage{}), true},
        {cmd(C::OvrelPage{}), cmd(C::OvrelPage{0}), false},
        {cmd(C::OvrelPage{2}), cmd(C::OvrelPage{2}), true},
        {cmd(C::Quit{}), cmd(C::Quit{}), true},
        {cmd(C::Quit{}), cmd(C::Follow{}), false},
        {cmd(C::ToggleMinimap{}), cmd(C::ToggleMinimap{}), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(look::setting_eq(c.a, c.b), c.equal)
            << c.a.value.index() << " " << c.b.value.index();
        EXPECT_EQ(look::setting_eq(c.b, c.a), c.equal);
    }
}

}  // namespace
