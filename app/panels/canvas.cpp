#include "app/panels/canvas.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/panels/assets.h"
#include "app/panels/byte_lanes.h"
#include "engine/core/utf8.h"
#include "engine/present/fb.h"
#include "engine/present/prim.h"
#include "engine/present/text.h"

namespace app::panels {

namespace {

using engine::fb::Framebuffer;
using engine::textlog::TextRun;

constexpr std::int32_t kCellWidth = 6;
constexpr std::int32_t kCellHeight = 8;
constexpr std::size_t kMaxClippedBytes = 1024;
constexpr int kMaxNest = 8;
constexpr int kMaxBoundSteps = 4096;

// The 4-bit colour of pixel (x, row) of page 0: bit n from plane n.
std::uint8_t scratch_pixel(const Framebuffer& screen, std::int64_t x, std::int64_t row) {
    if (x < 0 || row < 0 || x >= engine::fb::kWidth || row >= engine::fb::kHeight) return 0;
    const std::uint32_t at = engine::fb::address(0, row, x);
    const auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
    std::uint8_t v = 0;
    for (std::size_t plane = 0; plane < 4; ++plane)
        if (screen.planes[plane * engine::fb::kPlaneBytes + at] & bit) v |= 1 << plane;
    return v;
}

// The rows a drawing can reach from origin row 0, for clearing the scratch after it; false
// when a nest is too deep or too wide to tell (`budget` primitives at the most).
bool row_bounds(const engine::ly::Drawings& drawings, std::size_t index, std::int64_t row,
                int depth, std::int64_t& low, std::int64_t& high, int& budget) {
    if (index >= drawings.size()) return true;
    if (depth > kMaxNest) return false;
    for (const engine::ly::Primitive& p : drawings[index]) {
        if (p.op == 0) break;
        if (--budget < 0) return false;
        if (p.op == 6) {
            if (!row_bounds(drawings, p.arg, row + p.row1, depth + 1, low, high, budget))
                return false;
        } else if (p.op >= 1 && p.op <= 4) {
            low = std::min({low, row + p.row1, row + p.row2});
            high = std::max({high, row + p.row1, row + p.row2});
        }
    }
    return true;
}

// Whether two drawings hold the same primitives, compared as bytes.
// A glyph's drawing is a few primitives, compared here a word at a time (a call of memcmp
// costs more than that); long ones go to memcmp.
bool same_drawing(const engine::ly::Drawing& a, const engine::ly::Drawing& b) {
    static_assert(std::has_unique_object_representations_v<engine::ly::Primitive>);
    if (a.size() != b.size()) return false;
    const std::size_t bytes = a.size() * sizeof(engine::ly::Primitive);
    const auto* p = reinterpret_cast<const unsigned char*>(a.data());
    const auto* q = reinterpret_cast<const unsigned char*>(b.data());
    if (bytes > 64) return std::memcmp(p, q, bytes) == 0;
    const auto word_at = [](const unsigned char* at) {
        std::uint64_t w = 0;
        std::memcpy(&w, at, 8);
        return w;
    };
    if (bytes < 8) {
        for (std::size_t i = 0; i < bytes; ++i)
            if (p[i] != q[i]) return false;
        return true;
    }
    // Whole words, the last one ending at the last byte (it may overlap the one before).
    for (std::size_t i = 0; i + 8 < bytes; i += 8)
        if (word_at(p + i) != word_at(q + i)) return false;
    return word_at(p + bytes - 8) == word_at(q + bytes - 8);
}

// The pixels a glyph leaves in the top-left 16 x 8 of the scratch: all that text reads of it
// (fixed cells are 6 wide, fitted advances at most 16, both 8 high).
constexpr std::int32_t kGlyphCellWidth = 16;
using GlyphCell = std::array<std::uint8_t, kGlyphCellWidth * kCellHeight>;

// The calling thread's scratch screen, all zero between glyphs, and the cells of the glyphs
// drawn on it. A glyph's cell depends only on its drawing and the pen, the scratch being clear
// before it, so a drawing that draws no other drawing (op 6) is drawn once per pen and its
// cell kept beside a copy of its primitives; a font with other primitives at that code draws
// it anew.
class Scratch {
public:
    const GlyphCell& cell(const engine::ly::Drawings& font, std::uint8_t code,
                          std::uint8_t colour) {
        Kept& kept = kept_[code][colour & 0x0F];
        const bool present = code < font.size();
        const bool same = kept.valid && kept.colour == colour && kept.present == present &&
                          (!present || same_drawing(kept.drawing, font[code]));
        if (same) return kept.cell;
        return drawn_cell(kept, font, code, colour, present);
    }

    // Whether a cell is one the scratch keeps (not the cell of a nesting glyph, which the next
    // glyph overwrites).
    bool keeps(const GlyphCell& cell) const { return &cell != &last_; }

private:
    struct Kept;

    // The cell of a glyph not kept yet (or kept from other primitives), drawn on the scratch;
    // out of line, so that the lookup of a kept cell stays small enough to be inlined.
    [[gnu::noinline]] const GlyphCell& drawn_cell(Kept& kept, const engine::ly::Drawings& font,
                                                  std::uint8_t code, std::uint8_t colour,
                                                  bool present) {
        draw(font, code, colour);
        GlyphCell out{};
        for (std::int32_t r = 0; r < kCellHeight; ++r)
            for (std::int32_t k = 0; k < kGlyphCellWidth; ++k)
                out[static_cast<std::size_t>(r * kGlyphCellWidth + k)] =
                    scratch_pixel(screen_, k, r);
        clear();
        const bool nests =
            present && std::ranges::any_of(font[code], [](const auto& p) { return p.op == 6; });
        if (nests) {
            kept.valid = false;
            last_ = out;
            return last_;
        }
        kept.valid = true;
        kept.colour = colour;
        kept.present = present;
        kept.drawing = present ? font[code] : engine::ly::Drawing{};
        kept.cell = out;
        return kept.cell;
    }

    // Draws glyph `code` at (0, 0) in the pen colour; the scratch is cleared by `clear`.
    void draw(const engine::ly::Drawings& font, std::uint8_t code, std::uint8_t colour) {
        engine::ly::DrawStyle pen;
        pen.colour = colour;
        pen.mode = engine::prim::kReplace;
        engine::textlog::draw_glyph(screen_, 0, 0, font, code, 0, 0, pen);
        low_ = 0;
        high_ = engine::fb::kHeight - 1;
        std::int64_t low = std::numeric_limits<std::int64_t>::max();
        std::int64_t high = std::numeric_limits<std::int64_t>::min();
        int budget = kMaxBoundSteps;
        if (row_bounds(font, code, 0, 0, low, high, budget)) {
            low_ = std::max<std::int64_t>(low, 0);
            high_ = std::min<std::int64_t>(high, engine::fb::kHeight - 1);
        }
    }

