#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"

// The walk services that reach time, random numbers and memory copies for the walk routines,
// keeping the clock, the BIOS tick counter 0040:006C and the wait mark in step.
namespace ks1::walk {

// Data-segment cells of the services.
inline constexpr std::uint16_t kWaitMark = 0x4BDE;   // u32: tick the current wait started; ~0 none
inline constexpr std::uint16_t kMoveDelay = 0x6C40;  // u16: ticks a step waits
inline constexpr std::uint16_t kViewTop = dseg::kAreaTop;        // u16: view window, top line
inline constexpr std::uint16_t kViewLeft = dseg::kAreaLeft;      // u16: left byte column
inline constexpr std::uint16_t kViewHeight = dseg::kAreaHeight;  // u16: lines
inline constexpr std::uint16_t kViewWidth = dseg::kAreaWidth;    // u16: bytes
inline constexpr std::uint32_t kNoMark = 0xFFFFFFFF;

// Stores the current tick, traced, as the wait mark.
void mark_time(GroundGame& game);
// Moves the clock n ticks (signed) on from the current one.
void add_ticks(GroundGame& game, std::int16_t n);
// (hi:lo) / (dhi:dlo) as signed 32-bit numbers, cut towards zero; 0 for a zero divisor and for
// -2^31 / -1.
std::uint32_t long_divide(std::uint16_t lo, std::uint16_t hi, std::uint16_t dlo, std::uint16_t dhi);
// Copies `count` bytes inside the image as if through a buffer; the destination as far pointer.
std::uint32_t move_bytes(GroundGame& game, std::uint16_t doff, std::uint16_t dseg,
                         std::uint16_t soff, std::uint16_t sseg, std::uint16_t count);
// Copies, or with `append` appends, a zero-terminated text of at most 1,024 bytes; the
// destination as far pointer.
std::uint32_t copy_text(GroundGame& game, std::uint16_t doff, std::uint16_t dseg,
                        std::uint16_t soff, std::uint16_t sseg, bool append);
// Spends one unit of member m's air: 1 while some is left, 2 (after "char_dies") when it ran out.
std::uint32_t use_air(WalkCall& call, std::uint16_t m);
// 1 when both air items of member m (item cells 20 and 19) are in place.
std::uint32_t both_hands_air(const GroundGame& game, std::uint16_t m);

// Registers the services of this module (time, sound, random numbers, memory, air).
void add_host_services(RoutineTable& table);

}  // namespace ks1::walk

namespace ks1::state {

// Waits until the clock reaches the wait mark + n (a missing mark is the current tick), polling
// input at most 32,768 times; the clock then stands at exactly mark + n and the mark is cleared.
void wait_ticks(GroundGame& game, std::uint16_t n);

}  // namespace ks1::state
