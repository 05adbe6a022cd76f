#pragma once

#include <cstdint>
#include <string_view>

#include "engine/play/decision.h"
#include "ks1/ground/state/state.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/ground.h"

// Ground games for the prompt families: an image and a party block on a fake host that wants
// decisions, with the 1990 records the prompts read.
namespace kit {

ks1::GroundGame prompt_game(const DsImage& ds, const PartyBlockBuilder& party = {});

FakeHost& fake_host(ks1::GroundGame& game);

// A 1990 button record at `at`: top y, left x, height, width, key byte.
DsImage& button(DsImage& ds, std::uint16_t at, std::int16_t y, std::int16_t x, std::int16_t height,
                std::int16_t width, std::uint8_t key);

// A party member in slot m that is up: slot bit set, hits 10 over a split mark of 2, named.
PartyBlockBuilder& member_up(PartyBlockBuilder& party, unsigned slot, std::string_view name);

}  // namespace kit

// Row boxes compare field by field in tests.
namespace engine::play {
inline bool operator==(const RowBox& a, const RowBox& b) {
    return a.index == b.index && a.x == b.x && a.y == b.y && a.width == b.width &&
           a.height == b.height;
}
}  // namespace engine::play
