/*
 * Tests what surrounds drawing: the trace of host calls, the nesting of draw routines, the frames
 * they capture, the checkpoints that tie a run to its clock, and the limits on buffered data.
 * enter_draw and capture_frame raise and lower draw_depth, and in a recorded run both pass a
 * checkpoint. While a routine is open the clock must not advance and input must not be polled.
 * Fatal errors exit with code 3; EXPECT_EXIT runs them in a child process, so the parent's game
 * stays unchanged.
 */
#include "ks1/ground/state/state_draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/present/fb.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/memory_access.h"
#include "tests/ks1/ground/services_fixture.h"

namespace state_draw_test {

namespace {

using engine::input::Boundary;
using engine::input::Key;
using ks1::GroundGame;
using ks1::PendingFault;
using services_test::host_of;
using services_test::make_game;
using services_test::recorded_game;
namespace state = ks1::state;

// The image cells shown in every trace line.
engine::Bytes traced_image() {
    // Words are traced as signed numbers, so 0xFFFE shows as x -2 and 0xFFFF as phase -1. The flag
    // is not set here because it comes from byte 193 of the party block.
    kit::DsImage ds;
    ds.word(0x6B6C, 0xFFFE).word(0x63F5, 3).byte(0x6FE4, 0x1C).word(0x641A, 0xFFFF).word(0x52F4, 1);
    return ds.image();
}

TEST(HostCallTrace, WritesGoldenLines) {
    GroundGame game = recorded_game(traced_image(), 5);
    state::party_poke_byte(game, 193, 7);
    game.rng_state = 4000000000u;
    const std::uint16_t two[] = {4, 0xFFFF};
    // trace_host_call writes the tick it is handed, 77, while get_ticks traces the clock's 5. The
    // last call checks that quotes and backslashes are escaped, which keeps the line valid JSON.
    state::trace_host_call(game, "init_world", two, 77);
    state::get_ticks(game);
    state::trace_host_call(game, "say \"hi\"\\", {}, 0);
    EXPECT_EQ(host_of(game).file_text("boot.jsonl"),
              "{\"name\":\"init_world\",\"args\":[4, -1],\"tick\":77,\"rng\":4000000000,\"x\":-2,"
              "\"y\":3,\"flag\":7,\"key\":28,\"phase\":-1,\"page\":1}\n"
              "{\"name\":\"get_ticks\",\"args\":[],\"tick\":5,\"rng\":4000000000,\"x\":-2,"
              "\"y\":3,\"flag\":7,\"key\":28,\"phase\":-1,\"page\":1}\n"
              "{\"name\":\"say \\\"hi\\\"\\\\\",\"args\":[],\"tick\":0,\"rng\":4000000000,"
              "\"x\":-2,\"y\":3,\"flag\":7,\"key\":28,\"phase\":-1,\"page\":1}\n");
}

TEST(HostCallTrace, RandomTracesItsBoundAndResult) {
    GroundGame game = recorded_game();
    // random writes one line before it steps the generator and one after, so rng goes from 0 to 1
    // between them. A bound of 0 writes the first line and no random_return.
    state::random(game, 6);
    state::random(game, 0);
    const std::string text = host_of(game).file_text("boot.jsonl");
    EXPECT_EQ(text,
              "{\"name\":\"random\",\"args\":[6],\"tick\":0,\"rng\":0,\"x\":0,\"y\":0,\"flag\":0,"
              "\"key\":0,\"phase\":0,\"page\":0}\n"
              "{\"name\":\"random_return\",\"args\":[0],\"tick\":0,\"rng\":1,\"x\":0,\"y\":0,"
              "\"flag\":0,\"key\":0,\"phase\":0,\"page\":0}\n"
              "{\"name\":\"random\",\"args\":[0],\"tick\":0,\"rng\":1,\"x\":0,\"y\":0,\"flag\":0,"
              "\"key\":0,\"phase\":0,\"page\":0}\n");
}

TEST(HostCallTrace, NeedsAllThreeSwitches) {
    // recorded_game turns all three on and each round turns one off; then not even an empty trace
    // file may appear.
    for (int off = 0; off < 3; ++off) {
        GroundGame game = recorded_game();
        if (off == 0) game.recording = false;
        if (off == 1) game.trace_host_calls = false;
        if (off == 2) host_of(game).dumps = false;
        state::get_ticks(game);
        EXPECT_TRUE(host_of(game).files.empty()) << off;
    }
}

TEST(FrameName, PadsToFourDigitsAtLeast) {
    EXPECT_EQ(state::frame_name(7, "draw_gauge"), "frame_0007_draw_gauge.bin");
    EXPECT_EQ(state::frame_name(12345, "main_screen"), "frame_12345_main_screen.bin");
}

TEST(DrawRoutines, UnrecordedRunOnlyPresents) {
    GroundGame game = make_game();
    state::enter_draw(game, "view");
    state::capture_frame(game, "view");
    EXPECT_EQ(game.draw_depth, 0u);
    EXPECT_EQ(game.frame_count, 0u);
    EXPECT_TRUE(game.frames.empty());
    EXPECT_EQ(host_of(game).calls_among({"present", "clock_checkpoint", "write_dump"}),
              (std::vector<std::string>{"present"}));
}

TEST(DrawRoutines, RecordedRunDumpsFramesAndPassesCheckpoints) {
    GroundGame game = recorded_game();
    auto& host = host_of(game);
    // A plane has 65536 bytes and a page 8192. A bit in plane 3 alone gives colour 8, shown as
    // 0x555555, so finding it in last_frame proves that page 1 was presented.
    game.screen.planes[3 * 65536 + 8192] = 0x80;  // pixel 0 of page 1, plane 3
    state::poke_ds_word(game, state::kShownPage, 1);
    state::enter_draw(game, "outer");
    state::enter_draw(game, "inner");
    EXPECT_EQ(game.draw_depth, 2u);
    // Routines close from the inside out and frames are numbered as captured, so inner is 0 and
    // outer 1. The third capture has no matching enter_draw: it still gets number 2.
    state::capture_frame(game, "inner");
    state::capture_frame(game, "outer");
    state::capture_frame(game, "extra");
    EXPECT_EQ(game.draw_depth, 0u);  // never below 0
    EXPECT_EQ(game.frame_count, 3u);
    const engine::Bytes& frame = host.files.at("frame_0000_inner.bin");
    EXPECT_EQ(frame, engine::fb::to_bytes(game.screen));
    EXPECT_TRUE(host.files.contains("frame_0002_extra.bin"));
    EXPECT_EQ(host.last_frame.at(0), 0x555555u);  // the shown page
    const std::string trace = host.file_text("boot.jsonl");
    std::vector<std::string> names;
    // Skips the 9 characters of the search text and reads up to the next quote, which works
    // because these names contain no escaped quotes.
    for (std::size_t at = 0; (at = trace.find("{\"name\":\"", at)) != std::string::npos;) {
        at += 9;
        names.push_back(trace.substr(at, trace.find('"', at) - at));
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "arrive_enter_outer", "checkpoint_enter_outer", "arrive_enter_inner",
                         "checkpoint_enter_inner", "arrive_inner", "checkpoint_inner",
                         "arrive_outer", "checkpoint_outer", "arrive_extra", "checkpoint_extra"}));
}

