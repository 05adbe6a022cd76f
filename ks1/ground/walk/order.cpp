/*
 * Rearranges the marching order, hands control between the walkers of a broken-up party and
 * scrolls the view after a step. kRow and kCol are shared by all of it, in half cells: they hold
 * the party's or steered walker's position, or, in orders mode, a point that can become that
 * walker's destination. party_order and set_leader exchange them with the walker records, so old
 * values must be read before they are replaced.
 */
#include "ks1/ground/walk/order.h"

#include "ks1/ground/walk/ds_words.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/npcs.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/machine/memory_access.h"

namespace ks1::walk {

namespace {

using namespace ds_words;
constexpr std::uint16_t kMemberHits = 0x102 + 37;  // member m's hits at + 256m
constexpr std::uint32_t kMenuEscaped = 0xFFFF;
constexpr std::uint16_t kFootstepSound = 0;
constexpr std::uint32_t kAimTicks = 9;

std::uint32_t selected_walker(const GroundGame& game) {
    return kWalkers + kWalkerBytes * ds(game, kWalker, 2);
}
bool broken_up(const GroundGame& game) {
    return ds(game, kBrokenUp, 2) != 0;
}

// Whether the member at marching-order position p (0..4) has hits left.
bool able_at(const GroundGame& game, std::int32_t p) {
    // An escaped second menu arrives as -1 and is refused here before it can index the order.
    if (p < 0 || p > 4) return false;
    const std::uint32_t member = state::party_peek_byte(game, u16(kMarchingOrder + p));
    return state::party_peek_byte(game, u16(kMemberHits + 0x100 * member)) != 0;
}

std::uint32_t order_menu(WalkCall& call, std::uint32_t initial, std::uint32_t outline) {
    return wide(call, "weapon_menu",
                {kOrderMenu, kDataSegment, 5, initial, outline, 8, kOrderKeys, kDataSegment});
}

}  // namespace

void party_order(WalkCall& call, std::uint16_t redraw) {
    GroundGame& game = call.game;
    if (broken_up(game)) {
        std::uint32_t orders = 0;
        if (ds(game, kOrdersMode, 1) == 0) {
            orders = 1;
        } else if (ds(game, kAimHeld, 1) == 0) {
            // Leaving orders mode makes the point the walker's destination and puts the walker's
            // own position back in kRow and kCol. Locals hold both pairs because each overwrites
            // the other's source. With the walker at (20, 30) and the point at (24, 30), the
            // destination becomes (24, 30) and kRow returns to 20.
            const std::uint32_t w = selected_walker(game);
            const std::uint32_t row = ds(game, kRow, 2), col = ds(game, kCol, 2);
            const std::uint32_t x = ds(game, w + kWalkerX, 2), y = ds(game, w + kWalkerY, 2);
            if (x != row || y != col) {
                put_word(game, w + kWalkerDestX, row & 0xFFFEu);
                put_word(game, w + kWalkerDestY, col & 0xFFFEu);
                put_word(game, kRow, x & 0xFFFEu);
                put_word(game, kCol, y & 0xFFFEu);
                put_word(game, w + kWalkerPhase, 0);
            }
        }
        state::poke_ds_byte(game, kOrdersMode, orders);
        wide(call, "show_message", {orders != 0 ? kOrdersOnText : kOrdersOffText, kDataSegment});
        return;
    }
    const std::uint32_t a = order_menu(call, 0, 6);
    if (a == kMenuEscaped || !able_at(game, static_cast<std::int32_t>(a))) return;
    const auto b = static_cast<std::int16_t>(order_menu(call, a == 0 ? 1 : 0, 4));
    if (!able_at(game, b) || static_cast<std::int32_t>(a) == b) return;
    const auto first = u16(kMarchingOrder + static_cast<std::int32_t>(a));
    const auto second = u16(kMarchingOrder + b);
    const std::uint32_t held = state::party_peek_byte(game, first);
    state::party_poke_byte(game, first, state::party_peek_byte(game, second));
    state::party_poke_byte(game, second, held);
    // Must follow the swap, because it copies the head of the order to the leader byte. It may
    // also reorder again: able_at accepts a member with any hits, while conscious wants hits above
    // the split.
    wide(call, "check_deaths");
    if (redraw != 0 && !broken_up(game)) wide(call, "redraw_party");
    wide(call, "status_panel");
}

void set_leader(WalkCall& call, std::uint16_t n) {
    GroundGame& game = call.game;
    if (!broken_up(game)) return;
    const std::uint32_t w = selected_walker(game);
    // The walker being left keeps the chosen point as its destination. This has to run before
    // kAimHeld is cleared and before kRow and kCol are loaded from walker n.
    if (ds(game, kOrdersMode, 1) != 0 && ds(game, kAimHeld, 1) == 0) {
        put_word(game, w + kWalkerDestX, ds(game, kRow, 2));
        put_word(game, w + kWalkerDestY, ds(game, kCol, 2));
    }
    put_word(game, w + kWalkerPhase, 0);
    const std::uint32_t next = kWalkers + kWalkerBytes * std::uint32_t{n};
    put_byte(game, next + kWalkerBuiltin, 0);
    put_byte(game, next + kWalkerRouteLen, 0);
    state::poke_ds_byte(game, kAimHeld, 0);
    put_word(game, next + kWalkerX, ds(game, next + kWalkerX, 2) & 0xFFFEu);
    put_word(game, next + kWalkerY, ds(game, next + kWalkerY, 2) & 0xFFFEu);
    put_word(game, kRow, ds(game, next + kWalkerX, 2));
    put_word(game, kCol, ds(game, next + kWalkerY, 2));
    put_word(game, kFacing, ds(game, next + kWalkerFacing, 1));
    put_word(game, kWalker, n);
}

void scroll_view_to_player(WalkCall& call, std::uint16_t sound) {
    GroundGame& game = call.game;
    if (broken_up(game)) {
        if (ds(game, kAimHeld, 1) != 0) {
            state::poke_ds_byte(game, kAimHeld, 1);
            state::poke_ds_dword(game, kAimUntil, wide(call, "get_ticks") + kAimTicks);
        }
    } else {
        // Scrolls at most one half cell per axis. With the party at row 20 and the view at row 8,
        // d is 12 and the view moves to 9. d is computed once, so only one of the two row tests
        // can act; other distances leave the view alone.
        const std::int32_t d = ds_i16(game, kRow) - ds_i16(game, kViewRow);
        if (d == 0 || d == 1) put_word(game, kViewRow, u16(ds_i16(game, kViewRow) - 1));
        if (d == 12 || d == 13) put_word(game, kViewRow, u16(ds_i16(game, kViewRow) + 1));
        const std::int32_t e = ds_i16(game, kCol) - ds_i16(game, kViewCol);
        if (e == 22 || e == 23) put_word(game, kViewCol, u16(ds_i16(game, kViewCol) + 1));
        if (e == 0 || e == 1) put_word(game, kViewCol, u16(ds_i16(game, kViewCol) - 1));
    }
    wide(call, "mark_time");
    wide(call, "redraw");
    if (ds(game, kVehicle, 1) == 0 && sound != 0 && ds(game, kAimHeld, 1) == 0) {
        wide(call, "sound", {kFootstepSound});
        const auto busy = static_cast<std::int16_t>(wide(call, "sound_busy"));
        // Integer division: a busy value of 25 adds 2 ticks, and one below 10 adds none.
        wide(call, "add_ticks", {u16(busy / 10)});
    }
    wide(call, "wait_move_delay");
}

std::uint32_t cell_ptr(const GroundGame& game, std::int16_t row, std::int16_t column) {
    return far_value(cell_at(game, u16(row), u16(column)));
}

LeaderCell leader_cell(const GroundGame& game) {
    // Facing selects a step number, and that selects a 3-byte record whose first two bytes are
    // signed row and column steps. The shift turns half cells into cells: kRow 21 with a row step
    // of -1 gives row 9. At the level's edge the result can lie outside it.
    const std::uint32_t k = ds(game, kNpcSteps + ds(game, kFacing, 2), 1);
    const auto dr = static_cast<std::int8_t>(ds(game, kStepRows + 3 * k, 1));
    const auto dc = static_cast<std::int8_t>(ds(game, kStepRows + 3 * k + 1, 1));
    LeaderCell c;
    c.row = static_cast<std::int16_t>((ds_i16(game, kRow) >> 1) + dr);
    c.column = static_cast<std::int16_t>((ds_i16(game, kCol) >> 1) + dc);
    c.ptr = cell_ptr(game, c.row, c.column);
    return c;
}

std::uint32_t leader_cell_ptr(const GroundGame& game) {
    return leader_cell(game).ptr;
}

void add_order_routines(RoutineTable& table) {
    using Args = std::span<const std::uint16_t>;
    auto& r = table.by_name;
    r["party_order"] = [](WalkCall& call, Args a) {
        party_order(call, arg(a, 0));
        return 0u;
    };
    r["set_leader"] = [](WalkCall& call, Args a) {
        set_leader(call, arg(a, 0));
        return 0u;
    };
    r["scroll_view_to_player"] = [](WalkCall& call, Args a) {
        scroll_view_to_player(call, arg(a, 0));
        return 0u;
    };
}

}  // namespace ks1::walk
