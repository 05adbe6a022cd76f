/*
 * Moves NPCs over the ground map in two ways: close_in walks one toward the party by whole cells,
 * and wander lets one roam by half cells. EnterView holds the rules for entering a cell and serves
 * the path search, best_step and npc_can_enter, while wander asks the machine routine npc_can_step
 * instead. For each step close_in picks a goal, gets a cell from step_toward and commits it with
 * move_npc. Both ways clear the cell flags at the old position before they write the new one to
 * the NPC's record and set the flags there.
 */
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "ks1/ground/combat/actor_checks.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/holds.h"
#include "ks1/ground/combat/npc_fields.h"
#include "ks1/ground/combat/npc_turn.h"
#include "ks1/ground/combat/paths.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"
#include "ks1/stage_state/orders.h"

namespace ks1::npc_turn {

namespace {

namespace f = fields;

constexpr std::uint16_t kAimHeld =
    dseg::kAimHeld;  // byte: non-zero lets NPCs onto the party's cell
constexpr std::uint16_t kBrokenUp =
    dseg::kBrokenUp;                           // two bytes: either non-zero, the party is split
constexpr std::uint16_t kFacingRows = 0x00D8;  // byte per facing: a row of the step table
// The third byte of a row is not read here.
constexpr std::uint16_t kStepRows = 0x0095;    // 3 bytes per row: signed x and y half steps
constexpr std::uint8_t kStandingRow = 5;
constexpr std::uint8_t kFixed = 4;  // the movement kind that never leaves its cell
// Caps the recorded walk only; the NPC still moves after the list is full.
constexpr std::size_t kWalkCells = 64;

// Shifts rather than divides, so negative words round down: 7 gives 3 and -1 gives -1, where a
// division would give 0.
std::int16_t half(std::uint32_t word) {
    return static_cast<std::int16_t>(static_cast<std::int16_t>(word) >> 1);
}

std::uint16_t u16(std::int32_t v) {
    return static_cast<std::uint16_t>(v);
}

// Row and column are half-cell words, twice the cell number. Callers pass 0 for the position being
// left and the NPC's number for the one being taken.
void set_cell_flags(GroundGame& game, std::uint32_t row, std::uint32_t col, std::uint32_t value) {
    walk::WalkCall call = walk::top_level(game);
    walk::call_routine_wide(call, "set_cell_flags", {row, col, value});
}

// Leash ignored while alerted or routed.
bool leash_ignored(const GroundGame& game, std::uint8_t n) {
    if (!game.combat) return false;
    const auto it = game.combat->p1.npcs.find(n);
    if (it == game.combat->p1.npcs.end()) return false;
    return it->second.alerted.has_value() || it->second.routed;
}

// Lets close_in tell a last seen cell that still holds a member from one that has been left.
bool member_on(const GroundGame& game, round::Cell cell) {
    for (const std::uint8_t m : round::acting_members(game, 0, 5))
        if (round::member_cell(game, m) == cell) return true;
    return false;
}

// What decides whether NPC n may enter cells, read from the image once for many cells.
struct EnterView {
    // All positions in this struct are whole cells, except the walkers' words, which stay in half
    // cells.
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    std::uint8_t kind = 0;
    std::int32_t leash = 0;  // 0: none, or ignored
    std::int32_t home_row = 0;
    std::int32_t home_col = 0;
    std::optional<round::Cell> party;  // closed to the NPC
    // Must stay declared before cells, whose initialiser reads map.segment; members are
    // initialised in order of declaration.
    state::FarPtr map;
    std::optional<ByteView> cells;  // the map's segment; none when it must be read by peek
    std::vector<std::pair<std::uint16_t, std::uint16_t>> walkers;  // position words in use

