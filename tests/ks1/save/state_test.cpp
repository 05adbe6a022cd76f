/*
 * Sends ground games through the save layer and checks what comes back. A game is captured into a
 * SaveState, encoded to bytes, decoded and applied to a second game, which is then compared with
 * the first. Another path builds a game straight from a machine save and captures it again. The
 * remaining tests cover a save without loop state, a combat clock that must follow the restored
 * time, and the size and presence checks on the party segment.
 */
#include "ks1/ground/saving/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ks1/ground/state/state.h"
#include "ks1/save/file.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/play_images.h"
#include "tests/kit/saves.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using namespace ks1;
using engine::Bytes;
using ground_test::make_game;

// A game whose every saved field differs from a fresh game's.
GroundGame busy_game(std::uint32_t now) {
    // now sets both the time and the counter of the game's clock: busy_game(500) is captured with
    // clock_now 500.
    GroundGame game = make_game(kit::DsImage().bytes(0x200, kit::pattern(64, 1)).image(),
                                kit::pattern(kPartyBlockBytes, 2), now);
    game.memory.segments[0x5000] = kit::pattern(10, 3);
    game.memory.bios_ticks = 777;
    game.rng_state = 0xCAFEF00D;
    game.landed = true;
    game.drive = 0x41;
    game.key_toggle = 9;
    game.screen.palette[3] = 0x3F;
    game.screen.planes[5] = 0xAA;
    game.dac[10] = 0x21;
    game.loop.initialized = true;
    game.loop.key_mode = 1;
    game.loop.npc_deadline = 1234;
    game.loop.npc_moved = 3;
    return game;
}

TEST(SaveState, CaptureEncodeDecodeApplyGivesTheGameBack) {
    GroundGame from = busy_game(500);
    const SaveState captured = save::capture(from, kSavedOnGround, "label");
    EXPECT_EQ(captured.clock_now, 500u);
    EXPECT_FALSE(captured.squad);
    EXPECT_FALSE(captured.play);
    auto decoded = save::decode(save::encode(captured));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, captured);

    // This clock starts with time and counter at 9, so after the load 500 must come from the save
    // and 9 from this game.
    GroundGame to = make_game(kit::DsImage().image(), kit::PartyBlockBuilder().block(), 9);
    // None of these values is set in from; each must be overwritten by apply, so they start away
    // from the expected results.
    to.mouse_seen = true;
    to.launch_requested = true;
    to.game_ended = true;
    to.keep_party_bytes = 1;
    to.continuation_enabled = true;
    to.program = "s";
    // The decoded save is moved from here, so the checks below compare with from, not with
    // decoded.
    save::apply(std::move(*decoded), to);
    EXPECT_EQ(to.memory.ds, from.memory.ds);
    EXPECT_EQ(to.memory.segments, from.memory.segments);
    EXPECT_EQ(to.memory.bios_ticks, 777u);
    EXPECT_EQ(to.rng_state, 0xCAFEF00Du);
    EXPECT_EQ(to.clock->now(), 500u);
    EXPECT_EQ(to.clock->counter(), 9u);  // the counter keeps counting
    EXPECT_TRUE(to.landed);
    EXPECT_EQ(to.drive, 0x41);
    EXPECT_EQ(to.key_toggle, 9);
    EXPECT_EQ(to.screen.palette, from.screen.palette);
    // from has 0xAA in planes[5], yet the planes end up all zero at their full size: the palette
    // is restored, the pixels are not.
    EXPECT_TRUE(std::all_of(to.screen.planes.begin(), to.screen.planes.end(),
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(to.screen.planes.size(), from.screen.planes.size());
    EXPECT_EQ(to.dac, from.dac);
    EXPECT_EQ(to.loop, from.loop);
    EXPECT_FALSE(to.mouse_seen || to.launch_requested || to.game_ended || to.continuation_enabled);
    EXPECT_EQ(to.keep_party_bytes, 0);
    EXPECT_EQ(to.program, "t");
}

TEST(SaveState, BuiltFromASaveTheGameCapturesItAgain) {
    const SaveState saved = kit::machine_save();
    GroundGame game = state::from_save_image(saved, std::make_unique<kit::FakeHost>(),
                                             std::make_unique<engine::VirtualClock>(5),
                                             std::make_unique<kit::FakeFiles>());
    // The game keeps the whole save in pending_restore after it is built.
    ASSERT_TRUE(game.pending_restore);
    EXPECT_EQ(*game.pending_restore, saved);
    SaveState again = save::capture(game, saved.mode, saved.label);
    EXPECT_EQ(again.clock_counter, 5u);
    // The counter comes from the new game's own clock (5), not from the save. Copying it over lets
    // one comparison cover all other fields.
    again.clock_counter = saved.clock_counter;
    EXPECT_EQ(again, saved);
}

TEST(SaveState, NoLoopStateLeavesTheLoopUninitialised) {
    SaveState s = kit::machine_save();
    s.loop_state.reset();
    GroundGame game = make_game();
    // Both loop fields are dirtied first, so equality with a default LoopState shows a reset and
    // not an untouched loop.
    game.loop.initialized = true;
    game.loop.now = 5;
    save::apply(std::move(s), game);
    EXPECT_EQ(game.loop, LoopState{});
}

TEST(SaveState, RunningCombatClockKeepsItsDistance) {
    SaveState s = kit::machine_save();
    s.clock_now = 900;
    GroundGame game = make_game(kit::DsImage().image(), kit::PartyBlockBuilder().block(), 1000);
    game.combat.emplace();
    // The combat clock is 50 behind the current time, 1000 - 950. Once the save sets the time to
    // 900, it must be 900 - 50 = 850.
    game.combat->p1.clock = 950;
    save::apply(s, game);
    EXPECT_EQ(game.combat->p1.clock, 850u);
    EXPECT_EQ(game.clock->now(), 900u);

    // With no combat clock running there is nothing to shift, and apply must not start one.
    game.combat->p1.clock.reset();
    save::apply(s, game);
    EXPECT_FALSE(game.combat->p1.clock);
}

TEST(SaveState, PartyBlockCheck) {
    SaveState s = kit::machine_save();
    EXPECT_TRUE(save::check_party_block(s));
    // One byte under the required size is already too short; a segment that is absent altogether
    // gives a different error.
    s.segments[kPartySegment].resize(kPartyBlockBytes - 1);
    EXPECT_EQ(kit::error_text(save::check_party_block(s)), save::kPartyBlockShort);
    s.segments.erase(kPartySegment);
    EXPECT_EQ(kit::error_text(save::check_party_block(s)), save::kPartySegmentMissing);
}

}  // namespace
