/*
 * Checks the walk services for waiting, division, random draws, memory copies, sound state and air
 * against a GroundGame built in memory. A service is called by name through wide, and its effect
 * is read back from the data segment, the party block, the clock or the recorded draws. Where the
 * exact writes matter, traced_writes runs the service inside a traced routine and returns what the
 * trace logged. The wait tests share one cell, kWaitMark: mark_time fills it and a finished wait
 * resets it to kNoMark, so a test sets it before measuring a wait.
 */
#include "ks1/ground/walk/services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ks1/machine/memory_access.h"
#include "tests/kit/ground_map.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using namespace ks1;

// Reads all four bytes, since a mark is a 32-bit tick value and kNoMark has to be told from a real
// one.
std::uint32_t wait_mark(const GroundGame& game) {
    return state::peek_ds(game, walk::kWaitMark, 4);
}

// Calls a service as a top-level routine would, with 32-bit arguments, and keeps the full 32-bit
// result. Far pointers need that width: strcpy answers 0x9000FEC0, segment in the high word.
std::uint32_t wide(GroundGame& game, std::string_view name,
                   std::initializer_list<std::uint32_t> args = {}) {
    walk::WalkCall call = walk::top_level(game);
    return walk::call_routine_wide(call, name, args);
}

TEST(WaitTicks, EndsAtTheMarkPlusNAndClearsTheMark) {
    {
        // No mark: the wait starts now; 0 ticks return at once.
        GroundGame game = ground_test::make_game({}, kit::PartyBlockBuilder().block(), 50);
        // Without kNoMark in the cell the wait would count from the stored value instead of from
        // the clock's 50.
        state::poke_ds_dword(game, walk::kWaitMark, walk::kNoMark);
        state::wait_ticks(game, 0);
        EXPECT_EQ(game.clock->now(), 50u);
        EXPECT_EQ(wait_mark(game), walk::kNoMark);
    }
    {
        GroundGame game = ground_test::make_game({}, kit::PartyBlockBuilder().block(), 50);
        state::poke_ds_dword(game, walk::kWaitMark, walk::kNoMark);
        // The first wait ends at 55 and clears the mark, so the second starts from 55 and ends at
        // 60. The BIOS tick count in memory has to follow the clock.
        state::wait_ticks(game, 5);
        state::wait_ticks(game, 5);
        EXPECT_EQ(game.clock->now(), 60u);
        EXPECT_EQ(game.memory.bios_ticks, 60u);
        EXPECT_EQ(wait_mark(game), walk::kNoMark);
    }
    {
        // Work after the mark took longer than the wait: the clock goes back to mark + 9.
        GroundGame game = ground_test::make_game({}, kit::PartyBlockBuilder().block(), 50);
        wide(game, "mark_time");
        EXPECT_EQ(wait_mark(game), 50u);
        // Tick 70 is already past the target of 50 + 9 = 59, so the wait sets the clock back
        // instead of polling.
        game.clock->set(70);
        wide(game, "wait_ticks", {9});
        EXPECT_EQ(game.clock->now(), 59u);
    }
    {
        // A mark just below 2^32: the target wraps and the wait ends there.
        GroundGame game = ground_test::make_game({}, kit::PartyBlockBuilder().block(), 10);
        // 0xFFFFFFFE + 5 is 3 in 32-bit arithmetic. The clock stands at 10, so it is set back to
        // 3, and the BIOS tick count with it.
        state::poke_ds_dword(game, walk::kWaitMark, 0xFFFFFFFE);
        state::wait_ticks(game, 5);
        EXPECT_EQ(game.clock->now(), 3u);
        EXPECT_EQ(game.memory.bios_ticks, 3u);
    }
}

// Negative counts from routine words and the move-delay cell wait nothing; 0x7FFF is a wait.
TEST(WaitTicks, NegativeWordsWaitNothing) {
    // Just the low 16 bits count, read as signed: 0xFFFF is -1, 0x8000 is -32768, and 0x1FFFF
    // loses its top bit and is -1 again.
    for (const std::uint32_t word : {0xFFFFu, 0x8000u, 0x1FFFFu}) {
        SCOPED_TRACE(word);
        GroundGame game = ground_test::make_game({}, kit::PartyBlockBuilder().block(), 50);
        state::poke_ds_dword(game, walk::kWaitMark, walk::kNoMark);
        wide(game, "wait_ticks", {word});
        EXPECT_EQ(game.clock->now(), 50u);
        // The same count now comes from the move-delay cell, which wait_move_delay reads instead
        // of taking an argument. The cast drops the bit of 0x1FFFF that does not fit the cell.
        state::poke_ds_word(game, walk::kMoveDelay, static_cast<std::uint16_t>(word));
        wide(game, "wait_move_delay");
        EXPECT_EQ(game.clock->now(), 50u);
    }
    GroundGame game = ground_test::make_game({}, kit::PartyBlockBuilder().block(), 50);
    state::poke_ds_dword(game, walk::kWaitMark, walk::kNoMark);
    // The largest positive word is a real wait, ending at 50 + 32767 = 32817.
    wide(game, "wait_ticks", {0x7FFF});
    EXPECT_EQ(game.clock->now(), 50u + 0x7FFF);
}

