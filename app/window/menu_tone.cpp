#include "app/window/menu_tone.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace app::setup {

namespace {

struct Segment {
    float frequency;   // Hz
    float decay;       // per second
    std::size_t size;  // samples
};

constexpr std::array<Segment, 2> kRising = {{{1047.0f, 12.0f, 1120}, {1397.0f, 14.0f, 1280}}};
constexpr std::array<Segment, 2> kFalling = {{{880.0f, 12.0f, 1120}, {659.0f, 14.0f, 1280}}};
constexpr std::array<Segment, 1> kSingle = {{{1319.0f, 12.0f, 2400}}};

// One note: every step in single precision and in this order, so that the bytes do not depend
// on the compiler's choice of wider intermediates (contraction is off for the whole build).
void append_note(const Segment& s, engine::Bytes& out) {
    for (std::size_t i = 0; i < s.size; ++i) {
        const float t = static_cast<float>(i) / 16000.0f;
        const float attack = std::min(t / 0.004f, 1.0f);
        const float envelope = (std::exp(t * -s.decay) * attack) * 120.0f;
        const float phase = (t * s.frequency) * 6.2831855f;
        const float value = (std::sin(phase) + 1.0f) * envelope;
        out.push_back(static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 240L)));
    }
}

std::span<const Segment> segments(std::uint8_t variant) {
    if (variant == 0) return kRising;
    if (variant == 1) return kFalling;
    return kSingle;
}

}  // namespace

engine::Bytes menu_tone(bool off, std::uint8_t variant) {
    engine::Bytes out;
    if (off) return out;
    out.reserve(kToneSamples);
    for (const Segment& s : segments(variant)) append_note(s, out);
    return out;
}

}  // namespace app::setup
