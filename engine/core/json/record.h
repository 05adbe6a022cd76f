#pragma once

// Typed records read from a JSON document. A record is given as an object (keys in any order)
// or as an array of its field values in field order; each fault names what was found and what
// was wanted, and ends with the place in the text:
//   invalid type: string "x", expected u32 at line 3 column 14
//   invalid value: integer `4294967296`, expected u32 at ...
//   invalid length 2, expected struct GrantFile with 3 elements at ...
//   missing field `used` at ...        unknown field `x`, expected one of `a`, `b` at ...
//   unknown variant `Row`, expected one of `id`, `row` at ...        trailing characters at ...
// Repeated keys ("duplicate field `k`") and nesting ("recursion limit exceeded") are the
// reader's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json/read.h"
#include "engine/core/result.h"

namespace engine::json {

// A value of a read document with its place in the text.
class Node {
public:
    Node(const Document& doc, const Value& value, std::uint32_t mark)
        : doc_(&doc), value_(&value), mark_(mark) {}

    const Value& value() const { return *value_; }

    // `what` placed where the value was read (a container where it opened).
    std::string fault(std::string_view what) const;
    // `what` placed where a container closed (a scalar where it was read).
    std::string fault_at_end(std::string_view what) const;

    // The elements of an array, in order; nothing for other values.
    std::vector<Node> elements() const;
    // Calls `visit` with each element of an array in order while it returns true, without a
    // list of them (a list of a long array costs more than its text); false where it stopped.
    template <typename Visit>
    bool each_element(Visit&& visit) const {
        if (!value_->is_array()) return true;
        std::uint32_t at = mark_ + 1;
        for (const Value& item : *value_) {
            if (!visit(Node(*doc_, item, at))) return false;
            at += doc_->marks[at].span;
        }
        return true;
    }
    // The members of an object with their keys, in order; nothing for other values.
    std::vector<std::pair<std::string_view, Node>> members() const;

private:
    const Document* doc_;
    const Value* value_;
    std::uint32_t mark_;
};

// The whole document.
Node root(const Document& doc);

// How a value is named in "invalid type" and "invalid value" faults: null, boolean `true`,
// integer `5`, floating point `1.5`, string "x", sequence, map.
std::string found_text(const Value& value);

// "invalid type: <found>, expected <expected>" at the value.
std::string invalid_type(const Node& node, std::string_view expected);

struct Shape {
    std::string_view name;    // "struct GrantFile": what an invalid type expected
    std::string_view length;  // "struct GrantFile with 3 elements": what a short array expected
    std::span<const std::string_view> fields;  // in field order
    bool refuse_unknown = false;               // else unknown keys are skipped
};

// The fields of one record by field number.
class Fields {
public:
    // A present field; "missing field `name`" where the record closed.
    Result<Node> required(std::size_t field) const;
    // A field that is present and not null.
    std::optional<Node> optional(std::size_t field) const;

private:
    friend Result<Fields> record(const Node& node, const Shape& shape);
    Fields(const Node& at, const Shape& shape) : at_(at), shape_(&shape) {}

    Node at_;
    const Shape* shape_;
    std::vector<std::optional<Node>> values_;
};

Result<Fields> record(const Node& node, const Shape& shape);

Result<std::uint32_t> to_u32(const Node& node);
Result<std::uint64_t> to_u64(const Node& node);
Result<std::int64_t> to_i64(const Node& node);
Result<std::string> to_text(const Node& node);
Result<bool> to_bool(const Node& node);
// The elements of an array; "invalid type: ..., expected a sequence" for anything else.
Result<std::vector<Node>> to_sequence(const Node& node);

// A variant written as a tag and a content: {"kind": "row", "value": ...} with the keys in
// either order, or [tag, value]. In the object form the tag may also be {"row": null}.
struct Variants {
    std::string_view name;  // "adjacently tagged enum PickFile"
    std::string_view tag_key;
    std::string_view value_key;
    std::span<const std::string_view> tags;
};

struct Tagged {
    std::size_t tag;  // index into Variants::tags
    Node value;
};

Result<Tagged> tagged(const Node& node, const Variants& variants);

}  // namespace engine::json
