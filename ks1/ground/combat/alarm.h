#pragma once

#include "ks1/ground/state/state.h"

namespace ks1::fire {

// The step that ends every attack of the acting member: spends its tactical points, raises the
// alarm unless the attack was quiet and went unnoticed, plays the sounds, repaints the member
// panel and hands the round on (outside a fight: every pending attack goes off).
void raise_alarm(GroundGame& game, bool quiet, bool noticed);

}  // namespace ks1::fire