    // Zeroes the rows the last glyph could reach (clip mode 0 keeps drawing on page 0).
    void clear() {
        if (low_ > high_) return;
        const std::size_t from = static_cast<std::size_t>(low_) * engine::fb::kRowBytes;
        const std::size_t to = static_cast<std::size_t>(high_ + 1) * engine::fb::kRowBytes;
        for (std::size_t plane = 0; plane < 4; ++plane) {
            auto* base = screen_.planes.data() + plane * engine::fb::kPlaneBytes;
            std::fill(base + from, base + to, std::uint8_t{0});
        }
    }

    struct Kept {
        bool valid = false;
        bool present = false;
        std::uint8_t colour = 0;
        engine::ly::Drawing drawing;
        GlyphCell cell{};
    };

    Framebuffer screen_ = engine::fb::new_screen();
    std::int64_t low_ = 0, high_ = -1;
    // By code and the pen's low four bits (the pen itself is checked).
    std::vector<std::array<Kept, 16>> kept_ = std::vector<std::array<Kept, 16>>(256);
    GlyphCell last_{};
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

// The cells of one line of text in one pen. The font cannot change while a line is drawn, and
// a code's kept cell is replaced only by that code's, so a kept cell once looked up serves the
// line's later characters of that code without checking the font again.
class LineCells {
public:
    LineCells(const engine::ly::Drawings& font, std::uint8_t pen)
        : scratch_(scratch()), font_(font), pen_(pen) {}

    const GlyphCell& operator()(std::uint8_t code) {
        const std::uint64_t bit = std::uint64_t{1} << (code & 63);
        if (known_[code >> 6] & bit) return *cells_[code];
        const GlyphCell& cell = scratch_.cell(font_, code, pen_);
        if (scratch_.keeps(cell)) {
            cells_[code] = &cell;
            known_[code >> 6] |= bit;
        }
        return cell;
    }

private:
    Scratch& scratch_;
    const engine::ly::Drawings& font_;
    std::uint8_t pen_;
    std::array<std::uint64_t, 4> known_{};  // the codes whose entry in cells_ is set
    std::array<const GlyphCell*, 256> cells_;
};

// What a row of a fixed cell leaves, as the per-pixel rule does: an inked pixel takes the
// glyph's (0 for black text: `keep` 0, else 0xFF in every element), and its cell code is that
// plus 16 when it equals the old pixel; a pixel without ink keeps the old one as pixel and code.
struct CellRowOut {
    lanes::Vec pixels, codes;
};
CellRowOut fixed_cell_rule(lanes::Vec glyph, lanes::Vec old, lanes::Vec keep) {
    const lanes::Vec blank = lanes::equal(glyph, lanes::Vec{});
    const lanes::Vec ink = glyph & keep;
    const lanes::Vec code = ink | (lanes::equal(ink, old) & 16);
    return {lanes::select(blank, old, ink), lanes::select(blank, old, code)};
}

// The two images of a glyph in both of its records (the drawn and the shown list's), written
// together as each row is worked out: copying a record's images just written would read whole
// blocks over the row stores still in flight, which cannot be forwarded and wait for them.
struct GlyphImages {
    std::uint8_t* before;
    std::uint8_t* after;
    std::uint8_t* shown_before;
    std::uint8_t* shown_after;

