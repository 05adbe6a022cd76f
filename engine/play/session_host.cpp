#include "engine/play/session_host.h"

#include <algorithm>
#include <utility>
#include <variant>

namespace engine::play {

bool SessionHostBase::wants_decision() {
    return session.pending() == nullptr && session.deferred.empty() && session.only_key_ups();
}

void SessionHostBase::present_decision(Decision&& decision) {
    register_decision(session, decision);
}

std::optional<TransportState> SessionHostBase::take_transport() {
    return transport_state(session);
}

std::optional<TransportState> SessionHostBase::install_transport(TransportState state) {
    if (!install_transport_state(session, state)) return state;
    return std::nullopt;
}

std::uint16_t SessionHostBase::read_key() {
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
    if (session.grant.runs()) return false;
    if (session.pending() != nullptr) return true;
    return std::any_of(session.native_input.begin(), session.native_input.end(),
                       [](const InputEvent& e) { return std::holds_alternative<input::Key>(e); });
}

input::InputEvent SessionHostBase::poll_event(Clock& clock) {
    return next_native_input(session, clock);
}

}  // namespace engine::play
