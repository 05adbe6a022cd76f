#pragma once

#include <cstdint>
#include <string>

#include "ks1/ground/state/state.h"

// The end of a completed game: the closing picture, three closing messages and the winning
// code, after which the ground stage ends.
namespace ks1::ending {

// Polls for the key byte to clear before the ending starts, at most this often.
inline constexpr std::uint32_t kReleasePolls = 32768;

// The 28-character winning code of an ending reached at this clock tick: fixed upper-case letters
// and hexadecimal digits around the four hexadecimal digits of the tick's low 16 bits (high then
// low digit of the low byte, then of the high byte).
std::string winning_code(std::uint32_t tick);

// Shows A2.PIC, closing messages first, second and third and the winning code, waits for Esc
// and ends the ground stage: without a scene, while draws are recorded or under a continuation
// the party dump is written and the process ends with exit code 1; otherwise `game_ended` is set
// and walk::GameEnded unwinds. A missing or unreadable A2.PIC or a message that cannot be shown
// writes the party dump and ends the process with exit code 3.
[[noreturn]] void show_ending(GroundGame& game, std::uint16_t first, std::uint16_t second,
                              std::uint16_t third);

}  // namespace ks1::ending
