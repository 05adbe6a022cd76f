#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/present/fb.h"

namespace engine::fb {

// What a drawing does to the plane bytes, as byte' = (byte & keep) ^ flip in every plane: each
// write mode sets, clears, flips or keeps a bit by itself, so a drawing made of them has this
// effect whatever bytes it is drawn over. Kept by the row slots the drawing marks, each with
// the bytes in it that change.
struct ByteEffect {
    struct Span {
        std::uint32_t start = 0;  // plane address of the first marked row slot
        std::uint32_t count = 0;  // bytes of the marked slots, back to back
        std::uint32_t first = 0;  // plane address of the first byte that changes
        std::uint32_t bytes = 0;  // bytes from `first` to the last that changes
        std::size_t masks = 0;    // offset in `masks`: per plane, `bytes` keep then `bytes` flip
    };
    std::vector<Span> spans;
    Bytes masks;
};

// The effect of `draw` on a screen, found by calling it twice on a scratch screen, over cleared
// and over set planes. None when it marks the whole screen, or the two calls mark different rows.
// `draw` must write only through the marking primitives, and only as its write modes do.
std::optional<ByteEffect> measure_effect(const std::function<void(Framebuffer&)>& draw);

// Writes the effect on the screen and marks the rows the measured drawing marked.
void apply_effect(Framebuffer& screen, const ByteEffect& effect);

}  // namespace engine::fb
