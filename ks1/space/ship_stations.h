#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/core/result.h"
#include "ks1/space/host.h"
#include "ks1/space/station_dispatcher.h"

// The ship station run of the flight loop, what a station fault does, and the station menu of
// the routine service.
namespace ks1::state {

inline constexpr std::uint16_t kLastStation = 0x039B;  // u16: the last active station
inline constexpr std::uint32_t kStationStack = 0xFEFE;

// Runs "dispatch_ship_stations" of the station table over a fresh station host. A fault is
// reported and the flight goes on in the windowed game; elsewhere it ends the game.
void dispatch_ship_stations(SpaceGame& game);

// "S: " and the text on standard error, the observer told "error: " and the text, exit code 3.
[[noreturn]] void station_fault_fatal(SpaceGame& game, std::string_view text);

// The first min(count, max(limit, 0)) entries chosen among by the box chooser or, with
// use_routine, by the station table's "station_menu" over the entries placed below the record's
// stack. AX is the chosen index, 0xFFFF when none.
host::RoutineResult station_menu(StationCallRecord& record, SpaceGame& game,
                                 std::span<const MenuEntry> entries, std::size_t count,
                                 std::int16_t limit, std::int16_t current,
                                 std::optional<engine::ByteView> hot_keys, bool use_routine);

}  // namespace ks1::state