    // Eight bytes of each image from `at` (the elements past the row are written again by the
    // next row or lie past the image, as a block holds 64).
    void put(std::size_t at, lanes::Vec old, lanes::Vec codes) const {
        std::memcpy(before + at, &old, 8);
        std::memcpy(after + at, &codes, 8);
        std::memcpy(shown_before + at, &old, 8);
        std::memcpy(shown_after + at, &codes, 8);
    }
};

// One row of a fixed cell lying wholly on the canvas, six pixels at once: `row` the pixels
// under it, `glyph` the glyph's pixels (0 where it has none, its elements from 6 up 0). Writes
// the new pixels and the row's two images by fixed_cell_rule. Whole vectors are read and written
// where they stay before each buffer's end: the canvas's bytes after the cell go back as they
// were, and the images' are written again by the next row (their rows are written in order) or
// lie past the image.
void put_cell_row(std::uint8_t* row, std::uint8_t* before, std::uint8_t* after, lanes::Vec glyph,
                  lanes::Vec keep, const std::uint8_t* row_end, const std::uint8_t* before_end,
                  const std::uint8_t* after_end) {
    const lanes::Vec old = lanes::load_within(row, kCellWidth, row_end);
    const CellRowOut out = fixed_cell_rule(glyph, old, keep);
    lanes::store_within(row, out.pixels, kCellWidth, row_end);
    lanes::store_within(before, old, kCellWidth, before_end);
    lanes::store_within(after, out.codes, kCellWidth, after_end);
}

// The rows of a fixed cell whose eight bytes from the cell's column all lie on the canvas (the
// images' rows always do, a block holding 64): put_cell_row's rows without a bound check a row,
// each row's two images written into both records of the glyph (`images`).
void put_cell_rows(std::uint8_t* row, std::size_t stride, const GlyphImages& images,
                   const GlyphCell& cell, lanes::Vec keep) {
    static_assert((kCellHeight - 1) * kCellWidth + 8 <= engine::textlog::blocks::kBytes);
    const lanes::Vec mask = lanes::first(kCellWidth);
    // Unrolled: the images' rows then lie at fixed offsets, and no count is kept.
#pragma GCC unroll 8
    for (std::int32_t r = 0; r < kCellHeight; ++r, row += stride) {
        lanes::Vec glyph, old;
        std::memcpy(&glyph, cell.data() + r * kGlyphCellWidth, 8);
        std::memcpy(&old, row, 8);
        const CellRowOut out = fixed_cell_rule(glyph & mask, old, keep);
        lanes::store_first(row, out.pixels, kCellWidth);
        images.put(static_cast<std::size_t>(r * kCellWidth), old, out.codes);
    }
}

// n pixels (at most 8) of a glyph's cell from `offset`, the eight bytes there lying in the
// cell (a row of 16 from column 0 or 8); the elements from n up 0.
lanes::Vec cell_pixels(const GlyphCell& cell, std::size_t offset, std::size_t n) {
    lanes::Vec v;
    std::memcpy(&v, cell.data() + offset, 8);
    return v & lanes::first(n);
}

// The fields a line's glyph records share.
struct GlyphLine {
    std::uint64_t page = 0;
    std::uint8_t height = 0;
    std::uint8_t colour = 0;  // as recorded
};

GlyphLine glyph_line(const PanelCanvas& canvas, std::uint8_t height, std::uint8_t colour) {
    return {canvas.text.page, height, recorded_colour(colour)};
}

// An image of n bytes, its block holding whatever it held: the caller writes every byte.
engine::textlog::CellImage image_for_overwrite(std::size_t n) {
    engine::textlog::CellImage image;
    image.resize_for_overwrite(n);
    return image;
}

// A glyph record of the line added to a glyph list, its two images `width` x `height` bytes
// long and left for the caller to write. Built in place from its fields (a record copied from
// a line's template costs several times its own stores), the character stored into the record
// itself: a list built apart and moved in would be read back whole over the byte just stored,
// a load that waits for the store to land.
[[gnu::always_inline]] inline TextRun& start_glyph(std::vector<TextRun>& list,
                                                   const GlyphLine& line, std::uint8_t code,
                                                   std::int64_t x, std::int64_t y,
                                                   std::uint16_t advance, std::uint8_t width) {
    const std::size_t image = std::size_t{width} * line.height;
    TextRun& run = list.emplace_back(
        line.page, x, y, std::uint64_t{0}, std::optional<std::uint8_t>{}, std::uint16_t{width},
        false, false, line.colour, static_cast<std::uint8_t>(advance), line.height,
        engine::textlog::SmallBytes<8>{}, image_for_overwrite(image), image_for_overwrite(image));
    run.text.push_back(code);
    return run;
}

// The end of the storage an image's bytes lie in (its size at the least).
std::uint8_t* storage_end(engine::textlog::CellImage& image) {
    return image.data() + image.capacity();
}

// What a step of a fitted character leaves: an inked pixel takes the colour, its code the
// colour plus 16 where the pixel already had it; one without ink keeps the old as pixel and
// code. The code is the new pixel plus that 16, so no second choice between old and new.
CellRowOut fitted_cell_rule(lanes::Vec glyph, lanes::Vec old, lanes::Vec ink_colour) {
    const lanes::Vec blank = lanes::equal(glyph, lanes::Vec{});
    const lanes::Vec pixels = lanes::select(blank, old, ink_colour);
    const lanes::Vec same = ~blank & lanes::equal(old, ink_colour) & 16;
    return {pixels, static_cast<lanes::Vec>(pixels + same)};
}

#if defined(__SSE2__)
// Eight words of eight bytes, `stride` bytes apart from `in`, transposed into out[0, 8): byte j
// of word r becomes byte r of word j. Bytes, then pairs, then quads of neighbouring words are
// interleaved.
void transpose(const std::uint8_t* in, std::size_t stride, std::uint64_t* out) {
    const auto word = [&](std::size_t r) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + stride * r));
    };
    const __m128i h0 = _mm_unpacklo_epi8(word(0), word(1));
    const __m128i h1 = _mm_unpacklo_epi8(word(2), word(3));
    const __m128i h2 = _mm_unpacklo_epi8(word(4), word(5));
    const __m128i h3 = _mm_unpacklo_epi8(word(6), word(7));
    const __m128i i0 = _mm_unpacklo_epi16(h0, h1), i1 = _mm_unpackhi_epi16(h0, h1);
    const __m128i i2 = _mm_unpacklo_epi16(h2, h3), i3 = _mm_unpackhi_epi16(h2, h3);
    auto* to = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(to + 0, _mm_unpacklo_epi32(i0, i2));
    _mm_storeu_si128(to + 1, _mm_unpackhi_epi32(i0, i2));
    _mm_storeu_si128(to + 2, _mm_unpacklo_epi32(i1, i3));
    _mm_storeu_si128(to + 3, _mm_unpackhi_epi32(i1, i3));
}

// The eight rows of a cell with their columns picked: byte j of row r is the cell's byte at row
// r, column pick[j]. The cell's two halves are transposed into its sixteen columns of eight
// bytes, the picked columns taken and transposed back: a few dozen moves where picking the bytes
// of each row one by one takes eight loads and inserts a row.
std::array<std::uint64_t, kCellHeight> picked_rows(
    const GlyphCell& cell, const std::array<std::uint8_t, kGlyphCellWidth>& pick) {
    static_assert(kCellHeight == 8 && kGlyphCellWidth == 16);
    std::array<std::uint64_t, kGlyphCellWidth> columns;
    transpose(cell.data(), kGlyphCellWidth, columns.data());
    transpose(cell.data() + 8, kGlyphCellWidth, columns.data() + 8);
    std::array<std::uint64_t, 8> picked;
    for (std::size_t j = 0; j < 8; ++j) picked[j] = columns[pick[j]];
    std::array<std::uint64_t, kCellHeight> rows;
    transpose(reinterpret_cast<const std::uint8_t*>(picked.data()), 8, rows.data());
    return rows;
}
#endif

// The rows of a fitted character at most eight columns wide whose every row's eight bytes lie
// in the canvas and the images: one step a row, as put_text_clipped's steps place them. The
// squeezed columns are gathered all eight at once, for all the cell's rows before the first
// (the unused entries of `source_col` are 0 and their lanes masked off).
void place_narrow(const GlyphCell& cell, const std::array<std::size_t, kCellHeight>& source_row,
                  const std::array<std::uint8_t, kGlyphCellWidth>& source_col, bool squeezed,
                  std::size_t rows, std::size_t cols, std::uint8_t* row, std::size_t stride,
                  const GlyphImages& images, lanes::Vec ink_colour) {
    const lanes::Vec mask = lanes::first(cols);
#if defined(__SSE2__)
    std::array<std::uint64_t, kCellHeight> picked;  // read only when squeezed
    if (squeezed) picked = picked_rows(cell, source_col);
#endif
    for (std::size_t r = 0; r < rows; ++r, row += stride) {
        const std::uint8_t* ink = cell.data() + source_row[r];
        lanes::Vec glyph;
        if (!squeezed) {
            std::memcpy(&glyph, ink, 8);
        } else {
#if defined(__SSE2__)
            std::memcpy(&glyph, &picked[source_row[r] / kGlyphCellWidth], 8);
#else
            glyph = lanes::Vec{ink[source_col[0]], ink[source_col[1]], ink[source_col[2]],
                               ink[source_col[3]], ink[source_col[4]], ink[source_col[5]],
                               ink[source_col[6]], ink[source_col[7]]};
#endif
        }
        lanes::Vec old;
        std::memcpy(&old, row, 8);
        const CellRowOut out = fitted_cell_rule(glyph & mask, old, ink_colour);
        lanes::store_first(row, out.pixels, cols);
        images.put(r * cols, old, out.codes);
    }
}

