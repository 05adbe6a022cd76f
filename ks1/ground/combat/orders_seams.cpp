#include "ks1/ground/combat/orders_seams.h"

#include <array>

#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/state/state_memory.h"

namespace ks1::fire {

namespace {

constexpr std::uint16_t kMapPtr = 0xBC;
constexpr std::uint16_t kMapCols = 0x6D2B;
constexpr std::uint16_t kMapRows12 = 0x5C3A;

}  // namespace

bool in_cover(const GroundGame& game, round::Cell from, round::Cell to) {
    const std::int32_t n = round::distance(from, to);
    if (n < 2) return false;
    const auto rows = static_cast<std::int32_t>(12 * state::peek_ds(game, kMapRows12, 1));
    const auto cols = static_cast<std::int32_t>(state::peek_ds(game, kMapCols, 2));
    const state::FarPtr map = state::peek_far_ptr(game, kMapPtr);
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
            if (dr == 0 && dc == 0) continue;
            const std::int32_t r = to.row + dr;
            const std::int32_t c = to.col + dc;
            const round::Cell side{static_cast<std::int16_t>(r), static_cast<std::int16_t>(c)};
            if (round::distance(from, side) >= n) continue;
            if (r < 0 || c < 0 || r >= rows || c >= cols) return true;
            const auto at = static_cast<std::uint32_t>(3 * (r * cols + c));
            std::array<std::uint8_t, 3> cell{};
            for (unsigned i = 0; i < 3; ++i)
                cell[i] = static_cast<std::uint8_t>(state::peek_far(game, map, at + i, 1));
            if (!cell_blocks(game, cell.data(), static_cast<std::uint8_t>(cell[1] / 20), 0))
                return true;
        }
    return false;
}

std::string line_to_target(const GroundGame& /*game*/, std::uint8_t /*m*/, std::uint8_t /*n*/) {
    return {};
}

PlanResult check_throw(const GroundGame& /*game*/, std::uint8_t /*m*/, round::Cell /*cell*/) {
    return std::unexpected<std::string>("not yet");
}

PlanResult check_launch(const GroundGame& /*game*/, std::uint8_t /*m*/, round::Cell /*cell*/) {
    return std::unexpected<std::string>("not yet");
}

PlanResult check_melee(const GroundGame& /*game*/, std::uint8_t /*m*/, std::uint8_t /*n*/) {
    return std::unexpected<std::string>("not yet");
}

}  // namespace ks1::fire

namespace ks1::orders {

std::vector<std::string> plan_modifiers(const FirePlan& /*plan*/) {
    return {};
}

}  // namespace ks1::orders

namespace ks1::round {

void after_action(GroundGame& /*game*/, bool /*attacked*/) {}

}  // namespace ks1::round
