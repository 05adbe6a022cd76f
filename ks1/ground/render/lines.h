#pragma once

#include <cstdint>
#include <optional>

#include "ks1/display/paint.h"
#include "ks1/machine/memory_access.h"

namespace ks1 {
struct GroundGame;
}

// The firearm lines, ammunition bars, characteristic digits and service title of a member.
namespace ks1::render {

// Member m's name: its record's bytes up to the first zero, at most the 20 of the field.
Bytes member_name(const GroundGame& game, std::uint16_t m);

// The item in a member's item slot, as the panel and the lines read it.
struct SlotItem {
    std::uint8_t count = 0;     // instance byte 1
    std::uint8_t loaded = 0;    // instance byte 2
    std::uint16_t type = 0;     // definition word 29 (2 = firearm)
    std::uint8_t picture = 0;   // definition byte 38
    std::uint8_t flags = 0;     // definition byte 39
    std::uint8_t capacity = 0;  // definition byte 40
    state::FarPtr definition;
};
std::optional<SlotItem> slot_item(const GroundGame& game, std::uint8_t m, std::uint8_t s);

// The ammunition glyph of item flags: 7 for bits 6..7 = 01, else 8.
std::uint8_t ammo_glyph(std::uint8_t flags);
// At the cursor: the glyph once in colour 10 per round loaded, then the text colour becomes
// `empty_colour` and the glyph is drawn once per round missing up to the capacity.
void print_ammo(paint::Painter& p, std::uint8_t glyph, std::uint8_t loaded, std::uint8_t capacity,
                std::uint8_t empty_colour);

// The firearm's name at (row, 186) and, with flag bit 5, its count at (row, 294): 1; 0 when
// the slot holds no firearm.
std::uint16_t draw_weapon_line(GroundGame& game, paint::Painter& p, std::uint8_t m, std::uint8_t s,
                               std::int32_t row);
// 0xFFFF without a firearm, 0 for one that shows no ammunition, else its flags & 0xC0 after
// drawing the bar.
std::uint16_t draw_ammo_bar(GroundGame& game, paint::Painter& p, std::uint8_t m, std::uint8_t s,
                            std::int32_t row, std::int32_t x);
// Six party-block bytes from 256m + b as one character each, in a column or a line.
void draw_hex_profile(paint::Painter& p, std::uint8_t m, std::uint16_t b, bool vertical);
// "ex-", the service name and, outside service 3, the rank title.
void draw_service_title(paint::Painter& p, std::uint8_t m, std::int32_t row, std::int32_t x);

}  // namespace ks1::render
