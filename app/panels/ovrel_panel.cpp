/*
 * Paints a tabbed page on a canvas and turns keys, wheel and clicks on it into page commands.
 * OvrelView::draw prepares the lines of the current tab and hands them to panel_draw, which sets
 * the palette, paints the background and tab strip and then branches on the tab number;
 * panel_pointer branches on the same number. The page state in the view (tab, scroll, typed text,
 * status) is only read here, and changes to it are asked for through PageCommand. Button positions
 * appear both in the drawing code and in the click tests, so the two have to be moved together.
 */
#include "app/panels/ovrel_panel.h"

#include <algorithm>
#include <array>
#include <vector>

#include "app/ovrel/characters.h"
#include "app/ovrel/log_lines.h"
#include "app/ovrel/tabs.h"
#include "app/panels/render.h"
#include "engine/core/utf8.h"
#include "ks1/build_info.h"

namespace app::ovrel {

using panels::PanelCanvas;
using panels::PanelRect;
using window::PointerKind;
namespace ui = window::ui;

namespace {

// The font is built on first use and then shared, so wrapping, centring and slot hit tests all
// measure with the same face.
const PageFont& page_font() {
    static const PageFont font = PageFont::panel();
    return font;
}

// When the face gives no measure, the width is estimated from the number of characters, not bytes,
// so an accented letter stored in two bytes still counts once.
std::int64_t text_width(std::string_view text, std::int64_t per_char) {
    if (const auto w = measure_text(text, page_font())) return *w;
    return per_char * static_cast<std::int64_t>(engine::utf8::scalars(text).size());
}

// The page's text in the 1990 character codes (Latin-1; others as '?').
std::string codes(std::string_view text) {
    std::string out;
    for (const char32_t c : engine::utf8::scalars(text))
        out.push_back(c < 256 ? static_cast<char>(c) : '?');
    return out;
}

void put(PanelCanvas& canvas, std::string_view text, std::int32_t x, std::int32_t y,
         std::uint8_t colour) {
    put_text_line(canvas, codes(text), x, y, colour);
}

// The Prev, Next, PASS, FAIL and Add note click tests in panel_pointer spell these out as
// inclusive bounds: kPrev covers x 4 to 45 (4 + 42 - 1) and y 28 to 43. A rectangle changed here
// needs its bounds changed there.
constexpr PanelRect kPrev{4, 28, 42, 16}, kNext{49, 28, 42, 16}, kPass{184, 28, 42, 16},
    kFail{229, 28, 42, 16}, kAddNote{4, 72, 88, 16};

bool inside(std::int32_t x, std::int32_t y, std::int32_t x0, std::int32_t x1, std::int32_t y0,
            std::int32_t y1) {
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

// Widths and heights are counts, while inside takes the last pixel as its upper bound, hence the -
// 1: two buttons that touch never both claim a point.
bool in_rect(std::int32_t x, std::int32_t y, PanelRect r) {
    return inside(x, y, r.x, r.x + static_cast<std::int32_t>(r.width) - 1, r.y,
                  r.y + static_cast<std::int32_t>(r.height) - 1);
}

// Several tab numbers share one strip entry. Numbers above 15 light the test tab, the log and
// numbers up to 3 light themselves, and what is left are the character slots, which light the
// Characters tab.
std::uint8_t highlighted(std::uint8_t tab) {
    if (tab > 15) return kTabTest;
    if (tab == kTabLog || tab <= 3) return tab;
    return kTabCharacters;
}

void draw_strip(PanelCanvas& canvas, std::uint8_t tab) {
    const auto rects = tab_strip_rects();
    const auto names = tab_names(kStripPacked);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const bool on = kStrip[i] == highlighted(tab);
        const PanelRect r = rects[i];
        fill_rect(canvas, r, on ? 15 : 8);
        panels::frame_rect(canvas, r, 0);
        // The label is centred by its cells, 3 units a character, whatever the face's width:
        // the page's renderer then knows it for the tab's and fits it into the tab; centred by
        // the face's measure the cells stood off the middle, and a label the face makes wide
        // ("Characters") was drawn at its own size across the next tab.
        const auto w = 3 * static_cast<std::int64_t>(codes(names[i]).size());
        // The max with 0 makes a label wider than its tab start at the tab's left edge instead of
        // spilling over the one before it.
        const auto x = static_cast<std::int32_t>(r.x + std::max<std::int64_t>(0, r.width - w) / 2);
        put(canvas, names[i], x, r.y + 4, on ? 0 : 15);
    }
}

void draw_log(PanelCanvas& canvas, const ks1::scene::Scene& scene, const panels::GameView& view) {
    const std::vector<LogRow> rows = screen_text_lines(scene, view.combat_log, page_font());
    const std::size_t n = rows.size();
    if (n == 0) {
        put(canvas, "No log lines yet.", 4, 26, 8);
        return;
    }
    // This is the furthest the log can scroll. Up to 24 rows fit whole, so it is 0 for them; from
    // 25 rows on, one line goes to the "more above" note and 23 rows remain, so 100 rows give 77.
    const std::size_t b = n < 25 ? 0 : n - 23;
    const std::size_t s = static_cast<std::size_t>(std::min<std::uint64_t>(view.page.scroll, b));
    // Scroll counts back from the newest row here, unlike draw_scrolled_lines, where it counts
    // from the top. With 100 rows, scroll 0 shows rows 77 to 99 and scroll 10 starts at row 67.
    const std::size_t first = b - s;
    std::int32_t y = 26;
    std::size_t room = 24;
    if (s < b) {
        put(canvas, "^ more above: wheel, PgUp, Home", 4, 26, 8);
        y = 35;
        room = 23;
    }
    // The lower note takes its line from the rows. At scroll 10 of 100 rows, 67 + 23 = 90 is short
    // of 100, so 22 rows (67 to 88) are drawn and the note follows them at the y the loop ends on.
    const bool below = first + room < n;
    if (below) --room;
    for (std::size_t i = first; i < n && i < first + room; ++i, y += 9) {
        std::int32_t x = 4;
        for (const LogSegment& seg : rows[i].segments) {
            put(canvas, seg.text, x, y,
                static_cast<std::uint8_t>(seg.colour + (rows[i].marked ? kBold : 0)));
            // Segments advance by 3 units a character, the same cell measure the tab labels use,
            // and not by the measured width of the face.
            x += 3 * static_cast<std::int32_t>(codes(seg.text).size());
        }
    }
    if (below) put(canvas, "v more below: wheel, PgDn, End", 4, y, 8);
}

std::optional<std::uint8_t> sheet_pixel(const engine::bin::Pic* sheet, std::int64_t x,
                                        std::int64_t y) {
    if (!sheet) return std::nullopt;
    return panels::pic_pixel(*sheet, x, y);
}

void draw_map(PanelCanvas& canvas, const assets::PanelAssets& assets,
              const ks1::scene::Scene& scene) {
    const ks1::scene::SceneMap& map = *scene.map;
    const std::int64_t rows = map.rows, cols = map.cols;
    if (rows == 0 || cols == 0) {
        draw_wrapped_text(canvas,
                          "The area map shows on the ground: every square ever inside the view, "
                          "the rest dark.",
                          26, 4, 8);
        return;
    }
    std::optional<ks1::prompts::GroundSummary> seen = read_seen_map();
    // A seen map with another row count belongs to some other map shape, and a zero row size would
    // put each row on the same bits; either way it is dropped and the whole map counts as unseen.
    if (seen && (seen->rows != map.rows || seen->row_size == 0)) seen.reset();
    // The largest whole cell size that fits 220 by 312 units, at least 1. A map of 50 rows and 60
    // columns gets min(4, 5) = 4, which puts its top at (220 - 200) / 2 + 26 = 36 and its left at
    // (312 - 240) / 2 + 4 = 40.
    const std::int64_t w = std::max<std::int64_t>(1, std::min(220 / rows, 312 / cols));
    const std::int64_t top = (220 - w * rows) / 2 + 26;
    const std::int64_t left = (312 - cols * w) / 2 + 4;
    // Cells are numbered row by row, with the lowest bit of each byte first: with a row size of
    // 64, row 2 and column 3 give bit 131, which is bit 3 of byte 16. Negative positions and bits
    // past the stored bytes count as unseen.
    const auto bit = [&](std::int64_t r, std::int64_t c) {
        if (!seen || r < 0 || c < 0) return false;
        const std::uint64_t k =
            static_cast<std::uint64_t>(r) * seen->row_size + static_cast<std::uint64_t>(c);
        return k / 8 < seen->seen_cells.size() && ((seen->seen_cells[k / 8] >> (k % 8)) & 1) != 0;
    };
    const engine::bin::Pic* sheet_x =
        map.floor < assets.x_dat.size() ? &assets.x_dat[map.floor] : nullptr;
    const engine::bin::Pic* sheet_obj = assets.obj_dat.size() > 4 ? &assets.obj_dat[4] : nullptr;
    // A seen cell shows its tile's 16 x 16 frame scaled to w x w (8 where the sheet has no
    // pixel), an unseen one black; each tile of each sheet (and of none) is scaled once a draw.
    const auto n = static_cast<std::size_t>(w * w);
    std::vector<std::uint8_t> blocks(n);  // block 0: unseen
    // Holds the offset of each scaled tile in blocks, with 0 meaning not scaled yet. That works
    // because the unseen block occupies offset 0, so a real tile starts at n or later.
    std::array<std::size_t, 3 * 256> scaled{};
    const auto block = [&](std::size_t which, const engine::bin::Pic* sheet, std::int64_t tile) {
        std::size_t& at = scaled[which * 256 + static_cast<std::size_t>(tile)];
        if (at == 0) {
            at = blocks.size();
            blocks.resize(at + n);
            // Nearest pixels are picked by whole-number scaling: with w = 4 the columns read are
            // 0, 4, 8 and 12 of the frame. Frames lie 20 to a row, so tile 45 starts at x 80, y 32
            // in its sheet.
            for (std::int64_t i = 0; i < w; ++i)
                for (std::int64_t j = 0; j < w; ++j)
                    blocks[at + static_cast<std::size_t>(i * w + j)] =
                        sheet_pixel(sheet, (tile % 20) * 16 + j * 16 / w,
                                    (tile / 20) * 16 + i * 16 / w)
                            .value_or(8);
        }
        // An offset is returned, not a pointer, because a later resize may move the storage of
        // blocks; the caller forms its pointer only after this call.
        return at;
    };
    const std::int64_t cw = canvas.width, ch = canvas.height;
    const std::uint8_t* seen_bits = seen ? seen->seen_cells.data() : nullptr;
    const std::size_t seen_bytes = seen ? seen->seen_cells.size() : 0;
    for (std::int64_t r = 0; r < rows; ++r) {
        const std::int64_t sy = top + w * r;
        if (sy >= ch || sy + w <= 0) continue;
        // The block's rows that lie on the canvas.
        const std::int64_t i0 = std::max<std::int64_t>(0, -sy), i1 = std::min(w, ch - sy);
        // The seen bits as `bit` reads them, without its checks for every cell.
        const std::uint64_t row_bits = seen ? static_cast<std::uint64_t>(r) * seen->row_size : 0;
        for (std::int64_t c = 0; c < cols; ++c) {
            const std::int64_t sx = left + w * c;
            if (sx >= cw || sx + w <= 0) continue;
            const std::int64_t j0 = std::max<std::int64_t>(0, -sx), j1 = std::min(w, cw - sx);
            // Offset 0 is the unseen block, so a cell whose bit is not set is painted black
            // without a branch of its own.
            std::size_t from = 0;
            const std::uint64_t k = row_bits + static_cast<std::uint64_t>(c);
            if (k / 8 < seen_bytes && ((seen_bits[k / 8] >> (k % 8)) & 1) != 0) {
                // (r, c) lies in the map, so only the cells kept can miss it (as `map_cell`).
                const std::size_t at = static_cast<std::size_t>(r * cols + c) * 3;
                const bool kept = at + 3 <= map.cells.size();
                const std::uint8_t flags = kept ? map.cells[at] : 0;
                // Picks the cache section that goes with the sheet: 0 for sheet_x, 1 for sheet_obj
                // and 2 for a cell missing from the map data, which has no sheet and so comes out
                // in colour 8. The section and the sheet below must be chosen by the same tests,
                // or a tile would be cached under the wrong sheet.
                const std::size_t which = kept ? ((flags & 1) ? 0 : 1) : 2;
                const engine::bin::Pic* sheet =
                    kept ? ((flags & 1) ? sheet_x : sheet_obj) : nullptr;
                from = block(which, sheet, kept ? map.cells[at + 1] : 0);
            }
            // Through locals: a pixel store could alias any member the loop would read.
            const std::uint8_t* const in = blocks.data() + from;
            std::uint8_t* const pixels = canvas.pixels.data();
            for (std::int64_t i = i0; i < i1; ++i) {
                std::uint8_t* const out = pixels + static_cast<std::size_t>(sy + i) * cw;
                for (std::int64_t j = j0; j < j1; ++j) out[sx + j] = in[i * w + j];
            }
        }
    }
    // Takes a position in cells, finds its pixel and paints a square of 2 * half + 1 around it, so
    // a half of 0 is a single pixel.
    const auto square = [&](double row, double col, std::int64_t half, std::uint8_t colour) {
        const auto cx = left + static_cast<std::int64_t>(std::floor(col * static_cast<double>(w)));
        const auto cy = top + static_cast<std::int64_t>(std::floor(row * static_cast<double>(w)));
        fill_rect(
            canvas,
            {static_cast<std::int32_t>(cx - half), static_cast<std::int32_t>(cy - half),
             static_cast<std::uint32_t>(2 * half + 1), static_cast<std::uint32_t>(2 * half + 1)},
            colour);
    };
    // Joins two bytes, low one first, into a signed 16-bit number.
    const auto word = [](const auto& rec, std::size_t at) {
        return static_cast<std::int16_t>(rec[at] | (rec[at + 1] << 8));
    };
    for (std::size_t k = 0; k < scene.npcs.size() && k < 32; ++k) {
        const auto& rec = scene.npcs[k];
        const std::int16_t hr = word(rec, 32), hc = word(rec, 34);
        if (hr == 0 && hc == 0) continue;
        // Positions are stored in half cells, and the 0.5 moves to the middle: 6 becomes 3.5 and 7
        // becomes 4.0.
        const double row = hr / 2.0 + 0.5, col = hc / 2.0 + 0.5;
        // An NPC is drawn only when the cell under its middle has been seen, so the map does not
        // give away what stands in the dark.
        if (!bit(static_cast<std::int64_t>(std::floor(row)),
                 static_cast<std::int64_t>(std::floor(col))))
            continue;
        const std::uint8_t side = rec[13] & 3;
        square(row, col, w / 4, side == 0 ? 12 : side == 1 ? 9 : 7);
    }
    // Brings the walker number into 0 to 4 before it indexes the walkers: a value that is negative
    // as a signed 16-bit number becomes 0, and one above 4 becomes 4.
    const std::size_t selected =
        std::min<std::size_t>(static_cast<std::int16_t>(scene.walker) < 0 ? 0 : scene.walker, 4);
    std::optional<std::pair<std::int16_t, std::int16_t>> at;
    // While scene.broken is set the selected walker has its own position, used only if its first
    // byte is not 0; otherwise the scene's single position stands for the party. No position means
    // no marker.
    if (scene.broken) {
        const auto& walker = scene.walkers[selected];
        if (walker[0] != 0) at = std::pair{word(walker, 8), word(walker, 10)};
    } else {
        at = std::pair{static_cast<std::int16_t>(scene.row), static_cast<std::int16_t>(scene.col)};
    }
    // Drawn after the NPCs and without a seen test, so the marker stays on top and visible. The
    // max keeps it at least 3 x 3; with w = 4 it is 5 x 5, against 3 x 3 for an NPC.
    if (at)
        square(at->first / 2.0 + 0.5, at->second / 2.0 + 0.5, std::max<std::int64_t>(w, 3) / 2,
               static_cast<std::uint8_t>(selected + 1));
    const bool empty =
        !seen || std::ranges::all_of(seen->seen_cells, [](std::uint8_t b) { return b == 0; });
    if (empty) draw_wrapped_text(canvas, "Nothing seen yet in this area.", 26, 1, 8);
}

// Turns each run of blanks and line breaks into one space and drops those at both ends, since a
// space is written only once another character follows: " a \n b " becomes "a b".
std::string squashed(std::string_view text) {
    std::string out;
    bool space = false;
    for (const char c : text) {
        if (c == ' ' || (c >= 9 && c <= 13)) {
            space = true;
            continue;
        }
        if (space && !out.empty()) out.push_back(' ');
        space = false;
        out.push_back(c);
    }
    return out;
}

// The first n characters, cut at a character boundary.
std::string first_chars(std::string_view text, std::size_t n) {
    std::u32string chars = engine::utf8::scalars(text);
    if (chars.size() > n) chars.resize(n);
    return engine::utf8::encode(chars);
}

void draw_bug(PanelCanvas& canvas, const panels::GameView& view) {
    const auto error = published_scenario_error();
    // A scenario error takes one 9-unit line at the top and pushes everything below it down. The
    // click tests for this tab shift by error_line_offset(), which has to give the same amount.
    const std::int32_t o = error ? 9 : 0;
    // The 70 characters include the 25 of the prefix, so at most 45 of the error text are shown.
    if (error)
        put(canvas, first_chars("Scenario could not load: " + squashed(*error), 70), 4, 27,
            12 + kBold);
    const std::int32_t y = o + 28;
    // The order matters: the index is compared with page.kind, and panel_pointer sends the same 0,
    // 1 or 2 when one of these is clicked.
    const std::array<std::pair<PanelRect, std::string_view>, 3> kinds{
        {{{4, y, 48, 16}, "Bug"},
         {{56, y, 120, 16}, "QoL request"},
         {{180, y, 96, 16}, "Question"}}};
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const bool on = view.page.kind == k;
        draw_button(canvas, kinds[k].first, kinds[k].second, on ? 9 : 15, on ? 15 : 0, false);
    }
    draw_text_box(canvas, {4, o + 50, 312, 114}, view.page.bug_text);
    draw_button(canvas, {4, o + 170, 120, 16}, "Save report", 15, 0, false);
    const std::string status = view.page.status.empty()
                                   ? "Saved with the current screen, for this build."
                                   : view.page.status;
    const std::uint8_t colour = status.size() >= 10 && status.starts_with("Saved with") ? 8 : 0;
    draw_wrapped_text(canvas, status, 192 + o, 3, colour);
    // The sending instructions appear only once the status says where the report was saved.
    if (!status.starts_with("Saved to ")) return;
    // Counts the lines the status really took, with the same wrap and the same limit of 3 as the
    // draw above, so the instructions start right under it: after two lines, at 192 + 18 = 210
    // without an error line.
    const std::size_t shown =
        std::min<std::size_t>(wrap_to_width(status, 312, page_font()).size(), 3);
    const auto [first, second] = split_address(issue_page());
    const auto lines =
        send_instructions("To send it: zip that folder, attach it to an issue:", first, second);
    for (std::size_t i = 0; i < lines.size(); ++i)
        draw_line_record(canvas, lines[i], static_cast<std::int32_t>(192 + o + 9 * (shown + i)));
}

}  // namespace

