/*
 * Checks the lenient JSON field readers, which return the caller's default instead of failing when
 * a field is absent or of the wrong type.
 */
#include "app/scenario/records.h"

#include <gtest/gtest.h>

#include "engine/core/json/read.h"

namespace app::scenario {
namespace {

// The text must be valid JSON, since the result is dereferenced unchecked.
engine::json::Value json(std::string_view text) {
    return *engine::json::read(text);
}

TEST(ScenarioRecords, IntFieldOr) {
    const auto v = json(R"({"f":2.0,"n":-3,"big":9223372036854775808,"max":9223372036854775807,
                            "s":"1","z":0})");
    EXPECT_EQ(int_field_or(v, "f", 7), 7);
    EXPECT_EQ(int_field_or(v, "n", 7), -3);
    // 2^63 is one past the signed 64-bit range, so it yields the default instead of wrapping
    // negative.
    EXPECT_EQ(int_field_or(v, "big", 7), 7);
    EXPECT_EQ(int_field_or(v, "max", 7), 9223372036854775807);
    EXPECT_EQ(int_field_or(v, "s", 7), 7);
    EXPECT_EQ(int_field_or(v, "z", 7), 0);
    EXPECT_EQ(int_field_or(v, "missing", 7), 7);
    EXPECT_EQ(int_field_or(json(R"([1,2])"), "0", 7), 7);
}

TEST(ScenarioRecords, StrFieldOr) {
    const auto v = json(R"({"s":"x","n":5})");
    EXPECT_EQ(str_field_or(v, "s", "d"), "x");
    EXPECT_EQ(str_field_or(v, "n", "d"), "d");
    EXPECT_EQ(str_field_or(v, "missing", "d"), "d");
    EXPECT_EQ(str_field_or(json(R"(["s"])"), "s", "d"), "d");
}

}  // namespace
}  // namespace app::scenario
