#pragma once

// What the idle work asks of the party strip. The body in idle_seams.cpp is the least the
// window needs while it is not built: no notice expires.

#include <cstdint>
#include <vector>

#include "app/window/activation.h"
#include "app/window/commands.h"
#include "app/window/panel_seams.h"

namespace app::party_strip {

// Clears the party strip's notice once it is five seconds old; true when it cleared one.
bool expire_notice(window::WindowApp& app);

}  // namespace app::party_strip
