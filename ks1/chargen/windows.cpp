/*
 * Keeps the chargen's table of ten windows and paints them, and their text, straight into the
 * frame buffer. open_window takes a slot and draws it, select_window makes it current by loading
 * its origin and cursor into the context, and print sends each byte through put_char, which draws
 * at origin plus cursor. The live cursor is in cg.cur and reaches the table only when
 * select_window stores it. A new window must therefore be selected before it is cleared or printed
 * to. close_window frees the slot and falls back to window 0.
 */
#include "ks1/chargen/windows.h"

#include <fmt/format.h>

#include "engine/core/latin1.h"
#include "engine/play/text_writer.h"
#include "engine/present/prim.h"
#include "engine/present/textlog.h"
#include "ks1/chargen/context.h"

namespace ks1 {

namespace {

// The 1990 drawing mode of the chargen screen: no clipping to 320x200.
constexpr std::uint8_t kNoClip = 1;
// The dither of colours 1 and 2 painted over a closed restoring window.
constexpr std::uint8_t kBackdrop = 18;

// Only the low byte of the colour word is used.
void fill(CgContext& cg, std::int32_t row, std::int32_t col, std::int32_t rows, std::int32_t cols,
          std::uint16_t colour) {
    engine::prim::fill_rect(cg.fb, kNoClip, 0, row, col, rows, cols,
                            static_cast<std::uint8_t>(colour), engine::prim::kReplace);
}

// One pixel row from column c0 to c1.
void row_line(CgContext& cg, std::int32_t row, std::int32_t c0, std::int32_t c1,
              std::uint16_t colour) {
    fill(cg, row, c0, 1, c1 - c0 + 1, colour);
}

// One pixel column from row r0 to r1.
void column_line(CgContext& cg, std::int32_t col, std::int32_t r0, std::int32_t r1,
                 std::uint16_t colour) {
    engine::prim::draw_line_logged(cg.fb, kNoClip, 0, r0, col, r1, col,
                                   static_cast<std::uint8_t>(colour), engine::prim::kReplace);
}

// Prints with window 0 current at a screen position; the text colour, the current window and
// the cursor are kept.
void print_on_screen(CgContext& cg, std::int16_t row, std::int16_t col, std::uint16_t colour,
                     std::string_view text) {
    // The context is switched by hand because select_window would store cursors in the table,
    // whose text is part of the state hash.
    const std::uint16_t window = cg.window, saved_colour = cg.text_colour;
    const CursorPos cur = cg.cur, origin = cg.origin;
    cg.window = 0;
    cg.origin = {static_cast<std::int16_t>(cg.windows[0].row + cg.windows[0].ins_row),
                 static_cast<std::int16_t>(cg.windows[0].col + cg.windows[0].ins_col)};
    cg.cur = {row, col};
    cg.set_colour(colour);
    cg::print(cg, text);
    cg.set_colour(saved_colour);
    cg.window = window;
    cg.cur = cur;
    cg.origin = origin;
}

}  // namespace

Win whole_screen() {
    Win w;
    w.used = true;
    w.h = 200;
    w.w = 320;
    w.inner_h = 200;
    w.inner_w = 320;
    return w;
}

// Style 1 reads only the first word, its frame; styles 2 and 3 also use the two shadow words.
BorderWords default_border(std::uint16_t style) {
    return style == 1 ? BorderWords{0, 0, 0} : BorderWords{1, 0, 3};
}

// Field names, order and spacing feed the hash, so a change to any of them changes it. Unused
// slots are written too, with the geometry left from their last window.
std::string windows_text(const WindowTable& windows) {
    engine::play::text_form::Writer out;
    out.raw("[");
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Win& w = windows[i];
        if (i) out.raw(", ");
        out.raw("Win { ").field("used", true).boolean(w.used);
        out.field("row").num(w.row).field("col").num(w.col);
        out.field("h").num(w.h).field("w").num(w.w);
        out.field("restore").boolean(w.restore);
        out.field("cur_row").num(w.cur_row).field("cur_col").num(w.cur_col);
        out.field("ins_row").num(w.ins_row).field("ins_col").num(w.ins_col);
        out.field("inner_h").num(w.inner_h).field("inner_w").num(w.inner_w);
        out.field("color").num(w.color).raw(" }");
    }
    out.raw("]");
    return out.take();
}

