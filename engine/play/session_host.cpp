#include "engine/play/session_host.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "engine/io/host_notes.h"

namespace engine::play {

void SessionHostBase::count_ask() {
    if (++unpolled_asks_ > kUnpolledAskLimit) resume_panic(PlayError(MissingDecision{}));
}

bool SessionHostBase::wants_decision() {
    count_ask();
    return session.pending() == nullptr && session.deferred.empty() && session.only_key_ups();
}

void SessionHostBase::present_decision(Decision&& decision) {
    register_decision(session, std::move(decision));
}

std::optional<TransportState> SessionHostBase::take_transport() {
    return transport_state(session);
}

std::optional<TransportState> SessionHostBase::install_transport(TransportState state) {
    if (!install_transport_state(session, state)) return state;
    return std::nullopt;
}

std::uint16_t SessionHostBase::read_key() {
    unpolled_asks_ = 0;
    for (;;) {
        while (!session.native_input.empty()) {
            InputEvent e = session.native_input.front();
            session.native_input.pop_front();
            if (const auto* key = std::get_if<input::Key>(&e)) return key->word;
        }
        if (session.pending() == nullptr) resume_panic(PlayError(MissingDecision{}));
        run_until_decision(session);
        // A run that queued nothing (a deferred action or a grant under way) would only be run
        // again: there is no key to be had.
        if (session.native_input.empty()) resume_panic(PlayError(MissingDecision{}));
    }
}

bool SessionHostBase::key_available() {
    count_ask();
    if (session.grant.runs()) return false;
    if (session.pending() != nullptr) return true;
    return std::any_of(session.native_input.begin(), session.native_input.end(),
                       [](const InputEvent& e) { return std::holds_alternative<input::Key>(e); });
}

void SessionHostBase::notify(AnyRef value) {
    if (auto* query = value.get<TimeGrantQuery>()) {
        query->running = session.grant.runs();
        query->holds_key = session.grant.state == GrantState::KeyHeld;
        query->waited = waited_ticks_;
    }
}

input::InputEvent SessionHostBase::poll_event(Clock& clock) {
    unpolled_asks_ = 0;
    const bool empty_handed = session.pending() == nullptr && session.native_input.empty() &&
                              session.deferred.empty() && !session.grant.runs();
    if (!empty_handed)
        idle_polls_ = 0;
    else if (++idle_polls_ > kIdlePollLimit)
        resume_panic(PlayError(MissingDecision{}));
    // A tick counts as waited when a wait answer runs as it passes: that is also the poll that
    // takes the answer and the one that ends it.
    return next_native_input(session, [this, &clock] {
        if (session.grant.state == GrantState::Waiting) ++waited_ticks_;
        clock.wait_tick();
    });
}

}  // namespace engine::play
