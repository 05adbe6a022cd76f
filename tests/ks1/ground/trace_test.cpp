/*
 * Exercises the recorder itself: entering and leaving nested routines, noting events and writes,
 * and capturing memory on entry. Open routines form a stack. A write is added to every routine
 * open at that time, and leaving one moves it to the closed list and passes its result to the
 * matching call in its parent. Further tests show that a trace switched off keeps nothing and that
 * retained memory has a hard limit which ends the process.
 */
#include "ks1/ground/trace.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "ks1/ground/state_memory.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using ks1::Mem;
using ks1::TraceEntry;
using ks1::TraceWrite;
namespace trace = ks1::trace;

constexpr std::uint16_t kDs = ks1::kDataSegment;

// The data segment is held in its own field, so the extra map entry under the same number, with
// 0xEE, must not appear in the captured list. The tick count has four different bytes to make
// their order visible.
ks1::GroundMemory small_memory() {
    ks1::GroundMemory memory;
    memory.ds[0] = 0x11;
    memory.segments[0x0040] = {0x40};
    memory.segments[kDs] = {0xEE};  // never listed twice
    memory.segments[0x9000] = {1, 2, 3};
    memory.bios_ticks = 0x01020304;
    return memory;
}

// The inner routine is left first and so is closed first: index 0 is try_move and index 1 is
// npc_tick.
TEST(Trace, NestedRoutinesWithTheirCallsWritesAndResults) {
    Mem mem = ground_test::recording_trace();
    const ks1::GroundMemory memory = small_memory();
    const std::uint16_t args[] = {3, 4};
    mem.trace_enter("npc_tick", args, memory);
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
    // The parent lists the nested routine as a call beside the recorded event, in the order in
    // which they happened.
    ASSERT_EQ(outer.calls.size(), 2u);
    EXPECT_EQ(std::tie(outer.calls[0].name, outer.calls[0].ret),
              std::make_tuple(std::string("random"), std::uint32_t{9}));
    EXPECT_EQ(std::tie(outer.calls[1].name, outer.calls[1].ret_set, outer.calls[1].ret),
              std::make_tuple(std::string("try_move"), std::uint32_t{1}, std::uint32_t{0x55}));

    // Entry memory: the data segment, the other segments ascending, then the tick doubleword.
    ASSERT_TRUE(outer.entry_memory.has_value());
    // The length is a size_t because the full data segment, 0x10000 bytes, does not fit in 16
    // bits.
    std::vector<std::tuple<std::uint16_t, std::uint16_t, std::size_t>> items;
    for (const TraceWrite& w : *outer.entry_memory)
        items.emplace_back(w.segment, w.offset, w.bytes.size());
    EXPECT_EQ(items, (std::vector<std::tuple<std::uint16_t, std::uint16_t, std::size_t>>{
                         {kDs, 0, 0x10000}, {0x0040, 0, 1}, {0x9000, 0, 3}, {0x0040, 0x6C, 4}}));
    EXPECT_EQ(outer.entry_memory->front().bytes[0], 0x11);
    // The tick doubleword 0x01020304 is captured low byte first.
    EXPECT_EQ(outer.entry_memory->back().bytes, (engine::Bytes{4, 3, 2, 1}));
}

// The result is handed over only when the parent's call bears the child's name. The open list is
// set up by hand here, since entering normally would have added the matching call.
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

// A default Mem is switched off, so every recording function must return without storing or
// counting anything.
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

// Each nested entry holds at least 65,540 bytes of entry memory. 128 of them come to 8,389,120,
// just over the limit of 8,388,608, so 200 are enough to reach it. The exit happens in the death
// test's child process, and mem in this process stays empty.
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

}  // namespace
