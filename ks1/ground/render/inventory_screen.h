#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"

// The drawing of a member's inventory and equipment screen: the whole screen, the pictures of
// single item slots, their frames, the command buttons and the hits gauge of the top strip.
// Every routine draws through its own Painter (draw mode 2) on the drawing page of the image.
namespace ks1::inventory {

// Data-segment cells of the screen.
inline constexpr std::uint16_t kScreenLabels = 0x3CD0;  // the screen's label table
inline constexpr std::uint16_t kTitleText = 0x3D1C;     // far pointer of label entry 8
inline constexpr std::uint16_t kPrimaryLabel = 0x3CE6;  // far pointer of label entry 2
inline constexpr std::uint16_t kSecondLabel = 0x3CEF;   // far pointer of label entry 3
inline constexpr std::uint16_t kButtonTexts = 0x3FCD;   // far pointer of button b at + 4b
inline constexpr std::uint16_t kMoving = 0x6ECB;        // byte: with DS:6ECA, the "Move" title
inline constexpr std::uint16_t kSkillNames = 0x1479;    // far pointer of skill k at + 4k

// The whole screen of member m; with `show_pointer` the drawn pointer is brought up to date
// afterwards (which flips the pages).
void draw_inventory_screen(GroundGame& game, std::uint16_t m, bool show_pointer);
// The picture of the item in slot s at the slot's place; its picture number, FFFFh for an
// empty slot (nothing drawn then).
std::uint16_t draw_slot_picture(GroundGame& game, std::uint16_t m, std::uint16_t s);
// A frame around slot s, twice as wide for a double-width picture.
void frame_slot(GroundGame& game, std::uint16_t m, std::uint16_t s, std::uint8_t colour);
// Blanks slot s's picture area (both halves of a double-width picture).
void clear_slot(GroundGame& game, std::uint16_t m, std::uint16_t s);
// Command button b (0..5); nothing for b of 6 or more. Buttons 0 and 1 also set the command
// key (kCommandKey) to their own key from kCommandKeys.
void draw_button(GroundGame& game, std::uint16_t b);
// Member m's hits gauge of the top strip with its split mark.
void draw_gauge(GroundGame& game, std::uint16_t m);

}  // namespace ks1::inventory
