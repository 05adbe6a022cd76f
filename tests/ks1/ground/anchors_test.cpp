/*
 * Checks anchors: saves taken at the top of the ground loop that also hold the screen, the
 * transport state and the loop point, so that a game can be resumed exactly there.
 * offer_loop_anchor hands one to the host when the moment is quiet and the host wants it, and
 * capture_anchor builds one on request. resume_exact turns a decoded anchor back into a game, and
 * the stamp functions write the decision number and start tick into one already encoded. Many
 * tests compare whole encodings byte for byte, so a field lost on the way shows up. The last one
 * counts encodings, to hold the state hash to reusing the anchor's.
 */
#include "ks1/ground/anchors.h"
#include "ks1/ground/prompts/raise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/io/clock.h"
#include "engine/present/textlog.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/memory_access.h"
#include "ks1/save/file.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/play_images.h"
#include "tests/kit/saves.h"
#include "tests/kit/screen.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using namespace ks1;
using engine::Bytes;
using engine::play::TransportState;
using ground_test::host_of;
using ground_test::make_game;

// Games made here and games resumed here start at the same tick, so a difference in the clock
// cannot show up as a difference in state.
constexpr std::uint32_t kNow = 50;

TransportState some_transport() {
    TransportState t;
    t.keys = {0x011B, 0x1C0D};
    t.mouse = {1, 20, 30};
    return t;
}

// A game standing at a quiet loop top, on an agent host that wants decisions.
GroundGame quiet_game() {
    // The event byte has to be set explicitly to its "none" value, and the loop marked as started,
    // or the top would not count as quiet. The pattern at 0x300 gives the last test bytes it can
    // change and put back.
    GroundGame game = make_game(kit::DsImage()
                                    .byte(anchors::kPendingEvent, anchors::kNoPendingEvent)
                                    .bytes(0x300, kit::pattern(32, 5))
                                    .image(),
                                kit::PartyBlockBuilder().block(), kNow);
    game.loop.initialized = true;
    game.loop.npc_deadline = 900;
    kit::FakeHost& host = host_of(game);
    host.agent = true;
    host.decisions = true;
    // Without a transport state the host would not be offered an anchor.
    host.transport = some_transport();
    return game;
}

std::unique_ptr<kit::FakeHost> agent_host() {
    auto host = std::make_unique<kit::FakeHost>();
    host->agent = true;
    host->decisions = true;
    return host;
}

// Gives the resumed game an empty set of files: what it needs has to come from the save itself.
engine::Result<GroundGame> resume(SaveState state, std::unique_ptr<kit::FakeHost> host) {
    return anchors::resume_exact(std::move(state), std::move(host),
                                 std::make_unique<engine::VirtualClock>(kNow),
                                 std::make_unique<kit::FakeFiles>());
}

// A helper that returns a value cannot use ASSERT, so a failed decoding is recorded and a blank
// state returned; the caller's checks then go on without reading a result that holds an error.
SaveState decoded(const Bytes& bytes) {
    auto state = save::decode(bytes);
    EXPECT_TRUE(state) << state.error();
    return state ? std::move(*state) : SaveState{};
}

TEST(Anchors, AQuietTopHandsTheHostAnAnchorOfItsLoopPoint) {
    GroundGame game = quiet_game();
    anchors::offer_loop_anchor(game, 3);
    EXPECT_EQ(game.resume_phase, 3);
    const kit::FakeHost& host = host_of(game);
    ASSERT_EQ(host.saves.size(), 1u);
    EXPECT_EQ(host.saves[0].first, "t.6923");

    const SaveState anchor = decoded(host.saves[0].second);
    EXPECT_EQ(anchor.mode, kSavedOnGround);
    EXPECT_EQ(anchor.label, "");
    EXPECT_EQ(anchor.loop_state, game.loop);
    ASSERT_TRUE(anchor.squad);  // present, and empty without a party-combat state
    EXPECT_FALSE(*anchor.squad);
    ASSERT_TRUE(anchor.play);
    EXPECT_EQ(anchor.play->loop_point, 3);
    // The loop top leaves the decision and the start tick at 0. Stamping writes them later, into
    // the encoded bytes.
    EXPECT_EQ(anchor.play->decision, 0u);
    EXPECT_EQ(anchor.play->start_tick, 0u);
    EXPECT_EQ(anchor.play->transport, some_transport());
    EXPECT_EQ(anchor.play->planes, game.screen.planes);
    EXPECT_FALSE(anchor.play->space);
    EXPECT_TRUE(anchor.play->host_state.empty());
    EXPECT_EQ(Bytes(anchor.ds), Bytes(game.memory.ds.begin(), game.memory.ds.end()));
}

