/*
 * Drives the routine trace through its recorder calls and checks the entries, byte counts and JSON
 * lines that come out. An entered routine goes on the open list, events and writes are added to
 * open entries, and leaving moves the innermost one to the closed list, which write_json turns
 * into text and empties. All this state sits in one Mem, so each test starts from a fresh Mem or
 * game and the order of its calls matters.
 */
#include "ks1/machine/trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "ks1/machine/memory_access.h"
#include "tests/ks1/ground/game_fixture.h"

namespace state_trace_test {

namespace {

using ks1::Mem;
using ks1::TraceEntry;
using ks1::TraceWrite;
namespace trace = ks1::trace;

// Shows up as the decimal 12386 (0x3062) in the golden JSON below, so that text must change if the
// constant does.
constexpr std::uint16_t kDs = ks1::kDataSegment;

// The data segment has two candidate sources here: ds, which starts with 0x11, and a map entry
// under the same number, which holds 0xEE. The different bytes let a test tell which one the trace
// took.
ks1::GroundMemory small_memory() {
    ks1::GroundMemory memory;
    memory.ds[0] = 0x11;
    memory.segments[0x0040] = {0x40};
    memory.segments[kDs] = {0xEE};  // never listed twice
    memory.segments[0x9000] = {1, 2, 3};
    // Four different bytes make the byte order visible: the trace gives them low byte first, as 4,
    // 3, 2, 1.
    memory.bios_ticks = 0x01020304;
    return memory;
}

// Enter and leave pair up like a stack: try_move opens inside npc_tick, so it closes first and
// lands at index 0 of the closed list, with npc_tick at index 1.
TEST(Trace, NestedRoutinesWithTheirCallsWritesAndResults) {
    Mem mem = ground_test::recording_trace();
    const ks1::GroundMemory memory = small_memory();
    const std::uint16_t args[] = {3, 4};
    mem.trace_enter("npc_tick", args, memory);
    // An event opens no entry of its own; it becomes a call of the routine that is open, with its
    // result (9) already known.
    trace::record_event(mem, "random", args, 1, 9);
    mem.trace_enter("try_move", {}, memory);
    const std::uint8_t bytes[] = {0xAB};
    trace::record_write(mem, 0x9000, 2, bytes);
    trace::record_write(mem, 0x9000, 3, {});  // empty: not recorded
    trace::leave_routine(mem, 1, 0x55);
    trace::leave_routine(mem, 0, 0);
    trace::leave_routine(mem, 1, 1);             // nothing open: nothing happens
    trace::record_write(mem, 0x9000, 2, bytes);  // nothing open: not recorded

    ASSERT_EQ(mem.closed.size(), 2u);
    const TraceEntry& inner = mem.closed[0];
    const TraceEntry& outer = mem.closed[1];
    EXPECT_EQ(inner.name, "try_move");
    EXPECT_EQ(std::tie(inner.ax_set, inner.ax),
              std::make_tuple(std::uint16_t{1}, std::uint16_t{0x55}));
    EXPECT_EQ(outer.name, "npc_tick");
    EXPECT_EQ(outer.args, (std::vector<std::uint16_t>{3, 4}));
    // The inner routine's write is in both entries; its result went to the parent's call.
    ASSERT_EQ(inner.writes.size(), 1u);
    ASSERT_EQ(outer.writes.size(), 1u);
    EXPECT_EQ(outer.writes[0].bytes, engine::Bytes{0xAB});
    ASSERT_EQ(outer.calls.size(), 2u);
    EXPECT_EQ(std::tie(outer.calls[0].name, outer.calls[0].ret),
              std::make_tuple(std::string("random"), std::uint32_t{9}));
    EXPECT_EQ(std::tie(outer.calls[1].name, outer.calls[1].ret_set, outer.calls[1].ret),
              std::make_tuple(std::string("try_move"), std::uint32_t{1}, std::uint32_t{0x55}));

    // Entry memory: the data segment, the other segments ascending, then the tick doubleword.
    ASSERT_TRUE(outer.entry_memory.has_value());
    std::vector<std::tuple<std::uint16_t, std::uint16_t, std::size_t>> items;
    for (const TraceWrite& w : *outer.entry_memory)
        items.emplace_back(w.segment, w.offset, w.bytes.size());
    // Four items come from ds, three map segments and the ticks, because the map's kDs entry adds
    // none. Segment 0x0040 appears twice, once for its own single byte at offset 0 and once for
    // the ticks at 0x6C.
    EXPECT_EQ(items, (std::vector<std::tuple<std::uint16_t, std::uint16_t, std::size_t>>{
                         {kDs, 0, 0x10000}, {0x0040, 0, 1}, {0x9000, 0, 3}, {0x0040, 0x6C, 4}}));
    EXPECT_EQ(outer.entry_memory->front().bytes[0], 0x11);
    EXPECT_EQ(outer.entry_memory->back().bytes, (engine::Bytes{4, 3, 2, 1}));
}

// Leaving hands the result to the parent's last call only if the names match. The open list is
// filled by hand because nesting through the normal calls gives the parent a call with the child's
// own name, as try_move shows above.
TEST(Trace, ParentCallOfAnotherNameKeepsItsNullResult) {
    Mem mem = ground_test::recording_trace();
    TraceEntry parent;
    parent.calls = {{"other", {}, 0, 0}};
    TraceEntry child;
    child.name = "child";
    mem.open = {parent, child};
    trace::leave_routine(mem, 1, 5);
    EXPECT_EQ(mem.open[0].calls[0].ret_set, 0u);
}

// A default Mem has recording off, so every recorder call must return without touching the lists
// or the byte count.
TEST(Trace, OffRecordsNothing) {
    Mem mem;
    const ks1::GroundMemory memory = small_memory();
    mem.trace_enter("npc_tick", {}, memory);
    trace::record_event(mem, "random", {}, 0, 0);
    trace::record_write(mem, kDs, 0, memory.segments.at(0x9000));
    trace::leave_routine(mem, 1, 1);
    EXPECT_TRUE(mem.open.empty());
    EXPECT_TRUE(mem.closed.empty());
    EXPECT_EQ(mem.retained, 0u);
}

// Nothing is left, so each entry stays open and keeps its 65,540 bytes of entry memory. At 128
// entries that alone is 8,389,120 bytes, past the limit of 8,388,608, so 200 rounds are sure to
// reach the exit.
TEST(TraceBudgetDeathTest, RetainedMemoryIsBounded) {
    Mem mem = ground_test::recording_trace();
    const ks1::GroundMemory memory;
    EXPECT_EXIT(
        {
            for (int i = 0; i < 200; ++i) mem.trace_enter("npc_tick", {}, memory);
        },
        testing::ExitedWithCode(3),
        "^ground: runaway: TRACE byte budget exceeded \\(8388608 retained, 67108864 JSON\\)\n$");
}

TEST(TraceJson, GoldenLines) {
    Mem mem = ground_test::recording_trace();
    TraceEntry first;
    first.name = "move_party";
    first.args = {1, 65535, 0};
    first.ax_set = 1;
    first.ax = 7;
    // The second call has ret_set 0 and must print null, not its stored 0; the set flag decides,
    // not the value.
    first.calls = {{"random", {6}, 1, 3}, {"get_ticks", {}, 0, 0}};
    first.writes = {{kDs, 27000, {1, 255}}};
    first.entry_memory = std::vector<TraceWrite>{{0x40, 108, {4, 3, 2, 1}}, {0x9000, 0, {}}};
    TraceEntry second;
    second.name = "a\"b\x01";
    // An engaged but empty list prints as []. Without it the entry could not be written at all, as
    // the lean test below shows.
    second.entry_memory.emplace();
    mem.closed = {first, second};

    EXPECT_EQ(trace::write_json(mem),
              "{\"name\":\"move_party\",\"args\":[1,65535,0],\"ax\":7,\"calls\":[{\"name\":"
              "\"random\",\"args\":[6],\"ret\":3},{\"name\":\"get_ticks\",\"args\":[],\"ret\":"
              "null}],\"writes\":[[12386,27000,[1,255]]],\"entry\":[[64,108,[4,3,2,1]],[36864,"
              "0,[]]]}\n"
              "{\"name\":\"a\\\"b\\u0001\",\"args\":[],\"ax\":null,\"calls\":[],\"writes\":[],"
              "\"entry\":[]}\n");
    EXPECT_TRUE(mem.closed.empty());
    EXPECT_EQ(trace::write_json(mem), "");
}

// The two writes sit on either side of the boundary: segment 0xA000 is dropped and 0x9FFF is kept.
// A lean entry also has no entry memory, so write_json ends the process with code 3 and names the
// routine.
TEST(TraceDeathTest, LeanSkipsVideoWritesAndEntryMemory) {
    Mem mem = ground_test::recording_trace();
    mem.lean = true;
    mem.trace_enter("npc_tick", {}, ks1::GroundMemory{});
    const std::uint8_t bytes[] = {1};
    trace::record_write(mem, 0xA000, 0, bytes);
    trace::record_write(mem, 0x9FFF, 0, bytes);
    ASSERT_EQ(mem.open[0].writes.size(), 1u);
    EXPECT_EQ(mem.open[0].writes[0].segment, 0x9FFF);
    EXPECT_FALSE(mem.open[0].entry_memory.has_value());
    trace::leave_routine(mem, 0, 0);
    EXPECT_EXIT(trace::write_json(mem), testing::ExitedWithCode(3),
                "^ground: TRACE npc_tick has no entry memory; use Mem::trace_enter\n$");
}

// The count covers reserved slots as well as contents: 120 bytes for an entry, 48 for a call, 32
// for a write, plus argument words and data bytes. Lists start with 4 slots, so a second item adds
// only its contents. Each expected sum starts from the total of the step before.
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
    trace::record_write(mem, 0x9000, 0, seven);  // one byte in "a", 4 slots and a byte in "b"
    EXPECT_EQ(mem.retained, 66481 + 1 + 4 * 32 + 1u);
    trace::leave_routine(mem, 1, 2);  // closed: 4 slots
    EXPECT_EQ(mem.retained, 66611 + 4 * 120u);

