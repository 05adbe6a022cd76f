#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/present/pic.h"
#include "tests/kit/bytes.h"

// The crew record's items: definitions of the side segment, the two item picture sheets and
// the slot places of the record screen.
namespace ks1 {
struct SpaceGame;
}

namespace kit {

struct ItemDefinition {
    std::string name;
    std::uint16_t category = 0;  // 2 a weapon, 3 worn in slot 20, 4 worn in slot 19
    std::uint16_t weight = 0;
    std::uint8_t picture = 0;  // 100 or more: a two-slot item
    std::uint8_t flags = 0;
    std::uint8_t capacity = 0;
};

// A side segment of `size` bytes holding definition d at 46 d.
Bytes item_side(const std::vector<ItemDefinition>& definitions, std::size_t size = 4096);

// Sheet 0: 12 x 24 pixels wide, 8 cells of 15 rows; sheet 1: 6 x 48 pixels wide, 4 cells of 15
// rows. Pixel (row, x) of sheet k has colour sheet_colour(k, row, x).
std::uint8_t sheet_colour(unsigned sheet, int row, int x);
engine::bin::Pic item_sheet(unsigned sheet);

// The place of slot s on the record screen: row 20 + 16 (s / 6) and column 8 + 48 (s % 6) for
// the pack, a row of their own (row 100, column 8 + 56 (s - 19)) for slots 19..22.
std::pair<int, int> slot_place(unsigned s);

// The game's side segment, both sheets as SPOBJ.DAT's first pictures, the slot places at
// DS:0x1C1B, the worn boxes at DS:0x1BFB and the pointers of the item look-up (party 9000:0000,
// definitions 9100:0000).
void use_crew_items(ks1::SpaceGame& game, const std::vector<ItemDefinition>& definitions);

}  // namespace kit
