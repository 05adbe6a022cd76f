#pragma once

// Keys and text of the windows as 1990 key words, and the window's input ring that the game
// reads them from. Key words: a character code 1-255, or 256 + the PC scan code for a key that
// types no character.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/look/look.h"
#include "app/look/menu_command.h"
#include "engine/io/input.h"

namespace app::window {

// Physical keys by their W3C UI Events code names, as far as the window tells them apart.
enum class KeyCode : std::uint8_t {
    Other,
    Backspace,
    Tab,
    Enter,
    NumpadEnter,
    Escape,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Home,
    ArrowUp,
    PageUp,
    ArrowLeft,
    ArrowRight,
    End,
    ArrowDown,
    PageDown,
    Insert,
    Delete,
    ScrollLock,
    Numpad7,
    KeyL,
    KeyN,
    KeyS,
};

// The SDL scancode's W3C code; none for a key without one (SDL_SCANCODE_UNKNOWN).
std::optional<KeyCode> key_code_for_scancode(int scancode);

inline constexpr std::size_t kRingEvents = 256;
inline constexpr std::size_t kRingKeyDowns = 15;
inline constexpr std::size_t kTextBytes = 1024;
inline constexpr std::size_t kKeyWords = 256;

// The queue between the windows and the game, with the message of an exceeded budget.
struct InputRing {
    std::deque<engine::input::InputEvent> events;
    std::optional<std::string> failure;  // set once, never cleared
};

using KeyWords = std::deque<std::uint16_t>;

// Appends one event: dropped after a failure, a Key dropped while 15 Key events wait, and
// "native input event budget exceeded" once 256 events wait.
void push_input(InputRing& ring, const engine::input::InputEvent& event);

enum class WordKind : std::uint8_t { Key, KeyUp };

// Drains the list into the ring: up to 256 Key events, or the first word alone as a KeyUp.
void push_key_words(InputRing& ring, KeyWords& words, WordKind kind);

// Appends the word of the physical key, then the text's characters 1-255 (UTF-8 decoded).
// Failures: "native input text byte budget exceeded" (text over 1,024 bytes, nothing
// appended) and "native input key budget exceeded" (more than 256 words).
std::optional<std::string> queue_text(KeyWords& words, std::optional<KeyCode> key,
                                      std::optional<std::string_view> text);

struct Unhandled {};
struct Failed {
    std::string text;
};
using KeyOutcome = std::variant<Unhandled, Failed, MenuCommand>;

// The window's own keys (F11, Ctrl+S, N) as commands; every other key mapped into `words`.
KeyOutcome handle_key_input(KeyWords& words, std::optional<KeyCode> key,
                            std::optional<std::string_view> text, const Look& look, bool control,
                            bool direct, bool repeat, bool n_is_answer);

// The event's text; else, with no modifier held and not faithful, the bare key's character
// when it is one of "1" to "5".
std::optional<std::string> fallback_digit_text(std::optional<std::string_view> text,
                                               std::optional<char> bare_key, bool any_modifier,
                                               bool faithful);

}  // namespace app::window
