#include "engine/core/debug_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using engine::debug_text::nonprinting;
using engine::debug_text::quoted;

TEST(DebugText, EscapesAndKeptCharacters) {
    struct Case {
        std::string_view in;
        std::string_view want;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {"a\"b", R"("a\"b")"},
        {"a\\b", R"("a\\b")"},
        {"\t\n\r", R"("\t\n\r")"},
        {std::string_view("a\0b", 3), R"("a\0b")"},
        {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"\xC2\x85", R"("\u{85}")"},                      // U+0085, a control character
        {"\xC2\xA0", R"("\u{a0}")"},                      // U+00A0, a space separator
        {"soft\xC2\xADhyphen", R"("soft\u{ad}hyphen")"},  // U+00AD, a format character
        {"\xE2\x80\xA8", R"("\u{2028}")"},                // line separator
        {"\xE2\x80\xA9", R"("\u{2029}")"},                // paragraph separator
        {"\xEE\x80\x80", R"("\u{e000}")"},                // private use
        {"\xCD\xB8", R"("\u{378}")"},                     // unassigned
        {"\xF4\x8F\xBF\xBF", R"("\u{10ffff}")"},          // a noncharacter, unassigned
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},               // é kept
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\"\xE2\x82\xAC \xF0\x9F\x98\x80\""},  // € and an emoji
        // Bytes outside well-formed UTF-8, one escape each.
        {"\xFF", R"("\xff")"},
        {"a\xC3", R"("a\xc3")"},                        // cut short
        {"\xC0\xAF", R"("\xc0\xaf")"},                  // overlong
        {"\xED\xA0\x80", R"("\xed\xa0\x80")"},          // a surrogate
        {"\xF4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},  // past U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(quoted(c.in), c.want) << c.want;
}

TEST(DebugText, TableEdges) {
    EXPECT_FALSE(nonprinting(U' '));
    EXPECT_TRUE(nonprinting(U'\u3000'));   // ideographic space
    EXPECT_TRUE(nonprinting(U'\uFEFF'));   // byte-order mark, a format character
    EXPECT_FALSE(nonprinting(U'\uFFFD'));  // the replacement character prints
    EXPECT_TRUE(nonprinting(0xE0001));     // language tag
    EXPECT_TRUE(nonprinting(0xF0000));     // supplementary private use
    EXPECT_FALSE(nonprinting(0x1F600));
    EXPECT_FALSE(nonprinting(U'~'));
    EXPECT_TRUE(nonprinting(0x10FFFF));
}

}  // namespace
