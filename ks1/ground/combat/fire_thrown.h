#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"
#include "ks1/stage_state/fire.h"
#include "ks1/stage_state/round.h"

// Grenades and launcher rounds: the throw and the shot are rolled at once, a miss scatters, and
// the attack waits in the pending list until it goes off or lands.
namespace ks1::fire {

// The acting member throws the readied grenade at the cell.
void throw_at(GroundGame& game, round::Cell cell);
// The acting member fires the launcher in hand at the cell.
void launch(GroundGame& game, round::Cell cell);
// Where a missed throw or shot lands: a neighbour of the aimed cell, or the cell itself when
// the neighbour drawn is off the map or stops a shot.
round::Cell scatter(GroundGame& game, round::Cell cell);

// Sets off one pending attack.
void resolve_pending_entry(GroundGame& game, const Pending& pending);
// The unit's launcher rounds made in an earlier round (declared with the fight queries too).
bool resolve_pending(GroundGame& game, round::Unit unit);
// The unit's grenades (thrown, not launched).
void resolve_pending_for(GroundGame& game, round::Unit unit);
// Every pending attack.
void resolve_pending_all(GroundGame& game);

// Raises the alarm of the running encounter: `quiet` becomes 2, logged the first time.
void alarm(GroundGame& game);

}  // namespace ks1::fire
