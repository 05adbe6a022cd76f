#pragma once

#include <cstdint>
#include <utility>

#include "engine/io/input.h"
#include "ks1/space/space_game.h"

// Frames handed to the host, page flips with the drawn pointer, host input turned into the 1990
// keyboard and mouse variables, the tick wait and the timed ship tasks.
namespace ks1::state {

inline constexpr std::uint16_t kWaitMark = 0x0188;       // u32: start of the tick wait, 0xFFFF none
inline constexpr std::uint16_t kSetAsideKey = 0x463C;    // byte: the key that ended a wait
inline constexpr std::uint16_t kCommandHit = 0x486A;     // byte: a click became a key
inline constexpr std::uint16_t kStationsRun = 0x0395;    // u16: the ship stations run
inline constexpr std::uint16_t kActiveStation = 0x0399;  // u16: station + 10, 0xFFFF none
inline constexpr std::uint16_t kEncounter = 0x01C3;      // i16: current encounter group
inline constexpr std::uint16_t kCargoTransfer = 0x4626;  // byte: a cargo transfer runs

// Hands the shown page to the host with the observations it asks for, and takes its input.
void space_hand_frame(SpaceGame& game);
// Shows the page drawn last, carrying the drawn pointer over.
void space_present_frame(SpaceGame& game);
// The same between hiding and showing the pointer through its hook when it is up.
void space_present_frame_hooked(SpaceGame& game);
void space_apply_event(SpaceGame& game, const engine::input::InputEvent& event);
// Drains key events while a human watches in UI mode; a pending click is dropped.
void space_pump_events(SpaceGame& game);
// Turns the last click into a key through the click map at `map`.
bool mouse_command(SpaceGame& game, std::uint16_t map);
// Whether the current station screen has a click map, and its offset.
std::pair<bool, std::uint16_t> station_click_map(const SpaceGame& game);
// Marks the start of a timed wait.
void snapshot_clock(SpaceGame& game);
// Waits n ticks from the mark; 1 when a key ended the wait.
std::uint16_t space_wait_ticks(SpaceGame& game, std::int16_t n);
// Runs the due ship tasks; `w` names the task the caller waits for (0xFFFF none).
std::uint16_t run_tasks(SpaceGame& game, std::uint16_t w);

}  // namespace ks1::state
