// Answering decisions with the pointer: key releases, option commands, label normalization and
// the rows' places on the screen, published or guessed from the drawn glyphs.

#include "app/mouse/decision.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/kit/decisions.h"
#include "tests/kit/text_cells.h"

namespace {

namespace ui = app::window::ui;
using app::decision::RowBox;
using app::window::UiCommand;
using app::window::UiCommands;
using engine::input::InputEvent;
using engine::input::Key;
using engine::input::KeyUp;
using engine::input::MouseEvent;
using engine::textlog::TextRun;

// A line of text on the screen, 8 pixels a character.
void draw(std::vector<TextRun>& screen, const char* text, std::int64_t x, std::int64_t y) {
    // Cells are appended, one per character, so several calls build up one screen and a test can
    // address a glyph by its position in the vector.
    for (TextRun& cell : kit::text_cells(text, {.x = x, .y = y})) screen.push_back(cell);
}

// Spells a box as index@x,y widthxheight and ends each with a space, so the expected strings end
// in one too. An empty string means that no row got a place.
std::string boxes(const std::vector<RowBox>& found) {
    std::string out;
    for (const RowBox& b : found)
        out += std::to_string(b.index) + "@" + std::to_string(b.x) + "," + std::to_string(b.y) +
               " " + std::to_string(b.width) + "x" + std::to_string(b.height) + " ";
    return out;
}

// The id doubles as the label, so the text a test draws is matched against the option's id.
// Program "t" matters to the ground pad test, and together with the site it forms the name in the
// stderr notice, such as t.notice-site-1.
engine::play::Decision menu(const std::vector<std::pair<std::string, std::uint16_t>>& options,
                            std::string site, std::uint8_t kind = engine::play::kMenu) {
    engine::play::Decision d = kit::key_decision(kind, options);
    for (auto& o : d.options) o.label = o.id;
    d.context.program = "t";
    d.context.routine = std::move(site);
    return d;
}

engine::play::Row row(std::string label) {
    engine::play::Row r;
    r.label = std::move(label);
    return r;
}

// Wraps raw events as commands, so that an expected key list compares directly with the UiCommands
// the functions return.
UiCommands inputs(std::vector<InputEvent> events) {
    UiCommands out;
    for (const InputEvent& e : events) out.push_back(ui::Input{e});
    return out;
}

TEST(WithKeyReleases, Table) {
    // A release is added only when the very next event is not already that key's own: 65, 66, up
    // 66 gains an up 65 before the 66 and nothing after it. A stray release and a mouse event pass
    // through unchanged.
    const std::vector<std::pair<std::vector<InputEvent>, std::vector<InputEvent>>> cases = {
        {{Key{13}}, {Key{13}, KeyUp{13}}},
        {{Key{13}, KeyUp{13}}, {Key{13}, KeyUp{13}}},
        {{Key{65}, Key{66}, KeyUp{66}}, {Key{65}, KeyUp{65}, Key{66}, KeyUp{66}}},
        {{Key{65}, KeyUp{66}}, {Key{65}, KeyUp{65}, KeyUp{66}}},
        {{MouseEvent{4, 0, 10, 20}}, {MouseEvent{4, 0, 10, 20}}},
        {{}, {}},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(app::decision::with_key_releases(in), inputs(want)) << in.size();
}

TEST(RowEvents, KeysOrTheOneCommandOfAStageAction) {
    engine::play::Decision d = menu({{"look", 'l'}, {"fire", 'f'}, {"wait", 'w'}}, "5A10");
    EXPECT_EQ(app::decision::row_events(d, 0), inputs({Key{'l'}, KeyUp{'l'}}));
    // Index 3 is one past the last of the three options and yields nothing, the same answer as for
    // a disabled option.
    EXPECT_TRUE(app::decision::row_events(d, 3).empty());
    d.options[0].enabled = false;
    EXPECT_TRUE(app::decision::row_events(d, 0).empty());
    // Counts the calls, because an action may have effects: asking for the row's events has to run
    // it exactly once.
    int runs = 0;
    d.options[1].action = std::make_shared<const std::function<std::any()>>([&runs] {
        ++runs;
        return std::any(UiCommand{ui::EndTurn{}});
    });
    // An int in the std::any is not a UiCommand, so row 2 has to come out empty rather than throw
    // or fall back to its key 'w'.
    d.options[2].action =
        std::make_shared<const std::function<std::any()>>([] { return std::any(7); });
    EXPECT_EQ(app::decision::row_events(d, 1), (UiCommands{ui::EndTurn{}}));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(app::decision::row_events(d, 2).empty()) << "a value of another type";
    EXPECT_TRUE(d.id.empty()) << "the scratch session numbers its own copy";
}

TEST(NormalizeLabel, Table) {
    // Spaces, the no-break space, $, ^ and | disappear, and so does a Cr that follows a number:
    // "Buy 100 Cr" becomes buy100. The full stop in "250Cr." stays, and "2credits" keeps its
    // letters because the cr there begins a longer word.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Transfer cargo", "transfercargo"},
        {"Buy 100 Cr", "buy100"},
        {"250Cr.", "250."},
        {"250 Cr", "250"},
        {"2credits", "2credits"},
        {"$1,000 ^|", "1,000"},
        {"\xC3\x84rger\xC2\xA0X", "\xC3\x84rgerx"},  // only ASCII capitals are lowered
        {"", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(app::decision::normalize_label(in), want) << in;
}

TEST(MatchRows, GuessedFromTheDrawnText) {
    // Each line holds a text with the x and y of its first cell. The wanted string uses the
    // spelling of boxes().
    struct Case {
        const char* what;
        engine::play::Decision decision;
        std::vector<std::tuple<const char*, int, int>> lines;
        const char* want;
    };
    // List rows are matched by prefix: "Laser Rifle" finds its line although a price follows, and
    // the box covers the whole drawn line, 22 characters of 8 pixels, which makes 176.
    engine::play::Decision rifle = menu({}, "F00D", engine::play::kList);
    rifle.list = engine::play::List{};
    rifle.list->rows.push_back(row("Laser Rifle"));
    // The drawn "R)epair" does not read like the label "Repair ship", so this row can be found
    // only through its key letter R.
    engine::play::Decision letters = menu({{"Repair ship", 'R'}}, "16374");
    engine::play::Decision esc = menu({{"Leave", 27}}, "E5C1");
    // Widths are the character count times 8. In the phrase case "Go back" takes 56 pixels and
    // Quit starts at 40 + 3 * 8 = 64. The wrapped label gets the union of its two lines: x from
    // 100 to 164 and y from 60 to 78, hence 64x18.
    const std::vector<Case> cases = {
        {"Buy and Sell, one line each",
         menu({{"Buy", 'b'}, {"Sell", 's'}}, "B0"),
         {{"Buy", 10, 20}, {"Sell", 10, 30}},
         "0@10,20 24x8 1@10,30 32x8 "},
        {"a list row prefixes its priced line",
         rifle,
         {{"Laser Rifle    1500 Cr", 0, 50}},
         "0@0,50 176x8 "},
        {"phrases: Go back and Quit, Go finds no free group",
         menu({{"Go", 'g'}, {"Go back", 'b'}, {"Quit", 'q'}}, "C0"),
         {{"Go back Quit", 0, 40}},
         "1@0,40 56x8 2@64,40 32x8 "},
        {"a label wrapped over two lines",
         menu({{"Transfer cargo", 't'}}, "D0"),
         {{"Transfer", 100, 60}, {"cargo", 104, 70}},
         "0@100,60 64x18 "},
        {"yes and no on the screen",
         menu({{"Leave", 'y'}, {"Stay", 'n'}}, "E0", engine::play::kYesNo),
         {{"Yes", 40, 100}, {"No", 80, 110}},
         "0@40,100 24x8 1@80,110 16x8 "},
        {"the letter rule skips texts with a colon",
         letters,
         {{"Rate: 5", 0, 10}, {"R)epair", 0, 20}},
         "0@0,20 56x8 "},
        {"Esc on the screen", esc, {{"ESC", 200, 190}}, "0@200,190 24x8 "},
        {"Escape is not Esc", esc, {{"Escape", 200, 190}}, ""},
    };
    // A fresh screen per case keeps the glyphs of one case from matching the labels of the next.
    for (const Case& c : cases) {
        std::vector<TextRun> screen;
        for (const auto& [text, x, y] : c.lines) draw(screen, text, x, y);
        EXPECT_EQ(boxes(app::decision::match_rows_to_screen(screen, c.decision)), c.want) << c.what;
    }
}

TEST(MatchRows, PublishedCellsAndTheNoticeOncePerSite) {
    engine::play::Decision d = menu({{"Buy", 'b'}, {"Sell", 's'}}, "notice-site-1");
    std::vector<TextRun> screen;
    // Buy is drawn away from its published cell on purpose: the first check then shows that the
    // published place wins over the drawn one.
    draw(screen, "Buy", 100, 100);
    testing::internal::CaptureStderr();
    d.context.table = "cells:0=10,20,30,8;1=10,30,30,8";
    EXPECT_EQ(boxes(app::decision::match_rows_to_screen(screen, d)), "0@10,20 30x8 1@10,30 30x8 ");
    // Entry 3 survives because the "a" is dropped and four numbers remain; +4 is read as 4. A zero
    // width, a number too large to hold or fewer than four numbers loses the entry. Rows 3 and 4
    // are returned although the menu has two options, so the indexes are not checked against it.
    d.context.table =
        "cells:x=1,2,3,4;+=1,2,3,4;-1=1,2,3,4;2=1,2,3;3=1,a,2,3,4;+4=1,2,3,4;5=1,2,0,4;"
        "6=1,2,3,99999999999";
    EXPECT_EQ(boxes(app::decision::match_rows_to_screen(screen, d)), "3@1,2 3x4 4@1,2 3x4 ")
        << "malformed entries skipped";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing guessed, nothing said";

    // Guessed targets are said only as a pointer diagnostic, once per site.
    testing::internal::CaptureStderr();
    // The sole entry has zero width, so no published box remains and matching falls back to the
    // glyphs. Sell is not drawn and therefore gets no box.
    d.context.table = "cells:0=10,20,0,8";
    EXPECT_EQ(boxes(app::decision::match_rows_to_screen(screen, d)), "0@100,100 24x8 ");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a normal start says nothing";
    ::setenv("KS_POINTER_TRACE", "1", 1);
    // Site 1 was already guessed above with the variable unset, yet it is reported here, so a
    // silent guess does not use up the notice. Two calls for site 1 and one for site 2 give two
    // lines.
    testing::internal::CaptureStderr();
    app::decision::match_rows_to_screen(screen, d);
    app::decision::match_rows_to_screen(screen, d);
    d.context.routine = "notice-site-2";
    app::decision::match_rows_to_screen(screen, d);
    const std::string said = testing::internal::GetCapturedStderr();
    ::unsetenv("KS_POINTER_TRACE");
    EXPECT_EQ(said,
              "click targets guessed from drawn text (no published rectangles): t.notice-site-1\n"
              "click targets guessed from drawn text (no published rectangles): t.notice-site-2\n");
}

TEST(ClickRow, OptionsAndListRows) {
    std::vector<TextRun> screen;
    draw(screen, "Buy", 10, 20);
    draw(screen, "Sell", 10, 30);
    const engine::play::Decision d = menu({{"Buy", 'b'}, {"Sell", 's'}}, "B0");
    // The point 13,32 lies in the Sell line at y 30 to 37, so the click answers with that option's
    // key and its release.
    EXPECT_EQ(app::decision::click_row(screen, d, 13, 32), inputs({Key{'s'}, KeyUp{'s'}}));
    // A row's box is its text's cells, 10..41 x 30..37 for "Sell": its edges take the click,
    // the pixels just outside them do not.
    const struct {
        // Buy is 24 pixels wide and covers x 10 to 33, which makes 33 a hit and 34 a miss. The
        // point 13,29 falls in the two-pixel gap between the lines.
        std::int32_t x, y;
        std::uint16_t key;  // 0: no row
    } edges[] = {{10, 30, 's'}, {41, 37, 's'}, {10, 20, 'b'}, {33, 27, 'b'}, {9, 32, 0},
                 {42, 30, 0},   {13, 29, 0},   {13, 38, 0},   {34, 20, 0}};
    for (const auto& e : edges)
        EXPECT_EQ(app::decision::click_row(screen, d, e.x, e.y),
                  e.key ? inputs({Key{e.key}, KeyUp{e.key}}) : UiCommands{})
            << e.x << "," << e.y;

    engine::play::Decision list = menu({}, "F00D", engine::play::kList);
    list.list = engine::play::List{};
    list.list->rows.push_back(row("Buy"));
    list.list->rows.push_back(row("Sell"));
    // Choosing a list row takes two steps in a fixed order: the row's own input moves to it, then
    // the list's submit keys confirm it. Each key is followed by its release.
    list.list->rows[1].input = {Key{0x150}};
    list.list->submit = {Key{13}};
    EXPECT_EQ(app::decision::click_row(screen, list, 13, 32),
              inputs({Key{0x150}, KeyUp{0x150}, Key{13}, KeyUp{13}}));
    // A disabled row must suppress the submit keys as well; Enter alone would confirm whatever row
    // is current.
    list.list->rows[1].enabled = false;
    EXPECT_EQ(app::decision::click_row(screen, list, 13, 32), UiCommands{});
}

TEST(UnmatchedRows, LabelledRowsWithoutAPlace) {
    // Row 1 has no label and row 2 has a box, which leaves 0 and 3. In the second call the range
    // starts at 1 and runs past the four labels, so it is cut at their end; the results stay
    // indexes into the full list.
    const std::vector<std::string> labels = {"buy", "", "sell", "quit"};
    const std::vector<RowBox> found = {{2, 0, 0, 1, 1}};
    EXPECT_EQ(app::decision::unmatched_rows(labels, found, 0, 4), (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(app::decision::unmatched_rows(labels, found, 1, 9), (std::vector<std::size_t>{3}));
}

TEST(GroundPadKeys, TheTableInOrder) {
    std::optional<engine::play::Decision> d = menu({{"Leave", 27}}, "6923");
    // Two keys in the option's input show that the pad sends the whole input and not just the Esc
    // key.
    d->options[0].input = {Key{27}, Key{'x'}};
    using P = std::tuple<int, int, UiCommands>;
    for (const auto& [x, y, want] : {
             P{200, 175, inputs({Key{13}, KeyUp{13}})},
             P{200, 179, inputs({Key{13}, KeyUp{13}})},  // ENTER is tried first
             P{257, 185, inputs({Key{0x148}, KeyUp{0x148}})},
             P{300, 195, inputs({Key{27}, KeyUp{27}, Key{'x'}, KeyUp{'x'}})},
             P{241, 165, inputs({Key{0x151}, KeyUp{0x151}})},
             P{200, 135, UiCommands{}},
             P{192, 175, UiCommands{}},
         })
        EXPECT_EQ(app::decision::ground_pad_keys(d, x, y), want) << x << "," << y;
    // With the option disabled the same spot still answers, but with a bare Esc instead of the
    // option's two keys.
    d->options[0].enabled = false;
    EXPECT_EQ(app::decision::ground_pad_keys(d, 300, 195), inputs({Key{27}, KeyUp{27}}));
    d->list = engine::play::List{};
    // A list's submit keys take the place of the plain Enter at 200,175, and its increase key
    // becomes available at 200,155.
    d->list->submit = {Key{0x150}, Key{13}};
    d->list->increase = {Key{'+'}};
    EXPECT_EQ(app::decision::ground_pad_keys(d, 200, 175),
              inputs({Key{0x150}, KeyUp{0x150}, Key{13}, KeyUp{13}}));
    EXPECT_EQ(app::decision::ground_pad_keys(d, 200, 155), inputs({Key{'+'}, KeyUp{'+'}}));
    // The pad belongs to program "t" here: with another program, or with no decision, the same
    // point gives nothing.
    d->context.program = "s";
    EXPECT_TRUE(app::decision::ground_pad_keys(d, 200, 175).empty());
    EXPECT_TRUE(app::decision::ground_pad_keys(std::nullopt, 200, 175).empty());
}

TEST(MoveCurrencySigns, TheSignGoesInFrontOfItsNumber) {
    std::vector<TextRun> items;
    draw(items, "150$", 40, 10);
    draw(items, "7", 100, 10);
    // The 7 covers x 100 to 107, so a touching sign would start at 108. At 109 it counts as
    // separate and stays where it is.
    TextRun loose = kit::text_cell({.x = 109, .y = 10, .code = '$'});
    items.push_back(loose);  // one pixel after the 7
    app::decision::move_currency_signs(items);
    std::string read;
    // Glyph and x are joined without a separator: "148" is the 1 at x 48. The sign takes x 40 and
    // the digits move 8 pixels right, while the order in the vector stays the same.
    for (const TextRun& t : items)
        read += std::string(1, char(t.text.data()[0])) + std::to_string(t.x) + " ";
    EXPECT_EQ(read, "148 556 064 $40 7100 $109 ");
}

TEST(HotLetters, FirstFreeLetterOfTheVisibleRows) {
    // Lamp loses l to Laser and gets no second choice, the row starting with a non-ASCII letter
    // gets none, and "9 mm" skips the digit and takes m.
    std::vector<engine::play::Row> rows = {row("Laser"), row("Lamp"), row("Rope"),
                                           row("\xC3\x84xe"), row("9 mm")};
    std::string got;
    for (const auto& h : app::decision::row_hot_letters(rows, 0, 5)) got += h ? *h : '-';
    EXPECT_EQ(got, "l-r-m");
    got.clear();
    // With rows 1 and 2 visible, Lamp gets the l because Laser is out of view. The result still
    // has an entry for each of the five rows.
    for (const auto& h : app::decision::row_hot_letters(rows, 1, 2)) got += h ? *h : '-';
    EXPECT_EQ(got, "-lr--");
    using W = std::optional<std::pair<std::size_t, std::size_t>>;
    // The two numbers are the page's first row and its length. A second plus is accepted as the
    // sign of the length only when the last argument is true.
    EXPECT_EQ(app::decision::page_window("page:10+5/30"), (W{{10, 5}}));
    EXPECT_EQ(app::decision::page_window("page:10++5/30"), std::nullopt);
    EXPECT_EQ(app::decision::page_window("page:10++5/30", true), (W{{10, 5}}));
    EXPECT_EQ(app::decision::page_window("page:x+5"), std::nullopt);
    EXPECT_EQ(app::decision::page_window(std::nullopt), std::nullopt);
}

TEST(ScreenHotspots, EscWordsAndHotLettersInBothLists) {
    std::vector<TextRun> screen, overlay;
    draw(screen, "Buy", 10, 20);
    draw(screen, "Esc", 10, 30);
    draw(screen, "Escape", 10, 40);
    draw(screen, "10$", 100, 50);
    // The overlay holds its own copy of the B cell, so both lists have to be marked for the two to
    // agree.
    overlay.push_back(screen[0]);
    const std::optional<engine::play::Decision> d = menu({{"Buy", 'b'}, {"Leave", 27}}, "H0");
    app::decision::screen_hotspots(screen, overlay, d);
    // Marks sit above the low five bits of the colour, so shifting by 5 drops the base colour 15
    // and leaves the mark's number.
    std::string marks;
    for (const TextRun& t : screen)
        marks += std::string(1, char(t.text.data()[0])) + std::to_string(t.colour >> 5);
    // B hot (1), E s c of the Esc word (2), Escape unmarked (colour 15: 0 after the shift).
    EXPECT_EQ(marks, "B1u0y0E2s2c2E0s0c0a0p0e01000$0");
    EXPECT_EQ(overlay[0].colour, 15 | app::decision::kHotMark);
    // Cells 12 to 14 are "10$", drawn at 100, 108 and 116; the sign takes 100 and the 1 moves to
    // 108.
    EXPECT_EQ(std::pair(screen[14].x, screen[12].x),
              std::pair(std::int64_t{100}, std::int64_t{108}))
        << "the dollar sign moved in front";
    std::vector<TextRun> plain;
    draw(plain, "Buy", 10, 20);
    app::decision::screen_hotspots(plain, overlay, std::nullopt);
    EXPECT_EQ(plain[0].colour, 15) << "no decision: no marks";
}

}  // namespace
