/*
 * Exercises the timed message printer, the inverting text bar and the text input box of the
 * chargen screens against a fake host and a clock that moves only through the code under test.
 * Each test builds a Cg, queues keys or sets fields on its context, calls one routine, then checks
 * pixels, cursor, logged texts or the prompt shown to the host. Timing and input are linked
 * through shared state: reading a key makes the next message skip its delay.
 */
#include <gtest/gtest.h>

#include "engine/play/answerer.h"
#include "ks1/chargen/screens.h"
#include "ks1/play/prompts.h"
#include "tests/kit/screen.h"
#include "tests/ks1/chargen/fixture.h"

namespace {

using cgtest::Cg;

constexpr std::uint16_t kEnter = 0x0D, kEsc = 0x1B, kBackspace = 8;

// Keeps only the ShownText records, in log order. The log also holds other kinds, such as the
// ShownMessage for a whole message, which would upset a line by line comparison.
std::vector<std::string> shown_texts(const ks1::CgContext& cg) {
    std::vector<std::string> out;
    for (const engine::TextRecord& r : cg.texts)
        if (const auto* t = std::get_if<engine::ShownText>(&r)) out.push_back(t->text);
    return out;
}

// A message first waits out the delay left by the one before it, then stores its own. The clock
// goes from 100 to 105 on the configured 5, and to 110 on the 5 left by "first". The 100 left by
// the long text is never waited for, because the key read comes between.
TEST(CgTimedText, DelayFollowsTheLastMessageAndAKeyReadSkipsIt) {
    kit::CgDat dat = cgtest::plain_cg_dat();
    dat.word(0x0626, 5);
    Cg cg(dat);
    cg->print_timed("first");
    EXPECT_EQ(cg.clock->count, 105u) << "the initial print delay";
    EXPECT_EQ(cg->print_delay, 5);
    const std::string hundred(100, 'x');
    cg->print_timed(hundred);
    EXPECT_EQ(cg.clock->count, 110u);
    EXPECT_EQ(cg->print_delay, 100);
    cg.host->keys = {'k'};
    ks1::cg::read_key(*cg);
    cg->print_timed("after a key");
    EXPECT_EQ(cg.clock->count, 110u) << "shown at once after player input";
    EXPECT_FALSE(cg->skip_delay);
    // At rate 80 four characters give a delay of 8, two ticks each, where 100 characters gave 100
    // before.
    cg->delay_rate = 80;
    cg->print_timed("abcd");
    EXPECT_EQ(cg->print_delay, 8);
    // The log starts at this message although others were printed earlier, and "abcd" did not
    // displace it, so the log is not emptied by each print.
    EXPECT_EQ(cg->texts[0], engine::TextRecord(engine::ShownMessage{"after a key"}));
}

// At 8 pixels a character, "aaaa bbbb cccc dddd eeee" takes 192 pixels and a further " ffff" would
// make 232, so the line breaks there. A word too wide for any line is kept whole, and blanks at
// the end of a text survive.
TEST(CgTimedText, WrapsAtBlanksUnder213PixelsOnEightRowLines) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::string long_word(40, 'w');  // 320 pixels and no blank
    for (const Case& c :
         {Case{"aaaa bbbb cccc dddd eeee ffff gggg hhhh",
               {"aaaa bbbb cccc dddd eeee", "ffff gggg hhhh"}},
          Case{long_word, {long_word}}, Case{long_word + " tail", {long_word, "tail"}},
          Case{"short  ", {"short  "}}}) {
        SCOPED_TRACE(c.text);
        Cg cg;
        cg->skip_delay = true;
        cg->print_timed(c.text);
        EXPECT_EQ(shown_texts(*cg), c.lines);
        EXPECT_FALSE(cg->narrow_font);
        EXPECT_EQ(cg->line_top, 8);
        EXPECT_EQ(cg->line_bottom, 0);
        EXPECT_EQ(cg->text_colour, 3);
        // The cursor stays on the last line printed: row 0 for one line, row 8 for two.
        EXPECT_EQ(cg->cur.row, 8 * (static_cast<int>(c.lines.size()) - 1));
    }
}