std::string_view issue_page() {
    return ks1::kIssuePage;
}

// Cuts an address before its last two segments so that it fits on two lines; the two parts joined
// give the address back. A closing slash is not counted as a segment: "x/a/b/" becomes "x/" and
// "a/b/". With too few slashes the whole address is the first part and the second is empty.
std::pair<std::string, std::string> split_address(std::string_view address) {
    const std::size_t end = address.ends_with('/') ? address.size() - 1 : address.size();
    const std::size_t last = address.substr(0, end).rfind('/');
    if (last == std::string_view::npos || last == 0) return {std::string(address), {}};
    const std::size_t split = address.substr(0, last).rfind('/');
    if (split == std::string_view::npos) return {std::string(address), {}};
    return {std::string(address.substr(0, split + 1)), std::string(address.substr(split + 1))};
}

void draw_button(PanelCanvas& canvas, PanelRect rect, std::string_view label, std::uint8_t fill,
                 std::uint8_t text, bool double_border) {
    fill_rect(canvas, rect, fill);
    panels::frame_rect(canvas, rect, 0);
    // The size test keeps the unsigned width - 2 and height - 2 from wrapping on a tiny button.
    if (double_border && rect.width > 2 && rect.height > 2)
        panels::frame_rect(canvas, {rect.x + 1, rect.y + 1, rect.width - 2, rect.height - 2}, 0);
    // The subtraction below is done signed, so a label wider than its button stays centred and
    // overhangs both sides equally.
    const std::int64_t w = text_width(label, 3);
    const auto x =
        static_cast<std::int32_t>(rect.x + (static_cast<std::int64_t>(rect.width) - w) / 2);
    put(canvas, label, x, rect.y + (static_cast<std::int32_t>(rect.height) - 8) / 2, text);
}

