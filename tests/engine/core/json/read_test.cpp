#include "engine/core/json/read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "engine/core/json/write.h"

#include "tests/kit/heap_peak.h"

namespace {

using engine::json::Limits;
using engine::json::Repeats;
using engine::json::Value;

std::string nested(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// An object of `count` keys "k0", "k1", ... with their numbers as values.
std::string object_of(std::size_t count, const std::string& tail = "") {
    std::string text = "{";
    for (std::size_t i = 0; i < count; ++i) text += fmt::format("{}\"k{}\":{}", i ? "," : "", i, i);
    return text + tail + "}";
}

TEST(JsonRead, RefusalsNameWhatAndWhere) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"\xEF\xBB\xBF{}", "byte-order mark is not JSON at line 1 column 1"},
        {R"({"a":1,"a":2})", "duplicate field `a` at line 1 column 10"},
        {"{\n  \"b\": [],\n  \"b\": 1\n}", "duplicate field `b` at line 3 column 5"},
        {object_of(40, R"(,"k33":0)"), "duplicate field `k33` at line 1 column 346"},
        {nested(128), "recursion limit exceeded at line 1 column 128"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"{}\f", "trailing characters at line 1 column 3"},
        {"",
         "syntax error while parsing value - unexpected end of input; expected '[', '{', or "
         "a literal at line 1 column 0"},
        {"{\n \"a\": tru\n}",
         "syntax error while parsing value - invalid literal; last read: '\"a\": tru<U+000A>' at "
         "line 3 "
         "column 0"},
        {"\"\xFF\"",
         "syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last read: "
         "'\"\xFF' at line 1 column 2"},
        {R"("\ud800")",
         "syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF must be "
         "followed by U+DC00..U+DFFF; last read: '\"\\ud800\"' at line 1 column 8"},
        {"1e400", "number overflow parsing '1e400' at line 1 column 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        const auto read = engine::json::read(c.text);
        ASSERT_FALSE(read.has_value()) << read->dump();
        EXPECT_EQ(read.error(), c.error);
    }
}

// Accepted and refused texts in the manner of JSONTestSuite's y_ and n_ files.
TEST(JsonRead, ConformanceTable) {
    using namespace std::string_literals;
    const std::vector<std::string> accepted = {
        "[]",
        "{}",
        "[[]   ]",
        "[\"\"]",
        "[-0]",
        "[1E22]",
        "[1e-2]",
        "[-1.5e+3]",
        "[123e65]",
        "[\"\\u0000\"]",
        "[\"\\uD834\\uDD1E\"]",
        "[\"\\\"\\\\/\\b\\f\\n\\r\\t\"]",
        "{\"\":0}",
        "{\"a\":[{\"b\":null}]}",
        "\"\xE2\x82\xAC\"",
        "true",
        " [1] ",
        "{\"a\":\"b\",\"c\":\"d\"}",
        "[\"\x7F\"]",
    };
    const std::vector<std::string> refused = {
        "[1,]",
        "[,1]",
        "{\"a\":1,}",
        "[01]",
        "[1.]",
        "[.1]",
        "[+1]",
        "[0x1]",
        "[1e]",
        "[NaN]",
        "[Infinity]",
        "['a']",
        "{a:1}",
        "{\"a\" 1}",
        "[\"\\x\"]",
        "[\"\\u12\"]",
        "[\"\t\"]",
        "[\"\\uDC00\"]",
        "[\"\xC0\xAF\"]",
        "[\"\xED\xA0\x80\"]",
        "[1 2]",
        "[",
        "{",
        "]",
        "nul",
        "[true false]",
        "/*c*/[]",
        "[]/",
        "\xEF\xBB\xBF[]",
        // A NUL byte, outside strings and inside them.
        "\0"s,
        "{}\0"s,
        "[1]\0garbage"s,
        "[1,\0]"s,
        "[\"\0\"]"s,
        "{\"a\":1}\0{"s,
    };
    for (const std::string& text : accepted) {
        SCOPED_TRACE(text);
        const auto read = engine::json::read(text);
        ASSERT_TRUE(read.has_value()) << read.error();
        // The same value as the JSON library's own parser gives.
        EXPECT_EQ(engine::json::compact(*read), engine::json::compact(Value::parse(text)));
    }
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(engine::json::read(text).has_value());
    }
    // The MCP line of a request, a NUL and garbage: the bytes after the NUL are not ignored.
    const auto line =
        engine::json::read("{\"jsonrpc\":\"2.0\",\"id\":31,\"method\":\"ping\"}\0garbage"s);
    ASSERT_FALSE(line.has_value());
    EXPECT_EQ(line.error(), "trailing characters at line 1 column 42");
    // Where a value was to come, a NUL is named as what it is, not as the text's end.
    for (const auto& [text, error] :
         {std::pair{"\0{}"s, "NUL byte is not JSON at line 1 column 1"s},
          std::pair{"[1,\n\0]"s, "NUL byte is not JSON at line 2 column 1"s},
          std::pair{"[\"\0\"]"s, ""s}}) {
        SCOPED_TRACE(text);
        const auto read = engine::json::read(text);
        ASSERT_FALSE(read.has_value());
        if (!error.empty())
            EXPECT_EQ(read.error(), error);
        else
            EXPECT_FALSE(read.error().starts_with("NUL")) << read.error();
    }
}

