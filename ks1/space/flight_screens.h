#pragma once

#include <cstdint>

#include "engine/core/result.h"

// The flight loop's own screens and waits: the key wait, the redraw of the flight screen, the
// two-line notices, the quit confirmation and the unmanned-station notice.
namespace ks1 {
struct SpaceGame;
}

namespace ks1::state {

inline constexpr std::uint16_t kTaskDue = 0x345E;  // ten u32 due ticks
inline constexpr std::uint16_t kQuitTexts = 0x0D67;
inline constexpr std::uint16_t kFlightClickMap = 0x0D16;

// Waits for a key; P, Space and a click are taken, any other key stays pending. The due ticks
// of the timed tasks move on by the time waited.
void read_flight_key(SpaceGame& game);
// The whole flight screen on both pages, and the flight pointer box.
void flight_frame(SpaceGame& game);
// A banner over an optional second line, then a key; only where space_panels_drawn.
void flight_notice(SpaceGame& game, engine::ByteView first, engine::ByteView second);
// 27 to quit the flight, 78 to fly on.
std::uint16_t confirm_quit_flight(SpaceGame& game);
// "NO ONE AT <station>: ASSIGN FIRST" over the saved banner band.
void station_unmanned_notice(SpaceGame& game, std::uint32_t station, engine::ByteView text);

}  // namespace ks1::state
