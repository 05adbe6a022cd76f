#pragma once

// A role sheet's level in a skill, through the rules data's `skill_alias` table.

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/json/read.h"

namespace app::scenario {

// The entry's level when the entry (name, level) counts for `wanted`: its name is `wanted`, or
// else `rules.skill_alias` maps it to `wanted`; and its level is a non-negative integer.
std::optional<std::uint64_t> skill_level(const engine::json::Value& rules, std::string_view wanted,
                                         std::string_view name, const engine::json::Value& level);

// The larger of `best` and the entry's level when the entry counts; else `best`.
std::uint64_t max_skill_level(const engine::json::Value& rules, std::uint64_t best,
                              std::string_view wanted, std::string_view name,
                              const engine::json::Value& level);

}  // namespace app::scenario
