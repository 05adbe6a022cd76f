/*
 * Pins the script language: which lines are accepted, how errors name their line, and where the
 * limits on size, line length and instruction count lie. parse gives either the whole list of
 * numbered events or a single error with a line number and text. load builds on the same syntax
 * but takes key lines only. The remaining tests fix the debug text of events.
 */
#include "engine/io/script.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace engine::script {
// GoogleTest finds this printer through the namespace of its argument, so it has to live beside
// ParseError and not in the test's own namespace.
void PrintTo(const ParseError& e, std::ostream* os) {
    *os << "line " << e.line << ": " << e.message;
}
}  // namespace engine::script

namespace io_script_test {

namespace {

using engine::script::At;
using engine::script::Checkpoint;
using engine::script::Key;
using engine::script::Mouse;
using engine::script::ParsedLine;
using engine::script::ParseError;
using engine::script::Patch;
using engine::script::ScriptEvent;
using engine::script::Ticks;

// ASSERT macros cannot be used in a function that returns a value. A bad name is recorded as a
// failure and an empty Checkpoint stands in for it.
Checkpoint name(std::string_view text) {
    auto checkpoint = Checkpoint::from(text);
    EXPECT_TRUE(checkpoint.has_value()) << text;
    return checkpoint.value_or(Checkpoint{});
}

struct Accepted {
    std::string line;
    ScriptEvent event;
};

TEST(ScriptParse, AcceptsEveryForm) {
    // A bare number means a key, and hex works with either case of x and of the digits. Mouse text
    // gives column, row and event, so "-5 10 1" becomes {1, 0, -5, 10} with buttons 0. One literal
    // is split after \xA0 because a hex escape swallows all hex digits that follow, and the 3
    // would join it.
    const Accepted cases[] = {
        {"27", Key{27}},
        {"key 27", Key{27}},
        {"key 0x1B", Key{27}},
        {"key 0X1b", Key{27}},
        {"key 0065535", Key{65535}},
        {"0x148", Key{0x148}},
        {"ticks 4294967295", Ticks{4294967295u}},
        {"ticks 0", Ticks{0}},
        {"ticks 10 # wait a little", Ticks{10}},
        {"  \tticks   10\t ", Ticks{10}},
        {"ticks\xC2\xA0"
         "3\xE3\x80\x80",
         Ticks{3}},  // no-break space, ideographic space
        {"patch 65535 255", Patch{65535, 255}},
        {"patch 0x12C 0x02", Patch{300, 2}},
        {"at boot_done 120", At{name("boot_done"), 120}},
        {"at A-z_09 0", At{name("A-z_09"), 0}},
        {"at " + std::string(32, 'c') + " 1", At{name(std::string(32, 'c')), 1}},
        {"mouse -5 10 1", Mouse{{1, 0, -5, 10}}},
        {"mouse -32768 32767 65535", Mouse{{65535, 0, -32768, 32767}}},
        {"mouse -0x10 -0 0", Mouse{{0, 0, -16, 0}}},
    };
    for (const Accepted& c : cases) {
        auto lines = engine::script::parse(c.line);
        ASSERT_TRUE(lines.has_value()) << c.line << ": " << lines.error().message;
        ASSERT_EQ(lines->size(), 1u) << c.line;
        EXPECT_EQ((*lines)[0], (ParsedLine{1, c.event})) << c.line;
    }
}

TEST(ScriptParse, RejectsMalformedLinesWithTheirTrimmedText) {
    // Many of these sit one step past a limit that the accepted forms reach: 65536, 4294967296,
    // 256, -32769 and a name of 33 characters. Minus signs are taken for mouse positions only, a
    // plus sign is refused, and keywords are case-sensitive.
    const std::string rejected[] = {
        "key 65536",
        "key -1",
        "key +1",
        "65536",
        "key 0x",
        "key 0x1G",
        "key 1 2",
        "key",
        "Key 1",
        "ticks 4294967296",
        "ticks 0x100000000",
        "ticks -1",
        "patch 1 256",
        "patch 65536 0",
        "patch 1",
        "at " + std::string(33, 'c') + " 1",
        "at boot.done 1",
        "at boot_done",
        "at boot_done -1",
        "mouse 40000 0 0",
        "mouse 0 -32769 0",
        "mouse 0 0 -1",
        "mouse 0 0 65536",
        "mouse --5 0 0",
        "mouse 1 2 3 4",
        "press 13",
    };
    for (const std::string& line : rejected) {
        // Padding and a comment are added around the line. The error must carry neither, so "  key
        // -1  # note" is reported as "key -1".
        auto lines = engine::script::parse("  " + line + "  # note\n");
        ASSERT_FALSE(lines.has_value()) << line;
        EXPECT_EQ(lines.error(), (ParseError{1, line}));
    }
}

TEST(ScriptParse, NumbersLinesCountingBlankAndCommentLines) {
    const std::string text = "# boot\n\nkey 13\r\n   # only a comment\r\nticks 8\r\nmouse 1 2 4";
    auto lines = engine::script::parse(text);
    ASSERT_TRUE(lines.has_value()) << lines.error().message;
    const std::vector<ParsedLine> want = {
        {3, Key{13}},
        {5, Ticks{8}},
        {6, Mouse{{4, 0, 1, 2}}},
    };
    EXPECT_EQ(*lines, want);

    std::string with_feeds = text;
    // Turns CRLF into LF. The result must be equal down to the line numbers, so the carriage
    // return counts neither as text nor as a line.
    std::erase(with_feeds, '\r');
    EXPECT_EQ(engine::script::parse(with_feeds), lines);

    // The first bad line decides the whole result: the valid keys before and after it are not
    // returned.
    auto bad = engine::script::parse("key 1\n\nkey 2\nbogus line # why\nkey 3\n");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), (ParseError{4, "bogus line"}));
}

