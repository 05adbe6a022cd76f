// The Choices panel: its lines, rows and bottom buttons on the canvas, the row labels with
// their keys, and what clicks, wheel turns and keys send or change.

#include "app/panels/choices.h"

#include <gtest/gtest.h>

#include "tests/app/panels/panel_text.h"
#include "tests/kit/decisions.h"

namespace panels_choices_test {

namespace {

using app::choices::ChoicesState;
using app::panels::GameView;
using engine::input::Key;
using engine::play::Decision;
using panel_text::click;
using panel_text::key_event;
using panel_text::keys;
using panel_text::line_at;

// Every draw in these tests gets this one scene, so what differs between canvases comes from the
// decision, the view and the state. The restore question needs a ground screen.
const ks1::scene::Scene kGround(ks1::scene::ScreenKind::Ground);

// A menu of options answered by one key each: (label, key word).
Decision menu(const std::vector<std::pair<std::string, std::uint16_t>>& options,
              std::uint8_t kind = engine::play::kMenu) {
    std::vector<std::pair<std::string, std::uint16_t>> ids;
    // Ids are made from the position (o0, o1 and so on), so a test can name an option through
    // default_id. The labels go in afterwards, because the kit helper is given only ids and keys.
    for (std::size_t i = 0; i < options.size(); ++i)
        ids.emplace_back("o" + std::to_string(i), options[i].second);
    Decision d = kit::key_decision(kind, ids);
    for (std::size_t i = 0; i < options.size(); ++i) d.options[i].label = options[i].first;
    // Tests that need another title or other key handling replace parts of this context, since the
    // panel chooses both by it.
    d.context = {"t", "6000", std::nullopt, std::nullopt, 0};
    return d;
}

Decision numbered_menu(std::size_t n) {
    std::vector<std::pair<std::string, std::uint16_t>> options;
    // The keys run from 1 to 9 and then repeat. Item 12 has 12 % 9 = 3 and so key 4, the same as
    // item 3, which means a returned key alone does not tell the two apart.
    for (std::size_t i = 0; i < n; ++i)
        options.emplace_back("Item " + std::to_string(i), static_cast<std::uint16_t>('1' + i % 9));
    return menu(options);
}

// A list of rows "Row0".. selected by keys 'a'.., with quantities up to 2 when `quantities`.
Decision list(std::size_t rows, bool quantities) {
    // The menu's single option stays in the list decision and becomes the last bottom button,
    // Leave, which sends key 27.
    Decision d = menu({{"Leave", 27}});
    d.kind = engine::play::kList;
    engine::play::List l;
    for (std::size_t i = 0; i < rows; ++i) {
        engine::play::Row row;
        row.label = "Row" + std::to_string(i);
        row.price = 5;
        row.limit = 2;
        row.input = {Key{static_cast<std::uint16_t>('a' + i)}};
        l.rows.push_back(row);
    }
    // The increase and decrease keys are what make a quantity list: with them the bar gains - and
    // +, and a row click only selects. Without them a row click also submits.
    if (quantities) {
        l.increase = {Key{0x14D}};
        l.decrease = {Key{0x14B}};
    }
    l.submit = {Key{13}};
    l.money = 500;
    d.list = l;
    return d;
}

GameView view_of(Decision d, std::uint32_t w = 304, std::uint32_t h = 180) {
    GameView view;
    view.pending = std::move(d);
    // The pointer function gets no canvas, so the size it is given for its hit tests is this one.
    // It must equal the size of the canvas drawn, or clicks and drawing would disagree.
    view.routed_size = {w, h};
    return view;
}

// The state is passed by reference because drawing changes it: the first draw of a decision sets
// the selected row from its default.
app::panels::PanelCanvas drawn(ChoicesState& state, const GameView& view, std::uint32_t w = 304,
                               std::uint32_t h = 180) {
    auto c = app::panels::new_canvas(w, h);
    app::choices::draw(panel_text::font_assets(), state, kGround, view, c);
    return c;
}

// A menu gets the paging line and its buttons only from 13 options on, while a list shows them
// even when one page is enough.
TEST(ChoicesDraw, PagingLineAndButtonsOfMenusAndLists) {
    struct Case {
        const char* what;
        Decision d;
        std::string second, buttons;
    } cases[] = {
        {"12 options", numbered_menu(12), "", ""},
        {"13 options", numbered_menu(13), "Page 1/2", "PreviousNext"},
        {"a list that fits", list(2, false), "Page 1/1   Credits: 500", "PreviousNextOKLeave"},
        {"a quantity list", list(2, true), "Page 1/1   Credits: 500", "PreviouNext-+OKLeave"},
    };
    // Six buttons of 50 pixels hold 7 characters each.
    for (Case& c : cases) {
        ChoicesState state;
        const auto canvas = drawn(state, view_of(c.d));
        EXPECT_EQ(line_at(canvas, 3), "Choose an action") << c.what;
        EXPECT_EQ(line_at(canvas, 14), c.second) << c.what;
        EXPECT_EQ(line_at(canvas, 180 - 10), c.buttons) << c.what;
    }
}

TEST(ChoicesDraw, RowsTitlesAndTheSelectedFill) {
    ChoicesState state;
    Decision d = numbered_menu(13);
    d.title = "Pick one";
    d.default_id = "o12";
    GameView view = view_of(d);
    auto c = drawn(state, view);
    EXPECT_EQ(line_at(c, 3), "Pick one");
    // The default option sits on the second page, alone; it is selected and filled.
    EXPECT_EQ(state.selected, 12u);
    EXPECT_EQ(line_at(c, 26), "Item 0 [1]");
    // The default option is selected without turning to its page, so the first page is still
    // shown. A wheel step of -1 moves to the next page; that changes only the state, hence no keys
    // to send.
    EXPECT_TRUE(app::choices::pointer(
                    state, view,
                    {app::window::PointerKind::Wheel, app::window::PointerButton::Left, 0, -1}, 0,
                    0)
                    .empty());
    c = drawn(state, view);
    EXPECT_EQ(line_at(c, 14), "Page 2/2");
    EXPECT_EQ(line_at(c, 26), "Item 12 [4]");
    // The first row begins at y 24 and its text at 26, so this pixel lies above the letters and
    // shows the fill itself.
    EXPECT_EQ(c.at(1, 25), 1);
    // A quantity list row shows price and quantity.
    ChoicesState other;
    c = drawn(other, view_of(list(1, true)));
    EXPECT_EQ(line_at(c, 26), "Row0  5 Cr  Qty 0");
    // The restore question of the ground screen.
    ChoicesState restore;
    Decision ack = menu({{"A:", 'a'}}, engine::play::kAck);
    // The decision has no title of its own, yet this routine gives the restore question instead of
    // the usual "Choose an action".
    ack.context.routine = "restore";
    c = drawn(restore, view_of(ack));
    EXPECT_EQ(line_at(c, 3), "Select drive to restore from:");
}

TEST(ChoicesDraw, NothingWithoutADecisionAndOneRowOnAShortCanvas) {
    ChoicesState state;
    GameView none;
    none.routed_size = {304, 180};
    EXPECT_TRUE(drawn(state, none).text.shown.empty());
    EXPECT_TRUE(app::choices::pointer(state, none, click(), 10, 30).empty());
    EXPECT_TRUE(app::choices::pointer(state, none, key_event(13), 0, 0).empty());
    // A height of 20 ends above y 24, where the rows start, and 40 less the 12 pixel bar leaves
    // only 4 pixels for them. Both still answer 1, so a page is not left without rows.
    EXPECT_EQ(app::choices::rows_per_page(numbered_menu(3), 20), 1u);
    EXPECT_EQ(app::choices::rows_per_page(list(3, false), 40), 1u);
    // Without a bar 180 - 24 = 156 pixels hold 13 rows of 12. The thirteenth option brings the
    // bar, and 156 - 12 = 144 pixels hold 12.
    EXPECT_EQ(app::choices::rows_per_page(numbered_menu(12), 180), 13u);
    EXPECT_EQ(app::choices::rows_per_page(numbered_menu(13), 180), 12u);
}

// The mark is the index of the highlighted letter in the label: Move with key v gives 2. F3
// borrows the label's first letter unless another option uses it or the decision is of the ground
// kind; then the key is named in brackets. A key without a name leaves the label bare.
TEST(ChoicesLabels, HotLettersAndNamedKeys) {
    struct Case {
        const char* what;
        Decision d;
        std::size_t row;
        app::choices::LabelMark label;
    } cases[] = {
        {"F3 with a free S", menu({{"Scan", 0x13D}, {"Move", 'm'}}), 0, {"Scan", 0}},
        {"F3 with S taken", menu({{"Scan", 0x13D}, {"Save", 's'}}), 0, {"Scan [F3]", std::nullopt}},
        {"F3 in a list-less ground decision",
         menu({{"Scan", 0x13D}}, engine::play::kGround),
         0,
         {"Scan [F3]", std::nullopt}},
        {"Enter", menu({{"Go on", 13}}), 0, {"Go on [Enter]", std::nullopt}},
        {"its own letter", menu({{"Move", 'v'}}), 0, {"Move", 2}},
        {"an unnamed key", menu({{"Odd", 0x1FF}}), 0, {"Odd", std::nullopt}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::choices::menu_row_label(c.d, c.row), c.label) << c.what;
}

TEST(ChoicesLabels, MarksOnTheCanvasAndLetterOptions) {
    ChoicesState state;
    const Decision d = menu({{"Scan", 0x13D}, {"Go on", 13}, {"Move", 'm'}});
    const auto c = drawn(state, view_of(d));
    EXPECT_EQ(panel_text::marked(c), std::make_pair(std::string("SM"), std::string("SM")));
    EXPECT_EQ(line_at(c, 38), "Go on [Enter]");
    EXPECT_EQ(app::choices::letter_option(d, 's'), 0u);
    EXPECT_EQ(app::choices::letter_option(d, 'M'), 2u);
    // Go on is answered by Enter and shows that name, so its first letter is no shortcut.
    EXPECT_EQ(app::choices::letter_option(d, 'g'), std::nullopt);
    // The whole key word is compared, not its low byte; otherwise this value would pass for s.
    EXPECT_EQ(app::choices::letter_option(d, 's' + 0x100), std::nullopt);
    GameView view = view_of(d);
    // Typing the borrowed letter sends the option's own key, F3, because the game does not know
    // the letter.
    EXPECT_EQ(app::choices::pointer(state, view, key_event('s'), 0, 0), keys({0x13D}));
    EXPECT_TRUE(app::choices::pointer(state, view, key_event('g'), 0, 0).empty());
}

TEST(ChoicesKeys, ArrowsSkipDisabledRowsAndEnterActivates) {
    Decision d = numbered_menu(4);
    d.options[1].enabled = false;
    GameView view = view_of(d);
    ChoicesState state;
    // Down from row 0 passes the disabled row 1 and lands on 2. Below, up returns to 0 the same
    // way, and a further step back wraps to the last row, 3.
    EXPECT_TRUE(app::choices::pointer(state, view, key_event(0x150), 0, 0).empty());
    EXPECT_EQ(state.selected, 2u);
    app::choices::pointer(state, view, key_event(0x148), 0, 0);
    EXPECT_EQ(state.selected, 0u);
    app::choices::pointer(state, view, key_event(0x14B), 0, 0);
    EXPECT_EQ(state.selected, 3u);
    EXPECT_EQ(app::choices::pointer(state, view, key_event(13), 0, 0), keys({'4'}));
    // All disabled: n steps come back where they started.
    ChoicesState none;
    GameView off = view_of(
        kit::key_decision(engine::play::kMenu, {{"a", 'a'}, {"b", 'b'}, {"c", 'c'}}, false));
    // Starting on b makes the round trip visible: down tries rows 2, 0 and 1 and ends on 1, which
    // a fresh selection of 0 could not be mistaken for.
    off.pending->default_id = "b";
    app::choices::pointer(none, off, key_event(0x150), 0, 0);
    EXPECT_EQ(none.selected, 1u);
    EXPECT_TRUE(app::choices::pointer(none, off, key_event(13), 0, 0).empty());
}

TEST(ChoicesKeys, SpaceHintDecisionsPassTheGameKeys) {
    Decision d = numbered_menu(3);
    d.context = {"s", "9FDB", std::nullopt, std::nullopt, 0};
    GameView view = view_of(d);
    ChoicesState state;
    EXPECT_EQ(line_at(drawn(state, view), 14), "PgUp/PgDn Space: use");
    // The letters are written as int so that all elements of the braced list have one type, which
    // the range-for needs to deduce it.
    for (const std::uint16_t k : {0x148, 0x14B, 0x14D, 0x150, 13, int{'t'}, int{'F'}})
        EXPECT_EQ(app::choices::pointer(state, view, key_event(k), 0, 0), keys({k})) << k;
    EXPECT_EQ(state.selected, 0u);
    EXPECT_TRUE(app::choices::pointer(state, view, key_event(0x151), 0, 0).empty());
    EXPECT_EQ(state.selected, 1u);
    // From row 1 the first step goes to 0 and the second wraps to 2, whose key 3 the space bar
    // then sends.
    app::choices::pointer(state, view, key_event(0x149), 0, 0);
    app::choices::pointer(state, view, key_event(0x149), 0, 0);
    EXPECT_EQ(state.selected, 2u);
    EXPECT_EQ(app::choices::pointer(state, view, key_event(' '), 0, 0), keys({'3'}));
    // Elsewhere the arrows move the selection.
    view.pending->context.routine = "4FCB";
    // The new routine makes this another decision, so the selection goes back from 2 to 0 before
    // the arrow moves it to 1.
    app::choices::pointer(state, view, key_event(0x150), 0, 0);
    EXPECT_EQ(state.selected, 1u);
}

TEST(ChoicesQuantities, RowClicksSelectAndPlusStopsAtTheLimit) {
    GameView view = view_of(list(3, true));
    ChoicesState state;
    EXPECT_TRUE(app::choices::pointer(state, view, click(), 10, 24 + 12 * 2 + 3).empty());
    EXPECT_EQ(state.selected, 2u);
    // The row's own key goes first, so that the game is on that row when the increase key arrives.
    EXPECT_EQ(app::choices::pointer(state, view, key_event('+'), 0, 0), keys({'c', 0x14D}));
    EXPECT_TRUE(app::choices::pointer(state, view, key_event('-'), 0, 0).empty());  // qty 0
    view.pending->list->rows[2].qty = 2;  // at the limit: a new identity, the current row again
    ChoicesState at_limit;
    at_limit.selected = 2;
    at_limit.key = "";
    // A state new to this decision starts on the list's current row, so row 2 has to be clicked
    // again before its limit can be tested.
    app::choices::pointer(at_limit, view, click(), 10, 24 + 12 * 2 + 3);
    EXPECT_TRUE(app::choices::pointer(at_limit, view, key_event('+'), 0, 0).empty());
    EXPECT_EQ(app::choices::pointer(at_limit, view, key_event(0x14A), 0, 0), keys({'c', 0x14B}));
    auto c = drawn(at_limit, view);
    // Buttons of 304 / 6: "+" (the fourth) dim, "-" bright.
    EXPECT_EQ(panel_text::glyph_at(c, 3 * 50 + 3, 170)->colour, 136);
    EXPECT_EQ(panel_text::glyph_at(c, 2 * 50 + 3, 170)->colour, 15);
    // The "+" button, OK and the option button.
    EXPECT_TRUE(app::choices::pointer(at_limit, view, click(), 3 * 50 + 5, 175).empty());
    EXPECT_EQ(app::choices::pointer(at_limit, view, click(), 4 * 50 + 5, 175), keys({'c', 13}));
    // OK sends the selected row's key before the submit key, but an option button sends its own
    // key alone.
    EXPECT_EQ(app::choices::pointer(at_limit, view, click(), 5 * 50 + 5, 175), keys({27}));
    EXPECT_EQ(app::choices::pointer(at_limit, view, key_event(13), 0, 0), keys({'c', 13}));
}

TEST(ChoicesPointer, MenuRowsPlainListRowsAndOtherButtons) {
    GameView view = view_of(numbered_menu(13));
    ChoicesState state;
    EXPECT_EQ(app::choices::pointer(state, view, click(), 10, 24 + 12 * 4 + 1), keys({'5'}));
    EXPECT_TRUE(app::choices::pointer(state, view, click(app::window::PointerButton::Right), 10,
                                      24 + 12 * 4 + 1)
                    .empty());
    EXPECT_TRUE(app::choices::pointer(state, view, click(), 10, 20).empty());
    // Columns run from 0 to 303, so x 304 is the first one outside the panel.
    EXPECT_TRUE(app::choices::pointer(state, view, click(), 304, 30).empty());
    // Next, then the only row of page 2; Previous back.
    EXPECT_TRUE(app::choices::pointer(state, view, click(), 152 + 5, 175).empty());
    EXPECT_EQ(state.page, 1u);
    // Next on the last page stays there instead of wrapping, unlike the row selection.
    app::choices::pointer(state, view, click(), 152 + 5, 175);
    EXPECT_EQ(state.page, 1u);
    EXPECT_EQ(app::choices::pointer(state, view, click(), 10, 26), keys({'4'}));
    // Page 2 holds one row, at y 24 to 35; y 40 falls in the empty place below it.
    EXPECT_TRUE(app::choices::pointer(state, view, click(), 10, 40).empty());
    app::choices::pointer(state, view, click(), 5, 175);
    EXPECT_EQ(state.page, 0u);
    // A list without quantities: a row click sends its keys and the submit keys.
    GameView plain = view_of(list(3, false));
    ChoicesState other;
    EXPECT_EQ(app::choices::pointer(other, plain, click(), 10, 24 + 12 + 1), keys({'b', 13}));
    plain.pending->list->rows[0].enabled = false;
    EXPECT_TRUE(app::choices::pointer(other, plain, click(), 10, 25).empty());
}

TEST(ChoicesButtons, GeometryOfTheBar) {
    const auto buttons = app::choices::bottom_buttons(list(1, true), 300, 100);
    ASSERT_EQ(buttons.size(), 6u);
    for (std::size_t b = 0; b < buttons.size(); ++b)
        EXPECT_EQ(buttons[b].rect,
                  (app::panels::PanelRect{static_cast<std::int32_t>(50 * b), 88, 50, 12}));
    Decision no_submit = list(1, false);
    // A list without submit keys keeps its OK button, disabled, so the other buttons do not change
    // places.
    no_submit.list->submit.clear();
    no_submit.options[0].enabled = false;
    const auto off = app::choices::bottom_buttons(no_submit, 40, 5);
    ASSERT_EQ(off.size(), 4u);
    EXPECT_FALSE(off[2].enabled);
    EXPECT_FALSE(off[3].enabled);
    // Four buttons share 40 pixels, 10 each, so the last starts at 30. The bar is taller than the
    // height of 5, and its top is held at 0 instead of going to -7.
    EXPECT_EQ(off[3].rect, (app::panels::PanelRect{30, 0, 10, 12}));
    EXPECT_TRUE(app::choices::bottom_buttons(numbered_menu(12), 300, 100).empty());
}

TEST(ChoicesState, IdentityResetsPageAndSelection) {
    ChoicesState state;
    Decision d = list(20, false);
    d.list->current = 4;
    app::choices::sync_state(state, d);
    EXPECT_EQ(state.selected, 4u);
    state.page = 1;
    state.selected = 7;
    // Syncing the same decision again must leave page and selection alone, or the user's paging
    // would be lost at the next call.
    app::choices::sync_state(state, d);
    EXPECT_EQ(std::make_pair(state.page, state.selected),
              std::make_pair(std::size_t{1}, std::size_t{7}));
    d.options[0].label = "Go";
    app::choices::sync_state(state, d);
    EXPECT_EQ(std::make_pair(state.page, state.selected),
              std::make_pair(std::size_t{0}, std::size_t{4}));
    // The money is part of the identity too, so a purchase that changes it also returns the list
    // to its first page.
    d.list->money = 1;
    state.page = 1;
    app::choices::sync_state(state, d);
    EXPECT_EQ(state.page, 0u);
}

}  // namespace

}  // namespace panels_choices_test
