/*
 * Draws the in-system flight screen: star window, nearby objects, ship, and the texts and panels
 * around them. update_system_view builds the next window on the hidden page by shifting the shown
 * one a tile, refilling the freed cells and drawing objects and ship on top. On the way it pulls
 * the ship towards close objects and records one it touches; an object that can be docked at or
 * landed on leads to draw_in_system, run once for each page. The state sits at fixed offsets in
 * the game image and in system_view_mode, which draw_flight_texts reads to choose its texts.
 */
#include "ks1/space/system_view.h"

#include <array>
#include <string>

#include "engine/present/fb.h"
#include "engine/present/prim.h"
#include "ks1/space/fuel_panel.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_text.h"
#include "ks1/space/star_range.h"
#include "ks1/space/system_objects.h"

namespace ks1::state {
namespace {

constexpr std::uint8_t kViewClip = 0;
constexpr std::uint16_t kSystemNames = 0x0481;    // far pointers, 4 bytes a system
constexpr std::uint16_t kWorldBase = 0x039F;      // u16 a system: added to a world id
constexpr std::uint16_t kWorldNames = 0x049D;     // far pointers, 4 bytes a world
constexpr std::uint16_t kLandingRefuel = 0x173E;  // texts of the landing screen
constexpr std::uint16_t kLandingPlain = 0x175C;
constexpr std::uint16_t kDockedLabel3 = 0x1779;
constexpr std::uint16_t kDockedLabel4 = 0x177E;
constexpr std::size_t kFittings = 193;  // party block: bits 3 and 4 allow refuelling
constexpr std::size_t kSystemByte = 6;

using engine::Bytes;

// Cuts a 32-bit result to a signed word, so coordinate sums wrap as 16-bit arithmetic does: 32767
// + 5 becomes -32764.
std::int16_t view_s16(std::int32_t v) {
    return static_cast<std::int16_t>(v);
}

std::int16_t peek_s16(const SpaceGame& game, std::uint16_t at) {
    return static_cast<std::int16_t>(space_peek_word(game, at));
}

std::int16_t view_element(const SpaceGame& game, std::uint16_t base, std::int32_t i) {
    return static_cast<std::int16_t>(space_word_element(game, base, static_cast<std::uint16_t>(i)));
}

Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

std::uint32_t view_shown_page(const SpaceGame& game) {
    return space_peek_byte(game, kPageToggleByte) & 1;
}

// The copies made here all pass through this function, which keeps page_copies and the reported
// events in step; a direct call to fb::copy_rect would be missing from both. Columns and widths
// count bytes of 8 pixels, so a 16-pixel tile is 2 bytes wide.
void counted_copy(SpaceGame& game, std::int32_t src_page, std::int32_t src_row,
                  std::int32_t src_col, std::int32_t rows, std::int32_t bytes,
                  std::int32_t dst_page, std::int32_t dst_row, std::int32_t dst_col) {
    engine::fb::copy_rect(game.assets.fb, src_page, src_row, src_col, rows, bytes, dst_page,
                          dst_row, dst_col);
    ++game.page_copies;
    space_report_event(game, kEventPageCopy);
}

// One random star tile into window cell (c, r) of page P.
void star_tile(SpaceGame& game, std::uint32_t page, std::int32_t c, std::int32_t r) {
    // Page 2 holds 20 star tiles side by side from row 96. Cell (14, 9), the last of the window,
    // lands at row 156, byte column 29.
    const std::uint16_t k = space_random(game) % 20;
    counted_copy(game, 2, 96, 2 * k, 16, 2, static_cast<std::int32_t>(page), 12 + 16 * r,
                 1 + 2 * c);
}

// One scroll direction: the block to move from the shown page to the draw page, and the cell where
// the old ship ends up after the move and has to be painted over.
struct Scroll {
    std::int32_t src_row, src_col, rows, bytes, dst_row, dst_col;
    std::int32_t cell_row, cell_col;
};

// Indexed by the scroll direction. The ship is drawn at row 100, byte column 16, so its old
// picture travels with the shift: entry 0 moves the window 2 bytes left and puts it at column 14,
// entry 5 moves it up 16 rows and right 2 bytes, to row 84, column 18. A changed shift needs its
// cell changed with it.
constexpr std::array<Scroll, 8> kScrolls = {{
    {12, 3, 160, 28, 12, 1, 100, 14},
    {12, 3, 144, 28, 28, 1, 116, 14},
    {12, 1, 144, 30, 28, 1, 116, 16},
    {12, 1, 144, 28, 28, 3, 116, 18},
    {12, 1, 160, 28, 12, 3, 100, 18},
    {28, 1, 144, 28, 12, 3, 84, 18},
    {28, 1, 144, 30, 12, 1, 84, 16},
    {28, 3, 144, 28, 12, 1, 84, 14},
}};

// Tests object i, a square of side z with its first corner at (x, y), against the ship twice.
// Within 5 tiles of the square the velocity is bent towards its centre, except for type 3; on the
// square or one tile before it the ship touches it.
void pull_and_enter(SpaceGame& game, std::int32_t i, std::int16_t sx, std::int16_t sy,
                    bool& touched) {
    const std::int16_t x = view_element(game, kObjectX, i);
    const std::int16_t y = view_element(game, kObjectY, i);
    const std::int16_t z = view_element(game, kObjectSize, i);
    if (view_s16(x - 5) <= sx && view_s16(y - 5) <= sy && view_s16(x + z + 5) >= sx &&
        view_s16(y + z + 5) >= sy &&
        space_word_element(game, kObjectType, static_cast<std::uint16_t>(i)) != 3) {
        // The pull grows with the object: size 4 gives h = 2 and a change of 3 on each axis. An
        // axis already level with the centre gets no pull, but its velocity is still held to
        // -16..16, so 15 + 3 is stored as 16.
        const auto h = static_cast<std::int16_t>(z / 2);
        auto pull = [&](std::uint16_t cell, std::int16_t centre, std::int16_t ship) {
            std::int32_t v = peek_s16(game, cell);
            if (centre > ship) v += h + 1;
            if (centre < ship) v -= h + 1;
            v = view_s16(v);
            space_poke_word(game, cell,
                            static_cast<std::uint16_t>(v < -16  ? -16
                                                       : v > 16 ? 16
                                                                : v));
        };
        pull(kVelocityX, view_s16(x + h), sx);
        pull(kVelocityY, view_s16(y + h), sy);
    }
    if (view_s16(y + z) >= sy && view_s16(y - 1) <= sy && view_s16(x - 1) <= sx &&
        view_s16(x + z) >= sx) {
        touched = true;
        // The marker holds -i for the object just left, so a ship still on top of it does not
        // enter it again at once. Touching an object with another index makes that one current and
        // drops the marker. When several are touched, the last in the list wins.
        if (space_peek_word(game, kTakeOffMarker) != static_cast<std::uint16_t>(-i)) {
            space_poke_word(game, kCurrentObject, static_cast<std::uint16_t>(i));
            space_poke_word(game, kTakeOffMarker, kNoMarker);
        }
    }
}

}  // namespace

void fill_status_boxes(SpaceGame& game) {
    for (const std::int16_t row : {79, 91, 103}) space_fill_rect(game, row, 253, 11, 60, 7);
}

std::vector<SpaceLabel> read_flight_labels(const SpaceGame& game) {
    return space_read_text_table(game, 0, 10);
}

void draw_object_sprite(SpaceGame& game, std::uint16_t p, std::int16_t c, std::int16_t r,
                        std::int16_t n) {
    if (n < 1 || p > kMaxSprite) return;
    const std::uint16_t first = space_word_element(game, kFirstTiles, p);
    const std::uint32_t page = space_draw_page(game);
    for (std::int32_t j = 0; j < n * n; ++j) {
        // A tile left of or above the window has a negative place, which becomes a large number in
        // the unsigned word, so the single upper test below drops it too.
        const auto column = static_cast<std::uint16_t>(c + j % n);
        const auto row = static_cast<std::uint16_t>(r + j / n);
        if (column > 14 || row > 9) continue;
        // Tiles of a sprite follow each other row by row, and the sheet on page 2 has 20 to a row:
        // tile 45 is read from row 32, byte column 10.
        const auto t = static_cast<std::uint16_t>(first + j);
        counted_copy(game, 2, 16 * (t / 20), 2 * (t % 20), 16, 2, static_cast<std::int32_t>(page),
                     12 + 16 * row, 1 + 2 * column);
    }
}

void copy_rect(SpaceGame& game, std::int16_t src_page, std::int16_t src_row, std::int16_t src_col,
               std::int16_t rows, std::int16_t bytes, std::int16_t dst_page, std::int16_t dst_row,
               std::int16_t dst_col) {
    counted_copy(game, src_page, src_row, src_col, rows, bytes, dst_page, dst_row, dst_col);
}

void draw_banner(SpaceGame& game, engine::ByteView text, std::int16_t n) {
    // The box spans n characters plus 8 pixels on each side and is centred on column 128. Ten
    // characters give left = 72, a box from 80 to 175 and text from 88. From 28 characters on,
    // left stays 0 and the box only grows to the right.
    std::int16_t left = view_s16(view_s16(224 - view_s16(8 * n)) >> 1);
    if (left <= 0) left = 0;
    // The box keeps the width asked for by n even when the text is shorter; only the characters
    // taken are limited, so first() never gets more than the view holds.
    const std::size_t count =
        n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), text.size());
    for (const bool shown : {true, false}) {
        if (shown)
            select_draw_page(game);
        else
            back_buffer(game);
        space_fill_rect(game, 86, view_s16(left + 8), 14, view_s16(8 * n + 16), 0);
        space_print_at(game, text.first(count), 89, view_s16(left + 16), 15);
    }
    select_draw_page(game);
}

