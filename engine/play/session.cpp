/*
 * Carries a session from one decision to the next. register_decision numbers and hashes a decision
 * and pushes it, run_until_decision has it answered, and next_native_input hands the resulting
 * events to the game or lets a tick pass for a running grant. Deferred stage actions wait until
 * pump runs them. While a root snapshot is set, answers come from its journal and each
 * registration is checked against it; the last check drops the root. Conditions that stop the game
 * are thrown as PlayError, while setup and transport calls report through Result.
 */
#include "engine/play/session.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "engine/core/fnv.h"
#include "engine/data/bin.h"
#include "engine/play/answerer.h"
#include "engine/play/hash.h"
#include "engine/play/replay.h"

namespace engine::play {

namespace {

// The counter takes no decision beyond this one.
constexpr std::uint64_t kLastSequence = std::numeric_limits<std::uint64_t>::max() - 1;

bool is_key_up(const InputEvent& e) {
    return std::holds_alternative<input::KeyUp>(e);
}

// The counters belong to the answer in the last journal entry, so they must be copied before
// another entry is appended.
void copy_grant_ticks(PlaySession& s) {
    if (s.journal.empty()) return;
    auto& last = s.journal.back();
    last.requested = s.grant.requested;
    last.used = s.grant.used;
    last.remaining = s.grant.remaining;
}

// Ends a running grant; a held key gets its release queued.
void end_grant(PlaySession& s) {
    if (s.grant.state == GrantState::KeyHeld) s.native_input.push_back(input::KeyUp{s.grant.key});
    s.grant.state = GrantState::None;
}

// There is input for the game to consume before another answer is wanted.
bool input_waiting(const PlaySession& s) {
    return !s.deferred.empty() || !s.only_key_ups() || s.grant.runs();
}

void raise(PlayErrorValue value) {
    throw PlayError(std::move(value));
}

// Runs after a decision is pushed while a root is set. With three root entries, cursor 0 compares
// the id and hash with entry 0 and nothing else; cursor 3 compares them with the root's own
// sequence and hash, and the last journal entry with entry 2.
void verify_against_root(PlaySession& s, const Decision& copy) {
    const Snapshot& root = *s.root;
    const auto& entries = root.journal.entries;
    std::string want_id =
        s.cursor < entries.size() ? entries[s.cursor].decision : replay::decision_id(root.sequence);
    const std::string& want_hash = s.cursor < entries.size() ? entries[s.cursor].before : root.hash;
    if (copy.id != want_id || copy.state_hash != want_hash)
        raise(ReplayMismatch{fmt::format("play: replay diverged at {}: expected {} {}, got {} {}",
                                         s.cursor, want_id, want_hash, copy.id, copy.state_hash)});
    // The answer before this decision can be compared only now, when register_decision has seen to
    // its after hash and final grant counters.
    if (s.cursor >= 1) {
        if (s.journal.empty()) raise(ReplayMismatch{"play: replay journal missing entry"});
        const JournalEntry& expected = entries[s.cursor - 1];
        if (!replay::entries_equal(s.journal.back(), expected))
            raise(ReplayMismatch{"play: replay entry differs at " + expected.decision});
    }
    // Dropping the root ends the replay. It stays the last step because root and entries refer
    // into it.
    if (s.cursor == entries.size()) s.root.reset();
}

std::string root_text(const Root& r) {
    static constexpr std::string_view kKinds[] = {"NewGame", "Save", "Anchor"};
    return fmt::format(
        "Root {{ gamefiles: {}, image: {}, scenario: {}, start_tick: {}, kind: {} }}",
        bin::quoted(r.gamefiles),
        r.image ? fmt::format("Some(<{} bytes>)", r.image->size()) : "None",
        text_form::of(r.scenario), r.start_tick, kKinds[static_cast<int>(r.kind) % 3]);
}

}  // namespace

bool PlaySession::only_key_ups() const {
    return std::all_of(native_input.begin(), native_input.end(), is_key_up);
}

bool PlaySession::quiescent() const {
    return decisions.empty() && deferred.empty() && only_key_ups() && !grant.runs();
}

std::string PlayError::to_text() const {
    struct Text {
        std::string operator()(const AwaitingDecision&) const { return "AwaitingDecision"; }
        std::string operator()(const NewGame& e) const {
            return "NewGame(" + root_text(e.root) + ")";
        }
        std::string operator()(const Restore& e) const {
            const Snapshot& s = e.snapshot;
            return fmt::format(
                "Restore(Snapshot {{ id: {}, name: {}, created: {}, build: {}, root: {}, "
                "journal: <{} entries>, hash: {}, sequence: {} }})",
                bin::quoted(s.id), bin::quoted(s.name), bin::quoted(s.created),
                bin::quoted(s.build), root_text(s.root), s.journal.entries.size(),
                bin::quoted(s.hash), s.sequence);
        }
        std::string operator()(const InvalidChoice& e) const {
            return "InvalidChoice(" + bin::quoted(e.text) + ")";
        }
        std::string operator()(const ReplayMismatch& e) const {
            return "ReplayMismatch(" + bin::quoted(e.text) + ")";
        }
        std::string operator()(const MissingDecision&) const { return "MissingDecision"; }
        std::string operator()(const SequenceExhausted&) const { return "SequenceExhausted"; }
    };
    return std::visit(Text{}, value_);
}

Result<void> start_session(PlaySession& s, const Snapshot& snapshot) {
    if (auto ok = replay::validate_journal(snapshot); !ok) return ok;
    auto start = replay::parse_decision_id(snapshot);
    if (!start) return fail(start.error());
    if (s.sequence != 0 || !s.decisions.empty() || !s.journal.empty())
        return fail("play: session already started");
    if (*start >= kLastSequence) return fail("play: decision sequence exhausted");
    // The next registration adds one. For an empty journal and a root sequence of 5 the start is
    // 4, so the first decision becomes d:5, the id verify_against_root expects.
    s.sequence = *start;
    s.root = snapshot;
    s.cursor = 0;
    return {};
}

// The sources have a fixed rank: root journal, then queued answers, then the hook, and
// AwaitingDecision when there is none. Queued answers are thus not used up while root entries
// remain.
void run_until_decision(PlaySession& s) {
    for (;;) {
        if (s.decisions.empty() || input_waiting(s)) return;
        if (s.root && s.cursor < s.root->journal.entries.size()) {
            const JournalEntry& entry = s.root->journal.entries[s.cursor];
            if (auto ok = answerer::choose(s, Answer{entry.decision, entry.pick}); !ok)
                raise(ReplayMismatch{ok.error()});
        } else if (!s.queued_answers.empty()) {
            Answer answer = std::move(s.queued_answers.front());
            s.queued_answers.pop_front();
            if (auto ok = answerer::choose(s, std::move(answer)); !ok)
                raise(InvalidChoice{ok.error()});
        } else if (s.answer_hook) {
            // The hook is out of the session while it runs; one it installs itself is
            // discarded. If the call unwinds, the hook goes with the unwinding.
            AnswerHook hook = std::move(s.answer_hook);
            // A moved-from std::function has an unspecified value, so it is emptied explicitly.
            s.answer_hook = nullptr;
            hook(s);
            s.answer_hook = std::move(hook);
        } else {
            raise(AwaitingDecision{});
        }
        // Here a single queued event ends the run, even a key release. Otherwise the loop goes
        // round, and the test at its top returns if the answer started a grant.
        if (!s.deferred.empty() || !s.native_input.empty()) return;
    }
}

// Queued events come first, then deferred actions, and only then does time pass. An answer may
// start a grant without queuing input; the same call then waits its first tick.
InputEvent next_native_input(PlaySession& s, const std::function<void()>& wait_tick) {
    if (s.native_input.empty() && !s.decisions.empty()) run_until_decision(s);
    if (!s.native_input.empty()) {
        InputEvent e = s.native_input.front();
        s.native_input.pop_front();
        if (const auto* m = std::get_if<input::MouseEvent>(&e))
            s.mouse = {m->buttons, static_cast<std::uint16_t>(m->col),
                       static_cast<std::uint16_t>(m->row)};
        return e;
    }
    if (!s.deferred.empty()) return input::Idle{};
    GrantState noted = s.grant.state;
    wait_tick();
    if (noted == GrantState::None) return input::Idle{};
    // A grant with 3 ticks remaining returns Idle three times; the third brings remaining to 0 and
    // ends it. For a held key the release is then queued and comes out on a later poll.
    ++s.grant.used;
    --s.grant.remaining;
    copy_grant_ticks(s);
    if (s.grant.remaining != 0) return input::Idle{};
    end_grant(s);
    return input::Idle{};
}

std::any pump(PlaySession& s) {
    // A pending combat turn is answered from here, without waiting for an input poll; other kinds
    // stay pending until input is asked for.
    if (s.deferred.empty() && !s.decisions.empty() && s.decisions.back().kind == kCombatTurn)
        run_until_decision(s);
    if (s.deferred.empty()) return {};
    // The action leaves the queue before it runs, so it can queue more actions or throw without
    // being run twice.
    StageAction action = std::move(s.deferred.front());
    s.deferred.pop_front();
    return (*action)();
}

void release_held_key(PlaySession& s) {
    if (s.grant.state != GrantState::KeyHeld) return;
    copy_grant_ticks(s);
    end_grant(s);
}

std::optional<TransportState> transport_state(const PlaySession& s) {
    if (!s.quiescent()) return std::nullopt;
    return TransportState{collect_transport(s.native_input), s.frame, s.mouse};
}

Result<void> install_transport_state(PlaySession& s, const TransportState& state) {
    // Stricter than quiescent: queued key releases also refuse the install, since the assign below
    // would overwrite them.
    if (!s.decisions.empty() || !s.native_input.empty() || !s.deferred.empty() || s.grant.runs())
        return fail("play: cannot install transport state in an active session");
    auto events = answerer::keys_to_native_entries(state.keys);
    s.native_input.assign(events.begin(), events.end());
    s.mouse = state.mouse;
    s.frame = state.frame;
    // The tag described the frame just replaced, so it is cleared along with it.
    s.frame_held = {};
    return {};
}

void record_anchor(PlaySession& s, std::string_view site, OfferedSave image) {
    if (!s.quiescent()) return;
    static std::atomic<std::uint64_t> serials{0};
    // Serials start at 1 because 0 stands for none. Relaxed order is enough, as the counter only
    // has to give distinct numbers.
    s.anchor = ResumeAnchor{std::string(site), KeptSave(image), s.sequence, s.journal.size(),
                            serials.fetch_add(1, std::memory_order_relaxed) + 1};
}

// Unlike transport_state this needs a pending decision. It also needs the root gone, as
// verify_against_root leaves it after its last check.
Result<TransportState> verified_handoff(PlaySession& s) {
    if (s.decisions.empty() || !s.deferred.empty() || !s.only_key_ups() || s.grant.runs() || s.root)
        return fail("play: not at a verified handoff");
    TransportState state{collect_transport(s.native_input), s.frame, s.mouse};
    s.native_input.clear();
    return state;
}

void resume_panic(PlayError error) {
    throw error;
}

// Order, widths and text forms all enter the hash, so changing one makes recorded journals fail
// with ReplayMismatch. The decision's id, title and options are not written here.
std::string decision_hash(const PlaySession& s, const Decision& d, std::uint64_t number) {
    std::uint64_t h = fnv1a_le(fnv::kOffsetBasis, kHashVersion, 4);
    h = fnv1a_write(h, d.state_hash);
    h = fnv1a_le(h, number, 8);
    h = fnv1a_le(h, s.decisions.size(), 8);
    for (const Decision& pending : s.decisions) {
        h = fnv1a_write(h, pending.id);
        h = fnv1a_write(h, pending.state_hash);
    }
    h = fnv1a_write(h, kind_name(d.kind));
    h = fnv1a_write(h, text_form::of(d.context));
    h = fnv1a_write(h, text_form::of(d.default_id));
    h = fnv1a_write(h, text_form::of(d.list));
    h = fnv1a_write(h, text_form::of(s.native_input));
    h = fnv1a_write(h, text_form::of(d.text));
    h = fnv1a_write(h, text_form::of(d.time));
    h = fnv1a_write(h, text_form::of(d.movement));
    return format_hash(h);
}

bool register_decision(PlaySession& s, const Decision& decision) {
    return register_decision(s, Decision(decision));
}

bool register_decision(PlaySession& s, Decision&& decision) {
    if (!s.deferred.empty() || !s.only_key_ups()) return false;
    // Ground and space decisions are turned away while a grant runs; another kind cuts the grant
    // short below.
    if ((decision.kind == kGround || decision.kind == kSpace) && s.grant.runs()) return false;
    if (s.sequence >= kLastSequence) raise(SequenceExhausted{});
    if (s.grant.runs()) {
        // The grant ends before the hash is taken, so the release of a held key is part of the
        // queued input that is hashed.
        copy_grant_ticks(s);
        end_grant(s);
    }
    ++s.sequence;
    // The hash is taken of the decision as raised, before its id and state hash are replaced.
    std::string hash = decision_hash(s, decision, s.sequence);
    decision.id = replay::decision_id(s.sequence);
    decision.state_hash = std::move(hash);
    // The state after an answer is the state at the next decision. An after hash already present
    // is kept.
    if (!s.journal.empty() && !s.journal.back().after) s.journal.back().after = decision.state_hash;
    s.decisions.push_back(std::move(decision));
    if (s.root) verify_against_root(s, s.decisions.back());
    return true;
}

DecisionView decision_view(const Decision& d) {
    // Filled by position: the empty braces are options, list, text and time, set below from what
    // the decision has.
    DecisionView v{d.kind,       d.context, d.id, d.title, {},        d.default_id,
                   d.state_hash, {},        {},   {},      d.movement};
    for (const auto& o : d.options) v.options.push_back({o.id, o.label, o.enabled});
    if (d.list) {
        ListView list{{}, d.list->current, d.list->money, d.list->more};
        for (const auto& r : d.list->rows)
            list.rows.push_back({r.id, r.label, r.price, r.limit, r.qty, r.min_qty, r.enabled});
        v.list = std::move(list);
    }
    if (d.text) v.text = TextView{d.text->charset, d.text->width, d.text->max_len};
    if (d.time) {
        TimeView time{{}, d.time->max_ticks};
        for (const auto& [name, key] : d.time->directions) time.directions.push_back(name);
        v.time = std::move(time);
    }
    return v;
}

}  // namespace engine::play
