// The snapshot launch with a toy stage booted in place of the game and a fake window: the replay
// of a recorded snapshot to its decision, the hand-off to the window (what the window hears, the
// key releases still due, the clock underneath the game), the launch's outcomes and errors, and
// the --snapshot path.

#include "app/mcp/launch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/mcp/digest.h"
#include "app/play_store/store.h"
#include "engine/core/panic.h"
#include "engine/io/clock.h"
#include "engine/play/answerer.h"
#include "engine/play/replay.h"
#include "engine/play/session.h"
#include "ks1/build_info.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/game_folder.h"
#include "tests/kit/play_stage.h"
#include "tests/kit/snapshots.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"

namespace {

namespace fs = std::filesystem;
namespace play = engine::play;
namespace launch = app::launch;
using engine::input::InputEvent;
using engine::input::Key;
using engine::input::KeyUp;

// A fake window that also notes where the pointer was set among its other calls.
class Window : public kit::FakeHost {
public:
    // The name is noted before the base class does its own recording, so a test can check the
    // pointer's place in `calls` and still read the values from `pointer_moves`.
    void set_pointer(std::int16_t x, std::int16_t y) override {
        calls.emplace_back("set_pointer");
        FakeHost::set_pointer(x, y);
    }
};

// The frame the toy stage shows before its decision after `keys` key presses.
std::vector<std::uint32_t> toy_frame(std::size_t keys) {
    // The colour carries the key count, so a frame tells which decision it belongs to: after 3
    // keys the 64000 pixels are 0x010003.
    return std::vector<std::uint32_t>(64000, 0x010000u + static_cast<std::uint32_t>(keys));
}

// How the toy game behaves once booted.
struct Toy {
    int presses = 1;         // key presses before its main loop returns
    bool ended = true;       // the returned game's ended flag
    bool null_game = false;  // returns no game at all
    // Stamped on the decisions the stage raises. A value other than the one recorded makes the
    // replay diverge.
    std::uint8_t kind = play::kGround;
};

// A boot that runs the toy stage on the host's wrapped clock, showing a frame and a scene at
// each decision, and returns a game that carries the host and the clock.
app::mcp::boot::BootFn toy_boot(const Toy& toy) {
    // The toy is captured by value because the returned function outlives the caller's argument.
    // The prompt below may then refer to that copy, since the stage runs inside this call.
    return [toy](const play::Root& root, const fs::path&, const fs::path&,
                 std::unique_ptr<engine::GameHost> host,
                 app::mcp::SharedViewRef) -> app::mcp::boot::Booted {
        // This reference stays good after `host` is moved into the game below, because the move
        // passes on ownership and leaves the object where it is.
        engine::GameHost& h = *host;
        // The stage must run on the clock the host returns, not on the bare one: wrapping is what
        // lets the launch host change the clock underneath a running game.
        std::unique_ptr<engine::Clock> clock =
            h.wrap_clock(std::make_unique<engine::VirtualClock>(root.start_tick));
        kit::ToyStage stage(h, *clock);
        // Runs before the stage raises a decision. `at.keys` holds the keys read so far, so the
        // first decision's frame is toy_frame(0) and the one after three answers is toy_frame(3).
        stage.prompt = [&h, &toy](const kit::ToyStage& at) {
            const std::vector<std::uint32_t> frame = toy_frame(at.keys.size());
            h.present(frame);
            ks1::scene::Scene scene(ks1::scene::ScreenKind::Picture);
            // The scene dies when this callback returns, which is before the returned decision can
            // be presented. A host that wants to pass it to a window at the hand-off has to keep
            // its own copy.
            h.notify(engine::AnyRef(scene));
            play::Decision d = kit::ground_decision();
            d.kind = toy.kind;
            return d;
        };
        stage.run(toy.presses);
        // The host and the clock are still owned here, so they are destroyed as the boot returns
        // and a window taken in the hand-off goes with them.
        if (toy.null_game) return std::unique_ptr<ks1::GroundGame>{};
        auto game = std::make_unique<ks1::GroundGame>();
        game->host = std::move(host);
        game->clock = std::move(clock);
        game->game_ended = toy.ended;
        return game;
    };
}

// What the fake factory built and was asked.
struct Factory {
    // Counted before the failure check, so a refused request counts too.
    int calls = 0;
    // Not owned. It is good while the launch host that received the window lives, which after a
    // successful launch means while the returned game is held.
    Window* window = nullptr;
    std::optional<std::string> fails;  // the error it returns instead of a window
    // The live input, kept apart from the journal's 'a' and 'b' so that a test can tell who
    // supplied a key.
    std::vector<InputEvent> events = {Key{'z'}};
    std::uint32_t clock_start = 0x5000;

