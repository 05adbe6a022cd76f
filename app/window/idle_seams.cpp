#include "app/window/idle_seams.h"

namespace app::replay {

Advance advance_playback(Recorder&, window::Instant) {
    return {};
}

}  // namespace app::replay

namespace app::party_strip {

bool expire_notice(window::WindowApp&) {
    return false;
}

}  // namespace app::party_strip

namespace app::panels {

window::UiCommands viewport_pointer_actions(const window::WindowApp&) {
    return {};
}

}  // namespace app::panels