    EXPECT_FALSE(trace::write_json(mem).empty());
    // What is left: "a" in an open list of 4 slots.
    EXPECT_EQ(mem.retained, 4 * 120 + 3 * 2 + 4 * 48 + 1 * 2 + 4 * 32 + 5 + 1u);

    // This entry came from enter_routine and so has no entry memory; writing it would end the
    // process. It has to be dropped by keep_compared_routines before write_json runs.
    trace::leave_routine(mem, 0, 0);
    trace::keep_compared_routines(mem);  // "a" is not compared
    EXPECT_EQ(trace::write_json(mem), "");
    EXPECT_EQ(mem.retained, 0u);
}

// A flush needs both game.recording and a host that takes dumps. With either one missing, the
// closed entries must stay for a later flush and no file may appear. A full flush leaves out
// check_party_alive, writes npc_tick as one line and frees what was retained.
TEST(FlushToHost, StreamsOnlyComparedRoutinesOfARecordedRun) {
    ks1::GroundGame game = ground_test::make_game();
    kit::FakeHost& host = ground_test::host_of(game);
    game.trace.on = true;
    for (const char* name : {"check_party_alive", "npc_tick"}) {
        game.trace.trace_enter(name, {}, game.memory);
        trace::leave_routine(game.trace, 0, 0);
    }

    host.dumps = true;
    trace::flush_to_host(game);  // not recording
    game.recording = true;
    host.dumps = false;
    trace::flush_to_host(game);  // no dumps
    EXPECT_EQ(game.trace.closed.size(), 2u);
    EXPECT_TRUE(host.files.empty());

    host.dumps = true;
    trace::flush_to_host(game);
    const std::string text = host.file_text("trace.jsonl");
    EXPECT_TRUE(text.starts_with("{\"name\":\"npc_tick\",\"args\":[],\"ax\":null,\"calls\":[]"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_TRUE(game.trace.closed.empty());
    EXPECT_EQ(game.trace.retained, 0u);
}

}  // namespace

}  // namespace state_trace_test
