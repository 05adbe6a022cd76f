/*
 * Draws the tactical scan at two scales from one grid of ships and marks. redraw_tactical paints
 * the 6 x 6 cells around the own ship into the station screen and, when its time has come, lets
 * the hostiles act first. show_tactical_map fills the screen with all 10 x 10 cells and either
 * waits to be closed or lets the player choose a ship, returning its index or -1. Both draw on the
 * hidden page and flip the page toggle to show the result; the map also uses page 3 for the old
 * screen and a patch of page 2 for the background under its marker.
 */
#include <array>
#include <optional>
#include <vector>

#include "engine/present/prim.h"
#include "ks1/space/encounters.h"
#include "ks1/space/image_words.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_prompts.h"
#include "ks1/space/system_view.h"

namespace ks1::state {

namespace {

using image_words::at;
using image_words::peek_s;
using image_words::s16;

constexpr std::uint16_t kTacticalViewMode = 0x2796;
constexpr std::uint16_t kTacticalShown = 0x0397;
constexpr std::uint16_t kGunDirection1 = 0x01BA;
constexpr std::uint16_t kGunDirection2 = 0x01BC;
constexpr std::uint16_t kSectorLines = 0x0D96;

// The symbol of ship index s: its side word plus its heading word.
std::uint16_t ship_symbol(const SpaceGame& game, std::uint16_t s) {
    const std::uint16_t rec = ship_record(s);
    return static_cast<std::uint16_t>(space_peek_word(game, rec) +
                                      space_peek_word(game, at(rec, 18)));
}

void sector_line(SpaceGame& game, std::uint16_t d, std::uint8_t colour) {
    const std::uint16_t e = at(kSectorLines, 4 * d);
    engine::prim::draw_line_logged(
        game.assets.fb, 0, space_draw_page(game), space_peek_byte(game, e) + 88,
        space_peek_byte(game, at(e, 1)) + 5, space_peek_byte(game, at(e, 2)) + 88,
        space_peek_byte(game, at(e, 3)) + 5, colour, game.assets.style.mode);
}

void gun_sector(SpaceGame& game, std::uint16_t direction_cell, std::uint8_t crew,
                std::uint16_t view) {
    const std::uint16_t d = space_peek_word(game, direction_cell);
    const std::uint8_t colour = view == 2 ? 6 : crew;
    sector_line(game, d, colour);
    sector_line(game, d == 0 ? 7 : static_cast<std::uint16_t>(d - 1), colour);
}

}  // namespace

// Returns 1 when a hostile turn ran and reported true, otherwise 0; the scan is redrawn in either
// case. Modes below 99 work on a copy and flip to it, while 99 and above draw on the hidden page
// and leave the flip out.
std::uint16_t redraw_tactical(SpaceGame& game, std::uint16_t mode) {
    space_cursor_hide(game);
    // Both bytes are read before the hostile turn, so the sectors below are drawn with the values
    // from before it.
    const std::uint8_t g1 = party_byte(game, 161);
    const std::uint8_t g2 = party_byte(game, 162);
    const std::uint16_t view = space_peek_word(game, kTacticalViewMode);
    std::uint16_t result = 0;
    const std::uint32_t t = space_get_ticks(game);
    if (space_peek_dword(game, kHostileTick) < t && peek_s(game, kCurrentGroup) > 0) {
        // The next turn is set 144 ticks ahead before this one runs, counted from now and not from
        // the missed time, so a long pause brings one turn and not a series.
        space_poke_dword(game, kHostileTick, space_get_ticks(game) + 144);
        result = hostile_turn(game) ? 1 : 0;
    }
    space_poke_word(game, kTacticalShown, 1);
    const auto m = static_cast<std::int16_t>(mode);
    const auto shown = static_cast<std::int16_t>(space_peek_byte(game, kPageToggleByte) & 1);
    // The scan covers only part of the screen, so the hidden page first gets everything now shown;
    // otherwise the flip would bring back old contents around it.
    if (m < 99) copy_rect(game, shown, 0, 0, 200, 40, s16(1 - shown), 0, 0);
    back_buffer(game);
    space_draw_station_item(game, 0, 83, 0);
    const std::uint16_t active = space_peek_word(game, kActiveStation);
    if (active != 12 && active != 15 && g1 != 0) gun_sector(game, kGunDirection1, g1, view);
    if (active != 11 && active != 15 && g2 != 0) gun_sector(game, kGunDirection2, g2, view);
    const std::int16_t ox = peek_s(game, kOwnGridX);
    const std::int16_t oy = peek_s(game, kOwnGridY);
    // True for 32765 to 32767 and -32768 to -32766, the values next to the signed word's wrap. A
    // ship with such a coordinate gets no grid cells drawn.
    const auto far = [](std::int16_t v) {
        const auto u = static_cast<std::uint16_t>(v);
        return u >= 32765 && u <= 32770;
    };
    if (peek_s(game, kCurrentGroup) > 0 && !far(ox) && !far(oy)) {
        // The own ship sits in the fourth of six cells each way. With ox = 4, a ship at x = 6 has
        // k = 5 and is drawn at column 85; cells beyond the 10 x 10 grid are left empty.
        for (std::int32_t x = ox - 3; x <= ox + 2; ++x) {
            if (x < 0 || x > 9) continue;
            const std::int32_t k = x - ox + 3;
            for (std::int32_t y = oy - 3; y <= oy + 2; ++y) {
                if (y < 0 || y > 9) continue;
                const std::int32_t j = y - oy + 3;
                // Grid cells are stored 15 bytes to an x step. Values 1 to 99 are a ship index
                // plus one, and 100 to 102 select items 180 to 182, placed 8 pixels further in.
                const std::uint8_t v = space_peek_byte(game, at(kTacticalGrid, 15 * x + y));
                if (v >= 1 && v <= 99)
                    space_draw_station_item(game, ship_symbol(game, v - 1), s16(85 + 15 * j),
                                            s16(5 + 16 * k));
                else if (v >= 100 && v <= 102)
                    space_draw_station_item(game, v + 80, s16(93 + 15 * j), s16(13 + 16 * k));
            }
        }
    }
    space_draw_station_item(
        game, static_cast<std::uint16_t>(110 + space_peek_word(game, kShipDrawing)), 133, 54);
    space_draw_station_item(game, 39, 88, 5);
    if (m < 99) {
        space_poke_byte(game, kPageToggleByte,
                        static_cast<std::uint8_t>(space_peek_byte(game, kPageToggleByte) ^ 1));
        // The toggle has changed which page is hidden, so the selection must be made again or
        // later drawing would go to the page on show.
        back_buffer(game);
    }
    space_cursor_show(game);
    return result;
}

}  // namespace ks1::state