// The advance of a character in fitted text: the width table's byte, 6 when it is 0 or
// missing, at most 16.
std::int64_t clipped_advance(const assets::PanelAssets& assets, std::uint8_t code) {
    const std::uint8_t w = assets.image_byte(assets::kFontWidths + code);
    return w == 0 ? kCellWidth : std::min<std::int64_t>(w, 16);
}

std::int16_t image_word(const assets::PanelAssets& assets, std::size_t at) {
    return static_cast<std::int16_t>(assets.image_byte(at) | assets.image_byte(at + 1) << 8);
}

}  // namespace

// Out of line, so that make_room's check is inlined where text is drawn.
void grow_room(std::vector<engine::textlog::TextRun>& runs, std::size_t n) {
    runs.reserve(std::max({runs.size() + n, 2 * runs.capacity(), std::size_t{128}}));
}

PanelCanvas new_canvas(std::uint32_t width, std::uint32_t height) {
    PanelCanvas canvas;
    canvas.width = std::min(width, kMaxSide);
    canvas.height = std::min(height, kMaxSide);
    canvas.pixels.assign(std::size_t{canvas.width} * canvas.height, 0);
    return canvas;
}

// Flattened, as put_text_clipped and formation_picture are: the record, byte-list and vector
// calls of each glyph are inlined into the loop (the drawing of a new glyph cell stays out of
// line).
[[gnu::flatten]] void put_text(const assets::PanelAssets& assets, PanelCanvas& canvas,
                               engine::ByteView text, std::int32_t x, std::int32_t y,
                               std::uint8_t colour) {
    const std::uint8_t pen = colour == 0 ? 15 : colour;
    const std::size_t most = canvas.width / kCellWidth + 1;
    make_room(canvas.text.drawn, std::min(text.size(), most));
    make_room(canvas.text.shown, std::min(text.size(), most));
    LineCells cells(assets.font_ly, pen);
    const GlyphLine line = glyph_line(canvas, kCellHeight, colour);
    const lanes::Vec keep = lanes::splat(colour == 0 ? 0 : 0xFF);
    for (std::size_t i = 0; i < text.size() && i < most; ++i) {
        if (x >= std::int64_t{canvas.width}) break;
        const std::uint8_t code = text[i];
        const GlyphCell& cell = cells(code);
        TextRun& run = start_glyph(canvas.text.drawn, line, code, x, y, kCellWidth, kCellWidth);
        TextRun& twin = start_glyph(canvas.text.shown, line, code, x, y, kCellWidth, kCellWidth);
        const bool whole = x >= 0 && y >= 0 && std::int64_t{x} + kCellWidth <= canvas.width &&
                           std::int64_t{y} + kCellHeight <= canvas.height;
        const std::size_t last_row =
            whole ? (static_cast<std::size_t>(y) + kCellHeight - 1) * canvas.width + x : 0;
        const bool fast = whole && last_row + 8 <= canvas.pixels.size();
        if (fast) {
            put_cell_rows(
                canvas.pixels.data() + static_cast<std::size_t>(y) * canvas.width + x, canvas.width,
                {run.before.data(), run.after.data(), twin.before.data(), twin.after.data()}, cell,
                keep);
        } else if (whole) {
            const std::uint8_t* const end = canvas.pixels.data() + canvas.pixels.size();
            const std::uint8_t* const before_end = storage_end(run.before);
            const std::uint8_t* const after_end = storage_end(run.after);
            for (std::int32_t r = 0; r < kCellHeight; ++r) {
                const std::size_t at = (static_cast<std::size_t>(y) + r) * canvas.width + x;
                const auto i = static_cast<std::size_t>(r * kCellWidth);
                put_cell_row(canvas.pixels.data() + at, run.before.data() + i, run.after.data() + i,
                             cell_pixels(cell, std::size_t(r * kGlyphCellWidth), kCellWidth), keep,
                             end, before_end, after_end);
            }
        }
        for (std::int32_t r = 0; !whole && r < kCellHeight; ++r) {
            const std::int64_t py = std::int64_t{y} + r;
            const bool row_inside = py >= 0 && py < std::int64_t{canvas.height};
            std::uint8_t* row =
                row_inside ? canvas.pixels.data() + static_cast<std::size_t>(py) * canvas.width
                           : nullptr;
            for (std::int32_t k = 0; k < kCellWidth; ++k) {
                const std::int64_t px = std::int64_t{x} + k;
                const bool inside = row_inside && px >= 0 && px < std::int64_t{canvas.width};
                const std::uint8_t old = inside ? row[px] : 0;
                const std::uint8_t v = cell[static_cast<std::size_t>(r * kGlyphCellWidth + k)];
                std::uint8_t code_after = old;
                if (v != 0) {
                    const std::uint8_t ink = colour == 0 ? 0 : v;
                    code_after = ink == old ? static_cast<std::uint8_t>(ink + 16) : ink;
                    if (inside) row[px] = ink;
                }
                const auto i = static_cast<std::size_t>(r * kCellWidth + k);
                run.before[i] = old;
                run.after[i] = code_after;
            }
        }
        if (!fast) {
            twin.before = run.before;
            twin.after = run.after;
        }
        x = x > std::numeric_limits<std::int32_t>::max() - kCellWidth
                ? std::numeric_limits<std::int32_t>::max()
                : x + kCellWidth;
    }
}

