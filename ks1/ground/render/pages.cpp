/*
 * Decides which of the two screen pages painting goes to and moves finished rectangles from the
 * hidden page to the shown one. Everything follows from the number of the shown page: the cell
 * helpers turn it into the far-pointer cell of either page, and the drawing page and the copies
 * are set from those. The palette routines write a register and its shadow byte together, unless
 * the palette is locked.
 */
#include "ks1/ground/render/pages.h"

#include "engine/present/fb.h"
#include "engine/present/prim.h"
#include "ks1/ground/menus/offices.h"
#include "ks1/ground/render/paint.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::render {

namespace {

constexpr std::int32_t kTopStripRows = 53;

// The drawing page becomes the page of `cell`, with its segment word.
void draw_on(GroundGame& game, std::uint16_t cell, std::uint32_t shown_flag,
             std::uint32_t segment) {
    // These three cells describe one page and must change together, or painters would find a
    // pointer and a segment of different pages.
    state::poke_ds_word(game, kDrawingShown, shown_flag);
    state::poke_ds_word(game, kDrawSegment, segment);
    state::poke_far_ptr(game, kDrawCell, state::peek_far_ptr(game, cell));
}

}  // namespace

// Page 1's pointer comes first and page 0's four bytes after it. With page 0 shown this gives page
// 1's cell, with page 1 shown the next one.
std::uint16_t hidden_cell(const GroundGame& game) {
    return static_cast<std::uint16_t>(kPage1Cell + 4 * state::shown_page(game));
}

std::uint16_t shown_cell(const GroundGame& game) {
    return static_cast<std::uint16_t>(kPage0Cell - 4 * state::shown_page(game));
}

void back_buffer(GroundGame& game) {
    const unsigned b = state::shown_page(game);
    // With page 0 shown this is 0x51 * 0x200 = 0xA200, with page 1 shown 0x50 * 0x200 = 0xA000.
    // The front page's sum gives the opposite pair.
    draw_on(game, hidden_cell(game), 0, (b ^ 0x51u) * 0x200u);
}

void front_buffer(GroundGame& game) {
    const unsigned b = state::shown_page(game);
    draw_on(game, shown_cell(game), 1, (b + 0x50u) * 0x200u);
}

void select_page(GroundGame& game, bool front) {
    if (front)
        front_buffer(game);
    else
        back_buffer(game);
}

void show_top_strip(GroundGame& game) {
    // The pointer is off the page while the strip under it is overwritten, and comes back
    // afterwards.
    offices::cursor_hide(game);
    copy_rect(game, hidden_cell(game), 0, 0, kTopStripRows, 40, shown_cell(game), 0, 0);
    offices::cursor_show(game);
}

void fill_box(GroundGame& game, std::int32_t row, std::int32_t x, std::int32_t rows,
              std::int32_t width, std::uint8_t colour) {
    paint::Painter p = paint::begin(game, 0);
    engine::prim::fill_rect(game.screen, p.draw_mode, p.page, row, x, rows, width, colour,
                            p.pen.mode);
    paint::commit(p);
}

// Copies without hiding the pointer, unlike the top strip, so a caller has to see to it where the
// two can overlap.
void show_back_rect(GroundGame& game, std::int32_t row, std::int32_t column, std::int32_t rows,
                    std::int32_t bytes) {
    copy_rect(game, hidden_cell(game), row, column, rows, bytes, shown_cell(game), row, column);
}

void end_draw_present(GroundGame& game, std::string_view name) {
    state::capture_frame(game, name);
    // The frame is captured with either page shown, but it goes to the host from here just when
    // page 1 is the shown one.
    if (state::shown_page(game) == 1)
        game.host->present(engine::fb::capture_page(game.shown_capture, game.screen, 1, game.dac));
}

}  // namespace ks1::render

namespace ks1::boot {

namespace {

bool palette_locked(const GroundGame& game) {
    return state::peek_ds(game, kPaletteLock, 2) == 2;
}

}  // namespace

void set_palette_register(GroundGame& game, std::uint16_t n, std::uint8_t value) {
    // A locked palette or a number above 15 changes neither the register nor the shadow, so the
    // two stay in step.
    if (palette_locked(game) || n > 15) return;
    engine::fb::set_palette_register(game.screen, n, value);
    state::poke_ds_byte(game, static_cast<std::uint16_t>(kPaletteShadow + n), value);
}

void set_palette_entry(GroundGame& game) {
    // With the party broken up the colour is the walker's, otherwise that of the member in party
    // byte 1. It goes to register 10, the one the inventory screen also sets to a member's colour.
    const std::uint32_t i = state::peek_ds(game, dseg::kBrokenUp, 2) != 0
                                ? state::peek_ds(game, dseg::kWalker, 2)
                                : state::party_peek_byte(game, 1);
    if (palette_locked(game)) return;
    const auto v = static_cast<std::uint8_t>(
        state::peek_ds(game, static_cast<std::uint16_t>(kMemberColours + i), 1));
    engine::fb::set_palette_register(game.screen, 10, v);
    state::poke_ds_byte(game, kPaletteShadow + 10, v);
}

}  // namespace ks1::boot
