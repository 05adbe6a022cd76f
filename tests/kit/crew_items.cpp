/*
 * Fills a SpaceGame with everything a crew record's items are drawn from, so that tests need no
 * game data. use_crew_items does the whole setup: it installs the block item_side packs, the two
 * sheets item_sheet paints and the coordinates slot_place gives. sheet_colour and slot_place
 * depend on their arguments alone, so a test can work out an expected pixel or position with the
 * formula the setup used.
 */
#include "tests/kit/crew_items.h"

#include <stdexcept>

#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"
#include "tests/kit/pictures.h"

namespace kit {

Bytes item_side(const std::vector<ItemDefinition>& definitions, std::size_t size) {
    Bytes side(size, 0);
    for (std::size_t d = 0; d < definitions.size(); ++d) {
        const ItemDefinition& def = definitions[d];
        const std::size_t at = 46 * d;
        // The name may fill bytes 0 to 28, since the category starts at byte 29; a full 29-byte
        // name therefore has no zero behind it. With the default 4096 bytes, 89 definitions fit
        // (46 * 89 = 4094).
        if (at + 46 > size || def.name.size() > 29)
            throw std::out_of_range("kit: item definition past the side segment");
        std::copy(def.name.begin(), def.name.end(), side.begin() + static_cast<std::ptrdiff_t>(at));
        // Words are stored low byte first. Bytes 33 to 37 and 41 to 45 of a definition stay zero.
        side[at + 29] = static_cast<std::uint8_t>(def.category);
        side[at + 30] = static_cast<std::uint8_t>(def.category >> 8);
        side[at + 31] = static_cast<std::uint8_t>(def.weight);
        side[at + 32] = static_cast<std::uint8_t>(def.weight >> 8);
        side[at + 38] = def.picture;
        side[at + 39] = def.flags;
        side[at + 40] = def.capacity;
    }
    return side;
}

std::uint8_t sheet_colour(unsigned sheet, int row, int x) {
    // Each cell has its own colour band, with a diagonal so that shifts show.
    const int cell_width = sheet == 0 ? 24 : 48;
    const int cell = (row / 15) * (sheet == 0 ? 12 : 6) + x / cell_width;
    // Colours run from 1 to 15, never 0. Sheet 0, row 16, x 25 is cell 12 + 1 = 13, which gives 1
    // + (39 + 0 + 1) % 15 = 11. Cells five apart get the same band.
    return static_cast<std::uint8_t>(1 + (cell * 3 + sheet * 5 + (row + x) % 4) % 15);
}

engine::bin::Pic item_sheet(unsigned sheet) {
    const std::uint16_t width = 36;  // bytes: 288 pixels, 12 narrow or 6 wide cells a row
    const std::uint16_t height = sheet == 0 ? 120 : 60;
    Bytes pixels(std::size_t{height} * width * 8);
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < width * 8; ++x)
            pixels[static_cast<std::size_t>(r * width * 8 + x)] = sheet_colour(sheet, r, x);
    return make_pic(height, width, pixels);
}

std::pair<int, int> slot_place(unsigned s) {
    // Slot 8 lies at row 20 + 16 = 36, column 8 + 96 = 104.
    if (s < 19) return {20 + 16 * static_cast<int>(s / 6), 8 + 48 * static_cast<int>(s % 6)};
    return {100, 8 + 56 * static_cast<int>(s - 19)};
}

void use_crew_items(ks1::SpaceGame& game, const std::vector<ItemDefinition>& definitions) {
    using ks1::state::space_poke_word;
    game.side = item_side(definitions);
    // Only grows the list, so pictures already loaded behind the first two are kept.
    if (game.assets.objects.size() < 2) game.assets.objects.resize(2);
    game.assets.objects[0] = item_sheet(0);
    game.assets.objects[1] = item_sheet(1);
    for (unsigned s = 0; s < 23; ++s) {
        const auto [row, column] = slot_place(s);
        space_poke_word(game, static_cast<std::uint16_t>(0x1C1B + 4 * s),
                        static_cast<std::uint16_t>(row));
        space_poke_word(game, static_cast<std::uint16_t>(0x1C1B + 4 * s + 2),
                        static_cast<std::uint16_t>(column));
    }
    for (unsigned k = 0; k < 4; ++k) {
        const auto [row, column] = slot_place(19 + k);
        const auto at = static_cast<std::uint16_t>(0x1BFB + 8 * k);
        // A box is four words: row, column, 17 and 24. It starts one row above its slot, and the
        // four boxes end exactly where the slot places begin, at 0x1C1B.
        space_poke_word(game, at, static_cast<std::uint16_t>(row - 1));
        space_poke_word(game, static_cast<std::uint16_t>(at + 2),
                        static_cast<std::uint16_t>(column));
        space_poke_word(game, static_cast<std::uint16_t>(at + 4), 17);
        space_poke_word(game, static_cast<std::uint16_t>(at + 6), 24);
    }
    // The offset word comes before the segment word in both pointers.
    space_poke_word(game, 0x3456, 0);
    space_poke_word(game, 0x3458, 0x9000);
    space_poke_word(game, 0x3AAC, 0);
    space_poke_word(game, 0x3AAE, 0x9100);
}

}  // namespace kit
