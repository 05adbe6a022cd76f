/*
 * Pins down how the walk code calls its routines by name through the table in game.routines. The
 * tests fill a table with small lambdas, start one with run_routine or a typed entry point, and
 * let it call others through call_routine or call_routine_wide. What they check is the call
 * budget, the lookup of names, the cutting of arguments, and the trace entries left behind. The
 * game holds just a pointer to the table, so a table has to live as long as the calls made through
 * it.
 */
#include "ks1/ground/walk/walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks1/machine/trace.h"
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
    // With two units left, two calls run and the third is refused: it returns 0, writes the line
    // to stderr and leaves the run count at 2.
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
    // run_routine makes its own top-level call, so the spent budget in the local call doesn't
    // touch it.
    EXPECT_EQ(walk::run_routine(game, "npc_tick"), 7u);
}

TEST(WalkCall, TracesEachRoutineUnderTheCallersNames) {
    // Nests one traced routine in another to show what is recorded for each. An entry is closed
    // when its routine returns, so the inner try_move comes first in the closed list and the outer
    // resolve_event second.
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

    // The inner routine grew the segment to 0x10000 bytes; after the run it must be back at the
    // size of the party block.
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
    // The same call has two names: try_move's own entry keeps the table's name, while the list of
    // calls in resolve_event shows the name that this caller uses for it.
    EXPECT_EQ(outer.calls[0].name, "can_enter");
    EXPECT_EQ(outer.calls[0].args, (std::vector<std::uint16_t>{4, 9}));
}

}  // namespace