[[gnu::flatten]] void put_text_clipped(const assets::PanelAssets& assets, PanelCanvas& canvas,
                                       engine::ByteView text, PanelRect rect, std::uint8_t colour) {
    const std::int64_t left = std::max<std::int64_t>(rect.x, 0);
    const std::int64_t right =
        std::min<std::int64_t>(canvas.width, std::int64_t{rect.x} + rect.width);
    const std::int64_t top = std::max<std::int64_t>(rect.y, 0);
    const std::int64_t bottom =
        std::min<std::int64_t>(canvas.height, std::int64_t{rect.y} + rect.height);
    if (right <= left || bottom <= top) return;
    const std::int64_t rows = std::min<std::int64_t>(bottom - top, kCellHeight);

    // The characters drawn: at most kMaxClippedBytes, the last three of them dots when more
    // than width / 3 are given (text that is not cut is read where it lies).
    std::array<std::uint8_t, kMaxClippedBytes> chars;
    std::size_t count = std::min(text.size(), kMaxClippedBytes);
    const std::int64_t avail = right - left;
    const auto maxc = static_cast<std::size_t>(avail / 3);
    std::span<const std::uint8_t> bytes = text.first(count);
    if (count > maxc) {
        count = maxc > 3 ? maxc - 3 : 0;
        std::copy_n(text.begin(), count, chars.begin());
        const std::size_t dots = std::min<std::size_t>(maxc, 3);
        std::fill_n(chars.begin() + static_cast<std::ptrdiff_t>(count), dots, '.');
        count += dots;
        bytes = std::span<const std::uint8_t>(chars.data(), count);
    }
    std::int64_t total = 0;
    for (const std::uint8_t c : bytes) total += clipped_advance(assets, c);
    if (total == 0) return;
    const std::int64_t span = std::min(avail, total);

    // The cell row each drawn row samples (rows are at most the cell's 8).
    static constexpr std::array<std::size_t, kCellHeight> kWholeRows = [] {
        std::array<std::size_t, kCellHeight> out{};
        for (std::size_t r = 0; r < out.size(); ++r) out[r] = r * kGlyphCellWidth;
        return out;
    }();
    std::array<std::size_t, kCellHeight> source_row = kWholeRows;
    for (std::int64_t r = 0; rows != kCellHeight && r < rows; ++r)
        source_row[static_cast<std::size_t>(r)] =
            static_cast<std::size_t>(kCellHeight * r / rows * kGlyphCellWidth);
    make_room(canvas.text.drawn, bytes.size());
    make_room(canvas.text.shown, bytes.size());
    LineCells cells(assets.font_ly, 15);
    const GlyphLine line = glyph_line(canvas, static_cast<std::uint8_t>(rows), colour);
    const std::uint8_t* const end = canvas.pixels.data() + canvas.pixels.size();
    // An inked pixel takes the colour, and its code is the colour plus 16 where the pixel
    // already had it.
    const lanes::Vec ink_colour = lanes::splat(colour);
    std::int64_t before = 0;  // the advances of the characters before this one
    std::int64_t first = 0;   // where this character starts: span * before / total
    for (const std::uint8_t c : bytes) {
        const std::int64_t e = clipped_advance(assets, c);
        const std::int64_t at = first;
        before += e;
        // Unsqueezed text (the span is the total) needs no division.
        first = span == total ? before : span * before / total;
        // At most e (the span is at most the total), so at most the cell's 16.
        const std::int64_t cols = first - at;
        if (cols == 0) continue;
        const GlyphCell& cell = cells(c);
        // Squeezed, column k samples cell column k * e / cols, stepped without a division.
        const bool squeezed = cols != e;
        std::array<std::uint8_t, kGlyphCellWidth> source_col{};
        for (std::int64_t k = 0, q = 0, rest = 0; squeezed && k < cols; ++k) {
            source_col[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(q);
            for (rest += e; rest >= cols; rest -= cols) ++q;
        }
        TextRun& run =
            start_glyph(canvas.text.drawn, line, c, left + at, top,
                        static_cast<std::uint16_t>(cols), static_cast<std::uint8_t>(cols));
        TextRun& twin =
            start_glyph(canvas.text.shown, line, c, left + at, top,
                        static_cast<std::uint16_t>(cols), static_cast<std::uint8_t>(cols));
        const std::uint8_t* const before_end = storage_end(run.before);
        const std::uint8_t* const after_end = storage_end(run.after);
        // A character at most eight wide whose last row's eight bytes lie before every end (so do
        // all the other rows') is placed a row a step without a check.
        const std::int64_t last_image = (rows - 1) * cols;
        const std::uint8_t* const last_row =
            canvas.pixels.data() + static_cast<std::size_t>(top + rows - 1) * canvas.width +
            static_cast<std::size_t>(left + at);
        if (cols <= 8 && end - last_row >= 8 && before_end - run.before.data() >= last_image + 8 &&
            after_end - run.after.data() >= last_image + 8) {
            place_narrow(
                cell, source_row, source_col, squeezed, static_cast<std::size_t>(rows),
                static_cast<std::size_t>(cols),
                canvas.pixels.data() + static_cast<std::size_t>(top) * canvas.width +
                    static_cast<std::size_t>(left + at),
                canvas.width,
                {run.before.data(), run.after.data(), twin.before.data(), twin.after.data()},
                ink_colour);
            continue;
        }
        // Eight columns at a time, all eight bytes read and written where they stay before each
        // buffer's end (as for fixed cells: the canvas's bytes after the n go back as they were,
        // the images' are written again next or lie past the image).
        std::uint8_t* old_out = run.before.data();
        std::uint8_t* new_out = run.after.data();
        for (std::int64_t r = 0; r < rows; ++r) {
            std::uint8_t* row = canvas.pixels.data() +
                                static_cast<std::size_t>(top + r) * canvas.width +
                                static_cast<std::size_t>(left + at);
            const std::uint8_t* ink = cell.data() + source_row[static_cast<std::size_t>(r)];
            for (std::int64_t k = 0; k < cols; k += 8) {
                const auto n = static_cast<std::size_t>(std::min<std::int64_t>(cols - k, 8));
                lanes::Vec glyph{};
                if (!squeezed) {
                    glyph = cell_pixels(
                        cell, source_row[static_cast<std::size_t>(r)] + static_cast<std::size_t>(k),
                        n);
                } else {
                    for (std::size_t j = 0; j < n; ++j)
                        glyph[j] = ink[source_col[static_cast<std::size_t>(k) + j]];
                }
                const lanes::Vec old = lanes::load_within(row + k, n, end);
                const CellRowOut out = fitted_cell_rule(glyph, old, ink_colour);
                lanes::store_within(row + k, out.pixels, n, end);
                lanes::store_within(old_out, old, n, before_end);
                lanes::store_within(new_out, out.codes, n, after_end);
                old_out += n;
                new_out += n;
            }
        }
        twin.before = run.before;
        twin.after = run.after;
    }
}

std::optional<std::uint8_t> pic_pixel(const engine::bin::Pic& picture, std::int64_t x,
                                      std::int64_t y) {
    const std::int64_t w = std::int64_t{picture.width} * 8;
    if (x < 0 || y < 0 || x >= w || y >= picture.height) return std::nullopt;
    const auto at = static_cast<std::size_t>((y * w + x) / 2);
    if (at >= picture.data.size()) return std::nullopt;
    const std::uint8_t b = picture.data[at];
    return static_cast<std::uint8_t>((x & 1) ? b & 0x0F : b >> 4);
}

void blit_picture(const engine::bin::Pic& picture, PanelCanvas& canvas, PanelRect source,
                  std::int32_t x, std::int32_t y, bool transparent, std::uint8_t key) {
    const std::int64_t row_end =
        std::min<std::int64_t>(canvas.height, std::int64_t{y} + source.height);
    const std::int64_t col_end =
        std::min<std::int64_t>(canvas.width, std::int64_t{x} + source.width);
    const std::int64_t w = std::int64_t{picture.width} * 8;
    const auto nibbles = static_cast<std::int64_t>(picture.data.size()) * 2;
    const std::int64_t shift = std::int64_t{source.x} - x;  // the source column of canvas j
    for (std::int64_t i = std::max<std::int64_t>(y, 0); i < row_end; ++i) {
        const std::int64_t sy = std::int64_t{source.y} + (i - y);
        if (sy < 0 || sy >= picture.height) continue;
        // The columns whose source pixel lies in the picture and its data, as pic_pixel reads.
        const std::int64_t first = std::max<std::int64_t>({x, 0, -shift});
        const std::int64_t last = std::min({col_end, w - shift, nibbles - sy * w - shift});
        if (last <= first) continue;
        std::uint8_t* row = canvas.pixels.data() + static_cast<std::size_t>(i) * canvas.width;
        // Two pixels a byte, the left one high; rows are whole bytes (the width is 8 n).
        const std::uint8_t* source = picture.data.data() + static_cast<std::size_t>(sy * w / 2);
        for (std::int64_t j = first; j < last; ++j) {
            const std::int64_t sx = j + shift;
            const std::uint8_t b = source[static_cast<std::size_t>(sx) / 2];
            const auto v = static_cast<std::uint8_t>((sx & 1) ? b & 0x0F : b >> 4);
            if (transparent && v == key) continue;
            row[j] = v;
        }
    }
}

namespace {

// Row k of the scratch's page 0, its first `cols` pixels (at most 320), eight at a time from
// the planes.
void read_row(const Framebuffer& screen, std::uint32_t k, std::uint8_t* out, std::uint32_t cols) {
    for (std::uint32_t l = 0; l < cols; l += 8) {
        const std::uint64_t word =
            engine::fb::byte_pixels(screen.planes.data(), engine::fb::address(0, k, l));
        if (cols - l >= 8) {
            engine::fb::store_pixels(out + l, word);
            continue;
        }
        std::array<std::uint8_t, 8> eight{};
        engine::fb::store_pixels(eight.data(), word);
        std::copy_n(eight.begin(), cols - l, out + l);
    }
}

// The scratch's page 0 read into a fresh canvas; pixels off page 0's 320 x 200 stay 0.
PanelCanvas read_back(const Framebuffer& screen, std::uint32_t width, std::uint32_t height) {
    PanelCanvas canvas = new_canvas(width, height);
    const std::uint32_t rows = std::min<std::uint32_t>(canvas.height, engine::fb::kHeight);
    const std::uint32_t cols = std::min<std::uint32_t>(canvas.width, engine::fb::kWidth);
    for (std::uint32_t k = 0; k < rows; ++k)
        read_row(screen, k, canvas.pixels.data() + std::size_t{k} * canvas.width, cols);
    return canvas;
}

void compose(Framebuffer& screen, const engine::ly::Drawings& drawings,
             std::span<const FormationElement> elements) {
    engine::ly::DrawStyle pen;
    pen.mode = engine::prim::kReplace;
    for (const FormationElement& e : elements) {
        if (e.drawing > std::numeric_limits<std::uint32_t>::max()) continue;
        engine::textlog::draw_glyph(screen, 0, 0, drawings, static_cast<std::uint32_t>(e.drawing),
                                    e.y, e.x, pen);
    }
}

// The compositions drawn on this thread, each kept with what it was drawn from: its elements,
// the size asked, the number of drawings and a copy of every drawing it reaches (its elements'
// drawings and those they draw through op 6, up to the first op 0). Nothing else goes into
// its pixels, so one whose inputs all compare equal is the kept canvas again, and a drawing
// changed in place draws it anew. A composition reaching very many drawings is not kept.
class Compositions {
public:
    PanelCanvas draw(const engine::ly::Drawings& drawings,
                     std::span<const FormationElement> elements, std::uint32_t width,
                     std::uint32_t height) {
        for (const Kept& k : kept_)
            if (k.width == width && k.height == height && k.count == drawings.size() &&
                std::ranges::equal(k.elements, elements, same_element) &&
                std::ranges::all_of(k.reached, [&](const auto& r) {
                    return same_drawing(drawings[r.first], r.second);
                }))
                return k.canvas;
        Framebuffer screen = engine::fb::new_screen();
        compose(screen, drawings, elements);
        PanelCanvas canvas = read_back(screen, width, height);
        std::vector<std::pair<std::size_t, engine::ly::Drawing>> reached;
        if (!reach(drawings, elements, reached)) return canvas;
        Kept& k = kept_[next_];
        next_ = (next_ + 1) % kept_.size();
        k = Kept{
            width, height, drawings.size(), {elements.begin(), elements.end()}, std::move(reached),
            canvas};
        return canvas;
    }

private:
    static constexpr std::size_t kMostReached = 64;
    static constexpr std::size_t kMostPrimitives = 4096;

    struct Kept {
        std::uint32_t width = 0, height = 0;
        std::size_t count = 0;
        std::vector<FormationElement> elements;
        std::vector<std::pair<std::size_t, engine::ly::Drawing>> reached;
        PanelCanvas canvas;
    };

    static bool same_element(const FormationElement& a, const FormationElement& b) {
        return a.drawing == b.drawing && a.x == b.x && a.y == b.y;
    }

    // The drawings the elements reach, with copies of them; false when there are too many.
    static bool reach(const engine::ly::Drawings& drawings,
                      std::span<const FormationElement> elements,
                      std::vector<std::pair<std::size_t, engine::ly::Drawing>>& reached) {
        std::vector<std::size_t> todo;
        for (const FormationElement& e : elements)
            if (e.drawing < drawings.size()) todo.push_back(static_cast<std::size_t>(e.drawing));
        std::size_t primitives = 0;
        while (!todo.empty()) {
            const std::size_t i = todo.back();
            todo.pop_back();
            if (std::ranges::any_of(reached, [&](const auto& r) { return r.first == i; })) continue;
            primitives += drawings[i].size();
            if (reached.size() == kMostReached || primitives > kMostPrimitives) return false;
            reached.emplace_back(i, drawings[i]);
            for (const engine::ly::Primitive& p : drawings[i]) {
                if (p.op == 0) break;
                if (p.op == 6 && p.arg < drawings.size()) todo.push_back(p.arg);
            }
        }
        return true;
    }

    std::array<Kept, 8> kept_;
    std::size_t next_ = 0;
};

}  // namespace

PanelCanvas draw_ly_picture(const engine::ly::Drawings& drawings,
                            std::span<const FormationElement> elements, std::uint32_t width,
                            std::uint32_t height) {
    thread_local Compositions compositions;
    return compositions.draw(drawings, elements, width, height);
}

namespace {

#if !defined(__SSE2__)
// The plane byte of eight pixels (pixel j in byte j of `eight`): bit `plane` of pixel j as
// bit 7 - j. The multiply moves the low bit of byte j to bit 63 - j, each product term to a
// bit of its own, so the top byte holds the eight bits in pixel order.
std::uint8_t plane_byte(std::uint64_t eight, std::size_t plane) {
    const std::uint64_t low_bits = (eight >> plane) & 0x0101010101010101u;
    return static_cast<std::uint8_t>((low_bits * 0x8040201008040201u) >> 56);
}
#endif

// The plane bytes of a row of `width` pixels (a multiple of 16) at plane address `at` on: each
// eight pixels' plane_byte for each plane. With SSE2, sixteen pixels a step: the eight bytes of
// each half reversed (pixel 7 - i in byte i), a shift moves bit `plane` of every byte to its top
// bit and one mask gathers the sixteen, pixel j of a half landing at bit 7 - j of its byte.
void put_plane_bytes(const std::uint8_t* pixels, std::uint32_t width, std::uint8_t* planes,
                     std::uint32_t at) {
    for (std::uint32_t col = 0; col < width; col += 16, at += 2) {
#if defined(__SSE2__)
        const std::uint64_t low = std::byteswap(lanes::load(pixels + col));
        const std::uint64_t high = std::byteswap(lanes::load(pixels + col + 8));
        const __m128i v = _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
        const auto put = [&](std::size_t plane, int bits) {
            planes[plane * engine::fb::kPlaneBytes + at] = static_cast<std::uint8_t>(bits);
            planes[plane * engine::fb::kPlaneBytes + at + 1] = static_cast<std::uint8_t>(bits >> 8);
        };
        put(0, _mm_movemask_epi8(_mm_slli_epi16(v, 7)));
        put(1, _mm_movemask_epi8(_mm_slli_epi16(v, 6)));
        put(2, _mm_movemask_epi8(_mm_slli_epi16(v, 5)));
        put(3, _mm_movemask_epi8(_mm_slli_epi16(v, 4)));
#else
        for (std::uint32_t half = 0; half < 2; ++half) {
            const std::uint64_t eight = lanes::load(pixels + col + 8 * half);
            for (std::size_t plane = 0; plane < 4; ++plane)
                planes[plane * engine::fb::kPlaneBytes + at + half] = plane_byte(eight, plane);
        }
#endif
    }
}

// The calling thread's screen for the formation box, all zero and without text whenever a box
// starts on it. A box in use clears after itself only the row slots it marked as written (the
// whole screen when a write marked it all), where a fresh screen zeroed all 256 KiB.
class BoxScreen {
public:
    // The screen for one box, made blank again when the box is done.
    class Use {
    public:
        explicit Use(BoxScreen& owner) : screen(owner.screen_), owner_(owner) {
            screen.text.reset();
            screen.palette = engine::pal::kDefaultRegisters;
            owner_.since_ = screen.planes.clock();
        }
        ~Use() { owner_.clear(); }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

        Framebuffer& screen;

    private:
        BoxScreen& owner_;
    };

private:
    void clear() {
        using namespace engine::fb;
        screen_.text.reset();
        std::uint8_t* bytes = screen_.planes.raw();
        if (screen_.planes.whole_mark() > since_) {
            std::fill_n(bytes, kPlanesBytes, std::uint8_t{0});
            return;
        }
        constexpr std::size_t kTail = kPageStride - std::size_t{kHeight} * kRowBytes;
        static_assert(kHeight % 8 == 0);
        for (unsigned page = 0; page < kPages; ++page) {
            const std::uint64_t* marks = screen_.planes.row_marks(page);
            // Most pages are not written at all: told first by one pass without a branch (a
            // mark after since_ makes since_ - mark wrap round, setting its top bit).
            if (!(later_bits(marks, kHeight + 1) >> 63)) continue;
            // Slots 0 to 199 are the shown rows, slot 200 the window's hidden tail. Most are
            // unwritten: a page is looked over eight slots at a time, and the written slots of a
            // group are cleared a run of neighbours at once (their rows lie one after another).
            for (std::size_t group = 0; group < kHeight; group += 8) {
                std::uint64_t latest = marks[group];
                for (std::size_t k = 1; k < 8; ++k) latest = std::max(latest, marks[group + k]);
                if (latest <= since_) continue;
                for (std::size_t slot = group; slot < group + 8;) {
                    if (marks[slot] <= since_) {
                        ++slot;
                        continue;
                    }
                    const std::size_t first = slot;
                    while (slot < group + 8 && marks[slot] > since_) ++slot;
                    const std::size_t from = std::size_t{page} * kPageStride + first * kRowBytes;
                    for (std::size_t plane = 0; plane < 4; ++plane)
                        std::memset(bytes + plane * kPlaneBytes + from, 0,
                                    (slot - first) * kRowBytes);
                }
            }
            if (marks[kHeight] > since_) {
                const std::size_t from = std::size_t{page} * kPageStride + kHeight * kRowBytes;
                for (std::size_t plane = 0; plane < 4; ++plane)
                    std::memset(bytes + plane * kPlaneBytes + from, 0, kTail);
            }
        }
    }

    // The or of since_ - mark over n marks, two at a time with SSE2.
    std::uint64_t later_bits(const std::uint64_t* marks, std::size_t n) const {
        std::uint64_t later = 0;
        std::size_t slot = 0;
#if defined(__SSE2__)
        const __m128i since = _mm_set1_epi64x(static_cast<long long>(since_));
        __m128i a = _mm_setzero_si128(), b = _mm_setzero_si128();
        for (; slot + 4 <= n; slot += 4) {
            const auto* at = reinterpret_cast<const __m128i*>(marks + slot);
            a = _mm_or_si128(a, _mm_sub_epi64(since, _mm_loadu_si128(at)));
            b = _mm_or_si128(b, _mm_sub_epi64(since, _mm_loadu_si128(at + 1)));
        }
        alignas(16) std::array<std::uint64_t, 2> lanes_out{};
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes_out.data()), _mm_or_si128(a, b));
        later = lanes_out[0] | lanes_out[1];
#endif
        for (; slot < n; ++slot) later |= since_ - marks[slot];
        return later;
    }

    Framebuffer screen_ = engine::fb::new_screen();
    std::uint64_t since_ = 0;
};

}  // namespace

