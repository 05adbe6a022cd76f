/*
 * Drives the play host from both of its sides: the game, which presents decisions and frames, asks
 * for keys, sends notices and offers saves, and the agent, whose answers and grants live in the
 * session. Input, pending decision, grant, journal and anchor are session state; messages,
 * unlocked journal entries, snapshot, identity and continuation sit in a shared view that is taken
 * for each access. Most tests set session or view members directly, call one host method and look
 * at what changed. The last two run a toy stage and a ground game through the host.
 */
#include "app/mcp/host/play_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/mcp/host/host_state.h"
#include "app/mcp/host/identity.h"
#include "engine/io/clock.h"
#include "engine/io/step.h"
#include "engine/play/answerer.h"
#include "ks1/ground/anchors.h"
#include "ks1/ground/prompts/raise.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/save/file.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/ground.h"
#include "tests/kit/play_stage.h"
#include "tests/kit/saves.h"

namespace {

using app::mcp::Identity;
using app::mcp::PlaySessionHost;
using app::mcp::SharedViewCell;
using engine::input::Idle;
using engine::input::Key;
using engine::input::KeyUp;
using engine::input::MouseEvent;
using engine::play::GrantState;
using engine::play::InputEvent;
using engine::play::PickId;
using engine::play::PlayError;
using engine::play::PlaySession;

using Q = std::deque<InputEvent>;

// Every host gets its own view and session, so table rows cannot influence each other. The flag
// decides whether ground saves may be kept as anchors.
PlaySessionHost new_host(bool keep_ground = true) {
    return PlaySessionHost(std::make_shared<SharedViewCell>(), keep_ground);
}

// True only when the call throws a PlayError holding the alternative V. A normal return or another
// alternative gives false, and exceptions of other types pass through to the test.
template <typename V>
bool unwinds_with(const std::function<void()>& f) {
    try {
        f();
    } catch (const PlayError& e) {
        return std::holds_alternative<V>(e.value());
    }
    return false;
}

// Its result is of no interest; the tests only need something to stand in the deferred queue.
engine::play::StageAction no_action() {
    return std::make_shared<const std::function<std::any()>>([] { return std::any(); });
}

TEST(PlayHost, InputPredicates) {
    struct Case {
        const char* name;
        std::function<void(PlaySession&)> set_up;
        bool wants_decision;
        bool key_available;
    };
    // The two answers are not opposites. A decision is wanted when nothing is under way, and
    // releases in the queue do not count as input. A key is available when one is queued, even
    // behind a release, or when a pending decision can supply one. A deferred action or a running
    // grant makes both false.
    const std::vector<Case> cases = {
        {"nothing under way", [](PlaySession&) {}, true, false},
        {"a key queued", [](PlaySession& s) { s.native_input = {Key{'a'}}; }, false, true},
        {"only releases queued",
         [](PlaySession& s) {
             s.native_input = {KeyUp{1}, KeyUp{2}};
         },
         true, false},
        {"a release before a key",
         [](PlaySession& s) {
             s.native_input = {KeyUp{1}, Key{2}};
         },
         false, true},
        {"a decision pending",
         [](PlaySession& s) { engine::play::register_decision(s, kit::ground_decision()); }, false,
         true},
        {"a deferred action", [](PlaySession& s) { s.deferred.push_back(no_action()); }, false,
         false},
        {"a key held with keys queued",
         [](PlaySession& s) {
             // The queued key would count by itself; the held key of the grant hides it.
             s.grant.state = GrantState::KeyHeld;
             s.native_input = {Key{'a'}};
         },
         false, false},
        {"a wait running, decision pending",
         [](PlaySession& s) {
             // Without the wait this is the pending row above, where a key is available.
             engine::play::register_decision(s, kit::ground_decision());
             s.grant.state = GrantState::Waiting;
         },
         false, false},
    };
    for (const Case& c : cases) {
        PlaySessionHost host = new_host();
        c.set_up(host.session);
        EXPECT_EQ(host.wants_decision(), c.wants_decision) << c.name;
        EXPECT_EQ(host.key_available(), c.key_available) << c.name;
        // These answers are the same in every state of the table.
        EXPECT_TRUE(host.agent_driven());
        EXPECT_FALSE(host.observes_state() || host.stop_requested() || host.more_input());
    }
}

TEST(PlayHost, ReleaseKeyLetsAHeldKeyGoOnce) {
    PlaySessionHost host = new_host();
    PlaySession& s = host.session;
    engine::play::register_decision(s, kit::ground_decision());
    // The answer asks for four steps north, which starts a grant that the host then plays out
    // through its events.
    ASSERT_TRUE(engine::answerer::choose(s, {"d:1", PickId{"move:north:4"}}));
    engine::VirtualClock clock;
    // The first event is the key itself. The second is idle because the key is now held, and that
    // is the state release_key acts on.
    EXPECT_EQ(host.poll_event(clock), InputEvent{Key{0x148}});
    EXPECT_EQ(host.poll_event(clock), InputEvent{Idle{}});
    ASSERT_EQ(s.grant.state, GrantState::KeyHeld);
    s.journal.back().used = 99;  // stale: the release copies the grant's counters

    // The second call must do nothing: the queue below holds exactly one release.
    host.release_key();
    host.release_key();
    EXPECT_EQ(s.grant.state, GrantState::None);
    EXPECT_EQ(s.native_input, (Q{KeyUp{0x148}}));
    const auto& last = s.journal.back();
    // Four steps requested and one used leave three. The stale 99 is overwritten with the grant's
    // count.
    EXPECT_EQ(std::tie(last.requested, last.used, last.remaining), std::make_tuple(4u, 1u, 3u));

    // No journal entry to stamp: the key is still released.
    PlaySessionHost bare = new_host();
    // The last value is the key, and it is the one whose release gets queued.
    bare.session.grant = {7, 2, 5, GrantState::KeyHeld, 0x150};
    bare.release_key();
    EXPECT_EQ(bare.session.native_input, (Q{KeyUp{0x150}}));
    EXPECT_FALSE(bare.session.grant.runs());

    // A wait owes no release.
    PlaySessionHost waiting = new_host();
    waiting.session.grant = {7, 2, 5, GrantState::Waiting, 0};
    waiting.release_key();
    EXPECT_TRUE(waiting.session.native_input.empty());
    EXPECT_EQ(waiting.session.grant.state, GrantState::Waiting);
}

// A ground save whose party block sits at 9000:0010, with the given identity bytes.
ks1::SaveState save_with(Identity id, bool with_play = true) {
    ks1::SaveState s = with_play ? kit::full_save() : kit::machine_save();
    // The pointer is stored low byte first, offset before segment: 10 00 00 90 reads as 9000:0010.
    s.ds[ks1::kPartyPointer] = 0x10;
    s.ds[ks1::kPartyPointer + 1] = 0x00;
    s.ds[ks1::kPartyPointer + 2] = 0x00;
    s.ds[ks1::kPartyPointer + 3] = 0x90;
    // The segment must be long enough for the whole party block behind its offset, or the two
    // writes below would fall outside it.
    s.segments[0x9000].resize(0x10 + ks1::kPartyBlockBytes);
    // Identity bytes 0 and 1 are system and planet, at offsets 6 and 7 of the party block. The
    // third, the level, lies in the data segment instead.
    s.segments[0x9000][0x10 + 6] = id[0];
    s.segments[0x9000][0x10 + 7] = id[1];
    s.ds[232] = id[2];
    return s;
}

TEST(PlayHost, IdentityOfASave) {
    EXPECT_EQ(app::mcp::identity_of(save_with({3, 4, 0x21})), (Identity{3, 4, 0x21}));
    const engine::Bytes bytes = ks1::save::encode(save_with({3, 4, 0x21}));
    EXPECT_TRUE(app::mcp::boot::save_matches(bytes, Identity{3, 4, 0x21}));
    // Without an identity nothing matches, not even a save that decodes. Bytes that do not decode
    // match nothing either, and are no error.
    EXPECT_FALSE(app::mcp::boot::save_matches(bytes, std::nullopt));
    EXPECT_FALSE(app::mcp::boot::save_matches(engine::Bytes{1, 2, 3}, Identity{3, 4, 0x21}));
}

TEST(PlayHost, StoreSaveKeepsOnlyWhatItMay) {
    const Identity id{3, 4, 0x21};
    // The same image is offered under both tags, so the tag and not the contents decides which
    // rule applies.
    const engine::Bytes ground = ks1::save::encode(save_with(id));
    struct Case {
        const char* name;
        std::string tag;
        engine::Bytes bytes;
        bool keep_ground;
        std::optional<Identity> identity;
        bool pending;
        bool kept;
    };
    // The space tag is kept whatever the identity says, provided that the bytes decode. Any other
    // tag used here needs the ground flag and an identity equal in all three bytes; the rows
    // change one byte at a time. "S.4FCB" differs from the space tag in case only and is refused.
    // A pending decision refuses even the space tag.
    const std::vector<Case> cases = {
        {"space save, no identity", "s.4FCB", ground, false, std::nullopt, false, true},
        {"space save, other identity", "s.4FCB", ground, true, Identity{9, 9, 9}, false, true},
        {"ground save, no identity", "t.6923", ground, true, std::nullopt, false, false},
        {"ground save, its identity", "t.6923", ground, true, id, false, true},
        {"ground saves not wanted", "t.6923", ground, false, id, false, false},
        {"other system", "t.6923", ground, true, Identity{2, 4, 0x21}, false, false},
        {"other planet", "t.6923", ground, true, Identity{3, 5, 0x21}, false, false},
        {"other level", "t.6923", ground, true, Identity{3, 4, 0x22}, false, false},
        {"a tag near the space one", "S.4FCB", ground, true, std::nullopt, false, false},
        {"undecodable space save", "s.4FCB", engine::Bytes(40, 7), true, std::nullopt, false,
         false},
        {"a decision pending", "s.4FCB", ground, true, id, true, false},
    };
    for (const Case& c : cases) {
        PlaySessionHost host = new_host(c.keep_ground);
        // The view is handed back at the end of this statement, before the host needs it for the
        // offer.
        host.view->take()->identity = c.identity;
        if (c.pending) engine::play::register_decision(host.session, kit::ground_decision());
        host.store_save(c.tag, c.bytes);
        EXPECT_EQ(host.session.anchor.has_value(), c.kept) << c.name;
        if (host.session.anchor) {
            EXPECT_EQ(host.session.anchor->site, c.tag) << c.name;
        }
    }
}

TEST(PlayHost, StoreSaveWritesTheHostContinuationIntoThePlaySection) {
    PlaySessionHost host = new_host();
    {
        // The enclosing block ends the hold on the view before the save is offered.
        auto view = host.view->take();
        view->messages = {"You found a key.", "Line\nbreak"};
        view->journal.unlocked = {"J1"};
        // Just the four scenario members; the host adds story and messages when it builds the
        // document expected below.
        view->continuation = R"({"pending_srand":{"ks1":5},"npc_sheets":{},"encounter_defs":[],)"
                             R"("pending_space":{}})";
    }
    ks1::SaveState offered = save_with({3, 4, 0x21});
    // Old bytes in the offer must be replaced, not extended.
    offered.play->host_state = {'o', 'l', 'd'};
    host.store_save("s.4FCB", ks1::save::encode(offered));
    ASSERT_TRUE(host.session.anchor);
    auto kept = ks1::save::decode(host.session.anchor->image.complete());
    ASSERT_TRUE(kept) << kept.error();
    ASSERT_TRUE(kept->play);
    const std::string text(kept->play->host_state.begin(), kept->play->host_state.end());
    EXPECT_EQ(
        text,
        R"({"pending_srand":{"ks1":5},"npc_sheets":{},"encounter_defs":[],"pending_space":{},)"
        R"("story":{"unlocked":["J1"],"notes":[],"previous":null,"loaded":false},)"
        R"("messages":["You found a key.","Line\nbreak"]})");
    // Everything else is the offered save.
    kept->play->host_state = offered.play->host_state;
    // With the old bytes put back, comparing the whole save proves that only the host's part was
    // changed.
    EXPECT_EQ(*kept, offered);
    // No decision has been presented in this session yet, so the anchor is stamped with zero for
    // both counters.
    EXPECT_EQ(host.session.anchor->sequence, 0u);
    EXPECT_EQ(host.session.anchor->journal_len, 0u);

    // A save without play section is only decoded and encoded again.
    const ks1::SaveState bare = save_with({3, 4, 0x21}, false);
    // This offer replaces the anchor kept above. There is no play section to write into, so the
    // view's messages and journal leave no trace in the bytes.
    host.store_save("s.4FCB", ks1::save::encode(bare));
    EXPECT_EQ(host.session.anchor->image.complete(), ks1::save::encode(bare));
}

// The loop top offers its anchor without the end record; the kept anchor completes to the
// bytes that a sealed offer of the same save leaves, with and without a play section.
TEST(PlayHost, AnUnsealedOfferIsKeptAsTheSealedOne) {
    const Identity id{3, 4, 0x21};
    for (const bool with_play : {true, false}) {
        const ks1::SaveState state = save_with(id, with_play);
        // The body lacks the end record; the seal function handed over with it below supplies that
        // later.
        const engine::Bytes body = ks1::save::encode_body(state);
        engine::Bytes kept[2];
        // The loop variable doubles as the index: slot 0 holds the anchor from the unsealed offer,
        // slot 1 the one from the sealed offer.
        for (int sealed = 0; sealed < 2; ++sealed) {
            PlaySessionHost host = new_host();
            host.view->take()->identity = id;
            host.view->take()->messages = {"A note."};
            if (sealed) {
                host.store_save("t.6923", ks1::save::encode(state));
            } else {
                host.store_save("t.6923", engine::OfferedSave(body, &ks1::save::seal));
            }
            ASSERT_TRUE(host.session.anchor) << with_play;
            kept[sealed] = host.session.anchor->image.complete();
        }
        EXPECT_EQ(kept[0], kept[1]) << with_play;
        // Equality alone could hide two equally broken images, so one of them must also decode.
        ASSERT_TRUE(ks1::save::decode(kept[0])) << with_play;
        if (!with_play) {
            // The view's note has nowhere to go without a play section, so the bytes are those of
            // the plain save.
            EXPECT_EQ(kept[0], ks1::save::encode(state));
        }
    }
}

// A loop-top anchor asks for the host's continuation while it is taken and is kept as offered:
// the bytes are those that decoding the offer, giving it the continuation and encoding it
// again made. A host that keeps no ground saves gives none.
TEST(PlayHost, ALoopTopAnchorCarriesTheContinuationItAskedFor) {
    const Identity id{3, 4, 0x21};
    for (const bool keep_ground : {true, false}) {
        PlaySessionHost host = new_host(keep_ground);
        host.view->take()->identity = id;
        host.view->take()->messages = {"A note."};
        ks1::anchors::AnchorRecordQuery query;
        // The query goes in by reference and the host fills its record before notify returns.
        host.notify(engine::AnyRef(query));
        // Must come from the same view contents as the record, so nothing may change the view
        // between the two calls. The hold on the view lasts to the end of this statement, which
        // covers the use of the reference.
        const std::string continuation = app::mcp::host_continuation(*host.view->take());
        EXPECT_EQ(query.record, keep_ground
                                    ? engine::Bytes(continuation.begin(), continuation.end())
                                    : engine::Bytes{})
            << keep_ground;
        ks1::SaveState state = save_with(id);
        // The record goes in before encoding, so the offer already carries the continuation. With
        // ground saves off it is empty.
        state.play->host_state = query.record;
        const engine::Bytes body = ks1::save::encode_body(state);
        host.store_save(ks1::anchors::kAnchorTag, engine::OfferedSave(body, &ks1::save::seal));
        ASSERT_EQ(host.session.anchor.has_value(), keep_ground);
        if (!keep_ground) continue;
        // The expected bytes come from the long way round: a fresh save given the continuation and
        // encoded as a whole.
        ks1::SaveState given = save_with(id);
        given.play->host_state.assign(continuation.begin(), continuation.end());
        EXPECT_EQ(host.session.anchor->image.complete(), ks1::save::encode(given));
    }
}

TEST(PlayHost, StoreSaveStopsOnABrokenContinuation) {
    PlaySessionHost host = new_host();
    // An opening brace alone is no document, so joining story and messages to it has to fail.
    host.view->take()->continuation = "{";
    EXPECT_THROW(
        {
            try {
                host.store_save("s.4FCB", ks1::save::encode(kit::full_save()));
            } catch (const engine::Panic& e) {
                EXPECT_STREQ(e.what(), "serialized scenario continuation");
                // The outer check sees only the type, so the text is compared here and the panic
                // thrown on for it.
                throw;
            }
        },
        engine::Panic);
    // The failure comes before an anchor is stored, and unwinding gives the view back. A view
    // still held would block later use of the host.
    EXPECT_FALSE(host.session.anchor);
    EXPECT_FALSE(host.view->taken());
}

// Length of the party bytes in the snapshots below; it has to reach past index 193, which the J9
// setup writes.
constexpr std::size_t kPartyBytes = 3974;

TEST(PlayHost, NotifyKeepsTheLastMessagesAndTheLatestSnapshot) {
    PlaySessionHost host = new_host();
    for (int i = 0; i < 600; ++i) {
        engine::TextNote note{"m" + std::to_string(i)};
        host.notify(engine::AnyRef(note));
    }
    {
        auto view = host.view->take();
        // Of 600 notes the oldest 100 are dropped, which leaves m100 to m599.
        ASSERT_EQ(view->messages.size(), 500u);
        EXPECT_EQ(view->messages.front(), "m100");
        EXPECT_EQ(view->messages.back(), "m599");
    }

    // Space, system 5, moved with the pursuer on and the timer out: J9.
    ks1::prompts::DecisionSnapshot snapshot;
    snapshot.scene = ks1::scene::Scene(ks1::scene::ScreenKind::Space);
    snapshot.scene.party.assign(kPartyBytes, 0);
    snapshot.scene.party[0] = 1;
    snapshot.scene.party[6] = 5;
    snapshot.scene.party[193] = 0x40;
    snapshot.scene.countdown = 0;
    snapshot.scene.talk_npc = 0x130;
    snapshot.clock = 77;
    snapshot.encounter = "e1";
    snapshot.npc_hits = {{3, 12}, {4, std::nullopt}};
    // Copied before sending, because the host may move the contents out of the object it is given.
    // Later checks must compare with this copy and not with the original.
    const ks1::prompts::DecisionSnapshot sent = snapshot;
    host.notify(engine::AnyRef(snapshot));  // taken over
    {
        auto view = host.view->take();
        // The journal is brought up to date from the snapshot as it arrives, and only the entry
        // whose conditions are set up above may unlock.
        EXPECT_EQ(view->journal.unlocked, (std::set<std::string>{"J9"}));
        ASSERT_TRUE(view->snapshot);
        EXPECT_EQ(view->snapshot->clock, 77u);
        EXPECT_EQ(view->snapshot->encounter, "e1");
        EXPECT_EQ(view->snapshot->npc_hits, sent.npc_hits);
        EXPECT_EQ(view->snapshot->scene.party, sent.scene.party);
        // Compares the maps themselves and not the pointers to them, which need not be equal.
        EXPECT_EQ(*view->snapshot->scene.map, *sent.scene.map);
    }

    // What the stage does with its snapshot afterwards does not reach the view.
    snapshot.scene.party.assign(kPartyBytes, 1);
    // Byte 6 was just overwritten with 1 on the sender's side; the view must still show the 5 that
    // was sent.
    EXPECT_EQ(host.view->take()->snapshot->scene.party[6], 5);

    // Notices of other types change nothing.
    ks1::prompts::StateProbe probe{"s:1", std::nullopt, std::nullopt, 0};
    // A notice is recognised by its type, so a plain string is not taken for a text note.
    std::string text = "not a note";
    host.notify(engine::AnyRef(probe));
    host.notify(engine::AnyRef(text));
    {
        auto view = host.view->take();
        EXPECT_EQ(view->messages.size(), 500u);
        EXPECT_EQ(view->messages.back(), "m599");
        EXPECT_EQ(view->snapshot->clock, 77u);
    }

    // The next snapshot replaces the last one.
    ks1::prompts::DecisionSnapshot later;
    later.clock = 78;
    host.notify(engine::AnyRef(later));
    auto view = host.view->take();
    EXPECT_EQ(view->snapshot->clock, 78u);
    // The snapshot is replaced as a whole and not merged: the encounter and hits of the earlier
    // one must be gone.
    EXPECT_FALSE(view->snapshot->encounter);
    EXPECT_TRUE(view->snapshot->npc_hits.empty());
}

TEST(PlayHost, PresentDecisionTellsTheObserverOfCountedDecisionsOnly) {
    PlaySessionHost host = new_host();
    int told = 0;
    // The id shows that the decision is already registered when the observer runs.
    host.observer = [&](PlaySession& s) {
        ++told;
        EXPECT_EQ(s.pending()->id, "d:1");
    };
    // With a key still queued the decision is not counted: the sequence stays at 0 and the
    // observer hears nothing. It uses up no number either, since the next one presented is still
    // d:1.
    host.session.native_input = {Key{'x'}};
    host.present_decision(kit::ground_decision());
    EXPECT_EQ(host.session.sequence, 0u);
    EXPECT_EQ(told, 0);
    host.session.native_input.clear();
    host.present_decision(kit::ground_decision());
    EXPECT_EQ(told, 1);

    // Having no observer is allowed, and the decision is counted all the same.
    PlaySessionHost plain = new_host();
    plain.present_decision(kit::ground_decision());
    EXPECT_EQ(plain.session.sequence, 1u);

    // The observer may unwind the game.
    PlaySessionHost watched = new_host();
    watched.observer = [](PlaySession&) {
        // The error thrown inside the observer has to leave present_decision unchanged, so that
        // the observer can end the game's run.
        engine::play::resume_panic(PlayError(engine::play::InvalidChoice{"kind"}));
    };
    EXPECT_TRUE(unwinds_with<engine::play::InvalidChoice>(
        [&] { watched.present_decision(kit::ground_decision()); }));
}

TEST(PlayHost, ReadKey) {
    PlaySessionHost host = new_host();
    // Releases, mouse events and idles ahead of the first key are taken off the queue and dropped.
    // Reading stops at 'k' and leaves 'l' for the next call.
    host.session.native_input = {KeyUp{1}, MouseEvent{1, 2, 3}, Idle{}, Key{'k'}, Key{'l'}};
    EXPECT_EQ(host.read_key(), 'k');
    EXPECT_EQ(host.session.native_input, (Q{Key{'l'}}));

    // Before any decision, with nothing queued.
    PlaySessionHost fresh = new_host();
    // Having no decision at all is a different error from having one without an answer, which is
    // checked at the end.
    EXPECT_TRUE(unwinds_with<engine::play::MissingDecision>([&] { fresh.read_key(); }));

    // A registered decision is answered by the session to get a key.
    PlaySessionHost answered = new_host();
    answered.present_decision(kit::ground_decision());
    // The answer names the id of the pending decision; picking cmd:b then yields the key 'b'.
    answered.session.queued_answers.push_back({"d:1", PickId{"cmd:b"}});
    EXPECT_EQ(answered.read_key(), 'b');

    // Nothing to answer it with: the session's own unwinding.
    PlaySessionHost waiting = new_host();
    waiting.present_decision(kit::ground_decision());
    EXPECT_TRUE(unwinds_with<engine::play::AwaitingDecision>([&] { waiting.read_key(); }));
}

TEST(PlayHost, PresentKeepsExactlyTheLastFrame) {
    PlaySessionHost host = new_host();
    const std::vector<std::uint32_t> first(64000, 0x00112233);
    const std::vector<std::uint32_t> second = {1, 2, 3};
    host.present(first);
    host.present(second);
    // The second frame is far shorter than the first, so a leftover of the 64000 pixels would show
    // in the size.
    EXPECT_EQ(host.session.frame, second);

    host.set_pointer(160, 99);
    EXPECT_EQ(host.pointer(), (engine::PointerState{0, 160, 99}));
}

// The toy stage runs on the play host as on the kit's session host.
TEST(PlayHost, RunsAToyStageFromAnswers) {
    PlaySessionHost host = new_host();
    engine::VirtualClock clock;
    kit::ToyStage stage(host, clock);
    // All answers are queued up front and matched by id, so they must follow the order in which
    // the stage raises its decisions.
    host.session.queued_answers = {
        {"d:1", PickId{"cmd:a"}}, {"d:2", PickId{"move:south:2"}}, {"d:3", PickId{"cmd:b"}}};
    stage.run(3);
    // The move of two steps still shows up as a single key, so three decisions give three keys and
    // three journal entries.
    EXPECT_EQ(stage.keys, (std::vector<std::uint16_t>{'a', 0x150, 'b'}));
    EXPECT_EQ(host.session.journal.size(), 3u);
}

// A ground game on the host: its message-box notes and decision snapshots reach the view.
TEST(PlayHost, AGroundGameReportsThroughTheHost) {
    // The test keeps its own share of the view, so it can look at it after the host has gone into
    // the game.
    auto cell = std::make_shared<SharedViewCell>();
    auto owned = std::make_unique<PlaySessionHost>(cell, true);
    // Taken before ownership moves to the game. The host object itself stays where it is, so the
    // reference holds as long as the game lives.
    PlaySessionHost& host = *owned;
    ks1::GroundGame game = ks1::state::new_game(
        kit::DsImage().image(), kit::PartyBlockBuilder().block(), std::move(owned),
        std::make_unique<engine::VirtualClock>(0), std::make_unique<kit::FakeFiles>());
    ks1::state::record_note(game, "The door is locked.");
    ks1::prompts::raise(game, ks1::prompts::new_prompt(engine::play::kMenu, "t", "DE5E"));
    auto view = cell->take();
    EXPECT_EQ(view->messages, std::deque<std::string>{"The door is locked."});
    EXPECT_TRUE(view->snapshot);
    // The pointer is null when no decision is pending, so this must stop the test before the next
    // line reads through it.
    ASSERT_NE(host.session.pending(), nullptr);
    EXPECT_EQ(host.session.pending()->id, "d:1");
}

}  // namespace
