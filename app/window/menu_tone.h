#pragma once

// The menu tone: a short beep computed on demand as unsigned 8-bit displacements at 16,000
// samples a second, which the window's event pass queues relative to the speaker's level.

#include <cstdint>

#include "engine/core/result.h"

namespace app::setup {

inline constexpr std::uint32_t kToneRate = 16000;
inline constexpr std::size_t kToneSamples = 2400;

// The tone of a variant as 2,400 samples in 0..240: 0 two rising notes, 1 two falling notes,
// 2 and every larger byte one note. Empty when `off` (the look's menu sound is off). Caches
// nothing and takes no lock: it runs while the sound queue's lock is held.
engine::Bytes menu_tone(bool off, std::uint8_t variant);

}  // namespace app::setup
