#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/io/clock.h"
#include "engine/io/host.h"
#include "engine/play/decision.h"
#include "engine/play/session.h"
#include "engine/play/session_host.h"

namespace kit {

// Options of a menu-like decision: (id, key word), labelled by the id in upper case.
engine::play::Decision key_decision(std::uint8_t kind,
                                    std::vector<std::pair<std::string, std::uint16_t>> options);

// A ground command wait: options "cmd:a" and "cmd:b" (keys 'a', 'b') and a time part of at most
// 65,535 ticks with "north" (0x148) and "south" (0x150).
engine::play::Decision ground_decision();

// The session host of the play session (decisions, polls, key reads, commands, transport)
// that records every save as the session's anchor and hands notices to `on_notify`.
class SessionHost : public engine::play::SessionHostBase {
public:
    std::function<void(engine::AnyRef)> on_notify;

    void store_save(std::string_view tag, engine::OfferedSave save) override;
    void notify(engine::AnyRef value) override;
};

// A toy stage on a host: at each key wait it raises a decision when the host wants one and
// polls the host until it gets a key press. Its state is the keys it consumed and the clock, so
// that a replay of the same answers meets the same decisions with the same state hashes.
class ToyStage {
public:
    ToyStage(engine::GameHost& host, engine::Clock& clock) : host_(host), clock_(clock) {}

    // Takes `presses` key presses; a PlayError from the session unwinds through it.
    void run(int presses);
    // The choice point: raises the stage's decision when the host wants one.
    void offer();

    std::string state_hash() const;

    std::function<engine::play::Decision(const ToyStage&)> prompt = [](const ToyStage&) {
        return ground_decision();
    };
    std::vector<std::uint16_t> keys;

private:
    engine::GameHost& host_;
    engine::Clock& clock_;
};

}  // namespace kit
