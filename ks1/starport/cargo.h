#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"

// The cargo trade of the starport: the ship's hold of 20 lots, the goods on offer at this port
// and their buying and selling prices.
namespace ks1::cargo {

inline constexpr std::uint16_t kHold = 0xCA;  // party block: 20 bytes, good + 1 or 0
inline constexpr std::uint16_t kHoldSlots = 20;
inline constexpr std::uint16_t kGoods = 30;
inline constexpr std::uint16_t kGoodNames = 0x1B07;        // far pointer per good
inline constexpr std::uint16_t kBasePrices = 0x1B7F;       // i16 per good
inline constexpr std::uint16_t kTradeRecords = 0x1BBB;     // 10 bytes per starport
inline constexpr std::uint16_t kSaleMultipliers = 0x1E73;  // byte per starport class
inline constexpr std::uint16_t kHoldFull = 0x2C17;
inline constexpr std::uint16_t kWhoPays = 0x2C61;
inline constexpr std::uint16_t kGoodsTitle = 0x2C85;
inline constexpr std::uint16_t kHoldEmpty = 0x2C96;
inline constexpr std::uint16_t kWhoReceives = 0x2CD6;

void buy_cargo(GroundGame& game);
void sell_cargo(GroundGame& game);

}  // namespace ks1::cargo