void draw_flight_texts(SpaceGame& game) {
    const std::uint32_t page = space_draw_page(game);
    space_fill_rect(game, 69, 259, 8, 54, 7);
    space_print_at(game, bytes_of("Stations"), 69, 259, 0);
    engine::prim::fill_rect(game.assets.fb, kViewClip, page, 130, 255, 8, 37, 6, 0);
    space_print_at(game, bytes_of("rotate"), 130, 255, 0);
    engine::prim::fill_rect(game.assets.fb, kViewClip, page, 117, 259, 8, 32, 7, 0);
    space_print_at(game, bytes_of("Pause"), 117, 259, 0);
    // draw_in_system stores the mode before it calls this, so docked, landing and take-off screens
    // get the buttons and the fuel step but keep their own status labels.
    if (game.system_view_mode != -1) {
        fuel_step(game, false);
        return;
    }
    // The current object is -1 when there is none. In free flight over an object, labels 3 and 4
    // take the docked texts instead of those in the table.
    const bool at_object = peek_s16(game, kCurrentObject) >= 0;
    const auto labels = read_flight_labels(game);
    for (const std::size_t k : {std::size_t{3}, std::size_t{4}}) {
        const SpaceLabel& label = labels[k];
        Bytes text = label.text.value_or(Bytes{});
        if (at_object) text = image_cstring(game, k == 3 ? kDockedLabel3 : kDockedLabel4);
        space_fill_rect(game, label.row, 253, 11, 60, 7);
        space_print_at(game, text, label.row, label.column, label.colour);
    }
    fuel_step(game, false);
}

