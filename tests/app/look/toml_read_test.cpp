#include "app/look/toml_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace app_toml_read_test {

std::string cases_path();

namespace {

using app::toml_read::Fault;
namespace toml_read = app::toml_read;

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Texts toml++ must never see (each overflowed its stack or reached undefined behaviour) and
// their neighbours that it may.
TEST(TomlRead, GuardRefusesWhatTomlppCannotTakeSafely) {
    struct Case {
        std::string text;
        std::optional<Fault> fault;
    };
    const std::vector<Case> cases = {
        {"[" + repeat("a.", 49999) + "a]\n", Fault::OverLimits},  // 50,000 dotted parts
        {"[" + repeat("a.", 65) + "a]\n", Fault::OverLimits},     // 65 dots
        {"[" + repeat("a.", 64) + "a]\nb = 1\n", std::nullopt},
        {"a = " + repeat("[", 65) + repeat("]", 65) + "\n", Fault::OverLimits},
        {"a = " + repeat("[", 64) + repeat("]", 64) + "\n", std::nullopt},
        {"a = [" + repeat("[1, 2], ", 500) + "]\n", std::nullopt},  // many closed in one line
        {"\xC5\xA2 = 1\n", Fault::NonAscii},                        // U+0162 as a bare key
        {"a = 1 \xEF\xB3\xBF\n", Fault::NonAscii},                  // U+FCFF after a value
        {"a\xC2\xA0= 1\n", Fault::NonAscii},                        // no-break space
        {"a = \"\xC5\xA2\xEF\xB3\xBF\"\n", std::nullopt},           // inside a string
        {"\"\xC5\xA2\" = 'x'\n", std::nullopt},                     // a quoted key
        {"a = 1 # \xC5\xA2\n", std::nullopt},                       // inside a comment
        {"a = \"open\n", Fault::Unclosed},
        // A byte above 0x7F right after an escaping backslash; after a line-ending one it starts
        // the next line's text.
        {"a = \"\"\"\\\xC5\xA2\"\"\"\n", Fault::Escape},
        {"a = \"\\\xC5\xA2\"\n", Fault::Escape},
        {"a = \"\"\"x\\\n\xC5\xA2\"\"\"\n", std::nullopt},
        {"a = \"\"\"x\\  \r\n \n\t\xC5\xA2\"\"\"\n", std::nullopt},
        {"a = \"\"\"x\\\n  y\xC5\xA2\"\"\"\n", std::nullopt},
        {"a = \"\xC3\"\n", Fault::NotUtf8},
        {"a = 1 # \xED\xA0\x80\n", Fault::NotUtf8},  // a surrogate in a comment
        {"a = '\\\xC5\xA2'\n", std::nullopt},        // a literal string has no escapes
        // A leading byte-order mark, which TOML allows.
        {"\xEF\xBB\xBF"
         "a = 1\n",
         std::nullopt},
        {"a = 1\n\xEF\xBB\xBF", Fault::NonAscii},
        // Dots in values are no key parts; in an inline table's keys they are.
        {"a = [" + repeat("1.5, ", 129) + "]\n", std::nullopt},
        {"a = {b = 1.5, c.d = 2.5}\nt = 1979-05-27T07:32:00.999Z\n", std::nullopt},
        {"a = {b = 1, " + repeat("c.", 65) + "c = 1}\n", Fault::OverLimits},
        {"a = [{" + repeat("c.", 64) + "c = 1.5}]\n", std::nullopt},
        {std::string(1024 * 1024, '#'), std::nullopt},
        {std::string(1024 * 1024 + 1, '#'), Fault::TooLarge},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toml_read::check(c.text), c.fault)
            << testing::PrintToString(c.text.substr(0, 80));
        const auto parsed = toml_read::parse(c.text, "x.toml");
        if (c.fault) {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error().fault, *c.fault);
            EXPECT_EQ(parsed.error().text.rfind("x.toml: ", 0), 0u) << parsed.error().text;
        } else {
            EXPECT_TRUE(parsed) << parsed.error().text;
        }
    }
}

// toml-test-like valid documents that pass the guard read as their expected values.
TEST(TomlRead, GuardedValidDocumentsReadAsExpected) {
    const auto bom = toml_read::parse(
        "\xEF\xBB\xBF"
        "a = 1\n",
        "x.toml");
    ASSERT_TRUE(bom) << bom.error().text;
    EXPECT_EQ((*bom)["a"].value_or(0), 1);
    const auto joined = toml_read::parse("a = \"\"\"x\\\n   y\"\"\"\n", "x.toml");
    ASSERT_TRUE(joined) << joined.error().text;
    EXPECT_EQ((*joined)["a"].value_or(std::string()), "xy");
    const auto floats = toml_read::parse("a = [" + repeat("1.5, ", 129) + "]\n", "x.toml");
    ASSERT_TRUE(floats) << floats.error().text;
    EXPECT_EQ((*floats)["a"].as_array()->size(), 129u);
}

