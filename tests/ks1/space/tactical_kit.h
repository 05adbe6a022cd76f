#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ks1/space/encounters.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"

// The tactical tests' generator model, keys and grid.
namespace tactical_test {

// The space generator as an independent model.
struct Rng {
    std::uint32_t seed;
    std::uint16_t next() {
        seed = seed * 22695477u + 1u;
        return static_cast<std::uint16_t>((seed >> 16) & 0x7FFF);
    }
};

// Gives the next scan code of its list whenever the key byte is empty at a mouse tick.
struct KeyFeed final : ks1::SpaceObserver {
    std::vector<std::uint8_t> keys;
    std::size_t next = 0;
    std::optional<std::uint32_t> clock_reading(ks1::SpaceGame&) override { return 0; }
    void event(ks1::SpaceGame& game, std::uint8_t code) override {
        if (code == ks1::state::kEventMouseTick &&
            ks1::state::space_peek_byte(game, ks1::state::kSpaceKeyByte) == 0 && next < keys.size())
            ks1::state::space_poke_byte(game, ks1::state::kSpaceKeyByte, keys[next++]);
    }
    std::optional<std::uint32_t> seed(ks1::SpaceGame&) override { return std::nullopt; }
    void finished(ks1::SpaceGame&, std::string_view) override {}
};

// An empty grid with an encounter running at the communications station; `selecting` runs the
// stations, so that the map picks a target.
inline void map_setup(ks1::SpaceGame& g, bool selecting) {
    using namespace ks1::state;
    for (std::uint16_t i = 0; i < 225; ++i) space_poke_byte(g, kTacticalGrid + i, 0);
    space_poke_word(g, kCurrentGroup, 1);
    space_poke_word(g, kStationsRun, selecting ? 1 : 0);
    space_poke_word(g, kActiveStation, 15);
    space_poke_word(g, 0x2796, 0);
}

inline std::shared_ptr<KeyFeed> feed(ks1::SpaceGame& g, std::vector<std::uint8_t> keys) {
    auto f = std::make_shared<KeyFeed>();
    f->keys = std::move(keys);
    g.observer = f;
    return f;
}

}  // namespace tactical_test
