/*
 * Loads a star system into the space image and works out where its objects stand. The file's
 * records are checked, copied into parallel object tables and then given positions and sizes for
 * the current orbit time. The ship is placed last because it may take the position of an object
 * just computed. The placement step reads its input from the image alone, so it can be run again
 * by itself once the orbit time there has changed.
 */
#include "ks1/space/system_objects.h"

#include <array>
#include <string>

#include <fmt/format.h>

#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"

namespace ks1::state {
namespace {

// Sprite sizes by sprite number (0..37), then the orbit offsets of top-level objects (38..47)
// and of satellites (48..57); phases -3..-1 reach back into the entries before 38 and 48.
constexpr std::array<std::int16_t, 58> kShapes = {
    1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 5, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 2, 7, 6, 5, 3, 0, 0, 3, 5, 6, 7, 3, 3, 2, 1, 0, 0, 1, 2, 3, 3,
};

constexpr std::uint16_t u16(std::int32_t v) {
    return static_cast<std::uint16_t>(v);
}

std::int16_t element(const SpaceGame& game, std::uint16_t base, std::int32_t k) {
    return static_cast<std::int16_t>(space_word_element(game, base, u16(k)));
}

}  // namespace

engine::Result<void> read_orbit_objects(SpaceGame& game) {
    const auto count = static_cast<std::int16_t>(space_peek_word(game, kObjectCount));
    if (count < 0 || count > kMaxObjects) return std::unexpected("39AF: invalid object count");
    const auto time = static_cast<std::int16_t>(space_peek_word(game, kOrbitTime));
    std::int32_t moons_left = 0;
    std::int16_t parent_x = 0;
    std::int16_t parent_y = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int16_t g = element(game, kObjectOrbit, k);
        // The time wraps after this many steps, 32 for g = 1. A g of -1, or of 4095 after the cut
        // to 16 bits, gives 0, and a remainder by 0 is undefined.
        const auto h = static_cast<std::int16_t>(16 * g + 16);
        if (h == 0) return std::unexpected("39AF: zero orbit divisor");
        const auto l = static_cast<std::int16_t>(element(game, kObjectPhase, k) + time % h);
        const std::int32_t m = l % 16;
        // A remainder keeps its sign in C++, so m runs from -15 to 15. At -4 or below the object
        // keeps the position already in the image.
        if (m > -4) {
            const std::int32_t quarter = m / 4;
            const std::int32_t p = m - 4 * quarter;
            std::int32_t r = 0;
            std::int32_t cx = 186;
            std::int32_t cy = 186;
            std::size_t a_at = 38;
            std::size_t b_at = 43;
            if (moons_left == 0) {
                r = 2 * g;
            } else {
                r = g + element(game, kObjectSize, k);
                cx = parent_x;
                cy = parent_y;
                a_at = 48;
                b_at = 53;
            }
            // For a top-level object with g = 1, phase 2 and time 37: h = 32, l = 2 + 5 = 7,
            // quarter = 1, p = 3 and r = 2. Then a = 3 · 2 = 6 and b = 6 · 2 = 12, which puts it
            // at x = 180, y = 174.
            const std::int32_t a = kShapes[static_cast<std::size_t>(std::int64_t(a_at) + p)] * r;
            const std::int32_t b = kShapes[static_cast<std::size_t>(std::int64_t(b_at) + p)] * r;
            const bool left = quarter == 1 || quarter == 2;
            const bool below = quarter == 2 || quarter == 3;
            space_set_word_element(game, kObjectX, u16(k), u16(left ? cx - a : cx + a));
            space_set_word_element(game, kObjectY, u16(k), u16(below ? cy + b : cy - b));
        }
        const std::uint16_t sprite = space_word_element(game, kObjectSprite, u16(k));
        // The sprite indexes kShapes, whose sizes end at 37; a larger number would read an orbit
        // offset as a size.
        if (sprite > kMaxSprite) return std::unexpected("39AF: invalid sprite");
        space_set_word_element(game, kObjectSize, u16(k), u16(kShapes[sprite]));
        // Satellites follow their parent directly in the tables: a count of 2 makes the next two
        // objects circle it. Their own counts are not read, so satellites do not nest.
        if (moons_left > 0) {
            --moons_left;
        } else {
            moons_left = space_word_element(game, kObjectMoons, u16(k));
            if (moons_left != 0) {
                parent_x = element(game, kObjectX, k);
                parent_y = element(game, kObjectY, k);
            }
        }
    }
    return {};
}

