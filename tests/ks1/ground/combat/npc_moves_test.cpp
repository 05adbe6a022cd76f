/*
 * Checks how NPCs move on the ground map: closing in on a goal, taking one step toward or away
 * from a target, entering a cell and wandering. The closing-in comparisons describe one map twice,
 * once as a game made by the fight builder and once as a predicate for a separate path model, and
 * then compare the two walks cell by cell. The remaining tests use fixed answers or repeat the
 * random draws on a generator of their own. Both descriptions must stay in step: a rule changed in
 * the builder's map has to change in the predicate as well.
 */
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/npc_turn.h"
#include "ks1/ground/combat/paths.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/machine/memory_access.h"
#include "tests/ks1/ground/combat/fire_test_kit.h"

namespace {

using namespace ks1;
using round::Cell;

// Rows and columns in a record are stored doubled, so cell 10 is written as 20. Offset 7 holds the
// NPC's kind in its low three bits and the leash above them.
constexpr std::uint16_t kRecord = 0x63F4 + 46;  // NPC 1's record

// Distance in steps when a diagonal costs as much as a straight step: (10, 10) to (13, 11) is 3. A
// result below 2 therefore means the same cell or a neighbour.
std::int32_t cheb(Cell a, Cell b) {
    return std::max(std::abs(a.row - b.row), std::abs(a.col - b.col));
}

// The closing-in walk as the rules state it, written apart from the game's code: a
// breadth-first search to a cell next to the goal, else the best single step toward it.
using Enter = std::function<bool(Cell)>;

// Returns only the first step, because the walk searches again from each new cell. p must be at
// least two cells from g, which model_walk ensures. The search ends as soon as it reaches a
// neighbour of g, so enter is never asked about g itself, which the party may be standing on.
std::optional<Cell> model_first_step(const Enter& enter, Cell p, Cell g) {
    std::deque<std::pair<Cell, int>> queue{{p, 0}};
    // Maps each reached cell to the one it was first reached from, and so also serves as the set
    // of visited cells. The start is left out, which is why it needs its own test below.
    std::map<Cell, Cell> pred;
    while (!queue.empty()) {
        const auto [c, depth] = queue.front();
        queue.pop_front();
        // A cell found at depth 62 can still end the search, but nothing is searched beyond it, so
        // the longest way found has 62 steps.
        if (depth >= 62) continue;
        std::vector<Cell> near;
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc)
                if (dr != 0 || dc != 0)
                    near.push_back({static_cast<std::int16_t>(c.row + dr),
                                    static_cast<std::int16_t>(c.col + dc)});
        // Orders cells by steps to the goal, then by squared straight-line distance. With the goal
        // at (10, 30), cell (10, 11) gives {19, 361} and (9, 11) gives {19, 362}, so the straight
        // step is tried before the diagonal.
        auto key = [&](Cell x) {
            const int r = x.row - g.row, k = x.col - g.col;
            return std::pair{cheb(x, g), r * r + k * k};
        };
        // The sort has to be stable: cells with equal keys keep the row-by-row order of the loops
        // above, and that order decides which of several equally short ways is returned.
        std::stable_sort(near.begin(), near.end(), [&](Cell a, Cell b) { return key(a) < key(b); });
        for (const Cell x : near) {
            if (x == p || pred.contains(x) || !enter(x)) continue;
            pred[x] = c;
            if (cheb(x, g) < 2) {
                // Follow the predecessors back until the one that came straight from p; that cell
                // is the first step of the way found.
                Cell back = x;
                while (pred.at(back) != p) back = pred.at(back);
                return back;
            }
            queue.push_back({x, depth + 1});
        }
    }
    // No way within the depth limit, so take a single step that strictly lowers the distance. Only
    // a smaller distance replaces the kept cell, so the first of equals in row order wins: from
    // (10, 10) toward (10, 30) that is (9, 11), where the search would have tried (10, 11) first.
    std::optional<Cell> kept;
    int best = cheb(p, g);
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
            const Cell x{static_cast<std::int16_t>(p.row + dr),
                         static_cast<std::int16_t>(p.col + dc)};
            if ((dr != 0 || dc != 0) && enter(x) && cheb(x, g) < best) {
                best = cheb(x, g);
                kept = x;
            }
        }
    return kept;
}