namespace {

using namespace ks1;

TEST(WalkCallWide, ServicesSpendNoBudgetAndAreRecordedAsEvents) {
    GroundGame game = ground_test::make_game();
    game.trace.on = true;
    walk::RoutineTable table = walk::core_routines();
    std::vector<std::uint16_t> seen_args;
    // The result needs more than 16 bits, which shows that the wide call hands back and records
    // the full 32-bit value.
    table.services["probe"] = [&](walk::WalkCall&, std::span<const std::uint16_t> args) {
        seen_args.assign(args.begin(), args.end());
        return 0x12345u;
    };
    table.by_name["resolve_event"] = [](walk::WalkCall& call, std::span<const std::uint16_t>) {
        call.budget = 0;  // spent: core routines give 0, services still run
        walk::call_routine_wide(call, "probe", {0x10001, 2, 3, 4, 5, 6, 7, 8, 9});
        // The sum is 40 + 0: sound_busy is a service and still runs, while vehicle_terrain is a
        // core routine and is refused. The order in which the two operands run doesn't matter to
        // the trace, because the refused one adds no record.
        return walk::call_routine_wide(call, "sound_busy") +
               walk::call_routine_wide(call, "vehicle_terrain", {0, 0, 0});
    };
    game.routines = &table;
    // sound_busy is the core table's own service here, not a stub, and these two bytes are the
    // state in which it gives 40.
    game.memory.ds[0x6D0B] = 1;
    game.memory.ds[0x4B16] = 40;
    EXPECT_EQ(walk::run_routine(game, "resolve_event"), 40u);
    // Eight words at most, each cut to 16 bits.
    EXPECT_EQ(seen_args, (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(game.trace.closed.size(), 1u);
    const std::vector<TraceCall>& calls = game.trace.closed[0].calls;
    ASSERT_EQ(calls.size(), 2u);  // the refused core routine leaves nothing
    EXPECT_EQ(calls[0].name, "probe");
    EXPECT_EQ(calls[0].args.size(), 8u);
    EXPECT_EQ(calls[0].ret_set, 1u);
    EXPECT_EQ(calls[0].ret, 0x12345u);
    EXPECT_EQ(calls[1].name, "sound_busy");
    EXPECT_EQ(calls[1].ret, 40u);
}

TEST(WalkCallWide, SecondNamesReachTheCoreRoutinesOnlyThroughTheWideDoor) {
    GroundGame game = ground_test::make_game();
    game.trace.on = true;
    walk::RoutineTable table = walk::core_routines();
    table.by_name["try_move"] = [](walk::WalkCall&, std::span<const std::uint16_t> args) {
        return static_cast<std::uint32_t>(walk::arg(args, 0) + 1);
    };
    table.by_name["resolve_event"] = [](walk::WalkCall& call, std::span<const std::uint16_t>) {
        const std::uint16_t cell[] = {4};
        // The narrow call looks for can_enter as it stands and finds nothing, so it gives 0. The
        // wide call takes it as a second name of try_move, which returns 4 + 1 = 5.
        const std::uint32_t narrow = walk::call_routine(call, "can_enter", cell);
        // The factor of 100 keeps the two results apart: had the narrow call reached try_move as
        // well, the sum would be 505 instead of 5.
        return narrow * 100 + walk::call_routine_wide(call, "can_enter", {4});
    };
    game.routines = &table;
    EXPECT_EQ(walk::run_routine(game, "resolve_event"), 5u);
    const TraceEntry& outer = game.trace.closed.back();
    // An unknown name is recorded even though nothing ran, unlike a call refused for lack of
    // budget.
    ASSERT_EQ(outer.calls.size(), 2u);
    EXPECT_EQ(outer.calls[0].name, "can_enter");  // the narrow door's unknown name
    EXPECT_EQ(outer.calls[1].name, "can_enter");  // try_move, renamed for its caller
    EXPECT_EQ(outer.calls[1].ret, 5u);
}

TEST(WalkCallWide, AnUnknownNameIsReportedRecordedAndGivesZero) {
    GroundGame game = ground_test::make_game();
    game.trace.on = true;
    walk::RoutineTable table = walk::core_routines();
    table.by_name["resolve_event"] = [](walk::WalkCall& call, std::span<const std::uint16_t>) {
        // An unbuilt core routine gives 0 silently; an unknown service says so.
        return walk::call_routine_wide(call, "npc_tick", {1}) +
               walk::call_routine_wide(call, "no_such_service", {7});
    };
    game.routines = &table;
    testing::internal::CaptureStderr();
    EXPECT_EQ(walk::run_routine(game, "resolve_event"), 0u);
    // The whole captured output is compared, so this also proves that npc_tick printed nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ground: unavailable walk service no_such_service\n");
    const std::vector<TraceCall>& calls = game.trace.closed.back().calls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "npc_tick");
    EXPECT_EQ(calls[1].name, "no_such_service");
    EXPECT_EQ(calls[1].args, (std::vector<std::uint16_t>{7}));
    // The 0 for an unknown service is recorded as a returned value, not as a missing one.
    EXPECT_EQ(calls[1].ret_set, 1u);
    EXPECT_EQ(calls[1].ret, 0u);
}

TEST(WalkCallWide, EntryPointsRunTheirServiceWithAFreshBudget) {
    GroundGame game = ground_test::make_game();
    walk::RoutineTable table;
    std::vector<std::pair<std::string, std::vector<std::uint16_t>>> runs;
    // One stub serves five names. The lambda copies the name pointer because the loop variable is
    // gone by the time it runs; the string literal behind it lives on.
    for (const char* name :
         {"move_party", "set_leader", "party_order", "foot_terrain", "sync_leader_pos"})
        table.by_name[name] = [&runs, name](walk::WalkCall& call,
                                            std::span<const std::uint16_t> args) {
            // Starting the routine costs one unit of the fresh budget, so it sees one less than
            // kCallBudget. Seeing the same number in five runs shows that nothing carries over
            // from one entry point to the next.
            EXPECT_EQ(call.budget, walk::kCallBudget - 1);
            runs.emplace_back(name, std::vector<std::uint16_t>(args.begin(), args.end()));
            return 9u;
        };
    game.routines = &table;
    EXPECT_EQ(walk::move_party(game, 1, 0xFFFF, 3), 9u);
    EXPECT_EQ(walk::set_leader(game, 2), 9u);
    EXPECT_EQ(walk::run_party_order(game, 1), 9u);
    EXPECT_EQ(walk::run_foot_terrain(game, 0x30, 0x8000, 4), 9u);
    EXPECT_EQ(walk::run_sync_leader_pos(game), 9u);
    using Run = std::pair<std::string, std::vector<std::uint16_t>>;
    // Arguments must arrive in order and unchanged, including 0xFFFF and 0x8000, which would be
    // negative as signed words.
    EXPECT_EQ(runs, (std::vector<Run>{{"move_party", {1, 0xFFFF, 3}},
                                      {"set_leader", {2}},
                                      {"party_order", {1}},
                                      {"foot_terrain", {0x30, 0x8000, 4}},
                                      {"sync_leader_pos", {}}}));
}

}  // namespace