    // The function captures `this` and reads the fields when it is called, so events and clock
    // start may be changed until the hand-off. Assigning a fresh Factory to the same object keeps
    // earlier functions valid.
    launch::WindowFactory make() {
        return [this](std::shared_ptr<bool> opened) -> engine::Result<launch::LaunchedWindow> {
            ++calls;
            if (fails) return engine::fail(*fails);
            auto host = std::make_unique<Window>();
            host->events.assign(events.begin(), events.end());
            // Taken before the move below, which leaves `host` null.
            window = host.get();
            *opened = true;
            return launch::LaunchedWindow{std::move(host),
                                          std::make_unique<engine::VirtualClock>(clock_start)};
        };
    }
};

class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder must be written before its digest is taken: root() puts the digest into the
        // snapshots, and the launch compares it with the same folder.
        kit::write_game_folder(games);
        digest = *app::mcp::gamefiles_digest(games);
    }

    play::Root root() const {
        play::Root r;
        r.kind = play::RootKind::NewGame;
        r.start_tick = 40;
        r.scenario = "quickstart";
        r.gamefiles = digest;
        return r;
    }

    // Plays the toy under an MCP play-session host, answering "cmd:a" and "cmd:b" in turn for
    // `entries` decisions, and takes the snapshot at the next one.
    play::Snapshot record(std::size_t entries, const Toy& toy = {}) {
        auto view = std::make_shared<app::mcp::SharedViewCell>();
        auto host = std::make_unique<app::mcp::PlaySessionHost>(view, true);
        std::optional<play::Snapshot> taken;
        // The counter lives in the hook and survives from one decision to the next. With three
        // entries the hook picks cmd:a, cmd:b, cmd:a and takes the snapshot at d:4.
        host->session.answer_hook = [&, answered = std::size_t{0}](play::PlaySession& s) mutable {
            if (answered < entries) {
                const std::string pick = answered % 2 ? "cmd:b" : "cmd:a";
                ASSERT_TRUE(engine::answerer::choose(s, {s.pending()->id, play::PickId{pick}}));
                ++answered;
                return;
            }
            auto snapshot = engine::replay::snapshot(s, root(), "x", "Snapshot", "now",
                                                     std::string(ks1::kBuildId));
            EXPECT_TRUE(snapshot) << snapshot.error();
            if (snapshot) taken = std::move(*snapshot);
            // Leaves the stage by an exception, since the snapshot decision is to stay unanswered.
            // The snapshot has to be moved out first, because the unwinding ends the session that
            // owns this hook.
            play::resume_panic(play::PlayError(play::AwaitingDecision{}));
        };
        Toy recording = toy;
        // One press more than there are answers, whatever the toy asked for: with three answers
        // the stage must go on to a fourth decision, or run() would return before the snapshot is
        // taken.
        recording.presses = static_cast<int>(entries) + 1;
        try {
            (void)toy_boot(recording)(root(), games, exe, std::move(host), view);
        } catch (const play::PlayError& e) {
            EXPECT_TRUE(std::holds_alternative<play::AwaitingDecision>(e.value())) << e.to_text();
        }
        EXPECT_TRUE(taken);
        // A failed recording gives an empty snapshot, so the helper can return after its
        // expectation has been reported.
        return taken.value_or(play::Snapshot{});
    }

    using Launched = engine::Result<std::optional<launch::LaunchedGame>>;

    Launched run(const play::Snapshot& snapshot, const Toy& toy) {
        return launch::run_snapshot(snapshot, games, exe, factory.make(), toy_boot(toy));
    }

    kit::TempDir dir;
    // Built from `dir`, which therefore has to be declared before it and before `exe`.
    fs::path games = dir / "games";
    fs::path exe = dir / "exe";
    std::string digest;
    Factory factory;
};

