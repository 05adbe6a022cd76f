/*
 * Drives a play session through its whole cycle, from a raised decision to answer, input and
 * journal, and then through snapshot and replay. Registering a decision gives it an id and a hash;
 * an answer from the queue, the hook or choose becomes native input, a running grant or a deferred
 * action, which polling or pump then uses up. The early tests work on a bare PlaySession, the
 * later ones on a toy stage that raises decisions itself. State lives in the session, so the order
 * of register, answer and poll matters throughout. Failures that end a run arrive as a thrown
 * PlayError, others as a returned error.
 */
#include "engine/play/session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

#include "engine/play/answerer.h"
#include "engine/play/replay.h"
#include "tests/kit/play_stage.h"

namespace {

using namespace engine::play;
using engine::answerer::choose;
using engine::input::Idle;
using engine::input::Key;
using engine::input::KeyUp;
using engine::input::MouseEvent;
using Q = std::deque<InputEvent>;

// The hash set here stands for the game's state before registration. register_decision mixes it
// into the decision hash and stores that result in the same field, so the value differs before and
// after.
Decision raised(Decision d, std::string hash = "s:0000000000000001") {
    d.state_hash = std::move(hash);
    return d;
}

Decision yes_menu() {
    return kit::key_decision(kMenu, {{"yes", 'y'}});
}

// Polls the session `n` times on a counting clock.
std::vector<InputEvent> poll(PlaySession& s, int n, std::uint32_t& ticks) {
    // The callback counts a tick only when the session calls it, so ticks may rise by less than n:
    // a move of 2 takes four polls but two ticks.
    std::vector<InputEvent> out;
    for (int i = 0; i < n; ++i) out.push_back(next_native_input(s, [&] { ++ticks; }));
    return out;
}

// True only if a PlayError holding V is thrown. No throw and a PlayError with another content both
// give false; an exception of another type passes through to the test.
template <typename V>
bool unwinds_with(const std::function<void()>& f) {
    try {
        f();
    } catch (const PlayError& e) {
        return std::holds_alternative<V>(e.value());
    }
    return false;
}

// FNV-1a 64 written out here, apart from the engine's, over the byte sequence of a decision
// hash: the version as 4 bytes, numbers as 8 little-endian bytes, texts as their 8-byte length
// and their bytes.
class HashModel {
public:
    HashModel& number(std::uint64_t v, int width = 8) {
        // Lowest byte first, so number(5, 4) feeds 05 00 00 00. Shifting the value, and not
        // copying its memory, makes the result the same on any byte order.
        for (int i = 0; i < width; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // The length in front keeps neighbouring texts apart: "ab" then "c" must not feed the same
    // bytes as "a" then "bc".
    HashModel& text(std::string_view t) {
        number(t.size());
        for (char c : t) byte(static_cast<std::uint8_t>(c));
        return *this;
    }
    // The text needs 19 bytes: two for "s:", sixteen digits padded with zeros, and the terminator.
    std::string hex() const {
        char out[24];
        std::snprintf(out, sizeof out, "s:%016llx", static_cast<unsigned long long>(h_));
        return out;
    }

private:
    // The xor comes before the multiplication; swapped, this would be plain FNV-1 with other
    // results. The product wraps at 64 bits, which unsigned arithmetic defines.
    void byte(std::uint8_t b) { h_ = (h_ ^ b) * 0x100000001b3ULL; }
    std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

TEST(DecisionHash, FrozenAndPositional) {
    // The first decision of a fresh session: the yes menu with its game state hash, nothing
    // pending, no queued input. The texts are the frozen forms of each hashed part.
    const std::string golden = HashModel()
                                   .number(5, 4)
                                   .text("s:0000000000000001")
                                   .number(1)
                                   .number(0)
                                   .text("menu")
                                   .text(R"(Context { program: "t", routine: "6923", table: None, )"
                                         R"(who: None, depth: 0 })")
                                   .text(R"(Some("yes"))")
                                   .text("None")
                                   .text("[]")
                                   .text("None")
                                   .text("None")
                                   .text("None")
                                   .hex();
    // Pins the model itself, so a change made alike in the model and in the engine would still be
    // noticed.
    EXPECT_EQ(golden, "s:d603c5c1625a4ed0");

    PlaySession a;
    ASSERT_TRUE(register_decision(a, raised(yes_menu())));
    EXPECT_EQ(a.decisions[0].state_hash, golden);
    EXPECT_EQ(a.decisions[0].id, "d:1");

    PlaySession b, c;
    // A waiting key release does not block registration, unlike a key press, but it is part of the
    // hash. That is why c must differ from a while b equals it.
    c.native_input.push_back(KeyUp{13});
    ASSERT_TRUE(register_decision(b, raised(yes_menu())));
    ASSERT_TRUE(register_decision(c, raised(yes_menu())));
    EXPECT_EQ(b.decisions[0].state_hash, a.decisions[0].state_hash);
    EXPECT_NE(c.decisions[0].state_hash, a.decisions[0].state_hash);
    // Title, labels and boxes are not hashed; the game's state hash is.
    Decision relabelled = yes_menu();
    relabelled.title = "Other";
    relabelled.options[0].label = "Sure";
    // Computed on an empty session with the number given as 1, this must match what registration
    // stored. The hash thus depends on the session's contents and the number, not on having gone
    // through register_decision.
    EXPECT_EQ(decision_hash(PlaySession{}, raised(relabelled), 1), a.decisions[0].state_hash);
    EXPECT_NE(decision_hash(PlaySession{}, raised(yes_menu(), "s:0000000000000002"), 1),
              a.decisions[0].state_hash);
}

TEST(Register, NotReadyWhileInputIsPending) {
    PlaySession s;
    // A queued key press means that the game has not yet taken the last answer's input.
    // Registration then returns false and uses up no number, so the caller can try again later.
    s.native_input.push_back(Key{1});
    EXPECT_FALSE(register_decision(s, raised(yes_menu())));
    s.native_input.clear();
    // A deferred action blocks registration in the same way, even with the input queue empty.
    s.deferred.push_back(std::make_shared<const std::function<std::any()>>([] { return 0; }));
    EXPECT_FALSE(register_decision(s, raised(yes_menu())));
    EXPECT_EQ(s.sequence, 0u);

    PlaySession full;
    // This is 2^64 - 2. The next number would be the largest 64-bit value, which is refused, so
    // registration unwinds here instead of returning false.
    full.sequence = 18446744073709551614ULL;
    EXPECT_TRUE(unwinds_with<SequenceExhausted>([&] { register_decision(full, yes_menu()); }));
}

TEST(Grants, WaitLetsItsTicksPassOnePerPoll) {
    PlaySession s;
    register_decision(s, raised(kit::ground_decision()));
    // The answer only sits in the queue at this point; the first poll picks it up and starts the
    // grant.
    s.queued_answers.push_back({"d:1", PickId{"wait:3"}});
    std::uint32_t ticks = 0;
    auto got = poll(s, 3, ticks);
    EXPECT_EQ(got, (std::vector<InputEvent>{Idle{}, Idle{}, Idle{}}));
    EXPECT_EQ(ticks, 3u);
    EXPECT_FALSE(s.grant.runs());
    // With the grant used up and nothing pending, a poll still yields Idle and a tick, but this
    // tick is not charged to the wait: the entry below stays at 3 used.
    EXPECT_EQ(poll(s, 1, ticks)[0], InputEvent{Idle{}});
    EXPECT_EQ(ticks, 4u);
    const JournalEntry& e = s.journal.back();
    EXPECT_EQ(std::tie(e.requested, e.used, e.remaining), std::make_tuple(3u, 3u, 0u));
    EXPECT_FALSE(e.label_hash);
}

TEST(Grants, MoveHoldsItsKeyThenReleasesIt) {
    PlaySession s;
    register_decision(s, raised(kit::ground_decision()));
    ASSERT_TRUE(choose(s, {"d:1", PickId{"move:north:2"}}));
    std::uint32_t ticks = 0;
    // The press and the release each take a poll without a tick. Only the two Idle polls between
    // them count against the move, so four polls give two ticks.
    EXPECT_EQ(poll(s, 4, ticks),
              (std::vector<InputEvent>{Key{0x148}, Idle{}, Idle{}, KeyUp{0x148}}));
    EXPECT_EQ(ticks, 2u);
}

TEST(Grants, AnotherDecisionEndsARunningWait) {
    PlaySession s;
    register_decision(s, raised(kit::ground_decision()));
    ASSERT_TRUE(choose(s, {"d:1", PickId{"move:south:5"}}));
    std::uint32_t ticks = 0;
    poll(s, 3, ticks);  // Key, then two ticks
    // While the move runs, another ground decision is turned away and the grant goes on. A
    // decision of a different kind, the menu below, is accepted and cuts the grant short.
    EXPECT_FALSE(register_decision(s, raised(kit::ground_decision())));
    ASSERT_TRUE(register_decision(s, raised(yes_menu())));
    const JournalEntry& e = s.journal.back();
    // Of the 5 ticks asked for, 2 had passed, so 3 remain. The used and remaining counts must add
    // up to the requested one even when the move is cut off.
    EXPECT_EQ(std::tie(e.requested, e.used, e.remaining), std::make_tuple(5u, 2u, 3u));
    // The interrupted entry is closed by the hash of the decision that interrupted it, which keeps
    // the journal's chain of before and after unbroken.
    EXPECT_EQ(e.after, s.decisions.back().state_hash);
    EXPECT_FALSE(s.grant.runs());
    // The south key is still down when the grant ends, so its release is queued; without it the
    // game would go on seeing the key as held.
    EXPECT_EQ(s.native_input, (Q{KeyUp{0x150}}));
}

TEST(Pump, RefillsFromTheAnswerOfACombatTurn) {
    PlaySession s;
    // With nothing deferred and no decision pending, pump returns an empty std::any rather than
    // unwinding.
    EXPECT_FALSE(pump(s).has_value());
    Decision d = kit::key_decision(kCombatTurn, {});
    // The option has no keys, only an action. Its answer therefore yields no native input: the
    // action is deferred, and pump runs it and passes on its result.
    d.options.push_back({"end",
                         "End turn",
                         {},
                         std::make_shared<const std::function<std::any()>>(
                             [] { return std::any(std::string("end")); }),
                         true});
    register_decision(s, raised(d));
    s.queued_answers.push_back({"d:1", PickId{"end"}});
    EXPECT_EQ(std::any_cast<std::string>(pump(s)), "end");
    // Both are empty after one call, so the action cannot run a second time and the answered
    // decision is gone.
    EXPECT_TRUE(s.deferred.empty() && s.decisions.empty());
}

TEST(SessionTransport, OnlyWhenQuiescentAndRoundTrips) {
    // Transport state can be taken or installed only in a session at rest. The three sessions here
    // each break that in one way: queued input, a pending decision and a waiting grant.
    PlaySession busy;
    busy.native_input.push_back(Key{1});
    EXPECT_FALSE(transport_state(busy));
    EXPECT_EQ(install_transport_state(busy, {}).error(),
              "play: cannot install transport state in an active session");
    PlaySession pending;
    register_decision(pending, raised(yes_menu()));
    EXPECT_FALSE(transport_state(pending));
    PlaySession waiting;
    waiting.grant.state = GrantState::Waiting;
    EXPECT_FALSE(transport_state(waiting));

    PlaySession s;
    TransportState state{{13, 0x148}, {1, 2, 3}, {1, 20, 30}};
    ASSERT_TRUE(install_transport_state(s, state));
    // Held keys travel as bare codes and arrive as queued releases in the same order. Reading the
    // state back from that queue must give the same value, so releases alone do not make a session
    // busy.
    EXPECT_EQ(s.native_input, (Q{KeyUp{13}, KeyUp{0x148}}));
    EXPECT_EQ(transport_state(s), state);

    // A Mouse event handed to the game is remembered.
    PlaySession m;
    m.native_input.push_back(MouseEvent{4, 1, 100, 50});
    std::uint32_t ticks = 0;
    poll(m, 1, ticks);
    // The remembered state keeps buttons, column and row; the event number 4 is dropped.
    EXPECT_EQ(transport_state(m)->mouse, (MouseState{1, 100, 50}));
}

TEST(AnswerSources, HookQueueAndNone) {
    PlaySession none;
    register_decision(none, raised(yes_menu()));
    std::uint32_t ticks = 0;
    // A pending decision with neither a hook nor a queued answer cannot be resolved by polling, so
    // the poll unwinds and leaves the choice to the caller.
    EXPECT_TRUE(unwinds_with<AwaitingDecision>([&] { poll(none, 1, ticks); }));

    PlaySession bad;
    register_decision(bad, raised(yes_menu()));
    // A pick that the decision does not offer is reported as InvalidChoice with the reason as its
    // text; it is not skipped in favour of another answer.
    bad.queued_answers.push_back({"d:1", PickId{"no"}});
    try {
        poll(bad, 1, ticks);
        ADD_FAILURE() << "no unwind";
    } catch (const PlayError& e) {
        EXPECT_EQ(e.to_text(), R"(InvalidChoice("play: pick is not offered by this decision"))");
    }

    PlaySession hooked;
    int calls = 0;
    // The session takes the hook out before calling it, which keeps it from being entered again
    // from inside. After a normal return the original goes back, replacing whatever the call
    // installed.
    hooked.answer_hook = [&](PlaySession& s) {
        ++calls;
        EXPECT_FALSE(s.answer_hook);          // out of the session while it runs
        s.answer_hook = [](PlaySession&) {};  // installed during the call: discarded
        ASSERT_TRUE(choose(s, {s.pending()->id, PickId{"yes"}}));
    };
    register_decision(hooked, raised(yes_menu()));
    EXPECT_EQ(poll(hooked, 1, ticks)[0], InputEvent{Key{'y'}});
    EXPECT_EQ(calls, 1);
    register_decision(hooked, raised(yes_menu()));
    poll(hooked, 2, ticks);
    // Had the empty hook installed during the first call survived, the count would still be 1.
    EXPECT_EQ(calls, 2);  // the session's own hook was put back

    PlaySession unwinding;
    unwinding.answer_hook = [](PlaySession&) { resume_panic(PlayError(MissingDecision{})); };
    register_decision(unwinding, raised(yes_menu()));
    EXPECT_TRUE(unwinds_with<MissingDecision>([&] { poll(unwinding, 1, ticks); }));
    // The hook is put back only after a normal return. When it unwinds, the session is left
    // without one, and a caller that goes on must install it again.
    EXPECT_FALSE(unwinding.answer_hook);
}

TEST(PlayErrorText, VariantNamesWithContent) {
    EXPECT_EQ(PlayError(AwaitingDecision{}).to_text(), "AwaitingDecision");
    EXPECT_EQ(PlayError(SequenceExhausted{}).to_text(), "SequenceExhausted");
    EXPECT_EQ(PlayError(ReplayMismatch{"play: x"}).to_text(), R"(ReplayMismatch("play: x"))");
    Root root{"s:00", engine::Bytes{1, 2}, std::nullopt, 7, RootKind::Save};
    // The image appears only as its size, here <2 bytes>, so error texts stay short however large
    // the image is.
    EXPECT_EQ(PlayError(NewGame{root}).to_text(),
              R"(NewGame(Root { gamefiles: "s:00", image: Some(<2 bytes>), scenario: None, )"
              R"(start_tick: 7, kind: Save }))");
}

TEST(StartSession, Refusals) {
    Snapshot fresh;  // new game at its first decision
    fresh.sequence = 1;
    fresh.hash = "s:x";
    PlaySession used;
    register_decision(used, raised(yes_menu()));
    EXPECT_EQ(start_session(used, fresh).error(), "play: session already started");
    // A refusal must leave the session as it was: the sequence stays at 1 and no root is set.
    EXPECT_EQ(used.sequence, 1u);
    EXPECT_FALSE(used.root);

    Snapshot bad = fresh;
    bad.journal.hash_version = 4;
    // The same session is used for both refusals below, which works only because the first one
    // leaves nothing behind.
    PlaySession s;
    EXPECT_EQ(start_session(s, bad).error(), "play: hash version 4 is unsupported (expected 5)");

    Snapshot late = fresh;
    // An Anchor root with an image gets past the checks on the image and on starting at d:1, so
    // that the largest sequence value is what gets refused.
    late.root.kind = RootKind::Anchor;
    late.root.image = engine::Bytes{1};
    late.sequence = 18446744073709551615ULL;
    EXPECT_EQ(start_session(s, late).error(), "play: decision sequence exhausted");
    EXPECT_FALSE(s.root);
}

TEST(StartSession, EmptyJournalReplaysToTheSnapshotDecision) {
    Snapshot fresh;
    fresh.sequence = 1;
    PlaySession s;
    // The hash is computed before the session starts replaying, for number 1, the number the first
    // registration will give.
    fresh.hash = decision_hash(s, raised(yes_menu()), 1);
    ASSERT_TRUE(start_session(s, fresh));
    ASSERT_TRUE(register_decision(s, raised(yes_menu())));
    EXPECT_EQ(s.decisions.back().id, "d:1");
    // The root is held only while the replay runs. Reaching the snapshot's decision with the
    // matching hash clears it, and verified_handoff then succeeds.
    EXPECT_FALSE(s.root);
    EXPECT_EQ(verified_handoff(s).value(), TransportState{});

    PlaySession other;
    ASSERT_TRUE(start_session(other, fresh));
    try {
        // Same decision, other game state: the number agrees but the hash does not. The message
        // counts from 0, so "at 0" goes with d:1.
        register_decision(other, raised(yes_menu(), "s:0000000000000009"));
        ADD_FAILURE() << "no unwind";
    } catch (const PlayError& e) {
        auto got = decision_hash(PlaySession{}, raised(yes_menu(), "s:0000000000000009"), 1);
        EXPECT_EQ(e.to_text(), "ReplayMismatch(\"play: replay diverged at 0: expected d:1 " +
                                   fresh.hash + ", got d:1 " + got + "\")");
    }
}

TEST(SessionHostPolls, IdlePollsUnwindOnlyPastTheLimit) {
    kit::SessionHost host;
    engine::VirtualClock clock;
    // Exactly kIdlePollLimit polls must pass without unwinding; the one after them is the first to
    // fail.
    for (std::uint32_t i = 0; i < SessionHostBase::kIdlePollLimit; ++i) host.poll_event(clock);
    EXPECT_TRUE(unwinds_with<MissingDecision>([&] { host.poll_event(clock); }));
}

// Plays a toy stage through answers from a hook: an option, a wait, a move and an option.
struct Played {
    // The members are built in this order, and session and stage refer to host and clock, so those
    // must stay above them.
    kit::SessionHost host;
    PlaySession& session = host.session;
    engine::VirtualClock clock;
    kit::ToyStage stage{host, clock};
    explicit Played(std::vector<Pick> picks) {
        // The index i lives inside the hook and lasts from call to call, because the session puts
        // the same hook back after each one.
        auto shared = std::make_shared<std::vector<Pick>>(std::move(picks));
        session.answer_hook = [shared, i = std::size_t{0}](PlaySession& s) mutable {
            // Running out of picks unwinds instead of leaving the decision unanswered.
            if (i == shared->size()) resume_panic(PlayError(AwaitingDecision{}));
            ASSERT_TRUE(choose(s, {s.pending()->id, (*shared)[i++]}));
        };
        stage.run(3);
        // Raises one more decision without polling for its answer, so it stays pending. A snapshot
        // needs exactly that.
        stage.offer();
    }
};

std::vector<Pick> route() {
    return {PickId{"cmd:a"}, PickId{"wait:3"}, PickId{"move:north:2"}, PickId{"cmd:b"}};
}

Root new_game() {
    return Root{"s:0123456789abcdef", std::nullopt, std::nullopt, 0, RootKind::NewGame};
}

TEST(Snapshots, TakeValidateReplayAndHandOver) {
    Played live(route());
    ASSERT_NE(live.session.pending(), nullptr);
    // Four picks give three keys, because the wait sends none.
    EXPECT_EQ(live.stage.keys, (std::vector<std::uint16_t>{'a', 0x148, 'b'}));
    auto snap = engine::replay::snapshot(live.session, new_game(), "snap-1", "Snapshot", "now",
                                         "dc04ab2827cc");
    ASSERT_TRUE(snap) << snap.error();
    // Four answered decisions lie in the journal and the fifth is pending, so the sequence is one
    // more than the number of entries.
    EXPECT_EQ(snap->sequence, 5u);
    EXPECT_EQ(snap->journal.entries.size(), 4u);
    EXPECT_EQ(snap->hash, live.session.pending()->state_hash);
    EXPECT_EQ(snap->root, new_game());
    const JournalEntry& wait = snap->journal.entries[1];
    EXPECT_EQ(std::tie(wait.requested, wait.used, wait.remaining), std::make_tuple(3u, 3u, 0u));

    kit::SessionHost host;
    PlaySession& replayed = host.session;
    ASSERT_TRUE(start_session(replayed, *snap));
    engine::VirtualClock clock;
    kit::ToyStage stage(host, clock);
    // No hook is set on this session; the picks come from the snapshot's journal. The stage must
    // raise the same decisions in the same order for them to fit.
    stage.run(3);
    EXPECT_TRUE(replayed.root);
    stage.offer();
    // The third key alone does not finish the replay: the root stays set until d:5 is registered
    // and matches.
    EXPECT_FALSE(replayed.root);
    EXPECT_EQ(replayed.pending()->id, "d:5");
    EXPECT_EQ(replayed.journal, live.session.journal);
    EXPECT_EQ(clock.counter(), live.clock.counter());
    auto handoff = verified_handoff(replayed);
    ASSERT_TRUE(handoff) << handoff.error();
    // The last key, 'b', leaves through the hand-over's keys, and the session's own input queue
    // ends up empty.
    EXPECT_EQ(handoff->keys, (std::vector<std::uint16_t>{'b'}));
    EXPECT_TRUE(replayed.native_input.empty());
}

TEST(Snapshots, ReplayRefusesADifferentJournal) {
    Played live(route());
    auto snap = engine::replay::snapshot(live.session, new_game(), "a", "b", "c", "d").value();
    struct Case {
        const char* name;
        std::function<void(Snapshot&)> change;
        std::string want;
    };
    // The first change is itself a pick that d:1 offers, so it shows only when d:2 gets another
    // hash. The second is found on comparing the entry made by the replay with the stored one, the
    // third when the pick is applied.
    const std::vector<Case> cases = {
        {"other pick", [](Snapshot& s) { s.journal.entries[0].pick = PickId{"cmd:b"}; },
         "play: replay diverged at 1: expected d:2 "},
        {"other label hash", [](Snapshot& s) { s.journal.entries[0].label_hash = 7; },
         "play: replay entry differs at d:1"},
        {"refused pick", [](Snapshot& s) { s.journal.entries[2].pick = PickId{"move:west:2"}; },
         "play: direction is not offered"},
    };
    for (const auto& c : cases) {
        Snapshot changed = snap;
        c.change(changed);
        kit::SessionHost host;
        // Each changed journal still starts, since its numbers and hash links are intact; the
        // difference appears only once the stage plays.
        ASSERT_TRUE(start_session(host.session, changed)) << c.name;
        engine::VirtualClock clock;
        kit::ToyStage stage(host, clock);
        try {
            stage.run(3);
            stage.offer();
            ADD_FAILURE() << c.name << ": no unwind";
        } catch (const PlayError& e) {
            const auto* m = std::get_if<ReplayMismatch>(&e.value());
            ASSERT_NE(m, nullptr) << c.name << ": " << e.to_text();
            // Only the beginning is compared, because the divergence message goes on with hashes.
            EXPECT_EQ(m->text.substr(0, c.want.size()), c.want) << c.name;
        }
    }
}

TEST(Snapshots, AnchorStartsTheJournalAtTheAnchor) {
    PlaySession s;
    EXPECT_EQ(engine::replay::snapshot(s, new_game(), "a", "b", "c", "d").error(),
              "play: snapshot requires a pending decision");
    register_decision(s, raised(yes_menu()));
    ASSERT_TRUE(choose(s, {"d:1", PickId{"yes"}}));
    record_anchor(s, "t.6923", engine::Bytes{9});  // Key queued: not quiescent, nothing kept
    EXPECT_FALSE(s.anchor);
    // Stands in for the game reading the key. Once the queue is empty, the session is quiescent
    // and an anchor is accepted.
    s.native_input.clear();
    // Offered with its end record still to be appended, as a loop top offers it.
    const engine::Bytes body{9};
    record_anchor(s, "t.6923", engine::OfferedSave(body, [](engine::Bytes& b) { b.push_back(7); }));
    ASSERT_TRUE(s.anchor);
    register_decision(s, raised(yes_menu(), "s:0000000000000002"));
    ASSERT_TRUE(choose(s, {"d:2", PickId{"yes"}}));
    s.native_input.clear();
    register_decision(s, raised(yes_menu(), "s:0000000000000003"));

    auto snap = engine::replay::snapshot(s, new_game(), "a", "b", "c", "d");
    ASSERT_TRUE(snap) << snap.error();
    EXPECT_EQ(snap->root.kind, RootKind::Anchor);
    // The end record is added to the snapshot's copy alone. The kept image stays {9}, so a second
    // snapshot again gives {9, 7} and not {9, 7, 7}.
    EXPECT_EQ(snap->root.image, (engine::Bytes{9, 7}));
    EXPECT_EQ(s.anchor->image.bytes, body);  // the kept image stays as offered
    EXPECT_EQ(engine::replay::snapshot(s, new_game(), "a", "b", "c", "d")->root.image,
              snap->root.image);
    EXPECT_EQ(snap->root.gamefiles, new_game().gamefiles);
    // The anchor was taken after d:1 was answered, so that entry is left out: the journal holds
    // d:2 only and d:3 is pending.
    ASSERT_EQ(snap->journal.entries.size(), 1u);
    EXPECT_EQ(snap->journal.entries[0].decision, "d:2");
    EXPECT_EQ(snap->sequence, 3u);
}

// A snapshot taken into the one taken at the decision before is the one replay::snapshot takes,
// at each decision of a session: also after a grant's counters changed the last entry, and
// after an anchor changed the root.
TEST(Snapshots, TakenIntoTheLastOneIsTheSameSnapshot) {
    kit::SessionHost host;
    PlaySession& session = host.session;
    engine::VirtualClock clock;
    kit::ToyStage stage{host, clock};
    const std::vector<Pick> picks = {PickId{"cmd:a"}, PickId{"wait:3"}, PickId{"move:north:2"},
                                     PickId{"cmd:b"}, PickId{"cmd:a"}};
    // The fourth decision's key wait takes an anchor first, as a loop top does.
    stage.prompt = [&session](const kit::ToyStage& toy) {
        // Three keys have arrived after cmd:a, the move and cmd:b; the wait adds none.
        if (toy.keys.size() == 3) record_anchor(session, "t.6923", engine::Bytes{1, 2, 3});
        return kit::ground_decision();
    };
    Snapshot last;
    int compared = 0;
    session.answer_hook = [&, i = std::size_t{0}](PlaySession& s) mutable {
        auto whole = engine::replay::snapshot(s, new_game(), "a", "b", "c", "d");
        ASSERT_TRUE(whole) << whole.error();
        // last is carried from call to call and starts out empty, so the first call fills it and
        // the later ones must update it, dropping old entries once the anchor moves the start.
        ASSERT_TRUE(engine::replay::snapshot_into(last, s, new_game(), "a", "b", "c", "d"));
        EXPECT_EQ(last, *whole) << s.pending()->id;
        ++compared;
        if (i == picks.size()) resume_panic(PlayError(AwaitingDecision{}));
        ASSERT_TRUE(choose(s, {s.pending()->id, picks[i++]}));
    };
    EXPECT_THROW(stage.run(5), PlayError);
    // Five picks answer five decisions; the sixth is still compared before the hook unwinds.
    EXPECT_EQ(compared, 6);
    EXPECT_EQ(last.root.kind, RootKind::Anchor);
}

namespace memo_test {

int stamps = 0;

// A store's stamp and a stage's seal, each leaving a trace in the bytes.
void stamp(engine::Bytes& body, std::uint64_t decision, std::uint32_t start_tick) {
    ++stamps;
    // Only the low byte is kept, which is enough for the small numbers used here.
    body.push_back(static_cast<std::uint8_t>(decision));
    body.push_back(static_cast<std::uint8_t>(start_tick));
}
void seal(engine::Bytes& body) {
    body.push_back(0xEE);
}

}  // namespace memo_test

// With a memo, an anchor's image is stamped before its seal once, when the anchor is new, and
// kept while the anchor stays; the rest of the snapshot is replay::snapshot's.
TEST(Snapshots, TakenWithAMemoStampsEachNewAnchorOnce) {
    kit::SessionHost host;
    PlaySession& session = host.session;
    engine::VirtualClock clock;
    kit::ToyStage stage{host, clock};
    const engine::Bytes bodies[2] = {{1, 2, 3}, {4, 5}};
    stage.prompt = [&](const kit::ToyStage& toy) {
        if (toy.keys.size() == 1 || toy.keys.size() == 3) {
            // Dividing by 3 picks the body: one key gives index 0, three keys give index 1.
            record_anchor(session, "t.6923",
                          engine::OfferedSave(bodies[toy.keys.size() / 3], &memo_test::seal));
        }
        return kit::ground_decision();
    };
    Root root = new_game();
    root.start_tick = 7;
    Snapshot last;
    engine::replay::SnapshotMemo memo{0, &memo_test::stamp};
    // The counter is shared by the whole program, so it is reset here and not left to its initial
    // value.
    memo_test::stamps = 0;
    int compared = 0;
    session.answer_hook = [&](PlaySession& s) {
        auto whole = engine::replay::snapshot(s, root, "a", "b", "c", "d");
        ASSERT_TRUE(whole) << whole.error();
        ASSERT_TRUE(engine::replay::snapshot_into(last, s, root, "a", "b", "c", "d", &memo));
        if (s.anchor) {
            engine::Bytes expected = s.anchor->image.bytes;
            // The order is body, stamp, seal. For the first anchor, taken before d:2, this gives
            // {1, 2, 3, 1, 7, 0xEE}, where the 1 is the number before the journal's first
            // decision.
            expected.push_back(
                static_cast<std::uint8_t>(*engine::replay::parse_decision_id(*whole)));
            expected.push_back(7);
            expected.push_back(0xEE);
            EXPECT_EQ(last.root.image, expected) << s.pending()->id;
            // The plain snapshot is sealed but not stamped. Putting in the expected image lets the
            // comparison below cover the other fields.
            whole->root.image = expected;
        }
        EXPECT_EQ(last, *whole) << s.pending()->id;
        ++compared;
        if (compared == 6) resume_panic(PlayError(AwaitingDecision{}));
        ASSERT_TRUE(choose(s, {s.pending()->id, PickId{"cmd:a"}}));
    };
    EXPECT_THROW(stage.run(6), PlayError);
    EXPECT_EQ(compared, 6);
    // Two anchors over six decisions give two stamps; stamping at every snapshot would give more.
    EXPECT_EQ(memo_test::stamps, 2);
}

TEST(DecisionView, LeavesOutTheNativeSide) {
    Decision d = kit::ground_decision();
    d.list = List{{{"list:x/0", "Row", true, 5, 2, 1, 0, {Key{1}}}}, 0, true, 9, {}, {}, {}};
    DecisionView v = decision_view(d);
    ASSERT_EQ(v.options.size(), 2u);
    EXPECT_EQ(v.options[0].id, "cmd:a");
    EXPECT_EQ(v.list->rows[0].price, 5u);
    // Only the direction names pass into the view; the key codes behind them stay in the decision.
    EXPECT_EQ(v.time->directions, (std::vector<std::string>{"north", "south"}));
    EXPECT_EQ(v.time->max_ticks, 65535u);
}

}  // namespace