// The engine drawing lies 120 items after the ship's. The item number is used as it stands here;
// update_system_view is where a 0 in the cell is replaced by 92.
void space_draw_ship_marker(SpaceGame& game, std::uint16_t /*flag*/) {
    const std::uint16_t ship = space_peek_word(game, kShipDrawing);
    space_draw_station_item(game, ship, 100, 128);
    if (space_peek_word(game, kThrustFlag) != 0)
        space_draw_station_item(game, static_cast<std::uint16_t>(ship + 120), 100, 128);
}

// With redraw_only the picture is rebuilt but nothing is pulled or entered, and the current object
// survives. A normal step clears it first, so it is set afterwards only if an object was entered
// in this very step.
bool update_system_view(SpaceGame& game, bool redraw_only) {
    back_buffer(game);
    const std::uint32_t page = space_draw_page(game);
    const auto p = static_cast<std::int32_t>(page);
    const std::uint16_t d = space_peek_word(game, kScrollDirection);
    // A direction of 8 or more has no shift to reuse, so the copy is skipped and the star refill
    // covers the whole window.
    const Scroll* scroll = d < 8 ? &kScrolls[d] : nullptr;
    if (scroll) {
        counted_copy(game, static_cast<std::int32_t>(view_shown_page(game)), scroll->src_row,
                     scroll->src_col, scroll->rows, scroll->bytes, p, scroll->dst_row,
                     scroll->dst_col);
        // Puts the background saved under the ship in the step before over its shifted picture;
        // without it the ship would leave a trail.
        counted_copy(game, 2, 171, 0, 16, 2, p, scroll->cell_row, scroll->cell_col);
    }
    if (!redraw_only) space_poke_word(game, kCurrentObject, 0xFFFF);

    // The range counts columns from the right and rows from the bottom; the window from the
    // top left.
    for_each_refill(star_range(d),
                    [&](std::int32_t c, std::int32_t r) { star_tile(game, page, 14 - c, 9 - r); });

    const std::int16_t n = peek_s16(game, kObjectCount);
    const std::int16_t sx = peek_s16(game, kShipX);
    const std::int16_t sy = peek_s16(game, kShipY);
    if (n < 1) {
        space_poke_word(game, kTakeOffMarker, kNoMarker);
    } else {
        bool touched = false;
        for (std::int32_t i = 0; i < n; ++i) {
            if (!redraw_only) pull_and_enter(game, i, sx, sy, touched);
            const std::int16_t x = view_element(game, kObjectX, i);
            const std::int16_t y = view_element(game, kObjectY, i);
            const std::int16_t z = view_element(game, kObjectSize, i);
            // A coarse test that lets through a sprite just outside: x = sx + 7 gives column 15,
            // whose tiles draw_object_sprite then skips one by one. The ship's own position maps
            // to column 8, row 6, whose first corner is the centre of the ship drawing.
            if (x < view_s16(sx + 8) && view_s16(x + z) > view_s16(sx - 8) &&
                y < view_s16(sy + 5) && view_s16(y + z) > view_s16(sy - 6))
                draw_object_sprite(
                    game, space_word_element(game, kObjectSprite, static_cast<std::uint16_t>(i)),
                    view_s16(x - sx + 8), view_s16(y - sy + 6), z);
        }
        // The marker lasts only while the ship stays on an object. A redraw-only pass never sets
        // touched, so it clears the marker as well.
        if (!touched) space_poke_word(game, kTakeOffMarker, kNoMarker);
    }

    // Has to run after stars and objects and before the ship is drawn, since the next scroll
    // pastes this patch back as clean background.
    counted_copy(game, p, 100, 16, 16, 2, 2, 171, 0);
    std::uint16_t m = space_peek_word(game, kShipDrawing);
    if (m == 0) {
        m = 92;
        space_poke_word(game, kShipDrawing, m);
    }
    space_draw_station_item(game, m, 100, 128);

    const std::int16_t i = peek_s16(game, kCurrentObject);
    std::int16_t mode = -1;
    // Docking comes first and needs a normal step; a type 4 object gives the landing mode on a
    // redraw too, as long as it is still the current object.
    if (i >= 0 && !redraw_only &&
        space_word_element(game, kObjectDock, static_cast<std::uint16_t>(i)) != 0)
        mode = 1;
    else if (i >= 0 && space_word_element(game, kObjectType, static_cast<std::uint16_t>(i)) == 4)
        mode = 55;
    if (mode < 0) {
        if (space_peek_word(game, kThrustFlag) != 0)
            space_draw_station_item(game, static_cast<std::uint16_t>(m + 120), 100, 128);
        ++game.view_updates;
        space_report_event(game, kEventViewUpdate);
        return false;
    }
    // The shown page is done first, taking the new window from the hidden page inside
    // draw_in_system, then the hidden page gets the same texts and panels, so a later page flip
    // shows no older screen.
    select_draw_page(game);
    render::draw_in_system(game, mode);
    back_buffer(game);
    render::draw_in_system(game, mode);
    space_poke_word(game, kThrustFlag, 0);
    ++game.view_updates;
    space_report_event(game, kEventViewUpdate);
    return true;
}

}  // namespace ks1::state

