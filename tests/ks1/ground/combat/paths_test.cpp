#include "ks1/ground/combat/paths.h"

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ks1/ground/combat/squad.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/fight.h"

namespace combat_paths_test {

namespace {

using namespace ks1;
using round::Cell;
using Path = std::vector<Cell>;

constexpr std::uint16_t kWalker0 = 0x5C54;
constexpr std::uint8_t kEast = 2;  // the kit's direction code of (0, 1)

// Ada alone at (5, 5), facing east, no map event pending, the direction tables in place.
kit::FightBuilder walker_scene(std::uint8_t rows12 = 1, std::uint16_t cols = 40) {
    kit::FightBuilder f(rows12, cols);
    f.member({.slot = 0, .name = "Ada"}).order({0}).party(5, 5).step_tables();
    f.ds().word(0x00E1, kEast);
    f.ds_byte(0x00E9, 0xFF);
    return f;
}

// An encounter at the start of the party's turn: every member has 10 movement points.
void start_fight(GroundGame& game) {
    kit::open_encounter(game, kit::fight_def("f", round::boundary::Level{}));
    for (round::Turn& turn : game.combat->p1.turns) turn.mp = 10;
}

std::optional<Path> path(const GroundGame& game, Cell from, Cell to) {
    return orders::find_path(game, 0, from, to);
}

TEST(Paths, StepRulesForNpcsTerrainAndWalkers) {
    struct Case {
        const char* what;
        std::uint8_t flags, tile;
        bool together, apart;
    };
    for (const Case& c : std::vector<Case>{{"outdoor 15", 0, 15, true, true},
                                           {"outdoor 14", 0, 14, false, false},
                                           {"outdoor 38", 0, 38, true, false},
                                           {"outdoor 40", 0, 40, false, false},
                                           {"indoor 5", 1, 5, true, true},
                                           {"indoor 4", 1, 4, false, false},
                                           {"indoor 99", 1, 99, true, true},
                                           {"indoor 100", 1, 100, false, false},
                                           {"closed to walkers", 0x80 | 0, 20, true, true}}) {
        kit::FightBuilder f = walker_scene();
        f.cell(3, 3, c.flags & 1, c.tile);
        GroundGame game = f.game();
        EXPECT_EQ(orders::can_step(game, 0, 3, 3), c.together) << c.what;
        f.walker(0, 5, 5);
        game = f.game();
        EXPECT_EQ(orders::can_step(game, 0, 3, 3), c.apart) << c.what;
    }
    // Byte 2 bit 6 closes a cell to a broken-up party only; another walker's cell is closed.
    kit::FightBuilder f = walker_scene();
    f.ds().byte(kit::FightBuilder::kMapAt + 3 * (3 * 40 + 4) + 2, 0x40);
    f.member({.slot = 1, .name = "Bo"});
    EXPECT_TRUE(orders::can_step(f.game(), 0, 3, 4));
    f.walker(0, 5, 5).walker(1, 3, 6);
    EXPECT_FALSE(orders::can_step(f.game(), 0, 3, 4));
    EXPECT_FALSE(orders::can_step(f.game(), 0, 3, 6));
    EXPECT_TRUE(orders::can_step(f.game(), 1, 3, 6));
    EXPECT_FALSE(orders::can_step(f.game(), 0, -1, 3));
    EXPECT_FALSE(orders::can_step(f.game(), 0, 12, 3));
    EXPECT_FALSE(orders::can_step(f.game(), 0, 3, 40));
}

TEST(Paths, AnNpcsCellIsClosedInAFightAndOpenOutsideOnlyForAPeacefulNpc) {
    for (std::uint8_t attitude : {0, 1, 2}) {
        kit::FightBuilder f = walker_scene();
        f.npc({.n = 1, .row = 5, .col = 7, .attitude = attitude}).occupant(5, 7, 1);
        GroundGame game = f.game();
        EXPECT_EQ(orders::can_step(game, 0, 5, 7), attitude == 2) << int{attitude};
        game.combat.reset();
        EXPECT_EQ(orders::can_step(game, 0, 5, 7), attitude == 2) << int{attitude};
        game = f.game();
        kit::open_encounter(game, kit::fight_def("f", round::boundary::Level{}));
        EXPECT_FALSE(orders::can_step(game, 0, 5, 7)) << int{attitude};
        // step_grid gives the same answers over the whole map.
        const std::vector<std::uint8_t> grid = orders::step_grid(game, 0, 12, 40);
        EXPECT_EQ(grid[5 * 40 + 7], 0);
        EXPECT_EQ(grid[5 * 40 + 8], 1);
    }
}

TEST(Paths, SearchOrderShortestAndNeighbourSort) {
    const GroundGame open = walker_scene().game();
    // Nearest neighbours first: the straight line, not a first step that generation order
    // would try first.
    EXPECT_EQ(path(open, {5, 5}, {5, 9}), (Path{{5, 6}, {5, 7}, {5, 8}, {5, 9}}));
    // Two equally short ways round a closed cell: the first one of equal keys wins.
    kit::FightBuilder f = walker_scene();
    f.cell(5, 6, 0, 5);
    EXPECT_EQ(path(f.game(), {5, 5}, {5, 7}), (Path{{4, 6}, {5, 7}}));
    // A diagonal step between two closed cells.
    f = walker_scene();
    f.cell(5, 6, 0, 5).cell(6, 5, 0, 5);
    EXPECT_EQ(path(f.game(), {5, 5}, {6, 6}), (Path{{6, 6}}));
    // No path to the own cell, nor into a closed goal, nor round a closed ring.
    EXPECT_EQ(path(open, {5, 5}, {5, 5}), std::nullopt);
    f = walker_scene();
    f.cell(2, 2, 0, 50);
    EXPECT_EQ(path(f.game(), {5, 5}, {2, 2}), std::nullopt);
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc)
            if (dr != 0 || dc != 0)
                f.cell(static_cast<std::int16_t>(8 + dr), static_cast<std::int16_t>(20 + dc), 0,
                       50);
    EXPECT_EQ(path(f.game(), {5, 5}, {8, 20}), std::nullopt);
}

// The straight and bounded searches end at the cell the plain breadth-first search ends at, by
// the same way, on open ground, in a maze, among scattered blocks, in a comb whose straight ways
// die one cell short, and where no way exists (a walled-in goal, a goal beyond 62 steps): for a
// fifth of each map's cells as goals, from two starts, ending on the goal and next to it.
TEST(Paths, BoundedSearchesFindWhatThePlainSearchFinds) {
    struct Map {
        std::string name;
        std::vector<std::string> rows;  // '#' closed
    };
    auto blank = [](int rows, int cols) {
        return std::vector<std::string>(static_cast<std::size_t>(rows),
                                        std::string(static_cast<std::size_t>(cols), '.'));
    };
    std::vector<Map> maps;
    maps.push_back({"open ground", blank(40, 90)});
    Map maze{"maze", blank(41, 41)};
    // Walls on every other row, each with one gap at alternating ends, and a few side pockets.
    for (int r = 2; r < 41; r += 2)
        for (int c = 0; c < 41; ++c)
            if (c != ((r / 2) % 2 == 0 ? 39 : 1) && !(r % 8 == 0 && c == 20)) maze.rows[r][c] = '#';
    maps.push_back(maze);
    Map scattered{"scattered blocks", blank(60, 60)};
    std::uint32_t seed = 7;
    for (auto& row : scattered.rows)
        for (char& cell : row) {
            seed = seed * 1103515245u + 12345u;
            if ((seed >> 16) % 100 < 30) cell = '#';
        }
    maps.push_back(scattered);
    Map walled{"walled-in goals", blank(30, 30)};
    for (int c = 10; c < 30; ++c) walled.rows[10][c] = '#';
    for (int r = 10; r < 30; ++r) walled.rows[r][10] = '#';
    maps.push_back(walled);
    Map comb{"comb", blank(30, 50)};
    // Teeth down from row 3 to row 27, a gap at the foot of every fourth; a shelf over the
    // foot of the others, so that a straight way down a tooth's side turns back at its end.
    for (int c = 8; c < 50; c += 3)
        for (int r = 3; r < 28; ++r)
            if (r != 27 || (c / 3) % 4 != 0) comb.rows[r][c] = '#';
    for (int c = 8; c < 50; c += 3)
        if ((c / 3) % 4 != 0) comb.rows[26][c + 1] = '#';
    maps.push_back(comb);

    for (const Map& map : maps) {
        const auto rows = static_cast<std::int16_t>(map.rows.size());
        const auto cols = static_cast<std::int16_t>(map.rows[0].size());
        const auto admit = [&](Cell c) {
            return c.row >= 0 && c.col >= 0 && c.row < rows && c.col < cols &&
                   map.rows[c.row][c.col] != '#';
        };
        std::size_t found = 0, missed = 0;
        orders::PathScratch plain, bounded;
        for (const Cell from : {Cell{5, 5}, Cell{static_cast<std::int16_t>(rows - 2),
                                                 static_cast<std::int16_t>(cols / 2)}})
            for (std::int16_t r = 0; r < rows; ++r)
                for (std::int16_t c = 0; c < cols; ++c)
                    for (const std::int32_t reach : {0, 1}) {
                        const Cell goal{r, c};
                        if ((r + 2 * c) % 5 != 0 || round::distance(from, goal) <= reach) continue;
                        const auto want = orders::search_cells(
                            plain, from, goal, admit,
                            [&](Cell x) { return round::distance(x, goal) <= reach; });
                        const auto got = orders::search_toward(bounded, from, goal, reach, admit);
                        ASSERT_EQ(got, want) << map.name << " from " << from.row << "," << from.col
                                             << " goal " << r << "," << c << " reach " << reach;
                        if (!want) {
                            ++missed;
                            continue;
                        }
                        ++found;
                        ASSERT_EQ(orders::recorded_path(bounded, from, *got),
                                  orders::recorded_path(plain, from, *want))
                            << map.name << " from " << from.row << "," << from.col << " goal " << r
                            << "," << c << " reach " << reach;
                    }
        // Each map has goals of both kinds (the maze's far end lies beyond 62 steps).
        EXPECT_GT(found, 0u) << map.name;
        if (map.name != "open ground") {
            EXPECT_GT(missed, 0u) << map.name;
        }
    }
}

// The table of box orders gives the order the boxes' distances sort into, for every cell
// within 200 of the cell searched toward and at the 16-bit edges (where a box wraps and the
// search sorts the boxes themselves).
TEST(Paths, TheBoxOrderTableMatchesTheSortedDistances) {
    for (std::int32_t dr = -200; dr <= 200; ++dr)
        for (std::int32_t dc = -200; dc <= 200; ++dc) {
            const Cell cell{static_cast<std::int16_t>(dr + 7), static_cast<std::int16_t>(dc - 3)};
            ASSERT_EQ(orders::box_order(dr, dc),
                      orders::sorted_box_order(orders::collect_box_cells(cell), {7, -3}))
                << dr << "," << dc;
        }
    // Boxes past the edge wrap to the other end, far from a goal near the edge: they come last.
    const auto wrapped =
        orders::sorted_box_order(orders::collect_box_cells({32767, 0}), {32760, 0});
    EXPECT_EQ(wrapped, (orders::BoxOrder{1, 0, 2, 3, 4, 6, 5, 7}));
}

TEST(Paths, TheGoalMayBeACellOnlyTheGroupedPartyEnters) {
    kit::FightBuilder f = walker_scene();
    f.cell(5, 8, 0, 10);  // below the walkable range: a map event cell
    EXPECT_EQ(path(f.game(), {5, 5}, {5, 8}), (Path{{5, 6}, {5, 7}, {5, 8}}));
    // Never on the way, and not while the party is broken up.
    EXPECT_EQ(path(f.game(), {5, 5}, {5, 9})->size(), 4u);
    EXPECT_NE(path(f.game(), {5, 5}, {5, 9})->at(2), (Cell{5, 8}));
    f.walker(0, 5, 5);
    EXPECT_EQ(path(f.game(), {5, 5}, {5, 8}), std::nullopt);
}

TEST(Paths, SixtyTwoStepsAtMost) {
    const GroundGame game = walker_scene(1, 80).game();
    const std::optional<Path> far = path(game, {5, 0}, {5, 62});
    ASSERT_TRUE(far);
    EXPECT_EQ(far->size(), 62u);
    EXPECT_EQ(far->back(), (Cell{5, 62}));
    EXPECT_EQ(path(game, {5, 0}, {5, 63}), std::nullopt);
}

TEST(Paths, DirectionsAndCellNpcs) {
    kit::FightBuilder f = walker_scene();
    f.occupant(2, 3, 0x3F);
    f.ds().byte(kit::FightBuilder::kMapAt + 3 * (2 * 40 + 3) + 2, 0x40 | 0x3F);
    const GroundGame game = f.game();
    EXPECT_EQ(orders::step_direction(game, 0, 1), kEast);
    EXPECT_EQ(orders::step_direction(game, -1, -1), 7);
    EXPECT_EQ(orders::step_direction(game, 0, 0), 8);  // the kit leaves entry 8 at (0, 0)
    EXPECT_EQ(orders::step_direction(game, 2, 0), std::nullopt);
    EXPECT_EQ(orders::cell_npc(game, 2, 3), 0x3F);
    EXPECT_EQ(orders::cell_npc(game, 2, 4), 0);
    EXPECT_EQ(orders::cell_npc(game, -1, 3), 0);
    EXPECT_EQ(orders::cell_npc(game, 2, 40), 0);
}

std::uint8_t route_length(const GroundGame& game) {
    return static_cast<std::uint8_t>(state::peek_ds(game, kWalker0 + 0x16, 1));
}

Cell party_cell(const GroundGame& game) {
    return {static_cast<std::int16_t>(state::peek_ds(game, 0x6B6C, 2) / 2),
            static_cast<std::int16_t>(state::peek_ds(game, 0x63F5, 2) / 2)};
}

TEST(MoveOrder, PaceAndMovementPoints) {
    struct Case {
        orders::MoveMode pace;
        std::int16_t length;
        std::uint8_t speed;
        bool evade;
        std::int32_t mp;
        std::string line;
    };
    using M = orders::MoveMode;
    for (const Case& c :
         std::vector<Case>{{M::Auto, 10, 1, false, 0, "Ada walks 10 squares"},
                           {M::Auto, 11, 2, false, 9, "Ada runs 11 squares"},
                           {M::Evade, 5, 1, true, 0, "Ada evades 5 squares"},
                           {M::Evade, 6, 2, true, 8, "Ada evades 6 squares"},
                           {M::Walk, 12, 1, false, 0, "Ada walks 10 squares, 2 to go"},
                           {M::Run, 1, 2, false, 19, "Ada runs 1 square"}}) {
        GroundGame game = walker_scene().game();
        start_fight(game);
        orders::move_order(game, 5, static_cast<std::int16_t>(5 + c.length), c.pace);
        const round::Turn& turn = game.combat->p1.turns[0];
        EXPECT_EQ(turn.speed, c.speed) << c.line;
        EXPECT_EQ(turn.evade, c.evade) << c.line;
        EXPECT_EQ(turn.mp, c.mp) << c.line;
        EXPECT_TRUE(turn.moved);
        ASSERT_FALSE(game.combat->p1.log.empty());
        EXPECT_EQ(game.combat->p1.log.back(), c.line);
    }
    // A second order in the turn keeps the pace and the points left.
    GroundGame game = walker_scene().game();
    start_fight(game);
    orders::move_order(game, 5, 8, M::Walk);
    orders::move_order(game, 5, 17, M::Run);
    const round::Turn& turn = game.combat->p1.turns[0];
    EXPECT_EQ(turn.speed, 1);
    EXPECT_EQ(turn.mp, 0);
    EXPECT_EQ(game.combat->p1.log.back(), "Ada walks 7 squares, 2 to go");
    EXPECT_EQ(party_cell(game), (Cell{5, 15}));
    // Out of points: refused before the search.
    orders::move_order(game, 5, 16, M::Run);
    EXPECT_EQ(game.combat->p1.log.back(), "no Move left");
    EXPECT_EQ(game.combat->orders.hover, "no Move left");
}

TEST(MoveOrder, LinesRouteAndNoPath) {
    GroundGame game = walker_scene().game();
    start_fight(game);
    game.combat->orders.hover = "old";
    orders::move_order(game, 5, 6, orders::MoveMode::Walk);
    EXPECT_EQ(game.combat->p1.log.back(), "Ada walks 1 square");
    EXPECT_EQ(route_length(game), 0);
    EXPECT_EQ(game.combat->orders.hover, "");
    EXPECT_EQ(state::peek_ds(game, 0x6D17, 1), 1u);
    // Two points left, five cells to go: two walked, the other three queued as route steps.
    game.combat->p1.turns[0].mp = 2;
    orders::move_order(game, 5, 11, orders::MoveMode::Walk);
    EXPECT_EQ(game.combat->p1.log.back(), "Ada walks 2 squares, 3 to go");
    EXPECT_EQ(route_length(game), 3);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(state::peek_ds(game, static_cast<std::uint16_t>(kWalker0 + 0x17 + i), 1), kEast);
    // The own cell: no path, nothing moves.
    game.combat->p1.turns[0].mp = 5;
    orders::move_order(game, 5, 8, orders::MoveMode::Walk);
    EXPECT_EQ(game.combat->p1.log.back(), "no path");
    EXPECT_EQ(party_cell(game), (Cell{5, 8}));
    // Outside a fight every step owes 11 ticks to the combat clock and the exploration counts.
    GroundGame quiet = walker_scene().game();
    orders::move_order(quiet, 5, 8, orders::MoveMode::Run);
    EXPECT_EQ(quiet.combat->p1.log.back(), "Ada walks 3 squares");
    EXPECT_EQ(quiet.combat->p1.pending, 33u);
    EXPECT_EQ(quiet.combat->p1.walked, 33u);
    EXPECT_EQ(quiet.combat->p1.turns[0], round::Turn{});
}

TEST(MoveOrder, APeacefulNpcInTheWayDefersTheWalkAndWaits) {
    kit::FightBuilder f = walker_scene();
    f.npc({.n = 1, .row = 5, .col = 8, .attitude = 2}).occupant(5, 8, 1);
    GroundGame game = f.game(100);
    game.mode = 7;
    game.recording = true;
    game.trace_host_calls = true;
    static_cast<kit::FakeHost&>(*game.host).dumps = true;
    orders::move_order(game, 5, 10, orders::MoveMode::Auto);
    EXPECT_EQ(party_cell(game), (Cell{5, 7}));
    ASSERT_TRUE(game.deferred_walk);
    EXPECT_EQ(*game.deferred_walk, (GroundGame::DeferredWalk{0, 5, 10}));
    EXPECT_FALSE(game.announce_pending);
    EXPECT_EQ(game.combat->p1.log, (std::vector<std::string>{"Waiting for NPC 1 to move"}));
    EXPECT_EQ(game.combat->orders.hover, "waiting");
    EXPECT_EQ(route_length(game), 3);
    // The wait is the walk's last act: the clock read as its mark stands 18 ticks before the end.
    const std::string trace = static_cast<kit::FakeHost&>(*game.host).file_text("boot.jsonl");
    const std::uint32_t now = game.clock->now();
    ASSERT_GT(now, 118u);
    EXPECT_NE(trace.find(fmt::format("\"name\":\"get_ticks\",\"args\":[],\"tick\":{},", now - 18)),
              std::string::npos);
    // The next walk clears the deferred one.
    orders::move_order(game, 4, 7, orders::MoveMode::Auto);
    EXPECT_FALSE(game.deferred_walk);
    EXPECT_EQ(game.combat->p1.log.back(), "Ada walks 1 square");
}

}  // namespace

}  // namespace combat_paths_test
