/*
 * Checks the decoders for a word dictionary and for a message table on small files made in memory.
 * The dictionary is text whose words end in '^' and whose list is closed by '@'; the message file
 * is a count, a table and the token lists the table points to. Both decoders return the bytes that
 * follow as a tail instead of rejecting them. Error cases compare whole texts, which also fixes
 * which check fires first.
 */
#include "engine/data/msg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/bytes.h"

namespace {

using engine::Bytes;
using engine::bin::DecodeError;

Bytes b(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

TEST(Dictionary, SplitsWordsUpToTheFirstAt) {
    struct Case {
        std::string file;
        std::vector<std::string> words;
        std::string tail;
    };
    // A '^' ends a word rather than separating two, so "^@" holds one empty word and "a^^b^@"
    // holds three. A later '@' is plain tail data.
    const std::vector<Case> cases = {
        {"a^b^@", {"a", "b"}, ""},
        {"a^^b^@xy", {"a", "", "b"}, "xy"},
        {"^@", {""}, ""},
        {"one^@two^@", {"one"}, "two^@"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto dict = engine::bin::read_dictionary(b(c.file));
        ASSERT_TRUE(dict) << dict.error().to_text();
        std::vector<std::string> words;
        for (const auto& w : dict->words) words.emplace_back(w.begin(), w.end());
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(dict->tail, b(c.tail));
    }
}

TEST(Dictionary, ErrorTexts) {
    // "@^" fails although it contains '^', because the part before the first '@' is empty. A
    // dictionary without words is therefore an error.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ab@", "Bad(\"dict: last word not '^'-terminated\")"},
        {"@^", "Bad(\"dict: last word not '^'-terminated\")"},
        {"ab^", "Bad(\"dict: no '@' terminator\")"},
        {"", "Bad(\"dict: no '@' terminator\")"},
    };
    for (const auto& [file, text] : cases) {
        auto dict = engine::bin::read_dictionary(b(file));
        ASSERT_FALSE(dict) << file;
        EXPECT_EQ(dict.error().to_text(), text) << file;
    }
}

// N, then (count, offset) per message, then the tokens.
Bytes message_file(std::vector<std::pair<std::uint16_t, std::uint32_t>> table,
                   std::vector<std::uint16_t> tokens, std::string tail = "") {
    kit::ByteWriter w;
    w.put_u16(static_cast<std::uint16_t>(table.size()));
    // Offsets are written as the caller gives them and are not computed here, which lets a test
    // state a wrong one.
    for (auto [count, offset] : table) w.put_u16(count).put_u32(offset);
    for (auto t : tokens) w.put_u16(t);
    w.put_bytes(tail);
    return std::move(w).take();
}

TEST(Messages, TokenListsFollowTheTable) {
    auto empty = engine::msg::read_messages(message_file({}, {}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->messages.empty());
    EXPECT_TRUE(empty->tail.empty());

    // Offsets count from the byte after N. The table takes 2 * 6 = 12 bytes, so the first list is
    // at 12 and the second at 12 + 2 = 14.
    auto two = engine::msg::read_messages(
        message_file({{1, 12}, {2, 14}}, {0x0005, 0x8041, 0xFFFF}, "zz"));
    ASSERT_TRUE(two) << two.error().to_text();
    ASSERT_EQ(two->messages.size(), 2u);
    EXPECT_EQ(two->messages[0], std::vector<std::uint16_t>{0x0005});
    EXPECT_EQ(two->messages[1], (std::vector<std::uint16_t>{0x8041, 0xFFFF}));
    EXPECT_EQ(two->tail, b("zz"));
}

TEST(Messages, ErrorTexts) {
    struct Case {
        const char* what;
        Bytes file;
        std::string text;
    };
    // The file is now 2 + 12 + 6 - 1 = 19 bytes long, so the last token, at 18, has one byte left.
    auto cut = message_file({{1, 12}, {2, 14}}, {1, 2, 3});
    cut.pop_back();
    // Errors give file positions, which are 2 more than table offsets: 13 is reported as 15, while
    // the previous list ends at 16. In the last case N is 3 but one table entry is present;
    // failing at 2 + 18 = 20 shows that a message's tokens are read before the next entry.
    const std::vector<Case> cases = {
        {"no count", Bytes{7}, "Short { at: 0, need: 2, have: 1 }"},
        {"gap between lists", message_file({{1, 12}, {2, 13}}, {1, 2, 3}),
         "Value { what: \"msg token offset\", got: 15, want: 16 }"},
        {"last list cut in half", cut, "Short { at: 18, need: 2, have: 1 }"},
        {"table cut short", Bytes{2, 0, 0, 0, 12, 0}, "Short { at: 4, need: 4, have: 2 }"},
        {"tokens beyond a short table", Bytes{3, 0, 1, 0, 18, 0, 0, 0},
         "Short { at: 20, need: 2, have: 0 }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto msgs = engine::msg::read_messages(c.file);
        ASSERT_FALSE(msgs);
        EXPECT_EQ(msgs.error().to_text(), c.text);
    }
}

}  // namespace
