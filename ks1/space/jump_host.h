#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/result.h"

// What the space stage's own messages need of the jump screens: lines that fit a width.
namespace ks1 {
struct SpaceGame;
}

namespace ks1::jump_host {

// The text in lines no wider than `width` in the space font, broken at spaces and, where the
// line is at least half full, after the last ',', '.', ':' or ';'; a word wider than the width
// is a line of its own.
std::vector<engine::Bytes> wrap_text(const SpaceGame& game, engine::ByteView text,
                                     std::int16_t width);

}  // namespace ks1::jump_host
