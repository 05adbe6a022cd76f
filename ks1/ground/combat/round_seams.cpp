/*
 * Updates the fight's turn state after an attack: the NPC becomes engaged, and a melee strike also
 * closes the acting member's turn and hands the side to the NPCs.
 */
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
    // A second call changes nothing: the first leaves the side with the NPCs, so the log line
    // isn't repeated.
    if (e.choosing || e.side != Side::Party || turn.done) return;
    turn.done = true;
    turn.hold = false;
    e.side = Side::Npcs;
    push_log(game, member_name(game, m) + ": turn over");
    fire::resolve_pending_for(game, Unit{Unit::Kind::Skyfarer, m});
}

}  // namespace ks1::round