TEST_F(Launch, HandsOffAtTheSnapshotDecisionAfterItsJournal) {
    // Zero entries covers a snapshot at the very first decision, with nothing to replay; three
    // covers a journal that has to be played out first.
    for (const std::size_t entries : {std::size_t{0}, std::size_t{3}}) {
        SCOPED_TRACE(entries);
        // Starts the count and the window pointer afresh, as the test expects exactly one factory
        // call per pass.
        factory = Factory{};
        const play::Snapshot snapshot = record(entries);
        // Decisions are numbered from 1, so a snapshot after three answers stands at sequence 4.
        ASSERT_EQ(snapshot.sequence, entries + 1);
        Toy toy;
        // The extra press is the live one, fed by the window's 'z'. Without it the toy would
        // return when the journal is used up and never reach the snapshot decision.
        toy.presses = static_cast<int>(entries) + 1;
        testing::internal::CaptureStderr();
        const Launched launched = run(snapshot, toy);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(launched) << launched.error();
        ASSERT_TRUE(*launched);  // the game ended in the window, which lives on in it
        EXPECT_EQ(err, fmt::format("snapshot x: NewGame boundary, replay {} choices to d:{}\n",
                                   entries, entries + 1));
        ASSERT_EQ(factory.calls, 1);
        const Window& w = *factory.window;
        // The window hears the pointer, the kept scene, the decision and the frame, in order,
        // before the game's first live poll.
        ASSERT_GE(w.calls.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(w.calls.begin(), w.calls.begin() + 5),
                  (std::vector<std::string>{"set_pointer", "notify", "present_decision", "present",
                                            "poll_event"}));
        // One decision although up to three were replayed: the window hears nothing of those the
        // journal answered.
        ASSERT_EQ(w.presented.size(), 1u);
        EXPECT_EQ(w.presented[0].id, "d:" + std::to_string(entries + 1));
        EXPECT_EQ(w.presented[0].state_hash, snapshot.hash);
        // The frame was drawn during the replay, before the window existed, so the launch host
        // must have kept it: for three entries, toy_frame(3).
        EXPECT_EQ(w.last_frame, toy_frame(entries));
    }
}

TEST_F(Launch, TheGameGoesOnWithTheJournalsKeysThenTheWindows) {
    const play::Snapshot snapshot = record(2);
    std::vector<std::uint16_t> keys;
    Toy toy;
    toy.presses = 3;
    app::mcp::boot::BootFn boot = [&](const play::Root& r, const fs::path& g, const fs::path& b,
                                      std::unique_ptr<engine::GameHost> host,
                                      app::mcp::SharedViewRef view) -> app::mcp::boot::Booted {
        engine::GameHost& h = *host;
        auto clock = h.wrap_clock(std::make_unique<engine::VirtualClock>(r.start_tick));
        kit::ToyStage stage(h, *clock);
        stage.run(3);
        // The stage is local to the boot, so its keys are copied out before it goes. Returning no
        // game is enough, as the test looks at the keys alone.
        keys = stage.keys;
        (void)g, (void)b, (void)view;
        return std::unique_ptr<ks1::GroundGame>{};
    };
    testing::internal::CaptureStderr();
    const Launched launched = launch::run_snapshot(snapshot, games, exe, factory.make(), boot);
    (void)testing::internal::GetCapturedStderr();
    ASSERT_TRUE(launched) << launched.error();
    // The journal's cmd:a and cmd:b arrive as 'a' and 'b'; the third press finds the journal empty
    // and reads the window's 'z'.
    EXPECT_EQ(keys, (std::vector<std::uint16_t>{'a', 'b', 'z'}));
}