// What reading a text holds in memory at most is bounded by the text's size, and no text
// within the nesting limit is refused for it: the dearest shapes (containers nested in arrays,
// strings in one-item arrays, empty objects) are read, a document with its marks within 48
// bytes a byte of text.
TEST(JsonRead, MemoryIsBoundedByTheTextSizeAndRefusesNoText) {
    const auto repeated = [](std::string_view item, std::size_t bytes) {
        std::string text = "[";
        while (text.size() < bytes) text.append(item).push_back(',');
        text.back() = ']';
        return text;
    };
    const std::string deep = std::string(126, '[') + "1" + std::string(126, ']');
    for (const std::string_view item :
         {std::string_view("[[[[1]]]]"), std::string_view(R"([""])"), std::string_view("{}"),
          std::string_view("[[]]"), std::string_view(R"({"":{"":""}})"), std::string_view("0"),
          std::string_view(deep), std::string_view(R"({"pick":"wait:10","tick":1})")}) {
        SCOPED_TRACE(item.substr(0, 12));
        const std::string text = repeated(item, 2 << 20);
        bool read = false;
        const auto peak = kit::heap_peak([&] {
            const auto doc = engine::json::read_document(text);
            read = doc.has_value();
            EXPECT_TRUE(read) << doc.error();
        });
        EXPECT_TRUE(read);
        if (!peak) continue;
        EXPECT_LE(*peak, text.size() * 48);
        fmt::print("{:>12}: {:.1f} bytes a byte\n", item.substr(0, 12),
                   static_cast<double>(*peak) / static_cast<double>(text.size()));
    }
}

TEST(JsonRead, NestingLimitCountsTheOutermostLevel) {
    EXPECT_TRUE(engine::json::read(nested(127)).has_value());
    EXPECT_TRUE(engine::json::read(nested(128), Limits{.max_depth = 128}).has_value());
    EXPECT_FALSE(engine::json::read(nested(129), Limits{.max_depth = 128}).has_value());
    EXPECT_FALSE(engine::json::read(R"({"a":)" + nested(127) + "}").has_value());
}

TEST(JsonRead, NumbersKeepTheirIntegerKinds) {
    struct Case {
        const char* text;
        Value::value_t kind;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"18446744073709551615", Value::value_t::number_unsigned, "18446744073709551615"},
        {"0", Value::value_t::number_unsigned, "0"},
        {"-9223372036854775808", Value::value_t::number_integer, "-9223372036854775808"},
        {"-1", Value::value_t::number_integer, "-1"},
        {"18446744073709551616", Value::value_t::number_float, "1.8446744073709552e+19"},
        {"-9223372036854775809", Value::value_t::number_float, "-9.223372036854776e+18"},
        {"1.0", Value::value_t::number_float, "1.0"},
        {"1e0", Value::value_t::number_float, "1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = engine::json::read(c.text);
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(read->type(), c.kind);
        EXPECT_EQ(engine::json::compact(*read), c.written);
    }
}

TEST(JsonRead, TextsAndWhiteSpace) {
    const auto read = engine::json::read(" \t\r\n[\"\\ud83d\\ude00\", \"\xC3\xA9\"]\r\n");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ((*read)[0], "\xF0\x9F\x98\x80");
    EXPECT_EQ((*read)[1], "\xC3\xA9");
}

