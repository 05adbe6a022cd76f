/*
 * Decides when each new moment of the game reaches the panels. record_frame hands a moment
 * straight back while nothing plays and queues it otherwise; advance_playback measures the running
 * step against the pace and releases what waited. Both work on the same queue state, and a step
 * ends only in advance_playback or on overflow, so the caller has to keep advancing while busy
 * holds.
 */
#include "app/panels/replay.h"

#include <algorithm>
#include <utility>

namespace app::replay {

bool busy(const PlaybackQueue& queue) {
    return queue.step_started.has_value() || !queue.queue.empty();
}

bool effect_step(const ks1::scene::Scene& scene, std::uint32_t last_sequence) {
    const ks1::round::Fx& fx = scene.combat.fx;
    if (fx.seq == last_sequence) return false;
    return !fx.shots.empty() || !fx.hits.empty() || !fx.blasts.empty() || fx.walk.size() > 1;
}

std::optional<PlaybackEntry> record_frame(PlaybackQueue& queue, const ks1::scene::Scene& scene,
                                          const screen::IndexedScreen& shown,
                                          Clock::time_point now) {
    const bool starts = effect_step(scene, queue.last_sequence);
    if (starts) queue.last_sequence = scene.combat.fx.seq;
    PlaybackEntry entry{scene, shown, starts};
    // The held frame replaces `shown` for one entry and is then cleared, so no later entry picks
    // it up.
    if (queue.held_frame) {
        entry.frame = std::move(*queue.held_frame);
        queue.held_frame.reset();
    }
    if (!busy(queue)) {
        if (starts) {
            queue.step_started = now;
            queue.step_sequence = scene.combat.fx.seq;
        }
        return entry;
    }
    // Plain moments in a row merge into the newest, but an entry that starts a step is never
    // overwritten: [step] becomes [step, plain], and the next plain moment replaces the last.
    if (queue.queue.empty() || starts || queue.queue.back().new_step) {
        queue.queue.push_back(std::move(entry));
        if (queue.queue.size() > kMaxQueued) {
            // Too far behind: end the step and show the newest moment now, dropping the rest,
            // so that the window never keeps an old screen while the game waits on the new one.
            PlaybackEntry newest = std::move(queue.queue.back());
            queue.queue.clear();
            queue.step_started.reset();
            newest.new_step = false;
            return newest;
        }
        return std::nullopt;
    }
    entry.new_step = false;
    queue.queue.back() = std::move(entry);
    return std::nullopt;
}

Advance advance_playback(PlaybackQueue& queue, Clock::time_point now) {
    Advance out;
    if (queue.step_started) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - *queue.step_started);
        // At a pace of 250, 100 ms give 0.4; the floor of 1 keeps a zero pace from dividing by
        // zero.
        const float progress = static_cast<float>(elapsed.count()) /
                               static_cast<float>(std::max<std::uint32_t>(queue.pace_ms, 1));
        if (progress < 1.0f) {
            out.progress = {true, queue.step_sequence, progress};
            return out;
        }
        queue.step_started.reset();
    }
    // Plain entries leave together up to and including the next step: of [plain, step, plain] the
    // first two are due and the last waits.
    while (!queue.queue.empty()) {
        PlaybackEntry entry = std::move(queue.queue.front());
        queue.queue.pop_front();
        const bool starts = entry.new_step;
        if (starts) {
            queue.step_sequence = entry.scene.combat.fx.seq;
            queue.step_started = now;
        }
        out.due.push_back(std::move(entry));
        if (starts) break;
    }
    out.progress = {queue.step_started.has_value(), queue.step_sequence, 0.0f};
    return out;
}

}  // namespace app::replay
