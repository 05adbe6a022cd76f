#include "engine/io/audio.h"

#include <algorithm>
#include <array>
#include <bit>

namespace engine::audio {

namespace {

constexpr std::uint16_t kTimerData = 0x42;  // timer channel 2 data
constexpr std::uint16_t kTimerMode = 0x43;
constexpr std::uint16_t kSpeaker = 0x61;  // bit 1 drives the speaker cone

// Removes the finished front clip and holds its end level.
void finish_front(SoundQueue& q) {
    q.level = q.clips.front().end_level;
    q.clips.pop_front();
    q.position = 0;
}

// The level of the next output sample, advancing through the clips.
std::uint8_t next_value(SoundQueue& q) {
    while (!q.clips.empty()) {
        const Clip& clip = q.clips.front();
        const std::uint64_t i = q.position / q.output_rate;
        if (i < clip.samples.size()) {
            q.position += clip.rate;
            return clip.samples[static_cast<std::size_t>(i)];
        }
        finish_front(q);
    }
    return q.level;
}

// The filter's state as bits: a negative zero is not a zero.
using FilterBits = std::array<std::uint32_t, 3>;
FilterBits filter_bits(const SoundQueue& q) {
    return {std::bit_cast<std::uint32_t>(q.last_input), std::bit_cast<std::uint32_t>(q.high_pass),
            std::bit_cast<std::uint32_t>(q.low_pass)};
}

}  // namespace

Notes render_notes(std::span<const PortWrite> log, std::uint16_t data_port) {
    const bool device = data_port != kTimerData && data_port != kTimerMode && data_port != kSpeaker;
    Notes out;
    std::uint8_t level = 0;
    for (std::size_t k = 0; k < log.size(); ++k) {
        const auto [port, value] = log[k];
        std::uint8_t next = 0;
        if (port == kTimerData) {
            if (value == 255) out.samples.push_back(level);
            continue;
        } else if (port == kSpeaker) {
            next = (value & 0x02) ? 255 : 0;
        } else if (device && port == data_port) {
            next = value;
        } else {
            continue;
        }
        // A level change stands for the sample just taken unless the timer is reprogrammed next.
        const bool timer_next = k + 1 < log.size() && log[k + 1].port == kTimerMode;
        if (!timer_next && !out.samples.empty()) out.samples.back() = next;
        level = next;
    }
    out.final_level = level;
    return out;
}

void queue_clip(SoundQueue& queue, std::uint32_t rate, Bytes samples, std::uint8_t end_level) {
    if (rate == 0 || samples.empty()) return;
    if (queue.clips.size() >= kMaxEffects) {
        queue.clips.pop_front();
        queue.position = 0;
    }
    queue.clips.push_back(Clip{std::move(samples), rate, 0, end_level});
}

void queue_clip_relative(SoundQueue& queue, std::uint32_t rate,
                         std::span<const std::uint8_t> tone) {
    if (rate == 0 || tone.empty()) return;
    if (!queue.clips.empty() && queue.clips.front().relative) queue.position = 0;
    std::erase_if(queue.clips, [](const Clip& c) { return c.relative != 0; });

    const std::uint8_t base = queue.clips.empty() ? queue.level : queue.clips.back().end_level;
    Bytes samples(tone.size());
    std::transform(tone.begin(), tone.end(), samples.begin(), [base](std::uint8_t t) {
        const int v = base >= 128 ? base - t : base + t;
        return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    });
    queue.clips.push_back(Clip{std::move(samples), rate, 1, base});
}

void fill_output(SoundQueue& queue, std::span<float> out) {
    for (std::size_t k = 0; k < out.size(); ++k) {
        const bool idle = queue.clips.empty();
        const FilterBits before = filter_bits(queue);
        const std::uint8_t v = next_value(queue);
        // A DC-blocking stage, then a one-pole smoother, with headroom.
        const float x = (static_cast<float>(v) - 128.0f) / 128.0f;
        queue.high_pass = queue.high_pass * 0.995f + (x - queue.last_input);
        queue.low_pass = queue.low_pass + (queue.high_pass - queue.low_pass) * 0.3f;
        queue.last_input = x;
        out[k] = std::clamp(queue.low_pass * 0.5f, -1.0f, 1.0f);
        // With no clip the input is the held level: a step that left the filter's state as it
        // was, bit for bit, leaves it so at every later step, each giving the same sample.
        if (idle && filter_bits(queue) == before) {
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(k) + 1, out.end(), out[k]);
            return;
        }
    }
}

void SharedSoundQueue::render(std::span<float> out) {
    if (!with([&](SoundQueue& q) { fill_output(q, out); })) {
        std::fill(out.begin(), out.end(), 0.0f);
    }
}

}  // namespace engine::audio
