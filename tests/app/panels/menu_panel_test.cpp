// The action menu panel: the entries' labels with keys and reasons, the framed and wrapped
// drawing with its highlight, and the choices a click or a key makes.

#include "app/panels/menu_panel.h"

#include <gtest/gtest.h>

#include "tests/app/panels/panel_text.h"

namespace panels_menu_panel_test {

namespace {

using app::panels::GameView;
using ks1::orders::MenuItem;
using panel_text::click;
using panel_text::key_event;
using panel_text::line_at;
namespace ui = app::window::ui;

// A set grey carries the reason the entry is unavailable; leaving it out makes an ordinary entry.
MenuItem item(char key, std::string label, std::optional<std::string> grey = std::nullopt) {
    MenuItem m;
    m.key = static_cast<std::uint8_t>(key);
    m.label = std::move(label);
    m.grey = std::move(grey);
    return m;
}

// The menu's own default entry is current, counted from 0; it decides the highlight and what Enter
// picks unless the view holds a usable cursor.
ks1::scene::Scene with_menu(std::vector<MenuItem> items, std::uint64_t current = 0) {
    ks1::scene::Scene scene(ks1::scene::ScreenKind::Ground);
    ks1::orders::Menu menu;
    menu.items = std::move(items);
    menu.default_item = current;
    scene.combat.menu = std::move(menu);
    return scene;
}

// The three cover the label shapes: key in the label, a grey entry whose reason makes it wrap, and
// a key the label lacks.
const std::vector<MenuItem> kItems = {item('A', "Attack"), item('W', "Walk here", "no moves left"),
                                      item('X', "Hold")};

// The pointer call gets no canvas, so the width it wraps at has to come from routed_size; keep it
// equal to the canvas drawn on.
GameView view_of(std::uint32_t w = 176, std::uint32_t h = 94) {
    GameView view;
    view.routed_size = {w, h};
    return view;
}

// Order matters in the comparison: the choice comes first, then the close.
app::window::UiCommands chosen(std::uint8_t i) {
    return {ui::ChooseMenuEntry{i}, ui::CloseMenu{}};
}

// The mark is the index of the key's first match in the label, ignoring case: T in "Attack" gives
// 1. A key the label lacks is put in front as "X: " and marked at 0.
TEST(ActionMenuLabels, KeysAndReasons) {
    struct Case {
        MenuItem item;
        app::choices::LabelMark label;
    } cases[] = {
        {item('A', "Attack"), {"Attack", 0}},
        {item('T', "Attack"), {"Attack", 1}},
        {item('X', "Hold"), {"X: Hold", 0}},
        {item('W', "Walk here", "no moves left"), {"Walk here (no moves left)", 0}},
        {item('X', "Hold", "busy"), {"X: Hold (busy)", 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::choices::command_label(c.item), c.label) << c.item.label;
    // Six pixels a character after 6 for the border: (176 - 6) / 6 gives 28. Widths too small for
    // one character still give 1, so wrapping can't stall on an empty line.
    EXPECT_EQ(app::menu_panel::line_length(11), 1u);
    EXPECT_EQ(app::menu_panel::line_length(0), 1u);
    EXPECT_EQ(app::menu_panel::line_length(176), 28u);
    // The label is "A: Go"; at one character a line the long word is split and the space is
    // dropped.
    EXPECT_EQ(app::menu_panel::entry_lines(item('A', "Go"), 11),
              (std::vector<std::string>{"A", ":", "G", "o"}));
}

TEST(ActionMenuDraw, FrameWrappedEntriesHighlightAndMarks) {
    const auto a = panel_text::font_assets();
    // 66 pixels wide: 10 characters a line; the second entry takes three lines.
    GameView view = view_of(66, 94);
    // The view's cursor is left unset, so the highlight comes from the menu's default, entry 1.
    const auto scene = with_menu(kItems, 1);
    auto c = app::panels::new_canvas(66, 94);
    app::menu_panel::draw(a, scene, view, c);
    EXPECT_EQ(line_at(c, 3), "Attack");
    EXPECT_EQ(line_at(c, 12), "Walk here");
    EXPECT_EQ(line_at(c, 21), "(no moves");
    EXPECT_EQ(line_at(c, 30), "left)");
    EXPECT_EQ(line_at(c, 39), "X: Hold");
    // 136 is the grey text colour and 0x20 the bit added for the key letter; the next glyph, 6
    // pixels on, lacks it.
    EXPECT_EQ(panel_text::glyph_at(c, 3, 12)->colour, 136 | 0x20);  // grey, marked
    EXPECT_EQ(panel_text::glyph_at(c, 9, 12)->colour, 136);
    EXPECT_EQ(panel_text::glyph_at(c, 3, 3)->colour & 0x1F, 15);
    EXPECT_EQ(panel_text::marked(c), std::make_pair(std::string("AWX"), std::string("AWX")));
    // The frame: 4 + 9 x 5 rows tall.
    const std::uint32_t h = 4 + 45;
    EXPECT_EQ(c.at(30, 0), 15);
    EXPECT_EQ(c.at(30, h - 1), 15);
    EXPECT_EQ(c.at(30, h), 0);
    EXPECT_EQ(c.at(0, 20), 15);
    EXPECT_EQ(c.at(65, 20), 15);
    // The current entry (from row 11 to 37) is filled.
    EXPECT_EQ(c.at(1, 10), 0);
    EXPECT_EQ(c.at(1, 11), 1);
    EXPECT_EQ(c.at(1, 37), 1);
    EXPECT_EQ(c.at(1, 38), 0);
}

TEST(ActionMenuDraw, ACursorPastAShrunkMenuHighlightsTheMenusOwnEntry) {
    const auto scene = with_menu({item('A', "Attack"), item('H', "Hold")}, 1);
    GameView view = view_of();
    view.menu_cursor = 5;
    // Cursor 5 is outside the two entries, so the default, 1, is used; a cursor in range, such as
    // 0 below, wins over it.
    EXPECT_EQ(app::menu_panel::selected_entry(*scene.combat.menu, view), 1u);
    auto c = app::panels::new_canvas(176, 94);
    app::menu_panel::draw(panel_text::font_assets(), scene, view, c);
    EXPECT_EQ(c.at(1, 5), 0);
    EXPECT_EQ(c.at(1, 12), 1);
    view.menu_cursor = 0;
    EXPECT_EQ(app::menu_panel::selected_entry(*scene.combat.menu, view), 0u);
    // No menu: nothing drawn.
    auto empty = app::panels::new_canvas(176, 94);
    app::menu_panel::draw(panel_text::font_assets(),
                          ks1::scene::Scene(ks1::scene::ScreenKind::Ground), view, empty);
    EXPECT_TRUE(empty.text.shown.empty());
}

TEST(ActionMenuPointer, ClicksAndKeys) {
    const auto scene = with_menu(kItems, 2);
    GameView view = view_of(66, 94);
    using app::window::PointerButton;
    using app::window::PointerKind;
    // Rows follow the drawing at 66 pixels, so y 37 is still the second entry and 46 the third.
    // Only a primary release chooses or closes; a grey entry is chosen like the others. Key 0x141
    // must be compared whole, as its low byte alone is 'A'.
    struct Case {
        const char* what;
        app::window::PointerEvent event;
        std::int32_t y;
        app::window::UiCommands out;
    } cases[] = {
        {"the first entry", click(), 2, chosen(0)},
        {"the last line of the second", click(), 37, chosen(1)},
        {"the third", click(), 46, chosen(2)},
        {"the frame line below", click(), 48, {ui::CloseMenu{}}},
        {"above the entries", click(), 1, {ui::CloseMenu{}}},
        {"a secondary release", click(PointerButton::Right), 2, {}},
        {"a middle release", click(PointerButton::Middle), 2, {}},
        {"a press", {PointerKind::Down, PointerButton::Left, 0, 0}, 2, {}},
        {"a move", {PointerKind::Move, PointerButton::Left, 0, 0}, 2, {}},
        {"Enter", key_event(13), 0, chosen(2)},
        {"Esc", key_event(27), 0, {ui::CloseMenu{}}},
        {"a small letter of a grey entry", key_event('w'), 0, chosen(1)},
        {"a capital", key_event('X'), 0, chosen(2)},
        {"no such key", key_event('q'), 0, {}},
        {"an arrow", key_event(0x148), 0, {}},
        {"an extended key of a letter's low byte", key_event(0x141), 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::menu_panel::pointer(scene, view, c.event, 10, c.y), c.out) << c.what;
    // With no menu in the scene even a move asks to close, while a secondary release still gives
    // nothing.
    const ks1::scene::Scene none(ks1::scene::ScreenKind::Ground);
    EXPECT_EQ(
        app::menu_panel::pointer(none, view, {PointerKind::Move, PointerButton::Left, 0, 0}, 0, 0),
        app::window::UiCommands{ui::CloseMenu{}});
    EXPECT_TRUE(app::menu_panel::pointer(none, view, click(PointerButton::Right), 0, 0).empty());
}

}  // namespace

}  // namespace panels_menu_panel_test
