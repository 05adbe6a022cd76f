/*
 * Finds the level a character sheet gives for a wanted skill, counting entries under the skill's
 * own name or under an alias from the rules. An empty result means that no entry counted, which
 * callers can tell apart from a level of 0.
 */
#include "app/scenario/skill_level.h"

#include <algorithm>
#include <string>

namespace app::scenario {

namespace {

using engine::json::Value;

// Aliases are followed one step only: the alias target must equal the wanted name itself.
bool counts_for(const Value& rules, std::string_view wanted, std::string_view name) {
    if (name == wanted) return true;
    if (!rules.is_object()) return false;
    const auto aliases = rules.find("skill_alias");
    if (aliases == rules.end() || !aliases->is_object()) return false;
    const auto alias = aliases->find(name);
    return alias != aliases->end() && alias->is_string() && engine::json::text(*alias) == wanted;
}

}  // namespace

std::optional<std::uint64_t> skill_level(const Value& rules, std::string_view wanted,
                                         std::string_view name, const Value& level) {
    if (!counts_for(rules, wanted, name)) return std::nullopt;
    if (level.is_number_unsigned()) return level.get<std::uint64_t>();
    // A non-negative level may still be stored as signed, so it is accepted here; negative and
    // non-integer levels do not count.
    if (level.is_number_integer() && level.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(level.get<std::int64_t>());
    return std::nullopt;
}

std::uint64_t max_skill_level(const Value& rules, std::uint64_t best, std::string_view wanted,
                              std::string_view name, const Value& level) {
    const auto found = skill_level(rules, wanted, name, level);
    return found ? std::max(best, *found) : best;
}

std::optional<std::uint64_t> sheet_skill_level(const Value& rules, const Value& sheet,
                                               std::string_view wanted) {
    if (!sheet.is_object()) return std::nullopt;
    const auto skills = sheet.find("skills");
    if (skills == sheet.end() || !skills->is_object()) return std::nullopt;
    std::optional<std::uint64_t> best;
    for (const auto& [name, level] : skills->items()) {
        // The first counting entry sets best, and later ones can only raise it: levels 2 and 4
        // give 4 in either order.
        if (!best)
            best = skill_level(rules, wanted, name, level);
        else
            best = max_skill_level(rules, *best, wanted, name, level);
    }
    return best;
}

}  // namespace app::scenario