// A clock that never moves.
class StuckClock final : public engine::Clock {
public:
    std::uint32_t now() override { return tick; }
    // Setting still works, which is how a wait that gives up can leave this clock on its target.
    void set(std::uint32_t t) override { tick = t; }
    // Returns without moving tick, so a loop that waits for the target would never end without a
    // limit on its polls.
    void wait_tick() override {}
    std::uint32_t counter() override { return 7; }
    std::uint32_t tick = 100;
};

// The target is 100 + 3 = 103, which this clock never reaches by itself. After 32,768 polls the
// wait sets the clock to the target, so the caller sees the same end time as after a normal wait.
// The polls are counted from the host's call log.
TEST(WaitTicks, StopsAfter32768PollsOfAStuckClockAtTheTarget) {
    GroundGame game = ground_test::make_game();
    game.clock = std::make_unique<StuckClock>();
    state::poke_ds_dword(game, walk::kWaitMark, 100);
    state::wait_ticks(game, 3);
    EXPECT_EQ(game.clock->now(), 103u);
    const auto& calls = ground_test::host_of(game).calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "poll_event"), 32768);
}

TEST(WaitTicks, LockstepTraceLines) {
    GroundGame game = ground_test::make_game({}, kit::PartyBlockBuilder().block(), 20);
    // The mark lies two ticks before the clock, so the target is 18 + 4 = 22 and two ticks remain
    // to be waited.
    state::poke_ds_dword(game, walk::kWaitMark, 18);
    ::setenv("KS1_LOCKSTEP_TRACE", "1", 1);
    // The capture has to start before the wait, whose lines go to stderr. The variable is removed
    // again afterwards so that later tests in the same process do not trace.
    testing::internal::CaptureStderr();
    state::wait_ticks(game, 4);
    wide(game, "add_ticks", {0xFFFE});
    const std::string err = testing::internal::GetCapturedStderr();
    ::unsetenv("KS1_LOCKSTEP_TRACE");
    EXPECT_EQ(err,
              "wait_ticks(4) mark=18 now=20 ticks=20\n"
              "wait_ticks end=22 now=22 ticks=22\n"
              "add_ticks(-2) now=22 ticks=22\n");
    // The add_ticks line shows the clock before the change, 22. The word 0xFFFE is -2, so the
    // clock ends at 20.
    EXPECT_EQ(game.clock->now(), 20u);
}

// Dividend and divisor each arrive as two words, low word first, and are read as signed 32-bit
// numbers. The second case is 0xFFFFFFF9 / 2, or -7 / 2, which gives -3 and not -4. The last is
// 0x10000 / 0x10 = 0x1000. Division by zero and the quotient 2^31, which does not fit, both answer
// 0.
TEST(WalkServices, LongDivide) {
    struct Case {
        std::uint16_t lo, hi, dlo, dhi;
        std::uint32_t want;
    };
    const Case cases[] = {
        {7, 0, 2, 0, 3},
        {0xFFF9, 0xFFFF, 2, 0, static_cast<std::uint32_t>(-3)},  // cut towards zero
        {0, 0x8000, 0xFFFF, 0xFFFF, 0},                          // -2^31 / -1
        {5, 0, 0, 0, 0},                                         // by zero
        {0, 0x8000, 1, 0, 0x80000000},
        {0x0000, 0x0001, 0x0010, 0, 0x1000},
    };
    for (const Case& c : cases) {
        GroundGame game = ground_test::make_game();
        EXPECT_EQ(wide(game, "long_divide", {c.lo, c.hi, c.dlo, c.dhi}), c.want)
            << c.lo << " " << c.hi << " " << c.dlo << " " << c.dhi;
    }
}

