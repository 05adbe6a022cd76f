/*
 * Books a move or an attack in the acting member's turn and, once both are used, ends the turn,
 * hands the side to the NPCs and resolves what that member has pending.
 */
#include "ks1/ground/combat/orders_seams.h"

#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_thrown.h"
#include "ks1/ground/combat/squad.h"

namespace ks1::round {

void after_action(GroundGame& game, bool attacked) {
    if (!game.combat || !game.combat->p1.encounter) return;
    Encounter& e = *game.combat->p1.encounter;
    const std::uint8_t m = acting_slot(game);
    Turn& turn = game.combat->p1.turns[m];
    if (e.choosing || e.side != Side::Party || turn.done) return;
    turn.hold = false;
    bool finish = false;
    if (attacked) {
        turn.attacked = true;
        if (turn.moved) turn.mp = 0;
        // In a grouped party one member's move counts for all, so attacking after it ends the turn
        // too.
        finish = turn.moved || (e.grouped && e.group_moved);
    } else {
        if (e.grouped) e.group_moved = true;
        turn.moved = true;
        finish = turn.attacked;
    }
    if (!finish) return;
    turn.done = true;
    e.side = Side::Npcs;
    fire::resolve_pending_for(game, Unit{Unit::Kind::Skyfarer, m});
}

}  // namespace ks1::round
