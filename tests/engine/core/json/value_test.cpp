#include "engine/core/json/value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/core/json/blocks.h"
#include "engine/core/json/read.h"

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

// Strings and keys of the value's own string type compare with std::string by their characters,
// in either order, as values and as keys; text() gives a read string's characters.
TEST(JsonValue, ItsStringsCompareWithStdStringsByCharacters) {
    const std::string long_text(40, 'q');
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"", ""}, {"a", "a"}, {"a", "b"}, {"ab", "a"}, {long_text, long_text}, {long_text, "q"}};
    for (const auto& [a, b] : pairs) {
        const engine::json::String own(a);
        EXPECT_EQ(own == b, a == b) << a << " " << b;
        EXPECT_EQ(b == own, a == b) << a << " " << b;
        EXPECT_EQ(own != b, a != b) << a << " " << b;
        EXPECT_EQ(own < b, a < b) << a << " " << b;
        EXPECT_EQ(b < own, b < a) << a << " " << b;
        EXPECT_EQ(Value(a) == b, a == b) << a << " " << b;
    }
    const auto read = engine::json::read(R"({"name":"Skyfarer of the third watch","e":"t\u00e9"})");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(engine::json::text((*read)["name"]), "Skyfarer of the third watch");
    EXPECT_EQ(engine::json::text((*read)["e"]), "t\xc3\xa9");
    EXPECT_EQ(read->begin().key(), std::string("name"));
    EXPECT_TRUE(read->contains(std::string("e")));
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

namespace {

namespace blocks = engine::json::blocks;

// Texts of the shapes values are read in: many small objects, long and short strings, an array
// long enough that its vector is a large block.
std::vector<std::string> block_texts() {
    std::vector<std::string> out;
    for (int i = 0; i < 60; ++i) {
        std::string records = "[";
        for (int r = 0; r < 40 + i; ++r)
            records += fmt::format(R"({}{{"decision":"d:{}","before":"s:{:016x}","n":{}}})",
                                   r ? "," : "", r, r * 7919u + i, r);
        out.push_back(records + "]");
        out.push_back(
            fmt::format(R"({{"name":"{}","short":"x{}","list":[{}]}})",
                        std::string(static_cast<std::size_t>(20 + i * 37), 'k'), i,
                        fmt::join(std::vector<int>(static_cast<std::size_t>(i * 9), i), ",")));
    }
    return out;
}

std::vector<Value> read_block_texts(const std::vector<std::string>& from) {
    std::vector<Value> out;
    for (const std::string& text : from) {
        auto v = engine::json::read(text);
        if (!v) ADD_FAILURE() << v.error();
        out.push_back(v ? std::move(*v) : Value());
    }
    return out;
}

// Values made on one thread that has since ended, and on another still running, are checked
// and freed on two more threads, each in its own order; once every value is freed and every
// thread has ended, every chunk is given back. A block given out twice, or freed into the wrong
// chunk, shows as a changed value (or, under AddressSanitizer, a report).
TEST(JsonBlocks, ValuesMovedBetweenThreadsAreFreedInAnyOrder) {
    const std::vector<std::string> given = block_texts();
    const std::size_t before = blocks::chunks_held();

    std::vector<Value> made_ended;
    std::thread([&] { made_ended = read_block_texts(given); }).join();
    std::vector<Value> made_running;
    std::vector<Value> back;
    std::thread maker([&] {
        made_running = read_block_texts(given);
        // Freed later by this thread, after others freed their share of the same chunks.
        back = read_block_texts(given);
    });
    maker.join();

    auto check_and_free = [&](std::vector<Value> values, std::uint32_t seed) {
        std::vector<std::size_t> order(values.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(seed));
        for (const std::size_t i : order) {
            EXPECT_EQ(values[i].dump(), Value::parse(given[i]).dump()) << "value " << i;
            values[i] = Value();
        }
    };
    std::thread a(check_and_free, std::move(made_ended), 1u);
    std::thread b(check_and_free, std::move(made_running), 2u);
    a.join();
    b.join();
    std::thread([&] { check_and_free(std::move(back), 3u); }).join();
    EXPECT_EQ(blocks::chunks_held(), before);
}

// Reading and freeing value after value on one thread keeps reusing the same chunks.
TEST(JsonBlocks, AThreadReadingAgainReusesItsChunks) {
    const std::vector<std::string> given = block_texts();
    const std::size_t before = blocks::chunks_held();
    std::size_t first = 0, most = 0;
    std::thread([&] {
        for (int round = 0; round < 30; ++round) {
            { const std::vector<Value> values = read_block_texts(given); }
            if (round == 0) first = blocks::chunks_held();
            most = std::max(most, blocks::chunks_held());
        }
    }).join();
    EXPECT_GT(first, before);
    EXPECT_EQ(most, first);
    EXPECT_EQ(blocks::chunks_held(), before);
}

// Values kept past the end of the thread that made them keep their chunk until the last of
// them is freed, on any thread.
TEST(JsonBlocks, AChunkOutlivesItsThreadUntilItsLastBlockIsFreed) {
    const std::size_t before = blocks::chunks_held();
    Value kept, other;
    std::thread([&] {
        Value dropped = Value::parse(R"({"a":"a string longer than its own buffer","b":[1,2]})");
        kept = Value::parse(R"({"c":["d","e"]})");
        other = Value::parse(R"(["f"])");
    }).join();
    EXPECT_GT(blocks::chunks_held(), before);
    std::thread([&] {
        EXPECT_EQ(kept.dump(), R"({"c":["d","e"]})");
        kept = Value();
    }).join();
    EXPECT_GT(blocks::chunks_held(), before);
    std::thread([&] {
        EXPECT_EQ(other.dump(), R"(["f"])");
        other = Value();
    }).join();
    EXPECT_EQ(blocks::chunks_held(), before);
}

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer a freed block is poisoned as a freed malloc block is, and a block
// given out again is not.
TEST(JsonBlocks, FreedBlocksArePoisoned) {
    void* p = blocks::take(40);
    EXPECT_FALSE(__asan_region_is_poisoned(p, 40));
    EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(p) + 40 + 8));
    blocks::give_back(p, 40);
    EXPECT_TRUE(__asan_address_is_poisoned(p));
    EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(p) + 39));
}
#endif

}  // namespace
