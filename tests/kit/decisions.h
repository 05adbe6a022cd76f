#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/play/decision.h"

namespace kit {

// A decision of a kind whose options are answered by one key press each: (option id, key word).
inline engine::play::Decision key_decision(
    std::uint8_t kind, const std::vector<std::pair<std::string, std::uint16_t>>& options,
    bool enabled = true) {
    engine::play::Decision d;
    d.kind = kind;
    for (const auto& [id, key] : options) {
        engine::play::DecisionOption o;
        o.id = id;
        o.input = {engine::input::Key{key}};
        o.enabled = enabled;
        d.options.push_back(o);
    }
    return d;
}

}  // namespace kit