TEST(CgTimedText, MessageWindowZeroClearsTheWholeScreen) {
    Cg cg;
    // Paints rows 190..199 and columns 300..319, far from where "x" is drawn, so the corner pixel
    // can only go back to 0 through a clear of the whole screen.
    cg->fill_rect(190, 300, 10, 20, 9);
    cg->skip_delay = true;
    cg->print_timed("x");
    EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 199, 319), 0);
    EXPECT_EQ(cg->message_window, 0);
}

TEST(CgTimedText, MessageGoesToTheBorderlessWindowAndTheCurrentWindowStays) {
    Cg cg;
    // Style 0 makes this the message window. It covers rows 150..189 and columns 10..209, so the
    // pixel checked below is its last corner.
    const std::uint16_t w = cg->open_window(150, 10, 40, 200, 0, 0, 6);
    cg->fill_rect(0, 0, 10, 10, 9);
    cg->skip_delay = true;
    cg->print_timed("y");
    EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 189, 209), 6) << "the message window is cleared";
    EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 0, 0), 9) << "nothing else is";
    EXPECT_EQ(cg->current_window(), 0);
    EXPECT_EQ(cg->windows[w].cur_col, 8) << "the message window keeps its cursor";
}

// An odd number of toggles ends inverted; an even one would restore the background. The pixels
// checked bound the bar to rows 26..31 and columns 20..51, and the whole effect takes ten ticks.
TEST(CgBoxText, FiveTogglesLeaveTheBarInvertedOnItsLine) {
    Cg cg;
    cg->box_text(10, 20, 6, 30, 5, 2);
    EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 26, 20), 5);
    EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 31, 51), 5);
    EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 25, 20), 0);
    EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 26, 52), 0);
    EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 32, 20), 0);
    EXPECT_EQ(cg.clock->count, 110u);
    EXPECT_TRUE(cg->skip_delay);
}

