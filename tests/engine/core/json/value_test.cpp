#include "engine/core/json/value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::json::Value;

// The object map keeps members in insertion order and does what nlohmann's ordered_map does:
// the same steps on a value of each type write the same record.
template <typename Json>
std::string object_steps() {
    Json v = Json::object();
    v["z"] = 1;
    v["a"] = Json::array({1, 2});
    v["m"] = "x";
    std::string out;
    out += v.emplace("a", 5).second ? "added " : "kept ";
    out += v.emplace("b", 6).second ? "added " : "kept ";
    v["z"] = Json::object({{"q", true}});
    out += std::to_string(v.erase("m")) + std::to_string(v.erase("none")) + " ";
    v.erase(v.find("b"));
    v.update(Json{{"c", 3}, {"z", 4}});
    const Json more = {{"d", 1}, {"a", 9}};
    v.insert(more.cbegin(), more.cend());
    out += v.dump() + " ";
    out += v.contains("a") ? "has a " : "no a ";
    out += std::to_string(v.count("zz")) + " " + std::to_string(v.value("c", 0)) + " ";
    try {
        (void)v.at("none");
    } catch (const nlohmann::json::out_of_range& e) {
        out += std::to_string(e.id) + " ";
    }
    for (const auto& [key, value] : v.items()) out += key + "=" + value.dump() + ";";
    const Json reordered = {{"b", 2}, {"a", 1}};
    out += Json({{"a", 1}, {"b", 2}}) == reordered ? " equal" : " unequal";
    Json copy = v;
    out += copy == v ? " copied" : " differs";
    copy.erase("a");
    out += copy == v ? " same" : " changed";
    return out;
}

TEST(JsonValue, ObjectsDoWhatOrderedJsonDoes) {
    EXPECT_EQ(object_steps<Value>(), object_steps<nlohmann::ordered_json>());
}

// A scalar is freed by a test of its kind, and every kind that holds memory calls out to free
// it: each kind alone, as an array item and as an object member, freed whole (the address
// sanitizer's leak check sees what is left).
TEST(JsonValue, EveryKindIsFreed) {
    const std::vector<Value> kinds = {nullptr,
                                      true,
                                      -3,
                                      3u,
                                      2.5,
                                      std::string(40, 's'),
                                      Value::binary({1, 2, 3}),
                                      Value::array({1, std::string(40, 'a')}),
                                      Value::object({{std::string(40, 'k'), "v"}}),
                                      Value(Value::value_t::discarded)};
    for (const Value& kind : kinds) {
        Value alone = kind;
        Value items = Value::array({kind, kind});
        Value members = Value::object({{"a", kind}, {std::string(20, 'b'), kind}});
        EXPECT_EQ(items.size(), 2u);
        EXPECT_EQ(members.size(), 2u);
        alone = Value();
        items = Value();
        members = Value();
        EXPECT_TRUE(alone.is_null() && items.is_null() && members.is_null());
    }
}

// Freeing a value never recurses with its depth: arrays and objects nested 100,000 levels,
// each beside scalars, a string on the heap and empty containers, are freed whole (a
// recursive release would overrun the stack; the address sanitizer's leak check sees what is
// left).
TEST(JsonValue, DeepValuesAreFreedWithoutRecursion) {
    constexpr int kLevels = 100000;
    Value root = Value::array();
    Value* at = &root;
    for (int i = 0; i < kLevels; ++i) {
        const std::string text(40, 'x');
        if (at->is_array()) {
            at->push_back(i);
            at->push_back(text);
            at->push_back(Value::array());
            at->push_back(Value::object());
            at = &at->back();
        } else {
            (*at)["n"] = i;
            (*at)["s"] = text;
            (*at)["e"] = Value::object();
            (*at)["next"] = Value::array();
            at = &(*at)["next"];
        }
    }
    int levels = 0;
    for (const Value* v = &root; !v->empty(); ++levels) {
        v = v->is_array() ? &v->back() : &(*v)["next"];
    }
    EXPECT_EQ(levels, kLevels);
    root = Value();
    EXPECT_TRUE(root.is_null());
}

}  // namespace
