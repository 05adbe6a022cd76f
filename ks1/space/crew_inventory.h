#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "ks1/space/host.h"

// The crew record's inventory: the slot words of the members, the item instances and definitions
// they lead to, the record's drawing routines and the item moves.
namespace ks1 {
struct SpaceGame;
class StationHost;
}  // namespace ks1

namespace ks1::state {

inline constexpr std::uint16_t kSlotPlaces = 0x1C1B;   // 2 x u16 a slot: row, column
inline constexpr std::uint16_t kWornBoxes = 0x1BFB;    // 4 boxes of slots 19..22
inline constexpr std::uint16_t kHandBoxes = 0x1C0B;    // boxes of the hand slots 21, 22
inline constexpr std::uint16_t kTwoSlotMask = 0x2004;  // u32: bit s, a two-slot item may start
inline constexpr std::uint16_t kActionTexts = 0x2008;  // far pointers, one an action
inline constexpr std::uint16_t kSkillNames = 0x1ADB;   // far pointers, one a skill
inline constexpr std::uint16_t kListBoxes = 0x4656;    // boxes of the slot list
inline constexpr std::uint16_t kListCount = 0x46F4;    // i16: boxes in the slot list
inline constexpr std::uint16_t kListSlots = 0x46FA;    // u16 a box: the slot it stands for
inline constexpr std::uint16_t kListStart = 0x4720;    // u16: the box the chooser starts on
inline constexpr std::uint16_t kItemCursor = 0x4722;   // u16: next_inventory_item's start slot
inline constexpr std::uint16_t kChosenSlot = 0x4724;   // u16: selected slot + 1, 0 none

inline constexpr std::uint16_t kPackSlotCount = 19;
inline constexpr std::uint16_t kSlotCount = 23;
inline constexpr std::uint16_t kNoSlot = 0xFFFF;

// The definition fields of an item, read through its slot.
struct ItemRecord {
    std::uint16_t instance = 0;    // party offset of the instance record
    std::uint16_t definition = 0;  // side-segment offset of the definition record
};

// Slot s of member m (16-bit offsets; 0 outside the party block).
std::uint16_t slot_word(const SpaceGame& game, std::uint16_t m, std::uint16_t s);
void set_slot_word(SpaceGame& game, std::uint16_t m, std::uint16_t s, std::uint16_t w);
// A side-segment byte or word; 0 outside it.
std::uint8_t side_byte(const SpaceGame& game, std::uint32_t at);
std::uint16_t side_word(const SpaceGame& game, std::uint32_t at);
// The item of a slot word (non-zero, bit 15 clear), none otherwise.
std::optional<ItemRecord> item_of_word(const SpaceGame& game, std::uint16_t w);
std::optional<ItemRecord> slot_item(const SpaceGame& game, std::uint16_t m, std::uint16_t s);
// The picture of the definition the word leads to, read even when the word holds no item.
std::uint8_t word_picture(const SpaceGame& game, std::uint16_t w);
// Whether the slot holds an item whose picture is 100 or more.
bool holds_two_slot_item(const SpaceGame& game, std::uint16_t m, std::uint16_t s);

std::optional<std::uint16_t> get_inventory_instance(SpaceGame& game, std::uint16_t member,
                                                    std::uint16_t slot);
std::optional<std::uint16_t> get_inventory_definition(SpaceGame& game, std::uint16_t member,
                                                      std::uint16_t slot);
std::uint16_t get_inventory_item_type(const SpaceGame& game, std::uint16_t m, std::uint16_t s);
std::uint16_t inventory_item_category(const SpaceGame& game, std::uint16_t m, std::uint16_t s);
std::uint16_t carried_weight(const SpaceGame& game, std::uint16_t m);

// Drawing.
void draw_item_icon(SpaceGame& game, std::int16_t picture, std::int16_t row,
                    std::int16_t byte_column);
std::uint16_t draw_inventory_slot(SpaceGame& game, std::uint16_t m, std::uint16_t s);
void erase_inventory_slot(SpaceGame& game, std::uint16_t m, std::uint16_t s);
void highlight_inventory_slot(SpaceGame& game, std::uint16_t m, std::uint16_t s,
                              std::uint8_t colour);
void draw_character_inventory(SpaceGame& game, std::uint16_t m);
std::uint16_t draw_equipped_weapon(SpaceGame& game, std::uint16_t m, std::uint16_t s,
                                   std::uint16_t row);
std::uint16_t draw_weapon_capacity(SpaceGame& game, std::uint16_t m, std::uint16_t s,
                                   std::uint16_t row, std::uint16_t column);
std::uint16_t draw_value_bar(SpaceGame& game, std::int16_t row, std::int16_t column,
                             std::int16_t height, std::uint8_t colour, std::uint16_t value,
                             std::int16_t maximum, std::int16_t full_width);
void draw_character_skills(SpaceGame& game, std::uint16_t m);
void draw_attributes(SpaceGame& game, const std::array<std::uint8_t, 6>& values, bool vertical);
void draw_inventory_action(SpaceGame& game, std::uint16_t k);
void highlight_inventory_action(SpaceGame& game, std::uint16_t k);
void unhighlight_inventory_action(SpaceGame& game, std::uint16_t k);
// Member m's worn slots in the top panel; with both pages, drawn hidden and copied to the shown.
void draw_member_equipment(SpaceGame& game, std::uint16_t m, bool both_pages);
// Rows 0..52 of the hidden page onto the shown page, the pointer hidden meanwhile.
void copy_top_strip(SpaceGame& game);
// The next pack slot holding anything but 0 or 0xFFFF, once round from DS:0x4722.
std::optional<std::uint16_t> next_inventory_item(SpaceGame& game, std::uint16_t m);
// The key byte once a key is pressed (pointer shown meanwhile); the key cells are cleared.
std::uint8_t wait_translated_key(SpaceGame& game);
// Raises the inventory prompt, waits for the mouse buttons to be let go when DS:0x4856 asks,
// then waits for a key.
std::uint8_t read_translated_key(SpaceGame& game);

// Moves.
bool fits_two_slot_item(const SpaceGame& game, std::uint16_t m, std::uint16_t s);
std::uint16_t find_free_slot(const SpaceGame& game, std::int16_t picture, std::uint16_t m,
                             std::uint16_t c, bool prefer);
void list_inventory_boxes(SpaceGame& game, std::uint16_t m, bool moving);
std::uint16_t choose_inventory_slot(SpaceGame& game);
bool stow_item(SpaceGame& game, std::uint16_t m, std::uint16_t s);
void select_inventory_slot(SpaceGame& game, std::uint16_t m, bool fresh);
std::uint16_t can_swap_inventory_slots(const SpaceGame& game, std::uint16_t m, std::uint16_t s);
void swap_inventory_slots(SpaceGame& game, std::uint16_t m, std::uint16_t s);
void transfer_selected_item(SpaceGame& game, std::uint16_t m, std::uint16_t b);
void equip_inventory_item(SpaceGame& game, std::uint16_t m, std::uint16_t item,
                          std::int16_t target);
void unequip_inventory_item(SpaceGame& game, std::uint16_t m, std::int16_t k);

}  // namespace ks1::state

// The routines above by their 1990 names, for the stage's own station table.
namespace ks1::state::own {

using Routine = host::RoutineResult(StationHost& host, host::Args words);

Routine read_translated_key, long_to_string, number_to_string, draw_value_bar, carried_weight,
    inventory_item_category, get_inventory_item_type, inventory_slot_marker,
    can_swap_inventory_slots, draw_inventory_slot, draw_weapon_capacity, draw_equipped_weapon,
    swap_inventory_slots, transfer_selected_item, unequip_inventory_item, equip_inventory_item,
    select_inventory_slot, highlight_inventory_slot, draw_item_icon, draw_character_inventory,
    draw_character_skills, draw_inventory_action, highlight_inventory_action,
    unhighlight_inventory_action;

}  // namespace ks1::state::own
