#include "ks1/ground/commands_items_seams.h"

namespace ks1::commands_items {

// Both commands return FFFFh at once and leave the game unchanged.
std::uint16_t take_item(GroundGame& /*game*/) {
    return 0xFFFF;
}

std::uint16_t use_item(GroundGame& /*game*/) {
    return 0xFFFF;
}

}  // namespace ks1::commands_items
