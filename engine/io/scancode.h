#pragma once

#include <cstdint>
#include <optional>

namespace engine::harness {

// The PC keyboard scan code (US layout, set 1) that the 1990 keyboard handler expects for a key
// word; none for a key word without one. Key words 0x100..0x1FF carry their scan code in the
// low byte.
std::optional<std::uint8_t> key_scancode(std::uint16_t word);

}  // namespace engine::harness
