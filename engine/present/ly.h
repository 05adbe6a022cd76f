#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/result.h"
#include "engine/data/bin.h"

// .LY vector drawing files: screen layouts, frames, gauges and fonts as lists of drawings made
// of 10-byte primitives.
namespace engine::ly {

// One primitive as stored: the first point's row and x, the second point's row and x, the op
// and its argument. The reader gives them no meaning.
struct Primitive {
    std::int16_t row1 = 0;
    std::int16_t x1 = 0;
    std::int16_t row2 = 0;
    std::int16_t x2 = 0;
    std::uint8_t op = 0;
    std::uint8_t arg = 0;
    bool operator==(const Primitive&) const = default;
};

// Every primitive of a drawing, those after an op 0 included.
using Drawing = std::vector<Primitive>;
// The drawings of a file, addressed by index.
using Drawings = std::vector<Drawing>;

// A u8 primitive count and that many primitives.
bin::Decoded<Drawing> read_drawing(bin::ByteReader& r);

// A u8 drawing count and that many drawings, with no bytes left over.
bin::Decoded<Drawings> parse(ByteView file);

}  // namespace engine::ly
