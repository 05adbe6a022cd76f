/*
 * Serves key words from the front of one shared deque; on an empty queue read_key returns Escape
 * and sets exhausted, while poll_event returns Idle.
 */
#include "app/scenario/key_queue_seam.h"

namespace app::scenario {

std::uint16_t KeyQueueHost::read_key() {
    if (keys.empty()) {
        exhausted = true;
        return engine::input::keys::kEsc;
    }
    const std::uint16_t key = keys.front();
    keys.pop_front();
    return key;
}

engine::input::InputEvent KeyQueueHost::poll_event(engine::Clock&) {
    if (keys.empty()) return engine::input::Idle{};
    const std::uint16_t key = keys.front();
    keys.pop_front();
    return engine::input::Key{key};
}

}  // namespace app::scenario