    // Takes a snapshot: after anything on the map moves, a new view is needed. This is why
    // step_toward builds one for each search.
    EnterView(const GroundGame& game, std::uint8_t n, bool ignore_leash)
        : rows(static_cast<std::int32_t>(state::peek_ds(game, dseg::kMapSectors, 1)) * 12),
          cols(static_cast<std::int32_t>(state::peek_ds(game, dseg::kMapColumns, 2))),
          map(state::peek_far_ptr(game, dseg::kMapPointer)),
          cells(state::plain_segment(game.memory, map.segment)) {
        const auto type = static_cast<std::uint8_t>(f::get(game, n, f::kType));
        // A type byte of 43 (binary 00101 011) gives kind 3 and leash 5.
        kind = type & 7;
        if (!ignore_leash) leash = type >> 3;
        home_row = static_cast<std::int16_t>(f::get(game, n, f::kHomeRow, 2)) / 2;
        home_col = static_cast<std::int16_t>(f::get(game, n, f::kHomeCol, 2)) / 2;
        // With the party left empty, the comparison in allows matches no cell, so the party's cell
        // is not closed by that test.
        if (state::peek_ds(game, dseg::kVehicle, 1) != 2 && state::peek_ds(game, kAimHeld, 1) == 0)
            party = round::Cell{
                static_cast<std::int16_t>(
                    static_cast<std::int16_t>(state::peek_ds(game, dseg::kPartyRow, 2)) / 2),
                static_cast<std::int16_t>(
                    static_cast<std::int16_t>(state::peek_ds(game, dseg::kPartyCol, 2)) / 2)};
        // Both bytes are read as one word, so either being non-zero brings in the walkers. Their
        // records are 86 bytes apart, and a zero first byte means the record is not in use.
        if (state::peek_ds(game, kBrokenUp, 2) != 0)
            for (std::uint16_t w = 0; w < 5; ++w) {
                const auto rec = static_cast<std::uint16_t>(dseg::kWalkers + 86 * w);
                if (state::peek_ds(game, rec, 1) != 0)
                    walkers.emplace_back(state::peek_ds(game, rec + 8, 2),
                                         state::peek_ds(game, rec + 10, 2));
            }
    }

    // The offset wraps at 16 bits, as within a segment. With a direct view, a read past its end
    // gives 0.
    std::uint8_t byte(const GroundGame& game, std::uint32_t at) const {
        const auto p = static_cast<std::uint16_t>(map.offset + at);
        if (cells) return p < cells->size() ? (*cells)[p] : 0;
        return static_cast<std::uint8_t>(state::peek(game.memory, map.segment, p, 1));
    }

    // Tests run from map bounds to tile number, and the bounds must come first because the cell
    // offset is computed from row and column. The NPC's own cell gets no exception.
    bool allows(const GroundGame& game, std::int16_t row, std::int16_t col) const {
        if (row < 0 || col < 0 || row >= rows || col >= cols) return false;
        if (kind == kFixed) return false;
        // The leash is exclusive and counts rows and columns separately: leash 5 allows up to 4
        // cells from home on each axis, diagonals included.
        if (leash != 0 && (std::abs(row - home_row) >= leash || std::abs(col - home_col) >= leash))
            return false;
        if (party == round::Cell{row, col}) return false;
        // Cells are 3 bytes each, row by row: with 40 columns, row 2, column 5 starts at 3 * 85 =
        // 255. The bytes are read as flags, tile, and one whose low seven bits must be zero for
        // entry.
        const std::uint32_t at = 3u * (static_cast<std::uint32_t>(row) * cols + col);
        if ((byte(game, at + 2) & 0x7F) != 0) return false;
        // Compared in half cells, so a walker with an odd position word matches no cell.
        for (const auto& [wr, wc] : walkers)
            if (wr == u16(2 * row) && wc == u16(2 * col)) return false;
        const std::uint32_t flags = byte(game, at);
        const std::uint32_t tile = byte(game, at + 1);
        // With bit 0 set, the kind narrows the tiles: kind 0 takes 5 to 99, kind 1 takes 65 to 94,
        // kind 2 takes 40 to 64, and kinds 3 and 5 to 7 take 40 to 94.
        if ((flags & 1) != 0) {
            if ((kind & 3) != 0) {
                if (kind == 2 && (tile < 40 || tile > 64)) return false;
                if (kind == 1 && (tile < 65 || tile > 94)) return false;
                if (kind != 1 && kind != 2 && (tile < 40 || tile > 94)) return false;
            }
            return tile >= 5 && tile <= 99;
        }
        // With bit 0 clear, kind 1 is shut out and the other kinds are left with tiles 20 to 37.
        if (tile == 38 || tile == 39 || kind == 1 || tile == 15 || tile == 16) return false;
        return tile >= 20 && tile <= 39;
    }
};

// The rest of the path a close-in searched, while its NPC walks it: a search from any cell of
// the path toward the same goal finds the rest of it, as long as nothing else moved. The path is
// the way of least box places among the shortest; its rest is so among those from that cell (a
// way through the cell the NPC left is longer), and the cell the NPC now stands on is the start.
struct Plan {
    round::Cell goal;
    std::vector<round::Cell> path;
    // Zero means that no path is held; step_toward then searches.
    std::size_t next = 0;  // the index of the step after the NPC's cell
};

// The step toward the goal: the first cell of the searched path, else the best single step.
// The path is kept in `plan` when more steps may follow.
std::optional<round::Cell> step_toward(const GroundGame& game, std::uint8_t n, round::Cell from,
                                       round::Cell goal, bool ignore, Plan& plan, bool more) {
    // The kept path serves only while the goal is unchanged and the NPC stands on the cell handed
    // out last. If either differs, or the path is used up, a fresh search follows.
    if (plan.next > 0 && plan.next < plan.path.size() && plan.goal == goal &&
        plan.path[plan.next - 1] == from)
        return plan.path[plan.next++];
    plan = Plan{};
    orders::PathScratch& s = orders::path_scratch();
    // Nothing the search reads changes while it runs: the image is read once for all cells.
    const EnterView view(game, n, ignore);
    const std::optional<round::Cell> end = orders::search_toward(
        s, from, goal, 1, [&](round::Cell c) { return view.allows(game, c.row, c.col); });
    // With no path found, the NPC may still take a single step that brings it strictly nearer, and
    // no plan is kept.
    if (!end) return best_step(game, n, goal, true, ignore);
    // On the last step of the allowance the rest of the path would go unused, so only its first
    // cell is worked out.
    if (!more) return orders::recorded_first_step(s, from, *end);
    plan.goal = goal;
    plan.path = orders::recorded_path(s, from, *end);
    // The first cell is handed out now, so the next call expects the NPC on path[0] and returns
    // path[1].
    plan.next = 1;
    return plan.path.front();
}

// Band 6 accepts every distance, and distance 0 passes without asking range_band.
bool in_band(std::int32_t d, std::uint8_t max_band) {
    return max_band == 6 || d == 0 || orders::range_band(d) <= max_band;
}

// Reads a record byte as signed: 0xFF becomes -1, 1 stays 1.
std::int8_t signed_byte(std::uint32_t v) {
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(v));
}

}  // namespace

