#pragma once

#include <cstdint>
#include <string>

#include "ks1/ground/state/state.h"
#include "ks1/machine/ds_cells.h"

// The trade skills that set the starport's prices: the leader's brokerage, the store
// discount, the use of a leader's skill, and a payer's money.
namespace ks1::starport {

// Payer codes besides a member number 0..4.
inline constexpr std::int32_t kPartyAccount = -2;
inline constexpr std::int32_t kNobody = -1;

// Skills of the brokerage.
inline constexpr std::uint8_t kTrader = 67;
inline constexpr std::uint8_t kStreetwise = 61;
inline constexpr std::uint8_t kCarousing = 9;
inline constexpr std::uint8_t kLiaison = 40;

// The leader's member number (byte).
inline constexpr std::uint16_t kLeader = dseg::kLeader;

// 2 Trader + Streetwise / 3 + Carousing / 3 + Liaison / 3 of the leader, each use counted as
// practice.
std::int32_t brokerage(GroundGame& game);
// The brokerage + Soc / 5 of the first member of the marching order.
std::int32_t store_discount(GroundGame& game);
// Counts one practice of the leader's skill s and returns the leader's level in it.
std::uint8_t use_leader_skill(GroundGame& game, std::uint8_t s);
// Writes the amount as the payer's money: the party account for -2, else member m's.
void set_payer_money(GroundGame& game, std::int32_t payer, std::uint32_t amount);
// The payer's money as set_payer_money writes it; 0 for any other code.
std::uint32_t payer_money(const GroundGame& game, std::int32_t payer);

}  // namespace ks1::starport
