/*
 * Parses short JSON texts and checks both the values read from them and the exact wording and
 * position of each fault. A text goes through read_document, its root node goes to grant_of or
 * pick_of, and these use record, tagged and the to_ conversions to build a Grant or a Pick. The
 * first failing step ends the read, and its error is passed up unchanged, so the order of the
 * steps decides which fault a bad text reports.
 */
#include "engine/core/json/record.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "engine/core/json/read.h"

namespace {

namespace json = engine::json;
using engine::Result;

// Two records of the snapshot-document kind, read with the layer as a reader would.
struct Grant {
    std::uint32_t requested = 0, used = 0, remaining = 0;
    bool operator==(const Grant&) const = default;
};
struct Row {
    std::string row;
    std::uint32_t qty = 0;
    bool operator==(const Row&) const = default;
};
using Pick = std::variant<std::string, Row, std::int64_t>;  // id, row, number

// The order is part of the contract: a name's index is the number given to required, the position
// in the array form, and the place in the "expected one of" list.
constexpr std::string_view kGrantFields[] = {"requested", "used", "remaining"};
// The first string ends up in wrong-type messages, the second in wrong-length ones.
constexpr json::Shape kGrant{"struct GrantFile", "struct GrantFile with 3 elements", kGrantFields};
constexpr json::Shape kStrictGrant{"struct GrantFile", "struct GrantFile with 3 elements",
                                   kGrantFields, true};
constexpr std::string_view kRowFields[] = {"row", "qty"};
constexpr json::Shape kRow{"struct variant PickFile::Row", "struct variant PickFile::Row",
                           kRowFields};
// The index of the matching name comes back as tag, so the cases in pick_of must follow this
// order.
constexpr std::string_view kTags[] = {"id", "row", "number"};
constexpr json::Variants kPick{"adjacently tagged enum PickFile", "kind", "value", kTags};

Result<Grant> grant_of(const json::Node& node, const json::Shape& shape = kGrant) {
    auto fields = json::record(node, shape);
    if (!fields) return engine::fail(fields.error());
    Grant g;
    // Must stay in the order of kGrantFields, since one index picks both the field and its slot.
    std::uint32_t* slots[] = {&g.requested, &g.used, &g.remaining};
    for (std::size_t i = 0; i < 3; ++i) {
        auto field = fields->required(i);
        if (!field) return engine::fail(field.error());
        auto n = json::to_u32(*field);
        if (!n) return engine::fail(n.error());
        *slots[i] = *n;
    }
    return g;
}

Result<Pick> pick_of(const json::Node& node) {
    auto tagged = json::tagged(node, kPick);
    if (!tagged) return engine::fail(tagged.error());
    switch (tagged->tag) {
        case 0: {
            auto text = json::to_text(tagged->value);
            if (!text) return engine::fail(text.error());
            return Pick{*text};
        }
        case 1: {
            // record also accepts arrays, so without this check ["r",1] would be read by position
            // as a row instead of being refused as a sequence.
            if (!tagged->value.value().is_object()) {
                return engine::fail(json::invalid_type(tagged->value, kRow.name));
            }
            auto fields = json::record(tagged->value, kRow);
            if (!fields) return engine::fail(fields.error());
            auto row = fields->required(0);
            if (!row) return engine::fail(row.error());
            // Both fields are fetched before either is converted, so {"row":1} reports the missing
            // qty rather than the wrong type of row. grant_of instead converts each field before
            // fetching the next.
            auto qty = fields->required(1);
            if (!qty) return engine::fail(qty.error());
            auto name = json::to_text(*row);
            if (!name) return engine::fail(name.error());
            auto n = json::to_u32(*qty);
            if (!n) return engine::fail(n.error());
            return Pick{Row{*name, *n}};
        }
        // Tag 2, "number". A name added to kTags without its own case would land here and be read
        // as an integer.
        default: {
            auto n = json::to_i64(tagged->value);
            if (!n) return engine::fail(n.error());
            return Pick{*n};
        }
    }
}

// The document is local to this call, so T must own its data, as Grant and Pick do with their
// integers and std::string.
template <typename T>
Result<T> read_as(const std::string& text, Result<T> (*reader)(const json::Node&)) {
    auto doc = json::read_document(text);
    if (!doc) return engine::fail(doc.error());
    return reader(json::root(*doc));
}

Result<Grant> grant_text(const std::string& text) {
    // The lambda is needed because grant_of takes two parameters, and a default argument does not
    // make it fit a one-parameter function pointer.
    return read_as<Grant>(text, [](const json::Node& n) { return grant_of(n); });
}

TEST(JsonRecord, ObjectsAndArraysReadTheSame) {
    // Keys come out of order, and the unknown "extra" is skipped because kGrant does not set the
    // strict flag.
    EXPECT_EQ(grant_text(R"({"used":2,"remaining":3,"requested":1,"extra":[{"deep":1}]})"),
              (Grant{1, 2, 3}));
    EXPECT_EQ(grant_text("[1,2,3]"), (Grant{1, 2, 3}));
    EXPECT_EQ(grant_text(R"({"requested":0,"used":0,"remaining":4294967295})"),
              (Grant{0, 0, 4294967295u}));
}

TEST(JsonRecord, FaultsNameWhatWasFoundAndWhere) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Scalar faults point at the value's last character: 4294967296 fills columns 14 to 23, hence
    // 23. A missing field points at the closing brace, a duplicate at the closing quote of the
    // second key. The duplicate case also lacks requested, yet the duplicate is what gets
    // reported.
    const std::vector<Case> cases = {
        {"[1,2,3,4]", "trailing characters at line 1 column 8"},
        {"[1,2]", "invalid length 2, expected struct GrantFile with 3 elements at line 1 column 5"},
        {R"({"requested":4294967296,"used":0,"remaining":0})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 23"},
        {R"({"requested":-1,"used":0,"remaining":0})",
         "invalid value: integer `-1`, expected u32 at line 1 column 15"},
        {R"({"requested":1.0,"used":0,"remaining":0})",
         "invalid type: floating point `1.0`, expected u32 at line 1 column 16"},
        {R"({"requested":"1","used":0,"remaining":0})",
         "invalid type: string \"1\", expected u32 at line 1 column 16"},
        {"{\n  \"requested\": 1,\n  \"remaining\": 3\n}",
         "missing field `used` at line 4 column 1"},
        {R"({"requested":1,"used":null,"remaining":0})",
         "invalid type: null, expected u32 at line 1 column 26"},
        {"true", "invalid type: boolean `true`, expected struct GrantFile at line 1 column 4"},
        {R"({"used":1,"used":2})", "duplicate field `used` at line 1 column 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = grant_text(c.text);
        // Stops the test here on an unexpected success, so error is not called on a result that
        // holds a value.
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.error);
    }
}