// A fake host that notes whether each save came sealed.
class SealNotingHost : public kit::FakeHost {
public:
    // The base class gets a copy of the offer, so save can still be asked here whether it came
    // with its end record.
    void store_save(std::string_view tag, engine::OfferedSave save) override {
        FakeHost::store_save(tag, save);
        sealed.push_back(save.sealed());
    }
    std::vector<bool> sealed;
};

// The loop top leaves the end record to the host, and the completed image is, byte for byte,
// the capture encoded whole, over a plain state, a full one and a resumed one.
TEST(Anchors, TheLoopTopOffersTheAnchorFileWithItsEndRecordToBeSealed) {
    kit::TextLogOn log_on;
    // This transport also carries a frame, which the plain one lacks, so the comparison covers an
    // anchor with a picture in it.
    TransportState transport = some_transport();
    transport.frame = std::vector<std::uint32_t>(image::kFramePixels, 0x00445566);
    // An agent host in place of the game's own.
    auto noting = [&transport](GroundGame& game) {
        // Keeps a plain pointer to the new host before ownership passes to the game. It stays
        // valid for as long as the game keeps that host.
        auto host = std::make_unique<SealNotingHost>();
        host->agent = true;
        host->decisions = true;
        host->transport = transport;
        SealNotingHost* kept = host.get();
        game.host = std::move(host);
        return kept;
    };
    GroundGame plain = quiet_game();
    GroundGame full = quiet_game();
    host_of(full).transport = transport;
    full.screen.planes = kit::pattern(image::kPlanesBytes, 4);
    ASSERT_TRUE(engine::textlog::import_surface(full.screen, kit::full_text_surface(), {}));
    full.combat = kit::full_combat_state();
    full.last_key = 0x011B;
    state::poke_ds_byte(full, 0x4F00, 0x77);
    // A resumed game is compared too, because its state comes from decoding and not from the
    // fixture.
    auto resumed = resume(*anchors::capture_anchor(full, 0, 0), agent_host());
    ASSERT_TRUE(resumed) << resumed.error();

    GroundGame* games[] = {&plain, &full, &*resumed};
    for (GroundGame* game : games) {
        SealNotingHost* host = noting(*game);
        for (const std::uint8_t phase : {std::uint8_t{0}, std::uint8_t{4}}) {
            // Offering comes first because it sets the game's phase, which the capture below then
            // takes as its loop point. The other way round the two would differ in that field.
            anchors::offer_loop_anchor(*game, phase);
            auto anchor = anchors::capture_anchor(*game, 0, 0);
            ASSERT_TRUE(anchor) << anchor.error();
            ASSERT_FALSE(host->saves.empty());
            EXPECT_EQ(host->saves.back().second, save::encode(*anchor)) << int{phase};
            // The host was given bytes without their end record, although the image it stored,
            // compared above, is complete.
            EXPECT_FALSE(host->sealed.back());
        }
    }
}