// A draw steps the state to state * 22695477 + 1, so 0 becomes 1 and 1 becomes 22695478. A count
// of 1 still takes a draw although the answer can only be 0, while a count of 0 leaves the state
// at 5. Skipping or adding a step would shift the draws that follow.
TEST(WalkServices, RandomDrawsOnceAndListsDrawsOnlyWhileRecording) {
    struct Case {
        std::uint32_t state;
        std::int32_t n;  // no value: no argument
        std::uint32_t want_state;
    };
    // From state 0 the first draw leaves state 1 and gives 0.
    const Case cases[] = {{0, 6, 1}, {0, 1, 1}, {5, 0, 5}, {1, -6, 1 * 22695477u + 1}};
    for (const Case& c : cases) {
        GroundGame game = ground_test::make_game();
        game.rng_state = c.state;
        game.recording = true;
        const std::uint32_t r = wide(game, "random", {static_cast<std::uint32_t>(c.n)});
        EXPECT_EQ(game.rng_state, c.want_state);
        // A negative count works by its size: -6 gives results from 0 to 5.
        const std::uint32_t magnitude = c.n < 0 ? -c.n : c.n;
        if (c.n == 0) {
            EXPECT_EQ(r, 0u);
            EXPECT_TRUE(game.rng_draws.empty());
            // The cell is written along with a draw, so it stays 0 here although rng_state is 5.
            EXPECT_EQ(state::peek_ds(game, kRngStateCell, 4), 0u);  // untouched
        } else {
            EXPECT_LT(r, magnitude);
            ASSERT_EQ(game.rng_draws.size(), 1u);
            // The list keeps the raw draw, before it is reduced to the asked range.
            EXPECT_EQ(r, game.rng_draws[0] % magnitude);
            EXPECT_EQ(state::peek_ds(game, kRngStateCell, 4), c.want_state);
        }
    }
    // No argument is 0: no draw.
    GroundGame game = ground_test::make_game();
    EXPECT_EQ(wide(game, "random"), 0u);
    EXPECT_EQ(game.rng_state, 0u);
    // The host-call trace lists the call and its return, not the draw.
    game.trace_host_calls = true;
    // Recording is off in this game, so the draw is made but not listed.
    EXPECT_EQ(wide(game, "random", {1}), 0u);
    EXPECT_TRUE(game.rng_draws.empty());
}

// Recording is on as well, so a draw is made and listed, yet the trace file holds two lines: the
// call and its return.
TEST(WalkServices, RandomTracesOneCallAndOneReturn) {
    GroundGame game = ground_test::make_game();
    game.recording = true;
    game.trace_host_calls = true;
    ground_test::host_of(game).dumps = true;
    wide(game, "random", {6});
    const std::string lines = ground_test::host_of(game).file_text("boot.jsonl");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
    EXPECT_NE(lines.find("\"name\":\"random\""), std::string::npos);
    EXPECT_NE(lines.find("\"name\":\"random_return\""), std::string::npos);
}

// The writes the routine trace saw, as (segment, offset, bytes).
std::vector<TraceWrite> traced_writes(GroundGame& game, std::string_view service,
                                      std::initializer_list<std::uint32_t> args) {
    game.trace.on = true;
    game.trace.lean = true;
    walk::RoutineTable table = walk::core_routines();
    std::vector<std::uint32_t> kept(args);
    std::string name(service);
    // Stands in for a routine so that the service runs inside a traced frame. The lambda holds
    // references to name and kept, which live until run_routine has returned.
    table.by_name["resolve_event"] = [&](walk::WalkCall& call, std::span<const std::uint16_t>) {
        return walk::call_routine_wide(call, name, std::span<const std::uint32_t>(kept));
    };
    game.routines = &table;
    walk::run_routine(game, "resolve_event");
    // The table is local to this function, so the game must not keep a pointer to it.
    game.routines = nullptr;
    // The frame closed last is that of resolve_event, and its writes are those of the service.
    return game.trace.closed.back().writes;
}

