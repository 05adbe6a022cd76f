/*
 * Confirms that a save's party pointer leads to a segment the save holds, with room there for a
 * whole party block.
 */
#include "ks1/save/state.h"

#include <string>

namespace ks1::save {

engine::Result<void> check_party_block(const SaveState& state) {
    const auto word = [&](std::size_t at) -> std::uint16_t {
        // A word past the end of the data segment reads as 0, so a short one is judged by segment
        // 0.
        if (at + 1 >= state.ds.size()) return 0;
        return static_cast<std::uint16_t>(state.ds[at] | (state.ds[at + 1] << 8));
    };
    const std::uint16_t offset = word(kPartyPointer);
    const std::uint16_t segment = word(kPartyPointer + 2u);
    const auto found = state.segments.find(segment);
    if (found == state.segments.end()) return engine::fail(std::string(kPartySegmentMissing));
    if (found->second.size() < std::size_t{offset} + kPartyBlockBytes) {
        return engine::fail(std::string(kPartyBlockShort));
    }
    return {};
}

}  // namespace ks1::save
