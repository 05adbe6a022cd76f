#pragma once

#include <cstdint>
#include <vector>

namespace engine::play {

// Buttons, column and row of the last Mouse event a play session handed to the game.
struct MouseState {
    std::uint16_t buttons = 0;
    std::uint16_t col = 0;
    std::uint16_t row = 0;

    bool operator==(const MouseState&) const = default;
};

// What an exact-resume point carries beside the game image so that the resumed game sees the
// same pending input: the key words of the queued KeyUp events (oldest first), the last kept
// frame (64,000 pixels or empty) and the mouse state.
struct TransportState {
    std::vector<std::uint16_t> keys;
    std::vector<std::uint32_t> frame;
    MouseState mouse;

    bool operator==(const TransportState&) const = default;
};

}  // namespace engine::play
