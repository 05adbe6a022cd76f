/*
 * Draws the station screen from the party's bytes and the image's words. draw_station_frame works
 * in a fixed order: the task marks and labels, the people at the stations, the drawings from
 * SPTOP.LY, then for the five members two bars, the equipment, and a portrait or an erased panel.
 * The helpers turn member numbers and label entries into offsets, and both kinds of bar share rows
 * 3..47.
 */
#include <vector>

#include "engine/present/prim.h"
#include "engine/present/textlog.h"
#include "ks1/space/crew_inventory.h"
#include "ks1/space/encounters.h"
#include "ks1/space/image_words.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_text.h"
#include "ks1/space/system_view.h"

namespace ks1::state {

namespace {

using image_words::at;
using image_words::s16;

constexpr std::uint16_t kFrameLabels = 0x0DB6;
constexpr std::uint16_t kViewMode = 0x2796;
constexpr std::uint16_t kColourCopy = 0x2A2A;
constexpr std::uint16_t kTaskSlots = 0x34BA;

// Member records are 256 bytes apart, starting at byte 258: byte 37 of member 1 is 551.
std::size_t member_byte(std::int32_t m, std::int32_t byte) {
    return static_cast<std::size_t>(m * 256 + 258 + byte);
}

bool task_active(const SpaceGame& game, std::uint16_t i) {
    return space_peek_word(game, at(kTaskSlots, 2 * i)) != 0xFFFF;
}

void set_colour(SpaceGame& game, std::uint8_t colour) {
    game.assets.style.colour = colour;
    space_poke_byte(game, kColourCopy, colour);
}

// Entries are nine bytes: row, column, a far pointer to the text, and a colour, where 0xFF ends
// the table.
std::vector<SpaceLabel> frame_labels(const SpaceGame& game) {
    std::vector<SpaceLabel> labels;
    for (std::uint16_t e = kFrameLabels;; e = at(e, 9)) {
        const std::uint8_t colour = space_peek_byte(game, at(e, 8));
        if (colour == 0xFF) break;
        SpaceLabel label;
        label.row = static_cast<std::int16_t>(space_peek_word(game, e));
        label.column = static_cast<std::int16_t>(space_peek_word(game, at(e, 2)));
        label.text = space_far_string(game, at(e, 4));
        label.colour = colour;
        labels.push_back(std::move(label));
        // Offsets wrap at 64 KiB, so a table without 0xFF might never end; this stops it after
        // 7282 labels.
        if (labels.size() > 0x10000 / 9) break;
    }
    return labels;
}

// A bar of 45 rows at rows 3..47: colour 0 above, `colour` for the lowest `height` rows.
void bar(SpaceGame& game, std::int16_t column, std::int32_t height, std::uint8_t colour) {
    // A height of 18 clears 27 rows from row 3 and fills rows 30..47.
    space_fill_rect(game, 3, column, s16(45 - height), 4, 0);
    space_fill_rect(game, s16(48 - height), column, s16(height), 4, colour);
}

}  // namespace

// Byte 38 is the height as it stands, not scaled; a non-zero byte 242 or 243 changes the colour to
// 6. A member whose byte 37 is 0 gets no bar.
void draw_crew_bars(SpaceGame& game) {
    for (std::int32_t m = 0; m < 5; ++m) {
        if (party_byte(game, member_byte(m, 37)) == 0) continue;
        const std::uint8_t d = party_byte(game, member_byte(m, 38));
        const bool word = party_byte(game, member_byte(m, 242)) != 0 ||
                          party_byte(game, member_byte(m, 243)) != 0;
        bar(game, s16(34 + 40 * m), d, word ? 6 : 120);
    }
}

void draw_station_frame(SpaceGame& game) {
    if (space_peek_word(game, kStationsRun) == 0) return;
    back_buffer(game);
    const std::vector<SpaceLabel> labels = frame_labels(game);
    space_draw_station_item(game, 1, 54, 0);
    const bool mode2 = space_peek_word(game, kViewMode) == 2;
    for (std::uint16_t i = 0; i < 6; ++i) {
        if (!task_active(game, i)) continue;
        set_colour(game, mode2 ? 8 : 9);
        space_draw_station_item(game, 9, 77, i == 0 ? 243 : i == 5 ? 159 : 187);
    }
    draw_labels(game, labels, 53, 0);
    for (std::int32_t k = 0; k < 8; ++k) {
        // Holds the member number plus one, 0 for nobody, and doubles as the fill colour: 3 is
        // member 2, whose bar below has colour 3 too.
        const std::uint8_t p = party_byte(game, static_cast<std::size_t>(160 + k));
        if (p == 0) continue;
        space_fill_rect(game, 62, s16(74 + 28 * k), k == 0 || k == 7 ? 21 : 13, 26, p);
        const std::int32_t m = p - 1;
        draw_portrait(game, s16(m), party_byte(game, member_byte(m, 32)),
                      party_byte(game, member_byte(m, 33)), 63, s16(75 + 28 * k));
    }
    // With slot 167 empty, the mark is drawn once for each taken slot of 168..172 while task 0 is
    // active.
    if (party_byte(game, 167) == 0)
        for (std::size_t i = 168; i <= 172; ++i)
            if (party_byte(game, i) != 0 && task_active(game, 0))
                space_draw_station_item(game, 9, 84, 242);
    const auto& drawings = game.assets.drawings;
    // Stands in when SPTOP.LY is not in the map; it is static so that the reference stays valid.
    static const engine::ly::Drawings kNone;
    const auto found = drawings.find("SPTOP.LY");
    const engine::ly::Drawings& top = found == drawings.end() ? kNone : found->second;
    const std::uint32_t page = space_draw_page(game);
    engine::textlog::draw_glyph(game.assets.fb, 0, page, top, 9, 0, 0, game.assets.style);
    engine::textlog::draw_glyph(game.assets.fb, 0, page, top, 4, 2, 208, game.assets.style);
    engine::textlog::draw_glyph(game.assets.fb, 0, page, top, 6, 0, 0, game.assets.style);
    for (std::int32_t m = 0; m < 5; ++m) {
        const std::uint8_t v = party_byte(game, member_byte(m, 37));
        if (v == 0) continue;
        const std::uint8_t most = party_byte(game, member_byte(m, 35));
        const std::uint8_t mark = party_byte(game, member_byte(m, 36));
        // Byte 37 out of byte 35 on 45 rows: 30 of 40 gives 33. The first test also catches a
        // maximum of 0, since v is not 0 here.
        const std::int32_t k = most < v ? 45 : s16(v * 45) / most;
        const auto column = s16(39 + 40 * m);
        bar(game, column, k, static_cast<std::uint8_t>(m + 1));
        // A mark of 10 of 40 goes to row 37. A mark of 0 goes to row 48, just under the bar,
        // without dividing by a maximum that may be 0.
        const std::int32_t row = most < mark ? 3 : mark != 0 ? 48 - s16(mark * 45) / most : 48;
        space_fill_rect(game, s16(row), column, 2, 4, 6);
    }
    draw_crew_bars(game);
    for (std::uint16_t m = 0; m < 5; ++m) draw_member_equipment(game, m, false);
    set_colour(game, 0);
    for (std::int32_t m = 0; m < 5; ++m) {
        if (party_byte(game, member_byte(m, 37)) != 0) {
            draw_portrait(game, s16(m), party_byte(game, member_byte(m, 32)),
                          party_byte(game, member_byte(m, 33)), 4, s16(8 + 40 * m));
            continue;
        }
        const std::uint32_t p = space_draw_page(game);
        const std::uint8_t mode = game.assets.style.mode;
        // The panel of 36 columns takes in both bars: for member 1 it is 47..82, with the bars at
        // 74..77 and 79..82.
        const std::int32_t left = 7 + 40 * m;
        if (mode == engine::prim::kXor)
            engine::textlog::xor_rect(game.assets.fb, p, 2, left, 46, 36, 0, true);
        else
            engine::textlog::erase_rect(game.assets.fb, false, p, 2, left, 46, 36);
        for (std::int32_t row = 2; row < 48; ++row)
            engine::prim::draw_line(game.assets.fb.view(), 0, p, row, left, row, left + 35, 0,
                                    mode);
    }
    copy_top_strip(game);
}

// Returns 0 whether or not the frame was drawn.
std::uint16_t redraw_active_station(SpaceGame& game) {
    draw_station_frame(game);
    return 0;
}

}  // namespace ks1::state