namespace cg {

std::uint16_t open_window(CgContext& cg, std::int16_t row, std::int16_t col, std::int16_t height,
                          std::int16_t width, bool restore, std::uint16_t style,
                          std::uint16_t colour, const BorderWords& border,
                          const std::optional<WindowTitle>& title) {
    std::uint16_t index = 0;
    while (index < kWindows && cg.windows[index].used) ++index;
    // Relies on cg.fatal not returning, since index 10 lies past the end of the table.
    if (index == kWindows) cg.fatal("OPENWINDOW: Maximum number of windows [10] already in use.");
    Win& w = cg.windows[index];
    // Clears what the slot's last window left, so the stored cursor starts at 0, 0.
    w = Win{};
    w.row = row;
    w.col = col;
    w.h = height;
    w.w = width;
    w.inner_h = height;
    w.inner_w = width;
    w.color = colour;
    w.used = true;
    w.restore = restore;
    const std::int32_t r = row, c = col, h = height, wd = width;
    switch (style) {
        case 0:
            // The newest style 0 window becomes the one that print_wrapped clears and prints in.
            cg.message_window = index;
            fill(cg, r, c, h, wd, colour);
            break;
        case 1:
            fill(cg, r, c, h, wd, colour);
            row_line(cg, r, c, c + wd - 1, border[0]);
            row_line(cg, r + h - 1, c, c + wd - 1, border[0]);
            column_line(cg, c, r, r + h - 1, border[0]);
            column_line(cg, c + wd - 1, r, r + h - 1, border[0]);
            // The one-pixel frame lies inside the given size: 20 by 100 leaves 18 by 98.
            w.ins_row = w.ins_col = 1;
            w.inner_h = static_cast<std::int16_t>(h - 2);
            w.inner_w = static_cast<std::int16_t>(wd - 2);
            break;
        case 2:
        case 3:
            // Body and frame stop two pixels short at the right and bottom to leave room for the
            // shadow. With row 10 and height 20 the frame ends at row 27 and the shadow takes rows
            // 28 and 29.
            fill(cg, r, c, h - 2, wd - 2, colour);
            row_line(cg, r, c, c + wd - 3, border[0]);
            row_line(cg, r + h - 3, c, c + wd - 3, border[0]);
            column_line(cg, c, r, r + h - 3, border[0]);
            column_line(cg, c + wd - 3, r, r + h - 3, border[0]);
            // Each shadow line starts one pixel further in than the one before. The right shadow
            // is drawn last, so its colour wins at the two corner pixels where the lines meet.
            row_line(cg, r + h - 2, c + 1, c + wd - 2, border[1]);
            row_line(cg, r + h - 1, c + 2, c + wd - 1, border[1]);
            column_line(cg, c + wd - 2, r + 1, r + h - 2, border[2]);
            column_line(cg, c + wd - 1, r + 2, r + h - 1, border[2]);
            w.ins_row = w.ins_col = 1;
            w.inner_h = static_cast<std::int16_t>(h - 4);
            w.inner_w = static_cast<std::int16_t>(wd - 4);
            break;
        default:
            w.used = false;
            cg.fatal(fmt::format("OPENWINDOW: Illegal border value [{}].", style));
    }
    if (style == 3) {
        // The bar is the line height plus 4, or 12 when the height is below 5: a height of 8 gives
        // 12, 10 gives 14.
        const std::int32_t diff = cg.line_top - cg.line_bottom;
        const std::int32_t bar = diff < 5 ? 12 : diff + 4;
        row_line(cg, r + bar - 1, c, c + wd - 3, border[0]);
        column_line(cg, c, r, r + bar - 1, border[0]);
        column_line(cg, c + wd - 3, r, r + bar - 1, border[0]);
        fill(cg, r + 1, c + 1, bar - 2, wd - 4, border[0]);
        const std::string text = title ? title->text : std::string();
        const std::int32_t text_w = cg.text_width(text);
        // Centres the title within the frame: width 100 and a text of 40 give (100 - 4 - 40) / 2 =
        // 28, so it starts at c + 30. Without a title an empty text is still logged.
        print_on_screen(cg, static_cast<std::int16_t>(r + 2),
                        static_cast<std::int16_t>(c + 2 + ((wd - 4 - text_w) >> 1)),
                        title ? title->colour : 0, text);
        // Moves the inner area below the bar: with a bar of 12, ins_row goes from 1 to 13 and
        // inner_h shrinks by 12.
        w.ins_row = static_cast<std::int16_t>(w.ins_row + bar);
        w.inner_h = static_cast<std::int16_t>(w.inner_h - bar);
    }
    return index;
}

// Window 0 cannot be closed, as it is the one selected afterwards.
void close_window(CgContext& cg, std::uint16_t index) {
    if (index == 0) cg.fatal("CLOSEWINDOW: You cannot close window number 0");
    if (index >= kWindows || !cg.windows[index].used)
        cg.fatal(fmt::format("CLOSEWINDOW: Attempt to close a non-open window [{}]", index));
    Win& w = cg.windows[index];
    // Nothing was saved at opening, so the whole rectangle, shadow included, gets the dither. A
    // window lying beneath has to be painted again by its owner.
    if (w.restore) fill(cg, w.row, w.col, w.h, w.w, kBackdrop);
    w.used = false;
    select_window(cg, 0);
}

// The old cursor is stored before cg.cur is overwritten, so selecting the current window again
// keeps its cursor. An index of 10 or more selects window 9.
void select_window(CgContext& cg, std::uint16_t index) {
    Win& old = cg.windows[cg.window];
    old.cur_row = cg.cur.row;
    old.cur_col = cg.cur.col;
    cg.window = index < kWindows ? index : kWindows - 1;
    const Win& w = cg.windows[cg.window];
    cg.origin = {static_cast<std::int16_t>(w.row + w.ins_row),
                 static_cast<std::int16_t>(w.col + w.ins_col)};
    cg.cur = {w.cur_row, w.cur_col};
}

// Fills the inner area only, so frame and title stay. The cursor does not move.
void clear_window(CgContext& cg) {
    const Win& w = cg.windows[cg.window];
    fill(cg, cg.origin.row, cg.origin.col, w.inner_h, w.inner_w, w.color);
}

// Paints nothing; slots 1 to 9 are only marked free and keep their other fields until open_window
// reuses them.
void reset_windows(CgContext& cg) {
    for (std::size_t i = 1; i < kWindows; ++i) cg.windows[i].used = false;
    cg.windows[0] = whole_screen();
    cg.window = 0;
}

void put_char(CgContext& cg, std::uint8_t code) {
    const std::int32_t row = cg.origin.row + cg.cur.row, col = cg.origin.col + cg.cur.col;
    engine::ly::DrawStyle style = cg.draw_style();
    if (cg.narrow_font) {
        engine::text::draw_char(cg.fb, kNoClip, 0, cg.font, code, row, col, style,
                                cg.text_colour_byte, true, cg.shadow_colour);
    } else {
        // A glyph marked as lowered is drawn two rows down for each unit, so a value of 1 shifts
        // it by 2.
        engine::textlog::draw_glyph(cg.fb, kNoClip, 0, cg.font.glyphs, code,
                                    row + 2 * cg.font.lowered[code], col, style);
    }
    // Moves on by the same advance in both fonts. Nothing wraps or stops at the window's edge, so
    // callers such as print_wrapped and input_text measure first.
    cg.cur.col = static_cast<std::int16_t>(cg.cur.col + cg.font.advance[code]);
}

void print(CgContext& cg, std::string_view text) {
    const engine::Bytes bytes = engine::latin1::from_utf8(text);
    cg.texts.emplace_back(engine::ShownText{std::string(text)});
    for (std::uint8_t b : bytes) put_char(cg, b);
}

}  // namespace cg
}  // namespace ks1
