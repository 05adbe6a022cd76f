/*
 * Exercises the way onto the ground: the one-time seeding from a pending party, the main loop's
 * entry checks, and the landing that rebuilds the data segment around the party and item segments.
 * Two builders supply the starting points: one leaves party bytes waiting to be installed, the
 * other has already been through game_init. Tests set the clock, host events or memory first, make
 * one call, then read back segments and cells. The pending quick key lives outside the game
 * object, so a value left there would carry over into the next test.
 */
#include "ks1/ground/landing.h"

#include <gtest/gtest.h>

#include "ks1/ground/game_init.h"
#include "ks1/ground/saving/capture.h"
#include "ks1/ground/saving/slots.h"
#include "ks1/machine/memory_access.h"
#include "ks1/save/file.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/ground_boot.h"

namespace {

using namespace ks1;
using engine::Bytes;
using state::peek_ds;

// The cast is unchecked and relies on the game having been built by the kit, which supplies this
// host type.
kit::FakeHost& host_of(GroundGame& game) {
    return static_cast<kit::FakeHost&>(*game.host);
}
engine::VirtualClock& clock_of(GroundGame& game) {
    return static_cast<engine::VirtualClock&>(*game.clock);
}

// A booted world whose T.DAT is a real program around the world's data segment.
kit::BootWorld landing_world() {
    // A landing reads T.DAT again and refuses one that is not a program, so the world needs a
    // well-formed file and not just a data segment.
    kit::BootWorld world = kit::boot_world();
    world.files.put("T.DAT", kit::t_dat(world.ds.image()));
    return world;
}

// A game as the start leaves it: a start party pending in a boot world.
GroundGame pending_game(const kit::BootWorld& world, Bytes party) {
    // The party segment is allocated here, but its contents are not the party yet: the bytes wait
    // in pending_start until seed_from_host installs them.
    GroundGame game = kit::boot_game(world);
    state::alloc_segment(game, kPartySegment, kPartyBlockBytes);
    game.pending_start = std::move(party);
    return game;
}

// A game on the ground after game_init, as the launch into space leaves it.
GroundGame landed_game(const kit::BootWorld& world) {
    // EXPECT is used because gtest's ASSERT macros need a function returning void; a failed init
    // is reported, yet the game is still returned.
    GroundGame game = kit::boot_game(world);
    EXPECT_TRUE(boot::game_init(game));
    return game;
}

TEST(SeedFromHost, InstallsThePendingPartyOnceAndSeedsFromTheClock) {
    const kit::BootWorld world = landing_world();
    Bytes party(kPartyBlockBytes, 0x3C);
    GroundGame game = pending_game(world, party);
    game.mouse = true;
    clock_of(game).set(4321);
    landing::seed_from_host(game);
    EXPECT_FALSE(game.pending_start);
    EXPECT_EQ(game.memory.segments.at(kPartySegment), party);
    EXPECT_EQ(state::peek_far_ptr(game, kPartyPointer), (state::FarPtr{0, kPartySegment}));
    // A present mouse is stored as a word with all bits set, not as 1.
    EXPECT_EQ(peek_ds(game, landing::kMouseWord, 2), 0xFFFFu);
    // The generator state is held twice, in the game object and as four bytes in the data segment,
    // and both must agree after seeding.
    EXPECT_EQ(game.rng_state, 4321u);
    EXPECT_EQ(peek_ds(game, kRngStateCell, 4), 4321u);

    // With pending_start already used up, a second call must change nothing. The new clock value
    // and the odd mouse word 7 would expose a reseed or a rewrite.
    clock_of(game).set(9999);
    state::poke_ds_word(game, landing::kMouseWord, 7);
    landing::seed_from_host(game);
    EXPECT_EQ(game.rng_state, 4321u);
    EXPECT_EQ(peek_ds(game, landing::kMouseWord, 2), 7u);
}

TEST(SeedFromHost, FixedSeedWinsOverTheClockAndNoMouseWritesZero) {
    const kit::BootWorld world = landing_world();
    // Two different ticks must give the same seed, which shows that the clock has no part in it.
    for (std::uint32_t tick : {5u, 500u}) {
        GroundGame game = pending_game(world, Bytes(kPartyBlockBytes, 0));
        game.fixed_seed = 0xBEEF;
        clock_of(game).set(tick);
        // Starts from a nonzero word, so that reading 0 afterwards proves it was written and not
        // merely left alone.
        state::poke_ds_word(game, landing::kMouseWord, 0x1234);
        landing::seed_from_host(game);
        EXPECT_EQ(peek_ds(game, kRngStateCell, 4), 0xBEEFu) << tick;
        EXPECT_EQ(peek_ds(game, landing::kMouseWord, 2), 0u);
    }
}

TEST(SeedFromHost, RecordedRunTakesItsOpeningBoundaryAndDumps) {
    const kit::BootWorld world = landing_world();
    GroundGame game = pending_game(world, Bytes(kPartyBlockBytes, 1));
    game.recording = true;
    // The boundary has to be first in the queue; seeding consumes it, and the host counts exactly
    // one step.
    host_of(game).events.push_back(engine::input::Boundary{});
    landing::seed_from_host(game);
    EXPECT_TRUE(host_of(game).events.empty());
    EXPECT_EQ(host_of(game).steps, 1u);
}

TEST(SeedFromHostDeathTest, RecordedRunWithoutAnOpeningBoundaryEndsWithCode3) {
    const kit::BootWorld world = landing_world();
    GroundGame game = pending_game(world, Bytes(kPartyBlockBytes, 1));
    game.recording = true;
    // A key stands where the boundary should be, so seeding must stop the process instead of
    // skipping ahead.
    host_of(game).events.push_back(engine::input::Key{'a'});
    // The statement runs in a child process, so this game stays unchanged. The anchored pattern
    // has to match the whole of stderr, so an extra line of output would fail the test.
    EXPECT_EXIT(landing::seed_from_host(game), testing::ExitedWithCode(3),
                "^ground: missing initial script boundary\n$");
}

TEST(MainLoopDeathTest, EntryFailuresEndWithCode3) {
    struct Case {
        const char* what;
        void (*setup)(kit::BootWorld&, GroundGame&);
        const char* line;
    };
    const Case cases[] = {
        {"no world", [](kit::BootWorld& w, GroundGame&) { w.files.put("W.DAT", Bytes{}); },
         "^ground: unable to load W.DAT world/level\n$"},
        {"patches without a script",
         [](kit::BootWorld&, GroundGame& g) {
             g.fixture_patches = {{0x100, 1}};
         },
         "^ground: fixture patches require --script\n$"},
    };
    for (const Case& c : cases) {
        kit::BootWorld world = landing_world();
        // The probe boots while the world is still intact, then lets a case change either the
        // world or a game. The game under test is built afterwards, from the changed world.
        GroundGame probe = kit::boot_game(world);
        c.setup(world, probe);
        GroundGame game = pending_game(world, Bytes(kPartyBlockBytes, 0));
        // Only the patches are carried over from the probe; a new case that sets another game
        // field would have no effect unless that field is copied here too.
        game.fixture_patches = probe.fixture_patches;
        EXPECT_EXIT(landing::main_loop(game), testing::ExitedWithCode(3), c.line) << c.what;
    }
}

TEST(MainLoop, RecordedRunAppliesThePatchesInOrderBeforeTheLoop) {
    const kit::BootWorld world = landing_world();
    GroundGame game = pending_game(world, Bytes(kPartyBlockBytes, 0));
    game.recording = true;
    // The first address is patched twice, so order shows: 1, then 3 at 0x4F00 and 2 at 0x4F01 read
    // back as the little-endian word 0x0203. Reverse order would give 0x0201.
    game.fixture_patches = {{0x4F00, 1}, {0x4F01, 2}, {0x4F00, 3}};
    kit::FakeHost& host = host_of(game);
    host.events.push_back(engine::input::Boundary{});
    // Set before the call so that the loop ends; otherwise main_loop would have no reason to
    // return.
    host.stop = true;
    landing::main_loop(game);
    EXPECT_TRUE(game.fixture_patches.empty());
    EXPECT_EQ(peek_ds(game, 0x4F00, 2), 0x0203u);
}

TEST(MainLoop, UnrecordedRunWithoutPatchesEntersTheLoop) {
    const kit::BootWorld world = landing_world();
    Bytes party(kPartyBlockBytes, 0);
    // A single marked byte shows that the pending party, and not a blank segment, is what the loop
    // runs with.
    party[0x100] = 0x42;
    GroundGame game = pending_game(world, party);
    host_of(game).stop = true;
    landing::main_loop(game);
    EXPECT_EQ(game.memory.segments.at(kPartySegment)[0x100], 0x42);
    EXPECT_TRUE(game.memory.segments.contains(boot::kItemSegment));
    EXPECT_TRUE(game.loop.initialized);
}

TEST(Land, RebuildsTheImageAroundThePartyAndTheItemTable) {
    const kit::BootWorld world = landing_world();
    GroundGame game = landed_game(world);
    const Bytes party = game.memory.segments.at(kPartySegment);
    const Bytes items = game.memory.segments.at(boot::kItemSegment);
    // A segment that is neither party nor item table, to show that the landing drops the others.
    state::alloc_segment(game, 0x7777, 16);
    state::poke_ds_byte(game, 0x4F00, 0x55);  // the old image's bytes go
    game.launch_requested = true;
    game.key_toggle = 0x10;
    game.rng_draws = {1, 2};
    game.rng_recording = true;
    save::pending_quick_key() = save::kQuickSaveKey;

    ASSERT_TRUE(landing::land(game)) << "landed";
    EXPECT_EQ(game.memory.segments.at(kPartySegment), party);
    EXPECT_EQ(game.memory.segments.at(boot::kItemSegment), items);
    EXPECT_FALSE(game.memory.segments.contains(0x7777));
    EXPECT_EQ(peek_ds(game, 0x4F00, 1), 0u);
    EXPECT_EQ(state::peek_far_ptr(game, landing::kItemPointer),
              (state::FarPtr{0, boot::kItemSegment}));
    EXPECT_TRUE(game.landed);
    EXPECT_FALSE(game.launch_requested);
    EXPECT_EQ(game.key_toggle, 0);
    EXPECT_FALSE(game.rng_recording);
    // The fake host drives no save commands, so nothing replaces the cleared quick key.
    EXPECT_EQ(save::pending_quick_key(), 0);
}

// Where save commands apply (a shown game with a save folder), a landing asks for an autosave;
// a headless one does not.
TEST(Land, AShownGameAsksForAnAutosave) {
    const kit::BootWorld world = landing_world();
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        GroundGame game = landed_game(world);
        game.mode = shown ? 3 : kModeHeadless;
        game.save_location = SaveLocation{"saves", "test"};
        // The quick key outlives each game, so the request left by the shown pass must be cleared
        // before the headless pass can prove anything.
        save::pending_quick_key() = 0;
        ASSERT_TRUE(landing::land(game));
        EXPECT_EQ(save::pending_quick_key(), shown ? save::kAutosaveRequest : 0);
    }
    save::pending_quick_key() = 0;
}

