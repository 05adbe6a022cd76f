/*
 * Decides whether one skill entry counts toward a wanted skill and folds its level into a running
 * best. max_skill_level leaves the decision to skill_level, so both follow one rule.
 */
#include "app/scenario/skill_level_seams.h"

#include <algorithm>

namespace app::scenario {

std::optional<std::uint64_t> skill_level(const engine::json::Value& rules, std::string_view wanted,
                                         std::string_view name, const engine::json::Value& level) {
    bool counts = name == wanted;
    // The alias is followed one step, and rules without a usable table leave the entry uncounted.
    if (!counts && rules.is_object()) {
        const auto aliases = rules.find("skill_alias");
        if (aliases != rules.end() && aliases->is_object()) {
            const auto alias = aliases->find(name);
            counts = alias != aliases->end() && alias->is_string() &&
                     alias->get_ref<const std::string&>() == wanted;
        }
    }
    if (!counts || !level.is_number_integer()) return std::nullopt;
    // The sign test skips values held as unsigned, since a huge one could look negative as int64.
    if (!level.is_number_unsigned() && level.get<std::int64_t>() < 0) return std::nullopt;
    return level.get<std::uint64_t>();
}

std::uint64_t max_skill_level(const engine::json::Value& rules, std::uint64_t best,
                              std::string_view wanted, std::string_view name,
                              const engine::json::Value& level) {
    const std::optional<std::uint64_t> found = skill_level(rules, wanted, name, level);
    return found ? std::max(best, *found) : best;
}

}  // namespace app::scenario
