#pragma once

// The menu tone's synthesis, which the window's event pass plays for every queued tone kind.
// The synthesiser is not built yet: every tone is empty, and an empty tone is not queued.

#include <cstdint>

#include "engine/core/result.h"

namespace app::setup {

// The tone of a variant (0 select, 1 back, 2 confirm) as 8-bit samples at 16 kHz; empty when
// `off` (the look's menu sound is off).
engine::Bytes menu_tone(bool off, std::uint8_t variant);

}  // namespace app::setup