TEST(JsonRecord, UnknownKeysRefusedWhereTheRecordSaysSo) {
    auto doc = json::read_document(R"({"requested":1,"used":2,"remaining":3,"x":null})");
    ASSERT_TRUE(doc.has_value());
    const auto read = grant_of(json::root(*doc), kStrictGrant);
    ASSERT_FALSE(read.has_value());
    // Column 46 is the end of the null after x, not the end of the key, which is column 41.
    EXPECT_EQ(read.error(),
              "unknown field `x`, expected one of `requested`, `used`, `remaining` at line 1 "
              "column 46");
}

TEST(JsonRecord, OptionalFieldsTakeNullAndAbsenceAlike) {
    // Static storage lets a constexpr shape refer to this array; the address of an automatic local
    // is not a constant expression.
    static constexpr std::string_view names[] = {"after", "label_hash"};
    constexpr json::Shape shape{"struct EntryFile", "struct EntryFile with 2 elements", names};
    for (const std::string text : {R"({"after":null})", "{}", "[null,null]"}) {
        auto doc = json::read_document(text);
        ASSERT_TRUE(doc.has_value());
        auto fields = json::record(json::root(*doc), shape);
        ASSERT_TRUE(fields.has_value()) << fields.error();
        EXPECT_FALSE(fields->optional(0));
        EXPECT_FALSE(fields->optional(1));
    }
}

TEST(JsonRecord, TaggedVariants) {
    const auto pick = [](const std::string& text) { return read_as<Pick>(text, pick_of); };
    // The value comes before its kind here, so the tag has to be found whatever the key order.
    EXPECT_EQ(pick(R"({"value":{"qty":4,"row":"r1"},"kind":"row"})"), Pick(Row{"r1", 4}));
    // A tag may also be written as an object with the name as key and null as value.
    EXPECT_EQ(pick(R"({"kind":{"id":null},"value":"wait:5"})"), Pick(std::string("wait:5")));
    EXPECT_EQ(pick(R"(["number",-5])"), Pick(std::int64_t{-5}));
    EXPECT_EQ(pick(R"({"kind":"number","value":-9223372036854775808})"),
              Pick(std::int64_t{INT64_MIN}));

    struct Case {
        std::string text;
        std::string error;
    };
    // An object or array of the wrong type is located at its opening bracket, as in column 23 for
    // ["r",1]. The missing qty is reported at the inner closing brace, column 33, not the outer
    // one at 34.
    const std::vector<Case> cases = {
        {R"({"kind":"Row","value":1})",
         "unknown variant `Row`, expected one of `id`, `row`, `number` at line 1 column 13"},
        {R"({"kind":"row","value":["r",1]})",
         "invalid type: sequence, expected struct variant PickFile::Row at line 1 column 23"},
        {R"({"kind":"number","value":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 44"},
        {R"({"value":1})", "missing field `kind` at line 1 column 11"},
        {R"({"kind":"id"})", "missing field `value` at line 1 column 13"},
        {R"([{"id":null},"x"])",
         "invalid type: map, expected variant identifier at line 1 column 2"},
        {R"(["id"])",
         "invalid length 1, expected adjacently tagged enum PickFile at line 1 column 6"},
        {R"({"kind":"row","value":{"row":"r"}})", "missing field `qty` at line 1 column 33"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = pick(c.text);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.error);
    }
}

}  // namespace