engine::Result<void> read_stp(SpaceGame& game, const engine::bin::CountedTable& file,
                              std::uint8_t system) {
    const std::size_t n = file.records.size();
    bool fits = n <= static_cast<std::size_t>(kMaxObjects);
    for (const auto& record : file.records) fits = fits && record[5] <= kMaxSprite;
    if (!fits) return std::unexpected("STP: unsupported object count/sprite");

    space_poke_byte(game, kSystemDigit, static_cast<std::uint8_t>('0' + system));
    space_poke_word(game, kObjectCount, u16(static_cast<std::int32_t>(n)));
    // One word packs both coordinates, x in the low byte and y above it: 0x0C22 gives x = 34 and y
    // = 12.
    space_poke_word(game, kDefaultShipX, file.value & 0xFF);
    space_poke_word(game, kDefaultShipY, file.value >> 8);
    for (std::size_t k = 0; k < n; ++k) {
        const auto& record = file.records[k];
        const auto at = static_cast<std::uint16_t>(k);
        space_set_word_element(game, kObjectDock, at, record[0]);
        // The cast wraps 255 + 1 to 0, so the factor stays within 0..255 and the divisor 16·g + 16
        // within 16..4096, never zero.
        space_set_word_element(game, kObjectOrbit, at, static_cast<std::uint8_t>(record[1] + 1));
        space_set_word_element(game, kObjectPhase, at, record[2]);
        space_set_word_element(game, kObjectType, at, record[3]);
        space_set_word_element(game, kObjectMoons, at, record[4]);
        space_set_word_element(game, kObjectSprite, at, record[5]);
    }
    if (auto placed = read_orbit_objects(game); !placed) return placed;

    // The ship starts at the world the party is on, or at the first dock without a party.
    const bool short_party = game.party.size() < 8;
    // Dock entries hold the world number + 1, so world 4 looks for 5. The first match wins;
    // without one the ship takes the file's default position.
    const std::int32_t wanted = short_party ? 1 : party_byte(game, 7) + 1;
    const auto count = static_cast<std::int16_t>(space_peek_word(game, kObjectCount));
    std::uint16_t x = space_peek_word(game, kDefaultShipX);
    std::uint16_t y = space_peek_word(game, kDefaultShipY);
    for (std::int32_t k = 0; k < count; ++k) {
        if (static_cast<std::int32_t>(space_word_element(game, kObjectDock, u16(k))) != wanted) {
            continue;
        }
        x = space_word_element(game, kObjectX, u16(k));
        y = space_word_element(game, kObjectY, u16(k));
        break;
    }
    space_poke_word(game, kShipX, x);
    space_poke_word(game, kShipY, y);
    return {};
}

engine::Result<void> load_system_sprites(SpaceGame& game, const engine::files::GameFiles& files,
                                         std::uint8_t system) {
    // The uint8_t is printed as a number, not as a character, so system 3 opens "3.STP".
    const std::string name = fmt::format("{}.STP", system);
    const auto bytes = files.read(name);
    if (!bytes) return std::unexpected("Unable to open system file " + name);
    const auto table = engine::bin::read_counted_table(*bytes);
    if (!table) return std::unexpected(fmt::format("{}: {}", name, table.error().to_text()));
    return read_stp(game, *table, system);
}

}  // namespace ks1::state