namespace ks1::render {

using namespace ks1::state;

// Modes of 0 or more first wipe the old labels, then put up the docked or landing texts; -1 and -2
// go straight to the lower part. Works on the currently selected page only, so a caller that wants
// both pages must call it twice.
void draw_in_system(SpaceGame& game, std::int16_t mode) {
    game.system_view_mode = mode;
    std::vector<SpaceLabel> labels = read_flight_labels(game);
    const std::uint8_t system = party_byte(game, kSystemByte);
    // The table has a 4-byte pointer for each system: system 3 is read at 0x048D. A name that
    // can't be read becomes an empty text.
    const Bytes name = space_far_string(game, static_cast<std::uint16_t>(kSystemNames + 4 * system))
                           .value_or(Bytes{});
    const std::uint32_t page = space_draw_page(game);
    if (game.ui_mode)
        labels[0].text = bytes_of("Flying in the " + space_text_from_bytes(name) + " system");
    else {
        Bytes title = name;
        const Bytes tail = bytes_of(" in-system travel");
        title.insert(title.end(), tail.begin(), tail.end());
        labels[0].text = std::move(title);
    }
    if (game.ui_mode) {
        for (SpaceLabel& label : labels)
            if (label.text) ui::spell_comms(*label.text);
        // Clears the title strip row by row with the colour found at column 244, just right of the
        // filled columns 8 to 243, so a background that changes from row to row is kept.
        for (std::int16_t y = 2; y <= 11; ++y) {
            const std::uint8_t colour =
                engine::fb::pixel_index(game.assets.fb.view(), page, y, 244);
            space_fill_rect(game, y, 8, 1, 236, colour);
        }
    } else {
        space_fill_rect(game, 3, 8, 6, 239, 6);
    }

    if (mode >= 0) {
        // Colours 6 and 7 are those of the title strip and the boxes, so drawing the old labels in
        // them erases the letters before the new texts go in.
        labels[0].colour = 6;
        for (std::size_t k = 1; k <= 7; ++k) labels[k].colour = 7;
        if (game.ui_mode) labels[0].text.reset();
        if (mode != 99) space_draw_labels(game, labels);
        fill_status_boxes(game);
        Bytes docked;
        if (mode == 55) {
            // Both bits are needed: a byte with only 0x08 set gets the plain landing text.
            const bool refuel = (party_byte(game, kFittings) & 0x18) == 0x18;
            docked = image_cstring(game, refuel ? kLandingRefuel : kLandingPlain);
        } else {
            const std::int16_t i = static_cast<std::int16_t>(space_peek_word(game, kCurrentObject));
            // The dock word counts worlds within the system and the base word shifts it into the
            // list of all worlds: dock 2 with base 5 is world 7, whose name pointer is at 0x04B9.
            const auto k = static_cast<std::uint16_t>(
                space_word_element(game, kObjectDock, static_cast<std::uint16_t>(i)) +
                space_word_element(game, kWorldBase, system));
            const Bytes world =
                space_far_string(game, static_cast<std::uint16_t>(kWorldNames + 4 * k))
                    .value_or(Bytes{});
            if (game.ui_mode) {
                docked = bytes_of("Docked at " + space_text_from_bytes(world) +
                                  ". Take off to fly or jump.");
                const auto width = static_cast<std::uint16_t>(space_text_width(game, docked));
                // A long world name would not fit the title strip, so from 233 pixels on the name
                // is left out.
                if (width >= 233) docked = bytes_of("Docked. Take off to fly or jump.");
            } else {
                docked = bytes_of("tethered to ");
                docked.insert(docked.end(), world.begin(), world.end());
                const Bytes tail = bytes_of(" space dock");
                docked.insert(docked.end(), tail.begin(), tail.end());
            }
        }
        if (game.ui_mode && mode == 99)
            labels[0].text.reset();
        else
            labels[0].text = docked;
        if (mode == 55)
            labels[3].text.reset();
        else
            labels[3].text = image_cstring(game, kDockedLabel3);
        labels[4].text = image_cstring(game, kDockedLabel4);
        labels[5].text.reset();
        // The take-off leaves here with the labels still in colours 6 and 7, so the docked texts
        // are wiped rather than shown, and the fuel bar is not touched.
        if (mode == 99) {
            space_clear_block(game, 2, 252, 59, 62, 0);
            space_draw_labels(game, labels);
            return;
        }
        const auto p = static_cast<std::int32_t>(page);
        // This is the hidden page, whichever page is being drawn on. Drawing on the shown page
        // brings the fresh window over; drawing on the hidden one copies it onto itself.
        const auto other =
            static_cast<std::int32_t>(1 - (space_peek_byte(game, kPageToggleByte) & 1));
        state::copy_rect(game, static_cast<std::int16_t>(other), 12, 1, 160, 30,
                         static_cast<std::int16_t>(p), 12, 1);
        space_clear_block(game, 2, 252, 59, 62, 0);
        state::copy_rect(game, 2, 112, mode == 55 ? 0 : 8, 59, 8, static_cast<std::int16_t>(p), 2,
                         31);
        // Back to a visible colour for the draw below; left at 6 and 7 the new texts would vanish
        // into their background.
        for (std::size_t k = 0; k <= 7; ++k) labels[k].colour = 0;
    }

    fill_status_boxes(game);
    if (mode == -2)
        space_fill_rect(game, 67, 253, 11, 60, 7);
    else
        space_draw_labels(game, labels);
    const std::uint8_t fuel = party_byte(game, kFuelByte);
    // The bar is one pixel wide for each unit of fuel: 100 fills columns 4 to 103. An empty tank
    // skips the call, so no zero width is passed.
    if (fuel != 0) space_fill_rect(game, 183, 4, 5, fuel, 9);
    if (mode != -2 && game.ui_mode) {
        space_fill_rect(game, 115, 253, 11, 60, 7);
        draw_flight_texts(game);
    }
}

}  // namespace ks1::render
