/*
 * Tests feed short text scripts to a HarnessHost and check what comes back from polling, from
 * read_key and from clock checkpoints. ScriptRun ties one host to one virtual clock, so each poll
 * consumes script and may advance that clock. Expectations within a test therefore depend on the
 * polls made before them. The small string helpers turn events and checkpoint answers into text,
 * so a failed comparison shows the whole sequence.
 */
#include "engine/io/harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/io/clock.h"
#include "tests/kit/script_host.h"
#include "tests/kit/tempdir.h"

namespace {

using engine::harness::HarnessHost;
using engine::input::Boundary;
using engine::input::Idle;
using engine::input::InputEvent;
using engine::input::Key;
using engine::input::KeyUp;
using engine::input::MouseEvent;

// A host over `text` with dumping off, so that the end of the script stops the run.
struct ScriptRun {
    explicit ScriptRun(std::string_view text) : host(kit::script_host(text, dir.path())) {
        host.set_dumping(false);
    }
    std::vector<InputEvent> polls(std::size_t n) {
        std::vector<InputEvent> events;
        for (std::size_t i = 0; i < n; ++i) events.push_back(host.poll_event(clock));
        return events;
    }
    // Must stay ahead of host: members are initialised in declaration order, and the constructor
    // passes dir.path() to the script host. It is also destroyed after host.
    kit::TempDir dir;
    engine::VirtualClock clock;
    HarnessHost host;
};

// A checkpoint answer as "tick N", "none" or "error: text".
std::string answer(const engine::Result<std::optional<std::uint32_t>>& result) {
    if (!result) return "error: " + result.error();
    // Failure sits in the outer Result and a missing entry in the inner optional, so the tick
    // needs two dereferences.
    return *result ? "tick " + std::to_string(**result) : "none";
}

// Every event is followed by a space, so expected literals end with one too, as in "Key(27) ".
std::string texts(const std::vector<InputEvent>& events) {
    std::string out;
    for (const InputEvent& e : events) out += engine::input::to_text(e) + " ";
    return out;
}

// Eight events lie between the second Boundary and the last one, matching the eight ticks. The key
// comes out on the fourth of them and its release on the eighth.
TEST(HarnessPoll, FeedsKeysThroughTheHoldPeriodOfTheFollowingTicks) {
    ScriptRun run("key 13\nticks 8\n");
    const std::vector<InputEvent> want = {
        Boundary{}, Idle{}, Boundary{}, Idle{}, Idle{},    Idle{},
        Key{13},    Idle{}, Idle{},     Idle{}, KeyUp{13}, Boundary{},
    };
    EXPECT_EQ(texts(run.polls(want.size())), texts(want));
    EXPECT_EQ(run.clock.counter(), 8u);
    EXPECT_FALSE(run.host.stopped());
    // The script is used up: the next poll ends it, and a stopped run answers Esc.
    EXPECT_EQ(texts(run.polls(2)), "Key(27) Key(27) ");
    EXPECT_TRUE(run.host.stopped());
    EXPECT_EQ(run.clock.counter(), 8u);
}

// The queued key survives the lines that advance no clock. It comes out on the fourth tick of
// "ticks 5", and the release, which would need an eighth tick, is not reached.
TEST(HarnessPoll, KeyWithoutTicksWaitsForLaterIdleTicks) {
    ScriptRun run("key 1\nticks 0\nmouse -3 7 4\nticks 5");
    const std::vector<InputEvent> want = {
        Boundary{},
        Idle{},  // key 1 queued
        Boundary{},
        Boundary{},               // ticks 0 reports the boundary of the next line, no clock tick
        MouseEvent{4, 0, -3, 7},  // pointer events are not held
        Boundary{},
        Idle{},
        Idle{},
        Idle{},
        Key{1},
        Idle{},  // ticks 5
        Boundary{},
    };
    // Split after four polls to show that "ticks 0" leaves the counter at 0. The rest then adds
    // exactly five.
    EXPECT_EQ(texts(run.polls(4)), texts({want.begin(), want.begin() + 4}));
    EXPECT_EQ(run.clock.counter(), 0u);
    EXPECT_EQ(texts(run.polls(want.size() - 4)), texts({want.begin() + 4, want.end()}));
    EXPECT_EQ(run.clock.counter(), 5u);
    // The pointer keeps the position -3, 7 from the mouse line, but not its event number 4.
    EXPECT_EQ(run.host.pointer(), (engine::PointerState{0, -3, 7}));
    run.host.set_pointer(100, -1);
    EXPECT_EQ(run.host.pointer(), (engine::PointerState{0, 100, -1}));
    // KeyUp 1 is still held when the script ends.
    EXPECT_EQ(texts(run.polls(1)), "Key(27) ");
}

TEST(HarnessPoll, ReportsScriptedInputStillDue) {
    ScriptRun run("ticks 2\nkey 5\nmouse 1 1 1\n");
    std::string seen;
    for (int i = 0; i < 8; ++i) {
        // Sampled before the poll, so each digit tells what the poll right after it is about to
        // meet.
        seen += run.host.scripted_input_pending() ? '1' : '0';
        run.host.poll_event(run.clock);
    }
    // Boundary due; ticks next (no); an idle tick pending (no); boundary due; key next;
    // boundary due; mouse next; boundary due. Then only the end is left.
    EXPECT_EQ(seen, "10011111");
    EXPECT_FALSE(run.host.scripted_input_pending());
    run.host.poll_event(run.clock);
    EXPECT_FALSE(run.host.scripted_input_pending());
}

// read_key passes over ticks lines without touching the clock and applies mouse lines to the
// pointer on its way to the next key. At the end of the script it answers 27 and stops the run, as
// polling does.
TEST(HarnessReadKey, SkipsTicksAndTakesPointerLines) {
    ScriptRun run("ticks 3\nkey 13\nmouse 9 8 1\nticks 1\nkey 0x148\n");
    EXPECT_EQ(run.host.read_key(), 13);
    EXPECT_EQ(run.host.read_key(), 0x148);
    EXPECT_EQ(run.host.pointer(), (engine::PointerState{0, 9, 8}));
    EXPECT_EQ(run.clock.counter(), 0u);
    EXPECT_FALSE(run.host.stopped());
    EXPECT_EQ(run.host.read_key(), 27);
    EXPECT_TRUE(run.host.stopped());
    EXPECT_EQ(run.host.read_key(), 27);
}

TEST(HarnessCheckpoints, AnswersTheBootClockScript) {
    ScriptRun run("at boot 10\nat title 25\nkey 13\n");
    // Asking for a name that is not next gives no value and leaves the entries alone: title still
    // answers 25 once boot is taken.
    EXPECT_EQ(run.host.take_checkpoint("title"), std::nullopt);
    EXPECT_EQ(answer(run.host.clock_checkpoint("boot")), "tick 10");
    EXPECT_EQ(run.host.take_checkpoint("title"), std::optional<std::uint32_t>{25});
    // Nothing left while input is still due.
    EXPECT_EQ(answer(run.host.clock_checkpoint("menu")), "error: clock checkpoint missing: menu");
    run.polls(3);  // Boundary, key 13, Boundary: used up
    // The same question was an error while input was due. With the script used up it is answered
    // as no checkpoint.
    EXPECT_EQ(answer(run.host.clock_checkpoint("menu")), "none");
    auto checked = run.host.poll_event_checked(run.clock);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), "boot clock script ran out before checkpoint");
}

