/*
 * Plays one turn of the hostile ships of the current group and resolves their shots at the party.
 * hostile_turn takes the group's four ship slots in order; an occupied slot fires, steps towards
 * its goal, may get a new goal, and then has its step accepted or refused by the tactical grid.
 * hostile_shot turns a hit into damage in the party bytes, and part of that damage makes later
 * hits likelier. What lasts between turns is kept in the space image and the party bytes, so the
 * order of writes within a turn matters. The small query functions only read that state.
 */
#include <algorithm>
#include <cstdlib>

#include "engine/present/fb.h"
#include "ks1/space/encounters.h"
#include "ks1/space/image_words.h"
#include "ks1/space/space_entry.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_sound.h"

namespace ks1::state {

namespace {

using image_words::at;
using image_words::peek_s;
using image_words::s16;

constexpr std::uint16_t kTask6Slot = 0x34C6;  // 0xFFFF while task 6 is idle
constexpr std::uint16_t kTask6Due = 0x3476;   // u32
// Receives the active station's word when a hostile ship breaks off, just before kActiveStation is
// overwritten with 0xFFFF.
constexpr std::uint16_t kBrokenOffStation = 0x039B;
constexpr std::uint16_t kHostileObjectCount = 0x36D0;
// Runs parallel to the Y words below: one index picks both coordinates of an object.
constexpr std::uint16_t kHostileObjectX = 0x3B79;
constexpr std::uint16_t kHostileObjectY = 0x3C19;
constexpr std::uint16_t kHostileShipX = 0x37D6;
constexpr std::uint16_t kHostileShipY = 0x387C;
constexpr std::uint16_t kPaletteZero = 0x0168;
// One word per weapon number, the exclusive upper bound of each damage draw; 0 means that a hit
// adds no damage.
constexpr std::uint16_t kWeaponDamage = 0x0EA2;
// 15 columns of 15 one-byte cells.
constexpr std::uint16_t kGridBytes = 225;

std::int16_t hostile_sign(std::int32_t v) {
    return static_cast<std::int16_t>((v > 0) - (v < 0));
}

// Exact diagonals exist only for differences of 1: (1, 1) gives 7 and (-1, 1) gives 5. With dx
// beyond 1 either way, the sign of dx and whether dy is 0 decide alone, so (4, 0) gives 0 and (4,
// -2) gives 1.
std::uint16_t turn_heading(std::int16_t dx, std::int16_t dy) {
    switch (dx) {
        case 0:
            return dy == 0 ? 4 : dy == -1 ? 2 : dy == 1 ? 6 : 3;
        case 1:
            return dy == 0 ? 0 : dy == 1 ? 7 : 1;
        case -1:
            return dy == 0 ? 4 : dy == 1 ? 5 : 3;
        default:
            if (dy == 0) return dx < 0 ? 4 : 0;
            return dx < 0 ? 3 : 1;
    }
}

// Writes the image's byte and the frame buffer's register together so that the two agree.
void set_palette_zero(SpaceGame& game, std::uint8_t value) {
    space_poke_byte(game, kPaletteZero, value);
    engine::fb::set_palette_register(game.assets.fb, 0, value);
}

// Moves the ship's grid marker from (x, y) to (nx, ny), both offset by the party's ship; the
// place the ship ends on.
std::pair<std::int16_t, std::int16_t> grid_step(SpaceGame& game, std::uint16_t rec, std::int16_t x,
                                                std::int16_t y, std::int16_t nx, std::int16_t ny,
                                                std::int16_t ox, std::int16_t oy) {
    // Columns are 15 bytes apart: x + ox = 3 and y + oy = 4 give offset 49. An offset outside the
    // grid at either end leaves the ship where it was.
    const std::int32_t old_offset = 15 * (x + ox) + (y + oy);
    const std::int32_t new_offset = 15 * (nx + ox) + (ny + oy);
    if (old_offset < 0 || old_offset >= kGridBytes || new_offset < 0 || new_offset >= kGridBytes)
        return {x, y};
    const std::uint16_t from = at(kTacticalGrid, old_offset);
    const std::uint16_t to = at(kTacticalGrid, new_offset);
    const std::uint8_t there = space_peek_byte(game, to);
    // Cells 100 and 101 are used up by the ship that enters them and cap its hull at 1000 or 750:
    // a hull of 1200 entering a 100 becomes 1000, one of 600 stays 600. Clearing the cell lets the
    // move below succeed.
    if (there == 100 || there == 101) {
        const std::int16_t cap = there == 100 ? 1000 : 750;
        const std::int16_t hull = peek_s(game, at(rec, 16));
        space_poke_word(game, at(rec, 16), static_cast<std::uint16_t>(std::min(hull, cap)));
        space_poke_byte(game, to, 0);
    }
    // This also catches a ship that did not step: its target cell is its own, and copying and then
    // clearing would erase its marker.
    if (space_peek_byte(game, to) != 0) return {x, y};
    space_poke_byte(game, to, space_peek_byte(game, from));
    space_poke_byte(game, from, 0);
    return {nx, ny};
}

}  // namespace

// A member's record is 256 bytes and a slot two, so member 1, slot 3 is at 256 + 6 + 462 = 724.
// Both bytes must be 0.
bool inventory_slot_empty(const SpaceGame& game, std::uint8_t m, std::uint16_t s) {
    const auto offset = static_cast<std::uint16_t>(m * 256 + 2 * s + 462);
    return party_byte(game, offset) == 0 && party_byte(game, at(offset, 1)) == 0;
}

// Negative coordinates arrive as large unsigned values and so also answer 0. Values from 101 up
// read as empty, while 100 is still reported.
std::uint8_t grid_cell(const SpaceGame& game, std::uint16_t x, std::uint16_t y) {
    if (x > 9 || y > 9) return 0;
    const std::uint8_t v = space_peek_byte(game, at(kTacticalGrid, 15 * x + y));
    return v >= 101 ? 0 : v;
}

// A slot byte counts when bit 0x20 is set and its low four bits equal t: 0x2A matches 10, 0x0A
// does not.
bool program_running(const SpaceGame& game, std::uint8_t t) {
    for (std::size_t i = 172; i <= 191; ++i) {
        const std::uint8_t slot = party_byte(game, i);
        if ((slot & 0x20) != 0 && (slot & 0x0F) == t) return true;
    }
    return false;
}

// Answers false without a current group or an occupied slot. True means that a ship took its turn,
// even if the grid kept it in place.
bool hostile_turn(SpaceGame& game) {
    const std::int16_t g = peek_s(game, kCurrentGroup);
    if (g <= 0) return false;
    bool moved = false;
    const std::int16_t ox = peek_s(game, kOwnGridX);
    const std::int16_t oy = peek_s(game, kOwnGridY);
    for (std::uint16_t i = 0; i < 4; ++i) {
        if (space_peek_word(game, at(kSlotColumn, 2 * i)) == 0xFFFF) continue;
        const std::uint16_t rec = ship_record(static_cast<std::uint16_t>(4 * (g - 1) + i));
        const std::int16_t x = peek_s(game, at(rec, 20));
        const std::int16_t y = peek_s(game, at(rec, 22));
        std::int16_t cx = peek_s(game, at(rec, 26));
        std::int16_t cy = peek_s(game, at(rec, 28));
        // One coordinate of -1 is enough to make the party's place the goal. The record keeps its
        // -1, so the goal follows the party from turn to turn.
        if (cx == -1 || cy == -1) {
            cx = ox;
            cy = oy;
        }
        // a. Fire.
        if (std::abs(x - ox) <= 1 && std::abs(y - oy) <= 1 &&
            space_peek_word(game, kTask6Slot) == 0xFFFF) {
            // The ship is at most one cell away on each axis, so both closeness arguments are 1 or
            // 2, with 2 for an equal coordinate.
            for (std::int32_t e = 0; e < 4; ++e) {
                const std::int16_t weapon = peek_s(game, at(rec, 4 + 2 * e));
                if (weapon > 0)
                    hostile_shot(game, static_cast<std::uint16_t>(weapon),
                                 s16(2 - std::abs(x - ox)), s16(2 - std::abs(y - oy)));
            }
            // Occupying the task 6 slot keeps the group's later ships from firing in this turn,
            // and every ship until the slot reads 0xFFFF again.
            space_poke_word(game, kTask6Slot, 1);
            space_poke_dword(game, kTask6Due, space_get_ticks(game) + 5);
        }
        // b. Step.
        const auto nx = s16(x + hostile_sign(cx - x));
        const auto ny = s16(y + hostile_sign(cy - y));
        // Provisional: step d writes the place again, since the grid may refuse the move.
        space_poke_word(game, at(rec, 20), static_cast<std::uint16_t>(nx));
        space_poke_word(game, at(rec, 22), static_cast<std::uint16_t>(ny));
        // c. Course.
        if (std::abs(nx - cx) <= 1 && std::abs(ny - cy) <= 1) {
            const std::int16_t hull = peek_s(game, at(rec, 16));
            if ((cx == 0 || cy == 0) && hull <= 499) {
                // One chance in 50 to leave the fight. The return below then ends the whole turn,
                // so ships in later slots do not act.
                if (space_random(game) % 50 == 0) {
                    space_poke_word(game, kBrokenOffStation, space_peek_word(game, kActiveStation));
                    space_poke_word(game, kActiveStation, 0xFFFF);
                    const std::uint16_t w = group_record(static_cast<std::uint16_t>(g - 1));
                    // A group that shares the hostile ship's place is moved to a randomly drawn
                    // object's place, with one index for both coordinates.
                    if (space_peek_word(game, at(w, 6)) == space_peek_word(game, kHostileShipX) &&
                        space_peek_word(game, at(w, 8)) == space_peek_word(game, kHostileShipY)) {
                        const std::uint16_t j =
                            space_random_below(game, peek_s(game, kHostileObjectCount));
                        space_poke_word(game, at(w, 6),
                                        space_word_element(game, kHostileObjectX, j));
                        space_poke_word(game, at(w, 8),
                                        space_word_element(game, kHostileObjectY, j));
                    }
                    return true;
                }
            } else if (hull > 500) {
                // A hull above 500 turns the ship back to the party, because -1 stands for the
                // party's place.
                space_poke_word(game, at(rec, 26), 0xFFFF);
                space_poke_word(game, at(rec, 28), 0xFFFF);
            } else if (space_random(game) % 2 == 1) {
                // The new goal has one coordinate 0 and the other from 0 to 9, which is what the
                // break-off test above asks for once the hull is at 499 or less.
                if (space_random(game) % 2 == 1) {
                    space_poke_word(game, at(rec, 26), space_random(game) % 10);
                    space_poke_word(game, at(rec, 28), 0);
                } else {
                    space_poke_word(game, at(rec, 26), 0);
                    space_poke_word(game, at(rec, 28), space_random(game) % 10);
                }
            }
        }
        // d. Grid.
        const auto [fx, fy] = grid_step(game, rec, x, y, nx, ny, ox, oy);
        space_poke_word(game, at(rec, 20), static_cast<std::uint16_t>(fx));
        space_poke_word(game, at(rec, 22), static_cast<std::uint16_t>(fy));
        // e. Heading, from the course taken before step c.
        space_poke_word(game, at(rec, 18), turn_heading(s16(cx - fx), s16(cy - fy)));
        moved = true;
    }
    return moved;
}

// Weapons below 9 start from 80, others from 60. Weapon 5 in the party's own cell (a = b = 2) with
// e = 0 misses up to a roll of 80 - 10 = 70. Party byte 195 raises e by 1 for each full 10, and
// running programs 10, 11 and 12 by 2 each, so each lowers that limit.
void hostile_shot(SpaceGame& game, std::uint16_t w, std::int16_t a, std::int16_t b) {
    const auto s = s16((a + b) / 2);
    std::int32_t e = (party_byte(game, 160) != 0 ? 1 : 0) + party_byte(game, 195) / 10;
    for (const std::uint8_t t : {10, 11, 12})
        if (program_running(game, t)) e += 2;
    const std::int32_t roll = space_random(game) % 100;
    const std::int32_t miss_at = (w < 9 ? 80 : 60) - 5 * s - e;
    if (roll <= s16(miss_at)) return;
    set_palette_zero(game, 4);
    if (game.host) play_space_sound(game.sound, game.image, *game.host, 2);
    space_wait_ticks(game, 3);
    set_palette_zero(game, 0);
    const std::int16_t d = peek_s(game, at(kWeaponDamage, 2 * w));
    // The test also keeps the remainder from dividing by 0.
    if (d != 0) {
        const std::int32_t r1 = space_random(game);
        set_party_byte(game, 198, static_cast<std::uint8_t>(party_byte(game, 198) + r1 % d));
    }
    const std::uint16_t k = space_random(game) & 3;
    std::int32_t u = 0;
    if (d != 0) u = static_cast<std::int32_t>(space_random(game)) % d;
    // One of the bytes 194 to 197 takes a second, separate draw. The sum is cut to a byte before
    // the cap of 100 is applied.
    const auto sum = static_cast<std::uint8_t>(party_byte(game, 194 + k) + u);
    set_party_byte(game, 194 + k, std::min<std::uint8_t>(sum, 100));
    // With byte 194 at 30 or more, the hit clears one of the bytes 172 to 180, which lie in the
    // range program_running searches, so a running program can stop.
    if (k == 0 && party_byte(game, 194) >= 30)
        set_party_byte(game, 172 + space_random(game) % 9, 0);
    if (party_byte(game, 198) >= 101) death_screen(game, 1);
}

// The result follows the order of kCells, so a caller's indexes depend on that order.
std::array<std::uint16_t, 8> space_jump_values(const SpaceGame& game) {
    std::array<std::uint16_t, 8> values{};
    constexpr std::array<std::uint16_t, 8> kCells = {0x2796, 0x345A, 0x3454, 0x0345,
                                                     0x0347, 0x0351, 0x34B8, 0x0343};
    for (std::size_t i = 0; i < kCells.size(); ++i) values[i] = space_peek_word(game, kCells[i]);
    return values;
}

}  // namespace ks1::state
