/*
 * Composes the ground screen and the intro on the drawing page and copies finished rectangles to
 * the shown page. The partial repaints commit their painter before they copy, so the text state is
 * stored by the time the pixels appear. The intro steps through five messages, waiting for a key
 * after each, then draws the main screen and marks itself done. Member data comes from the party
 * block, with one 256-byte record a member, and screen state from data-segment cells.
 */
#include "ks1/ground/render/main_screen.h"

#include <string>

#include "engine/core/panic.h"
#include "engine/present/pic.h"
#include "engine/present/prim.h"
#include "ks1/display/pages.h"
#include "ks1/display/paint.h"
#include "ks1/ground/dialogue/dialogue.h"
#include "ks1/ground/render/panel.h"
#include "ks1/ground/render/pictures.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/state/state_step.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"

namespace ks1::render {

namespace {

// The field offset is that of member 0, and each further member lies 0x100 higher: field 0x128 of
// member 2 is at 0x328.
std::uint16_t member_at(std::uint32_t m, std::uint16_t field) {
    return static_cast<std::uint16_t>(field + 0x100 * m);
}

}  // namespace

void redraw_member_panel(GroundGame& game, bool panel, bool show) {
    paint::Painter p = paint::begin(game, 2);
    draw_member_panel(game, p, panel);
    paint::commit(p);
    // Columns count bytes of 8 pixels, so this is the part from x 192 to the right edge, 130 rows
    // down from row 54.
    if (show) show_back_rect(game, 54, 24, 130, 16);
}

void redraw_party_panel(GroundGame& game) {
    paint::Painter p = paint::begin(game, 0);
    draw_formation(game, p);
    paint::commit(p);
    state::poke_ds_byte(game, 0x6B8F, state::party_peek_byte(game, 1));
}

void redraw_gauges(GroundGame& game, bool show) {
    paint::Painter p = paint::begin(game, 2);
    bool drawn = false;
    for (std::uint32_t i = 0; i < 5; ++i) {
        // A zero in this byte marks an empty place in the party. Its bar area is left as it is.
        if (state::party_peek_byte(game, member_at(i, 0x127)) == 0) continue;
        const auto h = static_cast<std::int32_t>(state::party_peek_byte(game, member_at(i, 0x128)));
        const auto x = static_cast<std::int32_t>(34 + 40 * i);
        // The bar stands on row 47 and grows upwards. With a height of 30, rows 3 to 17 are
        // blanked and rows 18 to 47 filled. The sum relies on a height of at most 45, since the
        // blank part is 45 less the height.
        fill(p, 3, x, 45 - h, 4, 0);
        const bool sound = state::party_peek_word(game, member_at(i, 0x1F4)) != 0;
        fill(p, 48 - h, x, h, 4, sound ? 6 : 0x78);
        drawn = true;
    }
    paint::commit(p);
    // With no member present nothing was painted, so the copy is skipped.
    if (show && drawn) show_top_strip(game);
}

}  // namespace ks1::render

