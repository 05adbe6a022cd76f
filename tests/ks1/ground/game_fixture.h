#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "engine/io/clock.h"
#include "ks1/ground/state/state.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/ground.h"

namespace ground_test {

// A ground game over a fake host, a virtual clock standing at `now` and in-memory files.
inline ks1::GroundGame make_game(const engine::Bytes& ds = kit::DsImage().image(),
                                 engine::Bytes party = kit::PartyBlockBuilder().block(),
                                 std::uint32_t now = 0) {
    return ks1::state::new_game(ds, std::move(party), std::make_unique<kit::FakeHost>(),
                                std::make_unique<engine::VirtualClock>(now),
                                std::make_unique<kit::FakeFiles>());
}

// A ground trace that records.
inline ks1::Mem recording_trace() {
    ks1::Mem mem;
    mem.on = true;
    return mem;
}

inline kit::FakeHost& host_of(ks1::GroundGame& game) {
    return static_cast<kit::FakeHost&>(*game.host);
}

// The game's generator, worked out independently: state x 22695477 + 1, each draw bits 16 to 30
// of the new state mod n.
struct Dice {
    std::uint32_t state;
    std::uint16_t draw(std::uint16_t n) {
        state = state * 22695477u + 1u;
        return static_cast<std::uint16_t>(((state >> 16) & 0x7FFF) % n);
    }
};

}  // namespace ground_test