[[gnu::flatten]] PanelCanvas formation_picture(const assets::PanelAssets& assets,
                                               engine::ByteView party) {
    constexpr std::uint32_t kWidth = 64, kHeight = 54;
    constexpr std::array<std::pair<std::int32_t, std::int32_t>, 5> kPlaces = {
        {{14, 4}, {2, 18}, {29, 18}, {2, 32}, {29, 32}}};
    auto byte = [&](std::size_t at) -> std::optional<std::uint8_t> {
        return at < party.size() ? std::optional(party[at]) : std::nullopt;
    };
    struct Placed {
        std::uint8_t member;
        std::int32_t x, y;
        std::uint8_t g1, g2;
    };
    std::vector<FormationElement> elements{{9, -256, 0}};
    std::vector<Placed> placed;
    const std::uint8_t bits = byte(0).value_or(0);
    for (std::size_t k = 0; k < 5; ++k) {
        const std::optional<std::uint8_t> m = byte(1 + k);
        if (!m || *m > 4 || !(bits >> *m & 1)) continue;
        const std::size_t record = 258 + 256 * std::size_t{*m};
        if (byte(record + 37).value_or(0) == 0) continue;
        std::int32_t x = kPlaces[k].first, y = kPlaces[k].second;
        const std::size_t at = assets::kMarchingPlaces + 4 * k;
        if (at + 4 <= assets.ground_image.size()) {
            x = image_word(assets, at + 2) - 255;
            y = image_word(assets, at) + 1;
        }
        elements.push_back({10 + std::uint64_t{*m}, x, y});
        placed.push_back(
            {*m, x + 1, y + 1, byte(record + 32).value_or(0), byte(record + 33).value_or(0)});
    }
    PanelCanvas picture = draw_ly_picture(assets.top_ly, elements, kWidth, kHeight);

    // The picture goes onto a blank screen's page 0 sixteen pixels a step (the box is 64
    // wide); the screen holds no text yet, so there is none under it to erase.
    static_assert(kWidth % 16 == 0);
    thread_local BoxScreen box_screen;
    const BoxScreen::Use use(box_screen);
    Framebuffer& screen = use.screen;
    std::uint8_t* planes = screen.planes.raw();
    for (std::uint32_t row = 0; row < kHeight; ++row) {
        const std::uint8_t* pixels = picture.pixels.data() + std::size_t{row} * kWidth;
        put_plane_bytes(pixels, kWidth, planes, engine::fb::address(0, row, 0));
    }
    // The rows written, marked at once: from the first row's bytes to the last's.
    screen.planes.touch(
        engine::fb::address(0, 0, 0),
        engine::fb::address(0, kHeight - 1, 0) + kWidth / 8 - engine::fb::address(0, 0, 0));
    const std::uint64_t picture_written = screen.planes.clock();
    auto glyph = [&](std::uint8_t code, std::int64_t x, std::int64_t y, std::uint8_t colour) {
        engine::ly::DrawStyle pen;
        pen.colour = colour;
        pen.mode = engine::prim::kReplace;
        if (assets.font) {
            const std::int64_t row = y + 2 * (assets.font->lowered[code] ^ 1) - 2;
            engine::text::draw_char(screen, 0, 0, *assets.font, code, row, x, pen, colour, false,
                                    0);
        } else {
            engine::textlog::draw_glyph(screen, 0, 0, assets.font_ly, code,
                                        engine::ly::position(0, y), engine::ly::position(0, x),
                                        pen);
        }
    };
    for (const Placed& p : placed) {
        glyph(p.g1, std::int64_t{p.x} + assets.image_byte(assets::kFormationColumns1 + p.g1), p.y,
              0);
        if (p.g1 != 3 && p.g2 >= 1 && p.g2 <= 79)
            glyph(static_cast<std::uint8_t>(p.g2 + 176),
                  std::int64_t{p.x} + assets.image_byte(assets::kFormationColumns2 + p.g1) +
                      (p.g2 == 1 ? 1 : 0),
                  std::int64_t{p.y} + 1, static_cast<std::uint8_t>(p.member + 1));
    }
    // A row no glyph wrote to still holds the picture's row (its pixels are colour indices,
    // as the planes give them back), so only the rows written since are read back.
    PanelCanvas out = std::move(picture);
    const bool all_written = screen.planes.whole_mark() > picture_written;
    const std::uint64_t* marks = screen.planes.row_marks(0);
    for (std::uint32_t row = 0; row < kHeight; ++row)
        if (all_written || marks[row] > picture_written)
            read_row(screen, row, out.pixels.data() + std::size_t{row} * kWidth, kWidth);
    engine::textlog::PageText text = engine::textlog::page_text(screen, 0);
    out.text.drawn = std::move(text.drawn);
    out.text.shown = std::move(text.shown);
    return out;
}

