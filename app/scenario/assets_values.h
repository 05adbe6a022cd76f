#pragma once

// The lenient member readers that the scenario checks share.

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

// The member, or a null value.
inline const engine::json::Value& member_or_null(const engine::json::Value& object,
                                                 std::string_view key) {
    static const engine::json::Value kNull;
    const engine::json::Value* v = member(object, key);
    return v ? *v : kNull;
}

}  // namespace app::assets
