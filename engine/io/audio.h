#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/result.h"

// The 1990 speaker sounds: port-write logs rendered to 8-bit levels, the queue of clips that the
// audio output drains, and its smoothing of the square-edged speaker signal.
namespace engine::audio {

// One write of the 1990 sound routines to an I/O port.
struct PortWrite {
    std::uint16_t port = 0;
    std::uint8_t value = 0;
};

struct Notes {
    Bytes samples;  // unsigned 8-bit levels, 128 the middle
    std::uint8_t final_level = 0;
};

// Turns a log of speaker, timer and sound-device writes into levels. `data_port` is the sound
// device's port; it counts only when it is none of the timer and speaker ports.
Notes render_notes(std::span<const PortWrite> log, std::uint16_t data_port);

struct Clip {
    Bytes samples;
    std::uint32_t rate = 0;      // samples per second
    std::uint8_t relative = 0;   // 1 for a menu tone, 0 for a game effect
    std::uint8_t end_level = 0;  // held after the clip has played
};

inline constexpr std::size_t kMaxEffects = 64;

struct SoundQueue {
    explicit SoundQueue(std::uint32_t device_rate) : output_rate(device_rate ? device_rate : 1) {}

    std::deque<Clip> clips;      // the front clip plays
    std::uint64_t position = 0;  // in 1/output_rate of a clip sample
    std::uint32_t output_rate = 1;
    float last_input = 0;
    float high_pass = 0;
    float low_pass = 0;
    std::uint8_t level = 0;  // held when no clip plays
};

// Queues a game effect; with 64 clips waiting the oldest goes, even while it plays.
void queue_clip(SoundQueue& queue, std::uint32_t rate, Bytes samples, std::uint8_t end_level);

// Queues a menu tone that moves the speaker away from the level it will rest at, replacing any
// tone that is pending or playing.
void queue_clip_relative(SoundQueue& queue, std::uint32_t rate, std::span<const std::uint8_t> tone);

// Fills the buffer with mono samples in -1..1. Allocates nothing.
void fill_output(SoundQueue& queue, std::span<float> out);

// The queue shared by the main thread and the audio thread behind one lock. A holder that
// throws leaves the lock broken: later holders are refused, so new clips are dropped and the
// output writes silence.
class SharedSoundQueue {
public:
    explicit SharedSoundQueue(std::uint32_t device_rate) : queue_(device_rate) {}

    // Runs fn(queue) under the lock and returns true, or returns false without running it when
    // the lock is broken.
    template <typename Fn>
    bool with(Fn&& fn) {
        std::lock_guard lock(mutex_);
        if (failed_) return false;
        try {
            std::forward<Fn>(fn)(queue_);
        } catch (...) {
            failed_ = true;
            throw;
        }
        return true;
    }

    bool failed() {
        std::lock_guard lock(mutex_);
        return failed_;
    }

    // The output callback: renders one buffer, or silence when the lock is broken.
    void render(std::span<float> out);

private:
    std::mutex mutex_;
    bool failed_ = false;
    SoundQueue queue_;
};

}  // namespace engine::audio