TEST(DrawRoutines, FramesWaitForTheStepWhenDumpsAreOff) {
    GroundGame game = recorded_game();
    // Without dumps the frames collect in game.frames under their file names. Each is 262160
    // bytes: four planes of 65536 and 16 more.
    host_of(game).dumps = false;
    state::enter_draw(game, "a");
    state::capture_frame(game, "a");
    state::capture_frame(game, "b");
    ASSERT_EQ(game.frames.size(), 2u);
    EXPECT_EQ(game.frames[1].first, "frame_0001_b.bin");
    EXPECT_EQ(game.frames[1].second.size(), 262160u);
}

TEST(Checkpoints, HostTickMakesTheGameWaitFeedingInput) {
    GroundGame game = recorded_game();
    auto& host = host_of(game);
    // The clock stands at 0, so checkpoint runs it on to 3 and takes input meanwhile: the key
    // leaves scan code 30 in the key byte and the Boundary ends one step. checkpoint_counter keeps
    // the tick for the later check that no time passed inside a draw routine.
    host.checkpoints["title"] = std::optional<std::uint32_t>(3);
    host.events = {Key{'a'}, Boundary{}};
    state::checkpoint(game, "title", false);
    EXPECT_EQ(game.clock->counter(), 3u);
    EXPECT_EQ(game.checkpoint_counter, 3u);
    EXPECT_EQ(state::peek(game, ks1::kDataSegment, state::kKeyByte, 1), 30u);
    EXPECT_EQ(host.steps, 1u);
    EXPECT_EQ(game.memory.bios_ticks, 3u);
}

