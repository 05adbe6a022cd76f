/*
 * Refreshes a frame copy by comparing row serials with the serial it holds, or copies everything
 * when the two cannot be compared.
 */
#include "engine/core/frame_copy.h"

#include <algorithm>
#include <atomic>

namespace engine::frames {

std::uint64_t next_serial() {
    static std::atomic<std::uint64_t> counter{0};
    // Adding 1 keeps 0 unused, since a source of 0 means unknown lineage.
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void update_copy(std::vector<std::uint32_t>& copy, FrameTag& held,
                 std::span<const std::uint32_t> pixels, const FrameRevision* revision) {
    const bool known = revision && revision->tag.source != 0 && revision->row_pixels != 0 &&
                       revision->row_serials.size() * revision->row_pixels == pixels.size();
    // A held serial newer than the revision's takes the full copy, as row serials cannot tell
    // which rows to roll back.
    if (known && held.source == revision->tag.source && held.serial <= revision->tag.serial &&
        copy.size() == pixels.size()) {
        if (held.serial != revision->tag.serial) {
            const std::size_t width = revision->row_pixels;
            for (std::size_t row = 0; row < revision->row_serials.size(); ++row)
                if (revision->row_serials[row] > held.serial)
                    std::copy_n(pixels.begin() + row * width, width, copy.begin() + row * width);
        }
    } else {
        copy.assign(pixels.begin(), pixels.end());
    }
    held = known ? revision->tag : FrameTag{};
}

}  // namespace engine::frames