// A mismatch uses up the entry at the front. Here boot is lost to the failed request for title, so
// the second request finds title next and gets 25.
TEST(HarnessCheckpoints, OutOfOrderConsumesTheEntryItWasComparedWith) {
    ScriptRun run("at boot 10\nat title 25\nkey 1\n");
    EXPECT_EQ(answer(run.host.clock_checkpoint("title")),
              "error: clock checkpoint order: expected boot, reached title");
    EXPECT_EQ(answer(run.host.clock_checkpoint("title")), "tick 25");

    // Without "at" lines a checkpoint is no error, even though key 1 is still due.
    ScriptRun plain("key 1\n");
    EXPECT_EQ(answer(plain.host.clock_checkpoint("boot")), "none");
    auto polled = plain.host.poll_event_checked(plain.clock);
    ASSERT_TRUE(polled.has_value());
    EXPECT_EQ(*polled, InputEvent{Boundary{}});
}

TEST(HarnessRunaway, ShipsFiftyMillionPolls) {
    ScriptRun run("key 1\n");
    // The literal pins the number itself; comparing with the constant alone would let both change
    // together.
    EXPECT_EQ(run.host.poll_limit(), 50'000'000u);
    EXPECT_EQ(run.host.poll_limit(), HarnessHost::kDefaultPollLimit);
}

TEST(HarnessRunaway, StopsARunWithoutDumping) {
    // The ticks line is far longer than the lowered limit, so the script cannot end before the
    // limit is hit.
    ScriptRun run("key 1\nticks 60000000\n");
    run.host.set_poll_limit(5000);
    run.polls(3);                                                   // Boundary, key, Boundary
    ASSERT_EQ(run.host.poll_event(run.clock), InputEvent{Idle{}});  // takes the ticks line
    testing::internal::CaptureStderr();
    // The poll that took the ticks line is not in the count. These 5000 stay quiet, and the next
    // one is reported as number 5001.
    for (std::uint64_t i = 0; i < 5000; ++i) {
        run.host.poll_event(run.clock);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(run.host.stopped());
    // Captured anew so that the message is shown to come from this one poll.
    testing::internal::CaptureStderr();
    EXPECT_EQ(run.host.poll_event(run.clock), InputEvent{Key{27}});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "harness: runaway: 5001 polls without a step boundary (line "
              "Some(Ticks(60000000)))\n");
    EXPECT_TRUE(run.host.stopped());
    EXPECT_FALSE(run.host.scripted_input_pending());
}

}  // namespace
