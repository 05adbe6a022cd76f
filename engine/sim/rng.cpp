/*
 * Steps a 32-bit seed and logs the 15-bit value taken from its upper half, until take_log moves
 * the log out and leaves the seed running on.
 */
#include "engine/sim/rng.h"

#include <utility>

namespace engine::rng {

std::uint16_t draw(EngineRng& rng) {
    rng.seed = rng.seed * kMultiplier + kIncrement;  // unsigned: wraps modulo 2^32
    // From seed 1 the new seed is 2745024, which gives 41.
    const auto value = static_cast<std::uint16_t>((rng.seed >> 16) & 0x7FFF);
    if (rng.draws.size() >= kMaxDraws) rng.draws.clear();
    rng.draws.push_back(value);
    return value;
}

std::array<std::uint8_t, 6> roll_characteristics(EngineRng& rng) {
    std::array<std::uint8_t, 6> out{};
    for (auto& c : out) {
        // Each remainder is 0..5, so 5 and 3 make 10.
        const unsigned first = draw(rng) % 6;
        const unsigned second = draw(rng) % 6;
        c = static_cast<std::uint8_t>(first + second + 2);
    }
    return out;
}

TakenLog take_log(EngineRng& rng) {
    return TakenLog{std::exchange(rng.draws, {}), rng.seed};
}

}  // namespace engine::rng
