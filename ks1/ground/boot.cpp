#include "ks1/ground/boot.h"

namespace ks1::boot {

bool load_level_tileset(GroundGame& /*game*/, std::uint8_t picture, std::uint8_t slot) {
    // Loading the picture into the slot's descriptor comes with the tileset loader; until then
    // only the numbers are checked.
    return picture < 10 && slot >= 2 && slot <= 6;
}

}  // namespace ks1::boot