void fill_rect(PanelCanvas& c, PanelRect r, std::uint8_t colour) {
    const std::int64_t x0 = std::max<std::int64_t>(r.x, 0), y0 = std::max<std::int64_t>(r.y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{r.x} + r.width, c.width);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{r.y} + r.height, c.height);
    if (x1 <= x0) return;
    for (std::int64_t y = y0; y < y1; ++y)
        std::fill_n(c.pixels.data() + static_cast<std::size_t>(y * c.width + x0), x1 - x0, colour);
}

}  // namespace app::panels

namespace app::side_panel {

std::vector<std::string> wrap_words(std::string_view text, std::size_t n) {
    const std::size_t width = std::max<std::size_t>(n, 1);
    // ASCII text that already is one line (at most n characters, words one space apart and none
    // at either end) is its own line: the common case, read without decoding it.
    const auto plain = [](char c) { return c > ' ' && c < 0x7F; };
    const bool one_line = !text.empty() && text.size() <= width && plain(text.front()) &&
                          plain(text.back()) &&
                          std::ranges::all_of(text, [&](char c) { return plain(c) || c == ' '; }) &&
                          text.find("  ") == std::string_view::npos;
    if (one_line) {
        // Made in place (a braced list would copy the line once more).
        std::vector<std::string> lines;
        lines.emplace_back(text);
        return lines;
    }
    const std::u32string chars = engine::utf8::scalars(text);
    std::vector<std::string> lines;
    std::u32string line;
    auto place = [&](std::u32string_view piece) {
        if (line.empty()) {
            line = piece;
        } else if (line.size() + 1 + piece.size() <= width) {
            line.push_back(U' ');
            line.append(piece);
        } else {
            lines.push_back(engine::utf8::encode(line));
            line = piece;
        }
    };
    for (std::size_t i = 0; i < chars.size();) {
        if (engine::utf8::is_white_space(chars[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < chars.size() && !engine::utf8::is_white_space(chars[end])) ++end;
        const std::u32string_view word = std::u32string_view(chars).substr(i, end - i);
        for (std::size_t at = 0; at < word.size(); at += width) place(word.substr(at, width));
        i = end;
    }
    if (!line.empty()) lines.push_back(engine::utf8::encode(line));
    return lines;
}

}  // namespace app::side_panel
