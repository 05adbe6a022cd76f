#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"
#include "ks1/stage_state/orders.h"

// Carrying out the orders of the order menus for the acting member, and the small orders that
// the keys share: selecting a member, reloading, firing at an NPC on the screen, switching the
// fire mode and swapping hands. Refusals are logged; nothing is returned.
namespace ks1::orders {

// Carries out `op` for the target. The orders of one member (reload, swap hand, fire mode and
// the holds) given on a member's figure or portrait first make that member the actor.
void member_order(GroundGame& game, const Op& op, const Target& target);
// Flips the actor's full-automatic fire, which uses its attack.
void switch_fire_mode(GroundGame& game);
// While the party is broken up: the actor takes the weapon of its other hand.
void swap_hand(GroundGame& game);
// Makes member n (0..4) the actor, keeping its queued walk; the selection colour follows it
// while the party is broken up.
void select_member(GroundGame& game, std::uint8_t n);
// The actor puts a new magazine into the weapon in hand, which uses its attack.
void reload(GroundGame& game);
// The actor attacks NPC n, in a party fight only when the NPC is in the view window.
void fire_if_on_screen(GroundGame& game, std::uint8_t n);
// Starts a new action in the effects record: its lists emptied, the next sequence number, the
// actor's unit; nothing without a party-combat state.
void new_action(GroundGame& game);

}  // namespace ks1::orders
