#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "ks1/ground/combat/squad.h"
#include "ks1/ground/state/state.h"
#include "tests/kit/fight.h"

// What the attack tests share: a seed search over an independent model of the game's
// generator, the count of draws made and the combat log.
namespace fire_test {

// The game's generator: state = state * 22695477 + 1; a draw of n is ((state >> 16) & 0x7FFF)
// mod n.
struct Lcg {
    std::uint32_t state = 0;
    std::uint32_t draw(std::uint32_t n) {
        state = state * 22695477u + 1u;
        return ((state >> 16) & 0x7FFFu) % n;
    }
};

// The first seed whose draws of 6 give these die faces (1..6) in order.
inline std::uint32_t dice_of(const std::vector<std::uint32_t>& faces) {
    for (std::uint32_t seed = 1;; ++seed) {
        Lcg g{seed};
        bool ok = true;
        for (const std::uint32_t f : faces)
            if (g.draw(6) + 1 != f) {
                ok = false;
                break;
            }
        if (ok) return seed;
    }
}

inline std::uint32_t dice(std::initializer_list<std::uint32_t> faces) {
    return dice_of(std::vector<std::uint32_t>(faces));
}

// The number of draws made since the seed.
inline std::uint32_t draws_since(std::uint32_t seed, std::uint32_t now) {
    Lcg g{seed};
    for (std::uint32_t n = 0; n < 64; ++n) {
        if (g.state == now) return n;
        g.draw(6);
    }
    return 999;
}

inline std::vector<std::string> log_of(const ks1::GroundGame& game) {
    return game.combat ? game.combat->p1.log : std::vector<std::string>{};
}

}  // namespace fire_test
