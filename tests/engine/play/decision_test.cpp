/*
 * Checks the text forms, small name helpers and copying of a raised decision. Values of the play
 * types are built by hand, passed to text_form::of and compared with exact literals, so field
 * order, spacing, quoting and number base all count. The remaining tests compare row_text,
 * kind_name and site_word with fixed results, then copy a Decision through decision_of_prompt and
 * destroy the source to see which parts the copy owns and which it shares.
 */
#include "engine/play/decision.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace engine::play;
using engine::input::Key;
using engine::input::KeyUp;
using engine::input::MouseEvent;

// Golden forms: these texts feed the decision hash, so a change breaks every stored journal.
TEST(DecisionText, FrozenForms) {
    Context c{"t", "11571", "page:0+8/12", 3, 0};
    EXPECT_EQ(text_form::of(c),
              R"(Context { program: "t", routine: "11571", table: Some("page:0+8/12"), )"
              R"(who: Some(3), depth: 0 })");
    EXPECT_EQ(text_form::of(Context{"s", "4FCB", {}, {}, 0}),
              R"(Context { program: "s", routine: "4FCB", table: None, who: None, depth: 0 })");

    EXPECT_EQ(text_form::of(std::optional<std::string>{}), "None");
    EXPECT_EQ(text_form::of(std::optional<std::string>{"exit"}), R"(Some("exit"))");

    // The label holds quotes, so the expected text must show them escaped. Key codes given in hex
    // or as characters come out in decimal: 0x150 as 336 and '+' as 43.
    List list{{{"list:11571/0", "Laser \"Mk2\"", true, 250, 4, 1, 0, {Key{0x150}}}},
              0,
              true,
              1000,
              {Key{'+'}},
              {},
              {Key{13}}};
    EXPECT_EQ(text_form::of(std::optional<List>{list}),
              R"(Some(List { rows: [Row { id: "list:11571/0", label: "Laser \"Mk2\"", )"
              R"(enabled: true, price: 250, limit: 4, qty: 1, min_qty: 0, input: [Key(336)] }], )"
              R"(current: 0, more: true, money: 1000, increase: [Key(43)], decrease: [], )"
              R"(submit: [Key(13)] }))");

    // A charset without content prints as its bare name, while Ascii prints its characters in
    // brackets. A present width prints as a pair inside Some, an absent one as None.
    TextInput digits{5, Digits{}, {Key{13}}, FieldWidth{40, {8, 8, 6}}};
    EXPECT_EQ(text_form::of(std::optional<TextInput>{digits}),
              R"(Some(TextInput { max_len: 5, charset: Digits, submit: [Key(13)], )"
              R"(width: Some((40, [8, 8, 6])) }))");
    TextInput name{16, Ascii{"ab\\"}, {}, {}};
    EXPECT_EQ(
        text_form::of(std::optional<TextInput>{name}),
        R"(Some(TextInput { max_len: 16, charset: Ascii("ab\\"), submit: [], width: None }))");
    EXPECT_EQ(text_form::of(std::optional<TextInput>{TextInput{2, UpperAscii{}, {}, {}}}),
              R"(Some(TextInput { max_len: 2, charset: UpperAscii, submit: [], width: None }))");

    // The directions go in south first and come out north first, so the text follows the names'
    // order and not the order of insertion.
    TimeInput time{65535, {{"south", 0x150}, {"north", 0x148}}};
    EXPECT_EQ(text_form::of(std::optional<TimeInput>{time}),
              R"(Some(TimeInput { max_ticks: 65535, directions: {"north": 328, "south": 336} }))");

    Movement m{{2, 3}, {{1, 3}, {2, 4}}, 6, {{"n", {-1, 0}}}, {12, 40}};
    EXPECT_EQ(text_form::of(std::optional<Movement>{m}),
              R"(Some(Movement { origin: (2, 3), cells: [(1, 3), (2, 4)], max_steps: 6, )"
              R"(directions: {"n": (-1, 0)}, bounds: (12, 40) }))");
    EXPECT_EQ(text_form::of(std::optional<Movement>{}), "None");

    // A key release prints its code directly, but a mouse event is wrapped twice, as
    // Mouse(MouseEvent { ... }), and a negative row keeps its sign.
    std::deque<InputEvent> queue = {KeyUp{13}, MouseEvent{4, 1, 10, -3}};
    EXPECT_EQ(text_form::of(queue),
              "[KeyUp(13), Mouse(MouseEvent { event: 4, buttons: 1, col: 10, row: -3 })]");
}

// A row label's columns, as the help card and an agent's description show them.
TEST(DecisionRecord, RowTextShowsColumnBreaksAsSpaces) {
    // A run of '^' counts as one break, so "Laser^^$900" gets a single space, and breaks at either
    // end vanish, as in "^Cargo^".
    for (const auto& [label, text] :
         std::vector<std::pair<std::string, std::string>>{{"Refined fuel", "Refined fuel"},
                                                          {"Party^5000$", "Party 5000$"},
                                                          {"Laser^^$900", "Laser $900"},
                                                          {"^Cargo^", "Cargo"},
                                                          {"", ""}})
        EXPECT_EQ(engine::play::row_text(label), text) << label;
}

TEST(DecisionRecord, KindNamesAndSiteWord) {
    // The position in this array is the kind's number, 0 to 8, so a reordered or inserted kind
    // shows up here as a wrong name.
    const char* names[] = {"menu", "yesno",  "list",  "text",       "number",
                           "ack",  "ground", "space", "combat.turn"};
    for (std::uint8_t k = 0; k < 9; ++k) EXPECT_EQ(kind_name(k), names[k]);
    EXPECT_EQ(site_word(Context{"t", "6923", {}, {}, 0}), "t.6923");
}

TEST(DecisionRecord, CopyOwnsItsPartsAndSharesActions) {
    auto action = std::make_shared<const std::function<std::any()>>([] { return std::any(7); });
    auto resolver = std::make_shared<const CellResolver::element_type>(
        [](std::int16_t, std::int16_t, bool) -> engine::Result<StageAction> { return nullptr; });
    auto original = std::make_unique<Decision>();
    original->options.push_back({"go", "Go", {Key{'g'}}, action, true});
    original->list = List{{{"list:x/0", "Row", true, 0, 1, 0, 0, {}}}, 0, false, 0, {}, {}, {}};
    original->cell_resolver = resolver;
    Decision copy = decision_of_prompt(*original);
    // Destroying the source first means the checks below read only what the copy itself keeps
    // alive.
    original.reset();
    ASSERT_EQ(copy.options.size(), 1u);
    EXPECT_EQ(copy.options[0].label, "Go");
    EXPECT_EQ(copy.list->rows[0].label, "Row");
    EXPECT_EQ(copy.options[0].action, action);
    EXPECT_EQ(copy.cell_resolver, resolver);
    // The two owners left are the local pointer and the copy's option; a cloned function would
    // leave this count at 1.
    EXPECT_EQ(action.use_count(), 2);
}

}  // namespace
