/*
 * Sends a booted ground game into the space stage and checks what comes back: the launch result,
 * the ground's own host, clock, files and hooks, its memory, and the error text when a launch
 * fails. Ground assembles the game and remembers the addresses of the objects it owns, while
 * EndAtEntry stops the stage on entry and records what it was given. Tests prepare memory, files
 * or flags first, then launch, then compare. The last test stands apart and covers the key queue
 * host.
 */
#include "ks1/space/launch.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/io/key_queue_host.h"
#include "ks1/ground/state/state.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/memory_access.h"
#include "ks1/save/file.h"
#include "ks1/space/space_save.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/game_folder.h"
#include "tests/kit/ground_boot.h"
#include "tests/kit/saves.h"
#include "tests/kit/space.h"

namespace {

constexpr const char* kSpaceFiles[] = {
    "S.DAT",    "FONT.LY",     "CH.LY",     "STATIONS.LY", "GUNS.LY", "LED.LY",
    "SPTOP.LY", "SPCPICS.PIC", "STARS.PIC", "SPOBJ.DAT",   "0.STP",   "1.STP",
    "2.STP",    "3.STP",       "4.STP",     "5.STP",       "6.STP",   "7.STP"};

// Scenario hooks that see the stage at its entry and end it there: an unknown entry name ends
// the stage without a flight.
class EndAtEntry final : public ks1::ScenarioHooks {
public:
    bool saw_anchor = false;
    bool saw_ui_mode = false;
    std::optional<ks1::Bytes> anchor;
    bool apply(ks1::GroundGame&) override { return false; }
    bool pending() override { return false; }
    std::optional<std::string> probe() override { return std::nullopt; }
    // Keeps the anchor as a copy, so that a test can still decode it after the launch has
    // returned.
    std::optional<std::string> enter_space(ks1::SpaceGame& space) override {
        saw_anchor = space.launch_anchor.has_value();
        anchor = space.launch_anchor;
        saw_ui_mode = space.ui_mode;
        space.scenario_entry = "none";
        return std::nullopt;
    }
    std::optional<std::uint32_t> note(std::string_view) override { return std::nullopt; }
};

// A booted ground game whose files also hold the space stage's, with scenario hooks that end
// the stage at its entry.
struct Ground {
    // The game owns the host, clock, files and hooks; the raw pointers below just remember their
    // addresses. These stay valid when the game is moved out of make(), because the objects sit on
    // the heap.
    kit::BootWorld world = kit::boot_world();
    kit::SpaceKeysHost* host = nullptr;
    engine::Clock* clock = nullptr;
    engine::files::GameFiles* files = nullptr;
    EndAtEntry* hooks = nullptr;
    ks1::GroundGame game;  // made last: make() sets the pointers above

    Ground() : game(make()) {}

    ks1::GroundGame make() {
        auto plan = kit::default_game_folder();
        kit::SpaceImage image = kit::default_space_image();
        // The key table goes in before dgroup() is called, so that the data segment put into the
        // plan includes it.
        kit::with_key_table(image);
        plan.space_data_segment = image.dgroup();
        const kit::GameFolderFiles set = kit::game_folder_files(plan);
        for (const char* name : kSpaceFiles) world.files.put(name, set.at(name));
        ks1::GroundGame g = kit::boot_game(world);
        auto keys = std::make_unique<kit::SpaceKeysHost>();
        // The host does not see the stage's key bytes: the answer waits for the dialog's frames.
        keys->script = {{'q', 1}, {'y', 15}};
        // Taken before the move, which leaves keys empty.
        host = keys.get();
        g.host = std::move(keys);
        auto end = std::make_unique<EndAtEntry>();
        hooks = end.get();
        g.scenario = std::move(end);
        clock = g.clock.get();
        files = g.files.get();
        return g;
    }

