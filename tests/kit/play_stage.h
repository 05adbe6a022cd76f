#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/play/decision.h"
#include "engine/play/session.h"

namespace kit {

// Options of a menu-like decision: (id, key word), labelled by the id in upper case.
engine::play::Decision key_decision(std::uint8_t kind,
                                    std::vector<std::pair<std::string, std::uint16_t>> options);

// A ground command wait: options "cmd:a" and "cmd:b" (keys 'a', 'b') and a time part of at most
// 65,535 ticks with "north" (0x148) and "south" (0x150).
engine::play::Decision ground_decision();

// A toy stage on a play session: at each key wait it raises a decision (when the session has
// none pending and only key releases queued) and polls the session until it gets a key press.
// Its state is the keys it consumed and the ticks that passed, so that a replay of the same
// answers meets the same decisions with the same state hashes.
class ToyStage {
public:
    explicit ToyStage(engine::play::PlaySession& session) : session_(session) {}

    // Takes `presses` key presses; a PlayError from the session unwinds through it.
    void run(int presses);
    // The choice point: raises the stage's decision when the session wants one.
    void offer();

    std::string state_hash() const;

    std::function<engine::play::Decision(const ToyStage&)> prompt = [](const ToyStage&) {
        return ground_decision();
    };
    std::vector<std::uint16_t> keys;
    std::uint32_t ticks = 0;
    std::vector<engine::play::InputEvent> polled;  // every event the stage took

private:
    engine::play::PlaySession& session_;
};

}  // namespace kit
