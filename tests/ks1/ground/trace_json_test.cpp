/*
 * Checks how recorded routine calls become JSON lines and how the trace accounts for the memory it
 * holds. Entries collect in an open list, move to the closed list when their routine is left, and
 * are drained by write_json. Lean mode drops part of the recording, and an entry without its entry
 * memory cannot be written. The last test sends the drained text to a host file, which happens
 * only for a recorded run on a host that takes dumps.
 */
#include "ks1/ground/trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/ks1/ground/game_fixture.h"

namespace {

using ks1::Mem;
using ks1::TraceEntry;
using ks1::TraceWrite;
namespace trace = ks1::trace;

constexpr std::uint16_t kDs = ks1::kDataSegment;

TEST(TraceJson, GoldenLines) {
    Mem mem = ground_test::recording_trace();
    TraceEntry first;
    // The first entry fills each field. The ax_set and ret_set marks decide between a number and
    // null, so get_ticks, with its mark at 0, gives a null result.
    first.name = "move_party";
    first.args = {1, 65535, 0};
    first.ax_set = 1;
    first.ax = 7;
    first.calls = {{"random", {6}, 1, 3}, {"get_ticks", {}, 0, 0}};
    first.writes = {{kDs, 27000, {1, 255}}};
    first.entry_memory = std::vector<TraceWrite>{{0x40, 108, {4, 3, 2, 1}}, {0x9000, 0, {}}};
    TraceEntry second;
    // The quote and the control character must be escaped, as JSON does not allow either to stand
    // bare in a string.
    second.name = "a\"b\x01";
    // Entry memory that is present but empty is written as an empty list; it is not the same as
    // none at all.
    second.entry_memory.emplace();
    mem.closed = {first, second};

    EXPECT_EQ(trace::write_json(mem),
              "{\"name\":\"move_party\",\"args\":[1,65535,0],\"ax\":7,\"calls\":[{\"name\":"
              "\"random\",\"args\":[6],\"ret\":3},{\"name\":\"get_ticks\",\"args\":[],\"ret\":"
              "null}],\"writes\":[[12386,27000,[1,255]]],\"entry\":[[64,108,[4,3,2,1]],[36864,"
              "0,[]]]}\n"
              "{\"name\":\"a\\\"b\\u0001\",\"args\":[],\"ax\":null,\"calls\":[],\"writes\":[],"
              "\"entry\":[]}\n");
    // Writing empties the closed list, so a second call has nothing to give.
    EXPECT_TRUE(mem.closed.empty());
    EXPECT_EQ(trace::write_json(mem), "");
}

TEST(TraceDeathTest, LeanSkipsVideoWritesAndEntryMemory) {
    Mem mem = ground_test::recording_trace();
    mem.lean = true;
    mem.trace_enter("npc_tick", {}, ks1::GroundMemory{});
    const std::uint8_t bytes[] = {1};
    // 0xA000 and 0x9FFF lie on either side of the limit: in lean mode the first is skipped and the
    // second is kept.
    trace::record_write(mem, 0xA000, 0, bytes);
    trace::record_write(mem, 0x9FFF, 0, bytes);
    ASSERT_EQ(mem.open[0].writes.size(), 1u);
    EXPECT_EQ(mem.open[0].writes[0].segment, 0x9FFF);
    EXPECT_FALSE(mem.open[0].entry_memory.has_value());
    trace::leave_routine(mem, 0, 0);
    EXPECT_EXIT(trace::write_json(mem), testing::ExitedWithCode(3),
                "^ground: TRACE npc_tick has no entry memory; use Mem::trace_enter\n$");
}

// The expected sums count whole list slots as well as contents: 120 bytes for an entry, 48 for a
// call and 32 for a write. A list takes four slots when its first element arrives. The figures
// therefore depend on the sizes of these types and on how their lists grow.
TEST(TraceBudget, AccountsGrowthAndRecomputesAfterADrain) {
    Mem mem = ground_test::recording_trace();
    ks1::GroundMemory memory;  // no extra segments: entry memory is 65,536 + 4 bytes
    const std::uint16_t three[] = {1, 2, 3};
    const std::uint16_t one[] = {9};
    const std::uint8_t five[] = {1, 2, 3, 4, 5};
    const std::uint8_t seven[] = {7};

    trace::enter_routine(mem, "a", three);  // open: 4 slots; 3 words
    EXPECT_EQ(mem.retained, 4 * 120 + 3 * 2u);
    trace::record_event(mem, "r", one, 0, 0);  // calls: 4 slots; 1 word
    EXPECT_EQ(mem.retained, 486 + 4 * 48 + 2u);
    trace::record_write(mem, kDs, 0, five);  // writes: 4 slots; 5 bytes
    EXPECT_EQ(mem.retained, 680 + 4 * 32 + 5u);
    mem.trace_enter("b", {}, memory);  // entry memory: 4 slots and its bytes
    EXPECT_EQ(mem.retained, 813 + 4 * 32 + 65540u);
    // The write goes to both open routines. "a" has a spare slot and grows by one byte, while "b"
    // starts its list: 66481 + 1 + 128 + 1 = 66611.
    trace::record_write(mem, 0x9000, 0, seven);  // one byte in "a", 4 slots and a byte in "b"
    EXPECT_EQ(mem.retained, 66481 + 1 + 4 * 32 + 1u);
    trace::leave_routine(mem, 1, 2);  // closed: 4 slots
    EXPECT_EQ(mem.retained, 66611 + 4 * 120u);

    // Draining removes "b" together with its 65,540 bytes of entry memory, and the total is
    // counted afresh from what is still open, 814 bytes.
    EXPECT_FALSE(trace::write_json(mem).empty());
    // What is left: "a" in an open list of 4 slots.
    EXPECT_EQ(mem.retained, 4 * 120 + 3 * 2 + 4 * 48 + 1 * 2 + 4 * 32 + 5 + 1u);

    trace::leave_routine(mem, 0, 0);
    // Dropping the entry leaves nothing to write, and the total falls to 0 with the drain that
    // follows.
    trace::keep_compared_routines(mem);  // "a" is not compared
    EXPECT_EQ(trace::write_json(mem), "");
    EXPECT_EQ(mem.retained, 0u);
}

TEST(FlushToHost, StreamsOnlyComparedRoutinesOfARecordedRun) {
    ks1::GroundGame game = ground_test::make_game();
    kit::FakeHost& host = ground_test::host_of(game);
    game.trace.on = true;
    // Two closed routines, of which only npc_tick is among the compared ones.
    for (const char* name : {"check_party_alive", "npc_tick"}) {
        game.trace.trace_enter(name, {}, game.memory);
        trace::leave_routine(game.trace, 0, 0);
    }

    host.dumps = true;
    trace::flush_to_host(game);  // not recording
    game.recording = true;
    host.dumps = false;
    trace::flush_to_host(game);  // no dumps
    // With either condition missing the entries stay queued, so they are still there for the later
    // flush that succeeds.
    EXPECT_EQ(game.trace.closed.size(), 2u);
    EXPECT_TRUE(host.files.empty());

    host.dumps = true;
    trace::flush_to_host(game);
    const std::string text = host.file_text("trace.jsonl");
    EXPECT_TRUE(text.starts_with("{\"name\":\"npc_tick\",\"args\":[],\"ax\":null,\"calls\":[]"));
    // One newline means one entry: check_party_alive was discarded and not merely delayed.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_TRUE(game.trace.closed.empty());
    EXPECT_EQ(game.trace.retained, 0u);
}

}  // namespace