// Stops next to the goal, after left steps, or when no step helps. The starting cell is not part
// of the result, so an empty walk means the NPC stayed where it was.
std::vector<Cell> model_walk(const Enter& enter, Cell p, Cell g, int left) {
    std::vector<Cell> walk;
    for (int i = 0; i < left && cheb(p, g) >= 2; ++i) {
        const std::optional<Cell> s = model_first_step(enter, p, g);
        if (!s) break;
        p = *s;
        walk.push_back(p);
    }
    return walk;
}

// One scene, read by both build and model_enter. A leash of 0 means none, and home then has no
// influence on the model.
struct Map {
    std::int16_t rows = 36, cols = 40;
    std::set<Cell> walls, units;
    Cell party;
    Cell npc;
    std::uint8_t leash = 0;
    Cell home;
};

// The height is handed over in units of 12 rows, so rows must be a multiple of 12; 36 becomes 3.
// Walls are cells with flags and tile 0, other units are map marks with number 9. Shifting the
// leash by three leaves the low bits 0, which makes this an NPC of kind 0.
kit::FightBuilder build(const Map& m) {
    kit::FightBuilder f(static_cast<std::uint8_t>(m.rows / 12), static_cast<std::uint16_t>(m.cols));
    f.member({.slot = 0, .name = "Ada"}).order({0}).party(m.party.row, m.party.col);
    f.npc({.n = 1, .row = m.npc.row, .col = m.npc.col}).occupant(m.npc.row, m.npc.col, 1);
    for (const Cell c : m.walls) f.cell(c.row, c.col, 0, 0);
    for (const Cell c : m.units) f.occupant(c.row, c.col, 9);
    f.ds().byte(kRecord + 7, static_cast<std::uint8_t>(m.leash << 3));
    f.ds().word(kRecord + 3, static_cast<std::uint16_t>(2 * m.home.row));
    f.ds().word(kRecord + 5, static_cast<std::uint16_t>(2 * m.home.col));
    return f;
}

Map mk(Cell party, Cell npc, std::uint8_t leash = 0, Cell home = {}) {
    Map m;
    m.party = party;
    m.npc = npc;
    m.leash = leash;
    m.home = home;
    return m;
}

// Holds its own copy of the map, so later changes to m do not reach it. The leash comparison is
// strict and made on each axis by itself: leash 6 around column 10 allows columns 5 to 15.
Enter model_enter(const Map& m) {
    return [m](Cell c) {
        if (c.row < 0 || c.col < 0 || c.row >= m.rows || c.col >= m.cols) return false;
        if (m.walls.contains(c) || m.units.contains(c) || c == m.party) return false;
        return m.leash == 0 ||
               (std::abs(c.row - m.home.row) < m.leash && std::abs(c.col - m.home.col) < m.leash);
    };
}

