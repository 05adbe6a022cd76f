/*
 * Times path search, reachable-cell search and a whole move order on one hand-built ground map,
 * open or with a maze. walk_map writes the map, the start position and the direction table
 * straight into game memory, so each benchmark begins from known cells. The search benchmarks keep
 * that game constant, while the move benchmark changes it and puts it back at the top of each
 * iteration. The loops run between start and report of a memcpy reference sized to the map, 3 *
 * 120 * 182 = 65,520 bytes, and the counters are worked out after report, outside the measured
 * time.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/ratio.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "engine/io/host.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/paths.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/memory_access.h"

namespace {

// A host with no input, at which every poll lets one tick pass (the walk's step delays wait).
class QuietHost final : public engine::GameHost {
public:
    std::uint16_t read_key() override { return 0; }
    bool key_available() override { return false; }
    engine::input::InputEvent poll_event(engine::Clock& clock) override {
        clock.wait_tick();
        return engine::input::Idle{};
    }
};

constexpr std::uint16_t kMapSegment = 0x5000;
// At three bytes a cell the map takes 65,520 bytes, just inside its 0x10000-byte segment. A larger
// map would make the 16-bit offsets in walk_map wrap onto the first cells.
constexpr std::int16_t kRows = 120;
constexpr std::int16_t kCols = 182;
constexpr ks1::round::Cell kStart{60, 20};

// A maze east of the start: rows 54 and 66 closed from column 24 to 56, and between them a
// wall every four columns, open next to the top and the bottom row in turn.
bool maze_wall(std::int32_t r, std::int32_t c) {
    if (c < 24 || c > 56) return false;
    if (r == 54 || r == 66) return true;
    if (c % 4 != 0 || r < 54 || r > 66) return false;
    // The gap's row follows the parity of c / 4: column 24 gives 6, so row 55 is open, and column
    // 28 gives 7, so row 65 is. Column 56 gives 14, and its gap at row 55 leads to open ground, so
    // the maze can be entered from the east as well.
    return r != (c / 4 % 2 == 0 ? 55 : 65);
}

// The largest map (120 rows of 182 cells) of open ground, one member up at (60, 20) in a fight;
// with `maze`, the maze of maze_wall.
ks1::GroundGame walk_map(bool maze) {
    engine::Bytes party(ks1::kPartyBlockBytes, 0);
    party[0] = 1;
    party[1] = 0;
    for (std::size_t i = 2; i <= 5; ++i) party[i] = 0xFF;
    party[0x102 + 0x25] = 10;
    // The party block is moved into the game, so its bytes must all be set before this call.
    ks1::GroundGame game = ks1::state::new_game(
        engine::Bytes(0x10000, 0), std::move(party), std::make_unique<QuietHost>(),
        std::make_unique<engine::VirtualClock>(), std::make_unique<engine::files::OverlayFiles>());
    ks1::state::alloc_segment(game, kMapSegment, 0x10000);
    for (std::int32_t r = 0; r < kRows; ++r)
        for (std::int32_t c = 0; c < kCols; ++c) {
            const bool wall = maze && maze_wall(r, c);
            // The byte written is the second of the cell's three: the start cell (60, 20) has it
            // at 3 * (60 * 182 + 20) + 1 = 32,821.
            ks1::state::poke(game, kMapSegment, static_cast<std::uint16_t>(3 * (r * kCols + c) + 1),
                             wall ? 5 : 20, 1);
        }
    ks1::state::poke_far_ptr(game, 0xBC, {0, kMapSegment});
    ks1::state::poke_ds_byte(game, 0x5C3A, kRows / 12);
    ks1::state::poke_ds_word(game, 0x6D2B, kCols);
    // The position words hold twice the cell number, so row 60 is stored as 120 and column 20 as
    // 40; readers must halve them.
    ks1::state::poke_ds_word(game, 0x6B6C, 2 * kStart.row);
    ks1::state::poke_ds_word(game, 0x63F5, 2 * kStart.col);
    ks1::state::poke_ds_byte(game, 0x00E9, 0xFF);  // no map event
    ks1::state::poke_ds_word(game, 0x00E1, 2);     // facing east
    // The direction table: north, then clockwise.
    constexpr std::int8_t kSteps[8][2] = {{-1, 0}, {-1, 1}, {0, 1},  {1, 1},
                                          {1, 0},  {1, -1}, {0, -1}, {-1, -1}};
    // Row and column steps alternate as signed bytes, with -1 stored as 0xFF. Entry 2 is {0, 1},
    // which agrees with the facing of 2 set above.
    for (std::uint16_t d = 0; d < 8; ++d) {
        ks1::state::poke_ds_byte(game, 0x2F5 + 2 * d, static_cast<std::uint8_t>(kSteps[d][0]));
        ks1::state::poke_ds_byte(game, 0x2F6 + 2 * d, static_cast<std::uint8_t>(kSteps[d][1]));
    }
    game.combat.emplace();
    game.combat->p1.encounter.emplace();
    return game;
}

void find_path_bench(benchmark::State& state, bool maze, ks1::round::Cell goal) {
    const ks1::GroundGame game = walk_map(maze);
    bench::VsMemcpy ratio(3 * kRows * kCols);
    ratio.start();
    for (auto _ : state) {
        auto path = ks1::orders::find_path(game, 0, kStart, goal);
        benchmark::DoNotOptimize(path);
    }
    ratio.report(state);
    // Searched once more, untimed, for the counter; -1 marks no path, which a step count of 0
    // could not.
    const auto path = ks1::orders::find_path(game, 0, kStart, goal);
    state.counters["steps"] = path ? static_cast<double>(path->size()) : -1;
}

void BM_FindPathOpen62(benchmark::State& state) {
    find_path_bench(state, false, {60, 82});
}
BENCHMARK(BM_FindPathOpen62)->Unit(benchmark::kMicrosecond);

void BM_FindPathMaze(benchmark::State& state) {
    find_path_bench(state, true, {60, 54});
}
BENCHMARK(BM_FindPathMaze)->Unit(benchmark::kMicrosecond);

void reach_bench(benchmark::State& state, bool maze) {
    const ks1::GroundGame game = walk_map(maze);
    ks1::orders::ReachGrid grid;
    grid.height = kRows;
    grid.width = kCols;
    // The step grid is built once before the clock starts, so the loop measures the search over it
    // and not its construction.
    grid.cells = ks1::orders::step_grid(game, 0, kRows, kCols);
    grid.start = kStart;
    grid.present = true;
    bench::VsMemcpy ratio(3 * kRows * kCols);
    ratio.start();
    for (auto _ : state) {
        auto cells = ks1::orders::reachable_cells(grid, 62);
        benchmark::DoNotOptimize(cells);
    }
    ratio.report(state);
    state.counters["cells"] = static_cast<double>(ks1::orders::reachable_cells(grid, 62).size());
}

void BM_ReachableCellsOpen62(benchmark::State& state) {
    reach_bench(state, false);
}
BENCHMARK(BM_ReachableCellsOpen62)->Unit(benchmark::kMicrosecond);

void BM_ReachableCellsMaze62(benchmark::State& state) {
    reach_bench(state, true);
}
BENCHMARK(BM_ReachableCellsMaze62)->Unit(benchmark::kMicrosecond);

// A 20-step walk east in a fight, from the same cell each time.
void BM_MoveOrder20Steps(benchmark::State& state) {
    ks1::GroundGame game = walk_map(false);
    bench::VsMemcpy ratio(3 * kRows * kCols);
    ratio.start();
    for (auto _ : state) {
        // The order moves the member, so the position, the turn and the log are reset each time;
        // otherwise the second iteration would start from where the first ended.
        ks1::state::poke_ds_word(game, 0x6B6C, 2 * kStart.row);
        ks1::state::poke_ds_word(game, 0x63F5, 2 * kStart.col);
        game.combat->p1.turns[0] = ks1::round::Turn{.mp = 10};
        game.combat->p1.log.clear();
        ks1::orders::move_order(game, kStart.row, kStart.col + 20, ks1::orders::MoveMode::Run);
    }
    ratio.report(state);
    // Column word halved, less the start column: a walk that ends at column 40 leaves 80, giving
    // 80 / 2 - 20 = 20 steps.
    state.counters["steps"] =
        static_cast<double>(ks1::state::peek_ds(game, 0x63F5, 2) / 2 - kStart.col);
}
BENCHMARK(BM_MoveOrder20Steps)->Unit(benchmark::kMicrosecond);

}  // namespace