TEST_F(Launch, Outcomes) {
    // `game` tells whether a launch that succeeds also hands back a game. A game that stops
    // without having ended is a success with an empty result, not an error.
    struct Case {
        const char* what;
        Toy toy;
        std::optional<std::string> factory_error;
        bool game;
        std::optional<std::string> error;
    };
    Toy ended;
    Toy running;
    running.ended = false;
    Toy none;
    none.null_game = true;
    Toy early;
    // With no press at all the main loop returns while the one-entry journal is still waiting, so
    // no hand-off takes place.
    early.presses = 0;
    Toy stopped;
    const std::vector<Case> cases = {
        {"an ended game", ended, std::nullopt, true, std::nullopt},
        {"a game not ended", running, std::nullopt, false, std::nullopt},
        {"no game", none, std::nullopt, false, std::nullopt},
        {"ended before the decision", early, std::nullopt, false,
         "play: game ended before the snapshot decision"},
        {"no window", ended, "window: cannot open", false, "window: cannot open"},
    };
    const play::Snapshot snapshot = record(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        factory = Factory{};
        factory.fails = c.factory_error;
        testing::internal::CaptureStderr();
        Toy toy = c.toy;
        // The snapshot has one journal entry, so the toy needs two presses: one replayed and one
        // live. Zero is left alone because it is what makes the early case.
        if (toy.presses != 0) toy.presses = 2;
        const Launched launched = run(snapshot, toy);
        (void)testing::internal::GetCapturedStderr();
        if (c.error) {
            ASSERT_FALSE(launched);
            EXPECT_EQ(launched.error(), *c.error);
            continue;
        }
        ASSERT_TRUE(launched) << launched.error();
        ASSERT_EQ(launched->has_value(), c.game);
        if (c.game) {
            // The game carries the launch host, now the window's, and the launch clock.
            ks1::GroundGame& game = ***launched;
            // Before the hand-off the launch host answers true here and has no save location, so
            // these two answers show that the game's host has gone over to the window.
            EXPECT_FALSE(game.host->agent_driven());
            EXPECT_EQ(game.host->save_location(), exe / "saves");
        }
    }

    // A window that asks the game to stop: the game is dropped.
    factory = Factory{};
    // Wraps the usual factory to set the stop flag before the launch host receives the window, so
    // the flag is up from the first live query. The cast holds because Factory builds a Window.
    launch::WindowFactory stopping = [&](std::shared_ptr<bool> opened) {
        auto made = factory.make()(std::move(opened));
        if (made) static_cast<Window&>(*made->host).stop = true;
        return made;
    };
    testing::internal::CaptureStderr();
    Toy toy;
    toy.presses = 2;
    const Launched launched = launch::run_snapshot(snapshot, games, exe, stopping, toy_boot(toy));
    (void)testing::internal::GetCapturedStderr();
    ASSERT_TRUE(launched) << launched.error();
    EXPECT_FALSE(launched->has_value());
}

