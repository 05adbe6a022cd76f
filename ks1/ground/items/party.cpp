/*
 * Splits the party into separately standing walkers, gathers it again, and builds the pack-cell
 * list for the inventory screen. The state lives in data-segment cells: split_party resets the
 * five walker records, puts the leader on the party's cell and sets kToPlace to the members still
 * waiting. fill_around and place_next_member then count it down while a depth-first search moves
 * on from walker to walker. The party becomes broken up only if that count reaches zero.
 */
#include "ks1/ground/items/party.h"

#include <array>
#include <string_view>
#include <vector>

#include "ks1/display/pages.h"
#include "ks1/display/paint.h"
#include "ks1/display/text.h"
#include "ks1/ground/items/cells.h"
#include "ks1/ground/menus/ground_menu.h"
#include "ks1/ground/render/main_screen.h"
#include "ks1/ground/render/panel.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/machine/ds_cells.h"

namespace ks1::commands_party {

namespace {

using state::peek_ds;
using state::poke_ds_byte;
using state::poke_ds_word;

constexpr std::uint16_t kAfterBreak1 = 0x6D18;  // byte
constexpr std::uint16_t kAfterBreak2 = 0x0292;  // byte
// Used for an absent bulk and for a picked entry not found yet. As an unsigned value it exceeds
// kTwoCellBulk, so the size tests in list_pack_cells have to exclude it explicitly.
constexpr std::uint16_t kNone = 0xFFFF;

// Walker record fields.
constexpr std::uint16_t kActive = 0;
constexpr std::uint16_t kWalkerFacing = 1;
constexpr std::uint16_t kBuiltin = 3;
constexpr std::uint16_t kTarget = 5;
constexpr std::uint16_t kX = 8;
constexpr std::uint16_t kY = 10;
constexpr std::uint16_t kAimX = 12;
constexpr std::uint16_t kAimY = 14;
constexpr std::uint16_t kDestX = 16;
constexpr std::uint16_t kDestY = 18;
constexpr std::uint16_t kPhase = 20;
constexpr std::uint16_t kRouteLength = 22;

// Walker records lie back to back, so the fields of walker 2 start at kWalkers + 2 * kWalkerBytes.
constexpr std::uint16_t field(std::uint16_t walker, std::uint16_t at) {
    return static_cast<std::uint16_t>(walk::kWalkers + walk::kWalkerBytes * walker + at);
}

void show(GroundGame& game, std::string_view text) {
    render::show_host_text(game, Bytes(text.begin(), text.end()));
}

// Coordinates are compared as signed words, so the FFFFh that split_party writes for an unplaced
// walker reads as -1.
std::int16_t signed_word(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::int16_t>(peek_ds(game, at, 2));
}

bool alive(const GroundGame& game, std::uint16_t m) {
    return commands_items::member_byte(game, m, commands_items::kHits) != 0;
}

// Position and aim start out equal, with x as the doubled row and y as the doubled column. State 1
// means placed but with its surroundings not yet filled; split_party searches for exactly that
// value.
void place_walker(GroundGame& game, std::uint16_t walker, std::uint16_t x, std::uint16_t y) {
    poke_ds_word(game, field(walker, kX), x);
    poke_ds_word(game, field(walker, kAimX), x);
    poke_ds_word(game, field(walker, kY), y);
    poke_ds_word(game, field(walker, kAimY), y);
    poke_ds_byte(game, field(walker, kWalkerFacing), peek_ds(game, kFacing, 2));
    poke_ds_byte(game, field(walker, kActive), 1);
}

// The member panel of the selected walker (or the panel background) onto the shown page.
void show_member_panel(GroundGame& game) {
    paint::Painter p = paint::begin(game, 2);
    render::draw_member_panel(game, p, false);
    paint::commit(p);
    // Copies just the panel's rectangle, to the same place on the shown page, so the rest of the
    // visible screen stays as it was.
    render::copy_rect(game, render::hidden_cell(game), 54, 24, 130, 16, render::shown_cell(game),
                      54, 24);
}

// A combat object alone does not count as a fight; it must also hold an encounter.
bool fight_running(const GroundGame& game) {
    return game.combat && game.combat->encounter;
}

}  // namespace

// The lowest walker index wins when two share a cell. After the reset in split_party, unplaced
// walkers stand at (-1, -1) and so match no cell with nonnegative coordinates.
std::optional<std::uint16_t> walker_at(const GroundGame& game, std::uint16_t x, std::uint16_t y) {
    for (std::uint16_t i = 0; i < 5; ++i)
        if (signed_word(game, field(i, kX)) == static_cast<std::int16_t>(x) &&
            signed_word(game, field(i, kY)) == static_cast<std::int16_t>(y))
            return i;
    return std::nullopt;
}

// The terrain routine runs last, only for cells that passed all the other tests. The shift halves
// doubled coordinates and rounds down, so 7 gives map row 3 and -1 gives -1.
bool cell_takes_walker(GroundGame& game, std::uint16_t x, std::uint16_t y) {
    const auto r = static_cast<std::uint16_t>(static_cast<std::int16_t>(x) >> 1);
    const auto c = static_cast<std::uint16_t>(static_cast<std::int16_t>(y) >> 1);
    const state::FarPtr cell = walk::cell_at(game, r, c);
    auto byte = [&](std::uint16_t i) {
        return state::peek(game, cell.segment, static_cast<std::uint16_t>(cell.offset + i), 1);
    };
    const std::uint32_t type = byte(1);
    // Bit 0 of the cell's first byte decides how its type is judged. Type 10 passes this test when
    // the bit is set and is refused when it is clear.
    if ((byte(0) & 1) != 0) {
        if (type < 5) return false;
    } else if (type < 15 || type == 17 || type == 38 || type == 39) {
        return false;
    }
    const auto sx = static_cast<std::int16_t>(x), sy = static_cast<std::int16_t>(y);
    const std::int16_t top = signed_word(game, kViewRow), left = signed_word(game, kViewColumn);
    // Both ends are inclusive and in doubled units: with the view origin at row 40, rows 40 to 52
    // pass and 53 does not. That spans cell offsets 0 to 6 down and 0 to 11 across, the same edges
    // that regroup checks.
    if (sx < top || sx > top + 12 || sy < left || sy > left + 22) return false;
    if ((byte(2) & 0x40) != 0) return false;
    if (walker_at(game, x, y)) return false;
    if ((byte(2) & 0x3F) != 0) return false;
    // Types are passed in groups of twenty, so 40 to 59 all give 2. A result of zero still refuses
    // the cell.
    return walk::run_foot_terrain(game, cell.offset, cell.segment,
                                  static_cast<std::uint16_t>(type / 20)) != 0;
}

// Takes the first member in marching-order bytes 2 to 5 whose number is below 5, who has hits left
// and whose walker state is still 0. Each call lowers kToPlace by one, so the caller must make
// sure it is not zero, or it would wrap to FFFFh.
void place_next_member(GroundGame& game, std::uint16_t x, std::uint16_t y) {
    std::uint16_t walker = 0;
    for (std::uint16_t k = 2; k <= 5; ++k) {
        const auto m = static_cast<std::uint16_t>(state::party_peek_byte(game, k));
        if (m < 5 && alive(game, m) && peek_ds(game, field(m, kActive), 1) == 0) {
            walker = m;
            break;
        }
    }
    place_walker(game, walker, x, y);
    poke_ds_word(game, kToPlace, peek_ds(game, kToPlace, 2) - 1);
}

void fill_around(GroundGame& game, std::uint16_t x, std::uint16_t y) {
    if (peek_ds(game, kToPlace, 2) == 0) return;
    // State 2 marks the centre walker as filled, which keeps split_party from expanding it again.
    if (const auto w = walker_at(game, x, y)) poke_ds_byte(game, field(*w, kActive), 2);
    // Row and column steps in doubled units, so 2 is one whole cell. Their order decides which
    // free cell the next member in marching order gets.
    const std::array<std::array<int, 2>, 8> around = {
        {{0, -2}, {0, 2}, {2, -2}, {2, 2}, {-2, -2}, {-2, 0}, {-2, 2}, {2, 0}}};
    for (std::size_t i = 0; i < around.size(); ++i) {
        const auto cx = static_cast<std::uint16_t>(x + around[i][0]);
        const auto cy = static_cast<std::uint16_t>(y + around[i][1]);
        // The cell is tested before the count, so the terrain routine can still run after the last
        // member is placed. If that happens at i = 0, cells 1 to 3 are still tested before the
        // return below.
        if (cell_takes_walker(game, cx, cy) && peek_ds(game, kToPlace, 2) != 0)
            place_next_member(game, cx, cy);
        if ((i == 3 || i == 6) && peek_ds(game, kToPlace, 2) == 0) return;
    }
}

bool split_party(GroundGame& game) {
    const auto view_row = static_cast<std::uint16_t>(peek_ds(game, kViewRow, 2));
    const auto view_column = static_cast<std::uint16_t>(peek_ds(game, kViewColumn, 2));
    // An odd origin lies half a cell off the grid. Clearing bit 0 moves it back to a whole cell,
    // 41 becoming 40, and the view is then flagged for rebuilding.
    for (const std::uint16_t at : {kViewRow, kViewColumn}) {
        const std::uint32_t v = peek_ds(game, at, 2);
        if ((v & 1) != 0) {
            poke_ds_word(game, at, v & ~1u);
            poke_ds_word(game, walk::kViewRebuild, 0xFFFF);
        }
    }
    // Old records must be wiped before anyone is placed: a stale position would block a cell in
    // walker_at, and a nonzero state would make place_next_member skip that member.
    for (std::uint16_t i = 0; i < 5; ++i) {
        poke_ds_word(game, field(i, kX), 0xFFFF);
        poke_ds_word(game, field(i, kY), 0xFFFF);
        poke_ds_word(game, field(i, kDestX), 0);
        poke_ds_word(game, field(i, kDestY), 0);
        poke_ds_word(game, field(i, kPhase), 0);
        poke_ds_byte(game, field(i, kActive), 0);
        poke_ds_byte(game, field(i, kRouteLength), 0);
        poke_ds_byte(game, field(i, kTarget), 0);
        poke_ds_byte(game, field(i, kBuiltin), 0);
    }
    const auto row = static_cast<std::uint16_t>(peek_ds(game, walk::kRow, 2));
    const auto column = static_cast<std::uint16_t>(peek_ds(game, walk::kCol, 2));
    const auto leader = static_cast<std::uint16_t>(peek_ds(game, kLeader, 1));
    // The leader takes the party's own cell without asking cell_takes_walker.
    place_walker(game, leader, row, column);
    poke_ds_word(game, walk::kWalker, leader);
    std::uint16_t living = 0;
    for (std::uint16_t m = 0; m < 5; ++m) living += alive(game, m) ? 1 : 0;
    // The leader already stands, so three living members leave two to place. A lone survivor
    // leaves none, and the search below is skipped with the party broken up at once.
    poke_ds_word(game, kToPlace, static_cast<std::uint16_t>(living - 1));
    fill_around(game, row, column);

    struct Spot {
        std::uint16_t x, y, d;
    };
    // Depth-first search over placed walkers, with d as the next neighbour to try from 0 to 8. A
    // spot is dropped at d = 9, when its neighbours are used up and the search goes back to the
    // one before.
    std::vector<Spot> stack{{row, column, 0}};
    while (peek_ds(game, kToPlace, 2) != 0 && !stack.empty()) {
        Spot& top = stack.back();
        if (top.d == 9) {
            stack.pop_back();
            continue;
        }
        // The counter advances before push_back, which may move the entries and leave top
        // dangling.
        const std::uint16_t d = top.d++;
        if (d == 4) continue;
        // Turns d into a step in a 3 by 3 block: d = 5 gives row step 0 and column step +2, and d
        // = 4 would be the centre.
        const auto x = static_cast<std::uint16_t>(top.x + 2 * (d / 3) - 2);
        const auto y = static_cast<std::uint16_t>(top.y + 2 * (d % 3) - 2);
        const auto w = walker_at(game, x, y);
        // Only walkers in state 1 are expanded. fill_around sets them to 2, so each is pushed at
        // most once and the search must end.
        if (w && peek_ds(game, field(*w, kActive), 1) == 1) {
            fill_around(game, x, y);
            stack.push_back({x, y, 0});
        }
    }
    if (peek_ds(game, kToPlace, 2) == 0) poke_ds_word(game, walk::kBrokenUp, 1);
    if (peek_ds(game, walk::kBrokenUp, 2) == 0) {
        // Undoes the rounding of the origin. Walkers placed so far keep their records, which the
        // next split resets.
        poke_ds_word(game, kViewRow, view_row);
        poke_ds_word(game, kViewColumn, view_column);
    }
    poke_ds_byte(game, walk::kAimHeld, 0);
    poke_ds_byte(game, kAfterBreak1, 0);
    poke_ds_byte(game, kAfterBreak2, 0);
    const bool broken = peek_ds(game, walk::kBrokenUp, 2) != 0;
    if (broken) show_member_panel(game);
    return broken;
}

void regroup(GroundGame& game) {
    if (fight_running(game)) return show(game, "You can't regroup in a fight.");
    if (peek_ds(game, walk::kBrokenUp, 2) == 0) return show(game, "Your party is already grouped.");
    // Unlike the two refusals above, this one gives no message.
    if (peek_ds(game, walk::kAimHeld, 1) != 0) return;
    poke_ds_word(game, walk::kBrokenUp, 0);
    poke_ds_byte(game, walk::kAimHeld, 0);
    render::dismiss_message(game, true);
    show_member_panel(game);
    auto adjust = [&](std::uint16_t origin, std::uint16_t party, std::int16_t last) {
        // Distance of the party from the view origin in whole cells, cut toward zero. At either
        // edge the origin shifts by half a cell: with origin 40, a party at row 40 moves it to 39
        // and one at row 52 moves it to 41. This can leave an odd origin, which split_party rounds
        // again.
        const auto d = static_cast<std::int16_t>(
            static_cast<std::int16_t>(peek_ds(game, party, 2) - peek_ds(game, origin, 2)) / 2);
        const std::uint32_t v = peek_ds(game, origin, 2);
        if (d == 0) poke_ds_word(game, origin, v - 1);
        if (d == last) poke_ds_word(game, origin, v + 1);
    };
    adjust(kViewRow, walk::kRow, 6);
    adjust(kViewColumn, walk::kCol, 11);
    for (std::uint16_t i = 0; i < 5; ++i) poke_ds_byte(game, field(i, kTarget), 0);
    boot::set_palette_entry(game);
    poke_ds_byte(game, kAfterBreak1, 0);
    boot::main_screen(game, true);
}

void break_party(GroundGame& game) {
    const std::uint16_t r =
        menu::present_menu(game, kBreakMenu, kDataSegment, 0, 0, menu::ground_handler());
    if (r == 1) return regroup(game);
    // Items 0 and 1 are Break and Regroup; any other result, including the menu's FFFFh, leaves
    // without doing anything.
    if (r != 0) return;
    // Recorded before the checks below, so a refused attempt is traced too, but only while a
    // combat object exists.
    if (game.combat) trace::record_event(game.trace, "break_party", {}, 0, 0);
    if (peek_ds(game, dseg::kOutsideStarport, 1) == 0)
        return show(game, "You can't break your party in the Starport area.");
    if (peek_ds(game, walk::kVehicle, 1) != 0)
        return show(game, "You can't break your party while in a vehicle.");
    if (peek_ds(game, walk::kBrokenUp, 2) != 0) return show(game, "You are already broken.");
    if (split_party(game))
        render::dismiss_message(game, true);
    else
        show(game, "Not enough room in this area to break up your party.");
}

std::uint16_t list_pack_cells(GroundGame& game, std::uint16_t m, bool target) {
    using commands_items::kTwoCellBulk;
    // With nothing picked, 0 - 1 wraps to FFFFh, which fails the range test and leaves the bulk at
    // kNone.
    const auto p = static_cast<std::uint16_t>(peek_ds(game, kPicked, 2) - 1);
    const std::uint16_t b =
        p < commands_items::kCells ? commands_items::item_bulk(game, m, p) : kNone;
    poke_ds_word(game, kListCount, 0);
    poke_ds_word(game, kListPicked, kNone);
    std::uint16_t e = 0;
    for (std::uint16_t s = 0; s < commands_items::kPackCells; ++s) {
        const std::int16_t w = commands_items::cell_word(game, m, s);
        const std::uint16_t bulk = commands_items::item_bulk(game, m, s);
        const bool two_cells = bulk != kNone && bulk >= kTwoCellBulk;
        bool listed = false;
        if (target) {
            if (w < 0) continue;
            // A one-cell pick may go to any cell with a nonnegative word, except onto a two-cell
            // object, whose two cells are both passed over. For a larger pick, cell_accepts
            // decides cell by cell.
            if (b <= kTwoCellBulk - 1) {
                if (two_cells) {
                    ++s;
                    continue;
                }
                listed = true;
            } else {
                listed = commands_items::cell_accepts(game, m, s, true);
            }
        } else {
            listed = w > 0;
        }
        if (!listed) continue;
        if (s == p) poke_ds_word(game, kListPicked, e);
        poke_ds_word(game, static_cast<std::uint16_t>(kListCells + 2 * e), s);
        const auto rect = static_cast<std::uint16_t>(kListRects + 8 * e);
        const std::uint32_t place = kCellPlaces + 4u * s;
        poke_ds_word(game, rect, peek_ds(game, static_cast<std::uint16_t>(place), 2) - 1);
        poke_ds_word(game, rect + 2, peek_ds(game, static_cast<std::uint16_t>(place + 2), 2));
        poke_ds_word(game, rect + 4, 17);
        // A two-cell object forms one entry of double width. If it starts in cell 3, the entry
        // names cell 3, the extra step below skips cell 4 and the loop goes on at 5.
        poke_ds_word(game, rect + 6, two_cells ? 48 : 24);
        ++e;
        poke_ds_word(game, kListCount, e);
        if (two_cells) ++s;
    }
    // Entry 0 is also the answer when the picked cell is not listed or the list is empty, so only
    // kListCount tells an empty list apart.
    if (peek_ds(game, kListPicked, 2) == kNone) poke_ds_word(game, kListPicked, 0);
    return static_cast<std::uint16_t>(peek_ds(game, kListPicked, 2));
}

}  // namespace ks1::commands_party
