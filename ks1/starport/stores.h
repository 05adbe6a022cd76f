#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/result.h"
#include "ks1/display/text_window.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/memory_access.h"

// The weapons, armour and general stores: their stock, purchases and sales, the grenade and
// ammunition counters, and the objects a purchase creates in the party block.
namespace ks1::stores {

inline constexpr std::uint16_t kStoreFlag = 0x7012;      // word: 0 inside a store, 1 once left
inline constexpr std::uint16_t kBuyMenu = 0x2042;        // two far texts: buy, sell
inline constexpr std::uint16_t kWeaponMenu = 0x204A;     // three far texts: weapons, ammo, grenades
inline constexpr std::uint16_t kGeneralMenu = 0x2096;    // two far texts: supplies, selling
inline constexpr std::uint16_t kGrenadeNames = 0x1FF8;   // far texts of the three grenade kinds
inline constexpr std::uint16_t kGrenadePrices = 0x2004;  // u32 per grenade kind
inline constexpr std::uint16_t kMagazinePrices = 0x2010;  // u16 per item id
inline constexpr std::uint8_t kDefaultColour = 10;
inline constexpr shop_menu::TextWindow kShopWindow{57, 0, 192, 141, 15, 2};

void weapons_store(GroundGame& game, std::uint8_t world_tech, std::uint8_t world_law);
void armour_shop(GroundGame& game, std::uint8_t world_tech);
void general_store(GroundGame& game);

// Creates an object of the item in the first free object slot: its number 1..256, or 0 with
// nothing written. Mode 0: quantity 0; mode 1: the low four bits of the item's quantity byte;
// mode 2: the whole byte, the charge left as it was. Modes 0 and 1 take the item's charge.
std::uint16_t new_object(GroundGame& game, std::uint8_t item, std::uint8_t mode);
// Gives the member the armour item and its second piece: 1, or 0 / -1 with nothing kept.
std::int32_t give_armour(GroundGame& game, std::int32_t member, std::uint8_t item);
// The texts of entries first .. last - 1 of a far-pointer table in the data segment.
std::vector<engine::Bytes> far_text_list(const GroundGame& game, std::uint16_t table,
                                         std::uint16_t first, std::uint16_t last);

// The general store's sale of pack items.
void sell_items(GroundGame& game);
// The weapons store's sale; false only when the seller had no weapon the first time.
bool sell_weapons(GroundGame& game, std::uint8_t world_tech, std::int32_t seller,
                  std::int32_t recipient, std::uint32_t money, std::uint8_t world_law);
// Empties the member's item cell and frees its object.
void sell_slot(GroundGame& game, std::int32_t member, std::uint16_t cell);

void grenade_shop(GroundGame& game, std::int32_t payer, std::int32_t receiver, std::uint32_t money);
// 1 when the list was shown, 0 when nothing of the receiver takes magazines, -1 when nothing
// is affordable.
std::int32_t ammo_shop(GroundGame& game, std::int32_t payer, std::int32_t receiver,
                       std::uint32_t money, std::uint8_t world_law);

// The buying factor of a discount: 100 - discount as a signed 16-bit value, floored at 0 so
// that a discount above 100 never pays the buyer.
std::int32_t buying_factor(std::int32_t discount);
// Pieces of the party block and the item table that the counters share.
engine::Bytes member_name(const GroundGame& game, std::int32_t member);
engine::Bytes item_name(const GroundGame& game, std::uint16_t item);
std::uint32_t item_field(const GroundGame& game, std::uint16_t item, std::uint16_t at,
                         unsigned width);
// The payer's colour: member n + 1, 6 for the party account.
std::uint8_t payer_colour(std::int32_t payer);
void set_colour(GroundGame& game, std::uint8_t colour);
// Text output back on the shown page and the line counter on the message line.
void after_menu(GroundGame& game);
// The object number in member m's item cell s.
std::uint16_t cell_object(const GroundGame& game, std::int32_t member, std::uint16_t cell);
std::uint16_t object_at(std::uint16_t object);  // party-block offset of object 1..256
void free_object(GroundGame& game, std::uint16_t object);
// The decimal digits of a value.
engine::Bytes decimal(std::int64_t value);
engine::Bytes text(std::string_view s);

}  // namespace ks1::stores

namespace ks1::starport {
// Appends the bytes at the far pointer's positions from .. to - 1, up to the first NUL.
void append_far_text(const GroundGame& game, state::FarPtr ptr, std::uint32_t from,
                     std::uint32_t to, engine::Bytes& text);
}  // namespace ks1::starport
