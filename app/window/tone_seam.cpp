#include "app/window/tone_seam.h"

namespace app::setup {

engine::Bytes menu_tone(bool /*off*/, std::uint8_t /*variant*/) {
    return {};
}

}  // namespace app::setup
