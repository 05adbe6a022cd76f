#pragma once

#include <cstdint>

namespace ks1 {

// The local variables of the 1990 main_loop, kept in the game so that a save taken at a loop top
// resumes the loop exactly. Ticks are clock values: compared unsigned, added with wrap-around.
struct LoopState {
    std::uint32_t alarm_deadline = 0;  // the self-destruct and alarm jobs wait for it
    std::uint32_t air_deadline = 0;    // the air job waits for it
    std::uint32_t npc_deadline = 0;    // the NPC job waits for it
    std::uint32_t now = 0;             // the tick of the last timed-job step
    std::uint32_t last_tick = 0;       // the clock at the last new tick
    std::uint32_t sound_tick = 0;      // the tick of the last digitized sound
    std::uint32_t phase_deadline = 0;  // the phase word is cleared after it
    std::uint16_t npc_moved = 0;       // the last "npc_tick" result of the key jobs
    // 0: keys as typed; 1: the key byte came from a pad click; 2: a pad-centre click is held.
    std::uint8_t key_mode = 0;
    bool initialized = false;  // the start sequence has run
    bool first_pass = false;   // the key wait is in its first iteration after a new tick

    bool operator==(const LoopState&) const = default;
};

}  // namespace ks1