// Both the few-member search and the hashed one, which takes over in larger objects.
TEST(JsonRead, RepeatedKeysKeepFirstPlaceAndLastValueWhereAsked) {
    const Limits keep{.repeats = Repeats::KeepFirstPlaceLastValue};
    const auto small = engine::json::read(R"({"a":1,"b":2,"a":{"x":3}})", keep);
    ASSERT_TRUE(small.has_value()) << small.error();
    EXPECT_EQ(engine::json::compact(*small), R"({"a":{"x":3},"b":2})");

    const auto large = engine::json::read(object_of(40, R"(,"k3":"last")"), keep);
    ASSERT_TRUE(large.has_value()) << large.error();
    EXPECT_EQ(large->size(), 40u);
    EXPECT_EQ(large->begin().key(), "k0");
    EXPECT_EQ((*large)["k3"], "last");
    EXPECT_EQ(std::next(large->begin(), 3).key(), "k3");
    EXPECT_EQ(std::prev(large->end()).key(), "k39");
}

TEST(JsonRead, LargeObjectsKeepOrderAndFindRepeats) {
    const auto read = engine::json::read(object_of(60000));
    ASSERT_TRUE(read.has_value()) << read.error();
    ASSERT_EQ(read->size(), 60000u);
    std::size_t i = 0;
    for (const auto& [key, value] : read->items()) {
        ASSERT_EQ(key, fmt::format("k{}", i));
        ASSERT_EQ(value, i);
        ++i;
    }
    const auto repeated = engine::json::read(object_of(60000, R"(,"k59998":0)"));
    ASSERT_FALSE(repeated.has_value());
    EXPECT_TRUE(repeated.error().starts_with("duplicate field `k59998` at line 1 column "));

    // Keys in ascending order, then one that repeats the last or an earlier one.
    std::string sorted = "{";
    for (int i = 0; i < 100; ++i) sorted += fmt::format("\"{:03}\":0,", i);
    for (const std::string repeat : {"099", "005", "000"}) {
        SCOPED_TRACE(repeat);
        const auto again = engine::json::read(sorted + "\"" + repeat + "\":1}");
        ASSERT_FALSE(again.has_value());
        EXPECT_TRUE(again.error().starts_with("duplicate field `" + repeat + "`")) << again.error();
    }
    EXPECT_EQ(engine::json::read(sorted + "\"100\":1}")->size(), 101u);
}

// Objects out of key order past the linear search find their repeats at the close: objects of
// sizes around that search's end and into the thousands, keys in a shuffled order with some
// repeated up to three times (with numbers, strings, containers and keys with escapes among
// them), read as the library's own parser reads them where the first place and the last value
// are asked for, and refused at the first repeat otherwise.
TEST(JsonRead, UnorderedObjectsWithRepeatsOfEverySize) {
    std::mt19937 random(133);
    for (const std::size_t size : {15u, 16u, 17u, 40u, 300u, 3000u}) {
        for (const std::size_t repeats : {0u, 1u, 7u}) {
            std::vector<std::string> keys;
            for (std::size_t i = 0; i < size; ++i)
                keys.push_back(fmt::format("key{}", i * 7919 % size));
            // A key with an escape among the plain ones, written as the plain key k2 would be.
            std::replace(keys.begin(), keys.end(), std::string("key2"), std::string("key\\u0032"));
            for (std::size_t r = 0; r < repeats; ++r) {
                const std::string again = keys[random() % keys.size()];
                keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(random() % keys.size()),
                            {again, again});
            }
            std::string text = "{";
            std::optional<std::string> first_repeat;
            std::set<std::string> seen;
            for (std::size_t i = 0; i < keys.size(); ++i) {
                const std::string key = keys[i] == "key\\u0032" ? "key2" : keys[i];
                if (!seen.insert(key).second && !first_repeat) first_repeat = key;
                const std::string values[] = {fmt::format("{}", i), fmt::format("\"v{}\"", i),
                                              fmt::format("{{\"n\":[{}]}}", i), "null"};
                text += fmt::format("{}\"{}\":{}", i ? "," : "", keys[i], values[i % 4]);
            }
            text += "}";
            SCOPED_TRACE(fmt::format("{} keys, {} repeated", size, repeats));
            const auto kept =
                engine::json::read(text, {.repeats = Repeats::KeepFirstPlaceLastValue});
            ASSERT_TRUE(kept.has_value()) << kept.error();
            EXPECT_EQ(engine::json::compact(*kept), engine::json::compact(Value::parse(text)));
            const auto refused = engine::json::read(text);
            if (first_repeat) {
                ASSERT_FALSE(refused.has_value());
                EXPECT_TRUE(refused.error().starts_with("duplicate field `" + *first_repeat + "`"))
                    << refused.error();
            } else {
                ASSERT_TRUE(refused.has_value()) << refused.error();
                EXPECT_EQ(*refused, *kept);
            }
        }
    }
}

