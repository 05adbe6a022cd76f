#include "ks1/ground/state/state_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks1/ground/continuation.h"
#include "ks1/ground/scenario_hooks.h"
#include "ks1/ground/state/delay_poll.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/walk/services.h"
#include "ks1/machine/memory_access.h"
#include "ks1/ui/scene.h"
#include "tests/ks1/ground/services_fixture.h"

namespace state_host_test {

namespace {

using engine::input::Boundary;
using engine::input::Idle;
using engine::input::Key;
using engine::input::KeyUp;
using engine::input::MouseEvent;
using ks1::GroundGame;
using services_test::host_of;
using services_test::make_game;
namespace state = ks1::state;

std::uint32_t ds_byte(const GroundGame& game, std::uint16_t at) {
    return state::peek(game, ks1::kDataSegment, at, 1);
}
std::uint32_t ds_word(const GroundGame& game, std::uint16_t at) {
    return state::peek(game, ks1::kDataSegment, at, 2);
}

const std::set<std::string> kPollCalls = {
    "observes_state",         "poll_event", "write_step", "more_input",
    "scripted_input_pending", "pointer"};

TEST(PollInput, RecordedRunRunsBoundariesAndWaitsForTimeThenDrainsTheScript) {
    GroundGame game = make_game();
    game.recording = true;
    auto& host = host_of(game);
    // Explicit Idle events let no time pass; the empty queue does.
    host.events = {Boundary{}, Idle{}, Key{'a'}};
    state::poll_input(game);
    // The first phase: a boundary, an idle that let no time pass, then the key; the third
    // phase finds no script left.
    EXPECT_EQ(host.calls_among(kPollCalls),
              (std::vector<std::string>{"observes_state", "poll_event", "write_step",
                                        "observes_state", "poll_event", "observes_state",
                                        "poll_event", "pointer", "scripted_input_pending"}));
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 30u);

    // With the script pending, the third phase takes events until it is used up: idles are
    // skipped, boundaries run, keys are fed and followed by the mouse update.
    host.calls.clear();
    host.events = {Key{'b'}, Idle{}, Boundary{}, Key{'c'}};
    state::poll_input(game);
    EXPECT_EQ(host.calls_among(kPollCalls),
              (std::vector<std::string>{
                  "observes_state", "poll_event", "pointer", "scripted_input_pending", "poll_event",
                  "scripted_input_pending", "poll_event", "write_step", "scripted_input_pending",
                  "poll_event", "pointer", "scripted_input_pending"}));
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 46u);  // c
    EXPECT_EQ(host.steps, 2u);
}

TEST(PollInput, RecordedIdleReturnsOnlyAfterTheClockMoved) {
    GroundGame game = make_game();
    game.recording = true;
    auto& host = host_of(game);
    host.events = {Idle{}, Idle{}};
    state::poll_input(game);
    // Two idles at the same counter, then the empty queue lets a tick pass.
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "poll_event"), 3);
    EXPECT_EQ(game.clock->counter(), 1u);
    EXPECT_EQ(game.memory.bios_ticks, 1u);
}

TEST(PollInput, InteractiveRunTakesQueuedInputAndDropsABoundaryThere) {
    GroundGame game = make_game();
    auto& host = host_of(game);
    host.events = {Idle{}, Key{'a'}, KeyUp{'a'}, Boundary{}, Key{'q'}};
    state::poll_input(game);
    // The idle ends the first phase at once; the second phase feeds until the boundary, which
    // runs no step.
    EXPECT_EQ(host.steps, 0u);
    EXPECT_EQ(ds_byte(game, state::kRawKey), 0x80u | 30u);
    EXPECT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.calls_among({"poll_event", "more_input"}),
              (std::vector<std::string>{"poll_event", "more_input", "poll_event", "more_input",
                                        "poll_event", "more_input", "poll_event"}));
}

