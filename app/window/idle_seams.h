#pragma once

// What the idle work asks of the step playback, the party strip and the viewport. The bodies
// in idle_seams.cpp are the least the window needs while these are not built: no step is paced,
// no notice expires, the viewport asks nothing on hover.

#include <cstdint>
#include <vector>

#include "app/window/activation.h"
#include "app/window/commands.h"
#include "app/window/panel_seams.h"

namespace app::replay {

// How far the running step's playback has come.
struct Progress {
    bool running = false;
    std::uint32_t step = 0;
    float fraction = 0.0f;  // of the step, 0..1
    bool operator==(const Progress&) const = default;
};

struct Advance {
    std::vector<PlaybackEntry> due;  // the entries whose time has come, in order
    Progress progress;
};

// Moves the playback on to `now`.
Advance advance_playback(Recorder& recorder, window::Instant now);

}  // namespace app::replay

namespace app::party_strip {

// Clears the party strip's notice once it is five seconds old; true when it cleared one.
bool expire_notice(window::WindowApp& app);

}  // namespace app::party_strip

namespace app::panels {

// While the pointer hovers the Viewport on the ground, the commands of routing it there again.
window::UiCommands viewport_pointer_actions(const window::WindowApp& app);

}  // namespace app::panels
