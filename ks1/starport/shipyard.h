#pragma once

#include <cstdint>
#include <string>

#include "engine/core/result.h"
#include "ks1/ground/state/state.h"

// The refuelling desk of the starport, and the payer lines and payment question it shares with
// the repair desk.
namespace ks1::shipyard {

// Party-block fields of the ship.
inline constexpr std::uint16_t kShipFlags = 0x0C1;  // bit 0x10: only the second fuel kind
inline constexpr std::uint16_t kFuel = 0x0FC;
inline constexpr std::uint16_t kFuelUnrefined = 0x0FD;
inline constexpr std::uint8_t kTank = 124;

// Data-segment texts of the desk.
inline constexpr std::uint16_t kTankFull = 0x2F5C;
inline constexpr std::uint16_t kKindNames = 0x1FD7;  // far pointers, kind 1 then kind 2
inline constexpr std::uint16_t kKindTitle = 0x2F7C;
inline constexpr std::uint16_t kPayerTitle = 0x2F90;
inline constexpr std::uint16_t kHeading1 = 0x2FBE;
inline constexpr std::uint16_t kHeading2 = 0x2FAC;
inline constexpr std::uint16_t kFuelText = 0x2FCE;
inline constexpr std::uint16_t kBuyPrompt = 0x2FD7;
inline constexpr std::uint16_t kSpentLabel = 0x2FED;
inline constexpr std::uint16_t kAccountEmpty = 0x2FF3;
inline constexpr std::uint16_t kPayPrompt = 0x3079;

inline constexpr std::uint32_t kPrice1 = 80;
inline constexpr std::uint32_t kPrice2 = 48;

void refuel(GroundGame& game);

// The NUL-terminated bytes at a data-segment offset.
engine::Bytes ds_text(const GroundGame& game, std::uint16_t offset);
// The account's name for -2, else member n's.
std::string payer_name(const GroundGame& game, std::int32_t payer);
// The payer's money and what has been spent, in the payer's colour.
void show_payer_totals(GroundGame& game, std::int32_t payer, std::uint32_t money,
                       std::uint32_t starting);
// Waits for Esc or P (either case) after the payment question printed by the caller.
std::uint16_t confirm_payment(GroundGame& game, engine::ByteView key_data);

// Six (or any number of) 64-bit little-endian words, as the desk's decisions key them.
engine::Bytes key_words(std::initializer_list<std::int64_t> words);

}  // namespace ks1::shipyard