TEST(NpcPath, ClosingInFollowsTheSearchedPath) {
    std::vector<std::pair<std::string, Map>> maps;
    maps.push_back({"open", mk({20, 30}, {5, 5})});
    Map wall = mk({10, 30}, {10, 5});
    for (std::int16_t r = 0; r < 36; ++r)
        if (r != 25) wall.walls.insert({r, 15});
    maps.push_back({"a wall with a gap", wall});
    Map units = mk({10, 20}, {10, 10});
    for (std::int16_t r = 7; r <= 13; ++r) units.units.insert({r, 14});
    maps.push_back({"a row of units", units});
    // The party is out of the leash's reach, so the search fails and single steps remain: (9, 11),
    // (8, 12), (7, 13), (6, 14), (5, 15). There both axes are 5 from home and column 16 is closed,
    // so the walk ends.
    Map leash = mk({10, 30}, {10, 10}, 6, {10, 10});
    maps.push_back({"a leash", leash});
    // All eight neighbours are walls, so the expected walk is empty and the NPC must keep its cell
    // and its map mark.
    Map boxed = mk({10, 30}, {10, 10});
    for (const Cell c : orders::collect_box_cells({10, 10})) boxed.walls.insert(c);
    maps.push_back({"boxed", boxed});
    // Row 16 can be crossed at column 39 alone, at least 37 steps from (2, 2). The 40 steps
    // allowed run out on the far side, well before the party is reached.
    Map far = mk({30, 38}, {2, 2});
    for (std::int16_t c = 0; c < 39; ++c) far.walls.insert({16, c});  // only the last column
    maps.push_back({"a long way round", far});
    // The way round is longer than the search may go, so each step must lower the distance by
    // itself: 4 at the start, 3 at (0, 18), 2 at (0, 19), and then the wall in column 20 leaves
    // nothing better.
    Map deep = mk({0, 21}, {0, 17});
    for (std::int16_t r = 0; r < 35; ++r) deep.walls.insert({r, 20});  // round it: 70 steps
    maps.push_back({"beyond the depth limit: single steps", deep});

    for (const auto& [what, m] : maps) {
        GroundGame game = build(m).game();
        kit::open_encounter(game, kit::fight_def("f", round::boundary::Level{}));
        game.combat->p1.fx.unit = round::Unit{round::Unit::Kind::Npc, 1};
        const auto [steps, interrupted] = npc_turn::close_in(game, 1, 40, 0);
        const std::vector<Cell> expected = model_walk(model_enter(m), m.npc, m.party, 40);
        // This case is also held against a written-out answer, so that the model is checked and
        // not only its agreement with the game.
        if (what.starts_with("beyond")) {
            EXPECT_EQ(expected, (std::vector<Cell>{{0, 18}, {0, 19}}));
        }
        // The game lists the cells entered in order and without the starting cell, the same form
        // as the model's walk.
        EXPECT_EQ(game.combat->p1.fx.walk, expected) << what;
        EXPECT_EQ(steps, expected.size()) << what;
        EXPECT_FALSE(interrupted);
        const Cell end = expected.empty() ? m.npc : expected.back();
        EXPECT_EQ(round::npc_cell(game, 1), end) << what;
        // The map marks moved with the NPC.
        const auto mark = [&](Cell c) {
            // The map has three bytes a cell, row by row, and the low six bits of the third hold
            // the occupant's number. For (10, 10) on 40 columns the offset is 3 * 410 + 2 = 1232.
            return state::peek_ds(game,
                                  static_cast<std::uint16_t>(kit::FightBuilder::kMapAt +
                                                             3 * (c.row * m.cols + c.col) + 2),
                                  1) &
                   0x3F;
        };
        EXPECT_EQ(mark(end), 1u) << what;
        // Without a step the start is also the end, and its mark must stay, so the vacated cell is
        // checked only after a real walk.
        if (!expected.empty()) {
            EXPECT_EQ(mark(m.npc), 0u) << what;
            EXPECT_EQ(game.combat->p1.npcs[1].speed, 1);
            EXPECT_EQ(game.combat->p1.npcs[1].last_seen, m.party);
        }
    }
}