TEST_F(Launch, FailuresBeforeAndDuringTheReplay) {
    const play::Snapshot snapshot = record(2);
    // Runs one launch that has to fail and gives its error text. A launch that succeeds is
    // reported here and yields a placeholder that matches none of the expected texts.
    const auto error_of = [&](const play::Snapshot& s, const app::mcp::boot::BootFn& boot,
                              const fs::path& folder) {
        testing::internal::CaptureStderr();
        const Launched launched = launch::run_snapshot(s, folder, exe, factory.make(), boot);
        (void)testing::internal::GetCapturedStderr();
        EXPECT_FALSE(launched);
        return launched ? std::string("(launched)") : launched.error();
    };
    Toy toy;
    toy.presses = 3;

    // The game files are checked first: the check's report.
    const fs::path empty = dir / "empty";
    fs::create_directories(empty);
    EXPECT_EQ(error_of(snapshot, toy_boot(toy), empty),
              ks1::gamefiles::report(ks1::gamefiles::check(empty), empty));
    // The journal against its root, then the root against the files.
    play::Snapshot short_journal = snapshot;
    // The journal holds two answers and so reaches d:3; nothing in it leads to a ninth decision.
    short_journal.sequence = 9;
    EXPECT_EQ(error_of(short_journal, toy_boot(toy), games),
              "play: journal does not reach snapshot decision");
    play::Snapshot other_files = snapshot;
    // The sequence is left as recorded, so the journal check passes and the digest comparison is
    // what fails.
    other_files.root.gamefiles = "s:0000000000000000";
    EXPECT_EQ(error_of(other_files, toy_boot(toy), games),
              "snapshot gamefiles digest differs from these assets");
    // A game that raises other decisions than the journal's: the replay mismatch's text.
    Toy combat = toy;
    // The recording was made with ground decisions, so the very first one already differs and the
    // divergence is reported at index 0.
    combat.kind = play::kCombatTurn;
    EXPECT_TRUE(
        error_of(snapshot, toy_boot(combat), games).starts_with("play: replay diverged at 0"));
    // The boot's own failure, a broken invariant and any other stop of the game.
    const auto failing = [](std::function<app::mcp::boot::Booted()> body) {
        // Turns a body without parameters into a boot that ignores its arguments, so the failure
        // comes before any decision is raised.
        return
            [body](const play::Root&, const fs::path&, const fs::path&,
                   std::unique_ptr<engine::GameHost>, app::mcp::SharedViewRef) { return body(); };
    };
    EXPECT_EQ(error_of(snapshot, failing([] { return engine::fail("T.DAT: gone"); }), games),
              "T.DAT: gone");
    // The panic's text comes back bare as the launch's error, while the PlayError in the next case
    // gets the "play session: " prefix.
    EXPECT_EQ(error_of(snapshot,
                       failing([]() -> app::mcp::boot::Booted { engine::panic("ground: broken"); }),
                       games),
              "ground: broken");
    EXPECT_EQ(error_of(snapshot, failing([]() -> app::mcp::boot::Booted {
                           throw play::PlayError(play::MissingDecision{});
                       }),
                       games),
              "play session: MissingDecision");
    // Holds over the whole test: a launch that fails before its hand-off must not open a window,
    // not even when the replay had already begun.
    EXPECT_EQ(factory.calls, 0);
}

// A launch host at a verified hand-off: a ground decision registered, `releases` key releases
// queued behind it, the game on a virtual clock from `start`.
struct AtHandOff {
    explicit AtHandOff(Factory& factory, std::vector<std::uint16_t> releases = {},
                       std::uint32_t start = 0)
        : host(std::make_shared<app::mcp::SharedViewCell>(), "/opt/ks1/saves",
               [&factory, opened = std::make_shared<bool>(false)] {
                   // Called at the hand-off, not here, so a test may still change the factory
                   // after building this struct.
                   return factory.make()(opened);
               }) {
        // Wrapped before the hand-off, as a game would do it, so the tests can watch this same
        // handle pass from one clock to the other.
        clock = host.wrap_clock(std::make_unique<engine::VirtualClock>(start));
        host.present_decision(kit::ground_decision());
        // Put straight into the session's queue, standing for keys whose press was replayed but
        // whose release the game has not read yet.
        for (std::uint16_t k : releases) host.session_host.session.native_input.push_back(KeyUp{k});
    }
    // Declared before the clock, so the clock wrapped by this host is destroyed first.
    launch::LaunchHost host;
    std::unique_ptr<engine::Clock> clock;
};