// Keys with escapes or past ASCII are read apart from the plain ones; both kinds meet in the
// repeat check and keep their places, in nested objects too.
TEST(JsonRead, KeysWithEscapesAmongPlainOnes) {
    const auto read = engine::json::read(
        "{\"p\":1,\"\\u00e9\":{\"q\\n\":2,\"r\":{\"\\u0073\":3},\"t\":4},\"\xC3\xA8\":5,"
        "\"z\\\"\":6}");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(engine::json::compact(*read),
              "{\"p\":1,\"\xC3\xA9\":{\"q\\n\":2,\"r\":{\"s\":3},\"t\":4},\"\xC3\xA8\":5,"
              "\"z\\\"\":6}");
    for (const char* repeated : {"{\"a\":1,\"\\u0061\":2}", "{\"\\u0061\":1,\"a\":2}",
                                 "{\"x\":{\"\\u00e9\":1,\"y\":0,\"\xC3\xA9\":2}}"}) {
        const auto again = engine::json::read(repeated);
        ASSERT_FALSE(again.has_value()) << repeated;
        EXPECT_TRUE(again.error().starts_with("duplicate field `")) << again.error();
    }
}

// Strings and keys are scanned eight bytes at a time: each kind of byte that ends a plain run
// (quote, escape, control byte, a byte past ASCII) at every place in a long string and in its
// short tail, read as the JSON library's own parser reads it or refused where it refuses.
TEST(JsonRead, EveryByteThatEndsAPlainRunAtEveryPlace) {
    const std::vector<std::string> inner = {"\\\"", "\\n",  "\\u00e9", "\xC3\xA9", "\x7F",
                                            "\x01", "\xFF", "\x80",    "\xE2\x82"};
    for (const std::string& special : inner) {
        for (std::size_t at = 0; at <= 18; ++at) {
            const std::string text = std::string(at, 'a') + special + std::string(18 - at, 'b');
            for (const std::string& doc :
                 {"[\"" + text + "\"]", "{\"" + text + "\":1,\"" + text + "x\":2}"}) {
                SCOPED_TRACE(testing::PrintToString(doc));
                const auto read = engine::json::read(doc);
                const Value expected = Value::parse(doc, nullptr, false);
                ASSERT_EQ(read.has_value(), !expected.is_discarded());
                if (read) {
                    EXPECT_EQ(engine::json::compact(*read), engine::json::compact(expected));
                }
            }
        }
    }
}

// Items of every kind nested in arrays and objects, placed where they stood; a repeated key
// under "keep first place, last value" replacing a container by a scalar and a scalar by a
// string.
TEST(JsonRead, MixedItemsInNestedContainers) {
    const std::string text =
        R"([{"a":[1,"x",{"b":[true,null,-1,2.5,18446744073709551615]}],"c":{}},"y",[[],[{}]],)"
        R"(-9223372036854775808,false])";
    const auto read = engine::json::read(text);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(engine::json::compact(*read), engine::json::compact(Value::parse(text)));
    EXPECT_TRUE((*read)[0]["a"][2]["b"][4].is_number_unsigned());
    EXPECT_TRUE((*read)[3].is_number_integer());

    const auto kept = engine::json::read(R"({"a":{"x":1},"b":[2],"a":3,"b":"s","c":[{"d":4}]})",
                                         {.repeats = Repeats::KeepFirstPlaceLastValue});
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(engine::json::compact(*kept), R"({"a":3,"b":"s","c":[{"d":4}]})");
}