// A tap of a cursor key that reaches a busy game, its press and release in one poll or in two
// (typed during a step), is still one step: until the loop takes the key, its release waits and
// newer input waits behind it. A release of a key the loop took is fed at once.
TEST(PollInput, InteractiveRunKeepsATapOfAHeldKeyUntilTheLoopTakesIt) {
    GroundGame game = make_game();
    auto& host = host_of(game);
    host.events = {Key{0x148}, KeyUp{0x148}, Key{'a'}};
    state::poll_input(game);
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 0x48u);
    EXPECT_EQ(host.events.size(), 1u);
    EXPECT_TRUE(game.held_key_up.has_value());
    state::poll_input(game);  // a poll inside the step
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 0x48u);
    EXPECT_EQ(host.events.size(), 1u);
    state::key_taken(game);
    state::poll_input(game);
    EXPECT_EQ(ds_byte(game, state::kRawKey), 30u);  // the release came first, then the key
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 30u);
    EXPECT_TRUE(host.events.empty());
    EXPECT_FALSE(game.held_key_up.has_value());

    host.events = {Key{0x148}};
    state::poll_input(game);
    host.events = {Idle{}, KeyUp{0x148}};
    state::poll_input(game);
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 0x48u);
    EXPECT_TRUE(game.held_key_up.has_value());
    state::key_taken(game);
    state::poll_input(game);
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 0u);
    EXPECT_FALSE(game.held_key_up.has_value());

    host.events = {Key{0x148}};
    state::poll_input(game);
    state::key_taken(game);
    host.events = {Idle{}, KeyUp{0x148}};
    state::poll_input(game);
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 0u);
    EXPECT_FALSE(game.held_key_up.has_value());
}

// A person's key typed while the game waits out ticks (a blink, a message shown for a while) is
// fed as it comes, so a pause that ends on a key sees it, and is the pause's key: the next wait
// for a key keeps it where it clears anything else, and the person's input behind it waits in
// the meantime. Agent and recorded keys are fed and cleared as before.
TEST(PollInput, AKeyTypedWhileTicksAreWaitedOutReachesTheNextWaitForAKey) {
    GroundGame game = make_game();
    auto& host = host_of(game);
    host.events = {Key{'b'}, KeyUp{'b'}, Key{'a'}};
    state::wait_ticks(game, 3);
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 48u);  // b
    EXPECT_EQ(host.events.size(), 1u);               // "a" waits with the host
    ASSERT_TRUE(game.held_key_up.has_value());       // and the release of b in the game
    // The menu's clear keeps b, which it then reads and clears; "a" comes at the next poll.
    state::clear_key_byte_for_wait(game);
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 48u);
    state::poke_ds_byte(game, state::kKeyByte, 0);
    state::poll_input(game);
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 30u);  // a
    EXPECT_FALSE(game.held_key_up.has_value());
    EXPECT_TRUE(host.events.empty());
    // A key fed outside a pause is cleared as the 1990 routine clears it.
    state::clear_key_byte_for_wait(game);
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 0u);

    // A pause that reads its key and clears the byte itself lets the input behind it through.
    host.events = {Key{'b'}, Key{'a'}};
    state::poll_input_waiting_ticks(game);
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 48u);
    state::poke_ds_byte(game, state::kKeyByte, 0);
    state::poll_input_waiting_ticks(game);
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 30u);
    // The loop that takes it (key_taken) ends its mark.
    state::key_taken(game);
    state::clear_key_byte_for_wait(game);
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 0u);

    for (const bool agent : {true, false}) {
        SCOPED_TRACE(agent ? "agent" : "recorded");
        GroundGame other = make_game();
        auto& other_host = host_of(other);
        other_host.agent = agent;
        other.recording = !agent;
        other_host.events = {Key{'b'}, KeyUp{'b'}, Key{'a'}};
        state::poll_input_waiting_ticks(other);
        EXPECT_FALSE(other.held_key_up.has_value());
        state::clear_key_byte_for_wait(other);
        EXPECT_EQ(ds_byte(other, state::kKeyByte), 0u);
    }
}

// The input behind a pause's key that nothing takes (a loop that polls for some other key)
// waits only as long as a release waits for its key.
TEST(PollInput, InputBehindAnUntakenPauseKeyWaitsABoundedWhile) {
    GroundGame game = make_game();
    auto& host = host_of(game);
    host.events = {Key{'b'}};
    state::poll_input_waiting_ticks(game);
    host.events = {Key{'a'}};
    int polls = 0;
    while (!host.events.empty() && polls < 1000) {
        state::poll_input(game);
        ++polls;
    }
    EXPECT_EQ(polls, 65);
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 30u);
    state::clear_key_byte_for_wait(game);
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 0u);
}