void draw_text_box(PanelCanvas& canvas, PanelRect rect, std::string_view text) {
    fill_rect(canvas, rect, 15);
    panels::frame_rect(canvas, rect, 0);
    std::vector<std::string> lines = wrap_chars(text, 38);
    // Only the last lines that fit are kept, so the end of the text, where the caret stands, stays
    // in sight. A box 40 high keeps 32 / 9 = 3 lines and one 114 high keeps 11.
    const std::size_t keep = rect.height < 8 ? 0 : (rect.height - 8) / 9;
    if (lines.size() > keep)
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(keep));
    const assets::PanelAssets none;
    for (std::size_t k = 0; k < lines.size(); ++k)
        panels::put_text(none, canvas, codes(lines[k]), rect.x + 4,
                         static_cast<std::int32_t>(rect.y + 4 + 9 * k), 0);
    const std::int64_t below = rect.y + 4 + 9 * static_cast<std::int64_t>(lines.size());
    // A row of spaces in the box's own fill colour follows the text when one more row fits above
    // the frame. In a box 40 high that holds after two lines (22 + 9 = 31, under 39) but not after
    // three (31 + 9 = 40).
    if (below + 9 < std::int64_t{rect.y} + rect.height - 1)
        panels::put_text(none, canvas, std::string(38, ' '), rect.x + 4,
                         static_cast<std::int32_t>(below), 15);
    if (lines.empty()) return;
    // The caret is a column 8 pixels high just after the last line. It is clipped pixel by pixel,
    // because a long line can carry it past the canvas.
    const std::int64_t cx = rect.x + 4 + text_width(lines.back(), 6);
    const std::int64_t cy = rect.y + 4 + 9 * (static_cast<std::int64_t>(lines.size()) - 1);
    for (std::int64_t i = 0; i < 8; ++i)
        if (canvas.contains(cx, cy + i))
            canvas.pixels[static_cast<std::size_t>(cy + i) * canvas.width +
                          static_cast<std::size_t>(cx)] = 0;
}

