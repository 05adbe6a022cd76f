#pragma once

#include <cstdint>

#include "engine/io/host.h"

namespace bench {

// A host with no input: the stages under measurement never wait for it.
class IdleHost final : public engine::GameHost {
public:
    std::uint16_t read_key() override { return 0; }
    bool key_available() override { return false; }
    engine::input::InputEvent poll_event(engine::Clock&) override { return engine::input::Idle{}; }
};

}  // namespace bench
