/*
 * Prepares character generation and turns its finished slots into a party block: the slots are
 * flattened into one byte run, which build_party_block merges into an empty block.
 */
#include "app/game_road/chargen_steps.h"

#include <algorithm>
#include <cstdint>

#include "ks1/ground/party.h"

namespace app::main {

namespace {

// The generated party as consecutive slots: a presence byte, then the 256-byte record.
engine::Bytes generated_slots(const PartySlots& slots) {
    engine::Bytes out(slots.size() * ks1::party::kGeneratedSlotBytes, 0);
    for (std::size_t k = 0; k < slots.size(); ++k) {
        // An empty slot keeps its zero bytes, so later members hold their positions: slot 2 starts
        // at twice kGeneratedSlotBytes even when slot 1 is empty.
        if (!slots[k]) continue;
        const std::size_t at = k * ks1::party::kGeneratedSlotBytes;
        out[at] = 1;
        std::copy(slots[k]->begin(), slots[k]->end(), out.begin() + static_cast<long>(at) + 1);
    }
    return out;
}

}  // namespace

void start_chargen(ks1::CgContext& cg) {
    cg.scene_flag = true;
    ks1::cg::seed_rng(cg, static_cast<std::uint16_t>(cg.clock->now()));
}

std::optional<engine::Bytes> new_game_party_block(ks1::CgContext& cg, const PartySlots& slots) {
    return ks1::party::build_party_block(ks1::party::empty_party_block(), generated_slots(slots),
                                         cg.image.ds(), cg.random);
}

}  // namespace app::main
