/*
 * Checks JSON values against a small set of JSON Schema keywords and can turn whole floats into
 * integers. args_match_schema tests the combining keywords first and leaves the rest to the check
 * for the named type, which calls back into it for object members and array items, so nested
 * values are walked by recursion. A keyword that is absent or has an unexpected form sets no
 * condition, so a schema that is no object accepts everything. The integer check refuses floats,
 * so 3.0 passes as an integer only after integral_numbers_as_integers has run on it.
 */
#include "app/mcp/wire/args.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace app::str {

// Counts UTF-8 code points by skipping continuation bytes, 0x80 to 0xBF: the two bytes 0xC3 0xA9
// count as one character. The text is not validated.
std::size_t count_chars(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        // char may be signed, and then 0xC3 would compare as a negative number and a continuation
        // byte would be counted.
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80 || byte > 0xBF) ++count;
    }
    return count;
}

}  // namespace app::str

namespace app::wire {

namespace {

using engine::json::Value;
using Kind = Value::value_t;

// The value of a schema keyword, or null when it is absent or the schema is no object.
const Value* keyword(const Value& schema, const char* name) {
    if (!schema.is_object()) return nullptr;
    const auto it = schema.find(name);
    return it == schema.end() ? nullptr : &*it;
}

// A keyword whose value is an array; any other form is ignored.
const Value* array_keyword(const Value& schema, const char* name) {
    const Value* v = keyword(schema, name);
    return v != nullptr && v->is_array() ? v : nullptr;
}

bool is_integer(const Value& v) {
    return v.is_number_integer();  // both integer kinds, never a float
}

// The signed kind can also hold non-negative numbers, so the kind alone does not decide.
bool is_negative(const Value& v) {
    return v.type() == Kind::number_integer && v.get<std::int64_t>() < 0;
}

// a < b over both integer kinds, exactly.
bool less(const Value& a, const Value& b) {
    const bool a_neg = is_negative(a);
    const bool b_neg = is_negative(b);
    // With different signs the negative one is smaller. Past this line both have the same sign, so
    // one common type holds both without loss, even at 2^63 and above.
    if (a_neg != b_neg) return a_neg;
    if (a_neg) return a.get<std::int64_t>() < b.get<std::int64_t>();
    return a.get<std::uint64_t>() < b.get<std::uint64_t>();
}

// A limit usable as a count: a non-negative integer.
const Value* count_limit(const Value& schema, const char* name) {
    const Value* limit = keyword(schema, name);
    return limit != nullptr && is_integer(*limit) && !is_negative(*limit) ? limit : nullptr;
}

bool fits_count(std::size_t n, const Value& limit) {
    return static_cast<std::uint64_t>(n) <= limit.get<std::uint64_t>();
}

// Same kind and value; 1 and 1.0 differ, object members compare in any order.
bool same_value(const Value& a, const Value& b) {
    const bool a_int = is_integer(a);
    const bool b_int = is_integer(b);
    if (a_int || b_int) {
        // The same number may be stored as signed or unsigned, so integers compare by value and
        // not by kind.
        if (!a_int || !b_int || is_negative(a) != is_negative(b)) return false;
        return !less(a, b) && !less(b, a);
    }
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Kind::array:
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (!same_value(a[i], b[i])) return false;
            }
            return true;
        case Kind::object:
            // Keys are unique, so equal sizes and every key of a found in b mean equal key sets.
            if (a.size() != b.size()) return false;
            for (const auto& [key, item] : a.items()) {
                const auto other = b.find(key);
                if (other == b.end() || !same_value(item, *other)) return false;
            }
            return true;
        case Kind::number_float:
            return a.get<double>() == b.get<double>();
        default:
            return a == b;
    }
}

bool matches_object(const Value& value, const Value& schema) {
    if (!value.is_object()) return false;
    const Value* properties = keyword(schema, "properties");
    if (properties != nullptr && !properties->is_object()) properties = nullptr;
    const Value* additional = keyword(schema, "additionalProperties");
    // Only a literal false closes the object; otherwise members not listed in properties pass
    // unchecked.
    const bool closed =
        additional != nullptr && additional->is_boolean() && !additional->get<bool>();
    for (const auto& [key, member] : value.items()) {
        // The empty iterator is a placeholder and must not be compared, so the test below looks at
        // properties first.
        const auto property =
            properties == nullptr ? Value::const_iterator{} : properties->find(key);
        if (properties != nullptr && property != properties->end()) {
            if (!args_match_schema(member, *property)) return false;
        } else if (closed) {
            return false;
        }
    }
    return true;
}