// Several NPCs close in on one member in turn, each walk against the model's, which sees the
// others where they stand: the first steps of a way taken straight, the rest of a searched way
// walked on, ways shared by NPCs with one goal, and goals with no way. In a fight each takes
// a whole walk; outside one each takes a step a round, as the follows of a tick.
TEST(NpcPath, SeveralNpcsClosingInOnOneMemberWalkTheModelsWays) {
    // npcs lists the starting cells; the NPC at index i gets number i + 1 in the game.
    struct Scene {
        std::string what;
        Map map;
        std::vector<Cell> npcs;
    };
    std::vector<Scene> scenes;
    const std::vector<Cell> spread = {{2, 2}, {2, 37}, {33, 2}, {33, 37}, {30, 20}, {3, 20}};
    scenes.push_back({"open ground", mk({18, 20}, {}), spread});
    // Row 4 gives r / 4 = 1, which is odd, so its gap is at column 1; row 8 gives 2 and column 38.
    // Going up through several rows means crossing nearly the full width each time.
    Map maze = mk({1, 20}, {});
    // Walls on every fourth row with a gap at alternating ends: ways of up to 62 steps and past.
    for (std::int16_t r = 4; r < 36; r += 4)
        for (std::int16_t c = 0; c < 40; ++c)
            if (c != ((r / 4) % 2 == 0 ? 38 : 1)) maze.walls.insert({r, c});
    scenes.push_back({"a maze", maze, {{6, 5}, {6, 30}, {10, 20}, {14, 2}, {22, 36}, {34, 20}}});
    // The ring closes rows 14 to 22 and columns 16 to 24 around the member at (18, 20). No search
    // can succeed, so every walk here is made of single steps.
    Map ring = mk({18, 20}, {});
    for (std::int16_t r = 14; r <= 22; ++r)
        for (std::int16_t c = 16; c <= 24; ++c)
            if (r == 14 || r == 22 || c == 16 || c == 24) ring.walls.insert({r, c});
    scenes.push_back({"a member walled in", ring, spread});
    Map blocks = mk({18, 20}, {});
    // A fixed seed gives the same blocks on each run, and the unsigned arithmetic wraps by
    // definition. About a quarter of the cells become walls; the party's cell and the NPCs' starts
    // are kept free.
    std::uint32_t seed = 11;
    for (std::int16_t r = 0; r < 36; ++r)
        for (std::int16_t c = 0; c < 40; ++c) {
            seed = seed * 1103515245u + 12345u;
            const Cell cell{r, c};
            if ((seed >> 16) % 100 < 25 && cell != blocks.party &&
                std::ranges::find(spread, cell) == spread.end())
                blocks.walls.insert(cell);
        }
    scenes.push_back({"scattered blocks", blocks, spread});

    for (const auto& [what, m, npcs] : scenes)
        for (const bool fight : {true, false}) {
            kit::FightBuilder f(static_cast<std::uint8_t>(m.rows / 12),
                                static_cast<std::uint16_t>(m.cols));
            f.member({.slot = 0, .name = "Ada"}).order({0}).party(m.party.row, m.party.col);
            for (const Cell c : m.walls) f.cell(c.row, c.col, 0, 0);
            // Numbers start at 1 because a map mark of 0 stands for an empty cell.
            for (std::size_t i = 0; i < npcs.size(); ++i) {
                const auto n = static_cast<std::uint8_t>(i + 1);
                f.npc({.n = n, .row = npcs[i].row, .col = npcs[i].col})
                    .occupant(npcs[i].row, npcs[i].col, n);
            }
            GroundGame game = f.game();
            kit::open_encounter(game, kit::fight_def("f", round::boundary::Level{}));
            // The encounter is opened first and then taken away again, in both places that record
            // it, so the two runs differ in nothing else of their setup.
            if (!fight) {
                game.combat->p1.encounter.reset();
                game.combat->encounter = false;
            }
            std::vector<Cell> at = npcs;
            std::size_t moved = 0;
            // Both runs give each NPC up to 14 steps: one round of 14, or 14 rounds of one step
            // with the others moving in between.
            const int rounds = fight ? 1 : 14, left = fight ? 14 : 1;
            for (int pass = 0; pass < rounds; ++pass)
                for (std::size_t i = 0; i < at.size(); ++i) {
                    const auto n = static_cast<std::uint8_t>(i + 1);
                    const Enter open = model_enter(m);
                    // Reads at by reference, so an NPC meets those that moved earlier in the round
                    // in their new cells. Its own entry is skipped, as it does not block itself.
                    const Enter enter = [&](Cell c) {
                        for (std::size_t j = 0; j < at.size(); ++j)
                            if (j != i && at[j] == c) return false;
                        return open(c);
                    };
                    const std::vector<Cell> expected = model_walk(enter, at[i], m.party, left);
                    // Cleared for each NPC, so that fx.walk holds this NPC's cells alone when it
                    // is compared.
                    game.combat->p1.fx = round::Fx{};
                    game.combat->p1.fx.unit = round::Unit{round::Unit::Kind::Npc, n};
                    const auto [steps, interrupted] = npc_turn::close_in(
                        game, n, static_cast<std::uint64_t>(left), fight ? 0 : 6);
                    // A fatal check, because after one wrong walk the positions in at would no
                    // longer match the game and the later comparisons would mean nothing.
                    ASSERT_EQ(game.combat->p1.fx.walk, expected)
                        << what << (fight ? " in a fight" : " outside a fight") << ", NPC "
                        << int{n} << ", round " << pass;
                    EXPECT_EQ(steps, expected.size());
                    if (!expected.empty()) at[i] = expected.back();
                    EXPECT_EQ(round::npc_cell(game, n), at[i]);
                    moved += expected.size();
                }
            // Two empty walks also compare equal, so make sure that somebody moved in each scene.
            EXPECT_GT(moved, 0u) << what;
        }
}