// Builds a whole view for one cell; a loop over many cells should hold one EnterView instead, as
// best_step does.
bool npc_can_enter(const GroundGame& game, std::uint8_t n, std::int16_t row, std::int16_t col,
                   bool ignore_leash) {
    return EnterView(game, n, ignore_leash).allows(game, row, col);
}

// Looks at the eight neighbours and returns the one nearest to the target, or farthest from it
// when toward is false. Only a strict gain over the present distance counts, so the result is
// empty when no open neighbour improves it. On a tie the first one found stays, lower rows before
// higher, then lower columns.
std::optional<round::Cell> best_step(const GroundGame& game, std::uint8_t n, round::Cell target,
                                     bool toward, bool ignore_leash) {
    const round::Cell from = round::npc_cell(game, n);
    const std::int32_t c = round::distance(from, target);
    std::optional<round::Cell> kept;
    std::int32_t best = toward ? std::numeric_limits<std::int32_t>::max() : -1;
    const EnterView view(game, n, ignore_leash);
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx == 0 && dy == 0) continue;
            const round::Cell cell{static_cast<std::int16_t>(from.row + dx),
                                   static_cast<std::int16_t>(from.col + dy)};
            if (!view.allows(game, cell.row, cell.col)) continue;
            const std::int32_t v = round::distance(cell, target);
            if (toward ? (v < c && v < best) : (v > c && v > best)) {
                best = v;
                kept = cell;
            }
        }
    return kept;
}

// Does not test the cell, so callers must pass one that may be entered. The old flags have to be
// cleared first, while the record still holds the old position.
void move_npc(GroundGame& game, std::uint8_t n, round::Cell cell) {
    // Dropping bit 0 brings a half-cell position down to its cell: word 13 becomes 12, cell 6.
    set_cell_flags(game, f::get(game, n, f::kRow, 2) & 0xFFFE, f::get(game, n, f::kCol, 2) & 0xFFFE,
                   0);
    f::put(game, n, f::kRow, u16(2 * cell.row), 2);
    f::put(game, n, f::kCol, u16(2 * cell.col), 2);
    set_cell_flags(game, u16(2 * cell.row), u16(2 * cell.col), n);
    if (game.combat) {
        round::Fx& fx = game.combat->p1.fx;
        // Steps are recorded only while the effect in progress belongs to this NPC.
        if (fx.unit == round::Unit{round::Unit::Kind::Npc, n} && fx.walk.size() < kWalkCells)
            fx.walk.push_back(cell);
    }
    state::poke_ds_word(game, f::kViewRebuild, 0xFFFF);
    state::set_flag_6d17(game, 1);
}

