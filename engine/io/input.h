#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <variant>
#include <vector>

// Input as the 1990 routines receive it: key presses and releases, mouse-driver events, step
// boundaries of recorded input, and idle polls.
namespace engine::input {

// A key word is the 1990 program's keyboard word: 0..255 a character code (Backspace 8, Tab 9,
// Enter 13, Esc 27), 256 + n the key with PC scan code n for keys without a character.
struct Idle {
    bool operator==(const Idle&) const = default;
};
struct Key {
    std::uint16_t word = 0;
    bool operator==(const Key&) const = default;
};
struct KeyUp {
    std::uint16_t word = 0;
    bool operator==(const KeyUp&) const = default;
};
// A mouse-driver event, fields in the driver's order.
struct MouseEvent {
    std::uint16_t event = 0;    // the driver's event bits
    std::uint16_t buttons = 0;  // button state
    std::int16_t col = 0;
    std::int16_t row = 0;
    bool operator==(const MouseEvent&) const = default;
};
struct Boundary {
    bool operator==(const Boundary&) const = default;
};

// The alternative's index is the event's kind code: 0 Idle, 1 Key, 2 KeyUp, 3 Mouse, 4 Boundary.
using InputEvent = std::variant<Idle, Key, KeyUp, MouseEvent, Boundary>;

inline constexpr std::uint8_t kIdleCode = 0;
inline constexpr std::uint8_t kKeyCode = 1;
inline constexpr std::uint8_t kKeyUpCode = 2;
inline constexpr std::uint8_t kMouseCode = 3;
inline constexpr std::uint8_t kBoundaryCode = 4;
// Taking from an empty queue yields no event (an empty optional), distinct from Idle; readers
// of queue entries by kind code see it as code 5 and stop there.
inline constexpr std::uint8_t kNoEventCode = 5;

// Key words the prompts offer and match: ASCII for plain keys, 0x100 + scancode for extended ones.
namespace keys {
inline constexpr std::uint16_t kEnter = 0x0D;
inline constexpr std::uint16_t kEsc = 0x1B;
inline constexpr std::uint16_t kF1 = 0x13B;
inline constexpr std::uint16_t kCursorUp = 0x148;
inline constexpr std::uint16_t kKeypadMinus = 0x14A;
inline constexpr std::uint16_t kCursorLeft = 0x14B;
inline constexpr std::uint16_t kCursorRight = 0x14D;
inline constexpr std::uint16_t kCursorDown = 0x150;
}  // namespace keys

inline std::uint8_t kind_code(const InputEvent& e) {
    return static_cast<std::uint8_t>(e.index());
}
inline std::uint8_t kind_code(const std::optional<InputEvent>& e) {
    return e ? kind_code(*e) : kNoEventCode;
}

// Diagnostic text: Idle, Key(27), KeyUp(13), Boundary,
// Mouse(MouseEvent { event: 4, buttons: 0, col: 10, row: -3 }).
std::string to_text(const InputEvent& e);

}  // namespace engine::input

// The play session's conversions between answers, queued events and key words.
namespace engine::answerer {

// One Key per byte of a text answer, the key word being the byte's value.
std::vector<input::InputEvent> bytes_to_native_entries(std::span<const std::uint8_t> bytes);
// One KeyUp per key word.
std::vector<input::InputEvent> keys_to_native_entries(std::span<const std::uint16_t> words);
// A list holding the event, or an empty list for no event.
std::vector<input::InputEvent> native_entry_of(const std::optional<input::InputEvent>& e);

}  // namespace engine::answerer

namespace engine::play {

// The key words of the queue's KeyUp events, in queue order; other events are skipped.
template <std::ranges::input_range Queue>
requires std::same_as<std::ranges::range_value_t<Queue>, input::InputEvent>
    std::vector<std::uint16_t> collect_transport(const Queue& queue) {
    std::vector<std::uint16_t> words;
    for (const input::InputEvent& e : queue)
        if (const auto* up = std::get_if<input::KeyUp>(&e)) words.push_back(up->word);
    return words;
}

}  // namespace engine::play
