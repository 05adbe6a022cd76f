/*
 * Decides whether the NPC side keeps fighting once enough of its fighters are out of the fight.
 * morale_test splits the encounter's participants into gone and standing, takes the lowest morale
 * level and the best leader score among those standing, and rolls two dice against a target that
 * rises with the losses. The outcome stays in the encounter, as the round of the test and the
 * withdrawing flag, and a rout also sets the routed flag of single NPCs, which lets them ignore
 * their leash when they move.
 */
#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "engine/core/panic.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/npc_fields.h"
#include "ks1/ground/combat/npc_turn.h"
#include "ks1/ground/combat/squad.h"

namespace ks1::npc_turn {

namespace {

namespace f = fields;

// Lies above the four named levels, so lowest_morale can start from it and still let a real level
// win the std::min.
constexpr std::uint8_t kNoMorale = 4;
constexpr std::uint8_t kAverage = 2;
constexpr std::uint32_t kGoneLevel = 20;
// Indexed by loss step plus morale base: High starts at index 0, VeryLow at 3, and the index is
// capped at 4.
constexpr std::int32_t kMoraleTargets[] = {3, 7, 11, 15, 19};
constexpr std::string_view kLevelNames[] = {"VeryLow", "Low", "Average", "High"};

bool gone(const GroundGame& game, std::uint8_t n) {
    if (n == 0 || n > state::peek_ds(game, f::kMonsterCount, 1)) return true;
    const std::uint32_t level = f::get(game, n, f::kLevel);
    if (level != state::peek_ds(game, f::kCurrentLevel, 1) || level == kGoneLevel) return true;
    // Bit 0 is the half-cell part, so position words 0 and 1 both count as the zero position,
    // while 2 does not.
    return ((f::get(game, n, f::kRow, 2) | f::get(game, n, f::kCol, 2)) & 0xFFFE) == 0;
}

}  // namespace

// Gives kNoMorale without squad combat, for a profile not drawn from a role, and for a role id the
// compendium lacks.
std::uint8_t morale_level(const GroundGame& game, std::uint8_t n) {
    if (!game.combat) return kNoMorale;
    const adapters::RulesProfile profile = round::npc_record(game, n);
    const auto* role = std::get_if<adapters::source::Role>(&profile.source);
    if (!role) return kNoMorale;
    const auto& roles = game.combat->compendium->roles;
    const auto it = roles.find(role->id);
    if (it == roles.end()) return kNoMorale;
    return static_cast<std::uint8_t>(it->second.morale);
}

std::uint8_t lowest_morale(const GroundGame& game, const std::vector<std::uint8_t>& npcs,
                           std::uint8_t start) {
    std::uint8_t low = start;
    for (const std::uint8_t n : npcs)
        if (const std::uint8_t level = morale_level(game, n); level != kNoMorale)
            low = std::min(low, level);
    return low;
}

// The start value is a floor: from 0, a negative leader score cannot lower the roll.
std::int32_t best_leader(const GroundGame& game, const std::vector<std::uint8_t>& npcs,
                         std::int32_t start) {
    std::int32_t best = start;
    for (const std::uint8_t n : npcs) best = std::max(best, round::npc_record(game, n).leader);
    return best;
}

std::vector<std::uint8_t> collect_gone(const GroundGame& game,
                                       const std::vector<std::uint8_t>& participants) {
    std::vector<std::uint8_t> out;
    for (const std::uint8_t n : participants)
        if (gone(game, n)) out.push_back(n);
    return out;
}

std::vector<std::uint8_t> collect_standing(const std::vector<std::uint8_t>& participants,
                                           const std::vector<std::uint8_t>& gone) {
    std::vector<std::uint8_t> out;
    for (const std::uint8_t n : participants)
        if (std::ranges::find(gone, n) == gone.end()) out.push_back(n);
    return out;
}

void morale_test(GroundGame& game) {
    if (!game.combat) engine::panic("squad mode");
    round::RoundState& p1 = game.combat->p1;
    // One roll per round at most, and none once the side is withdrawing.
    if (!p1.encounter || p1.encounter->morale_round == p1.encounter->round ||
        p1.encounter->withdrawing)
        return;
    const round::Def def = round::current_def(p1);
    const std::vector<std::uint8_t> participants =
        def.participants ? *def.participants : p1.encounter->npc_start;
    const auto count = static_cast<std::int32_t>(participants.size());
    if (count == 0) return;
    const std::vector<std::uint8_t> down_list = collect_gone(game, participants);
    const auto down = static_cast<std::int32_t>(down_list.size());
    // Rounds down: 1 of 4 is 25 and tests, 2 of 9 is 22 and does not. That early return leaves
    // morale_round alone, so later losses in the same round can still bring on the test.
    const std::int32_t pct = down * 100 / count;
    if (pct < 25) return;
    const std::vector<std::uint8_t> standing = collect_standing(participants, down_list);
    const std::int32_t leader = best_leader(game, standing, 0);
    std::uint8_t level = lowest_morale(game, standing, kNoMorale);
    // Nobody standing, or nobody with a role's morale, is tested as Average.
    if (level == kNoMorale) level = kAverage;
    const std::int32_t base = 3 - level;
    // At Average, 3 of 6 down is 50 percent: loss step 1 plus base 1 gives index 2, target 11. At
    // VeryLow, 5 of 6 down gives 2 + 3, capped to 4.
    const std::int32_t index = std::min(4, (pct - 25) / 25 + base);
    const std::int32_t target = kMoraleTargets[index];
    const auto [d1, d2] = squad::roll_2d(game);
    const std::int32_t sum = d1 + d2 + std::clamp(leader, -8, 8);
    // A double one fails whatever the leader adds. Otherwise, against target 11, a sum of 10 falls
    // back and 9 routs.
    const bool held = sum >= target && d1 + d2 != 2;
    const bool rout = !held && sum <= target - 2;
    push_log(game,
             fmt::format("Morale ({} of {} down, {}): {} {}+, Leader {}: 2D {}+{} = {} vs {}: {}",
                         down, count, kLevelNames[level],
                         squad::difficulty_name(static_cast<std::uint8_t>(index)), target, leader,
                         d1, d2, sum, target,
                         held   ? "they hold"
                         : rout ? "ROUT"
                                : "they fall back"));
    round::Encounter& e = *game.combat->p1.encounter;
    e.morale_round = e.round;
    if (!held) e.withdrawing = true;
    if (rout)
        for (const std::uint8_t n : round::npcs_by_distance(game))
            game.combat->p1.npcs[n].routed = true;
}

}  // namespace ks1::npc_turn
