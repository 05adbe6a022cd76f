#pragma once

// What the section appliers share: the lenient readers of scenario members and the record
// target names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/scenario/assets_values.h"
#include "engine/core/json/read.h"

namespace app::scenario::sections {

using Value = engine::json::Value;
using assets::member;

// A non-negative integer value.
inline std::optional<std::uint64_t> non_negative(const Value* v) {
    if (!v || !v->is_number_integer()) return std::nullopt;
    if (!v->is_number_unsigned() && v->get<std::int64_t>() < 0) return std::nullopt;
    return v->get<std::uint64_t>();
}

inline std::optional<std::uint64_t> non_negative(const Value& object, std::string_view key) {
    return non_negative(member(object, key));
}

// The member when it is a boolean.
inline std::optional<bool> boolean(const Value& object, std::string_view key) {
    const Value* v = member(object, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

// The member when it is an integer of the signed 64-bit range.
inline std::optional<std::int64_t> integer(const Value& object, std::string_view key) {
    const Value* v = member(object, key);
    return v ? assets::as_int(*v) : std::nullopt;
}

inline std::uint32_t low32(std::uint64_t v) {
    return static_cast<std::uint32_t>(v);
}

// "t.monsters[<k-1>].<field>" of 1-based record k.
inline std::string monster_target(std::int64_t k, std::string_view field) {
    return fmt::format("t.monsters[{}].{}",
                       static_cast<std::int64_t>(static_cast<std::uint64_t>(k) - 1), field);
}

}  // namespace app::scenario::sections
