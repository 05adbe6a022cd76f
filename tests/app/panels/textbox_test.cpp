// The text input box: which texts it accepts, typing, its grid and bottom buttons on the
// canvas, and the native keys a submit or a cancel sends.

#include "app/panels/textbox.h"

#include <gtest/gtest.h>

#include "tests/app/panels/panel_text.h"
#include "tests/kit/decisions.h"

namespace panels_textbox_test {

namespace {

using app::panels::GameView;
using app::textbox::TextBoxState;
using app::window::UiCommands;
using engine::play::Decision;
using engine::play::TextInput;
using panel_text::click;
using panel_text::key_event;
using panel_text::keys;
using panel_text::line_at;

// max_len counts one more than the longest text: the default 8 admits seven bytes. Key 13 is what
// a submit sends after the text, and without a width there is no pixel limit.
TextInput input(engine::play::Charset charset, std::size_t max_len = 8) {
    return {max_len, std::move(charset), {engine::input::Key{13}}, std::nullopt};
}

// A pending decision with one option, "back", answered by key 27, plus a text part.
GameView text_view(TextInput in, bool back_enabled = true,
                   std::uint8_t kind = engine::play::kNumber) {
    Decision d = kit::key_decision(kind, {{"back", 27}});
    d.options[0].enabled = back_enabled;
    // The box recognises a decision by its id, among other things, and keeps typed text only while
    // it stays the same.
    d.id = "d:7";
    d.state_hash = "t:1";
    d.text = std::move(in);
    GameView view;
    view.pending = std::move(d);
    // pointer() receives no canvas and works out the layout from this size, so it must match the
    // 304 x 156 canvases the tests draw on.
    view.routed_size = {304, 156};
    return view;
}

// The 95 characters from space to "~", five more than one grid page holds.
std::string all_printable() {
    std::string s;
    for (char c = 32; c <= 126; ++c) s += c;
    return s;
}

TEST(TextBoxAccepts, LengthCharsetAndWidth) {
    // Every character is 3 pixels wide and the limit is 10: "aaa" takes 9 and fits, "aaaa" takes
    // 12 and does not.
    engine::play::FieldWidth width{10, std::vector<std::uint8_t>(128, 3)};
    // The length limit of 20 is far off, so only the width can refuse these texts.
    TextInput wide = input(engine::play::Ascii{"ab"}, 20);
    wide.width = width;
    TextInput short_table = wide;
    // 'b' is 98, so the table keeps entries 0 to 97: 'a' still has a width, and 'b' is the first
    // byte without one.
    short_table.width->table.resize('b');  // 'b' lies past the table
    struct Case {
        const char* what;
        TextInput in;
        std::string text;
        bool ok;
    } cases[] = {
        {"7 bytes under max_len 8", input(engine::play::Digits{}), "1234567", true},
        {"8 bytes under max_len 8", input(engine::play::Digits{}), "12345678", false},
        {"empty text", input(engine::play::Digits{}), "", true},
        {"a letter among digits", input(engine::play::Digits{}), "12a", false},
        {"capitals and digits", input(engine::play::UpperAscii{}), "AB9", true},
        {"a small letter", input(engine::play::UpperAscii{}), "Ab", false},
        {"in the alphabet", input(engine::play::Ascii{"ab "}), "ab a", true},
        {"outside the alphabet", input(engine::play::Ascii{"ab"}), "abc", false},
        {"a two-byte character in its alphabet", input(engine::play::Ascii{"\xc3\xa9"}), "\xc3\xa9",
         false},
        {"within the pixel limit", wide, "aaa", true},
        {"past the pixel limit", wide, "aaaa", false},
        {"a byte past the width table", short_table, "b", false},
    };
    // The two-byte character is refused although its alphabet lists it: bytes from 128 up are not
    // accepted.
    for (const Case& c : cases) EXPECT_EQ(app::textbox::accepts(c.in, c.text), c.ok) << c.what;
}

TEST(TextBoxTyping, KeysTheCharsetAndTheLength) {
    // Key 8 is backspace. Below, the literal "\xc3\xa9" is split from "a" because a hex escape
    // takes in every hex digit after it, and "a" is one.
    struct Case {
        const char* what;
        TextInput in;
        std::vector<std::uint16_t> typed;
        std::string text;
    } cases[] = {
        {"small letters raised", input(engine::play::UpperAscii{}), {'a', 'b', '7'}, "AB7"},
        {"punctuation refused", input(engine::play::UpperAscii{}), {'A', '!', 'B'}, "AB"},
        {"backspace erases", input(engine::play::Digits{}), {'1', '2', 8, '3'}, "13"},
        {"backspace on nothing", input(engine::play::Digits{}), {8, '4'}, "4"},
        {"the eighth byte refused",
         input(engine::play::Digits{}),
         {'1', '2', '3', '4', '5', '6', '7', '8'},
         "1234567"},
        {"codes from 128 refused",
         input(engine::play::Ascii{"\xc3\xa9"
                                   "a"}),
         {0xE9, 'a'},
         "a"},
        {"extended keys ignored", input(engine::play::Digits{}), {0x148, '1'}, "1"},
    };
    for (const Case& c : cases) {
        TextBoxState state;
        // A fresh state has no focus, and type_key changes nothing without it.
        state.focused = true;
        for (const std::uint16_t k : c.typed) app::textbox::type_key(state, c.in, k);
        EXPECT_EQ(state.text, c.text) << c.what;
    }
    TextBoxState unfocused;
    app::textbox::type_key(unfocused, input(engine::play::Digits{}), '1');
    EXPECT_EQ(unfocused.text, "");
}

// The page holds 15 x 6 = 90 characters, so the 95 printable ones need a second page with five.
TEST(TextBoxGrid, A304By156CanvasHolds90CharactersAPage) {
    const auto a = panel_text::font_assets();
    GameView view = text_view(input(engine::play::Ascii{all_printable()}));
    TextBoxState state;
    auto c = app::panels::new_canvas(304, 156);
    app::textbox::draw(a, state, view, c);
    // 15 columns of 20 pixels, 6 rows of 14: characters 0..89 of the grid (" " as "_").
    EXPECT_EQ(line_at(c, 54), "_!\"#$%&'()*+,-.");
    // The sixth row starts with character 75 of the alphabet, code 32 + 75 = 107, which is "k".
    // Text sits 2 pixels below the top of its cell.
    EXPECT_EQ(line_at(c, 52 + 14 * 5 + 2), "klmnopqrstuvwxy");
    // A seventh row would start here; the space belongs to the bottom buttons.
    EXPECT_EQ(line_at(c, 52 + 14 * 6 + 2), "");
    // Column 14 is the last one: its cell starts at x 280 and the glyph 3 pixels further in. The
    // null check must come first, since the next line follows the pointer.
    ASSERT_NE(panel_text::glyph_at(c, 20 * 14 + 3, 54), nullptr);
    EXPECT_EQ(panel_text::glyph_at(c, 20 * 14 + 3, 54)->text[0], '.');
    EXPECT_EQ(line_at(c, 4), "Enter a number");
    EXPECT_EQ(line_at(c, 39), "Choose characters below or type");
    // "More" is bright with 95 characters; "More" turns to the rest.
    EXPECT_EQ(panel_text::glyph_at(c, 76 + 3, 156 - 12)->colour, 15);
    // The four bottom buttons are 76 pixels wide, so x 86 lies on the second. Turning the page is
    // a change of state only, so no keys come back.
    EXPECT_TRUE(app::textbox::pointer(state, view, click(), 76 + 10, 150).empty());
    // A new canvas is needed because the old one still holds the text of the first page.
    c = app::panels::new_canvas(304, 156);
    app::textbox::draw(a, state, view, c);
    EXPECT_EQ(line_at(c, 54), "z{|}~");
    EXPECT_EQ(line_at(c, 68), "");
}

TEST(TextBoxGrid, DigitsFitOnePageAndMoreIsDim) {
    const auto a = panel_text::font_assets();
    GameView view = text_view(input(engine::play::Digits{}));
    TextBoxState state;
    auto c = app::panels::new_canvas(304, 156);
    app::textbox::draw(a, state, view, c);
    EXPECT_EQ(line_at(c, 54), "0123456789");
    EXPECT_EQ(line_at(c, 68), "");
    EXPECT_EQ(line_at(c, 144), "EraseMoreOKCancel");
    // Erase and More dim; OK takes the empty text; Cancel has an enabled "back".
    for (const std::int64_t x : {0, 76})
        EXPECT_EQ(panel_text::glyph_at(c, x + 3, 144)->colour, 136);
    // OK is bright although nothing has been typed, because the empty text is an accepted one.
    for (const std::int64_t x : {152, 228})
        EXPECT_EQ(panel_text::glyph_at(c, x + 3, 144)->colour, 15);
}

// Shows that the entry box follows the end of the text and keeps the cursor in sight.
TEST(TextBoxDraw, ALongTextShowsItsLast46Bytes) {
    const auto a = panel_text::font_assets();
    GameView view = text_view(input(engine::play::Ascii{"ab"}, 100));
    TextBoxState state;
    auto c = app::panels::new_canvas(304, 156);
    app::textbox::draw(a, state, view, c);  // first sight: focused, empty
    // The four "b" come first, so they are exactly the bytes that must drop out when 50 are cut to
    // the last 46. A box that kept the start of the text would show them.
    for (int i = 0; i < 50; ++i)
        app::textbox::pointer(state, view, key_event(i < 4 ? 'b' : 'a'), 0, 0);
    c = app::panels::new_canvas(304, 156);
    app::textbox::draw(a, state, view, c);
    EXPECT_EQ(line_at(c, 22), std::string(46, 'a') + "_");
    // OK turns bright once the text is accepted.
    EXPECT_EQ(panel_text::glyph_at(c, 152 + 3, 144)->colour, 15);
}

// Grid clicks only edit the stored text and return nothing. OK returns the whole text as keys,
// followed by the decision's submit key 13.
TEST(TextBoxPointer, GridDigitsThenOkSendEachKeyWithItsRelease) {
    GameView view = text_view(input(engine::play::Digits{}));
    TextBoxState state;
    // Cells of 20 x 14 from y 52: "4" is cell 4, "2" cell 2.
    EXPECT_TRUE(app::textbox::pointer(state, view, click(), 4 * 20 + 5, 60).empty());
    EXPECT_TRUE(app::textbox::pointer(state, view, click(), 2 * 20 + 5, 60).empty());
    EXPECT_EQ(state.text, "42");
    EXPECT_EQ(app::textbox::pointer(state, view, click(), 152 + 5, 150), keys({'4', '2', 13}));
    // Enter submits too; Erase leaves "4".
    EXPECT_TRUE(app::textbox::pointer(state, view, click(), 5, 150).empty());
    // The submit before did not clear the text, so erasing one character from "42" leaves "4" to
    // send.
    EXPECT_EQ(app::textbox::pointer(state, view, key_event(13), 0, 0), keys({'4', 13}));
}

// The limit is 0 pixels and every byte but "5" is 0 wide, so "5" alone is too wide and the other
// digits always fit.
TEST(TextBoxPointer, OkNeedsAnAcceptedTextAndTheBoxTakesFocus) {
    TextInput in = input(engine::play::Digits{});
    in.width = engine::play::FieldWidth{0, std::vector<std::uint8_t>(128, 0)};
    in.width->table['5'] = 9;
    GameView view = text_view(in);
    TextBoxState state;
    // This first call also gives the box focus, so the text stays empty because of the width and
    // not for want of focus.
    app::textbox::pointer(state, view, click(), 5 * 20 + 5, 60);  // the grid ignores the width
    EXPECT_EQ(state.text, "");
    // The decision is unchanged, so the next call does not give focus back by itself; only the
    // click on the entry box does.
    state.focused = false;
    app::textbox::pointer(state, view, key_event('1'), 0, 0);
    EXPECT_EQ(state.text, "");
    app::textbox::pointer(state, view, click(), 100, 20);  // the entry box
    EXPECT_TRUE(state.focused);
    app::textbox::pointer(state, view, key_event('1'), 0, 0);
    EXPECT_EQ(state.text, "1");
    // Set directly because typing would refuse it. OK must test the text again and not rely on
    // what typing let through.
    state.text = "5";  // refused by the width
    EXPECT_TRUE(app::textbox::pointer(state, view, click(), 152 + 5, 150).empty());
}

// The disabled option only dims the button: both Escape and a click on Cancel still send its key
// 27.
TEST(TextBoxPointer, EscapeAndCancelSendADisabledBackOption) {
    const auto a = panel_text::font_assets();
    GameView view = text_view(input(engine::play::Digits{}), false);
    TextBoxState state;
    auto c = app::panels::new_canvas(304, 156);
    app::textbox::draw(a, state, view, c);
    EXPECT_EQ(panel_text::glyph_at(c, 228 + 3, 144)->colour, 136);
    EXPECT_EQ(app::textbox::pointer(state, view, key_event(27), 0, 0), keys({27}));
    EXPECT_EQ(app::textbox::pointer(state, view, click(), 228 + 5, 150), keys({27}));
    // Without a back option there is no key to send, so the answer is empty.
    view.pending->options.clear();
    EXPECT_TRUE(app::textbox::pointer(state, view, key_event(27), 0, 0).empty());
    EXPECT_TRUE(app::textbox::cancel(*view.pending).empty());
}

TEST(TextBoxState, ANewDecisionResetsTheSameOneKeepsTheText) {
    GameView view = text_view(input(engine::play::Digits{}));
    TextBoxState state;
    EXPECT_FALSE(state.focused);
    // The first event for a decision resets and focuses the box before the key is applied, so this
    // "3" is not lost.
    app::textbox::pointer(state, view, key_event('3'), 0, 0);
    EXPECT_TRUE(state.focused);
    EXPECT_EQ(state.text, "3");
    app::textbox::pointer(state, view, key_event('4'), 0, 0);
    EXPECT_EQ(state.text, "34");
    // A new id drops "34" first and then types the key, which leaves "5" and not "345".
    view.pending->id = "d:8";
    app::textbox::pointer(state, view, key_event('5'), 0, 0);
    EXPECT_EQ(state.text, "5");
    // The id stays "d:8" here; a changed length limit is enough to count as a new decision.
    view.pending->text->max_len = 9;
    // An extended key types nothing, so the empty text can only come from the reset.
    app::textbox::pointer(state, view, key_event(0x148), 0, 0);
    EXPECT_EQ(state.text, "");
}

// Both conditions are needed: the kind must be text or number, and the decision must carry a text
// part.
TEST(TextBoxActive, TextAndNumberDecisionsWithATextPart) {
    GameView view = text_view(input(engine::play::Digits{}), true, engine::play::kText);
    EXPECT_TRUE(app::textbox::active(view));
    // The text part is still there, so the kind alone turns the box off.
    view.pending->kind = engine::play::kMenu;
    EXPECT_FALSE(app::textbox::active(view));
    view.pending->kind = engine::play::kNumber;
    view.pending->text.reset();
    EXPECT_FALSE(app::textbox::active(view));
    view.pending.reset();
    EXPECT_FALSE(app::textbox::active(view));
    TextBoxState state;
    auto c = app::panels::new_canvas(304, 156);
    // Drawing without a pending decision must put no text on the canvas.
    app::textbox::draw(panel_text::font_assets(), state, view, c);
    EXPECT_TRUE(c.text.shown.empty());
}

}  // namespace

}  // namespace panels_textbox_test