TEST(JsonRead, DocumentsPlaceEveryValue) {
    const auto doc = engine::json::read_document("{\n  \"a\": [1, {}],\n  \"b\": null\n}");
    ASSERT_TRUE(doc.has_value()) << doc.error();
    // { [ 1 { } ] null }
    ASSERT_EQ(doc->marks.size(), 8u);
    EXPECT_EQ(doc->marks[0].span, 8u);
    EXPECT_EQ(doc->marks[1].span, 5u);
    EXPECT_EQ(doc->marks[3].span, 2u);
    const auto at = doc->position(doc->marks[6].offset);  // null
    EXPECT_EQ(at.line, 3u);
    EXPECT_EQ(at.column, 11u);
}

TEST(JsonWrite, CompactAndPrettyForms) {
    const auto read = engine::json::read(R"({"z":[1,-2,2.5,"\u00e9\n"],"a":{},"e":[],"t":true})");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(engine::json::compact(*read),
              "{\"z\":[1,-2,2.5,\"\xC3\xA9\\n\"],\"a\":{},\"e\":[],\"t\":true}");
    EXPECT_EQ(engine::json::pretty(*read),
              "{\n  \"z\": [\n    1,\n    -2,\n    2.5,\n    \"\xC3\xA9\\n\"\n  ],\n  \"a\": {},\n"
              "  \"e\": [],\n  \"t\": true\n}");
}

TEST(JsonWrite, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    const Value bad = {{"t", std::string("a\xFF"
                                         "b\xC3")}};
    EXPECT_EQ(engine::json::compact(bad),
              "{\"t\":\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\"}");
    EXPECT_EQ(engine::json::pretty(bad),
              "{\n  \"t\": \"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\"\n}");
}

// Whole numbers of up to 19 digits are summed as they are scanned, longer ones converted: at
// every length and at the bounds of the integer kinds, of both signs, alone and as items,
// they read as the library's own parser reads them, of the same kind.
TEST(JsonRead, WholeNumbersOfEveryLengthReadAsTheLibraryReadsThem) {
    std::vector<std::string> numbers = {"0",
                                        "9223372036854775807",
                                        "9223372036854775808",
                                        "9223372036854775809",
                                        "18446744073709551615",
                                        "18446744073709551616"};
    for (std::size_t digits = 1; digits <= 21; ++digits) {
        numbers.push_back(std::string(digits, '9'));
        numbers.push_back("1" + std::string(digits - 1, '0'));
    }
    for (const std::string& magnitude : numbers) {
        for (const std::string& number : {magnitude, "-" + magnitude}) {
            // The last as a member read without end-of-text checks (white space after it).
            for (const std::string& doc :
                 {number, "[" + number + "]", "{\"k\":" + number + "}",
                  "{\"k\":" + number + ",\"l\":0}" + std::string(48, ' ')}) {
                SCOPED_TRACE(doc);
                const auto read = engine::json::read(doc);
                ASSERT_TRUE(read.has_value()) << read.error();
                const Value expected = Value::parse(doc);
                EXPECT_EQ(engine::json::compact(*read), engine::json::compact(expected));
                const auto only = [](const Value& v) -> const Value& {
                    return v.is_array() ? v[0] : v.is_object() ? v["k"] : v;
                };
                EXPECT_EQ(only(*read).type(), only(expected).type());
            }
        }
    }
}

// A key after the one before in ascending order is taken without a search, compared eight
// bytes at a time (in one load when both are short and bytes enough follow in the text). Every
// sequence of three keys that differ in length, in a byte at some place or only by a prefix,
// near the end of the text and far from it, reads as a set of the keys says: the first key
// that repeats refused, or every key kept in its place.
TEST(JsonRead, KeyOrderChecksAgreeWithASetOfTheKeys) {
    const std::vector<std::string> keys = {
        "",          "a",          "b",        "aa",       "ab",
        "ba",        "abcdefg",    "abcdefh",  "abcdefgh", "abcdefgi",
        "abcdefghi", "abcdefghij", "abcdefgz", "b\x7F",    "zzzzzzzzzzzzzzzzzz"};
    for (const std::string& first : keys) {
        for (const std::string& second : keys) {
            for (const std::string& third : keys) {
                const std::vector<std::string> order = {first, second, third};
                std::set<std::string> seen;
                std::optional<std::string> repeat;
                for (const std::string& key : order) {
                    if (!seen.insert(key).second && !repeat) repeat = key;
                }
                for (const bool far_from_the_end : {false, true}) {
                    // Trailing white space leaves every member room before the end.
                    for (const bool room : {false, true}) {
                        std::string doc = "{";
                        for (std::size_t i = 0; i < order.size(); ++i) {
                            doc += fmt::format("{}\"{}\":{}", i ? "," : "", order[i], i);
                        }
                        if (far_from_the_end) doc += ",\"" + std::string(20, '~') + "\":3";
                        doc += "}";
                        const std::string text = room ? doc + std::string(48, ' ') : doc;
                        SCOPED_TRACE(testing::PrintToString(text));
                        const auto read = engine::json::read(text);
                        if (repeat) {
                            ASSERT_FALSE(read.has_value());
                            EXPECT_TRUE(
                                read.error().starts_with("duplicate field `" + *repeat + "`"))
                                << read.error();
                        } else {
                            ASSERT_TRUE(read.has_value()) << read.error();
                            EXPECT_EQ(engine::json::compact(*read), doc);
                        }
                    }
                }
            }
        }
    }
}

