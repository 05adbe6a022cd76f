/*
 * Runs the ship groups that roam a star system, from their creation on arrival to the moment one
 * of them meets the player's ship. Arrival rolls each group's ships and gives it a position and a
 * target object. After that, each encounter step lifts the markers off the page, redraws the map
 * dots, lets groups move one cell when the step timer is due, and puts the markers back. A group
 * that comes next to the ship may become the current group, and its ships are then laid out on the
 * tactical grid. All state lives in game memory, reached by 16-bit offsets.
 */
#include "ks1/space/encounters.h"

#include <algorithm>
#include <cstdlib>

#include "engine/present/prim.h"
#include "engine/present/textlog.h"
#include "ks1/space/image_words.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/system_view.h"

namespace ks1::state {

namespace {

using image_words::at;
using image_words::peek_s;
using image_words::poke_s;
using image_words::s16;

constexpr std::uint16_t kObjectCount = 0x36D0;
constexpr std::uint16_t kObjectX = 0x3B79;
constexpr std::uint16_t kObjectY = 0x3C19;
constexpr std::uint16_t kObjectSize = 0x3A04;
constexpr std::uint16_t kEncounterObjectType = 0x37DC;
// Indexed by object type; types of 7 and above are not looked up and get colour 0.
constexpr std::uint16_t kMapColours = 0x0E22;
// Rows and columns are parallel word tables with three entries for each map quarter.
constexpr std::uint16_t kMarkerRows = 0x0E30;
constexpr std::uint16_t kMarkerColumns = 0x0E48;
constexpr std::uint16_t kAtObject = 0x034B;  // -1 in free flight
constexpr std::uint16_t kShipX = 0x37D6;
constexpr std::uint16_t kShipY = 0x387C;
// As a target coordinate this means the ship's position at the moment of the step, so a group with
// this target follows the ship instead of heading for a fixed point.
constexpr std::uint16_t kToShip = 0xFFFF;

bool free_flight(const SpaceGame& game) {
    return space_peek_word(game, kAtObject) == 0xFFFF;
}

std::int16_t element(const SpaceGame& game, std::uint16_t base, std::int32_t i) {
    return static_cast<std::int16_t>(space_word_element(game, base, static_cast<std::uint16_t>(i)));
}

// 1 when the system has one object, else 1 + a draw modulo count - 1.
std::int16_t pick_object(SpaceGame& game) {
    // With two or more objects the result lies in 1..count - 1, so entry 0 is not picked: a count
    // of 5 gives a remainder of 0..3 and an object of 1..4.
    const std::int16_t c = peek_s(game, kObjectCount);
    if (c == 1) return 1;
    const std::uint16_t r = space_random(game);
    const auto d = s16(c - 1);
    if (d == 0) return 1;
    // The remainder of the unsigned draw by the signed divisor, as the 1990 code takes it.
    return s16(1 + static_cast<std::int32_t>(r) % d);
}

// Target = position of object b with half its size added.
void set_object_target(SpaceGame& game, std::uint16_t rec, std::int16_t b) {
    // The target sits near the middle of the object. Halving is integer division, so a size of 5
    // adds 2.
    const auto half = s16(element(game, kObjectSize, b) / 2);
    poke_s(game, at(rec, 6), element(game, kObjectX, b) + half);
    poke_s(game, at(rec, 8), element(game, kObjectY, b) + half);
}

// Blanks rows 171..199 on the draw page, then copies them to page 2. The copy matters because the
// backgrounds saved under group markers are kept on page 2 from row 171 down, and it overwrites
// what they held. The width of 40 is in bytes of 8 pixels, which makes the full 320.
void clear_status_area(SpaceGame& game) {
    const std::uint32_t page = space_draw_page(game);
    const std::uint8_t mode = game.assets.style.mode;
    if (mode == engine::prim::kXor)
        engine::textlog::xor_rect(game.assets.fb, page, 171, 0, 29, 320, 0, true);
    else
        engine::textlog::erase_rect(game.assets.fb, false, page, 171, 0, 29, 320);
    for (std::int32_t row = 171; row <= 199; ++row)
        engine::prim::draw_line(game.assets.fb.view(), 0, page, row, 0, row, 319, 0, mode);
    copy_rect(game, static_cast<std::int16_t>(page), 171, 0, 29, 40, 2, 171, 0);
}

std::int16_t sign(std::int32_t v) {
    return static_cast<std::int16_t>((v > 0) - (v < 0));
}

// Turns a one-cell step into a heading of 0..7: 0 is +x, 2 is -y, 4 is -x and 6 is +y, with the
// diagonals between them. Both arguments must be -1, 0 or +1, as sign() returns them. No movement
// gives 4, the same as a step towards -x.
std::uint16_t step_heading(std::int16_t dx, std::int16_t dy) {
    static constexpr std::uint16_t kHeadings[3][3] = {
        // dy -1, 0, +1 for dx = -1, 0, +1
        {3, 4, 5},
        {2, 4, 6},
        {1, 0, 7},
    };
    return kHeadings[dx + 1][dy + 1];
}

bool fleeing_group_left(const SpaceGame& game, std::uint16_t g) {
    for (std::uint16_t n = 4 * g + 4; n < 4 * g + 8; ++n)
        if (peek_s(game, at(ship_record(n), 16)) > 500) return false;
    return true;
}

// Takes the group number from 1, while records count from 0. In the group record, +0 and +2 are
// the position, +4 the marker picture and +6 and +8 the target.
void group_step(SpaceGame& game, std::int16_t k, std::uint16_t q) {
    const auto g = static_cast<std::uint16_t>(k - 1);
    const std::uint16_t rec = group_record(g);
    const std::int16_t timer = peek_s(game, kStepTimer);
    const std::int16_t marker = peek_s(game, at(rec, 4));
    const std::int16_t ox = peek_s(game, rec);
    const std::int16_t oy = peek_s(game, at(rec, 2));
    // Between moves the group's dot is only refreshed. The timer is reset by the caller after all
    // groups have run, so they all see the same value within one step.
    if (timer >= -29 && timer <= 29) {
        if (free_flight(game) && marker > 0) plot_map_dot(game, ox, oy, q, 6);
        return;
    }
    if (marker < 0) return;
    // Even when the timer is due, a group moves on just 3 of the 10 remainders, which keeps groups
    // from advancing in lockstep.
    if (space_random(game) % 10 < 7) return;
    const std::int16_t sx = peek_s(game, kShipX);
    const std::int16_t sy = peek_s(game, kShipY);
    const std::uint16_t tx_word = space_peek_word(game, at(rec, 6));
    const std::uint16_t ty_word = space_peek_word(game, at(rec, 8));
    const std::int16_t tx = tx_word == kToShip ? sx : static_cast<std::int16_t>(tx_word);
    const std::int16_t ty = ty_word == kToShip ? sy : static_cast<std::int16_t>(ty_word);
    // Each axis moves at most one cell, so a group goes diagonally until one coordinate matches
    // and then straight: from (3,3) to (6,4) it passes (4,4) and (5,4).
    const std::int16_t dx = sign(tx - ox);
    const std::int16_t x = s16(ox + dx);
    poke_s(game, rec, x);
    const std::int16_t dy = sign(ty - oy);
    const std::int16_t y = s16(oy + dy);
    poke_s(game, at(rec, 2), y);

    // Next to the ship includes diagonals and the ship's own cell, and uses the group's new
    // position.
    if (std::abs(x - sx) <= 1 && std::abs(y - sy) <= 1) {
        const std::uint8_t s = space_peek_byte(game, kStanding);
        // A standing of 4 passes on 3 of 4 remainders; a standing of 1 cannot pass, since the
        // remainder is then 0, and 0 skips the draw and so avoids dividing by zero. A failed test
        // still passes for a group that follows the ship or whose first ship has kind 11.
        bool stands = s != 0 && space_random(game) % s != 0;
        if (!stands)
            stands = tx_word == kToShip || space_peek_word(game, at(ship_record(4 * g), 14)) == 11;
        if (stands && free_flight(game) && !fleeing_group_left(game, g)) {
            // The current group must be stored before the reset, which reads it to find the group
            // and its ships.
            poke_s(game, kCurrentGroup, k);
            reset_space_encounter(game);
        }
    }
    // The old position is compared, so a group that has just reached its object rests there until
    // its next move, which only picks a new target and keeps the marker. A group following the
    // ship has no arrival.
    if (ox == static_cast<std::int16_t>(tx_word) && oy == static_cast<std::int16_t>(ty_word) &&
        tx_word != kToShip && ty_word != kToShip)
        set_object_target(game, rec, pick_object(game));
    else
        poke_s(game, at(rec, 4), 100 + step_heading(dx, dy));
    if (x != ox || y != oy) {
        plot_map_dot(game, ox, oy, q, 0);
        plot_map_dot(game, x, y, q, 6);
    }
}

}  // namespace

// Ship records are 30 bytes and group g, counted from 0, owns records 4g to 4g + 3. A class word
// of 0 at +0 marks an empty record; +14 is the kind and +16 the hull.
std::uint16_t ship_record(std::uint16_t n) {
    return static_cast<std::uint16_t>(kShipRecordBase + 30 * n);
}

std::uint16_t group_record(std::uint16_t g) {
    return static_cast<std::uint16_t>(kGroupRecords + 10 * g);
}

// Expects the object tables and the group count to be in place already. The save counters are
// zeroed first, so that no background saved earlier is drawn back into the new view.
void arrive_in_system(SpaceGame& game) {
    for (std::uint16_t i = 0; i < 20; ++i) space_poke_byte(game, at(kMarkerSaves, i), 0);
    for (std::int16_t g = 0; g < peek_s(game, kGroupCount); ++g) {
        const auto ug = static_cast<std::uint16_t>(g);
        roll_encounter(game, static_cast<std::uint16_t>(4 * ug), 0);
        const std::uint16_t rec = group_record(ug);
        const std::int16_t a = pick_object(game);
        // Marker pictures are 100 plus a heading, so this starts the group on heading 2 until its
        // first move sets another.
        poke_s(game, at(rec, 4), 102);
        poke_s(game, rec, element(game, kObjectX, a) + space_random(game) % 10);
        poke_s(game, at(rec, 2), element(game, kObjectY, a) + space_random(game) % 10);
        set_object_target(game, rec, pick_object(game));
    }
    clear_status_area(game);
}

// Fills ship records starting at n. A kind outside 1..19 asks for a fully random encounter; a kind
// within it is kept, and the standing decides which ships come.
void roll_encounter(SpaceGame& game, std::uint16_t n, std::uint16_t kind) {
    if (kind < 1 || kind > 19) {
        const std::uint16_t r = space_random(game) % 19;
        // The 19 results are weighted by the width of each range: 0..3 gives the first case 4
        // chances in 19, 5..6 gives 2, and a single value gives 1.
        if (r <= 3) {
            // Each draw goes into its own variable because C++ does not fix the order in which
            // arguments are evaluated; this keeps the random sequence the same everywhere.
            const std::uint16_t t = space_random(game);
            const std::uint16_t u = space_random(game);
            place_ship_record(game, n, 160, static_cast<std::uint16_t>(t % 20 + 1), {2, 2},
                              static_cast<std::uint16_t>(u % 12 + 1), 0, 1500);
        } else if (r == 4) {
            spawn_ship_group(game, n, 3, 0, 0);
        } else if (r <= 6) {
            spawn_ship_group(game, n, 1, 0, 0);
        } else if (r <= 9) {
            spawn_ship_group(game, n, 1, 0, 1);
        } else if (r == 10) {
            spawn_ship_group(game, n, 2, 0, 1);
        } else if (r == 11) {
            spawn_ship_group(game, n, 3, 0, 1);
        } else if (r == 12) {
            spawn_ship_group(game, n, 1, 0, 2);
        } else if (r == 13) {
            spawn_ship_group(game, n, 2, 0, 2);
        } else if (r == 14) {
            place_ship_record(game, n, 150, 0, {3}, 13, 0, 1500);
        } else if (r <= 16) {
            const std::uint16_t o = space_random(game);
            const std::uint16_t k = space_random(game);
            place_ship_record(game, n, 120, static_cast<std::uint16_t>(o % 12 + 1), {3, 2, 8, 8},
                              static_cast<std::uint16_t>(k % 3 + 11), 0, 2500);
        } else {
            const std::uint16_t t = space_random(game);
            const std::uint16_t u = space_random(game);
            place_ship_record(game, n, 130, static_cast<std::uint16_t>((t & 7) + 1), {2, 2, 8},
                              static_cast<std::uint16_t>(u % 3 + 11), 0, 2000);
        }
        return;
    }
    const std::uint8_t s = space_peek_byte(game, kStanding);
    // Higher standing brings more ships or a larger hull, from one ship of hull 1500 at 0..3,
    // through three ships at 10..11, to one of hull 2500 from 12 up.
    if (s <= 3) {
        const std::uint16_t m = space_random(game);
        place_ship_record(game, n, 160, static_cast<std::uint16_t>(m % 20 + 1), {2, 2}, kind, 0,
                          1500);
    } else if (s == 4) {
        spawn_ship_group(game, n, 1, kind, 1);
    } else if (s <= 7) {
        spawn_ship_group(game, n, 1, kind, 2);
    } else if (s == 8) {
        spawn_ship_group(game, n, 2, kind, 1);
    } else if (s == 9) {
        spawn_ship_group(game, n, 2, kind, 2);
    } else if (s <= 11) {
        spawn_ship_group(game, n, 3, kind, 1);
    } else {
        const std::uint16_t o = space_random(game);
        place_ship_record(game, n, 120, static_cast<std::uint16_t>(o % 12 + 1), {3, 2, 8, 8}, kind,
                          0, 2500);
    }
}

void spawn_ship_group(SpaceGame& game, std::uint16_t n, std::int16_t count, std::uint16_t kind,
                      std::uint16_t side) {
    // The kind is drawn once, before the loop, so all ships of the group share it. Side 0 draws
    // 1..12, side 1 draws 11..13, and the rest draw 1..13 again until it is not 12.
    if (kind == 0) {
        if (side == 0) {
            kind = static_cast<std::uint16_t>(space_random(game) % 12 + 1);
        } else if (side == 1) {
            kind = static_cast<std::uint16_t>(space_random(game) % 3 + 11);
        } else {
            do kind = static_cast<std::uint16_t>(space_random(game) % 13 + 1);
            while (kind == 12);
        }
    }
    for (std::int16_t i = 0; i < count; ++i) {
        const std::uint16_t rec = ship_record(static_cast<std::uint16_t>(n + i));
        // Drawn for every ship, so the word at +2 can differ within a group while class, equipment
        // and hull depend on the side alone.
        const std::uint16_t h = space_random(game);
        std::uint16_t hull = 0;
        if (side == 0) {
            space_poke_word(game, rec, 170);
            space_poke_word(game, at(rec, 2), static_cast<std::uint16_t>((h & 1) + 1));
            space_poke_word(game, at(rec, 4), 4);
            hull = 300;
        } else if (side == 1) {
            space_poke_word(game, rec, 110);
            space_poke_word(game, at(rec, 2), static_cast<std::uint16_t>((h & 7) + 1));
            space_poke_word(game, at(rec, 4), 3);
            space_poke_word(game, at(rec, 6), 8);
            hull = 1500;
        } else {
            space_poke_word(game, rec, 140);
            space_poke_word(game, at(rec, 2), static_cast<std::uint16_t>(h % 5 + 1));
            space_poke_word(game, at(rec, 4), 1);
            space_poke_word(game, at(rec, 6), 8);
            hull = 1750;
        }
        space_poke_word(game, at(rec, 14), kind);
        space_poke_word(game, at(rec, 16), hull);
        if (kind == 11 || kind == 13) space_poke_word(game, at(rec, 24), 1);
    }
}

void place_ship_record(SpaceGame& game, std::uint16_t n, std::uint16_t class_value,
                       std::uint16_t goods, std::initializer_list<std::uint16_t> equipment,
                       std::uint16_t kind, std::uint16_t fallback_kind, std::uint16_t hull) {
    const std::uint16_t rec = ship_record(n);
    space_poke_word(game, rec, class_value);
    space_poke_word(game, at(rec, 2), goods);
    std::int32_t byte = 4;
    for (const std::uint16_t e : equipment) {
        // There is room for four equipment words, at +4 to +10; further ones are dropped before
        // they can reach the kind at +14. Words not supplied keep their old contents.
        if (byte > 10) break;
        space_poke_word(game, at(rec, byte), e);
        byte += 2;
    }
    if (kind == 0) kind = fallback_kind;
    space_poke_word(game, at(rec, 14), kind);
    space_poke_word(game, at(rec, 16), hull);
    if (kind == 11 || kind == 13) space_poke_word(game, at(rec, 24), 1);
}

// Needs the current group, counted from 1, to be set. Places the player at (4,4) and each ship of
// the group in a free grid cell.
void reset_space_encounter(SpaceGame& game) {
    for (std::uint16_t i = 0; i < 100; ++i) space_poke_byte(game, at(kTacticalGrid, i), 0);
    space_poke_word(game, kOwnGridX, 4);
    space_poke_word(game, kOwnGridY, 4);
    // A cell's offset is 15 * x + y, so (4,4) is byte 64. 0xFF marks the player's ship.
    space_poke_byte(game, at(kTacticalGrid, 15 * 4 + 4), 0xFF);
    const auto g = static_cast<std::uint16_t>(peek_s(game, kCurrentGroup) - 1);
    const std::uint16_t w = group_record(g);
    for (std::uint16_t s = 0; s < 4; ++s) {
        const auto n = static_cast<std::uint16_t>(4 * g + s);
        const std::uint16_t rec = ship_record(n);
        space_poke_word(game, at(kSlotColumn, 2 * s), 0xFFFF);
        space_poke_word(game, at(kSlotRow, 2 * s), 0xFFFF);
        space_poke_word(game, at(kSlotShip, 2 * s), 0xFFFF);
        // Turns the marker picture back into a heading: 102 gives 2.
        poke_s(game, at(rec, 18), peek_s(game, at(w, 4)) - 100);
        // An empty record leaves its slot's column, row and ship at 0xFFFF; a filled one gets
        // column 0 below.
        if (space_peek_word(game, rec) == 0) continue;
        std::uint16_t cell = 0;
        do {
            space_poke_word(game, at(kSlotColumn, 2 * s), 0);
            const std::uint16_t rx = space_random(game) % 5;
            // The ship starts on the side its group came from: x is 5..9 if the group lies at a
            // greater x than the player, else 0..4, and y works alike. An equal coordinate counts
            // as the lower half, which holds the player's own cell, so a draw may have to be
            // repeated.
            const auto x =
                static_cast<std::uint16_t>(peek_s(game, w) > peek_s(game, kShipX) ? rx + 5 : rx);
            const std::uint16_t ry = space_random(game) % 5;
            const auto y = static_cast<std::uint16_t>(
                peek_s(game, at(w, 2)) > peek_s(game, kShipY) ? ry + 5 : ry);
            space_poke_word(game, at(rec, 20), x);
            space_poke_word(game, at(rec, 22), y);
            cell = at(kTacticalGrid, 15 * x + y);
        } while (space_peek_byte(game, cell) != 0);
        // The record number is stored plus 1, because record 0 would otherwise look like a free
        // cell.
        space_poke_byte(game, cell, static_cast<std::uint8_t>(n + 1));
        if (space_peek_word(game, at(w, 6)) == space_peek_word(game, kShipX) &&
            space_peek_word(game, at(w, 8)) == space_peek_word(game, kShipY)) {
            space_poke_word(game, at(rec, 26), 0xFFFF);
            space_poke_word(game, at(rec, 28), 0xFFFF);
        } else {
            space_poke_word(game, at(rec, 26), space_random(game) % 10);
            space_poke_word(game, at(rec, 28), space_random(game) % 10);
        }
    }
}

void encounter_step(SpaceGame& game) {
    ++game.scroll_steps;
    space_report_event(game, kEventScrollStep);
    // The markers must come off before any group moves, since their backgrounds are put back at
    // places worked out from the current positions.
    draw_group_markers(game, false);
    const std::uint16_t q = space_quarter(peek_s(game, kShipX), peek_s(game, kShipY));
    if (free_flight(game)) {
        for (std::int32_t i = 0; i < 3; ++i) {
            // The quarter counts from 1: quarter 2 uses entries 3, 4 and 5.
            const std::int32_t e = 3 * (q - 1) + i;
            const std::int16_t row = element(game, kMarkerRows, e);
            const std::int16_t column = element(game, kMarkerColumns, e);
            const std::uint32_t page = space_draw_page(game);
            engine::textlog::erase_small_rect(game.assets.fb, false, page, row, column, 1, 1);
            engine::prim::put_pixel(game.assets.fb.view(), 0, page, row, column, 4,
                                    game.assets.style.mode);
        }
    }
    const std::int16_t objects = peek_s(game, kObjectCount);
    const std::int16_t groups = peek_s(game, kGroupCount);
    // One loop serves both lists, so it runs to the longer one and each half checks its own bound.
    for (std::int16_t k = 1; k <= std::max(objects, groups); ++k) {
        const auto i = s16(k - 1);
        if (i < objects && free_flight(game)) {
            const auto type =
                space_word_element(game, kEncounterObjectType, static_cast<std::uint16_t>(i));
            const std::uint8_t colour =
                type < 7 ? static_cast<std::uint8_t>(space_word_element(game, kMapColours, type))
                         : std::uint8_t{0};
            plot_map_dot(game, element(game, kObjectX, i), element(game, kObjectY, i), q, colour);
        }
        if (i < groups) group_step(game, k, q);
    }
    const std::int16_t timer = peek_s(game, kStepTimer);
    // Reset only after the loop, as every group reads the timer. With the increment below it then
    // runs from 1 to 30, so if nothing else writes it, groups get a chance to move once in 30
    // steps.
    if (timer < -29 || timer > 29) poke_s(game, kStepTimer, 0);
    // Saves the 16 by 16 pixel cell at the ship's place in the view, while the markers are still
    // off the page, beside the marker backgrounds on page 2.
    copy_rect(game, static_cast<std::int16_t>(space_draw_page(game)), 100, 16, 16, 2, 2, 171, 0);
    draw_group_markers(game, true);
    poke_s(game, kStepTimer, peek_s(game, kStepTimer) + 1);
    ++game.view_moves;
    space_report_event(game, kEventViewMove);
}

// Shows or removes the markers on the page chosen by the toggle bit. Each group has one saved
// strip on page 2, 5 rows by 1 byte at column 3 + g, and a counter telling whether it is in use.
void draw_group_markers(SpaceGame& game, bool show) {
    const std::int16_t n = peek_s(game, kGroupCount);
    if (n <= 0) return;
    const auto page = static_cast<std::int16_t>(1 - (space_peek_byte(game, kPageToggleByte) & 1));
    const std::int16_t sx = peek_s(game, kShipX);
    const std::int16_t sy = peek_s(game, kShipY);
    if (show) {
        for (std::int16_t g = 0; g < n; ++g) {
            const std::uint16_t rec = group_record(static_cast<std::uint16_t>(g));
            const std::int16_t x = peek_s(game, rec);
            const std::int16_t y = peek_s(game, at(rec, 2));
            // A map cell is 16 pixels and the ship sits at row 100, pixel column 128. A group 5
            // cells above lands on row 20; 6 above gives row 4, which the limit of 13 rejects.
            const auto v = s16(16 * (y - sy) + 100);
            if (!(sx - 7 < x && x < sx + 7 && sy - 5 < y + element(game, kObjectSize, g) &&
                  y < sy + 5 && v >= 13))
                continue;
            const std::uint16_t counter = at(kMarkerSaves, g);
            space_poke_byte(game, counter,
                            static_cast<std::uint8_t>(space_peek_byte(game, counter) + 1));
            // The background has to be saved before the marker is drawn over it. Columns here are
            // in bytes, two to a cell.
            copy_rect(game, page, v, s16(2 * (x - sx) + 16), 5, 1, 2, 171, s16(3 + g));
            space_draw_station_item(game, space_peek_word(game, at(rec, 4)), v,
                                    s16(16 * (x - sx) + 128));
        }
        return;
    }
    // Runs backwards because markers may overlap: if groups 0 and 1 share a cell, strip 1 contains
    // marker 0, so it must go back first and strip 0 last.
    for (std::int16_t g = s16(n - 1); g >= 0; --g) {
        const std::uint16_t counter = at(kMarkerSaves, g);
        const std::uint8_t saves = space_peek_byte(game, counter);
        if (saves == 0) continue;
        const std::uint16_t rec = group_record(static_cast<std::uint16_t>(g));
        const auto dx = s16(peek_s(game, rec) - sx);
        const auto dy16 = s16(16 * (peek_s(game, at(rec, 2)) - sy));
        // These limits take in every cell the show branch can draw in: rows from 5 cells above to
        // 4 below, columns from 6 left to 6 right.
        if (dy16 >= -88 && dy16 <= 64 && dx >= -7 && dx <= 6)
            copy_rect(game, 2, 171, s16(3 + g), 5, 1, page, s16(dy16 + 100), s16(2 * dx + 16));
        // Counted down even when the place is out of view and nothing was copied, so a stale strip
        // is not drawn later.
        space_poke_byte(game, counter, static_cast<std::uint8_t>(saves - 1));
    }
}

}  // namespace ks1::state
