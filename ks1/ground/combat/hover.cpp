/*
 * Turns a planned attack by the acting member on an NPC into preview lines, and announces an NPC's
 * move. hover_info takes its target through the plan of check_actor: a refused plan leaves the
 * label and the reason, an accepted one adds difficulty, modifiers, odds, penetration and the
 * line-of-fire warning. The odds come from count_2d_successes, run over both dice.
 * announce_and_wait replaces the preview kept in the combat state, then lets time pass.
 */
#include "ks1/ground/combat/hover.h"

#include <algorithm>
#include <cctype>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/line_of_fire.h"
#include "ks1/ground/combat/order_menus.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/walk/services.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1 {

namespace {

constexpr std::uint16_t kHoverMonsterBytes = 46;
constexpr std::uint16_t kAttitude = 0x0D;
constexpr std::uint16_t kWaitTicks = 18;  // about one second

// The penetration note of a planned shot.
std::string_view penetration_note(const orders::FirePlan& plan) {
    // Falloff halves the penetration once per falloff_step bands beyond band 1, and only when
    // pen_falloff is odd. With pen 8, step 2 and band 5 the shift is (5 - 1) / 2 = 2, so p is 2.
    // The cap of 31 keeps the shift within the width of the integer.
    std::int32_t p = plan.weapon.pen;
    if (plan.weapon.falloff_step != 0 && (plan.weapon.pen_falloff & 1) != 0)
        p >>= std::min(std::max(plan.band - 1, 0) / plan.weapon.falloff_step, 31);
    const std::int32_t a = plan.armour;
    // The second condition keeps 0 against 0 out of the full-damage case; that pair falls through
    // to the half-damage note.
    if (p >= 2 * a && (a > 0 || p > 0)) return "High pen: full damage on a hit";
    if (p < a) return "Zero pen: only an exceptional hit grazes";
    return "Low pen: half damage";
}

}  // namespace

namespace orders {

HoverInfo hover_info(const GroundGame& game, const std::optional<Target>& target) {
    const auto* unit = target ? std::get_if<round::Unit>(&*target) : nullptr;
    if (!unit || unit->kind != round::Unit::Kind::Npc || !game.combat ||
        !round::npc_on_level(game, unit->index))
        return {};
    const std::uint8_t n = unit->index;
    const std::uint8_t actor = round::acting_slot(game);
    HoverInfo info;
    info.from = round::member_cell(game, actor);
    info.to = round::npc_cell(game, n);
    info.reach = range_band(round::distance(info.from, info.to));
    info.sight = round::line_of_sight(game, info.from, info.to);
    const auto record = static_cast<std::uint16_t>(dseg::kNpcRecordsFrom1 + kHoverMonsterBytes * n);
    info.lines.push_back(
        round::npc_label(game, n, side_word(state::peek_ds(game, record + kAttitude, 1))));
    // A refused plan still returns the label, cells, band and sight gathered so far, with the
    // refusal as the last line.
    const PlanResult planned = check_actor(game, actor, n, 0);
    if (!planned) {
        info.lines.push_back(planned.error());
        info.cover = 0;
        return info;
    }
    const FirePlan& plan = *planned;
    std::string band(squad::range_band_name(plan.band));
    band[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(band[0])));
    info.lines.push_back(fmt::format(
        "{}: {} {}+", band, squad::difficulty_name(static_cast<std::uint8_t>(plan.difficulty)),
        plan.target));
    info.lines.push_back(
        fmt::format("DM {:+}: {}", plan.dm, fmt::join(plan_modifiers(plan), ", ")));
    // The full range of the first die gives 36 outcomes, hence the division by 36. The shown need
    // is at least 3 because a double 1 never succeeds. Target 7 with dm +1 needs 6+, which 26
    // outcomes reach, and integer division shows 72%.
    const std::int32_t count = count_2d_successes({}, 0, plan);
    info.lines.push_back(fmt::format("needs {}+ on 2D ({}%){}", std::max(plan.target - plan.dm, 3),
                                     count * 100 / 36, count == 0 ? ": no chance" : ""));
    info.lines.emplace_back(penetration_note(plan));
    if (!plan.note.empty()) info.lines.push_back(plan.note);
    // The warning arrives with a leading "; " meant for appending to other text; here it gets a
    // line of its own, so that prefix is cut off.
    const std::string warning = fire::line_to_target(game, actor, n);
    if (const std::size_t at = warning.find("; "); at != std::string::npos)
        info.lines.push_back(warning.substr(at + 2));
    info.cover = plan.cover ? 1 : 0;
    return info;
}

std::int32_t count_2d_successes(DieRange first, std::int32_t start, const FirePlan& plan) {
    std::int32_t count = start;
    // A range with low equal to high fixes the first die and leaves six outcomes, and start
    // carries in a count made earlier.
    for (std::int32_t d1 = first.low; d1 <= first.high; ++d1)
        for (std::int32_t d2 = 1; d2 <= 6; ++d2)
            if (!(d1 == 1 && d2 == 1) && d1 + d2 + plan.dm >= plan.target) ++count;
    return count;
}

std::string squares_text(std::int32_t n) {
    return fmt::format("{} square{}", n, n == 1 ? "" : "s");
}

}  // namespace orders

namespace round {

void announce_and_wait(GroundGame& game, std::uint8_t unit) {
    std::string line =
        fmt::format("Waiting for {} to move", unit_name(game, Unit{Unit::Kind::Npc, unit}));
    // The log line and the cleared preview need a combat state; the message flag and the wait
    // below happen without one too. Clearing the path keeps the old preview's cells from staying
    // beside the waiting text.
    if (game.combat) {
        push_log_line(game.combat->p1, std::move(line));
        game.combat->orders.hover = "waiting";
        game.combat->orders.path.clear();
    }
    state::poke_ds_byte(game, dseg::kMessageFlag, 1);
    walk::mark_time(game);
    state::wait_ticks(game, kWaitTicks);
}

}  // namespace round

}  // namespace ks1