TEST(TomlRead, ParseErrorsNameTheFileLineAndColumn) {
    const auto parsed = toml_read::parse("a = 1\nb = tru\n", "dir/s.toml");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().fault, Fault::Syntax);
    EXPECT_EQ(parsed.error().text.rfind("dir/s.toml: line 2 column ", 0), 0u)
        << parsed.error().text;

    const auto ok = toml_read::parse("[meta]\nmenu = \"G / x\"\n", "s.toml");
    ASSERT_TRUE(ok);
    EXPECT_EQ((*ok)["meta"]["menu"].value_or(std::string()), "G / x");
}

TEST(TomlRead, LimitsAreTheCallersOwn) {
    const toml_read::Limits small{
        .max_bytes = 32, .max_nested = 2, .max_statement = 3, .max_total = 4};
    struct Case {
        std::string text;
        std::optional<Fault> fault;
    };
    const std::vector<Case> cases = {
        {"a = 1", std::nullopt},
        {"a = 1 # " + std::string(25, 'x'), Fault::TooLarge},  // 33 bytes
        {"a=[[]]", std::nullopt},
        {"a=[[[]]]", Fault::OverLimits},  // three open at once
        {"a.b.c=1", std::nullopt},
        {"a.b.c.d=1", Fault::OverLimits},                     // three dots in one key
        {"a=[[],[],[]]", Fault::OverLimits},                  // four brackets in one statement
        {"a=[]\nb=[]\nc=[]\nd=[]", std::nullopt},             // four in all, one a statement
        {"a=[]\nb=[]\nc=[]\nd=[]\ne=[]", Fault::OverLimits},  // five in all
    };
    for (const Case& c : cases)
        EXPECT_EQ(toml_read::check(c.text, small), c.fault) << testing::PrintToString(c.text);
}

// A float as the cases compare it: the shortest text that reads back as it, one "nan".
std::string float_text(double d) {
    return std::isnan(d) ? "nan" : fmt::format("{}", d);
}

nlohmann::json tagged(const std::string& type, std::string value) {
    return {{"type", type}, {"value", std::move(value)}};
}

// A read document in the cases' tagged form (toml_cases.py writes tomllib's the same way).
nlohmann::json tag(const toml::node& node) {
    if (const toml::table* t = node.as_table()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, value] : *t) out[std::string(key.str())] = tag(value);
        return out;
    }
    if (const toml::array* a = node.as_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const toml::node& value : *a) out.push_back(tag(value));
        return out;
    }
    if (const auto* s = node.as_string()) return tagged("string", s->get());
    if (const auto* i = node.as_integer()) return tagged("integer", std::to_string(i->get()));
    if (const auto* f = node.as_floating_point()) return tagged("float", float_text(f->get()));
    if (const auto* b = node.as_boolean()) return tagged("bool", b->get() ? "true" : "false");
    const auto date = [](const toml::date& d) {
        return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
    };
    const auto time = [](const toml::time& t) {
        return fmt::format("{:02}:{:02}:{:02}.{:06}", t.hour, t.minute, t.second,
                           t.nanosecond / 1000);
    };
    if (const auto* d = node.as_date()) return tagged("date-local", date(d->get()));
    if (const auto* t = node.as_time()) return tagged("time-local", time(t->get()));
    const toml::date_time& dt = node.as_date_time()->get();
    const std::string text = date(dt.date) + "T" + time(dt.time);
    if (!dt.offset) return tagged("datetime-local", text);
    const int minutes = dt.offset->minutes;
    return tagged("datetime", fmt::format("{}{}{:02}:{:02}", text, minutes < 0 ? '-' : '+',
                                          std::abs(minutes) / 60, std::abs(minutes) % 60));
}

// Python's float texts in the form `float_text` gives.
void canonical_floats(nlohmann::json& v) {
    if (v.is_object() && v.size() == 2 && v.contains("type") && v["type"] == "float") {
        v["value"] = float_text(std::strtod(v["value"].get<std::string>().c_str(), nullptr));
        return;
    }
    if (v.is_structured())
        for (auto& x : v) canonical_floats(x);
}

std::string from_hex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Valid and invalid documents of every kind TOML 1.0 has, each read to its verdict, and every
// valid one to tomllib's values (toml_cases.py beside this file writes them).
TEST(TomlRead, EveryCaseReadsToItsVerdictAndValues) {
    std::ifstream file(cases_path());
    ASSERT_TRUE(file);
    const nlohmann::json cases = nlohmann::json::parse(file);
    ASSERT_FALSE(cases.empty());
    for (const nlohmann::json& c : cases) {
        const std::string name = c["name"];
        const std::string text =
            c.contains("hex") ? from_hex(c["hex"]) : c["toml"].get<std::string>();
        const auto parsed = toml_read::parse(text, "x.toml", toml_read::kScenarioLimits);
        if (!c["valid"]) {
            EXPECT_FALSE(parsed) << name << " was read";
            continue;
        }
        if (!parsed) {
            ADD_FAILURE() << name << ": " << parsed.error().text;
            continue;
        }
        nlohmann::json want = c["values"];
        canonical_floats(want);
        EXPECT_EQ(tag(*parsed), want) << name;
    }
}

}  // namespace

}  // namespace app_toml_read_test
