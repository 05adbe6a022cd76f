#pragma once

#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/frame_copy.h"
#include "engine/core/result.h"
#include "engine/io/clock.h"
#include "engine/io/save_image.h"
#include "engine/play/decision.h"
#include "engine/play/journal.h"
#include "engine/play/transport.h"

// The play session: stands between a running game and whoever answers its decisions without a
// window. The game hands it decisions; the session answers them from a replayed journal, queued
// answers or the host's answer hook, and feeds the answers to the game as native input.
namespace engine::play {

enum class GrantState : std::uint8_t { Waiting = 0, KeyHeld = 1, None = 2 };

// The time answer in progress.
struct TimeGrant {
    std::uint32_t requested = 0;
    std::uint32_t used = 0;
    std::uint32_t remaining = 0;
    GrantState state = GrantState::None;
    std::uint16_t key = 0;  // the held key word (KeyHeld)

    bool runs() const { return state != GrantState::None; }
};

// An exact-resume point recorded at a save of the running game.
struct ResumeAnchor {
    std::string site;  // "t.6923", "s.4FCB"
    KeptSave image;    // completed when a snapshot takes it
    std::uint64_t sequence = 0;
    std::size_t journal_len = 0;
    std::uint64_t serial = 0;  // a number no other anchor of this process has; 0 for none
};

struct PlaySession;
using AnswerHook = std::function<void(PlaySession&)>;

struct PlaySession {
    std::vector<Decision> decisions;  // the last one is pending
    std::deque<InputEvent> native_input;
    std::deque<StageAction> deferred;
    std::vector<JournalEntry> journal;
    std::vector<std::uint32_t> frame;
    frames::FrameTag frame_held;  // which captured frame `frame` holds
    std::deque<Answer> queued_answers;
    std::optional<ResumeAnchor> anchor;
    std::optional<Snapshot> root;  // the snapshot being replayed
    std::uint64_t cursor = 0;      // the next root journal entry while replaying
    TimeGrant grant;
    std::uint64_t sequence = 0;  // number of the last registered decision
    AnswerHook answer_hook;
    MouseState mouse;

    const Decision* pending() const { return decisions.empty() ? nullptr : &decisions.back(); }
    // Every queued native event is a key release.
    bool only_key_ups() const;
    // No decision, no deferred action, only key releases queued, no grant.
    bool quiescent() const;
};

// Why a running game is stopped by unwinding.
struct AwaitingDecision {};
struct NewGame {
    Root root;
};
struct Restore {
    Snapshot snapshot;
};
struct InvalidChoice {
    std::string text;
};
struct ReplayMismatch {
    std::string text;
};
struct MissingDecision {};
struct SequenceExhausted {};
using PlayErrorValue = std::variant<AwaitingDecision, NewGame, Restore, InvalidChoice,
                                    ReplayMismatch, MissingDecision, SequenceExhausted>;

// Thrown through the stage code up to the host's run loop. Deliberately not a std::exception:
// no handler written for ordinary failures may swallow it.
class PlayError {
public:
    explicit PlayError(PlayErrorValue value) : value_(std::move(value)) {}
    const PlayErrorValue& value() const { return value_; }
    // The variant name, with its content in parentheses for the variants that carry one.
    std::string to_text() const;

private:
    PlayErrorValue value_;
};

// Starts a fresh session on a snapshot whose journal is then replayed and verified.
Result<void> start_session(PlaySession& session, const Snapshot& snapshot);

// Answers pending decisions until there is input for the game to consume.
void run_until_decision(PlaySession& session);

// The host's input poll. `wait_tick` lets one clock tick pass (Clock::wait_tick).
InputEvent next_native_input(PlaySession& session, const std::function<void()>& wait_tick);
inline InputEvent next_native_input(PlaySession& session, Clock& clock) {
    return next_native_input(session, [&clock] { clock.wait_tick(); });
}

// Runs the oldest deferred stage action and returns what it produced; empty when none.
std::any pump(PlaySession& session);

// Lets a held key go: the last journal entry takes the grant's counters and the key's release
// is queued. Nothing happens unless a key is held.
void release_held_key(PlaySession& session);

std::optional<TransportState> transport_state(const PlaySession& session);
Result<void> install_transport_state(PlaySession& session, const TransportState& state);
void record_anchor(PlaySession& session, std::string_view site, OfferedSave image);
Result<TransportState> verified_handoff(PlaySession& session);
[[noreturn]] void resume_panic(PlayError error);

// Registers a decision as the pending one: numbers it, replaces its state hash by the decision
// hash and, while replaying, checks it against the journal. False when the session is not
// ready for a decision.
bool register_decision(PlaySession& session, const Decision& decision);
// The same, taking the decision over instead of copying it.
bool register_decision(PlaySession& session, Decision&& decision);

// The decision hash of `decision` registered next in `session` under number `number`.
std::string decision_hash(const PlaySession& session, const Decision& decision,
                          std::uint64_t number);

// A decision as shown to an agent: without the native input, actions, boxes and resolver.
struct OptionView {
    std::string id;
    std::string label;
    bool enabled = true;
};
struct RowView {
    std::string id;
    std::string label;
    std::uint64_t price = 0;
    std::uint32_t limit = 0;
    std::uint32_t qty = 0;
    std::uint32_t min_qty = 0;
    bool enabled = true;
};
struct ListView {
    std::vector<RowView> rows;
    std::size_t current = 0;
    std::uint64_t money = 0;
    bool more = false;
};
struct TextView {
    Charset charset;
    std::optional<FieldWidth> width;
    std::size_t max_len = 0;
};
struct TimeView {
    std::vector<std::string> directions;  // in name order
    std::uint32_t max_ticks = 0;
};
struct DecisionView {
    std::uint8_t kind = kMenu;
    Context context;
    std::string id;
    std::optional<std::string> title;
    std::vector<OptionView> options;
    std::optional<std::string> default_id;
    std::string state_hash;
    std::optional<ListView> list;
    std::optional<TextView> text;
    std::optional<TimeView> time;
    std::optional<Movement> movement;
};
DecisionView decision_view(const Decision& decision);

}  // namespace engine::play
