/*
 * Answers false and leaves the window state as it was.
 */
#include "app/window/idle_seams.h"

namespace app::party_strip {

bool expire_notice(window::WindowApp&) {
    return false;
}

}  // namespace app::party_strip
