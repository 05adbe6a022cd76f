/*
 * Checks how a character sheet's skills become a level for a wanted skill name. The first test
 * runs whole sheets against the built-in rules: each sheet is parsed, looked up, and compared with
 * an optional level, where nullopt means that no usable entry matched. The second calls the
 * per-entry functions with small hand-made rules, which lets direct names, aliases and malformed
 * alias tables be told apart.
 */
#include "app/scenario/skill_level.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/scenario/validate.h"
#include "ks1/ground/rules/default_npcs.h"

namespace scenario_skill_level_test {

namespace {

using engine::json::Value;
namespace scenario = app::scenario;

// Text that does not parse records a failure but does not stop the test; the caller goes on with a
// default Value.
Value parse(std::string_view text) {
    auto v = engine::json::read(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(Value());
}

// The built-in rules data as the spawn holds it.
const Value& builtin() {
    // Converted once, on the first call; the static keeps the returned reference valid for later
    // tests.
    static const Value rules = app::validate::toml_to_json(
        toml::parse(std::string_view(ks1::compendium::DEFAULT_NPCS_TOML)));
    return rules;
}

std::optional<std::uint64_t> level(const Value& sheet, std::string_view wanted,
                                   const Value& rules = builtin()) {
    return scenario::sheet_skill_level(rules, sheet, wanted);
}

TEST(SkillLevel, BuiltInAliasesAndTheirOrder) {
    // Fatal, because the alias rows below mean nothing if the rules have no alias table.
    ASSERT_TRUE(builtin().contains("skill_alias"));
    struct Case {
        const char* sheet;
        const char* wanted;
        std::optional<std::uint64_t> want;
    };
    // Among entries matching directly or by alias, the largest usable level wins in either key
    // order: 2 and 3 give 3. Negative, fractional and text levels are passed over, so -1 beside an
    // alias at 1 gives 1, while 0 is a real level and not nullopt.
    const std::vector<Case> cases = {
        {R"({"skills":{"Combat Rifleman":2,"Assault Rifle":3}})", "Combat Rifleman", 3},
        {R"({"skills":{"Assault Rifle":3,"Combat Rifleman":2}})", "Combat Rifleman", 3},
        {R"({"skills":{"Small Blade":1,"Dagger":4}})", "Small Blade", 4},
        {R"({"skills":{"Dagger":4,"Small Blade":1}})", "Small Blade", 4},
        {R"({"skills":{"Dagger":4}})", "Dagger", 4},  // a direct name, no alias needed
        {R"({"skills":{"Small Blade":4}})", "Dagger", std::nullopt},  // aliases go one way
        {R"({"skills":{"small blade":4}})", "Small Blade", std::nullopt},
        {R"({"skills":{"Small Blade":-1}})", "Small Blade", std::nullopt},
        {R"({"skills":{"Small Blade":2.5}})", "Small Blade", std::nullopt},
        {R"({"skills":{"Small Blade":"3"}})", "Small Blade", std::nullopt},
        {R"({"skills":{"Small Blade":-1,"Dagger":1}})", "Small Blade", 1},
        {R"({"skills":{"Dagger":2.5,"Small Blade":1}})", "Small Blade", 1},
        {R"({"skills":{"Small Blade":18446744073709551615}})", "Small Blade",
         18446744073709551615u},
        {R"({"skills":{"Tactics":0}})", "Tactics", 0},
        {R"({"skills":{}})", "Tactics", std::nullopt},
        {R"({"label":"no table"})", "Tactics", std::nullopt},
        {R"({"skills":[["Tactics",1]]})", "Tactics", std::nullopt},
        {R"({"skills":"Tactics"})", "Tactics", std::nullopt},
        {R"([])", "Tactics", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(level(parse(c.sheet), c.wanted), c.want) << c.sheet;
}

TEST(SkillLevel, DirectNamesSettleBeforeAliasesAndOddTablesAreIgnored) {
    // "Sword" is named directly here although the table maps it on: the direct name settles it.
    const Value rules = parse(R"({"skill_alias":{"Sword":"Large Blade","":"Knife","X":5}})");
    // The arguments are the rules, the wanted name, then the entry's own name and value. An entry
    // "Sword" therefore answers both for itself and for "Large Blade".
    EXPECT_EQ(scenario::skill_level(rules, "Sword", "Sword", Value(2)), 2u);
    EXPECT_EQ(scenario::skill_level(rules, "Large Blade", "Sword", Value(2)), 2u);
    EXPECT_EQ(scenario::skill_level(rules, "Large Blade", "Large Blade", Value(-2)), std::nullopt);
    // An empty wanted name matches an entry of the empty name, or one aliased to it.
    const Value to_empty = parse(R"({"skill_alias":{"Nothing":""}})");
    EXPECT_EQ(level(parse(R"({"skills":{"":3,"Tactics":5}})"), "", rules), 3u);
    EXPECT_EQ(level(parse(R"({"skills":{"Nothing":2,"Tactics":5}})"), "", to_empty), 2u);
    EXPECT_EQ(level(parse(R"({"skills":{"Tactics":5}})"), "", to_empty), std::nullopt);
    // A value that is no text is ignored, and so is a table that is no object or missing.
    EXPECT_EQ(scenario::skill_level(rules, "5", "X", Value(1)), std::nullopt);
    for (const char* odd : {R"({"skill_alias":["Sword"]})", R"({})", R"(7)"}) {
        EXPECT_EQ(scenario::skill_level(parse(odd), "Large Blade", "Sword", Value(1)),
                  std::nullopt);
        EXPECT_EQ(scenario::skill_level(parse(odd), "Sword", "Sword", Value(1)), 1u);
    }
    // The second argument is the level so far, which a matching entry can raise but not lower: 3
    // leaves 4, 6 replaces it. The floating 9.0 and the unrelated "Dagger" leave it alone although
    // 9 is larger.
    EXPECT_EQ(scenario::max_skill_level(rules, 4, "Large Blade", "Sword", Value(3)), 4u);
    EXPECT_EQ(scenario::max_skill_level(rules, 4, "Large Blade", "Sword", Value(6)), 6u);
    EXPECT_EQ(scenario::max_skill_level(rules, 4, "Large Blade", "Sword", Value(9.0)), 4u);
    EXPECT_EQ(scenario::max_skill_level(rules, 4, "Large Blade", "Dagger", Value(9)), 4u);
}

}  // namespace

}  // namespace scenario_skill_level_test
