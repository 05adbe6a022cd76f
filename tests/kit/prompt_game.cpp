/*
 * Sets up ground games for prompt tests on a fake host, a virtual clock starting at 0 and fake
 * files, with helpers that write button and party records.
 */
#include "tests/kit/prompt_game.h"

#include <memory>

#include "engine/io/clock.h"
#include "tests/kit/fake_files.h"

namespace kit {

ks1::GroundGame prompt_game(const DsImage& ds, const PartyBlockBuilder& party) {
    auto host = std::make_unique<FakeHost>();
    // Set before the host moves into the game; later changes go through fake_host.
    host->decisions = true;
    return ks1::state::new_game(ds.image(), party.block(), std::move(host),
                                std::make_unique<engine::VirtualClock>(0),
                                std::make_unique<FakeFiles>());
}

FakeHost& fake_host(ks1::GroundGame& game) {
    // The cast is unchecked: the game's host must be a FakeHost, as prompt_game makes it.
    return static_cast<FakeHost&>(*game.host);
}

DsImage& button(DsImage& ds, std::uint16_t at, std::int16_t y, std::int16_t x, std::int16_t height,
                std::int16_t width, std::uint8_t key) {
    // Negative coordinates keep their 16 bits: -1 is stored as 0xFFFF.
    return ds.word(at, static_cast<std::uint16_t>(y))
        .word(static_cast<std::uint16_t>(at + 2), static_cast<std::uint16_t>(x))
        .word(static_cast<std::uint16_t>(at + 4), static_cast<std::uint16_t>(height))
        .word(static_cast<std::uint16_t>(at + 6), static_cast<std::uint16_t>(width))
        .byte(static_cast<std::uint16_t>(at + 8), key);
}

PartyBlockBuilder& member_up(PartyBlockBuilder& party, unsigned slot, std::string_view name) {
    const std::uint8_t mask = party.block()[0];
    // Keeps the other slots' bits: mask 0x01 with slot 2 gives 0x05.
    party.byte(0, static_cast<std::uint8_t>(mask | 1u << slot));
    party.member_byte(slot, 0x24, 2).member_byte(slot, 0x25, 10);
    // Writes no zero after the name and cuts it at 32 bytes.
    for (std::size_t i = 0; i < name.size() && i < 32; ++i)
        party.member_byte(slot, i, static_cast<std::uint8_t>(name[i]));
    return party;
}

}  // namespace kit