bool matches_type(const Value& value, const Value& schema, std::string_view type) {
    if (type == "object") return matches_object(value, schema);
    if (type == "string") {
        if (!value.is_string()) return false;
        const Value* max = count_limit(schema, "maxLength");
        // maxLength limits characters, not bytes, and the limit itself still fits.
        return max == nullptr || fits_count(str::count_chars(engine::json::text(value)), *max);
    }
    if (type == "integer") {
        if (!is_integer(value)) return false;
        const Value* min = keyword(schema, "minimum");
        if (min != nullptr && is_integer(*min) && less(value, *min)) return false;
        const Value* max = count_limit(schema, "maximum");
        // The maximum is inclusive: with maximum 10, 10 passes and 11 fails.
        return max == nullptr || !less(*max, value);
    }
    if (type == "boolean") return value.is_boolean();
    if (type == "array") {
        if (!value.is_array()) return false;
        const Value* max = count_limit(schema, "maxItems");
        if (max != nullptr && !fits_count(value.size(), *max)) return false;
        return !any_item_invalid(value.get_ref<const Value::array_t&>(), schema);
    }
    // A type name not handled above puts no condition on the value.
    return true;
}

}  // namespace

// Works in place and through all nested arrays and objects: 3.0 becomes 3 and -2.0 becomes -2,
// while 2.5 and 1e20 stay floats.
void integral_numbers_as_integers(Value& value) {
    if (value.is_structured()) {
        for (Value& item : value) integral_numbers_as_integers(item);
        return;
    }
    if (!value.is_number_float()) return;
    const double d = value.get<double>();
    // 2^63 and 2^64: the bounds of the two integer kinds, exact as doubles.
    constexpr double kSignedEnd = 9223372036854775808.0;
    constexpr double kUnsignedEnd = 18446744073709551616.0;
    if (!std::isfinite(d) || std::trunc(d) != d) return;
    // The ranges are tested before the casts, because converting a double outside the target type
    // is undefined. -2^63 itself fits, 2^64 does not.
    if (d < 0 && d >= -kSignedEnd) {
        value = static_cast<std::int64_t>(d);
    } else if (d >= 0 && d < kUnsignedEnd) {
        value = static_cast<std::uint64_t>(d);
    }
}

// The keywords add up: each one present can refuse the value, and none can overrule another's
// refusal.
bool args_match_schema(const Value& value, const Value& schema) {
    const auto conforms = [&](const Value& branch) { return args_match_schema(value, branch); };
    const auto equal = [&](const Value& option) { return same_value(option, value); };
    if (const Value* any_of = array_keyword(schema, "anyOf")) {
        // An empty anyOf or enum refuses every value, since none_of is true for an empty range.
        if (std::none_of(any_of->begin(), any_of->end(), conforms)) return false;
    }
    if (const Value* one_of = array_keyword(schema, "oneOf")) {
        // Exactly one branch must match; a value that fits two is refused like one that fits none.
        if (std::count_if(one_of->begin(), one_of->end(), conforms) != 1) return false;
    }
    if (const Value* options = array_keyword(schema, "enum")) {
        if (std::none_of(options->begin(), options->end(), equal)) return false;
    }
    if (const Value* required = array_keyword(schema, "required")) {
        const auto present = [&](const Value& name) {
            // A value that is no object fails any non-empty required list.
            return value.is_object() && name.is_string() &&
                   value.contains(engine::json::text(name));
        };
        if (!std::all_of(required->begin(), required->end(), present)) return false;
    }
    if (const Value* type = keyword(schema, "type"); type != nullptr && type->is_string()) {
        // The type check comes last because its result is final. Limits such as maxLength or items
        // count only under their type; without a type they are not looked at.
        return matches_type(value, schema, engine::json::text(*type));
    }
    return true;
}

bool any_item_invalid(const Value::array_t& items, const Value& schema) {
    const Value* item_schema = keyword(schema, "items");
    // A null schema accepts everything, so without an items keyword no item is invalid.
    static const Value kNone;
    for (const Value& item : items) {
        if (!args_match_schema(item, item_schema == nullptr ? kNone : *item_schema)) return true;
    }
    return false;
}

}  // namespace app::wire