// What ends a member's whole number (a separator, white space, a fraction, an exponent, a
// digit after a leading zero, the end of the text) decides whether the text is JSON and what it
// holds, as for the library's own parser: near the end of the text and with room after it
// (trailing white space), where members are read without end-of-text checks.
TEST(JsonRead, MemberNumbersAndWhatFollowsThem) {
    const std::vector<std::string> docs = {R"({"a":1,"b":22})",
                                           R"({"a":1 ,"b":2})",
                                           "{\"a\":1\n,\"b\":2}",
                                           R"({"a": 7})",
                                           R"({"a" :7})",
                                           R"({"a":0,"b":0})",
                                           R"({"a":1.5,"b":2})",
                                           R"({"a":1e3})",
                                           R"({"a":1E+3,"b":0})",
                                           R"({"a":0.25})",
                                           R"({"a":-0,"b":-7})",
                                           R"({"a":01})",
                                           R"({"a":00})",
                                           R"({"a":12x})",
                                           R"({"a":1)",
                                           R"({"a":)",
                                           R"({"a":1,})",
                                           R"({"a":1}})",
                                           R"({"a":1.})",
                                           R"({"a":1e})",
                                           R"({"a":1,"a":2})",
                                           R"({"b":1,"a":2})",
                                           R"({"a":12345678901234567890,"b":1})",
                                           R"({"a":1234567890123456789,"b":1})",
                                           R"({"abcdefghijklmno":12345678901234567890})",
                                           R"({"abcdefghijklmno":1234567890123456789})",
                                           R"({"abcdefghijklmno":1,"abcdefghijklmnop":2})",
                                           R"({"abcdefghijklmnop":1,"b":2})",
                                           R"({"a":1, "b":2,)"
                                           "\n"
                                           R"("c":3})",
                                           R"({"a":1,"b\"c":2,"d":3})",
                                           "{\"a\":1,\"b\x01\":2}",
                                           R"({"a":1,"b":true,"c":2})"};
    for (const std::string& doc : docs) {
        for (const std::string& text : {doc, doc + std::string(48, ' ')}) {
            SCOPED_TRACE(testing::PrintToString(text));
            const auto read = engine::json::read(text);
            const Value expected = Value::parse(text, nullptr, false);
            const bool repeats = doc == R"({"a":1,"a":2})";
            ASSERT_EQ(read.has_value(), !expected.is_discarded() && !repeats);
            if (read) {
                EXPECT_EQ(engine::json::compact(*read), engine::json::compact(expected));
                for (const auto& [key, value] : read->items()) {
                    EXPECT_EQ(value.type(), expected[key].type()) << key;
                }
            }
        }
    }
}

// A document's marks stand after each member's number, wherever white space or a nested value
// stands between the members.
TEST(JsonRead, DocumentsPlaceMemberNumbers) {
    const std::string text = "{\"a\":1,\"b\": 23 , \"c\":{\"d\":4},\"e\":5}";
    const auto doc = engine::json::read_document(text);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    // { 1 23 { 4 } 5 }
    ASSERT_EQ(doc->marks.size(), 8u);
    EXPECT_EQ(doc->marks[0].span, 8u);
    // The marks of 1, 23, 4 and 5, and the byte after each.
    const std::vector<std::pair<std::size_t, std::uint32_t>> numbers = {
        {1, 6}, {2, 14}, {4, 27}, {6, 34}};
    for (const auto& [mark, offset] : numbers) {
        EXPECT_EQ(doc->marks[mark].offset, offset) << mark;
        EXPECT_EQ(doc->marks[mark].span, 1u) << mark;
    }
    EXPECT_EQ(doc->marks[3].span, 3u);
}

