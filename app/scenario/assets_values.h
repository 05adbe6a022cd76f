#pragma once

// The lenient member readers that the scenario checks share.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "engine/core/json/read.h"

namespace app::assets {

// The member, or null when `object` is no object or lacks it.
inline const engine::json::Value* member(const engine::json::Value& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

inline bool has(const engine::json::Value& object, std::string_view key) {
    return member(object, key) != nullptr;
}

// Whether the member holds this boolean.
inline bool is_bool(const engine::json::Value& object, std::string_view key, bool value) {
    const engine::json::Value* v = member(object, key);
    return v && v->is_boolean() && v->get<bool>() == value;
}

// An integer value as a signed 64-bit number, when it fits.
inline std::optional<std::int64_t> as_int(const engine::json::Value& v) {
    if (v.is_number_unsigned()) {
        const std::uint64_t u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return std::nullopt;
}

// Whether the value is an integer from 1 to `records`: a record of an area.
inline bool is_record(const engine::json::Value& v, std::int64_t records) {
    const std::optional<std::int64_t> n = as_int(v);
    return n && *n >= 1 && *n <= records;
}

// The member, or a null value.
inline const engine::json::Value& member_or_null(const engine::json::Value& object,
                                                 std::string_view key) {
    static const engine::json::Value kNull;
    const engine::json::Value* v = member(object, key);
    return v ? *v : kNull;
}

}  // namespace app::assets
