#pragma once

#include <cstdint>
#include <string>

#include "ks1/ground/state/state.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

// The item commands of the ground menus and keys: the member question shared by Use and Take,
// using what a member holds in his hands with its effect, switching a light, and taking the
// object that lies on the party's cell.
namespace ks1::commands_items {

// Data-segment cells.
inline constexpr std::uint16_t kBroken = dseg::kBrokenUp;  // u16: non-zero while broken up
inline constexpr std::uint16_t kSelected = dseg::kWalker;  // u16: the selected walker
inline constexpr std::uint16_t kMemberMenu = 0x427A;       // the member menu record
inline constexpr std::uint16_t kMemberText = 0x4296;       // its question text far pointer
inline constexpr std::uint16_t kHandMenu = 0x43F1;         // the two-hand menu record
inline constexpr std::uint16_t kHandText = 0x440D;         // its question text far pointer
inline constexpr std::uint16_t kQuestionSegment = 0x8801;  // the question of a menu
inline constexpr std::uint16_t kLevelLetter =
    dseg::kMapLetter;  // first byte of the level picture name
inline constexpr std::uint16_t kViewColumn = dseg::kViewLeft;  // u16: the view origin column
inline constexpr std::uint16_t kDoorIndex = dseg::kLevel;      // byte: bit index into kDoorBits
inline constexpr std::uint16_t kDoorBits = 0x5E1D;             // byte

// Object types that the use rules know.
inline constexpr std::uint16_t kDrug = 7;
inline constexpr std::uint16_t kMedicalKit = 9;
inline constexpr std::uint16_t kLight = 11;
inline constexpr std::uint16_t kBreachingCharge = 12;
inline constexpr std::uint16_t kOxygenTank = 13;
inline constexpr std::uint8_t kFullOxygen = 45;

// Asks which member (the text, bytes of the game's character set, becomes the member menu's
// question); while the party is broken up the selected walker answers. FFFFh when backed out.
std::uint16_t ask_member(GroundGame& game, ByteView text);
// The Use command: 0 after an effect was applied, FFFFh otherwise.
std::uint16_t use_item(GroundGame& game);
// The effect of member m's object in cell 21 + h (16-bit) on member t, for object type k.
void apply_item_effect(GroundGame& game, std::uint16_t m, std::uint16_t h, std::uint16_t t,
                       std::uint16_t k);
// The light key: switches the first light a living member carries and returns the line for the
// combat log.
std::string toggle_light(GroundGame& game);
// The Take command: 0 when it ended, FFFFh when the member question was backed out of.
std::uint16_t take_item(GroundGame& game);

// An item name as the player reads it: the boot raised lower-case letters by 80h, which is undone
// here; every other byte is the character of the same code.
std::string readable_name(const GroundGame& game, ByteView name);

}  // namespace ks1::commands_items

namespace ks1::inventory {

// Puts the object of member m's cell s on the member's map cell; refused in the starport area
// and when the area's object entries are full. The pick (DS:6EFC) is released in every case.
void drop_item(GroundGame& game, std::uint16_t m, std::uint16_t s);

}  // namespace ks1::inventory
