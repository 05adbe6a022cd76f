/*
 * Runs the marching-order, view-scrolling, leader-change and map-cell routines of the ground game
 * against a hand-built data segment and checks the words they leave behind. Each test pokes its
 * starting state into an image, boots a game from it, calls the routine by name or directly, and
 * reads the same addresses back. Where a routine calls other services, a spy replaces them and
 * logs names and arguments, so the order of calls is checked as strictly as the memory.
 */
#include "ks1/ground/walk/order.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/npcs.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/ground_boot.h"
#include "tests/ks1/ground/game_fixture.h"
#include "tests/ks1/ground/walk/walk_spy.h"

namespace walk_order_test {

namespace {

using namespace ks1;
using state::peek_ds;
using walk_test::Spy;

// Records lie back to back with a fixed stride, so record 3 starts at kWalkers + 3 * kWalkerBytes;
// the cast keeps the result a 16-bit data-segment offset.
std::uint16_t walker_rec(unsigned i) {
    return static_cast<std::uint16_t>(walk::kWalkers + walk::kWalkerBytes * i);
}
std::uint16_t at(std::uint16_t record, std::uint16_t field) {
    return static_cast<std::uint16_t>(record + field);
}

std::uint32_t run(GroundGame& game, std::string_view name, std::uint16_t arg) {
    const std::uint16_t args[] = {arg};
    return walk::run_routine(game, name, args);
}

// The services these routines call, logged; the answers of weapon_menu come from a queue and
// sound_busy answers 57; the others do nothing.
struct OrderGame {
    // Declared before the spy, whose constructor takes the game: members are built in declaration
    // order, so swapping the two would hand the spy an unbuilt game.
    GroundGame game;
    Spy spy;
    std::deque<std::uint32_t> menu_answers;