TEST(Checkpoints, WaitingHonoursTheDrainFlagAndRefusesThePast) {
    GroundGame game = recorded_game(kit::DsImage().image(), 5);
    auto& host = host_of(game);
    // A tick already passed comes back as an error text; it is checkpoint that adds the label and
    // ends the run. A tick equal to the clock is met at once, without a poll.
    EXPECT_EQ(state::wait_for_checkpoint(game, 3, false),
              std::optional<std::string>("clock already past checkpoint (5 > 3)"));
    EXPECT_EQ(state::wait_for_checkpoint(game, 5, false), std::nullopt);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "poll_event"), 0);
    // With the drain flag the wait goes on while scripted input remains.
    host.events = {Key{'a'}, Key{'b'}};
    // Tick 5 is already reached, so the two queued keys are the sole reason to go on, and they are
    // taken without advancing the clock.
    EXPECT_EQ(state::wait_for_checkpoint(game, 5, true), std::nullopt);
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(game.clock->counter(), 5u);
}

TEST(Checkpoints, MeasuredCheckpoint) {
    struct TakingHost : services_test::ScriptedHost {
        std::optional<std::uint32_t> tick;
        std::optional<std::uint32_t> take_checkpoint(std::string_view) override { return tick; }
    };
    GroundGame game = state::new_game(
        kit::DsImage().image(), kit::PartyBlockBuilder().block(), std::make_unique<TakingHost>(),
        std::make_unique<engine::VirtualClock>(9), std::make_unique<kit::FakeFiles>());
    auto& host = static_cast<TakingHost&>(*game.host);
    host.tick = 9;
    // Even a tick that matches the clock's 9 is refused outside a recording.
    EXPECT_FALSE(state::take_checkpoint(game, "m"));  // not recording
    game.recording = true;
    game.trace_host_calls = true;
    host.dumps = true;
    EXPECT_TRUE(state::take_checkpoint(game, "m"));
    EXPECT_NE(host.file_text("boot.jsonl").find("\"name\":\"checkpoint_m\""), std::string::npos);
    // No tick from the host gives false and the run goes on; a tick of 4 against a clock of 9
    // contradicts the measurement and ends it.
    host.tick.reset();
    EXPECT_FALSE(state::take_checkpoint(game, "m"));
    host.tick = 4;
    EXPECT_EXIT(state::take_checkpoint(game, "m"), testing::ExitedWithCode(3),
                "^ground: m: measured at tick 4, reached at 9\n$");
}

TEST(CheckpointsDeathTest, ErrorsEndTheRun) {
    GroundGame game = recorded_game(kit::DsImage().image(), 5);
    host_of(game).checkpoints["a"] = std::unexpected(std::string("script ended"));
    EXPECT_EXIT(state::checkpoint(game, "a", false), testing::ExitedWithCode(3),
                "^ground: a: script ended\n$");
    host_of(game).checkpoints["b"] = std::optional<std::uint32_t>(2);
    EXPECT_EXIT(state::checkpoint(game, "b", false), testing::ExitedWithCode(3),
                "^ground: b: clock already past checkpoint \\(5 > 2\\)\n$");
    // Sets up by hand an open routine whose last checkpoint was at 4 while the clock shows 5: a
    // routine must finish in the tick it began in.
    game.draw_depth = 1;
    game.checkpoint_counter = 4;
    EXPECT_EXIT(state::checkpoint(game, "c", false), testing::ExitedWithCode(3),
                "^ground: c: clock advanced inside an open draw routine \\(4 at the last "
                "checkpoint, 5 now\\)\n$");
}

