/*
 * Compares two JSON values recursively, stopping at the first difference. Numbers are sorted into
 * kinds first, so integers compare by value however they are stored; everything else must match in
 * type and then in content.
 */
#include "engine/core/json/equal.h"

#include <cstdint>
#include <string>

namespace engine::json {

namespace {

enum class NumberKind { NonNegative, Negative, Fraction, None };

NumberKind number_kind(const Value& v) {
    // Unsigned is tested first because is_number_integer() holds for it too, and 2^63 read as
    // int64_t would come out negative.
    if (v.is_number_unsigned()) return NumberKind::NonNegative;
    if (v.is_number_integer())
        return v.get<std::int64_t>() >= 0 ? NumberKind::NonNegative : NumberKind::Negative;
    if (v.is_number_float()) return NumberKind::Fraction;
    return NumberKind::None;
}

}  // namespace

bool equal(const Value& a, const Value& b) {
    const NumberKind kind = number_kind(a);
    // A number against a non-number also ends here, so past the switch neither value is a number.
    if (kind != number_kind(b)) return false;
    switch (kind) {
        case NumberKind::NonNegative:
            return a.get<std::uint64_t>() == b.get<std::uint64_t>();
        case NumberKind::Negative:
            return a.get<std::int64_t>() == b.get<std::int64_t>();
        case NumberKind::Fraction:
            // Plain double comparison: 0.0 equals -0.0, and a NaN would not equal itself.
            return a.get<double>() == b.get<double>();
        case NumberKind::None:
            break;
    }
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Value::value_t::null:
            return true;
        case Value::value_t::boolean:
            return a.get<bool>() == b.get<bool>();
        case Value::value_t::string:
            return engine::json::text(a) == engine::json::text(b);
        case Value::value_t::array:
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (!equal(a[i], b[i])) return false;
            }
            return true;
        case Value::value_t::object:
            // With equal sizes and unique keys, finding each key of a in b leaves none over in b,
            // so one direction is enough.
            if (a.size() != b.size()) return false;
            for (const auto& [key, member] : a.items()) {
                const auto it = b.find(key);
                if (it == b.end() || !equal(member, *it)) return false;
            }
            return true;
        default:
            return false;  // binary and discarded values are never read
    }
}

}  // namespace engine::json
