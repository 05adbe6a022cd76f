/*
 * Keeps a drawn mouse pointer on the shown page by saving the strip of screen beneath it, drawing
 * a font glyph there and copying the strip back before the pointer moves or goes. Cells in the
 * image hold whether it is shown and where it was drawn, and column 0 of the save row holds the
 * pixels from that place. A move therefore restores at the old place before it stores and saves
 * the new one. The key wait shows the pointer while it polls and hides it afterwards.
 */
#include "ks1/display/pointer.h"

#include <algorithm>

#include "ks1/display/pages.h"
#include "ks1/display/paint.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::offices {

namespace {

// Two bytes cover 16 pixels, enough for an 8-pixel glyph at any bit offset: x = 13 gives byte
// column 1, so the strip spans pixels 8 to 23.
constexpr std::int32_t kStripBytes = 2;

bool mouse_present(const Machine& game) {
    return state::peek_ds(game, kMousePresent, 2) != 0;
}

bool pointer_shown(const Machine& game) {
    return state::peek_ds(game, kPointerShown, 1) != 0;
}

// Pixels are drawn only in the 1990 presentation, where the game has no screen kind.
bool draws_pixels(const Machine& game) {
    return game.mode == kModeHeadless;
}

// The casts restore the sign, so the 0xFFFF that hiding stores reads back as -1.
menu::PointerPos drawn_at(const Machine& game) {
    return {static_cast<std::int16_t>(state::peek_ds(game, kPointerRow, 2)),
            static_cast<std::int16_t>(state::peek_ds(game, kPointerCol, 2))};
}

// Cuts the strip at the bottom of the 200-row page: y = 196 leaves 4 rows.
std::int32_t strip_rows(std::int32_t y) {
    return std::min(8, 200 - y);
}

// Drawing goes to the shown page unless it already does; true when this call switched.
bool switch_to_shown(Machine& game) {
    const bool switched = state::peek_ds(game, render::kDrawingShown, 2) == 0;
    state::poke_ds_byte(game, kSwitchedPage, switched ? 1 : 0);
    if (switched) render::front_buffer(game);
    return switched;
}

// Takes the result of switch_to_shown, so a caller that was already drawing on the shown page
// stays there.
void switch_back(Machine& game, bool switched) {
    if (switched) render::back_buffer(game);
}

// The strip under (y, x) of the drawing page into the save page at byte column `column`.
void save_strip(Machine& game, menu::PointerPos at, std::int32_t column) {
    render::copy_rect(game, render::kDrawCell, at.y, at.x >> 3, strip_rows(at.y), kStripBytes,
                      kSaveCell, kSaveRow, column);
}

void restore_strip(Machine& game, menu::PointerPos at) {
    render::copy_rect(game, kSaveCell, kSaveRow, 0, strip_rows(at.y), kStripBytes,
                      render::kDrawCell, at.y, at.x >> 3);
}

// The pointer glyph through a painter; with a screen kind the painter draws nothing.
void draw_glyph(Machine& game, menu::PointerPos at) {
    paint::Painter p = paint::begin(game, 0);
    if (draws_pixels(game)) paint::draw_layout_item(p, "FONT", kPointerGlyph, at.y, at.x);
    paint::commit(p);
}

void store_place(Machine& game, menu::PointerPos at) {
    state::poke_ds_word(game, kPointerRow, static_cast<std::uint16_t>(at.y));
    state::poke_ds_word(game, kPointerCol, static_cast<std::uint16_t>(at.x));
}

void flip_pages(Machine& game) {
    state::poke_ds_word(game, dseg::kShownPage, 1u - state::shown_page(game));
}

}  // namespace

menu::PointerPos poll_mouse(Machine& game) {
    return menu::take_pointer(game, false);
}

void pointer_follow_mouse(Machine& game) {
    if (!pointer_shown(game) || !mouse_present(game)) return;
    const menu::PointerPos pos = poll_mouse(game);
    const menu::PointerPos old = drawn_at(game);
    if (pos == old) return;
    const bool switched = switch_to_shown(game);
    // The old strip goes back before the new one is saved; where the two overlap, the save would
    // otherwise pick up the old glyph.
    if (draws_pixels(game)) restore_strip(game, old);
    store_place(game, pos);
    if (draws_pixels(game)) save_strip(game, pos, 0);
    draw_glyph(game, pos);
    switch_back(game, switched);
}

void cursor_show(Machine& game) {
    if (!mouse_present(game)) return;
    state::open_draw(game, "cursor_show");
    // A pointer already shown is left alone, since saving again would store the glyph as
    // background.
    if (!pointer_shown(game)) {
        state::poke_ds_byte(game, kPointerShown, 1);
        const menu::PointerPos pos = poll_mouse(game);
        store_place(game, pos);
        const bool switched = switch_to_shown(game);
        if (draws_pixels(game)) save_strip(game, pos, 0);
        draw_glyph(game, pos);
        switch_back(game, switched);
    }
    state::close_draw(game, "cursor_show");
}

void restore_under_pointer(Machine& game) {
    if (!pointer_shown(game)) return;
    const bool switched = switch_to_shown(game);
    // Needs the drawn position, so it runs before the cells below are overwritten.
    if (draws_pixels(game)) restore_strip(game, drawn_at(game));
    state::poke_ds_byte(game, kPointerShown, 0);
    state::poke_ds_word(game, kPointerRow, 0xFFFF);
    state::poke_ds_word(game, kPointerCol, 0xFFFF);
    switch_back(game, switched);
}

void cursor_hide(Machine& game) {
    const bool mouse = mouse_present(game);
    if (mouse) state::open_draw(game, "cursor_hide");
    restore_under_pointer(game);
    if (mouse) state::close_draw(game, "cursor_hide");
}

// Draws the pointer on the hidden page before the flip, so the page appears with it in place, then
// removes the old one from the page that has just been hidden.
void track_pointer(Machine& game) {
    const menu::PointerPos pos = poll_mouse(game);
    if (!pointer_shown(game)) {
        flip_pages(game);
        render::back_buffer(game);
        return;
    }
    render::back_buffer(game);
    // Column 2, because column 0 still holds the pixels under the pointer on the other page.
    if (draws_pixels(game)) save_strip(game, pos, 2);
    draw_glyph(game, pos);
    flip_pages(game);
    render::back_buffer(game);
    if (draws_pixels(game)) {
        restore_strip(game, drawn_at(game));
        // The new strip becomes the current one in column 0, where the next move or hide looks for
        // it.
        render::copy_rect(game, kSaveCell, kSaveRow, 2, 8, kStripBytes, kSaveCell, kSaveRow, 0);
    }
    store_place(game, pos);
}

std::uint8_t wait_for_key(Machine& game) {
    state::raise_key_prompt(game, "D2C3");
    // Waits for the buttons to be released, so a click still held from before does not answer this
    // prompt.
    if (mouse_present(game))
        while (game.host->pointer().buttons != 0) state::poll_machine_input(game);
    state::clear_key_for_wait(game);
    cursor_show(game);
    while (state::peek_ds(game, dseg::kKeyByte, 1) == 0) state::poll_machine_input(game);
    cursor_hide(game);
    const auto key = static_cast<std::uint8_t>(state::peek_ds(game, dseg::kKeyByte, 1));
    // The key is consumed here, so a later wait does not see it again.
    state::poke_ds_byte(game, dseg::kKeyByte, 0);
    state::poke_ds_byte(game, kClickLatch, 0);
    return key;
}

}  // namespace ks1::offices
