/*
 * Drives the space observer of a lockstep run against a recorded transport, with the test in the
 * place of the game loop. start() comes first in each test: it writes the input files, opens the
 * run and builds a game with its counters at zero. The test then sets counters or queued keys,
 * calls the observer, and looks at game memory, the shared state or the files the run wrote. The
 * end of a run arrives as a RunEnd exception, with code 0 for a completed run and 3 for a
 * departure from the recording.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/lockstep/run.h"
#include "engine/core/json/read.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "tests/kit/space.h"
#include "tests/kit/state_schema_check.h"
#include "tests/kit/tempdir.h"

namespace {

namespace ls = app::lockstep;
namespace fs = std::filesystem;
namespace ss = ks1::state;
using engine::json::Value;

// The stream closes when the function returns, so the text is in the file before the run opens it.
void write(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A run state whose transport carries the space part `s`, shared, with a space stage whose
// event counters start at zero.
class LockstepSpace : public testing::Test {
protected:
    // The text of `s` is pasted into the transport as it stands, so it must be a complete JSON
    // value. The default keys give two steps, both due at tick 0.
    void start(const std::string& s, const std::string& keys = "0 A\n0 B\n") {
        write(dir / "keys.txt", keys);
        write(dir / "seeds.json", R"({"seeds":[{"step":0,"prog":"STARTUP","seed":1}]})");
        write(dir / "transport.json",
              R"({"seeds":[],"checkpoints":[],"cgReads":[],"s":)" + s + "}");
        auto st = ls::start(dir / "keys.txt", dir / "seeds.json", std::nullopt, state,
                            dir / "transport.json", std::nullopt, std::nullopt, false);
        ASSERT_TRUE(st) << st.error();
        // The observer and the test hold the same state, which lets a test queue keys and see what
        // the observer took.
        shared = std::make_shared<ls::SharedState>(std::move(*st));
        observer = ls::space_observer(shared);
        fixture = kit::space_fixture();
        ks1::SpaceGame& g = fixture->game;
        // Recorded events are placed by counter values, so anything counted while the fixture was
        // built would shift each `at` position. This has to follow the creation of the game.
        g.clock_reads = g.random_draws = g.scroll_steps = g.mouse_ticks = g.view_updates =
            g.page_copies = g.view_moves = 0;
    }
    ks1::SpaceGame& game() { return fixture->game; }
    // The run's exit code when the call ends it, else -1.
    template <typename F>
    int ends(F&& call) {
        // Only RunEnd is caught; another exception leaves the call and fails the test. The codes
        // seen here are 0 and 3, so -1 stays distinct.
        try {
            call();
        } catch (const ls::RunEnd& end) {
            return end.code;
        }
        return -1;
    }
    Value summary() { return Value::parse(slurp(dir / "run.summary.json")); }

    kit::TempDir dir;
    fs::path state = dir / "run.jsonl";
    ls::Shared shared;
    std::shared_ptr<ks1::SpaceObserver> observer;
    std::unique_ptr<kit::SpaceFixture> fixture;
};

TEST_F(LockstepSpace, ClockReadsComeFromTheRecording) {
    // Each pair is a reading and how many times it is given: 500 three times, then 512 once. The
    // fifth read has nothing left and ends the run.
    start(R"({"reads":[[500,3],[512,1]],"events":[]})");
    for (const std::uint32_t want : {500u, 500u, 500u, 512u})
        EXPECT_EQ(observer->clock_reading(game()), want);
    EXPECT_EQ(ends([&] { observer->clock_reading(game()); }), 3);
    EXPECT_EQ(summary()["reason"], "align: measured S clock reads exhausted");
}

TEST_F(LockstepSpace, KeyboardInterruptsSetThePressedKeyByte) {
    struct Case {
        std::uint8_t pressed;  // the pressed-key byte before
        std::uint8_t scan;
        std::uint8_t key_after;
    };
    // The first two rows place the border between low and high pressed keys above 0x1E and at or
    // below 0x48.
    const Case cases[] = {
        {0x1E, 0x9E, 0x1E},  // a release leaves a low pressed key
        {0x48, 0x9E, 0x00},  // and clears a high one
        {0x10, 0x1D, 0x10},  // Ctrl is only the last scan code
        {0x10, 0x80, 0x80},  // 0x80 counts as a press
        {0x00, 0x30, 0x30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.scan});
        // A fresh run for each row, since the one "i" event is used up by the call. With all its
        // counts at 0 it is due at once.
        start(R"({"reads":[],"events":[{"k":"i","step":0,"at":[0,0,0,0,0,0]}]})");
        // Must come after start, which replaces the game and with it this byte.
        ss::space_poke_byte(game(), ss::kSpaceKeyByte, c.pressed);
        shared->borrow()->keys.push_back({c.scan, 0});
        observer->event(game(), ss::kEventClock);
        EXPECT_EQ(ss::space_peek_byte(game(), ss::kSpaceKeyByte), c.key_after);
        EXPECT_EQ(ss::space_peek_byte(game(), ss::kLastScan), c.scan);
        EXPECT_TRUE(shared->borrow()->keys.empty());
    }
}

TEST_F(LockstepSpace, EventsWaitForTheirCountsAndPhase) {
    // The first event needs its counts and a phase, the second only its counts. Both use the first
    // count, which follows clock_reads.
    start(R"({"reads":[],"events":[{"k":"i","step":0,"at":[1,0,0,0,0,0],"phase":"gun_key_test"},)"
          R"({"k":"i","step":0,"at":[2,0,0,0,0,0]}]})");
    shared->borrow()->keys.push_back({0x30, 0});
    observer->event(game(), ss::kEventClock);  // counts below: not due
    game().clock_reads = 1;
    observer->event(game(), ss::kEventClock);  // counts met, phase not: still queued
    EXPECT_EQ(shared->borrow()->next_s_event, 0u);
    // The counts are unchanged since the last call; this event kind supplies the awaited phase, so
    // the key is delivered now.
    observer->event(game(), ss::kEventStationKey);
    EXPECT_EQ(shared->borrow()->next_s_event, 1u);
    EXPECT_EQ(ss::space_peek_byte(game(), ss::kSpaceKeyByte), 0x30);

    // Passing the next event's counts without meeting them is an alignment fault.
    game().clock_reads = 3;
    EXPECT_EQ(ends([&] { observer->event(game(), ss::kEventClock); }), 3);
    EXPECT_EQ(summary()["reason"],
              "align: S event i at [2, 0, 0, 0, 0, 0] minimap_returns None, native at "
              "[3, 0, 0, 0, 0, 0] minimap_returns 0 (step 0)");
}

TEST_F(LockstepSpace, SamplesRecordTheStepAndTheLastEndsTheRun) {
    start(R"({"reads":[],"events":[{"k":"s","step":0,"at":[0,0,0,0,0,0]},)"
          R"({"k":"s","step":1,"at":[0,0,0,0,0,0],"tick":77}]})",
          "5 A\n1 B\n");
    // Both samples are due at zero counts, so one call records them both, and the last step's
    // sample then ends the run with code 0.
    EXPECT_EQ(ends([&] { observer->event(game(), ss::kEventClock); }), 0);
    const Value s = summary();
    EXPECT_EQ(s["status"], "complete");
    EXPECT_EQ(s["emitted"], 2);
    std::istringstream in(slurp(state));
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    const Value a = Value::parse(first), b = Value::parse(second);
    EXPECT_EQ(a["prog"], "S");
    EXPECT_EQ(a["bios"]["tick"], 4);  // no tick recorded: the step's due tick
    EXPECT_EQ(b["bios"]["tick"], 77);
    EXPECT_EQ(a["rng"]["S"], ss::space_peek_dword(game(), ss::kSpaceSeed));
    EXPECT_EQ(a["s"]["system_names"].size(), 8u);
    EXPECT_EQ(a["s"]["world_names"].size(), 28u);
    EXPECT_EQ(a["s"]["ships"].size(), 18u);
    std::vector<std::string> keys;
    // The order of the fields is compared as well, not only which ones are present.
    for (const auto& [key, value] : a.items()) keys.emplace_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"v", "step", "key", "prog", "rng", "party", "s", "bios"}));
    // The S records hold to the state schema.
    EXPECT_EQ(kit::state_schema_faults({a, b}), "");
    // The sample's key codes wait in the queue for the following "i" events.
    EXPECT_EQ(shared->borrow()->keys.size(), 4u);
}

}  // namespace