TEST(CgTextInput, BoxCases) {
    struct Case {
        const char* what;
        // Counts one place more than can be typed, so 3 admits two characters.
        std::uint16_t max_len;
        // In pixels. With width 30 the limit is 27: three characters take 24 and fit, a fourth
        // would need 32.
        std::int16_t width;
        std::vector<std::uint16_t> keys;
        // An empty string is a valid answer given with Enter; nullopt means the box was left with
        // Esc.
        std::optional<std::string> result;
    };
    const std::vector<Case> cases = {
        {"a box of 3 takes two characters", 3, 80, {'a', 'b', 'c', kEnter}, "ab"},
        {"a character past width - 3 is refused", 20, 30, {'a', 'b', 'c', 'd', kEnter}, "abc"},
        {"Backspace on an empty box does nothing", 5, 80, {kBackspace, kEnter}, ""},
        {"Backspace drops the last character", 5, 80, {'a', 'b', kBackspace, 'c', kEnter}, "ac"},
        {"other keys are ignored", 5, 80, {0x7F, 0x13B, 'x', kEnter}, "x"},
        {"Esc gives none", 5, 80, {'a', kEsc}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cg cg;
        cg.host->keys.assign(c.keys.begin(), c.keys.end());
        EXPECT_EQ(ks1::cg::input_text(*cg, c.max_len, 100, 125, c.width, 1, 0, 3), c.result);
        // Holds for Enter and Esc alike: the box gives its window slot back and window 0 is
        // current again.
        EXPECT_FALSE(cg->windows[1].used);
        EXPECT_EQ(cg->current_window(), 0);
    }
}

TEST(CgTextInput, BackspaceErasesTheCharacterItDrew) {
    Cg cg;
    cg->set_colour(7);
    // F1 snapshots the box as it stands: after 'a', then after Backspace.
    std::vector<engine::fb::Framebuffer> shots;
    // The hot key runs inside the box's own key wait, which is how the screen can be captured
    // before the box closes.
    cg->hot_keys.push_back({[&shots](ks1::CgContext& c) { shots.push_back(c.fb); }, 0x13B});
    cg.host->keys = {'a', 0x13B, kBackspace, 0x13B, kEsc};
    ks1::cg::input_text(*cg, 5, 100, 125, 80, 1, 0, 3);
    ASSERT_EQ(shots.size(), 2u);
    // Style 1 at (100, 125): inner origin (101, 126); the glyph covers rows 102..108 from
    // column 127, the caret sits at column 126 + 9 after it.
    const auto ink = [](const engine::fb::Framebuffer& fb) {
        int n = 0;
        // Columns 129..134 leave out the caret in both shots: it stands at 135 after the letter
        // and at 127 after Backspace. Whatever is counted belongs to the glyph.
        for (int r = 102; r <= 108; ++r)
            for (int x = 129; x <= 134; ++x) n += kit::peek_pixel(fb, 0, r, x) != 0;
        return n;
    };
    EXPECT_GT(ink(shots[0]), 0);
    EXPECT_EQ(ink(shots[1]), 0);
    EXPECT_EQ(kit::peek_pixel(shots[1], 0, 102, 127), 7) << "the caret is back at column 1";
    EXPECT_EQ(cg->text_colour, 7);
}

TEST(CgTextInput, TextPromptAndItsLengthRule) {
    Cg cg;
    // Makes the host receive a Decision, which the test then inspects; the queued Enter ends the
    // box with an empty text.
    cg.host->decisions = true;
    cg.host->keys = {kEnter};
    EXPECT_EQ(cg->text_box(15), "");
    ASSERT_EQ(cg.host->presented.size(), 1u);
    const engine::play::Decision& d = cg.host->presented[0];
    EXPECT_EQ(d.kind, engine::play::kText);
    EXPECT_EQ(d.context.program, "cg");
    EXPECT_EQ(d.context.routine, "5CC2");
    ASSERT_TRUE(d.text);
    EXPECT_EQ(d.text->max_len, 15u);
    const auto* ascii = std::get_if<engine::play::Ascii>(&d.text->charset);
    ASSERT_NE(ascii, nullptr);
    // Space to '~' is 0x20 to 0x7E, which makes 95 characters.
    EXPECT_EQ(ascii->alphabet.size(), 95u);
    EXPECT_EQ(ascii->alphabet.front(), ' ');
    EXPECT_EQ(ascii->alphabet.back(), '~');
    ASSERT_TRUE(d.text->width);
    EXPECT_EQ(d.text->width->pixels, 76u);
    EXPECT_EQ(d.text->width->table.size(), 256u);
    EXPECT_EQ(d.text->submit, (engine::play::Events{engine::input::Key{kEnter}}));
    ASSERT_EQ(d.options.size(), 1u);
    EXPECT_EQ(d.options[0].id, "back");
    EXPECT_EQ(d.options[0].input, (engine::play::Events{engine::input::Key{kEsc}}));
    // A name holds 14 characters: the box and the answerer agree.
    const auto too_long = engine::answerer::text_answer(d, "abcdefghijklmno");
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error(), "play: text exceeds native buffer length");
    // Eight letters at 8 pixels take 64 of the 76 pixels, so this answer respects the width as
    // well as the length.
    EXPECT_TRUE(engine::answerer::text_answer(d, "abcdefgh"));
}

TEST(CgTextInput, ObservingHostGetsAProbeWhileTheBoxWaits) {
    Cg cg;
    cg.host->observes = true;
    std::size_t probes = 0;
    cg.host->on_notify = [&probes](engine::AnyRef value) {
        if (value.get<ks1::prompts::StateProbe>()) ++probes;
    };
    cg.host->keys = {kEnter};
    ks1::cg::input_text(*cg, 5, 100, 125, 80, 1, 0, 3);
    // Only a lower bound is checked, as the number of probes depends on how often the wait goes
    // round.
    EXPECT_GE(probes, 1u);
}

}  // namespace