TEST(NpcPath, TheMemberSearchKeepsItsPaths) {
    // The member's search and the NPCs' share one breadth-first walk and its box order.
    EXPECT_EQ(
        orders::collect_box_cells({5, 7}),
        (std::array<Cell, 8>{Cell{4, 6}, {4, 7}, {4, 8}, {5, 6}, {5, 8}, {6, 6}, {6, 7}, {6, 8}}));
    std::set<Cell> walls;
    // The wall leaves rows 9 to 11 of column 5 open on this 12 by 12 ground. Crossing at (9, 5)
    // takes 7 steps down and 7 up, while row 10 would take 16, so a shortest path has to contain
    // (9, 5).
    for (std::int16_t r = 0; r < 9; ++r) walls.insert({r, 5});
    // Captures walls by reference: the three cells inserted at the end close the gap for this same
    // predicate, and the search must then find nothing.
    auto enter = [&](Cell c) {
        return c.row >= 0 && c.col >= 0 && c.row < 12 && c.col < 12 && !walls.contains(c);
    };
    const auto path = orders::search_path(Cell{2, 2}, Cell{2, 8}, enter, enter);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->back(), (Cell{2, 8}));
    EXPECT_TRUE(std::ranges::find(*path, Cell{9, 5}) != path->end());
    for (std::size_t i = 1; i < path->size(); ++i) EXPECT_EQ(cheb((*path)[i - 1], (*path)[i]), 1);
    // Twice the same search gives the same path: the scratch is reset between searches.
    EXPECT_EQ(orders::search_path(Cell{2, 2}, Cell{2, 8}, enter, enter), path);
    walls.insert({9, 5});
    walls.insert({10, 5});
    walls.insert({11, 5});
    EXPECT_FALSE(orders::search_path(Cell{2, 2}, Cell{2, 8}, enter, enter));
}

// A remembered cell counts as reached once the NPC is next to it, and is then forgotten. (11, 11)
// is one step from (10, 10), so it is dropped before any move is made.
TEST(NpcPath, LastSeenIsForgottenOnArrival) {
    Map m = mk({10, 30}, {10, 10});
    GroundGame game = build(m).game();
    kit::open_encounter(game, kit::fight_def("f", round::boundary::Level{}));
    game.combat->p1.npcs[1].last_seen = Cell{11, 11};  // next to the NPC, nobody there
    const auto [steps, interrupted] = npc_turn::close_in(game, 1, 2, 0);
    EXPECT_EQ(steps, 1u);  // the first iteration forgets it, the second heads for Ada
    EXPECT_EQ(round::npc_cell(game, 1), (Cell{10, 11}));
    EXPECT_EQ(game.combat->p1.npcs[1].last_seen, m.party);

    // With nobody acting, the NPC walks to where it last saw the party and stops there.
    Map alone = mk({10, 30}, {10, 10});
    kit::FightBuilder f = build(alone);
    // With no hits left Ada is no goal, so only the remembered cell draws the NPC. From (10, 10)
    // it stops at (10, 13), next to (10, 14), after 3 of the 10 steps allowed.
    f.member({.slot = 0, .name = "Ada", .hits = 0});
    GroundGame g = f.game();
    kit::open_encounter(g, kit::fight_def("f", round::boundary::Level{}));
    g.combat->p1.npcs[1].last_seen = Cell{10, 14};
    EXPECT_EQ(npc_turn::close_in(g, 1, 10, 0).first, 3u);
    EXPECT_EQ(round::npc_cell(g, 1), (Cell{10, 13}));
    EXPECT_FALSE(g.combat->p1.npcs[1].last_seen);
}

