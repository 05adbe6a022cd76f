#pragma once

#include <array>
#include <cstdint>

#include "engine/core/result.h"
#include "ks1/space/station_dispatcher.h"

// The cargo transfer with a ship's hold from a gunner station, and the encounter countdown on
// its LED display.
namespace ks1::state {

inline constexpr std::uint16_t kCountdownStep = 0x01CB;  // u16: LED step 0..10, 99 untimed
inline constexpr std::size_t kPartyCargo = 202;          // party block: twenty cargo slots
inline constexpr std::size_t kTransferCost = 198;        // party block: raised 60 a transfer
inline constexpr std::size_t kCargoSlots = 20;

using CargoBoxes = std::array<MenuEntry, kCargoSlots>;
using HoldValues = std::array<std::uint16_t, kCargoSlots>;

// Swaps cargo between ship a's hold and the party's slots until the player leaves or the
// countdown runs out.
engine::Result<void> cargo_transfer(SpaceGame& game, std::uint16_t ship, StationCaller& caller);
// The transfer screen; with `first` the hold gets new random contents.
engine::Result<void> draw_cargo_transfer(SpaceGame& game, const CargoBoxes& party_boxes,
                                         CargoBoxes& hold_boxes, HoldValues& hold_values,
                                         std::uint16_t ship, bool first, StationCaller& caller);
void draw_countdown_led(SpaceGame& game, std::uint16_t step);
// Runs the countdown from step i: the step reached when a key came, 0 when time ran out, 99
// for an untimed transfer; with `single` it returns after one step below 10.
std::uint16_t update_encounter_countdown(SpaceGame& game, std::uint16_t step, bool single);

}  // namespace ks1::state
