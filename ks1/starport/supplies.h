#pragma once

#include "ks1/ground/state/state.h"

// The general store's supplies counter: the ten supply kinds bought as objects stowed with one
// receiver.
namespace ks1::supplies {

inline constexpr std::uint8_t kFirstSupply = 45;
inline constexpr std::uint8_t kSupplyKinds = 10;

void buy_supplies(GroundGame& game);

}  // namespace ks1::supplies
