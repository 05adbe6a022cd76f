#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"

// The member inventory screen opened with F1-F5: picking, moving, readying, unreadying and
// handing over objects, dropping by leaving with a pick, skill pages and detail views.
namespace ks1::inventory {

// Data-segment cells of the screen.
inline constexpr std::uint16_t kPicked = 0x6EFC;      // u16: picked pack cell + 1, 0 none
inline constexpr std::uint16_t kSelector = 0x3FF7;    // u16: the marked entry 0-7
inline constexpr std::uint16_t kBrowseFrom = 0x6EFA;  // u16: where the next browse starts
inline constexpr std::uint16_t kBrowsing = 0x6ECA;    // u16: a browsed detail view is open
inline constexpr std::uint16_t kSkillStart = 0x6ECE;  // u16: first skill of the page shown
inline constexpr std::uint16_t kSkillEnd = 0x6ED0;    // u16: the page reached the last skill
inline constexpr std::uint16_t kButtons = 0x3E41;     // the screen's 9-byte button records
inline constexpr std::uint16_t kButtonCount = 43;
// Byte: the key of the first button record, the command button that prompt variants 0 and 1
// share; drawing either variant sets it from kCommandKeys. The pack cells' buttons follow it.
inline constexpr std::uint16_t kCommandKey = kButtons + 8;
inline constexpr std::uint16_t kCommandKeys = 0x3FE5;     // byte each: the keys of variants 0, 1
inline constexpr std::uint16_t kEquipmentRects = 0x3BC4;  // cells 19-22, 8 bytes each
inline constexpr std::uint16_t kHandRects = 0x3BD4;       // cells 21-22

// Member m's skill i (0-79) as the skill pages read it: 0 for the unused skills while the look
// setting disables them.
std::uint8_t skill_level(const GroundGame& game, std::uint16_t m, std::uint16_t i);

// The screen of member m; nothing for a member with no hits left.
void run_screen(GroundGame& game, std::uint16_t m);
// Chooses a pack cell to pick (with `pick`, or when nothing is picked) or a cell to move the
// pick to: 0 after a pick, 1 after a move or an unpick.
std::uint16_t pick_or_move(GroundGame& game, std::uint16_t m, bool pick);
// Moves the picked object to cell t, swapping with what lies there.
void place_picked(GroundGame& game, std::uint16_t m, std::uint16_t t);
// Readies the object of pack cell s (FFFFh: chosen) into a hand h (FFFFh: chosen), the armour
// cell for armour or the equipment cell for equipment.
void ready_item(GroundGame& game, std::uint16_t m, std::uint16_t s, std::uint16_t h);
// Puts the object of equipment cell 19 + j (FFFFh: chosen) back into the pack.
void unready_item(GroundGame& game, std::uint16_t m, std::uint16_t j);
// Hands the picked object to member n; nothing while the party is broken up.
void give_item(GroundGame& game, std::uint16_t m, std::uint16_t n);
// The next skill page, or with `back` the first one.
void skill_page(GroundGame& game, std::uint16_t m, bool back);

}  // namespace ks1::inventory