TEST(ScriptParse, LimitsTheScriptSize) {
    // Exactly the limit: one long run of comment lines and a key at the end.
    std::string text;
    // With its newline this is 1024 bytes. 1023 copies fit, leaving 1024 bytes for "key 9" and its
    // padding, so no line breaks the separate line limit.
    const std::string comment = "#" + std::string(1022, 'x') + "\n";
    while (text.size() + comment.size() + 5 <= engine::script::kMaxScriptBytes) text += comment;
    text += "key 9";
    text += std::string(engine::script::kMaxScriptBytes - text.size(), ' ');
    ASSERT_EQ(text.size(), engine::script::kMaxScriptBytes);
    auto lines = engine::script::parse(text);
    ASSERT_TRUE(lines.has_value()) << lines.error().message;
    ASSERT_EQ(lines->size(), 1u);
    EXPECT_EQ(lines->front().event, ScriptEvent{Key{9}});

    // One byte more fails at line 1 even though the first line is a bad one.
    auto over = engine::script::parse("bogus\n" + text.substr(6) + " ");
    // Swapping six bytes for the six of the bad line and adding a space gives 1048577 bytes. The
    // error shows that size is checked before the lines are.
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), (ParseError{1, "script exceeds 1048576 bytes"}));
}

TEST(ScriptParse, LimitsTheLineLengthIncludingComments) {
    // "key 1 #" takes 7 bytes and the filler 1017. The CRLF after it is not counted, as the text
    // is still accepted.
    const std::string fits = "key 1 #" + std::string(1024 - 7, 'x');
    ASSERT_EQ(fits.size(), 1024u);
    EXPECT_TRUE(engine::script::parse("ticks 1\r\n" + fits + "\r\n").has_value());

    auto longer = engine::script::parse("ticks 1\n" + fits + "x\n");
    ASSERT_FALSE(longer.has_value());
    EXPECT_EQ(longer.error(), (ParseError{2, "line exceeds 1024 bytes"}));
}

TEST(ScriptParse, LimitsTheInstructionCount) {
    std::string text;
    // Each round adds three lines, only the first of which is an instruction.
    for (std::size_t i = 0; i < engine::script::kMaxInstructions; ++i) text += "1\n# c\n\n";
    auto full = engine::script::parse(text);
    ASSERT_TRUE(full.has_value()) << full.error().message;
    EXPECT_EQ(full->size(), engine::script::kMaxInstructions);
    EXPECT_EQ(full->back().line, 3 * engine::script::kMaxInstructions - 2);

    // A further instruction fails whether or not it is valid; more comments do not.
    for (const char* extra : {"key 2\n", "bogus\n"}) {
        auto over = engine::script::parse(text + "# fine\n" + extra);
        ASSERT_FALSE(over.has_value()) << extra;
        EXPECT_EQ(over.error(), (ParseError{3 * engine::script::kMaxInstructions + 2,
                                            "script exceeds 65536 instructions"}));
    }
}

TEST(ScriptDebugText, NamesVariantsAndFields) {
    EXPECT_EQ(engine::script::debug_text(ScriptEvent{Key{27}}), "Key(27)");
    EXPECT_EQ(engine::script::debug_text(ScriptEvent{Ticks{5}}), "Ticks(5)");
    EXPECT_EQ(engine::script::debug_text(ScriptEvent{Mouse{{1, 0, -10, 4}}}),
              "Mouse(MouseEvent { event: 1, buttons: 0, col: -10, row: 4 })");
    EXPECT_EQ(engine::script::debug_text(ScriptEvent{Patch{300, 2}}),
              "Patch { offset: 300, value: 2 }");
    // A checkpoint prints as its raw bytes, padded with zeros behind 97 and 98. text() gives the
    // name back without the padding.
    EXPECT_EQ(engine::script::debug_text(ScriptEvent{At{name("ab"), 120}}),
              "At { name: Checkpoint([97, 98, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
              "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]), tick: 120 }");
    EXPECT_EQ(engine::script::debug_text(std::optional<ScriptEvent>{}), "None");
    EXPECT_EQ(engine::script::debug_text(std::optional<ScriptEvent>{Ticks{3}}), "Some(Ticks(3))");
    EXPECT_EQ(name("boot_done").text(), "boot_done");
}

TEST(ScriptLoad, TakesKeysOnly) {
    auto keys = engine::script::load("13\nkey 0x148 # down\n\nkey 27\n");
    ASSERT_TRUE(keys.has_value()) << keys.error().message;
    EXPECT_EQ(*keys, (std::vector<std::uint16_t>{13, 0x148, 27}));

    // A ticks line is valid syntax, so its error carries the parsed event's debug text. A
    // malformed line, as below, is quoted as written.
    auto ticks = engine::script::load("13\n# wait\nticks 5\nkey 1\n");
    ASSERT_FALSE(ticks.has_value());
    EXPECT_EQ(ticks.error(), (ParseError{3, "Ticks(5)"}));

    auto bad = engine::script::load("13\nkey 70000\n");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), (ParseError{2, "key 70000"}));
}

}  // namespace

}  // namespace io_script_test