TEST(Anchors, ANonQuietTopStoresNothingButStillTakesThePhase) {
    struct Case {
        const char* name;
        std::function<void(GroundGame&)> disturb;
    };
    // Each case disturbs one thing in an otherwise quiet game, so a condition dropped from the
    // test for quietness fails under its own name.
    const Case cases[] = {
        {"key waiting", [](GroundGame& g) { state::poke_ds_byte(g, state::kKeyByte, 0x1C); }},
        {"event pending", [](GroundGame& g) { state::poke_ds_byte(g, anchors::kPendingEvent, 2); }},
        {"mouse event waiting", [](GroundGame& g) { g.mouse_seen = true; }},
        {"loop not started", [](GroundGame& g) { g.loop.initialized = false; }},
        {"launch requested", [](GroundGame& g) { g.launch_requested = true; }},
        {"game ended", [](GroundGame& g) { g.game_ended = true; }},
        {"restore pending", [](GroundGame& g) { g.pending_restore = kit::machine_save(); }},
        {"start pending", [](GroundGame& g) { g.pending_start = Bytes(kPartyBlockBytes, 0); }},
        {"continuation calls", [](GroundGame& g) { g.continuation_enabled = true; }},
        {"fixed seed", [](GroundGame& g) { g.fixed_seed = 7; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroundGame game = quiet_game();
        c.disturb(game);
        anchors::offer_loop_anchor(game, 2);
        // The phase is taken even though nothing is stored. This differs from a host that takes no
        // anchors, where the phase stays at 0.
        EXPECT_EQ(game.resume_phase, 2);
        EXPECT_TRUE(host_of(game).saves.empty());
        auto anchor = anchors::capture_anchor(game, 0, 0);
        ASSERT_FALSE(anchor);
        EXPECT_EQ(anchor.error(), "play: not a quiescent ground loop top");
    }
}

TEST(Anchors, HostsThatDoNotTakeAnchorsAreNeverOfferedOne) {
    struct Case {
        const char* name;
        std::function<void(kit::FakeHost&)> host;
    };
    const Case cases[] = {
        {"window host (not agent-driven)", [](kit::FakeHost& h) { h.agent = false; }},
        {"no decision wanted", [](kit::FakeHost& h) { h.decisions = false; }},
        {"no transport state", [](kit::FakeHost& h) { h.transport.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroundGame game = quiet_game();
        c.host(host_of(game));
        // Phases up to 4 are offered, yet the phase stays 0 below: with such a host the call
        // returns before it touches the game.
        for (std::uint8_t phase = 0; phase < 5; ++phase) anchors::offer_loop_anchor(game, phase);
        EXPECT_EQ(game.resume_phase, 0);
        EXPECT_TRUE(host_of(game).saves.empty());
    }
}

TEST(Anchors, CaptureEncodeResumeCaptureGivesTheSameAnchor) {
    kit::TextLogOn log_on;
    GroundGame game = quiet_game();
    TransportState transport = some_transport();
    transport.frame = std::vector<std::uint32_t>(image::kFramePixels, 0x00112233);
    // One pixel differs from the rest, so a frame that comes back shifted or refilled with a
    // single colour does not pass for the original.
    transport.frame[7] = 0x00FFFFFF;
    host_of(game).transport = transport;
    game.screen.planes = kit::pattern(image::kPlanesBytes, 9);
    ASSERT_TRUE(engine::textlog::import_surface(game.screen, kit::full_text_surface(), {}));
    game.combat = kit::full_combat_state();
    game.last_key = 0x1C0D;
    // These fields get values of their own so that one left out of the save would show after
    // resuming.
    game.mouse = true;
    game.grenade_range = 1;
    game.npc_selective_autofire = 0;
    game.keep_party_bytes = 1;
    game.resume_phase = 4;

    auto first = anchors::capture_anchor(game, 7, 1234);
    ASSERT_TRUE(first) << first.error();
    // The text surface has to be present, or the round trip below would succeed without having
    // tested it.
    ASSERT_TRUE(first->play && first->play->surface);
    EXPECT_EQ(first->play->decision, 7u);
    EXPECT_EQ(first->play->start_tick, 1234u);
    const SaveState stored = decoded(save::encode(*first));
    EXPECT_EQ(stored, *first);

    auto resumed = resume(stored, agent_host());
    ASSERT_TRUE(resumed) << resumed.error();
    kit::FakeHost& host = host_of(*resumed);
    EXPECT_EQ(resumed->screen.planes, game.screen.planes);
    EXPECT_EQ(resumed->resume_phase, 4);
    // The mode follows from the save: with a combat state in it the game comes back in squad mode,
    // and without one, as in the next test, headless.
    EXPECT_EQ(resumed->mode, anchors::kModeSquad);
    EXPECT_EQ(resumed->combat, game.combat);
    EXPECT_EQ(resumed->last_key, 0x1C0D);
    EXPECT_TRUE(resumed->mouse);
    EXPECT_EQ(resumed->keep_party_bytes, 1);
    EXPECT_EQ(resumed->loop, game.loop);
    EXPECT_FALSE(resumed->pending_restore);
    // The transport is installed in one call, and the frame in it also has to be shown again.
    ASSERT_EQ(host.installed.size(), 1u);
    EXPECT_EQ(host.installed[0], transport);
    EXPECT_EQ(host.last_frame, transport.frame);

    // The fake host notes an installed transport but does not take it as its current one. Setting
    // it by hand lets the second capture read the same transport as the first.
    host.transport = host.installed[0];
    auto second = anchors::capture_anchor(*resumed, 7, 1234);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, stored);
}

TEST(Anchors, AGroundSaveResumesWithoutScreenOrTransport) {
    SaveState ground = kit::machine_save();
    ASSERT_TRUE(ground.loop_state);
    ground.loop_state->initialized = true;
    ASSERT_FALSE(ground.play);

    // A save can lack the squad part, or have one that holds no combat state. Both have to resume
    // without combat.
    for (const bool empty_squad : {false, true}) {
        SCOPED_TRACE(empty_squad ? "empty squad part" : "no squad part");
        SaveState state = ground;
        if (empty_squad) state.squad.emplace();
        auto resumed = resume(state, agent_host());
        ASSERT_TRUE(resumed) << resumed.error();
        EXPECT_EQ(Bytes(resumed->memory.ds.begin(), resumed->memory.ds.end()), ground.ds);
        EXPECT_EQ(resumed->loop, *ground.loop_state);
        // With no play part there are no planes to restore, so the screen starts blank, the phase
        // is 0 and no transport is installed.
        EXPECT_TRUE(std::ranges::all_of(resumed->screen.planes, [](auto b) { return b == 0; }));
        EXPECT_EQ(resumed->resume_phase, 0);
        EXPECT_FALSE(resumed->combat);
        EXPECT_EQ(resumed->mode, kModeHeadless);
        const kit::FakeHost& host = host_of(*resumed);
        EXPECT_TRUE(std::ranges::find(host.calls, "install_transport") == host.calls.end());
        EXPECT_TRUE(host.last_frame.empty());
    }
}

TEST(Anchors, ResumeRefusesWhatIsNotAGroundAnchor) {
    // The full save would resume once its loop counts as started, so each change below is the sole
    // reason for the refusal.
    SaveState ground = kit::full_save();
    ground.loop_state->initialized = true;
    struct Case {
        const char* name;
        std::function<void(SaveState&)> change;
    };
    const Case cases[] = {
        {"starport save", [](SaveState& s) { s.mode = kSavedInStarport; }},
        {"no loop state", [](SaveState& s) { s.loop_state.reset(); }},
        {"loop not started", [](SaveState& s) { s.loop_state->initialized = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveState state = ground;
        c.change(state);
        auto resumed = resume(std::move(state), agent_host());
        ASSERT_FALSE(resumed);
        EXPECT_EQ(resumed.error(),
                  "play: exact resume requires a ground anchor with initialized LOOP state");
    }
}

TEST(Anchors, ResumePassesOnScreenAndTransportFailures) {
    SaveState ground = kit::full_save();
    ground.loop_state->initialized = true;
    // An anchor taken at a ground loop top has no space part, so it goes; otherwise the failures
    // below might not come from the parts changed on purpose.
    ground.play->space.reset();

    kit::TextLogOn log_on;
    SaveState bad_surface = ground;
    bad_surface.play->surface->drawn[0].page = 16;
    auto resumed = resume(std::move(bad_surface), agent_host());
    ASSERT_FALSE(resumed);
    EXPECT_EQ(resumed.error(), "play: invalid text surface");

    auto refusing = agent_host();
    refusing->refuse_transport = true;
    resumed = resume(ground, std::move(refusing));
    ASSERT_FALSE(resumed);
    EXPECT_EQ(resumed.error(), "play: cannot install transport state in an active session");

    SaveState short_planes = ground;
    // The planes are cut to 100 bytes, too few for a full screen, and the size is refused instead
    // of being filled up.
    short_planes.play->planes.resize(100);
    resumed = resume(std::move(short_planes), agent_host());
    ASSERT_FALSE(resumed);
    EXPECT_EQ(resumed.error(), "play: invalid frame size");
}

TEST(Anchors, ReStampingChangesOnlyDecisionStartTickAndChecksum) {
    GroundGame game = quiet_game();
    auto anchor = anchors::capture_anchor(game, 0, 0);
    ASSERT_TRUE(anchor) << anchor.error();
    const Bytes before = save::encode(*anchor);

    // Both numbers are built from bytes that are not zero, while the anchor holds 0 in both
    // fields, so every byte of the two fields changes.
    auto stamped = anchors::decode_anchor(before, 0x0102030405060708, 0x0A0B0C0D);
    ASSERT_TRUE(stamped) << stamped.error();
    ASSERT_EQ(stamped->size(), before.size());
    // The differing bytes lie in one stretch of 12 (the u64 and u32) and the 8-byte checksum.
    const std::size_t body = before.size() - 8;
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < body; ++i)
        if (before[i] != (*stamped)[i]) changed.push_back(i);
    ASSERT_FALSE(changed.empty());
    // The fields are 8 and 4 bytes long and stand side by side, so the first and last changed
    // bytes are at most 11 apart. A change elsewhere in the body would widen the gap.
    EXPECT_LT(changed.back() - changed.front(), 12u);

    SaveState back = decoded(*stamped);
    ASSERT_TRUE(back.play);
    EXPECT_EQ(back.play->decision, 0x0102030405060708u);
    EXPECT_EQ(back.play->start_tick, 0x0A0B0C0Du);
    // With the two fields set back to 0 the whole state has to equal the original, which shows
    // that nothing else moved.
    back.play->decision = 0;
    back.play->start_tick = 0;
    EXPECT_EQ(back, *anchor);
}

TEST(Anchors, ReStampingRefusesSavesThatAreNotAnchors) {
    GroundGame game = quiet_game();
    const SaveState anchor = *anchors::capture_anchor(game, 0, 0);
    SaveState no_play = anchor;
    no_play.play.reset();
    SaveState no_squad = anchor;
    no_squad.squad.reset();
    const Bytes garbage = {'K', 'S', '1'};

    // The first two decode without trouble and are refused for the part they lack, each with its
    // own message. Bytes that do not decode pass on the decoder's error.
    EXPECT_EQ(anchors::decode_anchor(save::encode(no_play), 1, 2).error(),
              "play: anchor missing PLAY");
    EXPECT_EQ(anchors::decode_anchor(save::encode(no_squad), 1, 2).error(),
              "play: anchor missing SQD");
    EXPECT_EQ(anchors::decode_anchor(garbage, 1, 2).error(), save::decode(garbage).error());

    // The stamp in place leaves such bytes as they are and fails as re-encoding does; a body
    // without a play part is left as it is.
    Bytes cut = save::encode(anchor);
    // Cutting three bytes damages the 8-byte record at the end, so the body is whole but the image
    // no longer is.
    cut.resize(cut.size() - 3);
    for (const Bytes& bytes : {save::encode(no_play), save::encode(no_squad), garbage, cut}) {
        Bytes image = bytes;
        auto stamped = anchors::stamp_anchor(image, 1, 2);
        ASSERT_FALSE(stamped);
        EXPECT_EQ(stamped.error(), anchors::decode_anchor(bytes, 1, 2).error());
        // A failed stamp must not leave a half-written image, since the caller's bytes are the
        // ones being changed.
        EXPECT_EQ(image, bytes);
    }
    Bytes body = save::encode_body(no_play);
    const Bytes before = body;
    // This form returns nothing, so unchanged bytes are the sole sign that there was no play part
    // to stamp.
    anchors::stamp_body(body, 1, 2);
    EXPECT_EQ(body, before);
}

// The stamp in place gives decode_anchor's bytes: an image stamped anew (its checksum made
// again), one already stamped so (left as it is), and a body stamped before its seal.
TEST(Anchors, StampingInPlaceGivesTheReEncodedAnchor) {
    GroundGame game = quiet_game();
    auto anchor = anchors::capture_anchor(game, 0, 0);
    ASSERT_TRUE(anchor) << anchor.error();
    const Bytes plain = save::encode(*anchor);
    const Bytes expected = *anchors::decode_anchor(plain, 0x0102030405060708, 0x0A0B0C0D);

    Bytes image = plain;
    ASSERT_TRUE(anchors::stamp_anchor(image, 0x0102030405060708, 0x0A0B0C0D));
    EXPECT_EQ(image, expected);
    // Stamping the same numbers again has to be harmless; a checksum made over the wrong bytes
    // would show up here.
    ASSERT_TRUE(anchors::stamp_anchor(image, 0x0102030405060708, 0x0A0B0C0D));
    EXPECT_EQ(image, expected);

    Bytes body = save::encode_body(*anchor);
    // The body is stamped before it is sealed because the seal adds the checksum over it. A stamp
    // after sealing would need a new checksum, which is what stamp_anchor makes.
    anchors::stamp_body(body, 0x0102030405060708, 0x0A0B0C0D);
    save::seal(body);
    EXPECT_EQ(body, expected);
}

TEST(Anchors, ALaunchAnchorHoldsTheWaitingKeyAndPutsTheGameBack) {
    GroundGame game = quiet_game();
    // A waiting key, a pending event and a launch request would each stop an ordinary capture.
    // capture_for_launch allows these three, as a launch has them by nature.
    state::poke_ds_byte(game, state::kKeyByte, 0x1C);
    state::poke_ds_byte(game, anchors::kPendingEvent, 0x03);
    game.launch_requested = true;

    auto anchor = save::capture_for_launch(game);
    ASSERT_TRUE(anchor) << anchor.error();
    // The anchor holds the key and the event as they were, so a resumed game still finds them
    // waiting.
    EXPECT_EQ(anchor->ds[state::kKeyByte], 0x1C);
    EXPECT_EQ(anchor->ds[anchors::kPendingEvent], 0x03);
    ASSERT_TRUE(anchor->play);
    // The live game must show no trace of the capture either, or the launch would go on without
    // its key.
    EXPECT_EQ(game.memory.ds[state::kKeyByte], 0x1C);
    EXPECT_EQ(game.memory.ds[anchors::kPendingEvent], 0x03);
    EXPECT_TRUE(game.launch_requested);

    // Anything else that waits still makes the moment unfit, and the game is put back alike.
    game.mouse_seen = true;
    auto refused = save::capture_for_launch(game);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "play: not a quiescent ground loop top");
    EXPECT_EQ(game.memory.ds[state::kKeyByte], 0x1C);
    EXPECT_EQ(game.memory.ds[anchors::kPendingEvent], 0x03);
    EXPECT_TRUE(game.launch_requested);
}

}  // namespace

// A decision at a loop top encodes the save once: the state hash reads its image from the
// anchor's body. A state changed after the anchor is hashed afresh, and a hash taken from an
// anchor equals the one taken from the game's own encoding.
TEST(Anchors, ADecisionAtTheLoopTopEncodesTheSaveOnce) {
    GroundGame game = quiet_game();
    // Two reference hashes are taken before the counting starts: one of the untouched game and one
    // with a single byte changed. They have to differ, or the comparisons below would prove
    // nothing.
    const std::string fresh = prompts::ground_hash(game);
    state::poke_ds_byte(game, 0x300, 0x99);
    const std::string changed = prompts::ground_hash(game);
    EXPECT_NE(changed, fresh);
    state::poke_ds_byte(game, 0x300, kit::pattern(32, 5)[0]);

    // Counts from here, so the encodings made for the two reference hashes are left out.
    const std::uint64_t before = save::body_encodings();
    anchors::offer_loop_anchor(game, 4);
    game.resume_phase = 0;  // as the hash before the anchor saw it
    prompts::raise(game, prompts::new_prompt(engine::play::kList, "t", "1"));
    // The offer made this one encoding. The hash presented with the prompt added none and still
    // equals the one taken before there was an anchor.
    EXPECT_EQ(save::body_encodings() - before, 1u);
    ASSERT_EQ(host_of(game).presented.size(), 1u);
    EXPECT_EQ(host_of(game).presented[0].state_hash, fresh);

    // Changed after the anchor: not the anchor's image.
    anchors::offer_loop_anchor(game, 4);
    // The phase is put back to 0 here too, so the changed byte is the one difference from the
    // anchor that the hash has to notice.
    game.resume_phase = 0;
    state::poke_ds_byte(game, 0x300, 0x99);
    EXPECT_EQ(prompts::ground_hash(game), changed);
    // The first offer made one encoding, the second offer another, and the hash of the changed
    // state a third, because the anchor's body no longer fitted the game.
    EXPECT_EQ(save::body_encodings() - before, 3u);
}