void draw_wrapped_text(PanelCanvas& canvas, std::string_view text, std::int32_t y,
                       std::size_t max_lines, std::uint8_t colour) {
    const std::vector<std::string> lines = wrap_to_width(text, 312, page_font());
    for (std::size_t i = 0; i < lines.size() && i < max_lines; ++i)
        put(canvas, lines[i], 4, static_cast<std::int32_t>(y + 9 * i), colour);
}

void draw_line_record(PanelCanvas& canvas, const PageTextLine& line, std::int32_t y) {
    const auto x = static_cast<std::int32_t>(line.x);
    const std::size_t nl = line.text.find('\n');
    if (nl == std::string::npos) {
        put(canvas, line.text, x, y, line.colour);
        return;
    }
    // A line break splits the record into two columns. After a head that ends in a colon the
    // second part starts at x 96; after any other head, an empty one included, a mark with code
    // 0x1f stands at 96 and the text moves to 106.
    const std::string_view head = std::string_view(line.text).substr(0, nl);
    const std::string_view tail = std::string_view(line.text).substr(nl + 1);
    put(canvas, head, x, y, line.colour);
    if (!head.empty() && head.ends_with(':')) {
        put(canvas, tail, 96, y, line.colour);
    } else {
        put_text_line(canvas, std::string(1, '\x1f'), 96, y, line.colour);
        put(canvas, tail, 106, y, line.colour);
    }
}