TEST_F(Launch, KeyReleasesStillDueComeFirstThroughPollEventOnly) {
    factory.events = {Key{'w'}};
    {
        AtHandOff at(factory, {'a', 'b'});
        launch::hand_off_live(at.host);
        EXPECT_TRUE(at.host.more_input());
        EXPECT_EQ(at.host.poll_event(*at.clock), InputEvent(KeyUp{'a'}));
        EXPECT_EQ(at.host.poll_event(*at.clock), InputEvent(KeyUp{'b'}));
        EXPECT_EQ(at.host.poll_event(*at.clock), InputEvent(Key{'w'}));
        EXPECT_TRUE(at.host.session_host.session.native_input.empty());
    }
    // A key read or a pump first drops them.
    for (const bool read : {true, false}) {
        // Each pass needs its own window, with 'w' as its first event.
        factory = Factory{};
        factory.events = {Key{'w'}};
        AtHandOff at(factory, {'a'});
        launch::hand_off_live(at.host);
        if (read) {
            // Can be set only now, because the window is built by the hand-off.
            factory.window->keys = {'k'};
            EXPECT_EQ(at.host.read_key(), 'k');
        } else {
            at.host.pump();
        }
        // The release of 'a' was queued ahead of this event, so getting 'w' at once shows that it
        // was dropped.
        EXPECT_EQ(at.host.poll_event(*at.clock), InputEvent(Key{'w'}));
    }
}

TEST_F(Launch, TheHandOffIsOnceAndNeedsAVerifiedDecision) {
    AtHandOff at(factory);
    launch::hand_off_live(at.host);
    // The refusal is thrown as a LaunchStop and not returned, so the line after the call is
    // reached just when the refusal is missing.
    try {
        launch::hand_off_live(at.host);
        ADD_FAILURE() << "a second hand-off";
    } catch (const launch::LaunchStop& stop) {
        EXPECT_EQ(stop.text(), "single live handoff");
    }
    EXPECT_EQ(factory.calls, 1);

    // A session with more than key releases queued is not at a verified hand-off.
    AtHandOff busy(factory);
    // A key press, unlike a release, is input the game has still to act on, so the decision cannot
    // count as verified.
    busy.host.session_host.session.native_input.push_back(Key{'q'});
    try {
        launch::hand_off_live(busy.host);
        ADD_FAILURE() << "handed off";
    } catch (const launch::LaunchStop& stop) {
        EXPECT_EQ(stop.text(),
                  "verified decision has no unfinished native input: play: not at a verified "
                  "handoff");
    }
    // The refused hand-off leaves the host on its session side.
    EXPECT_FALSE(busy.host.live);
}

TEST_F(Launch, TheCounterGoesOnAcrossTheClockSwitch) {
    // The game's counter stands just below the wrap; the window's clock far from it.
    factory.clock_start = 0x10;
    AtHandOff at(factory, {}, 0xFFFFFFF0u);
    for (int i = 0; i < 5; ++i) at.clock->wait_tick();
    // Pins now() at 1234 while the counter goes on by itself; the hand-off has to carry both
    // across.
    at.clock->set(1234);
    ASSERT_EQ(at.clock->counter(), 0xFFFFFFF5u);
    launch::hand_off_live(at.host);
    // The window's clock stands at 0x10, so the switch has to add an offset of 0xFFFFFFF5 - 0x10 =
    // 0xFFFFFFE5 for the game to see no jump.
    EXPECT_EQ(at.clock->counter(), 0xFFFFFFF5u);
    EXPECT_EQ(at.clock->now(), 1234u);
    // Eleven ticks take the window's clock to 0x1B, and 0x1B + 0xFFFFFFE5 is 2 to the 32nd, which
    // wraps to 0. The first tick also ends the pin, and now() reads the window's clock without the
    // offset.
    for (int i = 0; i < 11; ++i) at.clock->wait_tick();
    EXPECT_EQ(at.clock->counter(), 0u);       // wrapped at 32 bits
    EXPECT_EQ(at.clock->now(), 0x10u + 11u);  // the window's clock, unpinned

    // A clock wrapped later replaces the window's for every handle, with offset 0.
    std::unique_ptr<engine::Clock> later =
        at.host.wrap_clock(std::make_unique<engine::VirtualClock>(77));
    EXPECT_EQ(at.clock->counter(), 77u);
    EXPECT_EQ(later->counter(), 77u);
    // Ticking one handle moves the other, since both look at the one clock the host holds.
    later->wait_tick();
    EXPECT_EQ(at.clock->counter(), 78u);
}

