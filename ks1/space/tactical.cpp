#include "engine/present/prim.h"
#include "ks1/space/encounters.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/system_view.h"

namespace ks1::state {

namespace {

constexpr std::uint16_t kViewMode = 0x2796;
constexpr std::uint16_t kTacticalShown = 0x0397;
constexpr std::uint16_t kGunDirection1 = 0x01BA;
constexpr std::uint16_t kGunDirection2 = 0x01BC;
constexpr std::uint16_t kSectorLines = 0x0D96;

std::int16_t s16(std::int32_t v) {
    return static_cast<std::int16_t>(v);
}

std::int16_t peek_s(const SpaceGame& game, std::uint16_t offset) {
    return static_cast<std::int16_t>(space_peek_word(game, offset));
}

std::uint16_t at(std::uint16_t base, std::int32_t byte) {
    return static_cast<std::uint16_t>(base + byte);
}

// The symbol of ship index s: its side word plus its heading word.
std::uint16_t ship_symbol(const SpaceGame& game, std::uint16_t s) {
    const std::uint16_t rec = ship_record(s);
    return static_cast<std::uint16_t>(space_peek_word(game, rec) +
                                      space_peek_word(game, at(rec, 18)));
}

void sector_line(SpaceGame& game, std::uint16_t d, std::uint8_t colour) {
    const std::uint16_t e = at(kSectorLines, 4 * d);
    engine::prim::draw_line_logged(game.assets.fb, 0, space_draw_page(game),
                                   space_peek_byte(game, e) + 88,
                                   space_peek_byte(game, at(e, 1)) + 5,
                                   space_peek_byte(game, at(e, 2)) + 88,
                                   space_peek_byte(game, at(e, 3)) + 5, colour,
                                   game.assets.style.mode);
}

void gun_sector(SpaceGame& game, std::uint16_t direction_cell, std::uint8_t crew,
                std::uint16_t view) {
    const std::uint16_t d = space_peek_word(game, direction_cell);
    const std::uint8_t colour = view == 2 ? 6 : crew;
    sector_line(game, d, colour);
    sector_line(game, d == 0 ? 7 : static_cast<std::uint16_t>(d - 1), colour);
}

}  // namespace

std::uint16_t redraw_tactical(SpaceGame& game, std::uint16_t mode) {
    space_cursor_hide(game);
    const std::uint8_t g1 = party_byte(game, 161);
    const std::uint8_t g2 = party_byte(game, 162);
    const std::uint16_t view = space_peek_word(game, kViewMode);
    std::uint16_t result = 0;
    const std::uint32_t t = space_get_ticks(game);
    if (space_peek_dword(game, kHostileTick) < t && peek_s(game, kCurrentGroup) > 0) {
        space_poke_dword(game, kHostileTick, space_get_ticks(game) + 144);
        result = hostile_turn(game) ? 1 : 0;
    }
    space_poke_word(game, kTacticalShown, 1);
    const auto m = static_cast<std::int16_t>(mode);
    const auto shown = static_cast<std::int16_t>(space_peek_byte(game, kPageToggleByte) & 1);
    if (m < 99) copy_rect(game, shown, 0, 0, 200, 40, s16(1 - shown), 0, 0);
    back_buffer(game);
    space_draw_station_item(game, 0, 83, 0);
    const std::uint16_t active = space_peek_word(game, kActiveStation);
    if (active != 12 && active != 15 && g1 != 0) gun_sector(game, kGunDirection1, g1, view);
    if (active != 11 && active != 15 && g2 != 0) gun_sector(game, kGunDirection2, g2, view);
    const std::int16_t ox = peek_s(game, kOwnGridX);
    const std::int16_t oy = peek_s(game, kOwnGridY);
    const auto far = [](std::int16_t v) {
        const auto u = static_cast<std::uint16_t>(v);
        return u >= 32765 && u <= 32770;
    };
    if (peek_s(game, kCurrentGroup) > 0 && !far(ox) && !far(oy)) {
        for (std::int32_t x = ox - 3; x <= ox + 2; ++x) {
            if (x < 0 || x > 9) continue;
            const std::int32_t k = x - ox + 3;
            for (std::int32_t y = oy - 3; y <= oy + 2; ++y) {
                if (y < 0 || y > 9) continue;
                const std::int32_t j = y - oy + 3;
                const std::uint8_t v = space_peek_byte(game, at(kTacticalGrid, 15 * x + y));
                if (v >= 1 && v <= 99)
                    space_draw_station_item(game, ship_symbol(game, v - 1), s16(85 + 15 * j),
                                            s16(5 + 16 * k));
                else if (v >= 100 && v <= 102)
                    space_draw_station_item(game, v + 80, s16(93 + 15 * j), s16(13 + 16 * k));
            }
        }
    }
    space_draw_station_item(game, static_cast<std::uint16_t>(110 + space_peek_word(game, kShipDrawing)),
                            133, 54);
    space_draw_station_item(game, 39, 88, 5);
    if (m < 99) {
        space_poke_byte(game, kPageToggleByte,
                        static_cast<std::uint8_t>(space_peek_byte(game, kPageToggleByte) ^ 1));
        back_buffer(game);
    }
    space_cursor_show(game);
    return result;
}

}  // namespace ks1::state
