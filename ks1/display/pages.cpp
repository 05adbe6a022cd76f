/*
 * Manages two screen pages, one shown while the other can be drawn on unseen. One bit in the data
 * segment says which is shown; hidden_cell and shown_cell turn it into the cell holding that
 * page's address, and the page selectors and block copies build on them. A Painter takes its page
 * when it is made, so the page has to be selected first. The palette setters change a screen
 * register and its shadow byte together, unless the lock word forbids it.
 */
#include "ks1/display/pages.h"

#include <algorithm>

#include "engine/present/fb.h"
#include "engine/present/prim.h"
#include "ks1/display/paint.h"
#include "ks1/display/pointer.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::render {

namespace {

constexpr std::int32_t kTopStripRows = 53;

// The drawing page becomes the page of `cell`, with its segment word.
void draw_on(Machine& game, std::uint16_t cell, std::uint32_t shown_flag, std::uint32_t segment) {
    state::poke_ds_word(game, kDrawingShown, shown_flag);
    state::poke_ds_word(game, kDrawSegment, segment);
    state::poke_far_ptr(game, kDrawCell, state::peek_far_ptr(game, cell));
}

}  // namespace

void copy_rect(Machine& game, std::uint16_t source_cell, std::int32_t source_row,
               std::int32_t source_column, std::int32_t rows, std::int32_t bytes,
               std::uint16_t dest_cell, std::int32_t dest_row, std::int32_t dest_column) {
    const auto linear = [&](std::uint16_t cell) {
        const state::FarPtr p = state::peek_far_ptr(game, cell);
        // A far pointer A200:0000 becomes 0xA2000, whose low 16 bits shifted right by 13 give page
        // 1 below.
        return std::uint32_t{p.segment} * 16 + p.offset;
    };
    const std::uint32_t src = linear(source_cell), dst = linear(dest_cell);
    rows = std::clamp(rows, 0, 65536);
    bytes = std::clamp(bytes, 0, 65536);
    if (rows < 1 || bytes < 1) return;
    namespace fb = engine::fb;
    if (src % fb::kPageStride == 0 && dst % fb::kPageStride == 0) {
        fb::copy_rect(game.screen, static_cast<std::int32_t>((src & 0xFFFF) >> 13), source_row,
                      source_column, rows, bytes, static_cast<std::int32_t>((dst & 0xFFFF) >> 13),
                      dest_row, dest_column);
        return;
    }
    // Bytes move in ascending order, so a destination just after its source in the same row would
    // read bytes already copied. Offsets wrap at 64 KiB within a plane.
    for (std::int32_t i = 0; i < rows; ++i) {
        const auto from = static_cast<std::uint32_t>(
            src + static_cast<std::uint32_t>((source_row + i) * 40 + source_column));
        const auto to = static_cast<std::uint32_t>(
            dst + static_cast<std::uint32_t>((dest_row + i) * 40 + dest_column));
        for (std::uint32_t plane = 0; plane < 4; ++plane) {
            std::uint8_t* base = game.screen.planes.data() + plane * fb::kPlaneBytes;
            for (std::int32_t b = 0; b < bytes; ++b)
                base[(to + static_cast<std::uint32_t>(b)) & 0xFFFF] =
                    base[(from + static_cast<std::uint32_t>(b)) & 0xFFFF];
        }
    }
}

std::uint16_t hidden_cell(const Machine& game) {
    // With page 0 shown this is 0x7168, the cell of page 1; with page 1 shown it is 0x716C, the
    // cell of page 0.
    return static_cast<std::uint16_t>(kPage1Cell + 4 * state::shown_page(game));
}

std::uint16_t shown_cell(const Machine& game) {
    return static_cast<std::uint16_t>(kPage0Cell - 4 * state::shown_page(game));
}

void back_buffer(Machine& game) {
    const unsigned b = state::shown_page(game);
    // The xor picks the other page: shown page 0 gives 0x51 * 0x200 = 0xA200, and shown page 1
    // gives 0xA000.
    draw_on(game, hidden_cell(game), 0, (b ^ 0x51u) * 0x200u);
}

void front_buffer(Machine& game) {
    const unsigned b = state::shown_page(game);
    // The sum stays on the shown page: page 0 gives 0xA000 and page 1 gives 0xA200.
    draw_on(game, shown_cell(game), 1, (b + 0x50u) * 0x200u);
}

void select_page(Machine& game, bool front) {
    if (front)
        front_buffer(game);
    else
        back_buffer(game);
}

void show_top_strip(Machine& game) {
    offices::cursor_hide(game);
    copy_rect(game, hidden_cell(game), 0, 0, kTopStripRows, 40, shown_cell(game), 0, 0);
    offices::cursor_show(game);
}

void fill_box(Machine& game, std::int32_t row, std::int32_t x, std::int32_t rows,
              std::int32_t width, std::uint8_t colour) {
    // The painter picks up the drawing page and the write mode from the image, and commit puts its
    // state back into the cells.
    paint::Painter p = paint::begin(game, 0);
    engine::prim::fill_rect(game.screen, p.draw_mode, p.page, row, x, rows, width, colour,
                            p.pen.mode);
    paint::commit(p);
}

void show_back_rect(Machine& game, std::int32_t row, std::int32_t column, std::int32_t rows,
                    std::int32_t bytes) {
    copy_rect(game, hidden_cell(game), row, column, rows, bytes, shown_cell(game), row, column);
}

void end_draw_present(Machine& game, std::string_view name) {
    state::close_draw(game, name);
    if (state::shown_page(game) == 1) {
        // The revision is read after the capture made it.
        const engine::fb::Frame& frame =
            engine::fb::capture_page(game.shown_capture, game.screen, 1, game.dac);
        game.host->present_revised(frame, game.shown_capture.revision());
    }
}

}  // namespace ks1::render

namespace ks1::state {

unsigned shown_page(const Machine& game) {
    return peek(game, kDataSegment, dseg::kShownPage, 1) & 1;
}

}  // namespace ks1::state

namespace ks1::boot {

namespace {

bool palette_locked(const Machine& game) {
    return state::peek_ds(game, kPaletteLock, 2) == 2;
}

}  // namespace

void set_palette_register(Machine& game, std::uint16_t n, std::uint8_t value) {
    // The bound on n also keeps the shadow write inside its 16 bytes.
    if (palette_locked(game) || n > 15) return;
    engine::fb::set_palette_register(game.screen, n, value);
    state::poke_ds_byte(game, static_cast<std::uint16_t>(kPaletteShadow + n), value);
}

void set_palette_entry(Machine& game) {
    const std::uint32_t i = state::peek_ds(game, dseg::kBrokenUp, 2) != 0
                                ? state::peek_ds(game, dseg::kWalker, 2)
                                : state::party_peek_byte(game, 1);
    if (palette_locked(game)) return;
    // kMemberColours lies one byte past kPaletteShadow, so index i reads the shadow of register i
    // + 1: member 0 gives register 10 the value kept for register 1.
    const auto v = static_cast<std::uint8_t>(
        state::peek_ds(game, static_cast<std::uint16_t>(kMemberColours + i), 1));
    engine::fb::set_palette_register(game.screen, 10, v);
    state::poke_ds_byte(game, kPaletteShadow + 10, v);
}

}  // namespace ks1::boot