TEST_F(Launch, EachSlotBeforeAndAfterTheHandOff) {
    AtHandOff at(factory);
    launch::LaunchHost& h = at.host;
    play::PlaySession& session = h.session_host.session;
    // Not empty, so a transport that came through can be told from none.
    const play::TransportState state{{1}, {}, {}};

    // Before: the session's, or fixed answers.
    EXPECT_TRUE(h.agent_driven());
    EXPECT_FALSE(h.observes_state());
    EXPECT_FALSE(h.wants_decision());  // the session holds a decision
    EXPECT_FALSE(h.stop_requested());
    // The folder was given to the constructor, yet it is withheld until the window is live.
    EXPECT_EQ(h.save_location(), std::nullopt);
    EXPECT_EQ(h.take_transport(), std::nullopt);  // the session is not quiescent
    EXPECT_FALSE(h.more_input());
    EXPECT_FALSE(h.scripted_input_pending());
    EXPECT_FALSE(h.dumps_enabled());
    EXPECT_EQ(h.clock_checkpoint("x").value(), std::nullopt);
    EXPECT_EQ(h.take_checkpoint("x"), std::nullopt);
    // Set while there is no window: the host remembers the position and hands it over below.
    h.set_pointer(12, 34);
    EXPECT_EQ(h.pointer(), (engine::PointerState{0, 12, 34}));
    // A frame no other step of this test shows, used to follow it into the window and to see that
    // the session's copy stays untouched later.
    h.present(toy_frame(9));
    EXPECT_EQ(session.frame, toy_frame(9));
    EXPECT_TRUE(h.key_available());

    launch::hand_off_live(h);
    Window& w = *factory.window;
    EXPECT_EQ(w.pointer_moves.back(), (std::pair<std::int16_t, std::int16_t>{12, 34}));
    EXPECT_EQ(w.last_frame, toy_frame(9));
    // Drops what the hand-off itself sent, so that the list compared below holds the forwarded
    // calls alone.
    w.calls.clear();

    // After: the window's, but the transport.
    w.agent = false;
    // These three flags are the opposite of what the host answered before the hand-off, so a slot
    // still answering for itself would fail.
    w.observes = true;
    w.decisions = true;
    w.stop = true;
    w.keys_ready = true;
    w.pointer_state = {1, 5, 6};
    w.transport = state;
    EXPECT_FALSE(h.agent_driven());
    EXPECT_TRUE(h.observes_state());
    EXPECT_TRUE(h.wants_decision());
    EXPECT_TRUE(h.stop_requested());
    EXPECT_TRUE(h.key_available());
    EXPECT_EQ(h.pointer(), (engine::PointerState{1, 5, 6}));
    EXPECT_EQ(h.save_location(), fs::path("/opt/ks1/saves"));
    // The window does hold a transport by now, so an empty answer shows that this slot is not
    // passed on to it.
    EXPECT_EQ(h.take_transport(), std::nullopt);
    // install_transport still goes to the session, which refuses it while it holds a decision.
    EXPECT_EQ(h.install_transport(state), state);
    EXPECT_TRUE(w.installed.empty());
    EXPECT_FALSE(h.scripted_input_pending());
    EXPECT_FALSE(h.dumps_enabled());
    h.present_decision(kit::ground_decision());
    h.store_save("t.6923", engine::Bytes{1, 2});
    h.present(toy_frame(3));
    h.play_sound(1, 8000, {}, 0);
    ks1::scene::Scene scene(ks1::scene::ScreenKind::Picture);
    h.notify(engine::AnyRef(scene));
    h.release_key();
    h.write_step({});
    // The comparison is exact and in call order, so a repeated query or an extra noted call fails
    // too. release_key and write_step must leave no entry.
    EXPECT_EQ(w.calls,
              (std::vector<std::string>{"agent_driven", "observes_state", "wants_decision",
                                        "stop_requested", "key_available", "present_decision",
                                        "store_save", "present", "play_sound", "notify"}));
    EXPECT_EQ(session.frame, toy_frame(9));  // the session saw no frame after the hand-off
    // AtHandOff notifies no scene, so this one can only come from the notify above: the host goes
    // on keeping scenes after the hand-off as well as forwarding them.
    ASSERT_TRUE(h.kept_scene);
    EXPECT_EQ(h.kept_scene->kind, ks1::scene::ScreenKind::Picture);
}

