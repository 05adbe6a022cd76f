#include "ks1/ground/walk/walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks1/ground/trace.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using namespace ks1;

TEST(WalkCall, TheBudgetRunsOutWithOneLineAndThenEveryRoutineGivesZero) {
    GroundGame game = ground_test::make_game();
    walk::RoutineTable table;
    int runs = 0;
    table.by_name["npc_tick"] = [&](walk::WalkCall&, std::span<const std::uint16_t>) {
        ++runs;
        return 7u;
    };
    game.routines = &table;
    walk::WalkCall call = walk::top_level(game);
    EXPECT_EQ(call.budget, 65536u);
    call.budget = 2;
    const std::uint16_t args[] = {1};
    testing::internal::CaptureStderr();
    EXPECT_EQ(walk::call_routine(call, "npc_tick", args), 7u);
    EXPECT_EQ(walk::call_routine(call, "npc_tick", args), 7u);  // the last unit still runs
    EXPECT_EQ(walk::call_routine(call, "npc_tick", args), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ground: walk call budget spent at npc_tick: every further 1990 routine in this "
              "call returns 0 (a runaway loop or a desync)\n");
    EXPECT_EQ(runs, 2);
    // A name no routine answers to gives 0; the next top-level call has a fresh budget.
    EXPECT_EQ(walk::run_routine(game, "no_such_routine"), 0u);
    EXPECT_EQ(walk::run_routine(game, "npc_tick"), 7u);
}

TEST(WalkCall, TracesEachRoutineUnderTheCallersNames) {
    GroundGame game = ground_test::make_game();
    game.trace.on = true;
    walk::RoutineTable table;
    table.by_name["try_move"] = [](walk::WalkCall& call, std::span<const std::uint16_t> args) {
        // Composing a message text grows the party block segment.
        call.game.memory.segments[kPartySegment].resize(0x10000);
        return static_cast<std::uint32_t>(walk::arg(args, 0) + walk::arg(args, 5));
    };
    table.by_name["resolve_event"] = [](walk::WalkCall& call, std::span<const std::uint16_t>) {
        const std::uint16_t cell[] = {4, 9};
        walk::call_routine(call, "try_move", cell);
        return 0u;
    };
    game.routines = &table;
    walk::run_routine(game, "resolve_event");

    EXPECT_EQ(game.memory.segments[kPartySegment].size(), kPartyBlockBytes);
    ASSERT_EQ(game.trace.closed.size(), 2u);
    const TraceEntry& inner = game.trace.closed[0];
    EXPECT_EQ(inner.name, "try_move");
    EXPECT_EQ(inner.ax_set, 1);  // a routine with a value records it
    EXPECT_EQ(inner.ax, 4);      // the missing sixth argument reads as 0
    const TraceEntry& outer = game.trace.closed[1];
    EXPECT_EQ(outer.name, "resolve_event");
    EXPECT_EQ(outer.ax_set, 0);
    ASSERT_TRUE(outer.entry_memory.has_value());
    EXPECT_FALSE(outer.entry_memory->empty());
    ASSERT_EQ(outer.calls.size(), 1u);
    EXPECT_EQ(outer.calls[0].name, "can_enter");
    EXPECT_EQ(outer.calls[0].args, (std::vector<std::uint16_t>{4, 9}));
}

}  // namespace
