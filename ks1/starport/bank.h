#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "ks1/ground/state/state.h"

// The starport bank: money moves between a member's own credits and the party account, the
// amount typed on a digits-only line.
namespace ks1::services {

// Data-segment cells of the bank.
inline constexpr std::uint16_t kDepositLabel = 0x1ECA;     // far pointer
inline constexpr std::uint16_t kWithdrawalLabel = 0x1ECE;  // far pointer

void bank(GroundGame& game);
// Reads a line of at most max_len - 1 digits (with `letters`, digits and capitals A..Z) at the
// text cursor; nothing when the player escapes.
std::optional<std::string> amount_input(GroundGame& game, std::size_t max_len, bool letters);

// The amount moved from a side holding `from` to one holding `to`: at most what the receiver
// can still hold in 32 bits.
std::uint32_t transferable(std::uint32_t amount, std::uint32_t to);

}  // namespace ks1::services
