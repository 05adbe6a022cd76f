/*
 * Picks three bytes out of a decoded save as the identity of its game, and tells whether encoded
 * save bytes carry a given identity.
 */
#include "app/mcp/host/identity.h"

#include <cstddef>
#include <cstdint>

#include "ks1/machine/ds_cells.h"
#include "ks1/save/file.h"

namespace app::mcp {

namespace {

constexpr std::size_t kPartySystem = 6;
constexpr std::size_t kPartyPlanet = 7;
constexpr std::size_t kGroundLevel = ks1::dseg::kLevel;

}  // namespace

std::optional<Identity> identity_of(const ks1::SaveState& state) {
    // Must come first, because the reads of the data segment below are not bounds-checked.
    if (!ks1::save::check_party_block(state) || state.ds.size() <= kGroundLevel)
        return std::nullopt;
    const auto word = [&](std::size_t at) {
        return static_cast<std::uint16_t>(state.ds[at] | (state.ds[at + 1] << 8));
    };
    // The far pointer holds its offset word first and its segment word two bytes later, both low
    // byte first.
    const std::uint16_t offset = word(ks1::kPartyPointer);
    const engine::Bytes& segment = state.segments.at(word(ks1::kPartyPointer + 2u));
    return Identity{segment[offset + kPartySystem], segment[offset + kPartyPlanet],
                    state.ds[kGroundLevel]};
}

}  // namespace app::mcp

namespace app::mcp::boot {

bool save_matches(engine::ByteView bytes, const std::optional<Identity>& identity) {
    // Two empty optionals compare equal, so without this test a save without identity would match
    // an absent one.
    if (!identity) return false;
    auto state = ks1::save::decode(bytes);
    if (!state) return false;
    return identity_of(*state) == identity;
}

}  // namespace app::mcp::boot