// A release never waits for ever: a wait for the release itself (or a loop that never takes
// the key) gets it after two seconds of the clock, or after as many polls as a clock that does
// not move by itself would take.
TEST(PollInput, AReleaseWaitsForAnUntakenKeyABoundedWhile) {
    for (const bool by_ticks : {false, true}) {
        SCOPED_TRACE(by_ticks ? "ticks" : "polls");
        GroundGame game = make_game();
        auto& host = host_of(game);
        host.events = {Key{0x148}};
        state::poll_input(game);
        host.events = {KeyUp{0x148}};
        state::poll_input(game);
        ASSERT_TRUE(game.held_key_up.has_value());
        int polls = 1;
        if (by_ticks) static_cast<engine::VirtualClock&>(*game.clock).count += 36;
        while (game.held_key_up && polls < 1000) {
            state::poll_input(game);
            ++polls;
        }
        EXPECT_EQ(ds_byte(game, state::kKeyByte), 0u);
        EXPECT_EQ(polls, by_ticks ? 2 : 66);
    }
}

TEST(PollInput, FeedsKeysReleasesAndMouseEventsAsTheInterruptHandlersDid) {
    struct Case {
        const char* what;
        engine::input::InputEvent event;
        std::uint8_t key_before;
        std::uint32_t raw;     // 0x6FEA after
        std::uint32_t key;     // 0x6FE4 after
        std::uint32_t toggle;  // 0x6FE5 after
    };
    const Case cases[] = {
        {"letter", Key{'A'}, 0, 30, 30, 0x10},
        {"extended key carries its scan code", Key{0x13B}, 0, 0x3B, 0x3B, 0x10},
        {"ctrl never reaches the key byte", Key{0x11D}, 5, 0x1D, 5, 0x10},
        {"scroll lock never reaches the key byte", Key{0x146}, 5, 0x46, 5, 0x10},
        {"press above 0x80 lets a held cursor key go", Key{0x1C8}, 0x48, 0xC8, 0, 0x10},
        {"press above 0x80 keeps a plain key", Key{0x1C8}, 0x10, 0xC8, 0x10, 0x10},
        {"release of scan code 0", KeyUp{0x100}, 7, 0x80, 0x80, 0x10},
        {"release lets a held cursor key go", KeyUp{'a'}, 0xC7, 0x9E, 0, 0x10},
        {"release keeps a plain key", KeyUp{'a'}, 30, 0x9E, 30, 0x10},
        {"key without a scan code changes nothing", Key{'~'}, 9, 0, 9, 0},
        {"release without a scan code changes nothing", KeyUp{0x248}, 9, 0, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroundGame game = make_game();
        state::poke_ds_byte(game, state::kKeyByte, c.key_before);
        state::feed_event(game, c.event);
        EXPECT_EQ(ds_byte(game, state::kRawKey), c.raw);
        EXPECT_EQ(ds_byte(game, state::kKeyByte), c.key);
        EXPECT_EQ(ds_byte(game, state::kKeyToggle), c.toggle);
        EXPECT_EQ(game.key_toggle, c.toggle);
    }

    GroundGame game = make_game();
    state::feed_event(game, Key{'~'});
    EXPECT_EQ(game.last_key, '~');  // kept even without a scan code
    state::feed_event(game, Key{'a'});
    state::feed_event(game, Key{'b'});
    EXPECT_EQ(game.key_toggle, 0);  // flips at every key event
    EXPECT_EQ(game.last_key, 'b');
}

TEST(PollInput, MouseEventsSetTheDriverWordsAndTheClickKey) {
    GroundGame game = make_game();
    state::feed_event(game, MouseEvent{16, 1, 120, -2});
    EXPECT_TRUE(game.mouse_seen);
    EXPECT_EQ(game.mouse_event, (std::array<std::uint16_t, 4>{16, 1, 120, 0xFFFE}));
    EXPECT_EQ(ds_word(game, state::kMouseBits), 16u);
    EXPECT_EQ(ds_word(game, state::kMouseButtons), 1u);
    EXPECT_EQ(ds_word(game, state::kMouseCol), 120u);
    EXPECT_EQ(ds_word(game, state::kMouseRow), 0xFFFEu);
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 1u);
    state::feed_event(game, MouseEvent{2, 1, 0, 0});
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 110u);
}

TEST(PollInput, MouseUpdateKeepsThePointerOutOfThePanelCorner) {
    GroundGame game = make_game();
    state::poke_ds_word(game, 0x7012, 1);  // fenced
    state::poke_ds_word(game, 0x6FFE, 100);
    auto& host = host_of(game);
    host.pointer_state = {2, 150, 60};
    host.events = {Key{'a'}};
    state::poll_input(game);
    EXPECT_EQ(ds_word(game, 0x6FF8), 2u);
    EXPECT_EQ(ds_word(game, 0x6FFC), 193u);  // x pushed right of the corner
    EXPECT_EQ(ds_word(game, 0x6FFE), 60u);
}

