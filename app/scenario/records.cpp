/*
 * Looks up a member of a JSON object and turns one that is absent or of the wrong kind into the
 * caller's fallback.
 */
#include "app/scenario/records.h"

#include <limits>

namespace app::scenario {
namespace {

const engine::json::Value* find(const engine::json::Value& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    // The pointer reaches into object, so it must not outlive it.
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::int64_t int_field_or(const engine::json::Value& object, std::string_view key,
                          std::int64_t fallback) {
    const engine::json::Value* v = find(object, key);
    if (!v) return fallback;
    if (v->is_number_unsigned()) {
        const std::uint64_t u = v->get<std::uint64_t>();
        // The range is tested before the cast: 2^63 gives the fallback, where a bare cast would
        // turn it negative.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fallback;
        return static_cast<std::int64_t>(u);
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    return fallback;
}

std::string str_field_or(const engine::json::Value& object, std::string_view key,
                         std::string_view fallback) {
    const engine::json::Value* v = find(object, key);
    if (v && v->is_string()) return v->get<std::string>();
    return std::string(fallback);
}

}  // namespace app::scenario