    explicit OrderGame(const kit::DsImage& ds, const kit::PartyBlockBuilder& party = {},
                       std::uint32_t now = 0)
        : game(ground_test::make_game(ds.image(), party.block(), now)),
          spy(game,
              {"weapon_menu", "check_deaths", "redraw_party", "status_panel", "show_message",
               "mark_time", "redraw", "sound", "sound_busy", "add_ticks", "wait_move_delay"}) {
        for (const char* name : {"check_deaths", "redraw_party", "status_panel", "show_message",
                                 "mark_time", "redraw", "sound", "add_ticks", "wait_move_delay"})
            spy.effects[name] = [](walk::WalkCall&, Spy::Args) { return 0u; };
        spy.effects["sound_busy"] = [](walk::WalkCall&, Spy::Args) { return 57u; };
        // The answer is looked up when the menu is called, so a test can fill the queue after
        // construction. An empty queue answers 0xFFFF, which the cases use for an escaped menu.
        // The lambda holds this, so an OrderGame must stay where it was built.
        spy.effects["weapon_menu"] = [this](walk::WalkCall&, Spy::Args) {
            const std::uint32_t a = menu_answers.empty() ? 0xFFFF : menu_answers.front();
            if (!menu_answers.empty()) menu_answers.pop_front();
            return a;
        };
    }
};

// The offset of the party from the view origin decides a step of one half cell per axis. Rows step
// back at 0 or 1 and forward at 12 or 13; columns step back at 0 or 1 and forward at 22 or 23.
// Offsets between them, and the tested ones beyond the edges such as -1, 14 and 24, leave the view
// alone.
TEST(ScrollView, KeepsThePartyInsideTheView) {
    struct Case {
        std::int16_t d, e;  // party minus view origin, rows and columns, half cells
        std::int16_t row_step, col_step;
    };
    const Case cases[] = {
        {0, 5, -1, 0}, {1, 5, -1, 0}, {2, 5, 0, 0},  {11, 5, 0, 0},  {12, 5, 1, 0},  {13, 5, 1, 0},
        {14, 5, 0, 0}, {-1, 5, 0, 0}, {6, 0, 0, -1}, {6, 1, 0, -1},  {6, 2, 0, 0},   {6, 21, 0, 0},
        {6, 22, 0, 1}, {6, 23, 0, 1}, {6, 24, 0, 0}, {0, 23, -1, 1}, {13, 0, 1, -1},
    };
    // Both axes are judged in one call: for {0, 23} the party stands at (10, 43) with the view at
    // (10, 20), and the view must end at (9, 21).
    for (const Case& c : cases) {
        kit::DsImage ds;
        ds.word(walk::kViewRow, 10).word(walk::kViewCol, 20);
        ds.word(walk::kRow, static_cast<std::uint16_t>(10 + c.d));
        ds.word(walk::kCol, static_cast<std::uint16_t>(20 + c.e));
        OrderGame g(ds);
        EXPECT_EQ(run(g.game, "scroll_view_to_player", 0), 0u);
        EXPECT_EQ(peek_ds(g.game, walk::kViewRow, 2), static_cast<std::uint32_t>(10 + c.row_step))
            << c.d << "," << c.e;
        EXPECT_EQ(peek_ds(g.game, walk::kViewCol, 2), static_cast<std::uint32_t>(20 + c.col_step))
            << c.d << "," << c.e;
        EXPECT_EQ(g.spy.log, (std::vector<std::string>{"mark_time", "redraw", "wait_move_delay"}));
    }
}

TEST(ScrollView, FootstepOnlyOnFootWithSoundAndNoAim) {
    struct Case {
        const char* what;
        std::uint8_t vehicle;
        std::uint16_t sound;
        bool footstep;
    };
    const Case cases[] = {
        {"on foot", 0, 1, true},
        {"in a vehicle", 1, 1, false},
        {"no sound asked", 0, 0, false},
    };
    for (const Case& c : cases) {
        kit::DsImage ds;
        ds.byte(walk::kVehicle, c.vehicle).word(walk::kRow, 6).word(walk::kCol, 6);
        OrderGame g(ds);
        walk::WalkCall call = walk::top_level(g.game);
        walk::call_routine_wide(call, "update_position", {c.sound});
        std::vector<std::string> want = {"mark_time", "redraw"};
        if (c.footstep) want.insert(want.end(), {"sound 0", "sound_busy", "add_ticks 5"});
        want.emplace_back("wait_move_delay");
        EXPECT_EQ(g.spy.log, want) << c.what;
    }
}

// A broken-up party keeps the view; an aim in progress gets a deadline and no footstep.
TEST(ScrollView, BrokenUpPartyDoesNotScroll) {
    for (const std::uint8_t aim : {0, 2}) {
        kit::DsImage ds;
        // The party sits on the view origin in both axes, an offset that would step the view back
        // to (-1, -1) if it walked together. Only the broken-up flag keeps both words at 0.
        ds.word(walk::kBrokenUp, 1)
            .word(walk::kRow, 0)
            .word(walk::kCol, 0)
            .byte(walk::kAimHeld, aim);
        ds.word(walk::kViewRow, 0).word(walk::kViewCol, 0);
        // The clock starts at 100, so the deadline checked below is 100 + 9 = 109. A held aim of 2
        // is also rewritten to 1, while an aim of 0 leaves both flag and deadline at 0.
        OrderGame g(ds, {}, 100);
        run(g.game, "scroll_view_to_player", 1);
        EXPECT_EQ(peek_ds(g.game, walk::kViewRow, 2), 0u);
        EXPECT_EQ(peek_ds(g.game, walk::kViewCol, 2), 0u);
        EXPECT_EQ(peek_ds(g.game, walk::kAimHeld, 1), aim == 0 ? 0u : 1u);
        EXPECT_EQ(peek_ds(g.game, walk::kAimUntil, 4), aim == 0 ? 0u : 109u);
        std::vector<std::string> want = {"mark_time", "redraw"};
        if (aim == 0) want.insert(want.end(), {"sound 0", "sound_busy", "add_ticks 5"});
        want.emplace_back("wait_move_delay");
        EXPECT_EQ(g.spy.log, want) << int{aim};
    }
}

// Five members in marching order 0..4 with hits; `dead` members have none.
kit::PartyBlockBuilder party_of(std::initializer_list<unsigned> dead = {}) {
    kit::PartyBlockBuilder party;
    for (unsigned i = 0; i < 5; ++i) {
        // Bytes 1 to 5 of the party block hold the marching order, front first, each naming a
        // member number; member byte 37 holds the hits.
        party.byte(1 + i, static_cast<std::uint8_t>(i));
        party.member_byte(i, 37, 10);
    }
    for (const unsigned m : dead) party.member_byte(m, 37, 0);
    return party;
}

std::vector<std::uint32_t> order_of(const GroundGame& game) {
    std::vector<std::uint32_t> out;
    for (std::uint16_t i = 1; i <= 5; ++i) out.push_back(state::party_peek_byte(game, i));
    return out;
}

// party_order asks for two positions and swaps the members standing there. An escape, a member
// without hits, a first pick past the party or a repeated position ends it with the order
// unchanged, and a bad first pick means the second menu does not open. With answers 0 and 3,
// members 0 and 3 trade places, giving {3, 1, 2, 0, 4}.
TEST(PartyOrder, TwoMenusSwapTwoAbleMembers) {
    const std::string first = "weapon_menu 687,12386,5,0,6,8,2833,12386";
    // The fourth argument is the item the second menu starts on: 1 when the first pick was
    // position 0, otherwise 0, so it does not start on the position just chosen.
    const auto second = [](unsigned initial) {
        return "weapon_menu 687,12386,5," + std::to_string(initial) + ",4,8,2833,12386";
    };
    const std::vector<std::string> after_swap = {"check_deaths", "redraw_party", "status_panel"};
    struct Case {
        const char* what;
        std::vector<std::uint32_t> answers;
        std::initializer_list<unsigned> dead;
        std::uint16_t redraw;
        std::vector<std::string> calls;
        std::vector<std::uint32_t> order;
    };
    const std::vector<std::uint32_t> same = {0, 1, 2, 3, 4};
    const Case cases[] = {
        {"first menu escaped", {0xFFFF}, {}, 1, {first}, same},
        {"first pick has no hits", {2}, {2}, 1, {first}, same},
        {"first pick past the party", {5}, {}, 1, {first}, same},
        {"the same position twice", {1, 1}, {}, 1, {first, second(0)}, same},
        {"second menu escaped", {1, 0xFFFF}, {}, 1, {first, second(0)}, same},
        {"second pick has no hits", {1, 2}, {2}, 1, {first, second(0)}, same},
        {"a swap",
         {0, 3},
         {},
         1,
         {first, second(1), "check_deaths", "redraw_party", "status_panel"},
         {3, 1, 2, 0, 4}},
        {"a swap without redraw",
         {4, 1},
         {},
         0,
         {first, second(0), "check_deaths", "status_panel"},
         {0, 4, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        OrderGame g(kit::DsImage(), party_of(c.dead));
        g.menu_answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(run(g.game, "party_order", c.redraw), 0u) << c.what;
        EXPECT_EQ(g.spy.log, c.calls) << c.what;
        EXPECT_EQ(order_of(g.game), c.order) << c.what;
    }
}

// With the party broken up, party_order opens no menu and toggles orders mode, showing one
// message. Ending it away from the selected walker turns the party's place into that walker's
// destination: (25, 33) is rounded down to even half cells, (24, 32), the walker's phase goes from
// 2 to 0, and row and column return to the walker at (20, 30). An aim in progress, or already
// standing on the walker, skips all that.
TEST(PartyOrder, BrokenUpPartySwitchesOrdersMode) {
    struct Case {
        const char* what;
        std::uint8_t orders, aim;
        std::uint16_t wx, wy;  // the selected walker's place; the party stands at (25, 33)
        std::uint8_t now_orders;
        std::uint16_t text;
        std::uint16_t row, col, dest_x, dest_y;
    };
    const Case cases[] = {
        {"orders mode starts", 0, 0, 20, 30, 1, walk::kOrdersOnText, 25, 33, 0, 0},
        {"ends during an aim", 1, 1, 20, 30, 0, walk::kOrdersOffText, 25, 33, 0, 0},
        {"ends away from the walker", 1, 0, 20, 30, 0, walk::kOrdersOffText, 20, 30, 24, 32},
        {"ends on the walker", 1, 0, 25, 33, 0, walk::kOrdersOffText, 25, 33, 0, 0},
    };
    for (const Case& c : cases) {
        kit::DsImage ds;
        const std::uint16_t w = walker_rec(3);
        ds.word(walk::kBrokenUp, 1).word(walk::kWalker, 3).byte(walk::kOrdersMode, c.orders);
        ds.byte(walk::kAimHeld, c.aim).word(walk::kRow, 25).word(walk::kCol, 33);
        ds.word(at(w, walk::kWalkerX), c.wx).word(at(w, walk::kWalkerY), c.wy);
        ds.word(at(w, walk::kWalkerPhase), 2);
        OrderGame g(ds);
        EXPECT_EQ(run(g.game, "party_order", 1), 0u);
        EXPECT_EQ(peek_ds(g.game, walk::kOrdersMode, 1), c.now_orders) << c.what;
        EXPECT_EQ(g.spy.log,
                  (std::vector<std::string>{"show_message " + std::to_string(c.text) + ",12386"}))
            << c.what;
        EXPECT_EQ(peek_ds(g.game, walk::kRow, 2), c.row) << c.what;
        EXPECT_EQ(peek_ds(g.game, walk::kCol, 2), c.col) << c.what;
        EXPECT_EQ(peek_ds(g.game, at(w, walk::kWalkerDestX), 2), c.dest_x) << c.what;
        EXPECT_EQ(peek_ds(g.game, at(w, walk::kWalkerDestY), 2), c.dest_y) << c.what;
        EXPECT_EQ(peek_ds(g.game, at(w, walk::kWalkerPhase), 2), c.dest_x != 0 ? 0u : 2u) << c.what;
    }
}

// set_leader makes walker 2 current and copies its place and facing into the party's words. Its
// odd row 41 is rounded down to 40 in the record and in kRow alike. Walker 0's destination is
// written only in orders mode without an aim, and then unrounded as (25, 33), unlike the rounding
// when party_order ends orders mode.
TEST(SetLeader, HandsControlToAnotherWalker) {
    struct Case {
        const char* what;
        std::uint8_t orders, aim;
        std::uint16_t dest_x, dest_y;  // walker 0's orders position afterwards
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, 0},
        {"orders mode keeps the old walker's orders position", 1, 0, 25, 33},
        {"orders mode during an aim", 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        kit::DsImage ds;
        const std::uint16_t w0 = walker_rec(0), w2 = walker_rec(2);
        ds.word(walk::kBrokenUp, 1).byte(walk::kOrdersMode, c.orders).byte(walk::kAimHeld, c.aim);
        ds.word(walk::kRow, 25).word(walk::kCol, 33).word(walk::kFacing, 1);
        ds.word(at(w0, walk::kWalkerPhase), 2);
        ds.word(at(w2, walk::kWalkerX), 41).word(at(w2, walk::kWalkerY), 18);
        ds.byte(at(w2, walk::kWalkerFacing), 6).byte(at(w2, walk::kWalkerBuiltin), 1);
        ds.byte(at(w2, walk::kWalkerRouteLen), 4);
        GroundGame game = ground_test::make_game(ds.image());
        walk::set_leader(game, 2);
        EXPECT_EQ(peek_ds(game, at(w0, walk::kWalkerDestX), 2), c.dest_x) << c.what;
        EXPECT_EQ(peek_ds(game, at(w0, walk::kWalkerDestY), 2), c.dest_y) << c.what;
        EXPECT_EQ(peek_ds(game, at(w0, walk::kWalkerPhase), 2), 0u) << c.what;
        EXPECT_EQ(peek_ds(game, at(w2, walk::kWalkerX), 2), 40u) << c.what;
        EXPECT_EQ(peek_ds(game, at(w2, walk::kWalkerY), 2), 18u) << c.what;
        EXPECT_EQ(peek_ds(game, at(w2, walk::kWalkerBuiltin), 1), 0u) << c.what;
        EXPECT_EQ(peek_ds(game, at(w2, walk::kWalkerRouteLen), 1), 0u) << c.what;
        EXPECT_EQ(peek_ds(game, walk::kAimHeld, 1), 0u) << c.what;
        EXPECT_EQ(peek_ds(game, walk::kRow, 2), 40u) << c.what;
        EXPECT_EQ(peek_ds(game, walk::kCol, 2), 18u) << c.what;
        EXPECT_EQ(peek_ds(game, walk::kFacing, 2), 6u) << c.what;
        EXPECT_EQ(peek_ds(game, walk::kWalker, 2), 2u) << c.what;
    }
    // A party that walks together has no walker to hand over to.
    kit::DsImage ds;
    ds.word(walk::kRow, 25).word(walk::kCol, 33);
    ds.word(at(walker_rec(2), walk::kWalkerX), 41);
    GroundGame game = ground_test::make_game(ds.image());
    // A copy of the whole data segment, so the comparison after the call catches a change anywhere
    // in it, not only in the walker words.
    const auto before = game.memory.ds;
    walk::set_leader(game, 2);
    EXPECT_EQ(game.memory.ds, before);
}

// A far pointer is the segment in the high word and the offset in the low one, with 3 bytes per
// cell and 40 cells per row here. Cell (2, 3) is 3 * (3 + 80) = 249 bytes into the map, so its
// offset is 0x100 + 249 = 505.
TEST(MapCells, CellPointerAndTheCellAheadOfTheLeader) {
    kit::DsImage ds;
    kit::put_step_tables(ds);
    ds.far_ptr(walk::kMapPointer, 0x0100, 0x8000).word(walk::kMapColumns, 40);
    GroundGame game = ground_test::make_game(ds.image());
    EXPECT_EQ(walk::cell_ptr(game, 2, 3), 0x80000000u | (0x100 + 3 * (3 + 2 * 40)));
    // 16-bit arithmetic: 3 x 40,000 wraps.
    EXPECT_EQ(walk::cell_ptr(game, 1000, 0), 0x80000000u | ((0x100 + 120000) & 0xFFFF));
    // A negative row steps back from the map's start within the same segment: 256 - 120 = 136.
    EXPECT_EQ(walk::cell_ptr(game, -1, 0), 0x80000000u | (0x100 - 120));

    struct Case {
        std::int16_t row, col;  // half cells
        std::uint16_t facing;
        std::int16_t want_row, want_col;
    };
    // Half cells become cells by an arithmetic shift, then the facing adds its step. (9, 13) gives
    // cell (4, 6) and facing 3 adds (1, 1), so (5, 7). Row -3 shifts to -2, where a division would
    // give -1 and miss the expected row.
    const Case cases[] = {
        {9, 13, 3, 5, 7},   // odd half cells round down, then south-east
        {8, 12, 0, 3, 6},   // north
        {8, 12, 6, 4, 5},   // west
        {0, 0, 7, -1, -1},  // north-west off the map's corner
        {-3, 4, 2, -2, 3},  // arithmetic shift of a negative row
    };
    for (const Case& c : cases) {
        state::poke_ds_word(game, walk::kRow, static_cast<std::uint16_t>(c.row));
        state::poke_ds_word(game, walk::kCol, static_cast<std::uint16_t>(c.col));
        state::poke_ds_word(game, walk::kFacing, c.facing);
        const walk::LeaderCell cell = walk::leader_cell(game);
        EXPECT_EQ(cell.row, c.want_row) << c.row << "," << c.col << " facing " << c.facing;
        EXPECT_EQ(cell.column, c.want_col) << c.row << "," << c.col << " facing " << c.facing;
        EXPECT_EQ(cell.ptr, walk::cell_ptr(game, c.want_row, c.want_col));
        EXPECT_EQ(walk::leader_cell_ptr(game), cell.ptr);
    }
}

}  // namespace

}  // namespace walk_order_test
