/*
 * Checks the published tool table and the argument checker that reads its schemas. The table is
 * compared as text with a stored golden and for the order of its members. Argument cases are then
 * written as JSON text, parsed, and run against either a tool's own schema or a small schema made
 * for one keyword. The last tests reach the array item check and the character count directly. No
 * state passes between tests, since each builds the table or the schemas it needs.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/mcp/wire/args.h"
#include "app/mcp/wire/tools.h"
#include "engine/core/json/read.h"
#include "engine/core/json/write.h"

namespace {

using engine::json::Value;

// Throws on malformed text, so a typing slip in a case ends the test instead of passing as an
// expected rejection.
Value parse(const std::string& text) {
    auto v = engine::json::read(text);
    if (!v) throw std::runtime_error(v.error());
    return *v;
}

// The result refers into `tools`, so the caller must keep that value in a named variable for as
// long as the schema is used. An unknown name throws, which keeps a misspelt tool from being
// checked against nothing.
const Value& schema_of(const Value& tools, const std::string& name) {
    for (const Value& tool : tools) {
        if (tool["name"] == name) return tool["inputSchema"];
    }
    throw std::runtime_error("no tool " + name);
}

// `times` counts pieces, not bytes: a two-byte piece repeated 4096 times gives 8192 bytes.
std::string repeat(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// The golden is written by tools_list_model.py beside this test, from the table's description.
TEST(McpToolTable, MatchesTheHandMadeGolden) {
    std::ifstream file(std::string(KS_SOURCE_DIR) + "/tests/app/mcp/tools_list.golden.json");
    // Stops here, because going on would compare the table with an empty string and hide the real
    // cause.
    ASSERT_TRUE(file) << "tools_list.golden.json is missing";
    std::stringstream golden;
    golden << file.rdbuf();
    // The comparison is exact, so indentation, member order and the single closing newline all
    // count.
    EXPECT_EQ(engine::json::pretty(app::wire::tools_list()) + "\n", golden.str());
}

TEST(McpToolTable, ObjectSchemaKeepsItsMemberOrder) {
    // With no properties and nothing required, both members are still written out, as `{}` and
    // `[]`.
    const Value schema = app::wire::object_schema(Value::object(), {});
    EXPECT_EQ(engine::json::compact(schema),
              R"({"type":"object","properties":{},"required":[],"additionalProperties":false})");
    const Value tools = app::wire::tools_list();
    std::vector<std::string> keys;
    // Keys are gathered in iteration order and compared as a vector, so a moved member fails as
    // surely as a missing one. `oneOf` has to follow the four common members.
    for (const auto& [key, value] : schema_of(tools, "game_load").items()) keys.emplace_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "properties", "required",
                                              "additionalProperties", "oneOf"}));
}

// Each tool's arguments against its schema; std::nullopt stands for absent arguments, which
// the server checks as an empty object.
TEST(McpArgumentCheck, ToolArgumentsAgainstTheTable) {
    struct Case {
        const char* tool;
        std::optional<std::string> args;
        bool passes;
    };
    // Each piece is one character in two bytes. The limit is 4096 characters, so this 8192-byte
    // text passes, and one more character fails.
    const std::string two_byte_4096 = "\"" + repeat("\xC3\xA9", 4096) + "\"";
    const std::string two_byte_4097 = "\"" + repeat("\xC3\xA9", 4097) + "\"";
    // 99 strings and a closing 7 make 100 items, the most allowed. Ending on a number avoids a
    // trailing comma and mixes both scalar pick forms in one array.
    const std::string picks_100 = "[" + repeat("\"a\",", 99) + "7]";
    const std::string picks_101 = "[" + repeat("\"a\",", 100) + "7]";
    // Exactly 100 items, so the count is within the limit and only the final 1.5 can cause the
    // rejection. The check must reach the last item to see it.
    const std::string picks_bad_last = "[" + repeat("1,", 99) + "1.5]";
    // Integers are judged by how they are written: 1234.0 and 7e0 fail although their values are
    // whole. The 64-bit extremes guard against narrowing before the range check, since
    // 18446744073709551615 cut to 32 bits is 4294967295, which would pass as a tick. The same
    // extremes are valid as a pick, which has no such bounds.
    const std::vector<Case> cases = {
        // Absent arguments and other kinds than objects.
        {"state", std::nullopt, true},
        {"choose", std::nullopt, false},
        {"choose_until", std::nullopt, false},
        {"snapshot_restore", std::nullopt, false},
        {"state", "null", false},
        {"state", "3", false},
        {"state", "\"x\"", false},
        {"state", "[]", false},
        {"state", "{}", true},
        {"state", R"({"x":null})", false},
        {"snapshot_save", "{}", true},
        {"snapshot_save", R"({"name":null})", false},
        // game_load: exactly one of three.
        {"game_load", "{}", false},
        {"game_load", R"({"path":""})", true},
        {"game_load", R"({"snapshot":"s"})", true},
        {"game_load", R"({"scenario":"c"})", true},
        {"game_load", R"({"path":"p","snapshot":"s"})", false},
        {"game_load", R"({"path":"p","snapshot":"s","scenario":"c"})", false},
        // game_new: bounds and lengths in characters.
        {"game_new", R"({"tick":0})", true},
        {"game_new", R"({"tick":4294967295})", true},
        {"game_new", R"({"tick":-1})", false},
        {"game_new", R"({"tick":4294967296})", false},
        {"game_new", R"({"tick":1234.0})", false},
        {"game_new", R"({"tick":7e0})", false},
        {"game_new", R"({"tick":18446744073709551615})", false},
        {"game_new", R"({"tick":-9223372036854775808})", false},
        {"game_new", "{\"start\":" + two_byte_4096 + "}", true},
        {"game_new", "{\"start\":" + two_byte_4097 + "}", false},
        // choose: the three pick forms.
        {"choose", R"({"decision":"d:1","pick":"3"})", true},
        {"choose", R"({"decision":"d:1","pick":3})", true},
        {"choose", R"({"decision":"d:1","pick":-9223372036854775808})", true},
        {"choose", R"({"decision":"d:1","pick":18446744073709551615})", true},
        {"choose", R"({"decision":"d:1","pick":{"row":"r","qty":4294967295}})", true},
        {"choose", R"({"decision":"d:1","pick":3.5})", false},
        {"choose", R"({"decision":"d:1","pick":true})", false},
        {"choose", R"({"decision":"d:1","pick":null})", false},
        {"choose", R"({"decision":"d:1","pick":[]})", false},
        {"choose", R"({"decision":"d:1","pick":{"row":"r"}})", false},
        {"choose", R"({"decision":"d:1","pick":{"row":"r","qty":1,"x":1}})", false},
        {"choose", R"({"decision":"d:1","pick":{"row":"r","qty":-1}})", false},
        {"choose", R"({"pick":"a"})", false},
        {"choose", R"({"decision":"d:1"})", false},
        // choose_until: the pick limit, the stop schema.
        {"choose_until", "{\"decision\":\"d\",\"picks\":" + picks_100 + "}", true},
        {"choose_until", "{\"decision\":\"d\",\"picks\":" + picks_101 + "}", false},
        {"choose_until", "{\"decision\":\"d\",\"picks\":" + picks_bad_last + "}", false},
        {"choose_until", R"({"decision":"d","picks":[]})", true},
        {"choose_until", R"({"decision":"d","picks":[],"stop":{}})", true},
        {"choose_until",
         R"({"decision":"d","picks":[],"stop":{"kind":"combat.turn","combat":false,"count":100}})",
         true},
        {"choose_until", R"({"decision":"d","picks":[],"stop":{"count":101}})", false},
        {"choose_until", R"({"decision":"d","picks":[],"stop":{"kind":"Combat.turn"}})", false},
        {"choose_until", R"({"decision":"d","picks":[],"stop":{"kind":"combat"}})", false},
        {"choose_until", R"({"decision":"d","picks":[],"stop":{"combat":"no"}})", false},
        {"choose_until", R"({"decision":"d","picks":[],"stop":{"other":true}})", false},
        {"choose_until", R"({"decision":"d","picks":{}})", false},
    };
    const Value tools = app::wire::tools_list();
    for (const Case& c : cases) {
        // Absent arguments become `{}`, so they pass for `state` and fail for `choose`, which has
        // required members. The text "null" is a different case: it parses to a null value and is
        // rejected.
        const Value args = c.args ? parse(*c.args) : Value::object();
        // All cases share one expectation, so the trace tells which one failed. The cut at 80
        // bytes keeps the texts of thousands of characters out of the log.
        SCOPED_TRACE(fmt::format("{} {}", c.tool, c.args ? c.args->substr(0, 80) : "(absent)"));
        EXPECT_EQ(app::wire::args_match_schema(args, schema_of(tools, c.tool)), c.passes);
    }
}

// Keywords outside the tool table's forms.
TEST(McpArgumentCheck, KeywordEdges) {
    struct Case {
        const char* value;
        const char* schema;
        bool passes;
    };
    // A null schema accepts as `{}` does, while an empty `anyOf`, `oneOf` or `enum` matches
    // nothing. Enum equality tells 1 from 1.0 but ignores the order of object members. A required
    // member may be null, as only its presence counts. A negative `maximum` or `maxLength` sets no
    // limit here: 5 passes with a maximum of -1.
    const std::vector<Case> cases = {
        {"1", "null", true},
        {"1", "{}", true},
        {"1", R"({"anyOf":[]})", false},
        {"1", R"({"oneOf":[]})", false},
        {"1", R"({"enum":[]})", false},
        {"1", R"({"enum":[1.0]})", false},
        {"1.0", R"({"enum":[1.0]})", true},
        {"1", R"({"enum":["1",1]})", true},
        {R"({"b":[1],"a":null})", R"({"enum":[{"a":null,"b":[1]}]})", true},
        {R"({"a":null})", R"({"required":["a"]})", true},
        {"[]", R"({"required":["a"]})", false},
        {"[]", R"({"required":[]})", true},
        {"1", R"({"type":"number"})", true},
        {"1", R"({"type":["integer"]})", true},
        {"-5", R"({"type":"integer","minimum":-4})", false},
        {"-4", R"({"type":"integer","minimum":-4})", true},
        {"5", R"({"type":"integer","minimum":-4,"maximum":-1})", true},
        {"18446744073709551615", R"({"type":"integer","minimum":-9223372036854775808})", true},
        {"-9223372036854775808", R"({"type":"integer","minimum":18446744073709551615})", false},
        {"\"abc\"", R"({"type":"string","maxLength":-1})", true},
        {"[1,\"x\"]", R"({"type":"array","maxItems":1})", false},
        {"[1,\"x\"]", R"({"type":"array"})", true},
        {R"({"a":1})", R"({"type":"object","additionalProperties":true})", true},
        {R"({"a":1})", R"({"type":"object","properties":{"a":{"type":"string"}}})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} against {}", c.value, c.schema));
        EXPECT_EQ(app::wire::args_match_schema(parse(c.value), parse(c.schema)), c.passes);
    }
}

// True means a bad item was found, the opposite sense to `args_match_schema`. The schema passed is
// the array's own, holding `items`, so an empty array has nothing to fail and a schema without
// `items` accepts mixed values.
TEST(McpArgumentCheck, ItemsStopAtTheFirstFailure) {
    const Value schema = parse(R"({"items":{"type":"integer"}})");
    EXPECT_FALSE(app::wire::any_item_invalid({}, schema));
    EXPECT_FALSE(app::wire::any_item_invalid(parse("[1,2]").get<Value::array_t>(), schema));
    EXPECT_TRUE(app::wire::any_item_invalid(parse("[1,\"x\",2]").get<Value::array_t>(), schema));
    EXPECT_FALSE(
        app::wire::any_item_invalid(parse("[1,\"x\"]").get<Value::array_t>(), Value::object()));
}

TEST(McpArgumentCheck, CharactersAreScalarsNotBytes) {
    EXPECT_EQ(app::str::count_chars(""), 0u);
    EXPECT_EQ(app::str::count_chars("ab"), 2u);
    // Characters of two, three and four bytes: nine bytes in all, counted as 3.
    EXPECT_EQ(app::str::count_chars("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 3u);
}

}  // namespace
