/*
 * Paints one party member's item screen from the image's data-segment cells and the party block.
 * The full redraw first points the label cells at their texts, then lays down layout, labels,
 * badge, name, item pictures and the frame of the picked slot with one painter, and commits it
 * before the skill list opens its own. The single-slot routines go through the same place and
 * width helpers, so a picture, its frame and its blanked area line up. Helpers that are handed a
 * painter leave the commit to their caller.
 */
#include "ks1/ground/render/inventory_screen.h"

#include "engine/present/prim.h"
#include "ks1/display/pages.h"
#include "ks1/display/paint.h"
#include "ks1/display/pointer.h"
#include "ks1/ground/items/cells.h"
#include "ks1/ground/items/inventory.h"
#include "ks1/ground/items/party.h"
#include "ks1/ground/render/lines.h"
#include "ks1/ground/render/panel.h"
#include "ks1/machine/memory_access.h"

namespace ks1::inventory {

namespace {

namespace ci = commands_items;
using state::peek_ds;

constexpr std::uint8_t kDrawMode = 2;
constexpr std::uint16_t kScreenNone = 0xFFFF;
constexpr std::uint16_t kLastSkill = 79;
constexpr unsigned kSkillRows = 21;
constexpr std::uint8_t kSmallDigits = 0x80;
constexpr std::uint8_t kPickedFrame = 10;

// A slot's top left corner on the page, in pixels.
struct Place {
    std::int32_t row = 0;
    std::int32_t x = 0;
};

// The place table has four bytes a slot, a row word and then an x word: slot 3 has its row at
// offset 12 and its x at offset 14. Both are read as signed 16-bit values.
Place slot_place(const GroundGame& game, std::uint16_t s) {
    const auto at = static_cast<std::uint16_t>(commands_party::kCellPlaces + 4 * s);
    return {static_cast<std::int16_t>(peek_ds(game, at, 2)),
            static_cast<std::int16_t>(peek_ds(game, static_cast<std::uint16_t>(at + 2), 2))};
}

bool double_width(const GroundGame& game, std::uint16_t m, std::uint16_t s) {
    // An empty slot answers FFFFh, which would also pass the two-cell comparison, so it has to be
    // ruled out first.
    const std::uint16_t p = ci::item_bulk(game, m, s);
    return p != kScreenNone && p >= ci::kTwoCellBulk;
}

using paint::fill;

// The image's copy of a text (first one followed by a zero byte) into a far-pointer cell, or
// the null pointer when the image lacks it.
void point_at_text(GroundGame& game, std::uint16_t cell, std::string_view text) {
    state::poke_far_ptr(game, cell, state::find_text(game, text));
}

// Must run before the label table is drawn, because the three far pointers it sets belong to
// entries of that table.
void set_titles(GroundGame& game, std::uint16_t m) {
    // The "Move object" title needs a picked slot and both the browsing and the moving byte at
    // zero; any other state gives "Pick object".
    const bool moving = peek_ds(game, kPicked, 2) != 0 && peek_ds(game, kBrowsing, 1) == 0 &&
                        peek_ds(game, kMoving, 1) == 0;
    point_at_text(game, kTitleText, moving ? "Move object" : "Pick object");
    point_at_text(
        game, kPrimaryLabel,
        ci::slot_object(game, m, ci::kPrimaryHand) == 2 ? "primary weapon" : "primary object");
    point_at_text(
        game, kSecondLabel,
        ci::slot_object(game, m, ci::kSecondHand) == 2 ? "secondary weapon" : "secondary object");
}

// The bulk number doubles as the picture number. The picture's x is rounded down to a multiple of
// 8, so a slot at x 13 has its picture at 8, while frames and fills use the exact x.
std::uint16_t slot_picture(GroundGame& game, paint::Painter& p, std::uint16_t m, std::uint16_t s) {
    const std::uint16_t picture = ci::item_bulk(game, m, s);
    if (picture == kScreenNone) return kScreenNone;
    const Place at = slot_place(game, s);
    paint::draw_object_picture(p, static_cast<std::uint8_t>(picture), at.row, at.x & ~7);
    return picture;
}

void slot_frame(GroundGame& game, paint::Painter& p, std::uint16_t m, std::uint16_t s,
                std::uint8_t colour) {
    const Place at = slot_place(game, s);
    // The offsets match the areas clear_slot blanks: a single slot spans x + 1 to x + 23, a double
    // one reaches x + 47, and both cover 15 rows.
    const std::int32_t w = double_width(game, m, s) ? 47 : 23;
    engine::prim::draw_frame(p.machine.screen, p.draw_mode, p.page, at.row, at.x + 1, at.row + 14,
                             at.x + w, colour, p.pen.mode);
}

// Lists skills from the number in kSkillStart. Skills at level 0 are passed over without using up
// a row, so the 21 rows can span many more skill numbers; the first row is at 66 and the last at
// 66 + 6 * 20 = 186.
void draw_skill_list(GroundGame& game, std::uint16_t m) {
    paint::Painter p = paint::begin(game, kDrawMode);
    paint::set_text_colour(p, 10);
    auto k = static_cast<std::uint16_t>(peek_ds(game, kSkillStart, 2));
    unsigned rows = 0;
    for (; k <= kLastSkill && rows < kSkillRows; ++k) {
        const std::uint8_t v = skill_level(game, m, k);
        if (v == 0) continue;
        const std::int32_t row = 66 + 6 * static_cast<std::int32_t>(rows);
        p.text.row = row;
        p.text.x = 5;
        render::draw_far_string(p, static_cast<std::uint16_t>(kSkillNames + 4 * k));
        p.text.row = row;
        p.text.x = 76;
        paint::print_number(p, v, kSmallDigits);
        ++rows;
    }
    // Set when the scan has gone past skill 79, also when that skill took the last row or when the
    // start lay beyond it. The cell is not cleared here, so a caller that pages back must reset it
    // itself.
    if (k > kLastSkill) state::poke_ds_word(game, kSkillEnd, 1);
    paint::commit(p);
}

}  // namespace

void draw_inventory_screen(GroundGame& game, std::uint16_t m, bool show_pointer) {
    offices::cursor_hide(game);
    set_titles(game, m);
    // One painter serves the background, the labels and the slots: the slot routines' own
    // painters would commit the same text variables and read the same files again.
    paint::Painter p = paint::begin(game, kDrawMode);
    paint::draw_layout_item(p, "CH", 0, 54, 0);
    render::draw_label_table(p, kScreenLabels, 0, 0);
    const auto service = ci::member_byte(game, m, 0x20);
    const auto rank = ci::member_byte(game, m, 0x21);
    paint::draw_service_badge(p, static_cast<std::uint8_t>(m), service, rank, 58, 98);
    render::draw_service_title(p, static_cast<std::uint8_t>(m), 57, 126);
    p.text.row = 65;
    p.text.x = 126;
    paint::print_text(p, render::member_name(game, m));
    paint::commit(p);
    // A two-cell picture also covers the next pack cell, so that cell is skipped: after one in
    // cell 3 the loop goes on with cell 5.
    for (std::uint16_t s = 0; s < ci::kPackCells; ++s) {
        if (ci::cell_word(game, m, s) == 0) continue;
        const std::uint16_t picture = slot_picture(game, p, m, s);
        if (picture != kScreenNone && picture >= ci::kTwoCellBulk) ++s;
    }
    // The slots after the pack each have their own place, so a wide picture here does not make the
    // loop skip its neighbour.
    for (std::uint16_t s = ci::kPackCells; s < ci::kCells; ++s)
        if (ci::cell_word(game, m, s) != 0) slot_picture(game, p, m, s);
    // kPicked holds the slot number plus one, with 0 for no pick: a value of 4 frames slot 3.
    if (const auto picked = static_cast<std::uint16_t>(peek_ds(game, kPicked, 2)); picked != 0)
        slot_frame(game, p, m, static_cast<std::uint16_t>(picked - 1), kPickedFrame);
    paint::commit(p);
    draw_skill_list(game, m);
    // Register 10 takes the member's own colour, which shows in everything drawn with colour 10,
    // such as the skill list and the picked frame.
    const auto colour = static_cast<std::uint8_t>(
        peek_ds(game, static_cast<std::uint16_t>(boot::kMemberColours + m), 1));
    boot::set_palette_register(game, 10, colour);
    if (show_pointer) offices::track_pointer(game);
}

std::uint16_t draw_slot_picture(GroundGame& game, std::uint16_t m, std::uint16_t s) {
    // Tested before a painter is opened, so an empty slot costs no begin and commit.
    if (ci::item_bulk(game, m, s) == kScreenNone) return kScreenNone;
    paint::Painter p = paint::begin(game, kDrawMode);
    const std::uint16_t picture = slot_picture(game, p, m, s);
    paint::commit(p);
    return picture;
}

void frame_slot(GroundGame& game, std::uint16_t m, std::uint16_t s, std::uint8_t colour) {
    paint::Painter p = paint::begin(game, kDrawMode);
    slot_frame(game, p, m, s, colour);
    paint::commit(p);
}

// The width comes from the item in the slot at the time of the call. Clear a slot before taking a
// two-cell item out of it, or its right half stays on the page.
void clear_slot(GroundGame& game, std::uint16_t m, std::uint16_t s) {
    const Place at = slot_place(game, s);
    paint::Painter p = paint::begin(game, kDrawMode);
    fill(p, at.row, at.x + 1, 15, 23, 0);
    if (double_width(game, m, s)) {
        // The column between the two halves gets colour 8 inside the pack, which puts back the
        // line between neighbouring cells, and colour 0 elsewhere.
        fill(p, at.row, at.x + 24, 15, 1, s < ci::kPackCells ? 8 : 0);
        fill(p, at.row, at.x + 25, 15, 23, 0);
    }
    paint::commit(p);
}

// Buttons come in pairs that share a place and a fill colour and differ in their text: buttons 2
// and 3 both use the second entry, at row 94 and x 186.
void draw_button(GroundGame& game, std::uint16_t b) {
    struct Button {
        std::int32_t row, x, rows, width;
        std::uint8_t colour;
        std::int32_t text_row;
    };
    static constexpr Button kButtons[] = {
        {80, 98, 7, 66, 6, 80}, {94, 186, 5, 111, 10, 92}, {102, 186, 5, 111, 10, 100}};
    // Keeps b / 2 inside the three entries of the table.
    if (b >= 6) return;
    const Button& at = kButtons[b / 2];
    paint::Painter p = paint::begin(game, kDrawMode);
    fill(p, at.row, at.x, at.rows, at.width, at.colour);
    paint::set_text_colour(p, 0);
    p.text.row = at.text_row;
    p.text.x = at.x;
    render::draw_far_string(p, static_cast<std::uint16_t>(kButtonTexts + 4 * b));
    paint::commit(p);
    if (b < 2)
        state::poke_ds_byte(game, kCommandKey,
                            peek_ds(game, static_cast<std::uint16_t>(kCommandKeys + b), 1));
}

void draw_gauge(GroundGame& game, std::uint16_t m) {
    paint::Painter p = paint::begin(game, kDrawMode);
    render::draw_gauge(game, p, static_cast<std::uint8_t>(m));
    paint::commit(p);
}

}  // namespace ks1::inventory