    // Compares addresses, so an equal but new object fails. It also wants the original clock and
    // no overlay, which is why the overlay test and the successful resume make their own checks.
    void expect_own_objects() const {
        EXPECT_EQ(game.host.get(), host);
        EXPECT_EQ(game.clock.get(), clock);
        EXPECT_EQ(game.files.get(), files);
        EXPECT_FALSE(game.overlay);
    }
};

TEST(Launch, AFlightThatIsQuitHandsEverythingBack) {
    Ground ground;
    ks1::Bytes& party = ground.game.memory.segments.at(0x9000);
    for (std::size_t k = 0; k < 12; ++k) party[160 + k] = 0;
    ground.game.memory.segments[0x9100] = ks1::Bytes(0x1000, 0x5A);  // too short for the reset
    const auto r = ks1::state::launch_from_ground(ground.game);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(*r);
    ground.expect_own_objects();
    EXPECT_EQ(ground.game.scenario.get(), ground.hooks);
    EXPECT_FALSE(ground.hooks->saw_anchor);
    EXPECT_FALSE(ground.hooks->saw_ui_mode);
    // What the stage wrote into its side copy stays there.
    EXPECT_EQ(ground.game.memory.segments.at(0x9100), ks1::Bytes(0x1000, 0x5A));
}

TEST(Launch, AnAgentLaunchCarriesTheGroundAnchorItCameFrom) {
    Ground ground;
    kit::at_quiet_loop_top(ground.game);
    ground.host->agent = true;
    // The same 0x1C must turn up in the decoded anchor below, which shows that the anchor is taken
    // with the launch key still in memory.
    ks1::state::poke_ds_byte(ground.game, ks1::state::kKeyByte, 0x1C);  // the key that launched
    const auto r = ks1::state::launch_from_ground(ground.game);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(*r);
    ground.expect_own_objects();
    ASSERT_TRUE(ground.hooks->anchor);
    auto decoded = ks1::save::decode(*ground.hooks->anchor);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->mode, ks1::kSavedOnGround);
    EXPECT_TRUE(decoded->play);
    // EXPECT_TRUE above does not stop the test, so play is tested again before space is read
    // through it.
    EXPECT_FALSE(decoded->play && decoded->play->space);
    EXPECT_EQ(decoded->ds.at(ks1::state::kKeyByte), 0x1C);

    // A ground that is not at a quiet loop top gives no anchor, and the flight still goes.
    Ground busy;
    busy.host->agent = true;
    ASSERT_TRUE(ks1::state::launch_from_ground(busy.game));
    EXPECT_FALSE(busy.hooks->anchor);
}

TEST(Launch, WithoutSdatNothingChanges) {
    Ground ground;
    static_cast<kit::FakeFiles*>(ground.files)->remove("S.DAT");
    const ks1::Bytes party = ground.game.memory.segments.at(0x9000);
    const auto r = ks1::state::launch_from_ground(ground.game);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "launch: missing S.DAT");
    ground.expect_own_objects();
    EXPECT_EQ(ground.game.memory.segments.at(0x9000), party);
}

TEST(Launch, AFailedBuildGivesTheGroundItsOwnObjectsBack) {
    Ground ground;
    // S.DAT is present here, so the launch gets past that check and fails on the party block. A
    // missing segment is reported as a wrong length.
    ground.game.memory.segments.erase(0x9000);
    const auto r = ks1::state::launch_from_ground(ground.game);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "S: invalid party block length");
    ground.expect_own_objects();
}

TEST(Launch, AnOverlayIsLentAndComesBack) {
    Ground ground;
    ground.game.overlay.emplace();
    ground.game.overlay->root.emplace(std::filesystem::path("/nonexistent"));
    for (const char* name : kSpaceFiles)
        ASSERT_TRUE(ground.game.overlay->write(name, *ground.world.files.get(name)));
    // With S.DAT gone from the game's own files, a successful launch means that the stage found it
    // in the overlay.
    static_cast<kit::FakeFiles*>(ground.files)->remove("S.DAT");
    const auto r = ks1::state::launch_from_ground(ground.game);
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(ground.game.overlay);
    EXPECT_TRUE(ground.game.overlay->written_entry("S.DAT"));
    EXPECT_EQ(ground.game.files.get(), ground.files);
}

