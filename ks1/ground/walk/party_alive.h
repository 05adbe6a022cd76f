#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/memory_access.h"

// When the party can no longer go on: the party-alive check, the leader change after the leader
// went down, the screen shake of the self-destruct countdown and the game over.
namespace ks1::walk {

// Member record places: member k's record starts at party-block offset 0x102 + 0x100 k.
inline constexpr std::uint16_t kMemberRecords = 0x102;
inline constexpr std::uint16_t kMemberRecordBytes = 0x100;
inline constexpr std::uint16_t kHitsSplit = 36;  // byte: at or below it the member is down
inline constexpr std::uint16_t kHits = 37;       // byte: 0 passes the member over

// Data-segment cells.
inline constexpr std::uint16_t kFailureText = 0x4C7B;  // why the party failed
inline constexpr std::uint16_t kGameOverWait = 50;     // ticks each text of the exit path stays

// Byte `field` of member k's record.
std::uint8_t member_byte(const GroundGame& game, std::uint16_t k, std::uint16_t field);
// Whether member k is conscious: hits above hits_split.
bool conscious(const GroundGame& game, std::uint16_t k);

// Runs "game_over" with the failure text when no member is conscious.
void check_party_alive(WalkCall& call);
// Moves a conscious member to the head of the marching order when the leader is down, visiting
// positions 2 to 5 in turn, and sets the leader byte.
void check_deaths(WalkCall& call);
// Plays digitized sound 6 `beeps` times, then moves the view one half cell right and back
// `shakes` times; no waits while draws are recorded or a continuation is installed.
void shake_screen(WalkCall& call, std::uint16_t beeps, std::uint16_t shakes);
// Shows the reason and ends the ground game; see walk::game_over.
[[noreturn]] void game_over(WalkCall& call, state::FarPtr reason);

}  // namespace ks1::walk
