#pragma once

#include <cstdint>
#include <vector>

namespace engine::play {

// Buttons, column and row of the last Mouse event the session handed to the game.
struct SessionMouse {
    std::uint16_t buttons = 0;
    std::uint16_t col = 0;
    std::uint16_t row = 0;

    bool operator==(const SessionMouse&) const = default;
};

// What must go with an exact-resume point beside the game image, so that the resumed game sees
// the same pending input.
struct TransportState {
    std::vector<std::uint16_t> keys;   // key words of the queued KeyUp events, oldest first
    std::vector<std::uint32_t> frame;  // the last presented frame: 320 x 200 pixels, or empty
    SessionMouse mouse;

    bool operator==(const TransportState&) const = default;
};

}  // namespace engine::play
