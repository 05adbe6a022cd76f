#pragma once

// A role sheet's level in a skill: its `skills` entries that name the skill, directly or through
// the rules data's `skill_alias` table, and whose level is a non-negative integer.

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/json/read.h"

namespace app::scenario {

// The entry's level when the entry counts for `wanted`: its name is `wanted`, or (only when it is
// not) `skill_alias` of `rules` maps the name to the text `wanted`; and its level is a
// non-negative integer.
std::optional<std::uint64_t> skill_level(const engine::json::Value& rules, std::string_view wanted,
                                         std::string_view name, const engine::json::Value& level);

// The larger of `best` and the entry's level when it counts, else `best`.
std::uint64_t max_skill_level(const engine::json::Value& rules, std::uint64_t best,
                              std::string_view wanted, std::string_view name,
                              const engine::json::Value& level);

// The highest counting level of the sheet's `skills` table: skill_level over the entries until
// one counts, then max_skill_level over the rest. Nothing without a table or a counting entry.
std::optional<std::uint64_t> sheet_skill_level(const engine::json::Value& rules,
                                               const engine::json::Value& sheet,
                                               std::string_view wanted);

}  // namespace app::scenario
