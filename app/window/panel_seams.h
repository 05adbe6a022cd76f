#pragma once

// What the window host needs of the interface panels, the Ovrel page and the bug report while
// they are not built: their state records and calls with the least bodies the window needs.
// The remembered pointer action, the viewport's pointer state and the combat hover change
// nothing and give no commands yet.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "app/panels/registry.h"
#include "app/panels/view_messages.h"
#include "app/pipeline/screen.h"
#include "app/window/commands.h"
#include "engine/core/panic.h"
#include "ks1/play/prompts.h"
#include "ks1/ui/scene.h"

namespace app::walk {

// Advances the remembered action after a step; its commands.
window::UiCommands resume_pending_click(PendingClick& click, const ks1::scene::Scene& scene);

// The remembered door key once the party faces its door.
window::UiCommands replay_door_key(PendingClick& click, const ks1::scene::Scene& scene);

}  // namespace app::walk

namespace app::viewport {

// The unit the window's viewport has selected and where the pointer was then.
struct Selection {
    ks1::scene::SceneSelection unit;
    std::int16_t x = 0, y = 0;  // game-screen pixels
};

// Resets or updates the viewport's follow record for a new scene; nothing is kept yet.
void refresh_pointer_state(const ks1::scene::Scene& scene, const ks1::scene::Scene* previous,
                           panels::GameView& view);

}  // namespace app::viewport

namespace app::combat_log {

// Appends an entry; at kMaxEntries the oldest goes first.
void push_entry(CombatLog& log, Entry entry);

// A summary entry when the combat state of the shown frame changed.
void record_if_changed(CombatLog& log, const screen::IndexedScreen& shown);

}  // namespace app::combat_log

namespace app::panels {

// Clears hover records that no longer match the scene; its commands.
window::UiCommands sync_combat_hover(const ks1::scene::Scene& scene, GameView& view);

}  // namespace app::panels

namespace app::replay {

// One moment for the panels: the scene, its frame and whether it begins a new step.
struct PlaybackEntry {
    ks1::scene::Scene scene;
    screen::IndexedScreen frame;
    bool new_step = false;
};

struct Recorder {
    std::optional<std::uint32_t> last_step;
    std::uint32_t pace_ms = 250;
    std::deque<PlaybackEntry> queue;  // entries waiting for their time, oldest first
    std::optional<std::chrono::steady_clock::time_point> step_started;  // a step plays
    std::optional<screen::IndexedScreen> held_frame;  // the frame held back meanwhile
};

// The entry to show now, or none while a step's playback holds it back. No playback is
// paced yet: every entry is shown at once.
std::optional<PlaybackEntry> record_frame(Recorder& recorder, const ks1::scene::Scene& scene,
                                          const screen::IndexedScreen& shown,
                                          std::chrono::steady_clock::time_point now);

}  // namespace app::replay

namespace app::ovrel {

// Hands a page command to the Ovrel page.
void page_command(window::WindowApp& app, const window::ui::PageCommand& command);

}  // namespace app::ovrel