TEST(NpcMoves, WhoMayEnterACell) {
    // The defaults describe a cell that may be entered, so a case names just what differs. type is
    // written to the record unchanged: 3 << 3 is kind 0 with a leash of 3, and 4 is a fixed NPC
    // without a leash.
    struct Case {
        std::string what;
        std::uint8_t type = 0;
        Cell cell{10, 12};
        std::uint8_t flags = 0, tile = 20;
        bool ignore = false;
        std::function<void(kit::FightBuilder&)> setup = nullptr;
        bool ok = true;
    };
    const std::vector<Case> cases = {
        {"open ground", 0, {10, 12}},
        {"off the map", 0, {-1, 12}, 0, 20, false, nullptr, false},
        {"past the last row", 0, {36, 12}, 0, 20, false, nullptr, false},
        {"past the last column", 0, {10, 40}, 0, 20, false, nullptr, false},
        {"a fixed NPC", 4, {10, 12}, 0, 20, false, nullptr, false},
        {"leash 3: two columns from home", 3 << 3, {10, 12}},
        {"leash 3: three columns from home", 3 << 3, {10, 13}, 0, 20, false, nullptr, false},
        {"leash 3 ignored", 3 << 3, {10, 13}, 0, 20, true},
        {"the party's cell", 0, {20, 20}, 0, 20, false, nullptr, false},
        {"the party's cell in vehicle 2",
         0,
         {20, 20},
         0,
         20,
         false,
         [](kit::FightBuilder& f) { f.ds_byte(0x6C3B, 2); }},
        {"the party's cell while aiming",
         0,
         {20, 20},
         0,
         20,
         false,
         [](kit::FightBuilder& f) { f.ds_byte(0x6C42, 1); }},
        {"a unit there",
         0,
         {10, 12},
         0,
         20,
         false,
         [](kit::FightBuilder& f) { f.occupant(10, 12, 5); },
         false},
        {"a walker there",
         0,
         {10, 12},
         0,
         20,
         false,
         [](kit::FightBuilder& f) { f.walker(1, 10, 12); },
         false},
        {"tile 37", 0, {10, 12}, 0, 37},
        {"tile 39", 0, {10, 12}, 0, 39, false, nullptr, false},
        {"tile 38", 0, {10, 12}, 0, 38, false, nullptr, false},
        {"tile 15", 0, {10, 12}, 0, 15, false, nullptr, false},
        {"tile 40", 0, {10, 12}, 0, 40, false, nullptr, false},
        {"kind 1 on land", 1, {10, 12}, 0, 20, false, nullptr, false},
        {"flagged: kind 0 on 5", 0, {10, 12}, 1, 5},
        {"flagged: kind 0 on 100", 0, {10, 12}, 1, 100, false, nullptr, false},
        {"flagged: kind 1 on 65", 1, {10, 12}, 1, 65},
        {"flagged: kind 1 on 64", 1, {10, 12}, 1, 64, false, nullptr, false},
        {"flagged: kind 2 on 64", 2, {10, 12}, 1, 64},
        {"flagged: kind 2 on 65", 2, {10, 12}, 1, 65, false, nullptr, false},
        {"flagged: kind 3 on 94", 3, {10, 12}, 1, 94},
        {"flagged: kind 3 on 39", 3, {10, 12}, 1, 39, false, nullptr, false},
    };
    for (const Case& c : cases) {
        kit::FightBuilder f(3, 40);
        f.member({.slot = 0, .name = "Ada"}).order({0}).party(20, 20);
        f.npc({.n = 1, .row = 10, .col = 10});
        f.ds().byte(kRecord + 7, c.type).word(kRecord + 3, 20).word(kRecord + 5, 20);
        // Cells off the map are only asked about; there is nothing on the map to write for them.
        // The flags and tile must be set before setup runs, which may add an occupant or a walker
        // to the same cell.
        if (c.cell.row >= 0 && c.cell.row < 36 && c.cell.col < 40)
            f.cell(c.cell.row, c.cell.col, c.flags, c.tile);
        if (c.setup) c.setup(f);
        const GroundGame game = f.game();
        EXPECT_EQ(npc_turn::npc_can_enter(game, 1, c.cell.row, c.cell.col, c.ignore), c.ok)
            << c.what;
    }
}

