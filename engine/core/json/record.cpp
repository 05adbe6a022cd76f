/*
 * Turns a parsed document into typed records, with each mismatch becoming a text that ends in its
 * line and column. A walk starts at root() and goes down through nodes, each pairing a value with
 * the index of its mark, from which its place is found. Records and tagged variants are first
 * split into nodes by field or by tag and content, and the to_ functions then check and convert
 * single nodes. Nodes point into the document and do not copy it, so it must stay alive and in
 * place while nodes or fields are in use.
 */
#include "engine/core/json/record.h"

#include <limits>

#include <fmt/format.h>

#include "engine/core/json/write.h"

namespace engine::json {

namespace {

std::string one_of(std::span<const std::string_view> names) {
    std::string text = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += ", ";
        text += "`" + std::string(names[i]) + "`";
    }
    return text;
}

// The index found here serves as the field number in Fields and as the tag in Tagged, so the order
// of the names is part of the contract with callers.
std::optional<std::size_t> index_of(std::span<const std::string_view> names,
                                    std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return i;
    }
    return std::nullopt;
}

// An integer of the given range, or the fault.
template <typename T>
Result<T> integer(const Node& node, std::string_view wanted) {
    const Value& v = node.value();
    // This test must come first: is_number_integer() also holds for unsigned values, and reading
    // 2^63 or more as int64_t would turn it negative.
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            return static_cast<T>(n);
        }
    } else if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n >= 0 || std::numeric_limits<T>::is_signed) {
            // No range check is made here, which is right only because int64_t is the one signed
            // type this is used with; a narrower signed type would need one.
            if constexpr (std::numeric_limits<T>::is_signed) return static_cast<T>(n);
            if (static_cast<std::uint64_t>(n) <= std::numeric_limits<T>::max()) {
                return static_cast<T>(n);
            }
        }
    } else {
        return fail(invalid_type(node, wanted));
    }
    // Reached by integers out of range: -1 for u64, or 9223372036854775808 for i64. A float such
    // as 1.0 is refused above as a wrong type, even when its value is whole.
    return fail(
        node.fault("invalid value: " + found_text(v) + ", expected " + std::string(wanted)));
}

// A value the reader passed over for its depth (Limits::pass_deep_values) stands discarded in
// the document. A value read that holds one is "recursion limit exceeded" where the first such
// value opened, in place of its fault of type or length, as it was before skipped members were
// passed over; a skipped member may so nest without limit while a field read fails as it did.
// Only a fault looks: the walk goes no deeper than the reader's limit.
std::optional<std::string> too_deep(const Node& node) {
    if (node.value().is_discarded()) return node.fault("recursion limit exceeded");
    if (node.value().is_array()) {
        for (const Node& item : node.elements())
            if (auto deep = too_deep(item)) return deep;
    } else if (node.value().is_object()) {
        for (const auto& [key, item] : node.members())
            if (auto deep = too_deep(item)) return deep;
    }
    return std::nullopt;
}

}  // namespace

std::string Node::fault(std::string_view what) const {
    return std::string(what) + at_text(doc_->position(doc_->marks[mark_].offset));
}

std::string Node::fault_at_end(std::string_view what) const {
    // The last mark within a container's span is its closing one. In {"a":[1,2],"b":3} the array
    // has mark 1 and span 4, so it closes at mark 4; a scalar has span 1 and ends at its own mark.
    const std::uint32_t end = mark_ + doc_->marks[mark_].span - 1;
    return std::string(what) + at_text(doc_->position(doc_->marks[end].offset));
}

std::vector<Node> Node::elements() const {
    std::vector<Node> out;
    if (!value_->is_array()) return out;
    out.reserve(value_->size());
    each_element([&](const Node& item) {
        out.push_back(item);
        return true;
    });
    return out;
}

std::vector<std::pair<std::string_view, Node>> Node::members() const {
    std::vector<std::pair<std::string_view, Node>> out;
    if (!value_->is_object()) return out;
    out.reserve(value_->size());
    // Mark mark_ is where the object opens, so its first member's value has the next one. Keys
    // have no marks.
    std::uint32_t at = mark_ + 1;
    for (const auto& [key, item] : value_->items()) {
        out.emplace_back(key, Node(*doc_, item, at));
        // Steps over everything inside the member. In {"a":[1,2],"b":3}, `a` is at mark 1 with
        // span 4, which puts `b` at mark 5.
        at += doc_->marks[at].span;
    }
    return out;
}

Node root(const Document& doc) {
    // Marks are numbered in document order, so the outermost value has mark 0.
    return Node(doc, doc.value, 0);
}

std::string found_text(const Value& value) {
    switch (value.type()) {
        case Value::value_t::null:
            return "null";
        case Value::value_t::boolean:
            return fmt::format("boolean `{}`", compact(value));
        case Value::value_t::number_integer:
        case Value::value_t::number_unsigned:
            return fmt::format("integer `{}`", compact(value));
        case Value::value_t::number_float:
            return fmt::format("floating point `{}`", compact(value));
        case Value::value_t::string:
            return "string " + compact(value);
        case Value::value_t::array:
            return "sequence";
        case Value::value_t::object:
            return "map";
        default:
            return "binary";
    }
}

std::string invalid_type(const Node& node, std::string_view expected) {
    // Looking for depth first also keeps a discarded value from being named as "binary" by
    // found_text().
    if (auto deep = too_deep(node)) return std::move(*deep);
    return node.fault("invalid type: " + found_text(node.value()) + ", expected " +
                      std::string(expected));
}

