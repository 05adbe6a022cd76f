/*
 * Runs scenario texts along the path from TOML through a JSON value to the schema check, and
 * compares the error strings word for word. The file cases enter at the top, through
 * parse_and_validate; the SchemaEvaluator tests enter lower down, with small schemas and values
 * written as JSON, so that a failure points at one rule. Errors have the form "path: message", and
 * an empty string stands for acceptance throughout. The last test hands the same schema and cases
 * to a Python validator, so that the two readings of the schema are held against each other.
 */
#include "app/scenario/validate.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/look/toml_read.h"
#include "engine/core/json/write.h"
#include "tests/app/scenario/scenario_fixtures.h"
#include "tests/kit/tempdir.h"

namespace app::validate {
namespace {

using fixtures::Case;
using fixtures::file_cases;
using fixtures::shuffled;

// Text that does not parse marks the test as failed but does not stop it: the caller goes on with
// a default Value. ASSERT cannot be used here because the function returns a value. v.error() is
// evaluated only when the expectation fails, so it is not read from a good result.
Value json(std::string_view text) {
    auto v = engine::json::read(text);
    EXPECT_TRUE(v.has_value()) << v.error();
    return v ? *v : Value();
}

// The schema goes in twice: first as the root from which "$ref" is resolved, then as the node to
// apply. Here they are the same, so a row can carry its own "$defs". No violation comes back as
// "", so a row that expects "" expects acceptance.
std::string check(std::string_view schema, std::string_view value, std::string_view path = "") {
    const Value s = json(schema);
    return check_node(s, s, json(value), path).value_or("");
}

TEST(ScenarioValidate, FileCasesGiveTheirExactMessage) {
    for (const Case& c : file_cases()) {
        const auto result = parse_and_validate(c.text);
        // A case with an empty message is one that must be accepted, so a single comparison covers
        // both accepted and refused texts.
        const std::string got = result ? "" : result.error();
        EXPECT_EQ(got, c.message) << c.name << "\n" << c.text;
    }
}

TEST(ScenarioValidate, RefusedCasesKeepTheirMessageWithKeysShuffled) {
    for (const Case& c : file_cases()) {
        // Accepted cases have no message to keep, and a "TOML: " message comes from reading the
        // text, before there are members whose order could matter to the schema.
        if (c.message.empty() || c.message.starts_with("TOML: ")) continue;
        const std::string text = shuffled(c.text);
        // Without this check a shuffle that changed nothing would let the test pass while merely
        // repeating the one above.
        EXPECT_NE(text, c.text) << c.name;
        const auto result = parse_and_validate(text);
        // error() may be read only from a refused result, so an accepted text has to end the test
        // here.
        ASSERT_FALSE(result.has_value()) << c.name << "\n" << text;
        EXPECT_EQ(result.error(), c.message) << c.name << "\n" << text;
    }
}

TEST(ScenarioValidate, TomlSyntaxErrorIsTheReadersDescriptionAlone) {
    // The header lacks its closing bracket, so the text fails in the reader and the schema is not
    // reached.
    const auto result = parse_and_validate("[meta\nformat = 1\n");
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("TOML: ")) << result.error();
    // The message carries no position: the word "line" must not occur in it.
    EXPECT_EQ(result.error().find("line"), std::string::npos) << result.error();
    // The expected wording is taken from toml++ itself by parsing the same text again, so the test
    // does not depend on how the library phrases the error.
    try {
        (void)toml::parse("[meta\nformat = 1\n");
        // Reached only if parse does not throw, in which case there would be no description to
        // compare with.
        FAIL() << "toml++ took the text";
    } catch (const toml::parse_error& e) {
        EXPECT_EQ(result.error(), "TOML: " + std::string(e.description()));
    }
}

TEST(ScenarioValidate, DeepDottedHeaderIsRefusedBeforeTheTomlReader) {
    std::string text = "[a";
    // Starting at 1 adds 99,999 dots to the first key, which makes 100,000 nested keys.
    for (int i = 1; i < 100'000; ++i) text += ".a";
    text += "]\nx = 1\n";
    const auto result = parse_and_validate(text);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "TOML: keys nested deeper than 127 levels");
    // 127 dots in one key are still read.
    std::string deep = "[a";
    // 127 rounds give 128 keys joined by 127 dots, the deepest header that passes.
    for (int i = 0; i < 127; ++i) deep += ".a";
    deep += "]\n";
    // An error from the schema proves that the text got past the depth limit: the unknown
    // top-level "a" is reported, not the nesting.
    EXPECT_EQ(parse_and_validate(fixtures::place_file("1", "", deep)).error(), "a: unknown field");
    // Brackets open at once: 127 reach toml++ (and the schema), 128 are refused.
    const auto nested = [](int n) {
        // n opening and n closing brackets make an array nested n deep under meta/notes, where the
        // schema wants a string. The type error at 127 therefore shows that the value was read.
        return fixtures::place_file(
            "1", "notes = " + std::string(n, '[') + std::string(n, ']') + "\n", "");
    };
    EXPECT_EQ(parse_and_validate(nested(127)).error(), "meta/notes: expected string");
    EXPECT_EQ(parse_and_validate(nested(128)).error(), "TOML: keys nested deeper than 127 levels");
}

TEST(ScenarioValidate, AcceptedValueKeepsConvertedKinds) {
    const auto result =
        parse_and_validate(fixtures::place_file("1.5", "", "[party]\ncredits = 5\n"));
    ASSERT_TRUE(result.has_value()) << result.error();
    // The credits 5 must arrive as an unsigned integer and the format 1.5 as a float. The schema
    // tells integers from floats, and so may code that reads the accepted value afterwards.
    EXPECT_TRUE((*result)["party"]["credits"].is_number_unsigned());
    EXPECT_TRUE((*result)["meta"]["format"].is_number_float());
}

TEST(SchemaEvaluator, KeywordsAndMessages) {
    struct Row {
        const char* schema;
        const char* value;
        const char* path;
        const char* message;  // "" passes
    };
    // Numbers are judged by kind as well as size. 3.0 is refused as an integer, and "minimum":4
    // refuses 3 but lets 3.0 through; a bound of 4.5 does not refuse 3. 18446744073709551615 is
    // above the signed 64-bit range, so it fails "integer" yet passes "maximum":5, while the
    // lowest signed value, -9223372036854775808, is still an integer. Lengths count characters,
    // not bytes: three é take six bytes in UTF-8 and still fit "maxLength":3.
    const Row rows[] = {
        {R"({"type":"integer"})", "3.0", "x", "x: expected integer"},
        {R"({"type":"integer"})", "3.0", "", "(top): expected integer"},
        {R"({"minimum":4})", "3.0", "x", ""},
        {R"({"minimum":4})", "3", "x", "x: integer outside permitted range"},
        {R"({"minimum":4.5})", "3", "x", ""},
        {R"({"maximum":-2})", "-1", "x", "x: integer outside permitted range"},
        {R"({"maximum":5})", "18446744073709551615", "x", ""},
        {R"({"type":"integer"})", "18446744073709551615", "x", "x: expected integer"},
        {R"({"type":"integer"})", "-9223372036854775808", "x", ""},
        {R"({"const":1.0})", "1", "x", "x: expected 1.0"},
        {R"({"const":"q"})", "\"r\"", "", "(top): expected \"q\""},
        {R"({"enum":[1,"a"]})", "1.0", "x", "x: expected one of [1,\"a\"]"},
        {R"({"enum":[{"a":1,"b":2}]})", R"({"b":2,"a":1})", "x", ""},
        {R"({"oneOf":[{},{"type":"integer"}]})", "1", "x",
         "x: value does not match an allowed type"},
        {R"({"oneOf":[]})", "1", "x", "x: value does not match an allowed type"},
        {R"({"oneOf":[{"type":"string"},{"type":"integer"}]})", "1", "x", ""},
        {R"({"type":"number"})", "1", "x", "x: expected number"},
        {R"({"type":"null"})", "null", "x", "x: expected null"},
        {R"({"type":["integer"]})", "\"s\"", "x", ""},
        {R"({"pattern":"^[a-z]+$"})", "\"abc\"", "x", "x: string does not match field pattern"},
        {R"({"minLength":2,"maxLength":3})", "\"\u00e9\u00e9\u00e9\"", "x", ""},
        {R"({"maxLength":2})", "\"abc\"", "x", "x: string length outside permitted range"},
        {R"({"$ref":"other.json"})", "1", "", ": external schema reference"},
        {R"({"$ref":""})", "1", "x", "x: external schema reference"},
        {R"({"$ref":"#/nope"})", "1", "x", "x: missing schema reference"},
        {R"({"$ref":"#/$defs/a~1b","$defs":{"a/b":{"type":"string"}}})", "1", "x",
         "x: expected string"},
        {R"({"$ref":"#/$defs/l/1","$defs":{"l":[{},{"type":"string"}]}})", "1", "x",
         "x: expected string"},
        {R"({"$ref":"#/$defs/a","$defs":{"a":{}},"type":"string"})", "1", "x",
         "x: expected string"},
        {R"({"allOf":[{"type":"object"}],"required":["meta"]})", "1", "", "(top): expected object"},
        {R"({"required":["meta"]})", "{}", "", "/meta: required field"},
        {R"({"required":["meta"]})", "{}", "a", "a/meta: required field"},
        {R"({"additionalProperties":false})", R"({"k":1})", "", "k: unknown field"},
        {R"({"additionalProperties":false})", R"({"k":1})", "m", "m/k: unknown field"},
        {R"({"additionalProperties":{"type":"string"}})", R"({"k":1})", "m",
         "m/k: expected string"},
        {R"({"propertyNames":{"pattern":"^[0-9]{1,2}$"}})", R"({"123":1})", "m",
         "m/123: string does not match field pattern"},
        {R"({"maxProperties":0})", R"({"k":1})", "", "(top): section must be empty"},
        {R"({"prefixItems":[{"type":"integer"}]})", R"([1,"x"])", "a", ""},
        {R"({"prefixItems":[{"type":"integer"}],"items":{"type":"integer"}})", R"([1,"x"])", "a",
         "a/1: expected integer"},
        {R"({"minItems":1})", "[]", "a", "a: array length outside permitted range"},
        {"true", "1", "a", ""},
    };
    // Paths differ by message at the top level: a wrong type names "(top)", a missing member gives
    // "/meta" and an unknown one plain "k". In a reference, "~1" is the JSON Pointer escape for
    // "/", so "a~1b" finds the member "a/b", and a number such as the 1 in "l/1" indexes an array.
    // Keywords beside a "$ref" still apply. oneOf wants exactly one match: 1 fits both {} and
    // integer and is refused, and an empty list refuses it as well.
    for (const Row& r : rows) EXPECT_EQ(check(r.schema, r.value, r.path), r.message) << r.schema;
}

// With two wrong members the one reported is the first in the value, not in the schema: the same
// schema names b for {"b":1,"a":1} and a for the reverse. This needs a Value that keeps members in
// the order they were read.
TEST(SchemaEvaluator, FirstViolationInMemberOrder) {
    const char* schema = R"({"properties":{"a":{"type":"string"},"b":{"type":"string"}}})";
    EXPECT_EQ(check(schema, R"({"b":1,"a":1})"), "b: expected string");
    EXPECT_EQ(check(schema, R"({"a":1,"b":1})"), "a: expected string");
}

// Member order does not matter, even in nested objects, but array order does. 1 and 1.0 differ in
// kind, which is why a "const" of 1.0 refuses 1 in the table above. The last pair has a common
// member and one extra, so a comparison that walked the left side alone would wrongly call them
// equal.
TEST(SchemaEvaluator, JsonEqualIsKindStrictAndOrderFree) {
    EXPECT_FALSE(json_equal(json("1"), json("1.0")));
    EXPECT_FALSE(json_equal(json("1"), json("true")));
    EXPECT_TRUE(json_equal(json("-1"), json("-1")));
    EXPECT_TRUE(json_equal(json(R"({"a":[1,{"c":null}],"b":"x"})"),
                           json(R"({"b":"x","a":[1,{"c":null}]})")));
    EXPECT_FALSE(json_equal(json("[1,2]"), json("[2,1]")));
    EXPECT_FALSE(json_equal(json(R"({"a":1})"), json(R"({"a":1,"b":1})")));
}

TEST(SchemaEvaluator, Patterns) {
    struct Row {
        const char* pattern;
        std::vector<const char*> pass;
        std::vector<const char*> fail;
    };
    // In the pattern for 0 to 70, "70" matches the third alternative, "71" matches none, and "07"
    // fails because a two-digit number must start with 1 to 6. The last row has nothing to pass:
    // as a regular expression "^[a-z]+$" would take "abc", but match_pattern must refuse it, which
    // is also why the "pattern" row for it in KeywordsAndMessages expects an error.
    const Row rows[] = {
        {"^[0-9]{1,2}$", {"0", "99"}, {"", "100", "a", "1 "}},
        {"^[0-9]{1,3}$", {"0", "999"}, {"", "1000", "-1"}},
        {"^[0-9A-HJ]{6}$", {"0123AJ", "HHHHHH"}, {"0123AI", "0123aj", "0123A", "0123AJ1"}},
        {"^[a-z][a-z0-9_]*$", {"a", "ambush_2"}, {"", "2a", "_a", "aB", "a-b"}},
        {"^[0-9]+(\\.[0-9]+)*$", {"1", "1.2.3", "10.0"}, {"", ".", "1.", ".1", "1..2", "1.a"}},
        {"^([0-9]|[1-6][0-9]|70)$",
         {"0", "9", "10", "70"},
         {"71", "00", "07", "+7", "-1", " 7", "", "700"}},
        {"^(Ap|As|A[0-9]+) (Fs|Am|F[0-9]+)$",
         {"Ap Fs", "A12 F3", "As Am"},
         {"A Fs", "Ap F", "ApFs", "Ap  Fs", "B1 F1", "Ap Fs "}},
        {"^(?![\\\\/])(?![A-Za-z]:)(?!.*(^|[\\\\/])\\.\\.([\\\\/]|$)).+\\.kssav$",
         {"a.kssav", "saves/a.kssav"},
         {"a.KSSAV", "../a.kssav"}},
        {"^[a-z]+$", {}, {"abc", ""}},
    };
    for (const Row& r : rows) {
        for (const char* s : r.pass)
            EXPECT_TRUE(match_pattern(r.pattern, s)) << r.pattern << " " << s;
        for (const char* s : r.fail)
            EXPECT_FALSE(match_pattern(r.pattern, s)) << r.pattern << " " << s;
    }
}

TEST(SchemaEvaluator, SavePaths) {
    // A colon marks a drive only after a letter, so "1:x.kssav" passes and "C:x.kssav" does not.
    // Two dots count only as a whole path component: in "...kssav" they are followed by another
    // dot, not by a separator or the end, so the name passes as ".." plus ".kssav".
    for (const char* s : {"a.kssav", "1:x.kssav", "saves/a.kssav", "x.kssav", "a..b.kssav",
                          "...kssav", "a\\b.kssav"})
        EXPECT_TRUE(is_save_path(s)) << s;
    // ".kssav" fails because at least one character must come before the suffix, and the suffix is
    // case-sensitive. Both slash and backslash count as separators, at the start as well as around
    // "..".
    for (const char* s :
         {"", "a.KSSAV", ".kssav", "C:x.kssav", "c:x.kssav", "\\x.kssav", "/a.kssav",
          "x/../y.kssav", "x\\..\\y.kssav", "../a.kssav", "a/..", "a.sav", "..\\a.kssav"})
        EXPECT_FALSE(is_save_path(s)) << s;
}

TEST(SchemaEvaluator, ErrorAtNamesTheTopForTheEmptyPath) {
    // At the document root the path is empty, and the message would otherwise begin with a bare
    // colon.
    EXPECT_EQ(error_at("", "x"), "(top): x");
    EXPECT_EQ(error_at("a/0", "x"), "a/0: x");
}

TEST(TomlToJson, GroupsMembersAndConvertsValues) {
    auto table = toml_read::parse(R"(
z = 1
t = { q = 2 }
m = [1, { a = 1 }]
b = -3
f = nan
i = inf
w = 2.5
d = 1979-05-27T07:32:00Z
l = 07:32:00
[[arr]]
k = 1
[a]
s = "x"
)",
                                  "test");
    ASSERT_TRUE(table.has_value()) << table.error().text;
    const Value v = toml_to_json(*table);
    std::vector<std::string> keys;
    for (const auto& [k, unused] : v.items()) keys.emplace_back(k);
    // The order in the text is not kept. Plain values come first (b to z), then arrays (arr, m),
    // then tables (a, t), sorted by key within each group. Since the first violation is found in
    // member order, this grouping decides which error a file with several reports.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"b", "d", "f", "i", "l", "w", "z", "arr", "m", "a", "t"}));
    EXPECT_TRUE(v["z"].is_number_unsigned());
    EXPECT_TRUE(v["b"].is_number_integer() && !v["b"].is_number_unsigned());
    // JSON has no way to write nan or infinity, so both become null.
    EXPECT_TRUE(v["f"].is_null());
    EXPECT_TRUE(v["i"].is_null());
    // JSON has no date type either, so a date or time becomes an object with one reserved key and
    // the TOML text as its value.
    EXPECT_EQ(engine::json::compact(v["d"]),
              R"({"$__toml_private_datetime":"1979-05-27T07:32:00Z"})");
    EXPECT_EQ(engine::json::compact(v["l"]), R"({"$__toml_private_datetime":"07:32:00"})");
    EXPECT_EQ(engine::json::compact(v["m"]), R"([1,{"a":1}])");
}

TEST(ScenarioSchema, IsTheEmbeddedDocument) {
    const auto& schema = scenario_schema();
    ASSERT_TRUE(schema.has_value()) << schema.error();
    EXPECT_EQ((*schema)["$id"], "ks1-scenario-v1");
    EXPECT_EQ((*schema)["title"], "KS1 scenario file, format 1.4");
    // An array passed to the whole schema is refused at the root, which shows that the embedded
    // text also works as a schema and not just as a document with the right title.
    EXPECT_EQ(check_node(*schema, *schema, json("[]"), ""), "(top): expected object");
}

TEST(ScenarioSchema, EncounterFileShape) {
    const Value& schema = *scenario_schema();
    // The node under test is one definition inside the schema; the whole schema is still passed as
    // the root, so that references from the node can be resolved.
    const Value& node = schema["$defs"]["encounter_file"];
    // The file name is passed as the starting path, so messages begin with it and then lead to the
    // member, as in "data/encounters.toml/encounter/0/where".
    const auto file = [&](std::string_view text) {
        auto table = toml_read::parse(text, "data/encounters.toml");
        EXPECT_TRUE(table.has_value());
        return check_node(schema, node, toml_to_json(*table), "data/encounters.toml").value_or("");
    };
    // A TOML key belongs to the latest header above it. The where line must therefore be appended
    // directly after this text, so that it lands in the encounter, and the x = 1 of the last case
    // must stand before [meta] to be a top-level key.
    const std::string fight = "[[encounter]]\nid = \"f\"\nstart = \"sight\"\nend = \"open\"\n";
    const std::string where = "where = { world = 1, area = 0, level = 2 }\n";
    EXPECT_EQ(file("[meta]\nformat = 1.4\nversion = \"1\"\n" + fight + where), "");
    EXPECT_EQ(file("[meta]\nformat = 1\nversion = \"1\"\n" + fight + where),
              "data/encounters.toml/meta/format: expected one of [1.1,1.4]");
    EXPECT_EQ(file("[meta]\nformat = 1.1\nversion = \"1\"\n" + fight),
              "data/encounters.toml/encounter/0/where: required field");
    EXPECT_EQ(file("[meta]\nformat = 1.1\nversion = \"1\"\nextra = 1\n" + fight + where),
              "data/encounters.toml/meta/extra: unknown field");
    EXPECT_EQ(file("x = 1\n[meta]\nformat = 1.1\nversion = \"1\"\n" + fight + where),
              "data/encounters.toml/x: unknown field");
}

TEST(ShipRules, Order) {
    const auto ship = [](std::string_view format, std::string_view body) {
        // Doubled braces are fmt's escape for literal ones: ship("1.4", "{}") builds
        // {"meta":{"format":1.4},"ship":{}}. The format goes in as raw JSON, so a caller can also
        // pass a quoted string.
        const Value v = json(fmt::format(R"({{"meta":{{"format":{}}},"ship":{}}})", format, body));
        return space::check_ship(v).value_or("");
    };
    EXPECT_EQ(ship("1.4", "{}"), "");
    // An empty ship section asks nothing of the format, so even format 1 passes.
    EXPECT_EQ(ship("1", "{}"), "");
    EXPECT_EQ(ship("1.1", R"({"system":1})"), "meta/format: ship fields require 1.2");
    // The string "1.2" does not count as format 1.2: the rule wants a number.
    EXPECT_EQ(ship("\"1.2\"", R"({"system":1})"), "meta/format: ship fields require 1.2");
    EXPECT_EQ(ship("1.2", R"({"system":1})"), "");
    EXPECT_EQ(ship("1.5", R"({"system":1})"), "");
    // The two members must come together: the screen without a station fails, and so does a
    // station without that screen, with the same message.
    EXPECT_EQ(ship("1.2", R"({"screen":"station"})"),
              "ship/station: required exactly for screen=station");
    EXPECT_EQ(ship("1.2", R"({"station":"pilot"})"),
              "ship/station: required exactly for screen=station");
    // A missing orbit is treated like a wrong one; the jump screen needs an explicit -1.
    EXPECT_EQ(ship("1.2", R"({"screen":"jump"})"),
              "ship/orbit: jump screen requires -1 (free flight)");
    EXPECT_EQ(ship("1.2", R"({"screen":"jump","orbit":0})"),
              "ship/orbit: jump screen requires -1 (free flight)");
    EXPECT_EQ(ship("1.2", R"({"screen":"jump","orbit":-1})"), "");
    // Encounters are counted from 1. Of these two records, 1 selects the first, 2 selects the
    // second, whose direction of -1 makes it inactive, and 3 is past the end.
    const char* two = R"([{"x":0,"y":0,"direction":1,"dstx":0,"dsty":0},)"
                      R"({"x":0,"y":0,"direction":-1,"dstx":0,"dsty":0}])";
    EXPECT_EQ(ship("1.2", fmt::format(R"({{"encounter":3,"ships":{}}})", two)),
              "ship/encounter: must select a ship.ships record");
    EXPECT_EQ(ship("1.2", R"({"encounter":0,"ships":[]})"),
              "ship/encounter: must select a ship.ships record");
    EXPECT_EQ(ship("1.2", fmt::format(R"({{"encounter":2,"ships":{}}})", two)),
              "ship/encounter: selected marker is inactive");
    EXPECT_EQ(ship("1.2", fmt::format(R"({{"encounter":1,"ships":{}}})", two)), "");
    // A record without a direction counts as active.
    EXPECT_EQ(ship("1.2", R"({"encounter":1,"ships":[{}]})"), "");
    EXPECT_EQ(ship("1.2", R"({"encounter_group":{"kind":"light"}})"),
              "ship/encounter_group: requires ship.encounter");
}

// The schema read by an independent 2020-12 validator: it must take the schema and every file
// that ours accepts, and refuse every file that ours refuses, but for the rules that JSON Schema
// cannot state.
TEST(ScenarioSchema, AgreesWithPythonJsonschema) {
    // A missing Python package fails the test instead of skipping it, so the comparison cannot
    // drop out unnoticed.
    ASSERT_EQ(std::system("python3 -c 'import jsonschema' >/dev/null 2>&1"), 0)
        << "python3-jsonschema is needed (scripts/install-deps)";
    // A whole float is an integer to JSON Schema, and equal to it; TOML tells them apart.
    const std::vector<std::string_view> unsayable = {"world written 1.0", "format 1.0"};
    Value accepted = Value::array();
    Value refused = Value::array();
    for (const Case& c : file_cases()) {
        if (c.message.empty()) {
            // Python receives the value as parse_and_validate returns it, after conversion from
            // TOML, so both validators judge the same JSON.
            auto v = parse_and_validate(c.text);
            ASSERT_TRUE(v.has_value()) << c.name;
            accepted.push_back(*v);
            continue;
        }
        auto table = toml_read::parse(c.text, "TOML", toml_read::kScenarioLimits);
        // A text that the reader refuses yields no document to hand over. The exceptions are found
        // by case name, so renaming such a case in the fixtures brings it back into the
        // comparison.
        if (!table || std::ranges::find(unsayable, c.name) != unsayable.end()) continue;
        refused.push_back(Value::object({{"name", c.name}, {"document", toml_to_json(*table)}}));
    }
    // With an empty list the script would have nothing to disagree about, and the test would pass
    // without comparing.
    ASSERT_FALSE(accepted.empty());
    ASSERT_FALSE(refused.empty());
    const kit::TempDir dir;
    kit::write_file(dir.path() / "schema.json", std::string(scenario_schema_text()));
    kit::write_file(dir.path() / "accepted.json", engine::json::compact(accepted));
    kit::write_file(dir.path() / "refused.json", engine::json::compact(refused));
    const auto script = std::filesystem::path(KS_SOURCE_DIR) / "tests/app/scenario/check_schema.py";
    // The quotes keep a path with spaces as one shell argument. The script takes the schema, the
    // accepted documents and the refused ones, in that order.
    const std::string command = fmt::format(
        "python3 '{}' '{}' '{}' '{}'", script.string(), (dir.path() / "schema.json").string(),
        (dir.path() / "accepted.json").string(), (dir.path() / "refused.json").string());
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
}  // namespace app::validate
