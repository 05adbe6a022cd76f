/*
 * Runs the closing steps of an attack in a fixed order, on the game state and the machine image it
 * is handed.
 */
#include "ks1/ground/combat/alarm.h"

#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_thrown.h"
#include "ks1/ground/combat/holds.h"
#include "ks1/ground/combat/rounds.h"
#include "ks1/ground/render/main_screen.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::fire {

namespace {

constexpr std::uint16_t kAttackMade = 0x6D18;  // byte: 1 once an attack was made

}  // namespace

void raise_alarm(GroundGame& game, bool quiet, bool noticed) {
    const std::uint8_t m = round::acting_slot(game);
    tactics::spend_point(game, m);
    if (!quiet || noticed) alarm(game);
    // Pending sounds are played here just when the walkers-firing byte is 0.
    if (state::peek_ds(game, dseg::kWalkersFiring, 1) == 0) {
        walk::WalkCall call = walk::top_level(game);
        walk::call_routine_wide(call, "play_pending_sounds", {});
    }
    render::redraw_member_panel(game, false, true);
    // Set before the round or the pending attacks go on, so whatever runs from there already finds
    // the byte at 1.
    state::poke_ds_byte(game, kAttackMade, 1);
    if (game.combat && game.combat->p1.encounter)
        round::after_action(game, true);
    else
        resolve_pending_all(game);
    state::set_flag_6d17(game, 1);
}

}  // namespace ks1::fire