// The first flag chooses toward or away, the second ignores the leash. Either way a step must
// strictly improve on the distance from where the NPC stands, and otherwise there is no step.
TEST(NpcMoves, BestStepAwayAndToward) {
    kit::FightBuilder f(3, 40);
    f.member({.slot = 0, .name = "Ada"}).order({0}).party(30, 30);
    f.npc({.n = 1, .row = 10, .col = 10});
    GroundGame game = f.game();
    // Away from a target 3 rows off only cells at distance 4 count; the first of them is kept.
    EXPECT_EQ(npc_turn::best_step(game, 1, {13, 10}, false, false), (Cell{9, 9}));
    EXPECT_EQ(npc_turn::best_step(game, 1, {13, 10}, true, false), (Cell{11, 9}));
    // The cells nearer the target walled off: toward finds nothing better.
    kit::FightBuilder g = f;
    // From (10, 10) these three are the only neighbours at distance 2 from (13, 10); the others
    // are at 3 or more, no better than staying.
    for (const std::int16_t c : {9, 10, 11}) g.cell(11, c, 0, 0);
    GroundGame walled = g.game();
    EXPECT_FALSE(npc_turn::best_step(walled, 1, {13, 10}, true, false));
    // A leashed NPC at the edge of its leash can only move back in unless the leash is ignored.
    kit::FightBuilder h = f;
    // A leash of 1 needs a difference below 1 on both axes, so only the home cell (10, 10)
    // qualifies. The NPC stands on it, and every neighbour is refused.
    h.ds().byte(kRecord + 7, 1 << 3).word(kRecord + 3, 20).word(kRecord + 5, 20);
    GroundGame leashed = h.game();
    EXPECT_FALSE(npc_turn::best_step(leashed, 1, {13, 10}, false, false));
    EXPECT_EQ(npc_turn::best_step(leashed, 1, {13, 10}, false, true), (Cell{9, 9}));
}