// Takes up to `left` steps and returns the number taken, with true if an interrupt ended the walk.
// In an encounter the NPC also follows its last seen cell and can be interrupted; otherwise it
// heads for the nearest member alone.
std::pair<std::uint64_t, bool> close_in(GroundGame& game, std::uint8_t n, std::uint64_t left,
                                        std::uint8_t max_band) {
    const bool ignore = leash_ignored(game, n);
    std::uint64_t steps = 0;
    // Between two steps only the NPC moves (an interrupt ends the walk).
    Plan plan;
    if (game.combat && game.combat->p1.encounter) {
        for (std::uint64_t i = 0; i < left; ++i) {
            const round::Cell p = round::npc_cell(game, n);
            std::optional<round::Cell>& last_seen = game.combat->p1.npcs[n].last_seen;
            // A copy, because last_seen itself may be reset or overwritten further down in the
            // same pass.
            const std::optional<round::Cell> l = last_seen;
            const auto m = round::nearest_member(game, p);
            round::Cell goal;
            bool goal_is_last = false;
            if (m) {
                goal = round::member_cell(game, m->first);
                // The remembered cell goes before the nearest member's own cell, unless the NPC
                // already stands on it.
                if (l && *l != p) {
                    goal = *l;
                    goal_is_last = true;
                }
            } else {
                // No member to go for and no remembered cell left to look at: the walk ends.
                if (!l || *l == p) break;
                goal = *l;
                goal_is_last = true;
            }
            if (round::distance(p, goal) < 2) {
                // The remembered cell is reached but nobody is there. Forgetting it lets the next
                // pass choose another goal; without the reset the same goal would come up again.
                // This pass uses up one of `left` without counting as a step.
                if (goal_is_last && !member_on(game, goal)) {
                    last_seen.reset();
                    continue;
                }
                break;
            }
            // Checked before the first step too, so an NPC already within the band stays put.
            if (const auto b = round::members_by_distance_b(game, n);
                b && in_band(round::distance(p, round::member_cell(game, *b)), max_band))
                break;
            const std::optional<round::Cell> step =
                step_toward(game, n, p, goal, ignore, plan, i + 1 < left);
            if (!step) break;
            move_npc(game, n, *step);
            ++steps;
            round::NpcSt& st = game.combat->p1.npcs[n];
            st.speed = 1;
            // Remembers the cell of the member chosen before the step; the next pass takes it as
            // goal, which lets the kept path go on if that goal is the same.
            if (m) st.last_seen = round::member_cell(game, m->first);
            // The step just made is included in the count returned.
            if (tactics::try_interrupt(game, n)) return {steps, true};
        }
        return {steps, false};
    }
    for (std::uint64_t i = 0; i < left; ++i) {
        const round::Cell p = round::npc_cell(game, n);
        const auto m = round::nearest_member(game, p);
        if (!m || m->second < 2) break;
        const round::Cell goal = round::member_cell(game, m->first);
        // Unlike in an encounter, the band is not checked before the first step, so an NPC already
        // in range still tries one step unless a member is less than 2 cells away.
        if (steps > 0) {
            if (const auto b = round::members_by_distance(game, n);
                b && in_band(round::distance(p, round::member_cell(game, *b)), max_band))
                break;
        }
        const std::optional<round::Cell> step =
            step_toward(game, n, p, goal, ignore, plan, i + 1 < left);
        if (!step) break;
        move_npc(game, n, *step);
        ++steps;
    }
    return {steps, false};
}

