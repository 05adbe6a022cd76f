#pragma once

#include <cstdint>
#include <deque>

#include "engine/io/host.h"

namespace engine {

// The host a stage holds while its own host is lent to another stage: keys come from a queue,
// and nothing leaves it. An empty queue answers Escape and marks the queue exhausted.
class KeyQueueHost final : public GameHost {
public:
    static constexpr std::uint16_t kEscape = 0x1B;

    std::uint16_t read_key() override;
    bool key_available() override { return !keys.empty(); }
    input::InputEvent poll_event(Clock& clock) override;
    // Streaming a dump is not possible here: the process ends with code 3.
    void write_dump(std::string_view name, ByteView bytes, bool append) override;

    std::deque<std::uint16_t> keys;
    bool exhausted = false;
};

}  // namespace engine
