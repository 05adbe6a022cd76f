#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"

// The rounds of a fight: whose turn it is, the round start with its initiative, and the
// bookkeeping after a member's move or attack.
namespace ks1::round {

// The fight step: resumes an interrupted NPC, lets the next NPC act, prompts the member whose
// turn it is, releases holds and begins new rounds. It never waits: a member's turn is a prompt
// in the status strip, answered later by the member's order.
void next_round(GroundGame& game);
// Begins a round: the Tactics pools and the initiative, fresh turn records, the round line, the
// NPCs of the definition out of reach, and the reloads after rapid fire.
void update_reach(GroundGame& game);
// Books a move (attacked false) or an attack (attacked true) of the acting member on its turn
// record and runs the fight step.
void after_action(GroundGame& game, bool attacked);

}  // namespace ks1::round