namespace ks1::state {

namespace {

constexpr std::uint16_t kSelectPrompt = 0x17D1;
constexpr std::uint16_t kTacticalTextColour = 0x4994;
constexpr std::uint16_t kMouseMaskCell = 0x485A;

// A ship on the full map that can be chosen, with the top left corner of its symbol in pixels.
struct Target {
    std::uint16_t ship;
    std::int16_t row;
    std::int16_t column;
};

void flip(SpaceGame& game) {
    space_poke_byte(game, kPageToggleByte,
                    static_cast<std::uint8_t>(space_peek_byte(game, kPageToggleByte) ^ 1));
}

std::int16_t tactical_shown_page(const SpaceGame& game) {
    return static_cast<std::int16_t>(space_peek_byte(game, kPageToggleByte) & 1);
}

// There is one place for the saved background, so put_back must run for the old target before
// another is marked. It covers 13 rows and 4 whole bytes, starting at the byte that holds the
// column.
void keep_under(SpaceGame& game, const Target& t) {
    copy_rect(game, tactical_shown_page(game), t.row, s16(t.column / 8), 13, 4, 2, 187, 8);
}

void put_back(SpaceGame& game, const Target& t) {
    copy_rect(game, 2, 187, 8, 13, 4, tactical_shown_page(game), t.row, s16(t.column / 8));
}

// Saving comes before drawing, or put_back would restore the marker itself. The background is
// taken from the shown page, so that page must also be the selected one.
void mark(SpaceGame& game, const Target& t) {
    keep_under(game, t);
    space_draw_station_item(game, 44, t.row, t.column);
}

Bytes image_text(const SpaceGame& game, std::uint16_t offset) {
    Bytes text;
    // Stops at the zero byte, or after 4096 bytes if none turns up.
    for (std::uint16_t i = 0; i < 4096; ++i) {
        const std::uint8_t b = space_peek_byte(game, at(offset, i));
        if (b == 0) break;
        text.push_back(b);
    }
    return text;
}

void publish(SpaceGame& game, const std::vector<Target>& targets) {
    game.prompt_rows.clear();
    for (const Target& t : targets) {
        const auto column = static_cast<std::uint32_t>(t.column);
        // Each target gives column, row, width and height. The width is cut at the screen edge:
        // the last grid column starts at pixel 301 and leaves 19.
        game.prompt_rows.insert(game.prompt_rows.end(), {column, static_cast<std::uint32_t>(t.row),
                                                         column >= 289 ? 320 - column : 32u, 13u});
    }
}

// Waits for a click on a target in the image; the hit target's index, none when the wait ends
// otherwise.
std::optional<std::size_t> click_on_target(SpaceGame& game, const std::vector<Target>& targets) {
    for (;;) {
        const std::uint8_t key = space_peek_byte(game, kSpaceKeyByte);
        if (key == kKeyClick) {
            const auto row = static_cast<std::int16_t>(space_peek_word(game, kSpaceMouseRow));
            const auto column = static_cast<std::int16_t>(space_peek_word(game, kSpaceMouseColumn));
            for (std::size_t i = 0; i < targets.size(); ++i) {
                const Target& t = targets[i];
                if (row >= t.row && row < t.row + 13 && column >= t.column &&
                    column < t.column + 32) {
                    space_poke_byte(game, kSpaceKeyByte, 0);
                    space_poke_word(game, kMouseMaskCell, 0);
                    return i;
                }
            }
            // A click beside the targets, like any other key, is left in its cell, so
            // translate_station_key, which the caller runs next, can still take it.
            return std::nullopt;
        }
        if (key != 0 || space_peek_byte(game, kSetAsideKey) != 0) return std::nullopt;
        space_mouse_tick(game);
    }
}

}  // namespace

// Gives -1 when there is no hostile group, when the choice is cancelled and after plain viewing;
// otherwise the index of the chosen ship.
engine::Result<std::int16_t> show_tactical_map(SpaceGame& game) {
    if (peek_s(game, kCurrentGroup) < 1) return std::int16_t{-1};
    // Keeps the whole screen on page 3 for the way out of plain viewing, which may have to restore
    // both pages from it.
    copy_rect(game, static_cast<std::int16_t>(space_draw_page(game)), 0, 0, 200, 40, 3, 0, 0);
    space_poke_word(game, kTacticalShown, 1);
    back_buffer(game);
    const auto page = static_cast<std::int16_t>(space_draw_page(game));
    for (std::int16_t c = 0; c < 20; ++c)
        for (std::int16_t r = 0; r < 12; ++r) {
            const std::uint16_t n = space_random(game) % 20;
            copy_rect(game, 2, 96, s16(2 * n), 16, 2, page, s16(16 * r), s16(2 * c));
        }
    // Twelve rows of 16 reach down to row 191, so the last 8 rows are filled with the upper halves
    // of star tiles.
    for (std::int16_t k = 0; k < 20; ++k) {
        const std::uint16_t n = space_random(game) % 20;
        copy_rect(game, 2, 96, s16(2 * n), 8, 2, page, 192, s16(2 * k));
    }
    space_draw_station_item(game, 24, 0, 0);
    const bool selecting =
        space_peek_word(game, kStationsRun) != 0 && space_peek_word(game, kActiveStation) == 15;
    if (selecting)
        space_print_at(game, image_text(game, kSelectPrompt), 186, 7,
                       space_peek_byte(game, kTacticalTextColour));
    std::vector<Target> targets;
    for (std::int16_t x = 0; x < 10; ++x)
        for (std::int16_t y = 0; y < 10; ++y) {
            const std::uint8_t v = space_peek_byte(game, at(kTacticalGrid, 15 * x + y));
            if (v >= 1 && v <= 99) {
                const auto s = static_cast<std::uint16_t>(v - 1);
                // A cell is 33 pixels wide and 18 high, so x = 9, y = 9 is at row 170, column 301.
                // Targets are collected down each grid column in turn, which is also the order the
                // keys step through.
                const Target t{s, s16(18 * y + 8), s16(33 * x + 4)};
                targets.push_back(t);
                game.assets.style.mode = 0;
                space_draw_station_item(game, ship_symbol(game, s), t.row, t.column);
            } else if (v >= 100 && v <= 102) {
                space_draw_station_item(game, v + 80, s16(18 * y + 16), s16(33 * x + 12));
            }
        }
    const std::int16_t ox = peek_s(game, kOwnGridX);
    const std::int16_t oy = peek_s(game, kOwnGridY);
    space_draw_station_item(game,
                            static_cast<std::uint16_t>(110 + space_peek_word(game, kShipDrawing)),
                            s16(18 * oy + 8), s16(33 * ox + 4));
    space_draw_station_item(game, 39, 5, 5);
    flip(game);
    back_buffer(game);
    // The map is now on show and the marker is drawn straight onto it, so the shown page must be
    // selected and not the hidden one.
    select_draw_page(game);

    if (!selecting) {
        std::uint16_t key = 0;
        do {
            play::station_command_prompt(game, "6743.view");
            key = translate_station_key(game);
        } while (key != 88 && key != 27);
        // In view mode 0 flipping back to the page left untouched is enough; in the others the
        // saved screen is copied to both pages.
        if (space_peek_word(game, kTacticalViewMode) == 0) {
            back_buffer(game);
            flip(game);
            back_buffer(game);
        } else {
            const std::int16_t b = tactical_shown_page(game);
            copy_rect(game, 3, 0, 0, 200, 40, b, 0, 0);
            copy_rect(game, 3, 0, 0, 200, 40, s16(1 - b), 0, 0);
        }
        return std::int16_t{-1};
    }
    // The loop below reads targets[w] and divides by the count, so it must not start with an empty
    // list.
    if (targets.empty()) {
        if (!game.ui_mode) return engine::fail("S:6743 empty scan depends on caller stack residue");
        flip(game);
        back_buffer(game);
        return std::int16_t{-1};
    }
    std::size_t w = 0;
    mark(game, targets[w]);
    // A starting value that neither ends the choice nor moves the marker, so the first pass goes
    // straight to the prompt.
    std::uint16_t key = 10;
    for (;;) {
        if (key == 27 || key == 13) {
            flip(game);
            back_buffer(game);
            return key == 27 ? std::int16_t{-1} : static_cast<std::int16_t>(targets[w].ship);
        }
        if (targets.size() >= 2 && key < 5) {
            put_back(game, targets[w]);
            if (key == 1 || key == 3)
                w = (w + 1) % targets.size();
            else
                w = (w + targets.size() - 1) % targets.size();
            mark(game, targets[w]);
        }
        if (game.ui_mode) publish(game, targets);
        const auto index = static_cast<std::uint32_t>(w);
        // The chosen index as four bytes, lowest first, goes along with the prompt, so target 2 is
        // sent as 2, 0, 0, 0.
        const std::array<std::uint8_t, 4> hash = {
            static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8),
            static_cast<std::uint8_t>(index >> 16), static_cast<std::uint8_t>(index >> 24)};
        play::station_command_prompt(game, "6743.select", engine::ByteView(hash));
        game.prompt_rows.clear();
        if (game.ui_mode && !game.observer && !(game.host && game.host->agent_driven())) {
            if (const auto hit = click_on_target(game, targets)) {
                put_back(game, targets[w]);
                w = *hit;
                mark(game, targets[w]);
                // A click both moves the marker and confirms: the next pass sees 13 and returns
                // this ship without reading another key.
                key = 13;
                continue;
            }
        }
        key = translate_station_key(game);
    }
}

}  // namespace ks1::state