TEST(InjectedFaultsDeathTest, ProveTheGuards) {
    {
        GroundGame game = recorded_game(kit::DsImage().image(), 2);
        // The fault is set for the tick the clock already shows, so this enter_draw fires it. It
        // polls after the depth has gone to 1, which the poll guard rejects.
        game.pending_fault = {PendingFault::kDelayBody, 2};
        EXPECT_EXIT(state::enter_draw(game, "view"), testing::ExitedWithCode(3),
                    "^ground: poll inside an open draw routine \\(depth 1\\)\n$");
    }
    {
        GroundGame game = recorded_game(kit::DsImage().image(), 2);
        // Entering outer passes its checkpoint at tick 2. Entering inner moves the clock to 3 with
        // outer still open, and the enter_inner checkpoint reports it.
        game.pending_fault = {PendingFault::kElapseNested, 2};
        state::enter_draw(game, "outer");  // not nested yet: the fault waits
        EXPECT_EQ(game.pending_fault.kind, PendingFault::kElapseNested);
        EXPECT_EXIT(state::enter_draw(game, "inner"), testing::ExitedWithCode(3),
                    "^ground: enter_inner: clock advanced inside an open draw routine \\(2 at "
                    "the last checkpoint, 3 now\\)\n$");
    }
    {
        GroundGame game = recorded_game(kit::DsImage().image(), 2);
        // This fault polls before the routine opens, at depth 0, so the guard lets it through and
        // the queued key is taken. Once fired, a fault is reset to kNone and tick 0, so it does
        // not fire again.
        game.pending_fault = {PendingFault::kDelayEntry, 2};
        host_of(game).events = {Key{'a'}};
        state::enter_draw(game, "view");  // only an extra poll
        EXPECT_EQ(game.pending_fault.kind, PendingFault::kNone);
        EXPECT_EQ(game.pending_fault.tick, 0u);
        EXPECT_EQ(game.draw_depth, 1u);
        EXPECT_EQ(state::peek(game, ks1::kDataSegment, state::kKeyByte, 1), 30u);
    }
}

TEST(RunawayDeathTest, BufferedFramesAreBounded) {
    GroundGame game = recorded_game();
    host_of(game).dumps = false;
    // Empty frames count towards the limit too. The resize happens in the child process, so the
    // next case starts again with no frames.
    EXPECT_EXIT(
        {
            game.frames.resize(state::kFrameLimit);
            state::capture_frame(game, "gauge");
        },
        testing::ExitedWithCode(3),
        "^ground: runaway: 4096 frames without a step boundary \\(gauge\\)\n$");
    // The reserve leaves 262144 bytes of the budget, 16 fewer than the 262160 of a frame, so one
    // capture goes over.
    EXPECT_EXIT(
        {
            game.frames.resize(1);
            // Reserved, never touched: the budget counts capacity.
            game.frames[0].second.reserve(state::kFrameByteBudget - 262144);
            state::capture_frame(game, "gauge");
        },
        testing::ExitedWithCode(3),
        "^ground: runaway: frame byte budget exceeded \\(67108848\\)\n$");
}

TEST(TextRecords, KeptUnderTheBudgetWhileRecording) {
    GroundGame game = make_game();
    state::push_text_record(game, engine::ShownText{"dropped"});
    EXPECT_TRUE(game.text_records.empty());
    game.recording = true;
    state::push_text_record(game, engine::ShownMenu{{"a", "b"}});
    EXPECT_EQ(game.text_records.size(), 1u);
    EXPECT_EXIT(state::push_text_record(game, engine::ShownMessage{std::string(4194304, 'x')}),
                testing::ExitedWithCode(3),
                "^ground: runaway: text log exceeds 4194304 bytes without a step boundary\n$");

    // At most the budget: a first record whose list slot (32) and bytes come to it exactly is
    // kept; one byte more is not.
    GroundGame exact = make_game();
    exact.recording = true;
    std::string fits(state::kTextByteBudget - 32, 'x');
    // A string may hold more room than asked for; the sum 32 + 4194272 = 4194304 is exact only if
    // its capacity equals its size.
    ASSERT_EQ(fits.capacity(), fits.size());
    state::push_text_record(exact, engine::ShownMessage{std::move(fits)});
    EXPECT_EQ(exact.text_records.size(), 1u);
    GroundGame over = make_game();
    over.recording = true;
    EXPECT_EXIT(state::push_text_record(
                    over, engine::ShownMessage{std::string(state::kTextByteBudget - 31, 'x')}),
                testing::ExitedWithCode(3), "text log exceeds 4194304 bytes");
}

}  // namespace

}  // namespace state_draw_test
