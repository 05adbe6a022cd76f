#pragma once

// The host of a prepared scenario game until its caller gives it a real one: a queue of key
// words that runs dry into Escape. It raises no decisions, keeps no saves, shows no frames and
// plays no sounds; a dump request ends the process (the base host's answer).

#include <cstdint>
#include <deque>

#include "engine/io/host.h"
#include "engine/io/input.h"

namespace app::scenario {

class KeyQueueHost final : public engine::GameHost {
public:
    std::uint16_t read_key() override;
    bool key_available() override { return !keys.empty(); }
    engine::input::InputEvent poll_event(engine::Clock& clock) override;

    std::deque<std::uint16_t> keys;
    bool exhausted = false;
};

}  // namespace app::scenario
