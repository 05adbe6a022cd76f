#pragma once

#include <cstdint>

#include "ks1/machine/machine.h"

// The game's keys and mouse as the 1990 menus read them.
namespace ks1::menu {

// Data-segment cells of the 1990 pointer and key waits.
inline constexpr std::uint16_t kPointerButtons = 0x6FF8;  // u16
inline constexpr std::uint16_t kPointerX = 0x6FFC;        // u16
inline constexpr std::uint16_t kPointerY = 0x6FFE;        // u16
inline constexpr std::uint16_t kPointerFenced = 0x7012;   // u16: keep out of the panel corner
inline constexpr std::uint16_t kButtonSet = 0x6E2C;  // byte: 0 the table at 0x1ED2, else 0x1F59
inline constexpr std::uint16_t kListMode = 0x6E2D;   // byte: a click answers with its row
inline constexpr std::uint16_t kListRow = 0x6E0C;    // word: row of the last list click
inline constexpr std::uint16_t kButtonsMain = 0x1ED2;
inline constexpr std::uint16_t kButtonsOther = 0x1F59;
inline constexpr std::uint16_t kButtonLimit = 0x1C71;  // 9-byte records that fit in 64 KiB
// wait_key's value for a list click between rows 10 and 190.
inline constexpr std::uint16_t kListClick = 5000;

struct PointerPos {
    std::int16_t y = 0;
    std::int16_t x = 0;
    bool operator==(const PointerPos&) const = default;
};

// Reads the host pointer into the image, keeping it out of the panel corner (x up to 192, y
// from 47) while fenced; with `move_host` the corrected position also goes back to the host.
PointerPos take_pointer(Machine& game, bool move_host);

// The 1990 routine read_mouse: take_pointer that moves the host pointer.
void read_mouse(Machine& game);

// Tests the last click (row DS:7008, column DS:700A) against the 9-byte button records at
// `table` (row, column, height, width, key; at most `limit` of them, ending at a record with key
// 0): the first button hit puts its key into the key byte and consumes the click.
void click_button(Machine& game, std::uint16_t table, std::uint16_t limit);

// The 1990 key value of a scan code; 0 for none.
std::uint16_t translate_scan_code(const Machine& game, std::uint8_t scan);
// A held cursor or keypad key: its key byte, bit 7 ignored, is at least this; its release
// clears the key byte.
inline constexpr std::uint8_t kHeldKeyFloor = 0x47;
// A scan code (bit 7 set on release) as the keyboard handler stores it.
void feed_scan_code(Machine& game, std::uint8_t scan);
// The 1990 key wait of the menus: a key's value, a button's key for a click, or in list mode the
// click's row class (5 top, 6 bottom, 5000 with the row in DS:6E0C).
std::uint16_t wait_key(Machine& game);

}  // namespace ks1::menu
