#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Copies of a presented frame kept up to date row by row. A frame kept by a page capture has a
// lineage (its source) and a serial that moves on whenever a row of it changes; each row holds
// the serial it last changed at. A copy that knows which serial of which source it holds takes
// only the rows changed since, and nothing when the serial is the same.
namespace engine::frames {

// Which frame a copy holds; a source of 0 is a frame of unknown lineage.
struct FrameTag {
    std::uint64_t source = 0;
    std::uint64_t serial = 0;
    bool operator==(const FrameTag&) const = default;
};

// A frame as its capture describes it: its tag and the serial each row of `row_pixels` pixels
// last changed at.
struct FrameRevision {
    FrameTag tag;
    std::span<const std::uint64_t> row_serials;
    std::size_t row_pixels = 0;
};

// A number never handed out before in this process, for sources and serials alike (increasing).
std::uint64_t next_serial();

// Makes `copy` hold `pixels`. `held` names what it holds and becomes `revision`'s tag (none
// without a revision). With a revision of the same source, only the rows changed after `held`'s
// serial are copied; else the whole frame.
void update_copy(std::vector<std::uint32_t>& copy, FrameTag& held,
                 std::span<const std::uint32_t> pixels, const FrameRevision* revision);

}  // namespace engine::frames