// Members in order whose values are objects of their own, long enough that the records of the
// members open outgrow their stack while the outer object's wait below them: each object keeps
// its members in place, and a key that repeats after them is found, refused or resolved.
TEST(JsonRead, NestedObjectsBetweenOrderedMembers) {
    std::string text = "{";
    for (int i = 0; i < 700; ++i) {
        text += fmt::format("{}\"{:04}\":", i ? "," : "", i);
        if (i % 100 == 50) {
            text += object_of(600);
        } else if (i % 100 == 51) {
            text += fmt::format("\"s{}\"", i);
        } else {
            text += std::to_string(i);
        }
    }
    const auto read = engine::json::read(text + "}");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(engine::json::compact(*read), engine::json::compact(Value::parse(text + "}")));

    const std::string repeated = text + R"(,"0350":"again"})";
    const auto refused = engine::json::read(repeated);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().starts_with("duplicate field `0350`")) << refused.error();
    const auto kept = engine::json::read(repeated, {.repeats = Repeats::KeepFirstPlaceLastValue});
    ASSERT_TRUE(kept.has_value()) << kept.error();
    ASSERT_EQ(kept->size(), 700u);
    EXPECT_EQ((*kept)["0350"], "again");
    EXPECT_EQ(kept->begin().key(), "0000");
    EXPECT_EQ((*kept)["0450"].size(), 600u);
}

// A member's key is made by copying a fixed 15 bytes from where it stands when that many are
// there to read: keys of every length around that size, plain or with an escape, before each
// kind of value and at every distance from the end of the text, read as the library's own
// parser reads them. The text lies in a buffer of its exact size, so that the address
// sanitizer sees a copy that reads past it.
TEST(JsonRead, MemberKeysOfEveryLengthToTheEndOfTheText) {
    const std::vector<std::string> values = {"7",     "-7",  "2.5", "true",     "null",
                                             "\"s\"", "[1]", "{}",  "{\"q\":1}"};
    for (std::size_t length = 0; length <= 17; ++length) {
        for (const bool escaped : {false, true}) {
            std::string key;
            for (std::size_t i = 0; i < length; ++i) key += static_cast<char>('a' + i);
            if (escaped && length > 0) key.replace(0, 1, "\\u0041");
            for (const std::string& value : values) {
                for (std::size_t slack = 0; slack <= 16; ++slack) {
                    const std::string doc =
                        "{\"" + key + "\":" + value + "}" + std::string(slack, ' ');
                    SCOPED_TRACE(testing::PrintToString(doc));
                    const std::vector<char> exact(doc.begin(), doc.end());
                    const auto read =
                        engine::json::read(std::string_view(exact.data(), exact.size()));
                    ASSERT_TRUE(read.has_value()) << read.error();
                    EXPECT_EQ(engine::json::compact(*read),
                              engine::json::compact(Value::parse(doc)));
                }
            }
        }
    }
}

// A value too deep for the direct reader goes to the parser's builder, which grows an object
// member by member: a large one keeps its order, the repeated key its first place and last
// value, and the deep value stands as discarded.
TEST(JsonRead, ObjectsTheParserBuildsGrowInOrder) {
    const auto read = engine::json::read(
        object_of(100, R"(,"k7":"last","deep":)" + nested(5)),
        {.max_depth = 1, .repeats = Repeats::KeepFirstPlaceLastValue, .pass_deep_values = true});
    ASSERT_TRUE(read.has_value()) << read.error();
    ASSERT_EQ(read->size(), 101u);
    std::size_t i = 0;
    for (const auto& [key, value] : read->items()) {
        if (i == 100) {
            EXPECT_EQ(key, "deep");
            EXPECT_TRUE(value.is_discarded());
        } else {
            EXPECT_EQ(key, fmt::format("k{}", i));
            EXPECT_EQ(engine::json::compact(value), i == 7 ? "\"last\"" : std::to_string(i));
        }
        ++i;
    }
}

}  // namespace