void draw_scrolled_lines(PanelCanvas& canvas, std::span<const PageTextLine> lines, std::int32_t y,
                         std::size_t visible, std::uint64_t scroll) {
    const std::size_t n = lines.size();
    std::size_t first = 0, count = n;
    if (n > visible) {
        first = static_cast<std::size_t>(std::min<std::uint64_t>(scroll, n - visible + 1));
        std::size_t v = visible;
        if (first > 0) {
            put(canvas, "^ more above: wheel or PgUp", 4, y, 8);
            y += 9;
            v = v > 0 ? v - 1 : 0;
        }
        count = std::min(v, n - first);
        // The lower note replaces the last row. With 30 lines, 20 visible and scroll 5, the upper
        // note leaves 19 rows, 5 + 19 = 24 is under 30, and so 18 lines (5 to 22) are drawn with
        // the note below them.
        if (first + v < n) {
            count = v > 0 ? v - 1 : 0;
            put(canvas, "v more below: wheel or PgDn", 4,
                static_cast<std::int32_t>(y + 9 * (static_cast<std::int64_t>(v) - 1)), 8);
        }
    }
    for (std::size_t i = 0; i < count; ++i)
        draw_line_record(canvas, lines[first + i], static_cast<std::int32_t>(y + 9 * i));
}

