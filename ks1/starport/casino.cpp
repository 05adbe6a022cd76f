#include <algorithm>

#include "ks1/ground/state/state_host.h"
#include "ks1/ground/state/state_memory.h"
#include "ks1/starport/format.h"
#include "ks1/starport/offices.h"

namespace ks1::state {

namespace {

constexpr std::uint16_t kClassTable = 0x209E;  // 12 pairs of signed words: lo, hi
constexpr std::uint16_t kClasses = 12;
constexpr std::uint16_t kGambling = 0x40;  // skill 23 in a member record
constexpr std::uint16_t kSymbols = 78;

}  // namespace

std::int32_t casino_symbol_class(const GroundGame& game, std::int16_t s) {
    for (std::uint16_t k = 1; k <= kClasses; ++k) {
        const auto at = static_cast<std::uint16_t>(kClassTable + 4 * (k - 1));
        const auto lo = static_cast<std::int16_t>(peek_ds(game, at, 2));
        const auto hi =
            static_cast<std::int16_t>(peek_ds(game, static_cast<std::uint16_t>(at + 2), 2));
        if (lo <= s && s <= hi) return k;
    }
    return s + 75;
}

void casino_spin_reels(GroundGame& game, Reels& reels, unsigned stage, bool biased) {
    const auto leader = static_cast<std::uint16_t>(peek_ds(game, starport::kLeader, 1));
    const auto skill =
        party_peek_byte(game, static_cast<std::uint16_t>(0x102 + 256 * leader + kGambling));
    const auto g = static_cast<std::int32_t>(std::min<std::uint32_t>(skill, 9));
    if (stage == 0) reels[0] = random(game, kSymbols);
    std::int32_t base = 0, width = kSymbols;
    if (biased && g > 0) {
        const std::int32_t u = 10 - g;
        base = std::max<std::int32_t>(reels[0] - 2 * u, 0);
        width = base + 4 * u <= kSymbols ? 4 * u : kSymbols - base;
    }
    if (stage < 2)
        reels[1] =
            static_cast<std::uint16_t>(base + random(game, static_cast<std::uint16_t>(width)));
    reels[2] = static_cast<std::uint16_t>(base + random(game, static_cast<std::uint16_t>(width)));
}

std::uint16_t casino_win(const GroundGame& game, const Reels& reels) {
    const auto c = [&](int i) {
        return casino_symbol_class(game, static_cast<std::int16_t>(reels[i]));
    };
    const std::int32_t c0 = c(0), c1 = c(1), c2 = c(2);
    std::int32_t payout = 0, m = 0;
    if (reels[0] == reels[1]) {
        payout = reels[2] == reels[0] ? 3000 : 250;
        m = reels[0];
    } else if (c0 == c1) {
        payout = c2 == c0 ? 250 : 50;
        m = c0;
    } else if (c1 == c2) {
        payout = 40;
        m = c0;
    } else if (c0 == c2) {
        payout = 10;
        m = c0;
    }
    const auto factor = static_cast<std::uint16_t>(static_cast<std::uint16_t>(m) / 10 + 1);
    return static_cast<std::uint16_t>(payout * factor);
}

}  // namespace ks1::state