class PendingScenario : public ks1::ScenarioHooks {
public:
    bool pending_answer = true;
    bool apply(GroundGame&) override { return false; }
    bool pending() override { return pending_answer; }
    std::optional<std::string> probe() override { return std::nullopt; }
    std::optional<std::string> enter_space(ks1::SpaceGame&) override { return std::nullopt; }
    std::optional<std::uint32_t> note(std::string_view) override { return std::nullopt; }
};

TEST(PollInput, PendingScenarioGetsAtMost200StartKeys) {
    GroundGame game = make_game();
    auto hooks = std::make_unique<PendingScenario>();
    PendingScenario& scenario = *hooks;
    game.scenario = std::move(hooks);
    for (int i = 0; i < 200; ++i) {
        state::poll_input(game);
        ASSERT_EQ(ds_byte(game, state::kKeyByte), 1u);
        state::poke_ds_byte(game, state::kKeyByte, 0);
    }
    EXPECT_EQ(game.scenario_keys, 200u);
    EXPECT_EQ(std::count(host_of(game).calls.begin(), host_of(game).calls.end(), "poll_event"), 0);
    state::poll_input(game);  // the 201st poll reads input instead
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 0u);
    EXPECT_EQ(std::count(host_of(game).calls.begin(), host_of(game).calls.end(), "poll_event"), 1);

    scenario.pending_answer = false;
    state::poll_input(game);
    EXPECT_EQ(game.scenario_keys, 0u);

    scenario.pending_answer = true;
    game.in_key_wait = true;
    state::poll_input(game);
    EXPECT_EQ(ds_byte(game, state::kKeyByte), 0u);
    EXPECT_EQ(game.scenario_keys, 0u);
}

class CountingContinuation : public ks1::GroundContinuation {
public:
    int* records;
    explicit CountingContinuation(int* r) : records(r) {}
    void record(GroundGame& game) override {
        ++*records;
        EXPECT_EQ(game.continuation, nullptr);  // lent out for the call
    }
    void at_point(GroundGame&, std::string_view) override {}
    void call(GroundGame&, std::string_view) override {}
    std::shared_ptr<ks1::SpaceObserver> space_hooks() override { return nullptr; }
    void bind(GroundGame&, std::shared_ptr<ks1::SpaceObserver>) override {}
};

TEST(PollInput, ContinuationReplacesThePoll) {
    GroundGame game = make_game();
    int records = 0;
    game.continuation = std::make_unique<CountingContinuation>(&records);
    host_of(game).events = {Key{'a'}};
    state::poll_input(game);
    EXPECT_EQ(records, 1);
    EXPECT_NE(game.continuation, nullptr);
    EXPECT_TRUE(host_of(game).calls.empty());
}

TEST(PollInputDeathTest, GuardsOfARecordedRun) {
    GroundGame game = make_game();
    game.recording = true;
    game.draw_depth = 2;
    EXPECT_EXIT(state::poll_input(game), testing::ExitedWithCode(3),
                "^ground: poll inside an open draw routine \\(depth 2\\)\n$");

    GroundGame traced = make_game();
    EXPECT_EXIT(
        {
            traced.trace.closed.resize(state::kTraceRecordLimit + 1);
            state::poll_input(traced);
        },
        testing::ExitedWithCode(3),
        "^ground: runaway: 1048576 trace records without a step boundary\n$");
}

