#pragma once

#include "ks1/ground/state/state.h"

// The starport routines that area entering calls. Until the starport module lands they do
// nothing: the party stays on the level it entered.
namespace ks1::starport {

void enter_starport(GroundGame& game);
void enter_building(GroundGame& game);
void resume_starport(GroundGame& game);

}  // namespace ks1::starport
