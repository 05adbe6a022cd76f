/*
 * Declares the station table's routines with one shared signature, so that a table can hold and
 * call them alike. Each answers a Done, which carries either the ax and dx words or an error;
 * finish in station_calls.h turns it into the RoutineResult that callers by name receive.
 */
#pragma once

#include <cstdint>

#include "ks1/space/stations/station_calls.h"

// The routines of the station table, each taking its argument words and stack top.
namespace ks1::stations::detail {

Done dispatch_ship_stations(SpaceServices& s, Args words, std::uint32_t stack);
Done pilot_station(SpaceServices& s, Args words, std::uint32_t stack);
Done engineer_station(SpaceServices& s, Args words, std::uint32_t stack);
Done medical_station(SpaceServices& s, Args words, std::uint32_t stack);
Done communications_station(SpaceServices& s, Args words, std::uint32_t stack);
Done assign_station(SpaceServices& s, Args words, std::uint32_t stack);
Done choose_station(SpaceServices& s, Args words, std::uint32_t stack);
Done handle_station_key(SpaceServices& s, Args words, std::uint32_t stack);
Done station_menu(SpaceServices& s, Args words, std::uint32_t stack);
Done inventory_screen(SpaceServices& s, Args words, std::uint32_t stack);
Done draw_inventory_detail_panel(SpaceServices& s, Args words, std::uint32_t stack);

}  // namespace ks1::stations::detail
