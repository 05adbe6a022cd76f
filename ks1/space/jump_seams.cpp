/*
 * Gives the marker routine an empty body, so calls link and change nothing.
 */
#include "ks1/space/jump_seams.h"

namespace ks1::state {

void space_draw_ship_marker(SpaceGame&, std::uint16_t) {}

}  // namespace ks1::state
