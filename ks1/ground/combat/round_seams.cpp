#include "ks1/ground/combat/round_seams.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_thrown.h"
#include "ks1/ground/combat/hover.h"
#include "ks1/ground/combat/squad.h"

namespace ks1::round {

void after_attack(GroundGame& game, std::uint8_t npc) {
    if (game.combat) game.combat->p1.npcs[npc].engaged = true;
}

void after_melee(GroundGame& game) {
    if (!game.combat || !game.combat->p1.encounter) return;
    Encounter& e = *game.combat->p1.encounter;
    const std::uint8_t m = acting_slot(game);
    Turn& turn = game.combat->p1.turns[m];
    if (e.choosing || e.side != Side::Party || turn.done) return;
    turn.done = true;
    turn.hold = false;
    e.side = Side::Npcs;
    push_log(game, member_name(game, m) + ": turn over");
    fire::resolve_pending_for(game, Unit{Unit::Kind::Skyfarer, m});
}

}  // namespace ks1::round

namespace ks1::orders {

std::string describe_plan(const FirePlan& plan) {
    std::string band(squad::range_band_name(plan.band));
    if (!band.empty())
        band[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(band[0])));
    std::string notes;
    for (const std::string& n : plan.notes) notes += (notes.empty() ? "" : ", ") + n;
    std::string text = fmt::format(
        "{}: {} {}+, DM {:+} ({}), needs {}+ ({}%)", band,
        squad::difficulty_name(static_cast<std::uint8_t>(plan.difficulty)), plan.target, plan.dm,
        notes, std::max(plan.target - plan.dm, 3), count_2d_successes({}, 0, plan) * 100 / 36);
    if (!plan.note.empty()) text += ", " + plan.note;
    return text;
}

}  // namespace ks1::orders