TEST(Launch, ABrokenSharedPartyPointerIsReportedAfterTheHandBack) {
    Ground ground;
    // The block is copied from segment 0x9000, but the pointer names a short segment.
    ground.game.memory.segments[0x7000] = ks1::Bytes(16, 0);
    // A far pointer with the offset word first and low bytes first: 00 00 00 70 is offset 0 in
    // segment 0x7000, the 16-byte block above.
    ground.game.memory.ds[0x6D65] = 0;
    ground.game.memory.ds[0x6D66] = 0;
    ground.game.memory.ds[0x6D67] = 0x00;
    ground.game.memory.ds[0x6D68] = 0x70;
    const auto r = ks1::state::launch_from_ground(ground.game);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "space: invalid shared party block");
    ground.expect_own_objects();
}

TEST(Launch, AWindowLaunchSetsUiMode) {
    Ground ground;
    ground.host->agent = true;
    ground.game.mode = 0;
    // Capturing must start before the launch. The full output is compared, so one more line on
    // stderr would fail the test.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(ks1::state::launch_from_ground(ground.game));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "scenario: unknown space_entry `none`\n");
    EXPECT_TRUE(ground.hooks->saw_ui_mode);
}

TEST(Launch, AResumeRestoresTheSavedFlightOrRefusesIt) {
    auto fx = kit::space_fixture();
    ks1::state::SpaceSnapshot saved = ks1::state::space_snapshot(fx->game, fx->game.loop_point);
    saved.flight_point.stop = false;  // resume at the decision point
    saved.stage_flag = true;          // the crew is dead: the loop ends at its first check
    for (const std::uint16_t at : {0x01C3, 0x01C4, 0x034B, 0x034C}) saved.space_ds[at] = 0xFF;
    const ks1::Bytes save = ks1::save::encode(kit::full_save());

    Ground ground;
    const auto r = ks1::state::launch(ground.game, save, saved);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(*r);
    // The restored clock is the one the ground gets back.
    EXPECT_EQ(ground.game.host.get(), ground.host);
    EXPECT_EQ(ground.game.files.get(), ground.files);
    // The clock goes on from the saved time, so it may have run past clock_now but must not lie
    // before it.
    EXPECT_GE(ground.game.clock->now(), saved.clock_now);
    EXPECT_EQ(ground.game.scenario.get(), ground.hooks);

    ks1::state::SpaceSnapshot bad = saved;
    // One byte short of 262144, which is 4 * 65536.
    bad.planes.resize(262143);
    // A fresh Ground, because the first one now holds the restored clock. A refused resume must
    // leave the original clock in place.
    Ground third;
    const auto refused = ks1::state::launch(third.game, save, bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "play: invalid space image size");
    third.expect_own_objects();
}

TEST(KeyQueueHost, KeysThenEscape) {
    engine::KeyQueueHost host;
    engine::VirtualClock clock;
    host.keys = {0x31, 0x32};
    EXPECT_EQ(host.read_key(), 0x31);
    // Polling and reading share one queue. An empty queue polls as Idle and leaves exhausted
    // false; a read on it returns 0x1B, Escape, and sets the flag.
    EXPECT_EQ(host.poll_event(clock), engine::input::InputEvent(engine::input::Key{0x32}));
    EXPECT_EQ(host.poll_event(clock), engine::input::InputEvent(engine::input::Idle{}));
    EXPECT_FALSE(host.exhausted);
    EXPECT_EQ(host.read_key(), 0x1B);
    EXPECT_TRUE(host.exhausted);
    EXPECT_FALSE(host.wants_decision());
    // The statement runs in a child process, so its exit with code 3 does not end the test
    // program.
    EXPECT_EXIT(host.write_dump("x", {}, false), testing::ExitedWithCode(3),
                "input: step streaming is unavailable");
}

}  // namespace
