#include "ks1/ui/scene.h"

namespace ks1::scene {

ScreenKind screen_kind_of(std::uint8_t mode) {
    return mode <= static_cast<std::uint8_t>(ScreenKind::Space) ? static_cast<ScreenKind>(mode)
                                                                : ScreenKind::Ground;
}

Scene new_scene(ScreenKind kind) {
    return Scene(kind);
}

Scene build_scene(const GroundGame& /*game*/, ScreenKind kind) {
    return new_scene(kind);
}

}  // namespace ks1::scene
