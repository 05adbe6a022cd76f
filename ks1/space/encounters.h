#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include "engine/core/result.h"

// The encounter groups of a system and the tactical grid: arrival, the group and ship records,
// the in-system encounter step with its quarter-map dots and tactical markers, the hostile
// ships' turn and shot, and the small checks the station routines share.
namespace ks1 {
struct SpaceGame;
}

namespace ks1::state {

inline constexpr std::uint16_t kGroupCount = 0x3454;      // i16: encounter groups in the system
inline constexpr std::uint16_t kGroupRecords = 0x3AB0;    // ten-byte waypoint records
inline constexpr std::uint16_t kShipRecordBase = 0x3CB9;  // thirty-byte ship records
inline constexpr std::uint16_t kTacticalGrid = 0x3882;    // cell (x, y) at + 15x + y
inline constexpr std::uint16_t kCurrentGroup = 0x01C3;    // i16: current group, from 1
inline constexpr std::uint16_t kOwnGridX = 0x01C5;
inline constexpr std::uint16_t kOwnGridY = 0x01C7;
inline constexpr std::uint16_t kStanding = 0x01BE;     // byte
inline constexpr std::uint16_t kStepTimer = 0x01B6;    // i16
inline constexpr std::uint16_t kMarkerSaves = 0x4628;  // a byte a group
inline constexpr std::uint16_t kHostileTick = 0x3482;  // u32: the hostile ships' next turn
inline constexpr std::uint16_t kSlotColumn = 0x37AE;   // four target-slot words each
inline constexpr std::uint16_t kSlotRow = 0x37BC;
inline constexpr std::uint16_t kSlotShip = 0x37A2;

// The byte offset of ship record n.
std::uint16_t ship_record(std::uint16_t n);
// The byte offset of waypoint record g (from 0).
std::uint16_t group_record(std::uint16_t g);

void arrive_in_system(SpaceGame& game);
// Kind 1..19 fixes the kind of the group whose first ship record is n; any other value rolls it.
void roll_encounter(SpaceGame& game, std::uint16_t n, std::uint16_t kind);
// Side 0, 1 or any other value; kind 0 rolls the kind.
void spawn_ship_group(SpaceGame& game, std::uint16_t n, std::int16_t count, std::uint16_t kind,
                      std::uint16_t side);
// One ship record from its values and up to four equipment words.
void place_ship_record(SpaceGame& game, std::uint16_t n, std::uint16_t class_value,
                       std::uint16_t goods, std::initializer_list<std::uint16_t> equipment,
                       std::uint16_t kind, std::uint16_t fallback_kind, std::uint16_t hull);
// Places the current group's ships on the tactical grid.
void reset_space_encounter(SpaceGame& game);
// One step of the in-system view's encounter logic.
void encounter_step(SpaceGame& game);
// Draws (show) or removes the group markers of the tactical view.
void draw_group_markers(SpaceGame& game, bool show);

// The word of party item slot s of member m is 0.
bool inventory_slot_empty(const SpaceGame& game, std::uint8_t m, std::uint16_t s);
// Cell (x, y) of the tactical grid when below 101; 0 off the grid.
std::uint8_t grid_cell(const SpaceGame& game, std::uint16_t x, std::uint16_t y);
// Some computer program slot runs program type t.
bool program_running(const SpaceGame& game, std::uint8_t t);
// The hostile ships of the current group fire, move and turn; whether anything happened.
bool hostile_turn(SpaceGame& game);
// A shot of weapon type w at the party's ship from range terms a and b.
void hostile_shot(SpaceGame& game, std::uint16_t w, std::int16_t a, std::int16_t b);
// The tactical panel of the station screens; the hostile ships' turn when due (every 144 ticks),
// whose answer it returns. Mode 99 and above draws on the hidden page without copy or flip.
std::uint16_t redraw_tactical(SpaceGame& game, std::uint16_t mode);
// The full-screen tactical map: shown until X or Esc, or, at the communications station, a
// target picked: its ship index, -1 for none.
engine::Result<std::int16_t> show_tactical_map(SpaceGame& game);
// Waits for the next key of a station screen and gives its station key code; F1..F5 may open
// the crew record (code 256).
std::uint16_t translate_station_key(SpaceGame& game);
// The top panel of the station screens, copied to the shown page; nothing unless the stations
// run. redraw_active_station is the same routine under its other name and answers 0.
void draw_station_frame(SpaceGame& game);
std::uint16_t redraw_active_station(SpaceGame& game);
// The members' second bars on the current draw page.
void draw_crew_bars(SpaceGame& game);
// The image words the jump keeps: DS:0x2796, 0x345A, 0x3454, 0x0345, 0x0347, 0x0351, 0x34B8,
// 0x0343.
std::array<std::uint16_t, 8> space_jump_values(const SpaceGame& game);

}  // namespace ks1::state
