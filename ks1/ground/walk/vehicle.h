#pragma once

#include <cstdint>
#include <string_view>

#include "ks1/ground/state/state.h"

// The vehicle command (key V): leaving the vehicle and asking its condition.
namespace ks1::vehicle {

// Data-segment cells.
inline constexpr std::uint16_t kRented = 0x6D31;       // byte: a vehicle is rented on this world
inline constexpr std::uint16_t kVehicleMenu = 0x472A;  // menu record: 0 leave, 1 condition

// The word for a vehicle condition (0..100 and above).
std::string_view condition_word(std::uint8_t condition);

// Key V: the vehicle menu and its two commands.
void vehicle_menu(GroundGame& game);

}  // namespace ks1::vehicle
