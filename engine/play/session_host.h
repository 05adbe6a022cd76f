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
    input::InputEvent poll_event(Clock& clock) override;
    std::any next_command() override { return play::pump(session); }
};

}  // namespace engine::play
