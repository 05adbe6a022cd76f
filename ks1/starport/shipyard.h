#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "ks1/ground/state/state.h"
#include "ks1/starport/list_window.h"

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

// The repair desk: a damaged section, a payer, then repairs point by point or all at once.
inline constexpr std::uint16_t kShipDamage = 0x0C2;  // sections 0..3, then the hull at 0x0C6
inline constexpr std::uint16_t kStations = 0x0A0;
inline constexpr std::uint16_t kShipStats = 0x0FE;
inline constexpr std::uint16_t kGunBays = 0x0C8;
inline constexpr std::uint16_t kSectionNames = 0x1FDF;  // far pointers
inline constexpr std::uint16_t kSectionPrices = 0x1FF3;
inline constexpr std::uint16_t kRatingClasses = 0x1C59;  // base and cap byte per class
inline constexpr std::uint16_t kNothingDamaged = 0x30A8;
inline constexpr std::uint16_t kSectionTitle = 0x30DC;
inline constexpr std::uint16_t kRepairPayerTitle = 0x30F2;
inline constexpr std::uint16_t kRepairPrompt = 0x3122;
inline constexpr std::uint16_t kGunPrices = 0x1EA6;  // nine 32-bit purchase prices
inline constexpr std::uint16_t kGunSalePrices = 0x1E82;

void repair(GroundGame& game);
std::vector<std::uint8_t> damaged_sections(const GroundGame& game);
std::vector<ui::ListRow> section_rows(const GroundGame& game,
                                      const std::vector<std::uint8_t>& sections);
// Rates ship section s (0..3) afresh from its damage and the leader's skills.
void update_ship_stat(GroundGame& game, std::uint8_t s);

// The gun bays: buying into the first free bay, selling out of either.
enum class GunForm { tabbed, one_line };
// f is the gun code less 1; 8 is the missile launcher.
std::string gun_name(std::uint8_t f, GunForm form);
std::vector<ui::ListRow> weapon_rows(const GroundGame& game,
                                     const std::array<std::uint32_t, 9>& prices);
void buy_weapon(GroundGame& game);
void sell_weapon(GroundGame& game);

// The NUL-terminated bytes at a data-segment offset.
engine::Bytes ds_text(const GroundGame& game, std::uint16_t offset);
// The text the far pointer at the data-segment offset names.
engine::Bytes ds_text_far(const GroundGame& game, std::uint16_t cell);
// The payer's name as the image holds it: the account's for -2, else member n's.
engine::Bytes payer_bytes(const GroundGame& game, std::int32_t payer);
// "There is no more money in <name>'s account."
engine::Bytes out_of_money_text(const GroundGame& game, std::int32_t payer);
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
