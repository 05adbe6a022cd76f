/*
 * Runs the sight at a gunner station and resolves its shots. update_gun_targets turns the tactical
 * grid around the own ship into four target slots kept in the space image, and draws them. gunnery
 * then moves the sight over that picture and, on a fire key, tests the aim point against the
 * slots' sprite bounds. A hit lowers the ship's hull word; a destroyed ship leaves the slots and
 * the grid, and once no other hostile is on the grid gunnery_victory rewards the gunner and sets
 * the group up again. Slots must be filled before a sight opens, because a shot sees only what
 * they hold.
 */
#include "ks1/space/gunnery.h"

#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/present/ly.h"
#include "engine/present/prim.h"
#include "ks1/space/cargo_transfer.h"
#include "ks1/space/encounters.h"
#include "ks1/space/gun_station.h"
#include "ks1/space/image_words.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_prompts.h"
#include "ks1/space/space_sound.h"
#include "ks1/space/station_dispatcher.h"
#include "ks1/space/system_view.h"
#include "ks1/space/weapon_panel.h"

namespace ks1::state {

namespace {

using image_words::at;
using image_words::peek_s;
using image_words::poke_s;
using image_words::s16;

constexpr std::uint16_t kBounds = 0x01CD;       // eight-byte bounds records
constexpr std::uint16_t kBoundsBlock = 0x028D;  // u16 a block of eight frames
constexpr std::uint16_t kViewTable = 0x029B;    // dx, dy of direction d and slot s
// Signed words, one for each relative heading 0..7: the drawing number before the side and slot 0
// adjustments.
constexpr std::uint16_t kHeadingFrame = 0x0323;
// Signed words by slot: the leftmost sprite column here, and in kColumnRange the width of the
// random spread added to it.
constexpr std::uint16_t kColumnBase = 0x0333;
constexpr std::uint16_t kColumnRange = 0x033B;
constexpr std::uint16_t kWeaponDamage = 0x0E84;  // i16 of weapon type w at + 2(w - 1)
constexpr std::uint16_t kObjectCount = 0x36D0;
// Words indexed by byte offset, so object i sits at + 2i; kObjectY is laid out the same way.
constexpr std::uint16_t kObjectX = 0x3B79;
constexpr std::uint16_t kObjectY = 0x3C19;
constexpr std::uint16_t kStationBytes = 195;  // party block: lowers gun k's miss chance
constexpr std::uint16_t kCrosshair = 44;
constexpr std::int16_t kStripRow = 187;  // the strip under the sight is kept on page 2
constexpr std::int16_t kStripColumn = 8;

// Returns null when the sheet is not loaded, which draw_gun_targets takes as nothing to draw. The
// assets keep ownership of the drawings.
const engine::ly::Drawings* guns(const SpaceGame& game) {
    const auto it = game.assets.drawings.find("GUNS.LY");
    return it == game.assets.drawings.end() ? nullptr : &it->second;
}

std::int16_t shown_page(const SpaceGame& game) {
    return static_cast<std::int16_t>(space_peek_byte(game, kPageToggleByte) & 1);
}

// Copies the background to page 2 before drawing the sight over it, so the copy never includes
// this sight. Columns are cut to whole bytes: 122 / 8 = 15, so the strip starts at pixel 120.
void save_strip(SpaceGame& game, std::int16_t column, std::int16_t row) {
    copy_rect(game, shown_page(game), row, s16(column / 8), 13, 4, 2, kStripRow, kStripColumn);
    space_draw_station_item(game, kCrosshair, row, column);
}

// Must get the same column and row as the last save_strip, since page 2 holds one strip and does
// not record where it came from.
void restore_strip(SpaceGame& game, std::int16_t column, std::int16_t row) {
    copy_rect(game, 2, kStripRow, kStripColumn, 13, 4, shown_page(game), row, s16(column / 8));
}

// The button label the hints name: "Tar" on the missile launcher.
std::string button_label(const SpaceGame& game, std::uint16_t gunner) {
    return party_byte(game, kWeaponFitted + gunner) == kLauncher ? "Tar" : "Target";
}

// Moves the sight by one step of a direction key, inside columns 122..301 and rows 99..143.
void move_sight(std::uint16_t code, std::int16_t& column, std::int16_t& row) {
    // Close to an edge the step snaps to the limit instead of moving 4: row 108 goes to 104, but
    // row 107 goes straight to 99.
    switch (code) {
        case 1:
            row = row < 108 ? 99 : s16(row - 4);
            break;
        case 2:
            row = row >= 135 ? 143 : s16(row + 4);
            break;
        case 3:
            column = column < 131 ? 122 : s16(column - 4);
            break;
        default:
            column = column >= 293 ? 301 : s16(column + 4);
            break;
    }
}

// The damage of a shot at ship n from the own ship's position.
std::int16_t shot_at(SpaceGame& game, std::uint16_t n, std::int16_t weapon, std::uint16_t gunner) {
    const std::uint16_t rec = ship_record(n);
    const auto dx = s16(peek_s(game, at(rec, 20)) - peek_s(game, kOwnGridX));
    const auto dy = s16(peek_s(game, at(rec, 22)) - peek_s(game, kOwnGridY));
    // Only the distance along each axis counts, not its sign: a ship at dx = -1, dy = 2 passes 1
    // and 0.
    return gun_shot_damage(game, weapon, gunner, s16(2 - std::abs(dx)), s16(2 - std::abs(dy)));
}

void beams(SpaceGame& game, std::int16_t row, std::int16_t column, bool double_beam,
           std::uint8_t colour) {
    const std::uint32_t page = space_draw_page(game);
    // Two lines start at row 155 and meet at the aim point; a double beam adds one more just
    // inside each of them.
    std::vector<std::int32_t> from = {157, 277};
    if (double_beam) from.insert(from.end(), {158, 276});
    for (const std::int32_t x : from)
        engine::prim::draw_line_logged(game.assets.fb, 0, page, 155, x, row, column, colour,
                                       engine::prim::kReplace);
}

void shot_sound(SpaceGame& game, std::int16_t weapon) {
    if (game.host)
        sounds::play_space_sound(game.sound, game.image, *game.host, weapon < 10 ? 1 : 0);
}

// The slot whose sprite bounds hold the aim point, first from slot 0.
std::optional<std::uint16_t> slot_hit(const SpaceGame& game, std::int16_t aim_row,
                                      std::int16_t aim_column) {
    for (std::uint16_t s = 0; s < 4; ++s) {
        const std::int16_t column = peek_s(game, at(kSlotColumn, 2 * s));
        // An empty slot is marked by 0xFFFF in its column word, so its row and frame words are not
        // read.
        if (static_cast<std::uint16_t>(column) == 0xFFFF) continue;
        const std::int16_t row = peek_s(game, at(kSlotRow, 2 * s));
        // Bounds are relative to where the sprite is drawn, and all four edges count as hits.
        // Where sprites overlap the lowest slot wins, which matches draw_gun_targets drawing slot
        // 0 last, on top.
        const FrameBounds b = frame_bounds(game, space_peek_word(game, at(kSlotFrame, 2 * s)));
        if (s16(b.left + column) <= aim_column && aim_column <= s16(b.right + column) &&
            s16(b.top + row) <= aim_row && aim_row <= s16(b.bottom + row))
            return s;
    }
    return std::nullopt;
}

// Fires at the aim point; Fired, Leave after the last hostile, or a failed cargo transfer.
engine::Result<SightOutcome> fire(SpaceGame& game, std::uint16_t gunner, std::int16_t column,
                                  std::int16_t row, std::int16_t weapon, StationCaller& caller) {
    // The position is the sight's top left corner; the shot goes to a point 6 rows down and 7
    // columns right of it.
    const auto aim_row = s16(row + 6);
    const auto aim_column = s16(column + 7);
    const std::string label = button_label(game, gunner);
    const bool double_beam = party_byte(game, kWeaponFitted + gunner) >= 4;
    const std::optional<std::uint16_t> hit = slot_hit(game, aim_row, aim_column);
    if (!hit) {
        // The damage is dropped, but the call is still needed: it spends the gun's charge and
        // takes the random draw, just as a hit would.
        shot_at(game, space_peek_word(game, kMissTarget), weapon, gunner);
        shot_sound(game, weapon);
        beams(game, aim_row, aim_column, false, weapon < 10 ? 6 : 7);
        game.help_line = "Missed. Click " + label + " again";
        return SightOutcome::Fired;
    }
    const std::uint16_t s = *hit;
    const std::uint16_t n = space_peek_word(game, at(kSlotShip, 2 * s));
    const std::int16_t damage = shot_at(game, n, weapon, gunner);
    shot_sound(game, weapon);
    beams(game, aim_row, aim_column, double_beam, damage != 0 ? 10 : (weapon < 10 ? 6 : 7));
    const std::uint16_t rec = ship_record(n);
    const std::int16_t hull = peek_s(game, at(rec, 16));
    // A hull equal to the damage is already destroyed: hull 20 with damage 15 leaves 5, hull 15
    // with damage 15 falls through to the destruction below.
    if (hull > damage) {
        poke_s(game, at(rec, 16), hull - damage);
        game.help_line =
            std::string(damage > 0 ? "Hit." : "No damage.") + " Click " + label + " again";
        return SightOutcome::Fired;
    }
    if (space_peek_word(game, at(rec, 2)) != 0) {
        // Runs before the slot and grid are cleared, so an error here returns with the ship still
        // present in both.
        if (auto r = cargo_transfer(game, n, caller); !r) return std::unexpected(r.error());
        if (game.party_dead) return std::unexpected(std::string(kPartyDead));
    }
    // The column word alone makes slot_hit and draw_gun_targets skip the slot, so the old frame
    // word can stay.
    space_poke_word(game, at(kSlotColumn, 2 * s), 0xFFFF);
    bool others = false;
    for (std::int32_t x = 0; x < 10; ++x)
        for (std::int32_t y = 0; y < 10; ++y) {
            // Rows are 15 bytes apart though only 10 cells of each are scanned. A cell holds ship
            // number + 1, so ship n is found as n + 1, and another value from 1 to 99 means the
            // fight goes on.
            const std::uint16_t cell = at(kTacticalGrid, 15 * x + y);
            const std::uint8_t v = space_peek_byte(game, cell);
            if (v == n + 1)
                space_poke_byte(game, cell, 0);
            else if (v >= 1 && v <= 99)
                others = true;
        }
    space_poke_word(game, at(kSlotShip, 2 * s), 0xFFFF);
    space_poke_word(game, at(kSlotRow, 2 * s), 0xFFFF);
    if (others) {
        game.help_line = "Destroyed. Next hostile";
        return SightOutcome::Fired;
    }
    gunnery_victory(game, gunner);
    return SightOutcome::Leave;
}

// Picks a byte offset into the object words, leaving out entry 0: with 5 objects the result is 2,
// 4, 6 or 8. One object is handled apart because the remainder would divide by zero.
std::uint16_t object_offset(SpaceGame& game, std::uint16_t objects) {
    if (objects == 1) return 2;
    return static_cast<std::uint16_t>(
        2 * (space_random(game) % static_cast<std::uint16_t>(objects - 1)) + 2);
}

// A place near system object offset i: (r1 mod 10) and (r2 mod 10) added to its position.
std::pair<std::uint16_t, std::uint16_t> near_object(SpaceGame& game, std::uint16_t i) {
    const std::uint16_t r1 = space_random(game);
    const std::uint16_t x =
        static_cast<std::uint16_t>(r1 % 10 + space_peek_word(game, at(kObjectX, i)));
    const std::uint16_t r2 = space_random(game);
    const std::uint16_t y =
        static_cast<std::uint16_t>(r2 % 10 + space_peek_word(game, at(kObjectY, i)));
    return {x, y};
}

}  // namespace

FrameBounds frame_bounds(const SpaceGame& game, std::uint16_t frame) {
    // Frames go in groups of eight, and a word table names the bounds block of each group. Frame
    // 19 reads table entry 2, then record 3 of that block, 24 bytes in.
    const std::uint16_t block = space_peek_word(game, at(kBoundsBlock, 2 * (frame / 8)));
    const auto rec = static_cast<std::uint16_t>(kBounds + 64 * block + 8 * (frame % 8));
    return {peek_s(game, rec), peek_s(game, at(rec, 2)), peek_s(game, at(rec, 4)),
            peek_s(game, at(rec, 6))};
}

engine::Result<SightOutcome> gunnery(SpaceGame& game, std::uint16_t gunner, std::int16_t& column,
                                     std::int16_t& row, std::int16_t weapon,
                                     StationCaller& caller) {
    game.help_line = "Sight on ship? Click Fire";
    weapon_panel(game, gunner);
    game.help_line.clear();
    // Working copies: the caller's position changes only after a completed shot or on closing, not
    // when the station is left from the prompt.
    std::int16_t c = column;
    std::int16_t r = row;
    select_draw_page(game);
    save_strip(game, c, r);
    for (;;) {
        // Column, row, gunner and weapon as four little-endian 32-bit words: column 300 becomes
        // the bytes 2C 01 00 00.
        std::array<std::uint8_t, 16> context{};
        const std::array<std::uint32_t, 4> words = {static_cast<std::uint16_t>(c),
                                                    static_cast<std::uint16_t>(r), gunner,
                                                    static_cast<std::uint16_t>(weapon)};
        for (std::size_t i = 0; i < 16; ++i)
            context[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
        play::station_command_prompt(game, "955C", engine::ByteView(context));
        if (space_peek_word(game, kActiveStation) == 0xFFFF) return SightOutcome::Leave;
        // Waits for a key while running the other tasks. If the station is given up meanwhile and
        // no sight command results, the outer loop comes round to the check above and leaves.
        for (;;) {
            const std::uint8_t key = space_peek_byte(game, kSpaceKeyByte);
            space_report_event(game, kEventSightKey);
            if (key != 0 || space_peek_word(game, kActiveStation) == 0xFFFF) break;
            if (run_tasks(game, 0xFFFF) != 0) {
                if (auto redrawn = redraw_gun_station(game, gunner, caller); !redrawn)
                    return std::unexpected(redrawn.error());
                select_draw_page(game);
                // After a redraw the strip on page 2 may no longer match the screen, so it is
                // taken again and the sight drawn anew.
                save_strip(game, c, r);
            }
            if (game.party_dead) return std::unexpected(std::string(kPartyDead));
        }
        const std::uint16_t code = translate_station_key(game);
        if (code >= 1 && code <= 4) {
            // The old place is restored before the move and the new one saved after it; in another
            // order the strip would go back to the wrong place or take in the old sight.
            restore_strip(game, c, r);
            move_sight(code, c, r);
            save_strip(game, c, r);
        } else if (code == 13 || code == 70 || code == 84) {
            auto fired = fire(game, gunner, c, r, weapon, caller);
            if (!fired) return fired;
            column = c;
            row = r;
            return fired;
        } else if (code == 27) {
            restore_strip(game, c, r);
            column = c;
            row = r;
            return SightOutcome::Closed;
        }
    }
}

std::int16_t gun_shot_damage(SpaceGame& game, std::int16_t weapon, std::uint16_t gunner,
                             std::int16_t a, std::int16_t b) {
    const std::uint16_t charge_cell = at(kGunCharge, 2 * gunner);
    const std::int16_t charge = peek_s(game, charge_cell);
    std::int32_t multiplier = 100;
    bool failed = false;
    // Types up to 4 spend the whole charge, even on a miss, and scale with it: charge 60 with
    // table damage 40 gives 24. Types 5 to 8 spend 25 for full damage, or fail below 25 with the
    // charge untouched. Higher types spend nothing.
    if (weapon <= 4) {
        multiplier = charge;
        space_poke_word(game, charge_cell, 0);
        failed = charge < 0;
    } else if (weapon <= 8) {
        if (charge >= 25)
            poke_s(game, charge_cell, charge - 25);
        else
            failed = true;
    } else {
        failed = charge < 0;
    }
    const std::int32_t range = 5 * s16(s16(a + b) / 2);
    std::int32_t programs = 0;
    // Running programs each lower the miss chance; all four together take off 26, on top of the
    // fixed 8 below.
    for (const auto& [type, bonus] : {std::pair{5, 5}, {6, 5}, {7, 7}, {8, 9}})
        if (program_running(game, static_cast<std::uint8_t>(type))) programs += bonus;
    const std::uint8_t member = party_byte(game, kGunnerCrew + gunner);
    const std::int32_t skill = party_byte(game, 256u * member + 23) / 5;
    const std::uint8_t station = party_byte(game, kStationBytes + gunner);
    // Runs from 5 at a station byte of 0 down to 0; integer division makes it 1 at 40 and already
    // 0 at 41.
    const std::int32_t station_term = station >= 50 ? 0 : ((50 - station) * 26) / 256;
    // Miss chance in percent. With station byte 0, range 0, weapon 9, skill byte 50 and one
    // 5-point program: 5 + 0 + 40 - 10 - 13 = 22.
    std::int32_t threshold =
        s16(station_term + range + (weapon == 12 ? 20 : 40) - skill - (programs + 8));
    if (threshold < 0) threshold = 0;
    // Drawn even when the shot has already failed, so each shot moves the random sequence on by
    // one. The test is inclusive: threshold 22 misses on 0..22, and threshold 0 still misses on 0.
    const std::uint16_t roll = space_random(game);
    if (roll % 100 <= threshold || failed) return 0;
    const std::int16_t per_type = peek_s(game, at(kWeaponDamage, 2 * (weapon - 1)));
    return s16(multiplier * per_type / 100);
}

void update_gun_targets(SpaceGame& game, std::uint16_t direction) {
    const std::int16_t ox = peek_s(game, kOwnGridX);
    const std::int16_t oy = peek_s(game, kOwnGridY);
    for (std::int32_t s = 3; s >= 0; --s) {
        // Sixteen bytes for each direction: four slots of two signed words, the grid step from the
        // own ship to the cell that slot looks at.
        const std::uint16_t view = at(kViewTable, 16 * direction + 4 * s);
        // Unsigned on purpose of the check below: a step left from x = 0 gives 65535, so one test
        // against 9 catches both edges of the grid.
        const auto x = static_cast<std::uint16_t>(ox + peek_s(game, view));
        const auto y = static_cast<std::uint16_t>(oy + peek_s(game, at(view, 2)));
        const std::uint8_t v =
            x > 9 || y > 9 ? 0 : space_peek_byte(game, at(kTacticalGrid, 15 * x + y));
        const std::uint16_t slot = static_cast<std::uint16_t>(2 * s);
        if (v == 0 || v >= 101) {
            for (const std::uint16_t base : {kSlotShip, kSlotColumn, kSlotRow, kSlotFrame})
                space_poke_word(game, at(base, slot), 0xFFFF);
            continue;
        }
        const auto n = static_cast<std::uint16_t>(v - 1);
        const std::int16_t base = peek_s(game, at(kColumnBase, slot));
        const std::int16_t range = peek_s(game, at(kColumnRange, slot));
        std::int32_t column = base;
        // A zero range keeps the base column and takes no random draw, which also avoids a
        // remainder by zero.
        if (range != 0) column = base + space_random(game) % range;
        const std::int32_t row = 105 + space_random(game) % 20;
        const std::uint16_t rec = ship_record(n);
        // The ship's heading as seen from the gun; adding 8 keeps the difference from going
        // negative: heading 1 with direction 3 gives 6.
        const auto relative =
            static_cast<std::uint16_t>(space_peek_word(game, at(rec, 18)) - direction + 8) % 8;
        // Each ten above 110 moves on by eight drawings: 110 adds 0, 120 adds 8, 130 adds 16.
        const std::int32_t side = peek_s(game, rec);
        std::int32_t frame =
            peek_s(game, at(kHeadingFrame, 2 * relative)) + 8 * ((side - 110) / 10);
        space_poke_word(game, at(kSlotShip, slot), n);
        // Slot 0 uses the drawing after the one for the other slots. The adjusted number is what
        // gets stored, so slot_hit reads the bounds of the drawing really shown.
        if (s == 0) ++frame;
        poke_s(game, at(kSlotColumn, slot), column);
        poke_s(game, at(kSlotRow, slot), row);
        poke_s(game, at(kSlotFrame, slot), frame);
    }
    draw_gun_targets(game);
}

void draw_gun_targets(SpaceGame& game) {
    const engine::ly::Drawings* drawings = guns(game);
    for (std::int32_t s = 3; s >= 0; --s) {
        const std::int16_t column = peek_s(game, at(kSlotColumn, 2 * s));
        const std::int16_t frame = peek_s(game, at(kSlotFrame, 2 * s));
        // Cleared words read as -1 here, so empty slots drop out.
        if (column < 0 || frame < 0 || !drawings) continue;
        engine::ly::draw_image(game.assets.fb, 0, space_draw_page(game), *drawings,
                               static_cast<std::size_t>(frame), peek_s(game, at(kSlotRow, 2 * s)),
                               column, game.assets.style);
    }
}

void gunnery_victory(SpaceGame& game, std::uint16_t gunner) {
    // Nobody at the station: the bytes would lie among the ship's own data; nothing is raised.
    if (const std::uint8_t member = party_byte(game, kGunnerCrew + gunner); member != 0)
        for (int round = 0; round < 2; ++round)
            for (const std::size_t offset : {191, 189, 179, 181}) {
                const std::size_t i = 256u * member + offset;
                // Over the two rounds each of the four bytes rises by 2, wrapping past 255.
                set_party_byte(game, i, static_cast<std::uint8_t>(party_byte(game, i) + 1));
            }
    const std::uint16_t g = space_peek_word(game, kCurrentGroup);
    // Groups count from 1 and own four consecutive ship records: group 3 starts at ship 8.
    const auto first = static_cast<std::uint16_t>(4 * (g - 1));
    // Read before roll_encounter below, which sets the group up anew and is itself given this
    // kind, with 11 and 12 passed as 0.
    const std::uint16_t kind = space_peek_word(game, at(ship_record(first), 14));
    std::uint8_t standing = space_peek_byte(game, kStanding);
    if (kind == 11)
        standing = standing == 0 ? 0 : static_cast<std::uint8_t>(standing - 1);
    else if (kind == 12)
        standing = standing >= 254 ? 0 : static_cast<std::uint8_t>(standing + 1);
    else
        standing = static_cast<std::uint8_t>(standing + (kind == 13 ? 4 : 2));
    space_poke_byte(game, kStanding, standing);
    roll_encounter(game, first, kind == 11 || kind == 12 ? 0 : kind);

    const std::uint16_t record = group_record(static_cast<std::uint16_t>(g - 1));
    const std::uint16_t objects = space_peek_word(game, kObjectCount);
    const std::uint16_t i = object_offset(game, objects);
    space_poke_word(game, at(record, 4), 102);
    const auto [x, y] = near_object(game, i);
    space_poke_word(game, record, x);
    space_poke_word(game, at(record, 2), y);
    // Six times in ten the second position is left as 0xFFFF; on 0..3 it gets a place near an
    // object picked afresh, which may be the same one.
    if (space_random(game) % 10 > 3) {
        space_poke_word(game, at(record, 6), 0xFFFF);
        space_poke_word(game, at(record, 8), 0xFFFF);
        return;
    }
    const std::uint16_t j = object_offset(game, objects);
    const auto [tx, ty] = near_object(game, j);
    space_poke_word(game, at(record, 6), tx);
    space_poke_word(game, at(record, 8), ty);
}

}  // namespace ks1::state
