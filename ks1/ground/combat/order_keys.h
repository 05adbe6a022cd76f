#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"

// The order keys of the party combat, offered every key before the round keys. Keys are PC
// scan codes; each returns true when it used the key up.
namespace ks1::orders {

// The order keys: Enter on the hovered target, the keys of a broken-up party, Escape, the
// tactics keys, swap hand, hold fire, target cycling, fire mode, hide, hold and the menu key.
bool order_key(GroundGame& game, std::uint8_t key);
// The keys of a broken-up party: member digits, R, Enter and F.
bool party_key(GroundGame& game, std::uint8_t key);
// The next target in view (the previous one backwards); with none, the next member who may act.
void cycle_target(GroundGame& game, bool backwards);
// Closes, in order, an open menu, a rapid-fire order, a readied grenade, a queued walk; false
// when there was nothing to close.
bool escape_key(GroundGame& game);
// Opens the menu of the hovered target, else of the actor's target, else of its portrait.
void open_menu_key(GroundGame& game);

}  // namespace ks1::orders
