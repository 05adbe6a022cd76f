/*
 * Checks how ground messages turn from token lists into lines, previews and pixels. The first
 * tests call expand_message and check_dictionary_budget on plain data, without a game. The later
 * ones build a DialogueFixture, whose fake files and data segment feed get_message and
 * say_message, and read the outcome back from that segment, the draw depth and the screen pages.
 * Tokens are indexes into the dictionary, so a test that changes one list has to keep the other in
 * step. Counters in the data segment carry over from one call to the next within a test.
 */
#include "ks1/ground/dialogue/dialogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/present/ly.h"
#include "ks1/display/pages.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/ground_screen.h"
#include "tests/kit/pictures.h"
#include "tests/kit/records.h"
#include "tests/kit/screen.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using engine::Bytes;
using ks1::GroundGame;
namespace dialogue = ks1::dialogue;

Bytes b(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::vector<std::string> texts(const std::vector<Bytes>& lines) {
    std::vector<std::string> out;
    for (const Bytes& l : lines) out.emplace_back(l.begin(), l.end());
    return out;
}

// A token can stand for a single character by holding its negated code: '.' is 46, so this is
// 65536 - 46 = 65490, or -46 as a signed word. 0xFFFF is the placeholder token instead.
constexpr std::uint16_t kDot = 0x10000 - '.';

TEST(ExpandMessage, BuildsLinesAsTheWindowWidthAllows) {
    const std::vector<Bytes> words = {b("HELLO"), b("WORLD"), b("AB")};
    struct Case {
        const char* what;
        std::vector<std::uint16_t> tokens;
        // At 6 units a character, 60 holds ten characters: HELLO followed by a space and WORLD
        // makes eleven, so it takes two lines. The value counts as signed, so 0xFFF4 is -12 and no
        // piece fits, not even the first.
        std::uint16_t width;
        // Message 4 stays plain and message 5 gets quotes, the two sides of the limit.
        std::int16_t m;
        // Mode 0 fills lines and leaves last unset. Mode 1 leaves lines empty and puts a dotted
        // preview in last. Mode 2 fills lines but moves the final one to last.
        std::uint16_t mode;
        std::vector<std::string> lines;
        std::optional<std::string> last;
    };
    // For previews, eight tokens lose the last two while seven lose none. In the case with tokens
    // 0, 1, 2 the short AB would still fit after HELLO, but it is not tried once WORLD has failed.
    const std::vector<Case> cases = {
        {"a character keeps its space after, a word its space before",
         {0, kDot, 1},
         600,
         0,
         0,
         {"HELLO.  WORLD"},
         std::nullopt},
        {"a wrapped word keeps its space", {0, 1}, 60, 0, 0, {"HELLO", " WORLD"}, std::nullopt},
        {"messages from 5 on are quoted", {0}, 600, 5, 0, {"\"HELLO\""}, std::nullopt},
        {"an empty message is one empty line", {}, 600, 4, 0, {""}, std::nullopt},
        {"an empty quoted message is two quotes", {}, 600, 7, 0, {"\"\""}, std::nullopt},
        {"the placeholder token", {0xFFFF, 2}, 600, 0, 0, {"<invalid>  AB"}, std::nullopt},
        {"a negative width wraps before every piece",
         {2, 2},
         0xFFF4,
         0,
         0,
         {"", "AB", " AB"},
         std::nullopt},
        {"a preview of 8 tokens keeps 6",
         {2, 2, 2, 2, 2, 2, 2, 2},
         600,
         0,
         1,
         {},
         "AB AB AB AB AB AB..."},
        {"a preview of 7 tokens keeps all",
         {2, 2, 2, 2, 2, 2, 2},
         600,
         0,
         1,
         {},
         "AB AB AB AB AB AB AB..."},
        {"a preview stops at the first word that does not fit",
         {0, 1, 2},
         60,
         5,
         1,
         {},
         "\"HELLO...\""},
        {"mode 2 keeps the last line without dots", {0, 1}, 60, 0, 2, {"HELLO"}, " WORLD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = dialogue::expand_message(c.tokens, words, c.width, c.m, c.mode);
        ASSERT_TRUE(out) << out.error();
        EXPECT_EQ(texts(out->lines), c.lines);
        // An ASSERT, because the comparison below dereferences out->last.
        ASSERT_EQ(out->last.has_value(), c.last.has_value());
        if (c.last) {
            EXPECT_EQ(std::string(out->last->begin(), out->last->end()), *c.last);
        }
    }
}

TEST(ExpandMessage, RefusesWhatBreaksItsBudgets) {
    const std::vector<Bytes> words = {b("A")};
    // Each token is the valid index 0, so the refusal comes from the count alone.
    const std::vector<std::uint16_t> too_many(65536, 0);
    EXPECT_EQ(dialogue::expand_message(too_many, words, 600, 0, 0).error(),
              "dialogue: token budget exceeded");
    // A dictionary of one word has index 0 alone, so 1 is the first index past its end.
    EXPECT_EQ(dialogue::expand_message(std::vector<std::uint16_t>{1}, words, 600, 0, 0).error(),
              "dialogue: invalid dictionary index 1");
    // 4,095 wrapped lines are allowed; the next wrap is one too many.
    const std::vector<std::uint16_t> lines(4097, 0);
    // Width 6 holds one character, so each A after the first wraps: 4,096 tokens wrap 4,095 times
    // and 4,097 tokens wrap 4,096 times.
    EXPECT_TRUE(dialogue::expand_message(std::span(lines).first(4096), words, 6, 0, 0));
    EXPECT_EQ(dialogue::expand_message(lines, words, 6, 0, 0).error(),
              "dialogue: line budget exceeded");
    // The dictionary is checked even when no token uses it. 1,025 bytes in one word are refused
    // here, while words of 1,024 bytes pass in the next test.
    const std::vector<Bytes> long_word = {Bytes(1025, 'x')};
    EXPECT_EQ(dialogue::expand_message({}, long_word, 600, 0, 0).error(),
              "dialogue: dictionary budget exceeded");
}

TEST(DictionaryBudget, CountsWordsAndBytes) {
    Bytes many;
    // Each ^ ends a word and the text after the last ^ counts as one more, so 32,768 marks make
    // 32,769 words.
    for (int i = 0; i < 32768; ++i) many.push_back('^');
    // 32,769 empty words: one beyond the word budget.
    EXPECT_EQ(dialogue::check_dictionary_budget(many).error(),
              "dialogue: dictionary budget exceeded");
    many.pop_back();
    EXPECT_TRUE(dialogue::check_dictionary_budget(many));
    Bytes big;
    // 64 words of 1,024 bytes give exactly 65,536 word bytes. The marks do not count towards this,
    // or the text would be over the limit before the y is added.
    for (int i = 0; i < 64; ++i) {
        big.insert(big.end(), 1024, 'x');
        big.push_back('^');
    }
    big.push_back('y');  // 65,537 word bytes
    EXPECT_EQ(dialogue::check_dictionary_budget(big).error(),
              "dialogue: dictionary byte budget exceeded");
    big.pop_back();
    EXPECT_TRUE(dialogue::check_dictionary_budget(big));
}

// A game with SKYF.MSG and SKYF.DAT, the game font and the text window at row 20, x 30.
struct DialogueFixture {
    // Must stay declared before font: members are initialized in declaration order, and font's
    // initializer already writes a far pointer into the image.
    kit::DsImage image;
    Bytes font = kit::ground_font(image.far_ptr(0x503A, 0, 0xA200));
    GroundGame game;

    explicit DialogueFixture(std::vector<std::vector<std::uint16_t>> messages = {{0}, {1}},
                             std::vector<std::string> words = {"HI", "YO"},
                             bool message_files = true) {
        // The line count at 0x6E2A starts at 3, not 0, so that a test can tell a kept count from a
        // reset one.
        image.word(0x6E00, 600).word(0x6E0E, 20).word(0x6E08, 30).byte(0x6E2A, 3);
        image.far_ptr(0x7168, 0, 0xA200).far_ptr(0x716C, 0, 0xA000);
        // The image has to hold its words by now; later changes go to the game itself through
        // poke_ds_word.
        game = ground_test::make_game(image.image());
        files().put("FONT.LY", font);
        // The font is already in place, so a test that supplies its own message files still has
        // one to draw with.
        if (!message_files) return;
        files().put("SKYF.MSG", kit::message_file(messages));
        files().put("SKYF.DAT", kit::dictionary_file(words));
    }
    // The cast holds because make_game installs a kit::FakeFiles.
    kit::FakeFiles& files() { return static_cast<kit::FakeFiles&>(*game.files); }
    std::uint32_t ds(std::uint16_t at, unsigned w) const {
        return ks1::state::peek_ds(game, at, w);
    }
};

TEST(GetMessage, ReportsEveryFileAndIndexError) {
    struct Case {
        const char* what;
        std::optional<Bytes> msg, dat;
        std::int16_t m;
        // A prefix of the expected error. One that ends in a colon and a space must be followed by
        // further detail, which is checked for presence and not for wording.
        std::string error;
    };
    const Bytes msg = kit::message_file({{0}});
    const Bytes dat = kit::dictionary_file({"A"});
    // In a dictionary ^ closes each word and @ closes the file: A^ lacks the end, while @ and A@
    // reach the end without a closed word before it.
    const std::vector<Case> cases = {
        {"no message file", std::nullopt, dat, 0, "unable to open file skyf.msg"},
        {"no dictionary", msg, std::nullopt, 0, "unable to open file skyf.dat"},
        {"a cut message file", Bytes{1}, dat, 0, "SKYF.MSG: "},
        {"no terminator", msg, b("A^"), 0, "SKYF.DAT: missing terminator"},
        {"a lone terminator", msg, b("@"), 0, "SKYF.DAT: unterminated word"},
        {"a word without its mark", msg, b("A@"), 0, "SKYF.DAT: unterminated word"},
        {"a message beyond the file", msg, dat, 1, "dialogue: invalid message index 1"},
        {"a negative message number", msg, dat, -1, "dialogue: invalid message index -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogueFixture f({}, {}, false);
        if (c.msg) f.files().put("SKYF.MSG", *c.msg);
        if (c.dat) f.files().put("SKYF.DAT", *c.dat);
        f.game.recording = true;  // a recorded run counts its open draw routines
        auto got = dialogue::get_message(f.game, c.m, true, 0);
        ASSERT_FALSE(got);
        EXPECT_EQ(f.game.draw_depth, 0u);  // the routine is closed on the error path too
        // With either box, say_message has to fail on the same files and bring the depth back to
        // 0.
        for (const bool box : {true, false}) {
            EXPECT_FALSE(dialogue::say_message(f.game, c.m, box));
            EXPECT_EQ(f.game.draw_depth, 0u);
        }
        EXPECT_EQ(got.error().substr(0, c.error.size()), c.error);
        if (std::string_view(c.error).ends_with(": ")) {
            EXPECT_GT(got.error().size(), c.error.size());
        }
    }
}

TEST(GetMessage, PrintsLinesBelowTheWindowTopAndCountsThem) {
    DialogueFixture f({{0, 1}}, {"HI", "YO"});
    ks1::state::poke_ds_word(f.game, 0x6E00, 12);  // two characters a line: "HI" and " YO"
    // The third argument says whether to reset the line count. Here the fixture's 3 is kept, so
    // the lines go to rows 20 + 8 * 3 = 44 and 20 + 8 * 4 = 52.
    auto got = dialogue::get_message(f.game, 0, false, 0);
    ASSERT_TRUE(got) << got.error();
    EXPECT_FALSE(got->has_value());
    EXPECT_EQ(f.ds(0x6E2A, 1), 5u);           // not reset: 3 + 2 lines
    EXPECT_EQ(f.ds(0x7139, 2), 20u + 8 * 4);  // the second line's row
    EXPECT_EQ(f.ds(0x713F, 1) & 1, 0u);
    EXPECT_EQ(f.game.draw_depth, 0u);

    auto preview = dialogue::get_message(f.game, 0, true, 1);
    ASSERT_TRUE(preview && preview->has_value());
    // The dots do not count towards the width: HI... is five characters long where two fit.
    EXPECT_EQ(**preview, b("HI..."));
    EXPECT_EQ(f.ds(0x6E2A, 1), 0u);  // reset, nothing printed
}

TEST(SayMessage, TheBoxVariantSetsTheExpiryAndCopiesTheBox) {
    DialogueFixture f;
    f.game.clock->set(100);
    ASSERT_TRUE(dialogue::say_message(f.game, 1, true));
    // The expiry is 180 ticks after the clock's 100.
    EXPECT_EQ(f.ds(0x6B92, 4), 280u);
    EXPECT_EQ(f.ds(0x52C8, 1), 6u);
    EXPECT_EQ(f.game.draw_depth, 0u);
    EXPECT_EQ(dialogue::say_message(f.game, 2, true).error(), "dialogue: invalid message index 2");
}

TEST(SayMessage, TheLargeBoxIsGroundItemOneAtRow54OnTheShownPage) {
    DialogueFixture f;
    engine::ly::Drawings layout(2);
    // Item 0 stays empty, so drawing the wrong item would leave row 54 blank.
    layout[1] = {{0, 0, 0, 0, 2, 9}};  // one pixel of colour 9 at the item's origin
    f.files().put("GROUND.LY", kit::build_ly(layout));
    ASSERT_TRUE(dialogue::say_message(f.game, 1, false));
    const unsigned shown = ks1::state::shown_page(f.game);
    // Both pages and the pixels around the dot are read, so a box on the hidden page or one row
    // off fails the test.
    for (unsigned page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(kit::peek_pixel(f.game.screen, page, 53, 0), 0);
        EXPECT_EQ(kit::peek_pixel(f.game.screen, page, 54, 0), page == shown ? 9 : 0);
        EXPECT_EQ(kit::peek_pixel(f.game.screen, page, 55, 0), 0);
        EXPECT_EQ(kit::peek_pixel(f.game.screen, page, 54, 1), 0);
    }
}

}  // namespace
