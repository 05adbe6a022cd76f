#include "tests/kit/play_stage.h"

#include <cctype>

#include "engine/core/fnv.h"
#include "engine/core/panic.h"
#include "engine/play/hash.h"

namespace kit {

using namespace engine::play;

Decision key_decision(std::uint8_t kind,
                      std::vector<std::pair<std::string, std::uint16_t>> options) {
    Decision d;
    d.kind = kind;
    d.context = {"t", "6923", std::nullopt, std::nullopt, 0};
    for (auto& [id, key] : options) {
        std::string label = id;
        for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        d.options.push_back({id, label, {engine::input::Key{key}}, nullptr, true});
    }
    if (!d.options.empty()) d.default_id = d.options.front().id;
    return d;
}

Decision ground_decision() {
    Decision d = key_decision(kGround, {{"cmd:a", 'a'}, {"cmd:b", 'b'}});
    d.time = TimeInput{65535, {{"north", 0x148}, {"south", 0x150}}};
    return d;
}

bool SessionHost::wants_decision() {
    return session.pending() == nullptr && session.deferred.empty() && session.only_key_ups();
}

void SessionHost::present_decision(Decision&& decision) {
    register_decision(session, decision);
}

void SessionHost::store_save(std::string_view tag, engine::ByteView save) {
    record_anchor(session, tag, save);
}

std::optional<TransportState> SessionHost::take_transport() {
    return transport_state(session);
}

std::optional<TransportState> SessionHost::install_transport(TransportState state) {
    if (!install_transport_state(session, state)) return state;
    return std::nullopt;
}

std::uint16_t SessionHost::read_key() {
    for (;;) {
        while (!session.native_input.empty()) {
            InputEvent e = session.native_input.front();
            session.native_input.pop_front();
            if (const auto* key = std::get_if<engine::input::Key>(&e)) return key->word;
        }
        if (session.pending() == nullptr) resume_panic(PlayError(MissingDecision{}));
        run_until_decision(session);
        if (session.native_input.empty()) resume_panic(PlayError(MissingDecision{}));
    }
}

bool SessionHost::key_available() {
    if (session.grant.runs()) return false;
    if (session.pending() != nullptr) return true;
    for (const auto& e : session.native_input)
        if (std::holds_alternative<engine::input::Key>(e)) return true;
    return false;
}

engine::input::InputEvent SessionHost::poll_event(engine::Clock& clock) {
    return next_native_input(session, clock);
}

void SessionHost::notify(engine::AnyRef value) {
    if (on_notify) on_notify(value);
}

std::string ToyStage::state_hash() const {
    std::uint64_t h = engine::fnv::kOffsetBasis;
    for (std::uint16_t k : keys) h = fnv1a_le(h, k, 2);
    return format_hash(fnv1a_le(h, clock_.counter(), 4));
}

void ToyStage::offer() {
    if (!host_.wants_decision()) return;
    Decision d = prompt(*this);
    d.state_hash = state_hash();
    host_.present_decision(std::move(d));
}

void ToyStage::run(int presses) {
    for (int taken = 0; taken < presses;) {
        offer();
        for (int polls = 0;; ++polls) {
            if (polls > 100000) engine::panic("toy stage: runaway polling");
            InputEvent e = host_.poll_event(clock_);
            if (const auto* key = std::get_if<engine::input::Key>(&e)) {
                keys.push_back(key->word);
                ++taken;
                break;
            }
            // An idle poll with nothing under way: back to the choice point.
            if (std::holds_alternative<engine::input::Idle>(e) && host_.wants_decision() &&
                !host_.more_input())
                break;
        }
    }
}

}  // namespace kit
