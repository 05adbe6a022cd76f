/*
 * Gives "hand" as the marker for any member, whatever the game's state.
 */
#include "ks1/ground/scene_needs.h"

#include "ks1/ground/state/state.h"

namespace ks1::tactics {

std::string target_marker(const GroundGame& /*game*/, std::uint8_t /*member*/) {
    return "hand";
}

}  // namespace ks1::tactics