std::array<PageTextLine, 3> send_instructions(std::string_view first, std::string_view second,
                                              std::string_view third) {
    return {PageTextLine{std::string(first), 4, 0}, PageTextLine{std::string(second), 4, 0},
            PageTextLine{std::string(third), 4, 0}};
}

void panel_draw(const assets::PanelAssets& assets, const ks1::scene::Scene& scene,
                const panels::GameView& view, const PanelContent& content, PanelCanvas& canvas) {
    using K = ks1::scene::ScreenKind;
    const std::uint8_t tab = view.page.tab;
    auto& reg = canvas.text.palette;
    reg = engine::pal::kDefaultRegisters;
    // In these kinds of screen the frame's own palette is meaningful. The map takes all of it,
    // because its tiles are drawn in sheet colours, and then resets the four entries the page uses
    // for its text, background and strip. Other tabs take only 1 to 5, the numbers that colour the
    // character buttons.
    if (scene.kind == K::Picture || scene.kind == K::Ground || scene.kind == K::Record) {
        if (tab == kTabMap) {
            reg = view.frame.palette;
            reg[0] = 0;
            reg[7] = 0x07;
            reg[8] = 0x10;
            reg[15] = 0x17;
        } else {
            for (std::size_t i = 1; i <= 5; ++i) reg[i] = view.frame.palette[i];
        }
    }
    std::ranges::fill(canvas.pixels, std::uint8_t{7});
    if (canvas.height > 20) fill_rect(canvas, {0, 20, canvas.width, 1}, 0);
    draw_strip(canvas, tab);
    // The order of these tests matters: each range test takes every higher number that reaches it,
    // so the test tabs come before the others and the log comes before the character slots.
    if (tab >= kTabTest) {
        draw_button(canvas, kPrev, "< Prev", 15, 0, false);
        draw_button(canvas, kNext, "Next >", 15, 0, false);
        draw_button(canvas, kPass, "PASS", 10, 0, false);
        draw_button(canvas, kFail, "FAIL", 12, 15, false);
        draw_scrolled_lines(canvas, content.lines, 50, content.visible, view.page.scroll);
    } else if (tab == kTabLog) {
        draw_log(canvas, scene, view);
    } else if (tab >= kTabCharacters) {
        const auto names = party_names(scene.party);
        const auto rects = slot_button_rects(scene.party, page_font());
        // The slot shown gets the double border. Slots without a name get no button, but names and
        // rects keep the same index, so the colour s + 1 stays with its slot.
        const std::size_t shown = std::min<std::size_t>(tab - kTabCharacters, 4);
        for (std::size_t s = 0; s < names.size(); ++s)
            if (!names[s].empty())
                draw_button(canvas, rects[s], names[s], static_cast<std::uint8_t>(s + 1), 15,
                            s == shown);
        draw_scrolled_lines(canvas, content.lines, 50, content.visible, view.page.scroll);
    } else if (tab == kTabHelp) {
        draw_scrolled_lines(canvas, content.lines, 26, content.visible, view.page.scroll);
    } else if (tab == kTabJournal) {
        draw_text_box(canvas, {4, 26, 312, 40}, view.page.note_text);
        draw_button(canvas, kAddNote, "Add note", 15, 0, false);
        draw_scrolled_lines(canvas, content.lines, 94, content.visible, view.page.scroll);
        draw_wrapped_text(canvas, view.page.status, 226, 2, 0);
    } else if (tab == kTabMap) {
        draw_map(canvas, assets, scene);
    } else {
        draw_bug(canvas, view);
    }
}

