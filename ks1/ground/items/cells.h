#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "ks1/ground/state/state.h"
#include "ks1/machine/memory_access.h"

// The 23 item cells of a party member and the objects they hold: cells 0-18 are the pack, 19
// the equipment cell, 20 armour, 21 and 22 the two hands. A cell word above 0 names an instance
// of the active-object table, FFFFh blocks the cell after a pack cell that holds a two-cell
// object, 0 is empty. Every write goes through the traced image access.
namespace ks1::commands_items {

inline constexpr std::uint16_t kNone = 0xFFFF;
inline constexpr std::uint16_t kBlocked = 0xFFFF;  // second cell of a two-cell object
inline constexpr std::uint8_t kPackCells = 19;     // cells 0..18
inline constexpr std::uint8_t kEquipmentCell = 19;
inline constexpr std::uint8_t kArmourCell = 20;
inline constexpr std::uint8_t kPrimaryHand = 21;
inline constexpr std::uint8_t kSecondHand = 22;
inline constexpr std::uint8_t kCells = 23;
inline constexpr std::uint8_t kTwoCellBulk = 100;    // bulk from which an object fills two cells
inline constexpr std::uint16_t kStartMask = 0x4D16;  // u32: bit s, a two-cell object may start at s

// Item definition fields.
inline constexpr std::uint16_t kDefBulk = 38;
inline constexpr std::uint16_t kDefKind = 39;  // drug kind for drugs
inline constexpr std::uint8_t kFreeId = 0xFF;

// Member record fields (record of member m at party block 256(m + 1) + 2).
inline constexpr std::uint16_t kMaxHits = 35;
inline constexpr std::uint16_t kHits = 37;
inline constexpr std::uint16_t kOxygen = 38;
inline constexpr std::uint16_t kCondition = 40;
inline constexpr std::uint16_t kMedicalSkill = 84;
inline constexpr std::uint16_t kSkills = 41;  // 80 skill bytes

// Party block offset of field `field` of member m's record.
constexpr std::uint16_t member_field(std::uint16_t m, std::uint16_t field) {
    return static_cast<std::uint16_t>(256 * (m + 1) + 2 + field);
}
// Party block offset of member m's cell s.
constexpr std::uint16_t cell_place(std::uint16_t m, std::uint16_t s) {
    return static_cast<std::uint16_t>(462 + 256 * m + 2 * s);
}
// Party block offset of instance n.
constexpr std::uint16_t instance_place(std::uint16_t n) {
    return static_cast<std::uint16_t>(2685 + 5 * n);
}

// The cell word, as a signed 16-bit value.
std::int16_t cell_word(const GroundGame& game, std::uint16_t m, std::uint16_t s);
void set_cell_word(GroundGame& game, std::uint16_t m, std::uint16_t s, std::uint16_t value);
// A byte of member m's record.
std::uint8_t member_byte(const GroundGame& game, std::uint16_t m, std::uint16_t field);
void set_member_byte(GroundGame& game, std::uint16_t m, std::uint16_t field, std::uint8_t value);

// The item definition of object id i.
state::FarPtr item_definition(const GroundGame& game, std::uint16_t id);
// The bulk of instance n's object.
std::uint8_t instance_bulk(const GroundGame& game, std::uint16_t n);
// The name bytes of instance n's object up to its zero byte (at most 29), as the table holds them.
Bytes instance_name(const GroundGame& game, std::uint16_t n);

// The bulk of the cell's object; FFFFh when the cell word is 0 or negative.
std::uint16_t item_bulk(const GroundGame& game, std::uint16_t m, std::uint16_t s);
// The object type word of the cell's object; FFFFh when the cell word is 0 or negative.
std::uint16_t slot_object(const GroundGame& game, std::uint16_t m, std::uint16_t s);
// The instance and the item definition of the cell's object; nothing when the cell word is 0 or
// negative.
std::optional<std::pair<state::FarPtr, state::FarPtr>> slot_pointers(const GroundGame& game,
                                                                     std::uint16_t m,
                                                                     std::uint16_t s);
// Whether cell s may take a one-cell (or, with `two`, a two-cell) object. A two-cell object
// never starts at cell 18 or above: its blocked partner would land on the equipment cell.
bool cell_accepts(const GroundGame& game, std::uint16_t m, std::uint16_t s, bool two);
// An empty pack cell (the preferred cell p first, with `try_preferred`) that takes an object of
// bulk b; FFFFh when none fits.
std::uint16_t find_free_cell(const GroundGame& game, std::uint16_t m, std::uint16_t b,
                             bool try_preferred, std::uint16_t p);
// Puts instance n into the first free pack cell that takes it (blocking the next for a two-cell
// object): the cell used, or FFFFh with nothing written.
std::uint16_t stow_item(GroundGame& game, std::uint16_t m, std::uint16_t n);
// Empties cell s (and the blocked partner of a two-cell object in a pack cell); the instance
// stays allocated.
void clear_item_slot(GroundGame& game, std::uint16_t m, std::uint16_t s);
// Frees the cell's instance and empties the cell; the next cell is left alone.
void destroy_item(GroundGame& game, std::uint16_t m, std::uint16_t s);

}  // namespace ks1::commands_items