TEST(WalkServices, MemoryCopiesWriteExactlyTheirBytes) {
    kit::DsImage ds;
    ds.bytes(0x100, kit::Bytes{1, 2, 3, 4, 5, 6});
    {
        // Overlapping ranges copy as through a buffer.
        GroundGame game = ground_test::make_game(ds.image());
        // Arguments are target offset and segment, source offset and segment, then the count. A
        // plain forward byte loop would read its own output and write 1, 2, 1, 2; the trace must
        // show 1, 2, 3, 4 in a single write.
        const auto writes = traced_writes(game, "memmove", {0x102, 0x3062, 0x100, 0x3062, 4});
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].offset, 0x102);
        EXPECT_EQ(writes[0].bytes, (Bytes{1, 2, 3, 4}));
        EXPECT_EQ(state::peek_ds(game, 0x100, 4), 0x02010201u);
    }
    {
        // strcat onto a 1,024-byte run without a NUL appends after its 1,024th byte.
        kit::DsImage run = ds;
        run.bytes(0x2000, Bytes(1100, 'a'));
        run.bytes(0x3000, kit::Bytes{'x', 'y', 0});
        GroundGame game = ground_test::make_game(run.image());
        EXPECT_EQ(wide(game, "strcat", {0x2000, 0x3062, 0x3000, 0x3062}), 0x30622000u);
        // The search for the end stops after 1,024 bytes, so this NUL at 1,100 is not reached. The
        // first call wrote at 0x2400 and beyond, leaving those 1,024 bytes unchanged, so the
        // second call appends at 0x2400 again.
        game.memory.ds[0x2000 + 1100] = 0;
        const auto writes = traced_writes(game, "strcat", {0x2000, 0x3062, 0x3000, 0x3062});
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].offset, 0x2000 + 1024);
        EXPECT_EQ(writes[0].bytes, (Bytes{'x', 'y', 0}));
    }
    {
        // A text for 9000:FEC0 grows the party block to a whole segment first.
        GroundGame game = ground_test::make_game(ds.image());
        // Ends the text that starts at 0x103, making it 4, 5, 6 and a NUL.
        game.memory.ds[0x106] = 0;
        EXPECT_EQ(wide(game, "strcpy", {0xFEC0, 0x9000, 0x103, 0x3062}), 0x9000FEC0u);
        const Bytes& party = game.memory.segments[kPartySegment];
        ASSERT_EQ(party.size(), 0x10000u);
        EXPECT_EQ(Bytes(party.begin() + 0xFEC0, party.begin() + 0xFEC5), (Bytes{4, 5, 6, 0, 0}));
    }
}

TEST(WalkServices, ViewWindowSoundBusyAndAir) {
    GroundGame game = ground_test::make_game();
    // The four arguments are stored as words in argument order, though the cells are not in
    // address order. The last, 0x10028, is cut to 0x28 = 40.
    const auto writes = traced_writes(game, "invalidate_rect", {54, 0, 146, 0x10028});
    ASSERT_EQ(writes.size(), 4u);
    const std::pair<std::uint16_t, Bytes> want[] = {
        {0x717C, {54, 0}}, {0x7164, {0, 0}}, {0x7170, {146, 0}}, {0x7166, {40, 0}}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(writes[i].offset, want[i].first);
        EXPECT_EQ(writes[i].bytes, want[i].second);
    }

    state::poke_ds_word(game, 0x4B16, 33);
    EXPECT_EQ(wide(game, "sound_busy"), 0u);  // the Sound setting is off
    state::poke_ds_byte(game, 0x6D0B, 1);
    EXPECT_EQ(wide(game, "sound_busy"), 33u);

    // Member 1 with one unit of air left: it runs out.
    const std::uint16_t oxygen = 0x102 + 0x100 + 0x26;
    // Two units are stored. The first call takes one and answers 1; the second takes the last,
    // answers 2 and clears the member's bit in byte 0, turning 0x03 into 0x01.
    state::party_poke_byte(game, oxygen, 2);
    state::party_poke_byte(game, 0, 0x03);  // member 0 lives on: the death ends no game
    EXPECT_EQ(wide(game, "use_air", {1}), 1u);
    EXPECT_EQ(state::party_peek_byte(game, oxygen), 1u);
    EXPECT_EQ(wide(game, "use_air", {1}), 2u);
    EXPECT_EQ(state::party_peek_byte(game, oxygen), 0u);
    EXPECT_EQ(state::party_peek_byte(game, 0), 0x01u);  // char_dies took member 1
}

TEST(WalkServices, BothHandsAirNeedsTwoAirItems) {
    kit::PartyBlockBuilder party;
    // Member 2: instance 3 in cell 19, instance 4 in cell 20.
    party.word(462 + 256 * 2 + 2 * 19, 3).word(462 + 256 * 2 + 2 * 20, 4);
    // The first byte of an object names its item definition, here 7 and 8.
    party.object(2, {7, 1, 0, 0, 0}).object(3, {8, 1, 0, 0, 0});  // slot = instance - 1
    GroundGame game = ground_test::make_game(kit::DsImage().image(), party.block());
    kit::ItemTable items;
    items.def(7, kit::ItemDef().b41(1)).def(8, kit::ItemDef()).install(game);
    EXPECT_EQ(wide(game, "both_hands_air", {2}), 0u);
    // Installing again replaces the definitions in the same game. The 5 counts just as the 1 does,
    // so both cells now hold an air item.
    items.def(8, kit::ItemDef().b41(5)).install(game);
    EXPECT_EQ(wide(game, "both_hands_air", {2}), 1u);
    EXPECT_EQ(wide(game, "both_hands_air", {1}), 0u);  // nothing in the cells
}

}  // namespace
