#pragma once

#include <optional>
#include <string>

#include "ks1/ground/state/state.h"

// The general store's supplies counter: the ten supply kinds bought as objects stowed with one
// receiver.
namespace ks1::supplies {

inline constexpr std::uint8_t kFirstSupply = 45;
inline constexpr std::uint8_t kSupplyKinds = 10;

void buy_supplies(GroundGame& game);

// The ship-supplies shop: missiles, computer programs, ship computers (with a trade-in of the
// installed one) and ship upgrades from the image's asset table.
inline constexpr std::uint16_t kAssetNames = 0x1CDB;      // 32 far pointers
inline constexpr std::uint16_t kCategoryLabels = 0x1D5B;  // 4 far pointers
inline constexpr std::uint16_t kCategoryBounds = 0x1D6B;  // 5 bytes
inline constexpr std::uint16_t kProgramWeights = 0x1D70;
inline constexpr std::uint16_t kAssetStock = 0x1D7D;   // 32 bytes
inline constexpr std::uint16_t kAssetPrices = 0x1D9D;  // 32 x 32-bit
inline constexpr std::uint16_t kPayerPrompt = 0x261F;
inline constexpr std::uint16_t kCategoryTitle = 0x263B;

// An error text, or nothing on a normal end.
std::optional<std::string> ship_supplies(GroundGame& game);

}  // namespace ks1::supplies