TEST(Land, TwoLandingsSeedByTheClockUnlessTheSeedIsFixed) {
    const kit::BootWorld world = landing_world();
    std::vector<std::uint32_t> seeds;
    for (std::optional<std::uint16_t> fixed : {std::optional<std::uint16_t>{}, {std::uint16_t{77}}})
        for (std::uint32_t tick : {100u, 200u}) {
            // Each landing starts from a fresh game, so only the clock and the fixed seed differ.
            // The results are stored as clock 100, clock 200, fixed at 100, fixed at 200.
            GroundGame game = landed_game(world);
            game.fixed_seed = fixed;
            clock_of(game).set(tick);
            ASSERT_TRUE(landing::land(game));
            seeds.push_back(static_cast<std::uint32_t>(peek_ds(game, kRngStateCell, 4)));
        }
    // game_init draws from the generator after the seed: compare the landings with each other.
    ASSERT_EQ(seeds.size(), 4u);
    // Different ticks must part the unfixed pair, while the fixed seed 77 must make the tick
    // irrelevant.
    EXPECT_NE(seeds[0], seeds[1]);
    EXPECT_EQ(seeds[2], seeds[3]);
}

TEST(Land, FailuresLeaveTheGameAsItWas) {
    struct Case {
        const char* what;
        void (*setup)(GroundGame&);
        const char* error;
    };
    const Case cases[] = {
        {"no T.DAT", [](GroundGame& g) { static_cast<kit::FakeFiles&>(*g.files).remove("T.DAT"); },
         "landing: missing T.DAT"},
        {"T.DAT not a program",
         [](GroundGame& g) { static_cast<kit::FakeFiles&>(*g.files).put("T.DAT", Bytes{'T'}); },
         "landing: invalid T.DAT"},
        {"party pointer at 9000:0002",
         [](GroundGame& g) {
             // The offset comes first in a far pointer: the segment is right, but offset 2 instead
             // of 0 is enough for the landing to refuse.
             state::poke_far_ptr(g, kPartyPointer, {2, kPartySegment});
         },
         "landing: invalid party allocation"},
        {"no item table", [](GroundGame& g) { g.memory.segments.erase(boot::kItemSegment); },
         "landing: missing shared party/item allocation"},
        {"world cannot be loaded",
         [](GroundGame& g) { static_cast<kit::FakeFiles&>(*g.files).put("W.DAT", Bytes{}); },
         "landing: unable to load T world/assets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kit::BootWorld world = landing_world();
        GroundGame game = landed_game(world);
        // The fault is introduced only after a good boot, so the landing alone meets it.
        c.setup(game);
        save::pending_quick_key() = save::kQuickLoadKey;
        // Encoding a full capture turns the saved state into one byte string, so a partial change
        // by a failed landing shows up without naming the field.
        const Bytes before = save::encode(save::capture(game, kSavedOnGround, ""));
        const auto result = landing::land(game);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(save::encode(save::capture(game, kSavedOnGround, "")), before);
        // Checked separately because the key is not a member of the game: a landing may clear it
        // only once it has succeeded.
        EXPECT_EQ(save::pending_quick_key(), save::kQuickLoadKey);
    }
    save::pending_quick_key() = 0;
}

}  // namespace
