#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"

// Keys typed during a pause. The 1990 routines clear the key byte before each wait for a key, so
// a key a wait for ticks (a picked row's blink, a message shown for a while, a step) fed into the
// byte would be lost to the next menu. Such a wait still feeds input as it comes, so a pause
// that ends on a key sees it, but a person's key press it feeds is the pause's key: the next wait
// for a key keeps it, and the person's input behind it waits until it is taken. Recorded,
// scripted and agent input is fed and cleared as the 1990 interrupt handler and routines did.
namespace ks1::state {

// The poll of a wait for ticks: poll_input, with a person's key press marked as above.
void poll_input_waiting_ticks(GroundGame& game);

// A wait for a key's clearing of the key byte: it keeps the pause's key (now taken) and
// clears anything else.
void clear_key_byte_for_wait(GroundGame& game);

}  // namespace ks1::state
