#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"

// A pause that takes no key (a picked row's blink, a message shown for a while) before the next
// menu: the 1990 routines clear the key byte before each menu waits, so a key typed during the
// pause would be lost. A person's key press that comes then is kept back, with the input behind
// it, until a poll outside such a pause, and reaches the menu's wait; recorded and agent input
// is fed as it comes, as the 1990 interrupt handler fed it.
namespace ks1::state {

// The poll of such a pause: poll_input, but a person's key press waits as above.
void poll_input_waiting_ticks(GroundGame& game);

// wait_ticks for such a pause, polling with poll_input_waiting_ticks.
void wait_ticks_keeping_keys(GroundGame& game, std::uint16_t n);

}  // namespace ks1::state
