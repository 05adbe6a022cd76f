#pragma once

// The effect playback queue: while a fight step with shots, hits, blasts or a walk plays, the
// scenes and frames that follow wait here and are shown in order once the step's time is over.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "app/pipeline/screen.h"
#include "ks1/ui/scene.h"

namespace app::replay {

// The window's monotonic clock.
using Clock = std::chrono::steady_clock;

// One moment for the panels: the scene, its frame and whether it begins an effect step.
struct PlaybackEntry {
    ks1::scene::Scene scene;
    screen::IndexedScreen frame;
    bool new_step = false;
};

inline constexpr std::size_t kMaxQueued = 32;

struct PlaybackQueue {
    std::deque<PlaybackEntry> queue;                  // waiting entries, oldest first
    std::optional<Clock::time_point> step_started;    // a step is running
    std::optional<screen::IndexedScreen> held_frame;  // the newest frame held back meanwhile
    std::uint32_t step_sequence = 0;                  // the running step's effect sequence
    std::uint32_t last_sequence = 0;                  // that of the last scene to start a step
    std::uint32_t pace_ms = 250;                      // how long a step is shown
};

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

// Whether a step runs or entries wait.
bool busy(const PlaybackQueue& queue);

// Whether the scene begins a new effect step after `last_sequence`: a new sequence number
// with a shot, a hit, a blast or a walk of more than one cell.
bool effect_step(const ks1::scene::Scene& scene, std::uint32_t last_sequence);

// Takes a new scene with the frame shown now; the entry to show at once, or none while the
// queue holds it back. A 33rd waiting entry ends the running step and drops every older one:
// the newest entry is then shown at once with the held frame.
std::optional<PlaybackEntry> record_frame(PlaybackQueue& queue, const ks1::scene::Scene& scene,
                                          const screen::IndexedScreen& shown,
                                          Clock::time_point now);

// Moves the playback on to `now`: the entries now due, in order, and the step's progress.
Advance advance_playback(PlaybackQueue& queue, Clock::time_point now);

}  // namespace app::replay
