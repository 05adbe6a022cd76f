/*
 * Serves keys from the front of a queue; when it is empty, read_key sets exhausted and answers
 * Escape, while poll_event answers Idle and leaves exhausted as it was.
 */
#include "engine/io/key_queue_host.h"

#include <string>

#include "engine/core/panic.h"

namespace engine {

std::uint16_t KeyQueueHost::read_key() {
    if (keys.empty()) {
        exhausted = true;
        return kEscape;
    }
    const std::uint16_t key = keys.front();
    keys.pop_front();
    return key;
}

input::InputEvent KeyQueueHost::poll_event(Clock& /*clock*/) {
    if (keys.empty()) return input::Idle{};
    const std::uint16_t key = keys.front();
    keys.pop_front();
    return input::Key{key};
}

void KeyQueueHost::write_dump(std::string_view /*name*/, ByteView /*bytes*/, bool /*append*/) {
    fatal(3, std::string(kNoStepStreaming));
}

}  // namespace engine
