#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "ks1/ground/combat/orders.h"
#include "ks1/ground/combat/round.h"
#include "ks1/ground/state/state.h"

// Moving a party member across the ground map under the party-combat rules: which cells it may
// enter, the path to a cell, and the walk along it.
namespace ks1::orders {

// Whether member m may step onto the map cell.
bool can_step(const GroundGame& game, std::uint8_t member, std::int16_t row, std::int16_t col);

// can_step for every cell of the first `rows` rows and `cols` columns, row by row, 1 where the
// member may step and 0 where not; the image is read once for all of them.
std::vector<std::uint8_t> step_grid(const GroundGame& game, std::uint8_t member, std::int16_t rows,
                                    std::int16_t cols);

// Paths never have more than this many steps: a cell at depth 62 is not expanded.
inline constexpr std::uint32_t kPathDepth = 61;

// A breadth-first search from `from` to `goal` over the eight neighbours of each cell, nearer
// ones to the goal first (Chebyshev, then squared Euclidean distance, generation order among
// equals). `enter`(cell) admits a cell on the way, `goal_ok`(cell) the goal itself, which must
// pass it before the search starts. The path leaves out `from` and ends with the goal; none
// when the two cells are equal or the goal is not reached within 62 steps.
template <typename Enter, typename GoalOk>
std::optional<std::vector<round::Cell>> search_path(round::Cell from, round::Cell goal,
                                                    Enter&& enter, GoalOk&& goal_ok) {
    if (from == goal || !goal_ok(goal)) return std::nullopt;
    // Every cell the search records lies within 62 rows and columns of the start: a window of
    // cells around it holds the step that reached each (kUnseen for none).
    constexpr std::int32_t kReach = kPathDepth + 1;
    constexpr std::int32_t kSpan = 2 * kReach + 1;
    constexpr std::uint8_t kUnseen = 0xFF;
    std::vector<std::uint8_t> came_by(static_cast<std::size_t>(kSpan) * kSpan, kUnseen);
    auto slot = [&](std::int32_t row, std::int32_t col) {
        return static_cast<std::size_t>(row - from.row + kReach) * kSpan +
               static_cast<std::size_t>(col - from.col + kReach);
    };
    struct Entry {
        round::Cell cell;
        std::uint32_t depth;
    };
    struct Near {
        std::int8_t dr;
        std::int8_t dc;
        std::int32_t chebyshev;
        std::int32_t squared;
    };
    std::vector<Entry> queue{{from, 0}};
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const auto [cell, depth] = queue[head];
        if (depth > kPathDepth) continue;
        std::array<Near, 8> near{};
        std::size_t count = 0;
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                if (dr == 0 && dc == 0) continue;
                const std::int32_t r = std::abs(cell.row + dr - goal.row);
                const std::int32_t k = std::abs(cell.col + dc - goal.col);
                const Near item{static_cast<std::int8_t>(dr), static_cast<std::int8_t>(dc),
                                std::max(r, k), r * r + k * k};
                // A stable insertion sort: an entry passes only those with a larger key.
                std::size_t i = count++;
                for (; i > 0 && (near[i - 1].chebyshev > item.chebyshev ||
                                 (near[i - 1].chebyshev == item.chebyshev &&
                                  near[i - 1].squared > item.squared));
                     --i)
                    near[i] = near[i - 1];
                near[i] = item;
            }
        for (const Near& next : near) {
            const std::int32_t r = cell.row + next.dr;
            const std::int32_t c = cell.col + next.dc;
            const round::Cell at{static_cast<std::int16_t>(r), static_cast<std::int16_t>(c)};
            std::uint8_t& by = came_by[slot(r, c)];
            if (at == from || by != kUnseen) continue;
            const bool is_goal = at == goal;
            if (is_goal ? !goal_ok(at) : !enter(at)) continue;
            by = static_cast<std::uint8_t>((next.dr + 1) * 3 + (next.dc + 1));
            if (is_goal) {
                std::vector<round::Cell> path;
                for (round::Cell back = goal; back != from;) {
                    path.push_back(back);
                    const std::uint8_t step = came_by[slot(back.row, back.col)];
                    back.row = static_cast<std::int16_t>(back.row - (step / 3 - 1));
                    back.col = static_cast<std::int16_t>(back.col - (step % 3 - 1));
                }
                std::reverse(path.begin(), path.end());
                return path;
            }
            queue.push_back({at, depth + 1});
        }
    }
    return std::nullopt;
}

// Member m's path from `from` to `goal`: the cells it may step on, the goal also when the
// grouped party may enter it.
std::optional<std::vector<round::Cell>> find_path(const GroundGame& game, std::uint8_t member,
                                                  round::Cell from, round::Cell goal);

// The direction code 0..8 of the first entry of the image's direction table equal to the step.
std::optional<std::uint8_t> step_direction(const GroundGame& game, std::int16_t row_delta,
                                           std::int16_t col_delta);

// The NPC number standing in the cell; 0 for none and for a cell off the map.
std::uint8_t cell_npc(const GroundGame& game, std::int16_t row, std::int16_t col);

// Walks the acting member towards the cell at `pace`: charges the steps, keeps the rest of an
// unfinished walk as its queued route, logs the walk; a walk stopped by a peaceful NPC outside a
// fight becomes the deferred walk and waits for the NPC.
void move_order(GroundGame& game, std::int16_t row, std::int16_t col, MoveMode pace);

}  // namespace ks1::orders