// Runs `count` passes, each a half step, a turn or a wait, and returns the distance in whole cells
// between start and end. An NPC that walks out and back returns 0.
std::int32_t wander(GroundGame& game, std::uint8_t n, std::uint32_t count) {
    const round::Cell start = round::npc_cell(game, n);
    const auto kind = static_cast<std::uint8_t>(f::get(game, n, f::kType) & 7);
    auto toggle = [&] {
        const std::int8_t a = signed_byte(f::get(game, n, f::kAnimation));
        // Flips bit 0, so 0 and 1 alternate. The value -1 marks standing still and must stay as it
        // is, since flipping it would give -2.
        if (a != -1) f::put(game, n, f::kAnimation, static_cast<std::uint8_t>(a ^ 1));
    };
    auto on_cell = [&] {
        return (f::get(game, n, f::kRow, 2) & 1) == 0 && (f::get(game, n, f::kCol, 2) & 1) == 0;
    };
    // Up to two passes beyond `count` run, but only while the NPC is between cells, to bring it
    // onto a whole one.
    for (std::uint32_t i = 0; i < count + 2; ++i) {
        if (i >= count && on_cell()) break;
        if (f::get(game, n, f::kLevel) != state::peek_ds(game, f::kCurrentLevel, 1)) break;
        // A fixed NPC only turns: its step count serves as a wait that drops by one each pass, and
        // at zero it turns and draws a new wait.
        if (kind == kFixed) {
            const std::uint32_t steps = f::get(game, n, f::kSteps);
            if (steps == 0) {
                const std::int8_t turn = signed_byte(f::get(game, n, f::kTurn));
                // The mask wraps both ways: 7 + 1 gives 0 and 0 - 1 gives 7. The turn used is the
                // one drawn last time; the next is drawn below.
                f::put(game, n, f::kFacing, (f::get(game, n, f::kFacing) + turn) & 7);
                f::put(game, n, f::kSteps, state::random(game, 20) + 20u);
                f::put(game, n, f::kTurn, state::random(game, 10) < 5 ? 0xFF : 1);
            } else {
                f::put(game, n, f::kSteps, steps - 1);
            }
            toggle();
            continue;
        }
        const std::uint32_t facing = f::get(game, n, f::kFacing);
        const std::uint32_t row = signed_byte(f::get(game, n, f::kAnimation)) < 0
                                      ? kStandingRow
                                      : state::peek_ds(game, u16(kFacingRows + facing), 1);
        const std::int8_t dx = signed_byte(state::peek_ds(game, u16(kStepRows + 3 * row), 1));
        const std::int8_t dy = signed_byte(state::peek_ds(game, u16(kStepRows + 3 * row + 1), 1));
        const std::uint32_t x = f::get(game, n, f::kRow, 2);
        const std::uint32_t y = f::get(game, n, f::kCol, 2);
        bool move = true;
        // Choices are made only on a whole cell. Between cells the NPC carries on without a test,
        // as the cell ahead was tested when it set out.
        if (on_cell()) {
            move = false;
            // With no steps left the routine is not called and the NPC goes on to turn or rest.
            if (f::get(game, n, f::kSteps) > 0) {
                walk::WalkCall call = walk::top_level(game);
                move = walk::call_routine_wide(
                           call, "npc_can_step",
                           {u16(half(x) + dx), u16(half(y) + dy), f::record(n), kDataSegment}) != 0;
            }
            if (!move) {
                // A turn direction already chosen is kept, so a blocked NPC goes on turning the
                // same way until it can step. Only without one does it draw between resting and
                // walking.
                if (f::get(game, n, f::kTurn) == 0) {
                    if (state::random(game, 10) < 5) {
                        f::put(game, n, f::kTurn, 0);
                        f::put(game, n, f::kSteps, 5u + state::random(game, 10));
                        f::put(game, n, f::kAnimation, 0xFF);
                    } else {
                        f::put(game, n, f::kTurn,
                               static_cast<std::uint8_t>(state::random(game, 30) / 10 - 1));
                        f::put(game, n, f::kSteps, 2u + state::random(game, 10));
                        f::put(game, n, f::kAnimation, 1);
                    }
                }
                std::int32_t face = static_cast<std::int32_t>(f::get(game, n, f::kFacing)) +
                                    signed_byte(f::get(game, n, f::kTurn));
                if (face > 7) face = 0;
                if (face < 0) face = 7;
                f::put(game, n, f::kFacing, static_cast<std::uint32_t>(face));
                // A zero count would keep the next pass from testing a step at all.
                if (f::get(game, n, f::kSteps) == 0) f::put(game, n, f::kSteps, 1);
                toggle();
                continue;
            }
        }
        // x and y were read before the record changes, so this clears the position being left.
        set_cell_flags(game, x, y, 0);
        const std::uint16_t nx = u16(static_cast<std::int16_t>(x) + dx);
        const std::uint16_t ny = u16(static_cast<std::int16_t>(y) + dy);
        f::put(game, n, f::kRow, nx, 2);
        f::put(game, n, f::kCol, ny, 2);
        set_cell_flags(game, nx, ny, n);
        f::put(game, n, f::kSteps, (f::get(game, n, f::kSteps) - 1) & 0xFF);
        // Kinds with both low bits clear drop the turn direction after every half step, without
        // drawing a random number. The others keep it when the draw is above 2.
        if (!((kind & 3) != 0 && state::random(game, 10) > 2)) f::put(game, n, f::kTurn, 0);
        toggle();
    }
    const round::Cell end = round::npc_cell(game, n);
    const std::int32_t moved = round::distance(start, end);
    // The row word also catches an NPC whose distance is 0 but whose row is no longer exactly that
    // of its start cell, so the view is rebuilt for it as well.
    if (moved != 0 || f::get(game, n, f::kRow, 2) != u16(2 * start.row)) {
        state::poke_ds_word(game, f::kViewRebuild, 0xFFFF);
        state::set_flag_6d17(game, 1);
    }
    return moved;
}

}  // namespace ks1::npc_turn