Result<Node> Fields::required(std::size_t field) const {
    // A null counts as present here and is left for the conversion to refuse, while optional()
    // treats it as absent. `field` is not checked against the number of fields.
    if (values_[field]) return *values_[field];
    return fail(at_.fault_at_end("missing field `" + std::string(shape_->fields[field]) + "`"));
}

std::optional<Node> Fields::optional(std::size_t field) const {
    if (values_[field] && !values_[field]->value().is_null()) return values_[field];
    return std::nullopt;
}

// The result keeps a pointer to `shape`, which must therefore outlive it. Missing fields are not
// reported here but when required() asks for them.
Result<Fields> record(const Node& node, const Shape& shape) {
    Fields fields(node, shape);
    // One empty slot for each field, so that a field not found stays distinct from one given as
    // null.
    fields.values_.resize(shape.fields.size());
    if (node.value().is_array()) {
        const std::vector<Node> items = node.elements();
        if (items.size() != shape.fields.size()) {
            // Every element is a field, none skipped.
            if (auto deep = too_deep(node)) return fail(std::move(*deep));
        }
        if (items.size() < shape.fields.size()) {
            return fail(node.fault_at_end(
                fmt::format("invalid length {}, expected {}", items.size(), shape.length)));
        }
        if (items.size() > shape.fields.size()) {
            // The first element too many takes the blame: with 3 fields and 5 elements, that is
            // the one at index 3.
            return fail(items[shape.fields.size()].fault("trailing characters"));
        }
        for (std::size_t i = 0; i < items.size(); ++i) fields.values_[i] = items[i];
        return fields;
    }
    if (!node.value().is_object()) return fail(invalid_type(node, shape.name));
    for (const auto& [key, value] : node.members()) {
        const auto field = index_of(shape.fields, key);
        if (field) {
            // A discarded value is stored like any other; the to_ functions find it of no type
            // they accept, and invalid_type() then reports the recursion limit.
            fields.values_[*field] = value;
        } else if (shape.refuse_unknown) {
            return fail(value.fault("unknown field `" + std::string(key) + "`, expected " +
                                    one_of(shape.fields)));
        }
    }
    return fields;
}

Result<std::uint32_t> to_u32(const Node& node) {
    return integer<std::uint32_t>(node, "u32");
}

Result<std::uint64_t> to_u64(const Node& node) {
    return integer<std::uint64_t>(node, "u64");
}

Result<std::int64_t> to_i64(const Node& node) {
    return integer<std::int64_t>(node, "i64");
}

Result<std::string> to_text(const Node& node) {
    if (!node.value().is_string()) return fail(invalid_type(node, "a string"));
    return node.value().get<std::string>();
}

Result<bool> to_bool(const Node& node) {
    if (!node.value().is_boolean()) return fail(invalid_type(node, "a boolean"));
    return node.value().get<bool>();
}

Result<std::vector<Node>> to_sequence(const Node& node) {
    if (!node.value().is_array()) return fail(invalid_type(node, "a sequence"));
    return node.elements();
}

Result<Tagged> tagged(const Node& node, const Variants& variants) {
    // Finds the index of a tag. `object_form` also admits a map with one key whose value is null,
    // the key being the name; the array form passes false and takes only a string.
    const auto tag_of = [&](const Node& tag, bool object_form) -> Result<std::size_t> {
        std::string_view name;
        if (tag.value().is_string()) {
            name = engine::json::text(tag.value());
        } else if (object_form && tag.value().is_object() && tag.value().size() == 1 &&
                   tag.value().begin().value().is_null()) {
            name = tag.value().begin().key();
        } else {
            return fail(invalid_type(tag, "variant identifier"));
        }
        const auto index = index_of(variants.tags, name);
        if (!index) {
            return fail(tag.fault("unknown variant `" + std::string(name) + "`, expected " +
                                  one_of(variants.tags)));
        }
        return *index;
    };

    if (node.value().is_array()) {
        const std::vector<Node> items = node.elements();
        if (items.size() != 2) {
            // With the wrong length, a value nested too deep anywhere inside is reported ahead of
            // the length.
            if (auto deep = too_deep(node)) return fail(std::move(*deep));
        }
        if (items.size() < 2) {
            return fail(node.fault_at_end(
                fmt::format("invalid length {}, expected {}", items.size(), variants.name)));
        }
        if (items.size() > 2) return fail(items[2].fault("trailing characters"));
        auto tag = tag_of(items[0], false);
        if (!tag) return fail(std::move(tag.error()));
        return Tagged{*tag, items[1]};
    }
    if (!node.value().is_object()) return fail(invalid_type(node, variants.name));
    std::optional<Node> tag_node;
    std::optional<Node> value_node;
    // Both keys are collected before either is judged, so their order in the text does not matter.
    // Other keys are skipped without a fault.
    for (const auto& [key, value] : node.members()) {
        if (key == variants.tag_key) {
            tag_node = value;
        } else if (key == variants.value_key) {
            value_node = value;
        }
    }
    if (!tag_node) {
        return fail(node.fault_at_end("missing field `" + std::string(variants.tag_key) + "`"));
    }
    // The tag is judged before the content is missed: an unknown variant without its content is
    // reported as the unknown variant.
    auto tag = tag_of(*tag_node, true);
    if (!tag) return fail(std::move(tag.error()));
    if (!value_node) {
        return fail(node.fault_at_end("missing field `" + std::string(variants.value_key) + "`"));
    }
    return Tagged{*tag, *value_node};
}

}  // namespace engine::json
