#include "ks1/space/space_seams.h"

#include <algorithm>

#include "ks1/space/space_game.h"
#include "ks1/space/space_text.h"

namespace ks1::state {

void unload_tubes(SpaceGame&) {}

}  // namespace ks1::state