TEST(GetKey, PresentsThePageAndTranslatesTheScanCode) {
    struct Case {
        std::uint16_t word;
        std::uint16_t table_entry;  // at 0x504D + scan code
        std::uint16_t result;
    };
    const Case cases[] = {
        {27, 0, 27},       {8, 0, 8},       {9, 0, 9},       {13, 0, 13},
        {0x13B, 0, 0x13B}, {'a', 'a', 'a'}, {'a', 0, 0x11E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        GroundGame game = make_game();
        const std::uint8_t scan = c.word > 0xFF ? c.word & 0xFF : (c.word == 'a' ? 30 : 0);
        if (scan != 0) state::poke_ds_byte(game, state::kKeyChars + scan, c.table_entry);
        host_of(game).events = {Key{c.word}};
        EXPECT_EQ(state::get_key(game), c.result);
        EXPECT_EQ(ds_byte(game, state::kKeyByte), 0u);  // taken
        EXPECT_EQ(host_of(game).last_frame.size(), 64000u);
    }
}

TEST(GetKey, PublishesTheSceneOfTheModeByte) {
    GroundGame game = make_game();
    std::vector<ks1::scene::ScreenKind> kinds;
    host_of(game).on_notify = [&](engine::AnyRef v) {
        if (auto* s = v.get<ks1::scene::Scene>()) kinds.push_back(s->kind);
        EXPECT_EQ(game.mode, ks1::kModeHeadless);  // held at 8 during the build
    };
    host_of(game).events = {Key{'a'}};
    state::get_key(game);
    EXPECT_TRUE(kinds.empty());  // mode 8 publishes nothing

    game.mode = 7;
    state::publish_scene(game);
    game.mode = 0;
    state::publish_scene(game);
    EXPECT_EQ(kinds,
              (std::vector{ks1::scene::ScreenKind::Ground, ks1::scene::ScreenKind::Picture}));
    EXPECT_EQ(game.mode, 0);
}

TEST(Random, DrawsTheGeneratorAndRecordsWhileRecording) {
    GroundGame game = make_game();
    // n = 0 draws nothing.
    EXPECT_EQ(state::trace_rng_draw(game, 0), 0);
    EXPECT_EQ(game.rng_state, 0u);
    // From state 0 the first draw leaves state 1 and a draw of 0.
    game.rng_recording = true;
    EXPECT_EQ(state::trace_rng_draw(game, 1), 0);
    EXPECT_EQ(game.rng_state, 1u);
    // From state 1: 22695478, whose bits 16..30 are 346.
    EXPECT_EQ(state::trace_rng_draw(game, 100), 46);
    EXPECT_EQ(game.rng_draws, (std::vector<std::uint16_t>{0, 346}));
    // Bounds from 0x8000 up divide as signed numbers: -6 gives 0..5.
    game.rng_state = 0;
    game.rng_recording = false;
    state::trace_rng_draw(game, 1);
    EXPECT_EQ(state::trace_rng_draw(game, 0xFFFA), 346 % 6);
    EXPECT_EQ(game.rng_draws.size(), 2u);

    // random(n) takes the recording flag from the run and mirrors the state at 0x5C20.
    GroundGame run = make_game();
    run.recording = true;
    EXPECT_EQ(state::random(run, 0), 0);
    EXPECT_EQ(run.rng_state, 0u);
    EXPECT_FALSE(run.rng_recording);
    EXPECT_EQ(state::random(run, 8), 0);
    EXPECT_TRUE(run.rng_recording);
    EXPECT_EQ(state::peek(run, ks1::kDataSegment, ks1::kRngStateCell, 4), 1u);
    EXPECT_EQ(run.rng_draws.size(), 1u);
}

TEST(RandomDeathTest, RecordedDrawsAreBoundedPerStep) {
    GroundGame game = make_game();
    game.rng_recording = true;
    game.rng_draws.resize(state::kRngDrawLimit);
    EXPECT_EXIT(state::trace_rng_draw(game, 6), testing::ExitedWithCode(3),
                "^ground: runaway: RNG trace exceeds 1048576 draws without a step boundary\n$");
    game.rng_recording = false;
    state::trace_rng_draw(game, 6);  // draws that are not recorded are not bounded
    EXPECT_EQ(game.rng_draws.size(), state::kRngDrawLimit);
}

TEST(RecordNote, KeepsTheNoteWhileRecordingAndTellsAnAgentHost) {
    GroundGame game = make_game();
    std::vector<std::string> told;
    host_of(game).on_notify = [&](engine::AnyRef v) {
        if (auto* n = v.get<engine::TextNote>()) told.push_back(n->text);
    };
    state::record_note(game, "dropped");
    host_of(game).agent = true;
    state::record_note(game, "told");
    game.recording = true;
    state::record_note(game, "kept");
    EXPECT_EQ(told, (std::vector<std::string>{"told", "kept"}));
    EXPECT_EQ(game.text_records, (std::vector<engine::TextRecord>{engine::TextNote{"kept"}}));
}

TEST(Clock, TicksAreMirroredIntoTheBiosCounter) {
    GroundGame game = make_game(kit::DsImage().image(), 10);
    state::set_clock(game, 500);
    EXPECT_EQ(game.memory.bios_ticks, 500u);
    EXPECT_EQ(state::peek(game, ks1::kBiosSegment, ks1::kBiosTicks, 4), 500u);
    EXPECT_EQ(state::get_ticks(game), 500u);
}

}  // namespace

}  // namespace state_host_test