TEST(NpcMoves, WanderDraws) {
    using fire_test::Lcg;
    // Sets up the bytes that steer wandering: 36 is the facing, 37 the steps left, 39 the turn and
    // 40 the animation. Passing steps as 0 forces a new course on the first iteration.
    auto scene = [](std::uint8_t type, std::uint8_t steps, std::uint8_t facing, std::uint8_t turn) {
        kit::FightBuilder f(3, 40);
        f.member({.slot = 0, .name = "Ada"}).order({0}).party(30, 30).step_tables();
        f.npc({.n = 1, .row = 10, .col = 10, .weapon = 0}).occupant(10, 10, 1);
        f.ds()
            .byte(kRecord + 7, type)
            .byte(kRecord + 36, facing)
            .byte(kRecord + 37, steps)
            .byte(kRecord + 39, turn)
            .byte(kRecord + 40, 0);
        return f;
    };
    auto byte = [](const GroundGame& g, std::uint16_t at) {
        // Reads an unsigned byte, so a stored -1 comes back as 255; the checks on turn and
        // animation cast it to a signed byte first.
        return state::peek_ds(g, kRecord + at, 1);
    };

    // Kind 0 walking east with steps to spare: six half moves, three cells, no draws.
    GroundGame walk = scene(0, 10, 2, 0).game();
    // Each half move uses up one step, so 10 steps become 4 after six of them. The generator must
    // keep its state, since a course with steps left needs no draw.
    walk.rng_state = 77;
    EXPECT_EQ(npc_turn::wander(walk, 1, 6), 3);
    EXPECT_EQ(round::npc_cell(walk, 1), (Cell{10, 13}));
    EXPECT_EQ(byte(walk, 37), 4u);
    EXPECT_EQ(walk.rng_state, 77u);
    EXPECT_EQ(state::peek_ds(walk, 0x6B73, 2), 0xFFFFu);

    // Count 1 stops only once the NPC stands on a cell again: two half moves.
    GroundGame one = scene(0, 10, 2, 0).game();
    EXPECT_EQ(npc_turn::wander(one, 1, 1), 1);

    // A fixed NPC turns in place: random(20) + 20 steps, then random(10) < 5 turns it left.
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        GroundGame fixed = scene(4, 0, 3, 1).game();
        fixed.rng_state = seed;
        EXPECT_EQ(npc_turn::wander(fixed, 1, 6), 0);
        Lcg g{seed};
        // The draws must come in the game's order, steps before turn, as each one advances the
        // generator. A draw of 7 gives 27 steps, of which 22 remain after the countdown.
        std::uint32_t steps = g.draw(20) + 20;
        const std::int8_t turn = g.draw(10) < 5 ? -1 : 1;
        steps -= 5;                      // the other five iterations count down
        EXPECT_EQ(byte(fixed, 36), 4u);  // facing 3 turned by the old turn, 1
        EXPECT_EQ(byte(fixed, 37), steps);
        EXPECT_EQ(static_cast<std::int8_t>(byte(fixed, 39)), turn);
        EXPECT_EQ(round::npc_cell(fixed, 1), (Cell{10, 10}));
    }

    // No steps left: one iteration draws a new course (as the model below does) and moves not.
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        GroundGame stuck = scene(0, 0, 0, 0).game();
        stuck.rng_state = seed;
        Lcg g{seed};
        std::int32_t turn = 0;
        std::uint32_t steps = 0;
        std::int32_t animation = 0;
        // The first draw chooses between standing still and walking on. Here the turn is drawn
        // before the steps, the reverse of the fixed NPC, and swapping the two would change both
        // values.
        if (g.draw(10) < 5) {
            steps = 5 + g.draw(10);
            animation = -1;
        } else {
            // The division makes three equal groups of ten: a draw of 4 gives -1, 14 gives 0 and
            // 27 gives 1.
            turn = static_cast<std::int32_t>(g.draw(30) / 10) - 1;
            steps = 2 + g.draw(10);
            animation = 0;  // 1, then toggled
        }
        EXPECT_EQ(npc_turn::wander(stuck, 1, 1), 0);
        // Equal states show that the game made the same number of draws as the model, not just
        // that the stored results agree.
        EXPECT_EQ(stuck.rng_state, g.state) << seed;
        // Facings run from 0 to 7, so a turn of -1 from 0 wraps to 7. The new turn is applied at
        // once here, whereas the fixed NPC still used its old one.
        EXPECT_EQ(byte(stuck, 36), turn < 0 ? 7u : static_cast<std::uint32_t>(turn)) << seed;
        EXPECT_EQ(byte(stuck, 37), steps) << seed;
        EXPECT_EQ(static_cast<std::int8_t>(byte(stuck, 39)), turn) << seed;
        EXPECT_EQ(static_cast<std::int8_t>(byte(stuck, 40)), animation) << seed;
        EXPECT_EQ(round::npc_cell(stuck, 1), (Cell{10, 10}));
    }
}

}  // namespace
