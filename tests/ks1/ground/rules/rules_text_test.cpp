/*
 * Feeds small rules documents to parse_document and checks either the whole root table or the
 * exact error message. Expected values are put together with the short wrappers and compared
 * through value_eq, so a missing, extra or changed key fails its case. The nested and header
 * helpers generate long inputs, and nested_value and header_value build the matching results.
 * Together they try the depth limit from both sides: 64 levels are read and 65 are refused.
 */
#include "ks1/ground/rules/rules_text.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using ks1::compendium::parse_document;
using ks1::compendium::RulesArray;
using ks1::compendium::RulesTable;
using ks1::compendium::RulesValue;
using ks1::compendium::value_eq;

RulesValue i(std::int64_t v) {
    return RulesValue{v};
}
RulesValue s(std::string v) {
    return RulesValue{std::move(v)};
}
RulesValue b(bool v) {
    return RulesValue{v};
}
RulesValue arr(RulesArray v) {
    return RulesValue{std::move(v)};
}
RulesValue tab(RulesTable v) {
    return RulesValue{std::move(v)};
}

// The text nested `depth` arrays deep around a 1.
std::string nested(std::size_t depth) {
    // Opening and closing brackets are equal in number, so nested(2) gives "a = [[1]]" and the
    // only thing that can be refused is the depth.
    return "a = " + std::string(depth, '[') + "1" + std::string(depth, ']') + "\n";
}
// A header of `parts` dotted parts.
std::string header(std::size_t parts) {
    // The first part is already in the opening "[t", so the loop starts at 1: header(3) gives
    // "[t.t.t]" with x = 1 beneath it.
    std::string h = "[t";
    for (std::size_t k = 1; k < parts; ++k) h += ".t";
    return h + "]\nx = 1\n";
}
// Must mirror nested: each pass wraps the value so far in one more array, so depth 2 gives [[1]].
RulesValue nested_value(std::size_t depth) {
    RulesValue v = i(1);
    for (std::size_t k = 0; k < depth; ++k) v = arr({v});
    return v;
}
// Built from the inside out. The root's own "t" key stands for the first part, so only parts - 1
// tables are wrapped here: for two parts this is {t: {x: 1}}, and the document is {t: {t: {x:
// 1}}}.
RulesValue header_value(std::size_t parts) {
    RulesValue v = tab({{"x", i(1)}});
    for (std::size_t k = 1; k < parts; ++k) v = tab({{"t", v}});
    return v;
}

TEST(RulesText, DocumentsReadToTheirRoot) {
    struct Case {
        const char* what;
        std::string text;
        RulesTable root;
    };
    // The number cases fix where reading stops: "1.5" and "1e3" both give 1, while the underscore
    // in "-1_000" is skipped. The lowest integer has a magnitude one above the highest, so it is
    // read only if the sign is taken into account before the range check.
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"a key line before any header goes into the root",
         "a = 1\r\n[m]\r\nb = \"x\"",
         {{"a", i(1)}, {"m", tab({{"b", s("x")}})}}},
        {"an array closing on the next line", "a = [1, 2\n 3]\n", {{"a", arr({i(1), i(2), i(3)})}}},
        {"arrays without commas, with a trailing comma",
         "a = [1 2 3]\nb = [1, 2,]\n",
         {{"a", arr({i(1), i(2), i(3)})}, {"b", arr({i(1), i(2)})}}},
        {"a decimal point or exponent ends the number",
         "a = 1.5\nb = 1e3\nc = -1_000\n",
         {{"a", i(1)}, {"b", i(1)}, {"c", i(-1000)}}},
        {"the words after true are not examined",
         "b = trueish\nc = false\n",
         {{"b", b(true)}, {"c", b(false)}}},
        {"escapes",
         "a = \"x\\\"y\"\nb = \"a\\qb\"\nc = \"1\\n2\\t3\\\\\"\n",
         {{"a", s("x\"y")}, {"b", s("aqb")}, {"c", s("1\n2\t3\\")}}},
        {"two [[record]] headers",
         "[[record]]\na = 1\n[[record]]\nb = 2\n",
         {{"record", arr({tab({{"a", i(1)}}), tab({{"b", i(2)}})})}}},
        {"comments, and a # inside a string",
         "# only\n  \na = \"#x\" # after\nb = 2 # c\n",
         {{"a", s("#x")}, {"b", i(2)}}},
        {"inline tables over lines, a repeated key replaces",
         "t = { x = 1,\n y = { z = 2 } , x = 3 }\n",
         {{"t", tab({{"x", i(3)}, {"y", tab({{"z", i(2)}})}})}}},
        {"quoted keys, dotted and trimmed headers",
         "[ a . b ]\n\"k k\" = 1\n[a]\nc = 2\n",
         {{"a", tab({{"b", tab({{"k k", i(1)}})}, {"c", i(2)}})}}},
        {"a later key line replaces", "a = 1\na = \"x\"\n", {{"a", s("x")}}},
        {"the lowest integer",
         "a = -9223372036854775808\n",
         {{"a", i(std::numeric_limits<std::int64_t>::min())}}},
        {"arrays and inline tables 64 deep", nested(64), {{"a", nested_value(64)}}},
        {"a header of 64 parts", header(64), {{"t", header_value(64)}}},
    };
    for (const Case& c : cases) {
        const auto root = parse_document(c.text);
        ASSERT_TRUE(root) << c.what << ": " << root.error();
        // Both sides are wrapped as values because value_eq compares values, while the parser's
        // result and the expected root are bare tables.
        EXPECT_TRUE(value_eq(RulesValue{*root}, RulesValue{c.root})) << c.what;
    }
}

