#pragma once

// One pointer event as the window hands it to a panel.

#include <cstdint>

namespace app::window {

enum class PointerKind : std::uint8_t { Move, Down, Up, DoubleClick, Wheel, Key };
enum class PointerButton : std::uint8_t { Left, Right, Middle };

struct PointerEvent {
    PointerKind kind = PointerKind::Move;
    PointerButton button = PointerButton::Left;
    std::uint16_t key = 0;    // Key: the key word
    std::int32_t amount = 0;  // Wheel: signed steps
    bool operator==(const PointerEvent&) const = default;
};

}  // namespace app::window
