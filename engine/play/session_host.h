#pragma once

#include <any>
#include <cstdint>
#include <optional>

#include "engine/io/clock.h"
#include "engine/io/host.h"
#include "engine/play/decision.h"
#include "engine/play/session.h"

namespace engine::play {

// A host that serves a stage from the play session it carries: decisions are registered with
// the session, input polls and key reads answered from it, stage commands pumped from it and
// transport states moved in and out. Saves, notices and frames are left to the hosts built on
// it.
class SessionHostBase : public GameHost {
public:
    // Polls in a row with nothing to give (no decision pending, no input queued, no stage
    // action, no time answer): a stage that goes on polling waits for input no one will give.
    static constexpr std::uint32_t kIdlePollLimit = 1u << 16;
    // Asks for a decision or a key in a row without a poll: a stage that loops on them never
    // takes its input.
    static constexpr std::uint32_t kUnpolledAskLimit = 1u << 20;

    PlaySession session;

    bool agent_driven() override { return true; }
    // No decision pending, no deferred action and only key releases queued.
    bool wants_decision() override;
    // Registers the decision: answered from the replayed journal or left pending.
    void present_decision(Decision&& decision) override;
    // Present only while the session is quiescent.
    std::optional<TransportState> take_transport() override;
    // Gives the state back when the session is active.
    std::optional<TransportState> install_transport(TransportState state) override;
    // Takes queued events up to a key press, running the session on to its next decision when
    // the queue runs dry; unwinds with MissingDecision when nothing can give a key.
    std::uint16_t read_key() override;
    // False while a key answer holds a key or waits; then true for a pending decision or a
    // queued key press.
    bool key_available() override;
    // Unwinds with MissingDecision after kIdlePollLimit polls in a row with nothing to give.
    input::InputEvent poll_event(Clock& clock) override;
    std::any next_command() override { return play::pump(session); }
    // Answers a TimeGrantQuery from the session's grant; other notices are ignored.
    void notify(AnyRef value) override;

private:
    // Unwinds with MissingDecision once a stage has asked too often without a poll.
    void count_ask();

    std::uint32_t idle_polls_ = 0;
    std::uint32_t unpolled_asks_ = 0;
    std::uint64_t waited_ticks_ = 0;  // ticks wait answers let pass, for TimeGrantQuery
};

}  // namespace engine::play