TEST(RulesText, ErrorsNameTheLineAndTheMessage) {
    struct Case {
        std::string text;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a = +1\n", "npcs.toml line 1: bad number at 4"},
        {"a = x\n", "npcs.toml line 1: bad number at 4"},
        {"a = -\n", "npcs.toml line 1: bad number at 4"},
        {"a = 1-2\n", "npcs.toml line 1: bad number at 4"},
        {"a = 9223372036854775808\n", "npcs.toml line 1: bad number at 4"},
        {"a = 'x'\n", "npcs.toml line 1: bad number at 4"},
        {"x\n[m]\na = 1 2\na b = 1\n", "npcs.toml line 1: expected '=' at 1"},
        {"a.b = 1\n", "npcs.toml line 1: expected '=' at 1"},
        {"ok = 1\n = 1\n", "npcs.toml line 2: expected a key at 0"},
        {"a =\n", "npcs.toml line 1: expected a value"},
        {"a = [1,\n 2, x]\n", "npcs.toml line 2: bad number at 12"},
        {"a = tru\n", "npcs.toml line 1: bad literal"},
        {"a = fals\n", "npcs.toml line 1: bad literal"},
        {"a = \"x\\\n", "npcs.toml line 1: bad escape"},
        {"a = \"x\n", "npcs.toml line 1: unterminated string"},
        {"a = 1\nb = [1,\n2\n", "npcs.toml line 3: unclosed array or inline table"},
        {"a = {b = 1", "npcs.toml line 1: unclosed array or inline table"},
        {std::string(100000, '['), "npcs.toml line 1: unclosed array or inline table"},
        {"t = { a 1 }\n", "npcs.toml line 1: expected '=' at 8"},
        {"t = { = 1 }\n", "npcs.toml line 1: expected a key at 6"},
        {"x = 1\n[x]\n", "npcs.toml line 2: x: not a table"},
        {"x = 1\n[x.y]\n", "npcs.toml line 2: x: not a table"},
        {"[x]\n[[x]]\n", "npcs.toml line 2: x is not an array"},
        {"[m]\nx = 1\n[m.x.y]\n", "npcs.toml line 3: x: not a table"},
        {nested(65), "npcs.toml line 1: nested too deeply"},
        {"a = 1\n" + header(65), "npcs.toml line 2: nested too deeply"},
        {"[[" + header(65).substr(1, header(65).find(']')) + "]\n",
         "npcs.toml line 1: nested too deeply"},
    };
    for (const Case& c : cases) {
        const auto root = parse_document(c.text);
        // Ends the test before error() is asked of a result that holds a document.
        ASSERT_FALSE(root) << c.text;
        EXPECT_EQ(root.error(), c.message) << c.text;
    }
}

}  // namespace
