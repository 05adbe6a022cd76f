/*
 * Charges walking steps and passes log lines to the party-combat state, and tests how the running
 * fight ends. The acting slot picks both the walker record written in the image and the turn
 * charged in a fight.
 */
#include "ks1/ground/combat/combat_steps.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "ks1/ground/combat/fight_queries.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::round {

namespace {

constexpr std::uint16_t kWalkerBytes = 86;

}  // namespace

bool current_def_flags(const GroundGame& game) {
    if (!game.combat || !game.combat->p1.encounter) return false;
    const RoundState& p1 = game.combat->p1;
    // The encounter holds only its definition's id; an id not found in defs gives false.
    const auto def = std::ranges::find(p1.defs, p1.encounter->def, &Def::id);
    return def != p1.defs.end() && std::holds_alternative<ending::Locked>(def->end);
}

void set_acting_member(GroundGame& game, std::uint32_t cost) {
    const std::uint8_t slot = acting_slot(game);
    if (state::peek_ds(game, dseg::kBrokenUp, 2) != 0) {
        const auto at = static_cast<std::uint16_t>(dseg::kWalkers + kWalkerBytes * slot);
        state::poke_ds_word(game, at + 8, state::peek_ds(game, dseg::kPartyRow, 2));
        state::poke_ds_word(game, at + 10, state::peek_ds(game, dseg::kPartyCol, 2));
        state::poke_ds_byte(game, at + 1, state::peek_ds(game, dseg::kFacing, 1));
    }
    if (!game.combat) return;
    RoundState& p1 = game.combat->p1;
    if (!p1.encounter) {
        // A cost of 2 adds 22 to each of the three counters.
        const std::uint32_t ticks = 11 * cost;
        p1.pending += ticks;
        p1.explore_ticks += ticks;
        p1.walked += ticks;
        return;
    }
    Turn& turn = p1.turns[slot];
    turn.moved = true;
    // Raising mp to 0 before the cast keeps a negative value from becoming a huge unsigned one; 6
    // points less 4 leave 2, 3 less 4 leave 0.
    turn.mp = cost >= static_cast<std::uint32_t>(std::max(turn.mp, 0))
                  ? 0
                  : turn.mp - static_cast<std::int32_t>(cost);
}

void push_log(GroundGame& game, std::string text) {
    if (game.combat) push_log_line(game.combat->p1, std::move(text));
}

}  // namespace ks1::round
