#pragma once

// What the window host needs of the interface panels, the Ovrel page and the bug report while
// they are not built: their state records and calls with the least bodies the window needs.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "app/mouse/walk.h"
#include "app/panels/combat_log.h"
#include "app/panels/registry.h"
#include "app/panels/replay.h"
#include "app/panels/view_messages.h"
#include "app/panels/viewport.h"
#include "app/pipeline/screen.h"
#include "app/window/commands.h"
#include "engine/core/panic.h"
#include "ks1/play/prompts.h"
#include "ks1/ui/scene.h"

namespace app::viewport {

// The unit the window's viewport has selected and where the pointer was then.
struct Selection {
    ks1::scene::SceneSelection unit;
    std::int16_t x = 0, y = 0;  // game-screen pixels
};

}  // namespace app::viewport

namespace app::panels {}  // namespace app::panels

namespace app::ovrel {

// Hands a page command to the Ovrel page as its page event.
void page_command(window::WindowApp& app, const window::ui::PageCommand& command);

}  // namespace app::ovrel