TEST_F(Launch, WriteDumpEndsTheProcessWithCodeThreeInBothStates) {
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live);
        // A child process is needed because write_dump does not return. Were it to return, the
        // body would give 0 and fail the check for 3.
        const kit::ChildRun r = kit::run_child([&] {
            AtHandOff at(factory);
            if (live) launch::hand_off_live(at.host);
            at.host.write_dump("ground.bin", {}, false);
            return 0;
        });
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.err, "input: step streaming is unavailable\n");
    }
}

TEST_F(Launch, SnapshotPaths) {
    struct Case {
        fs::path path;
        std::optional<launch::SnapshotFile> want;
        std::string error;
    };
    const std::string not_json = "--snapshot needs a snapshot JSON file";
    // The suffix must be exactly ".json" in lower case with a name before it, and only the last
    // suffix is cut, so b.c.json gives the id b.c. A bare file name gets "." as its folder. The
    // last case passes the suffix test and fails later on its id, hence the other error.
    const std::vector<Case> cases = {
        {"dir/run.json", launch::SnapshotFile{"dir", "run"}, ""},
        {"run.json", launch::SnapshotFile{".", "run"}, ""},
        {"/a/b.c.json", launch::SnapshotFile{"/a", "b.c"}, ""},
        {"run.JSON", std::nullopt, not_json},
        {".json", std::nullopt, not_json},
        {"run", std::nullopt, not_json},
        {"dir/", std::nullopt, not_json},
        {"dir/..", std::nullopt, not_json},
        {"run.json.bak", std::nullopt, not_json},
        {"bad\xff.json", std::nullopt, "play: invalid snapshot filename"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto got = launch::snapshot_file(c.path);
        if (!c.want) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), c.error);
            continue;
        }
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->folder, c.want->folder);
        EXPECT_EQ(got->id, c.want->id);
    }
}

TEST_F(Launch, AFileLoadsFromItsFolderWithTheBuildCheck) {
    const fs::path folder = dir / "snaps";
    play::Snapshot snapshot = record(1);
    // The id names the file in the store, so this snapshot is the run.json launched below, and the
    // foreign copy needs an id of its own.
    snapshot.id = "run";
    ASSERT_TRUE(app::play_store::save_snapshot(folder, snapshot));
    play::Snapshot foreign = snapshot;
    foreign.id = "old";
    foreign.build = "0123456789ab";
    ASSERT_TRUE(app::play_store::save_snapshot(folder, foreign));

    Toy toy;
    // One press for the single journal entry and one for the live decision.
    toy.presses = 2;
    testing::internal::CaptureStderr();
    const Launched launched =
        launch::launch_file(folder / "run.json", games, exe, factory.make(), toy_boot(toy));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "snapshot run: NewGame boundary, replay 1 choices to d:2\n");
    ASSERT_TRUE(launched) << launched.error();
    EXPECT_TRUE(launched->has_value());

    const auto error_of = [&](const fs::path& path) {
        const Launched failed =
            launch::launch_file(path, games, exe, factory.make(), toy_boot(toy));
        return failed ? std::string("(launched)") : failed.error();
    };
    // A run.json does lie in this folder, so the refusal comes from the spelling of the path.
    EXPECT_EQ(error_of(folder / "run.JSON"), "--snapshot needs a snapshot JSON file");
    // The expected text is taken from the build check itself, so the test asks that its error is
    // passed on unchanged and does not fix the wording.
    EXPECT_EQ(error_of(folder / "old.json"),
              app::play_store::check_build("0123456789ab", ks1::kBuildId).error());
    EXPECT_TRUE(error_of(folder / "gone.json").starts_with("play snapshot: "))
        << error_of(folder / "gone.json");
}

}  // namespace
