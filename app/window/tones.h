#pragma once

// Which menu tone a batch of answer keys asks for, and the queue of tones the next event pass
// plays.

#include <cstdint>
#include <optional>
#include <span>

#include "engine/io/input.h"
#include "engine/play/decision.h"

namespace app::window {

struct WindowApp;

inline constexpr std::uint8_t kToneSelect = 0;
inline constexpr std::uint8_t kToneBack = 1;
inline constexpr std::uint8_t kToneConfirm = 2;
inline constexpr std::uint8_t kNoTone = 3;

// The tone for the key presses of a batch given the held decision: Esc goes back; Enter,
// Space or an option's key confirms an acknowledgement; the "pay" option confirms; Enter or
// an option's key selects; anything else (and text or number prompts) gives no tone.
std::uint8_t menu_tone_kind(const std::optional<engine::play::Decision>& decision,
                            std::span<const engine::input::InputEvent> events);

// Queues a tone for the next event pass; nothing in faithful mode, with the menu sound off or
// while the shown scene says the game's own Sound is off (the first such skip is logged).
void queue_tone(WindowApp& app, std::uint8_t kind);

// Plays the queued tones through the mixer and empties the queue.
void play_menu_tones(WindowApp& app);

}  // namespace app::window
