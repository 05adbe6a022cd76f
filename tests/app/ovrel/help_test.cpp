/*
 * Checks how plain_lines turns marked-up Unicode text into ASCII lines of limited width, by
 * running one table of inputs and comparing the whole list of lines for each.
 */
#include "app/ovrel/help.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using app::help::plain_lines;
using Lines = std::vector<std::string>;

TEST(HelpPlainLines, MarksTypographyAndWrapping) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t width;
        Lines lines;
    };
    // The largest width must mean no wrapping, so a column sum that ran over past it would show up
    // as a split in the last but one case.
    const std::size_t none = std::numeric_limits<std::size_t>::max();
    const std::vector<Case> cases = {
        {"marks dropped", "# Title *bold* `code`", none, {"Title bold code"}},
        {"typography",
         "a \u2014 b \u2013 c \u2192 \u2018q\u2019 \u201Cd\u201D 2\u00D73 \u2264",
         none,
         {"a - b - c -> 'q' \"d\" 2x3 <="}},
        {"other non-ASCII", "caf\u00E9 \xFF", none, {"caf? ?"}},
        {"greedy", "aa bb cc dd", 5, {"aa bb", "cc dd"}},
        {"exact fit", "abc de", 6, {"abc de"}},
        {"long word cut", "abcdefgh ij", 3, {"abc", "def", "gh", "ij"}},
        {"width 0 is 1", "ab c", 0, {"a", "b", "c"}},
        {"white space runs", "  a \t\u00A0 b  ", 10, {"a b"}},
        {"lines", "one\r\n\ntwo\n", none, {"one", "", "two"}},
        {"blank line", "   ", 4, {""}},
        {"empty", "", 4, {""}},
        {"no wrap at the largest width", std::string(100, 'x'), none, {std::string(100, 'x')}},
        {"scalars counted, not bytes", "\u00E9\u00E9\u00E9 \u00E9", 3, {"???", "?"}},
    };
    // EXPECT_EQ lets the later cases run after a failure; the name tells which one failed.
    for (const Case& c : cases) EXPECT_EQ(plain_lines(c.text, c.width), c.lines) << c.name;
}

}  // namespace