window::UiCommands panel_pointer(const ks1::scene::Scene& scene, const panels::GameView& view,
                                 std::size_t sheet_count, const window::PointerEvent& event,
                                 std::int32_t x, std::int32_t y) {
    const auto page = [](std::uint8_t command, std::uint8_t argument = 0, std::int32_t value = 0) {
        return window::UiCommands{ui::PageCommand{command, argument, value}};
    };
    const std::uint8_t tab = view.page.tab;
    if (event.kind == PointerKind::Key) {
        switch (event.key) {
            case 8:
                return page(5);
            case 9: {
                // The step starts from the strip entry that is lit, since a character slot or test
                // sheet number need not be in the strip itself; the remainder wraps the last tab
                // round to the first.
                const std::size_t at = strip_position(highlighted(tab));
                return page(2, kStrip[(at + 1) % kStrip.size()]);
            }
            case 13:
                return page(6);
            case 27:
                return page(1);
            case 0x148:
                return page(7, 0, -1);
            case 0x149:
                return page(7, 0, -10);
            case 0x150:
                return page(7, 0, 1);
            case 0x151:
                return page(7, 0, 10);
            default:
                if (event.key >= 32 && event.key <= 255) return page(4, 0, event.key);
                return {};
        }
    }
    if (event.kind == PointerKind::Wheel) {
        // Widened before the sign is turned, because the negative of the smallest 32-bit number
        // does not fit in 32 bits; that one case is then cut to INT32_MAX.
        const std::int64_t v = -std::int64_t{event.amount};
        return page(7, 0, static_cast<std::int32_t>(std::min<std::int64_t>(v, INT32_MAX)));
    }
    // Buttons act on the release of the left button, so presses, moves and other buttons give no
    // command.
    if (event.kind != PointerKind::Up || event.button != window::PointerButton::Left) return {};
    const auto rects = tab_strip_rects();
    // The strip is tested first and on every tab, so it works whatever the page below it shows.
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (in_rect(x, y, rects[i])) return page(2, kStrip[i]);
    if (tab >= kTabCharacters && tab <= 15 && tab != kTabLog) {
        if (const auto slot = slot_at_point(scene.party, x, y, page_font()))
            return page(2, static_cast<std::uint8_t>(*slot + kTabCharacters));
        return {};
    }
    if (tab == kTabJournal) return inside(x, y, 4, 91, 72, 87) ? page(6) : window::UiCommands{};
    if (tab == kTabBug) {
        const std::int32_t o = error_line_offset();
        // These bounds repeat the rectangles of draw_bug: Save report is 120 x 16 at (4, o + 170),
        // so it ends at x 123 and y o + 185, and the three kinds below follow the same pattern.
        if (inside(x, y, 4, 123, o + 170, o + 185)) return page(6);
        if (y >= o + 28 && y <= o + 43) {
            if (x >= 4 && x <= 51) return page(3, 0);
            if (x >= 56 && x <= 175) return page(3, 1);
            if (x >= 180 && x <= 275) return page(3, 2);
        }
        return {};
    }
    if (tab >= kTabTest) {
        if (y >= 28 && y <= 43) {
            // Command 3 carries a choice whose meaning depends on the tab: here 0 is PASS and 1 is
            // FAIL, while on the report tab the same argument is the kind of report.
            if (x >= 184 && x <= 225) return page(3, 0);
            if (x >= 229 && x <= 270) return page(3, 1);
        }
        const bool prev = inside(x, y, 4, 45, 28, 43), next = inside(x, y, 49, 90, 28, 43);
        if (prev || next) {
            const std::size_t j = sheet_count, i = tab - kTabTest;
            // Adding j before taking 1 away keeps the unsigned number from wrapping: with 5
            // sheets, Prev on sheet 0 gives 4 and Next on sheet 4 gives 0. With no sheets the
            // result stays 0, which also avoids a remainder by zero.
            const std::size_t k = j == 0 ? 0 : prev ? (i + j - 1) % j : (i + 1) % j;
            // Tab numbers are held in 8 bits, so the sum is capped at 255 before the cast instead
            // of wrapping to a low tab.
            return page(2, static_cast<std::uint8_t>(std::min<std::size_t>(kTabTest + k, 255)));
        }
    }
    return {};
}

void OvrelView::draw(const ks1::scene::Scene& scene, const panels::GameView& view,
                     PanelCanvas& canvas) const {
    const auto& sheets = tests::atom_sheets();
    // The tab's state has to be worked out first, because tab_lines builds its lines from it; the
    // lines are made anew on each draw and kept nowhere. assets_ must be set before this is
    // called.
    const TabState state = view_tab_state(view, view.journal.get(), sheets);
    const GameData data{assets_->ground_image, assets_->items};
    const TabLines lines = tab_lines(scene, state, data, page_font());
    panel_draw(*assets_, scene, view,
               {lines.lines, static_cast<std::size_t>(lines.shown), sheets.size()}, canvas);
}

window::UiCommands OvrelView::pointer(const ks1::scene::Scene& scene, panels::GameView& view,
                                      const window::PointerEvent& event, std::int32_t x,
                                      std::int32_t y) {
    return panel_pointer(scene, view, tests::atom_sheets().size(), event, x, y);
}

}  // namespace app::ovrel