namespace ks1::boot {

namespace {

void set_kind(GroundGame& game, std::uint8_t kind) {
    // Headless mode must survive every screen change, so it is not overwritten by a screen kind.
    if (game.mode != kModeHeadless) game.mode = kind;
}

}  // namespace

// The flag `show` just goes on to the gauges; the copy of the whole page to the shown one happens
// with either value.
void main_screen(GroundGame& game, bool show) {
    set_kind(game, render::kKindGround);
    state::enter_draw(game, "main_screen");
    {
        // This painter is committed before the message is dismissed and a new one is begun after
        // it, so no painter stays open across that call.
        paint::Painter p = paint::begin(game, 0);
        paint::draw_layout_item(p, "TOP", 9, 0, 0);
        paint::draw_layout_item(p, "TOP", 5, 2, 208);
        render::draw_gauges(game, p, show);
        for (std::uint8_t i = 0; i < 5; ++i) {
            const auto base = static_cast<std::uint16_t>(0x100 * i);
            // An empty place has its portrait area blanked so that nothing of an earlier member
            // remains; places are 40 pixels apart.
            if (state::party_peek_byte(game, static_cast<std::uint16_t>(0x127 + base)) == 0) {
                paint::fill(p, 2, 7 + 40 * i, 46, 36, 0);
            } else {
                paint::draw_service_badge(
                    p, i, static_cast<std::uint8_t>(state::party_peek_byte(game, 0x122 + base)),
                    static_cast<std::uint8_t>(state::party_peek_byte(game, 0x123 + base)), 4,
                    8 + 40 * i);
            }
        }
        paint::commit(p);
    }
    render::dismiss_message(game, false);
    paint::Painter p = paint::begin(game, 0);
    render::draw_member_panel(game, p, false);
    render::location_box(game, p, state::FarPtr{render::kMainMenu, kDataSegment});
    const state::FarPtr header = state::peek_far_ptr(game, render::kMainMenuHeader);
    // A null far pointer means there is no header, and then the lower box is neither drawn nor
    // shown here.
    if (header.offset != 0 || header.segment != 0) {
        const Bytes text = state::read_c_string(game, header, 0, 0x10000);
        // The strip behind the header text is drawn outside buildings; inside one the text goes
        // over what is already there.
        if (state::peek_ds(game, render::kInBuilding, 1) == 0)
            paint::draw_layout_item(p, "GROUND", 2, 166, 0);
        paint::print_boxed_text(p, text, 169, 1, 189, 40, 9, 6, 9);
        render::show_back_rect(game, 169, 0, 31, 24);
    }
    render::draw_formation(game, p);
    for (std::uint8_t i = 0; i < 5; ++i) render::draw_member_hands(game, p, i);
    paint::commit(p);
    // The view area is first fetched from the shown page into the hidden one. Without this, the
    // full-page copy that follows would replace the view on display with whatever the hidden page
    // held there.
    render::copy_rect(game, render::shown_cell(game), 54, 0, 112, 24, render::hidden_cell(game), 54,
                      0);
    render::show_back_rect(game, 0, 0, 200, 40);
    // Records the same rectangle as the view copy above: 112 rows from row 54, 24 byte columns
    // from the left edge.
    state::poke_ds_word(game, dseg::kAreaTop, 54);
    state::poke_ds_word(game, dseg::kAreaLeft, 0);
    state::poke_ds_word(game, dseg::kAreaHeight, 112);
    state::poke_ds_word(game, dseg::kAreaWidth, 24);
    state::poke_ds_byte(game, render::kScreenDrawn, 1);
    state::capture_frame(game, "main_screen");
}

void show_intro_step(GroundGame& game, std::uint16_t step) {
    // Checked before the mode changes, so a step out of range leaves everything untouched.
    if (step > 4) return;
    set_kind(game, render::kKindIntro);
    // The first step sets up the cells and the background that the later steps build on, so the
    // steps must start with 0.
    if (step == 0) {
        state::party_poke_byte(game, 6, 2);
        state::party_poke_byte(game, 7, 0);
        state::poke_ds_word(game, 0x6E0A, 2);
        state::poke_ds_word(game, 0x6E0E, 0x39);
        state::poke_ds_word(game, 0x6E08, 0);
        state::poke_ds_word(game, 0x6E00, 0xC0);
        state::poke_ds_word(game, 0x6E06, 0x8D);
        state::poke_ds_word(game, 0x6E04, 0x0F);
        render::back_buffer(game);
        paint::Painter p = paint::begin(game, 2);
        paint::draw_layout_item(p, "GROUND", 1, 54, 0);
        paint::commit(p);
    }
    if (step == 0 || step == 4) {
        const std::optional<Bytes> file = state::read_game_file(game, "START.PIC");
        std::optional<engine::bin::Pic> pic;
        // A missing or unreadable picture leaves `pic` empty; the step then goes without it and
        // still gives its message.
        if (file)
            if (auto unpacked = engine::bin::unpack_pic(*file)) pic = std::move(*unpacked);
        if (pic) {
            // Step 4 shows the picture from 112 pixels in, given here as 14 columns of 8 pixels
            // and in the draw call below as 112.
            state::poke_ds_word(game, paint::kWindowSourceColumn, step == 4 ? 14 : 0);
            state::poke_ds_word(game, paint::kWindowSourceRow, 0);
            state::poke_ds_word(game, paint::kWindowHeight, pic->height);
            // One unit of the picture's width is 4 pixels: a width of 28 gives 14 byte columns
            // here and 112 pixels in the draw call.
            state::poke_ds_word(game, paint::kWindowBytes, pic->width / 2u);
            paint::Painter p = paint::begin(game, 2);
            paint::fill(p, 55, 192, 146, 128, 7);
            paint::draw_picture(p, "START.PIC", 0, 60, 200, 0, step == 0 ? 0 : 112, pic->height,
                                pic->width * 4, false, 0);
            paint::set_text_colour(p, 6);
            paint::commit(p);
            render::show_back_rect(game, 54, 0, 146, 40);
        }
    }
    if (const engine::Result<void> shown =
            dialogue::say_message(game, static_cast<std::int16_t>(step), false);
        !shown)
        engine::fatal(3, "ground: " + shown.error());
}

void intro(GroundGame& game) {
    if (game.trace_host_calls) state::trace_host_call(game, "intro", {}, game.clock->now());
    if (!select_tileset(game, "START.PIC", 0, render::kStartDescriptor, true))
        engine::fatal(3, "ground: START.PIC missing or invalid");
    for (std::uint16_t step = 0; step < 5; ++step) {
        show_intro_step(game, step);
        state::get_key(game);
    }
    // The hidden page becomes the drawing page before the full redraw, whose last copy goes from
    // the hidden page to the shown one.
    render::back_buffer(game);
    main_screen(game, false);
    state::poke_ds_byte(game, render::kIntroDone, 1);
    const state::FarPtr party = state::peek_far_ptr(game, kPartyPointer);
    state::poke(game, party.segment, static_cast<std::uint16_t>(party.offset + 0x88), 30000, 4);
}

}  // namespace ks1::boot
