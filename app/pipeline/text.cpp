// The text layer: which recorded characters are redrawn, their erasure from the indexed
// picture and their drawing into the scaled output; the character fold and the contrast
// colour; whitespace squashing of typed texts.

#include "app/pipeline/text.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/pipeline/screen.h"
#include "app/pipeline/text_math.h"

namespace app::text {

namespace {

using namespace math;

// Largest gw x gh cell that render_text_layer draws, equal to 2048 x 2048 pixels. A line with a
// bigger cell, or one whose area overflows, is skipped whole.
constexpr std::uint64_t kMaxLineCellPixels = 4194304;

// What happens to one recorded character. Kept stays in the picture as it is; the other two are
// erased from the indexed picture and drawn again in the output, Replaced from the loaded font and
// Recoloured from the character's own pixels.
enum class Treatment { Kept, Replaced, Recoloured };

// The Classic preset wins over the text colour setting. Callers take the negation as high
// contrast, so erasing and drawing must both ask here or they would disagree about which cells are
// recoloured.
bool original_colours(const Look& look) {
    return look.text_colour == TextColour::Original || look.layout.preset == LayoutPreset::Classic;
}

// w x h without overflow; none when it overflows.
std::optional<std::uint64_t> area(std::uint64_t w, std::uint64_t h) {
    std::uint64_t out = 0;
    if (__builtin_mul_overflow(w, h, &out)) return std::nullopt;
    return out;
}

// A run counts as an icon when its first byte is a code below 32.
bool is_icon(const TextRun& c) {
    return !c.text.empty() && c.text[0] < 32;
}

// The cells of the page that the layer looks at, in recording order, for a picture of
// width x height pixels.
std::vector<const TextRun*> select_cells(const PageText& text, std::uint64_t width,
                                         std::uint64_t height) {
    // Positions are signed because a cell may start left of or above the picture. The clamp keeps
    // a huge unsigned size from turning negative in the comparisons below.
    const auto pw = static_cast<std::int64_t>(std::min<std::uint64_t>(width, INT64_MAX));
    const auto ph = static_cast<std::int64_t>(std::min<std::uint64_t>(height, INT64_MAX));
    // The pointers lead into text.shown, so the list holds only while that page text lives
    // unchanged.
    std::vector<const TextRun*> out;
    for (const TextRun& c : text.shown) {
        if (c.page != text.page) continue;
        if (c.ink_width < 1 || c.width > 256 || c.width < c.ink_width) continue;
        if (c.height < 1 || c.height > 15) continue;
        // Partly visible cells stay in: with width 8, a cell at x = -7 is kept and one at x = -8
        // is dropped.
        if (!(-std::int64_t{c.width} < c.x && c.x < pw)) continue;
        if (!(-std::int64_t{c.height} < c.y && c.y < ph)) continue;
        // The erasing and recolouring loops index before by row and column without a check of
        // their own, so it must hold exactly one byte per cell pixel. The size of after is not
        // checked here.
        if (c.before.size() != std::size_t{c.width} * c.height) continue;
        // Codes 176 to 185 are digits by fold_char. One close to an icon on the same page is left
        // out and so stays as drawn: for an icon at (100, 50) with ink width 12, that means x from
        // 96 to 116 and y from 48 to 60.
        const bool small_digit = !c.text.empty() && c.text[0] >= 176 && c.text[0] <= 185;
        if (small_digit && std::any_of(text.shown.begin(), text.shown.end(), [&](const TextRun& i) {
                return &i != &c && i.page == c.page && is_icon(i) && i.x - 4 <= c.x &&
                       c.x <= i.x + i.ink_width + 4 && i.y - 2 <= c.y && c.y <= i.y + 10;
            }))
            continue;
        const bool space = !c.text.empty() && c.text[0] == ' ';
        // A cell that changed no pixel has nothing to replace. Spaces are exempt, since they may
        // change nothing and still have to reach the line layout.
        if (!space && !c.before.empty() && c.before == c.after) continue;
        out.push_back(&c);
    }
    return out;
}

// The font's glyph comes first; recolouring is the fallback in high contrast for a character the
// font lacks or when no font is loaded. Equal sizes of before and after are required because
// recolour compares them pixel by pixel. A null font is allowed, and Replaced implies a font that
// is not null.
Treatment treatment(const TextRun& c, const LoadedFont* font, bool high_contrast) {
    if (c.text.empty()) return Treatment::Kept;
    const auto ch = fold_char(c.text[0]);
    if (!ch) return Treatment::Kept;
    if (font != nullptr && font->has_glyph(*ch)) return Treatment::Replaced;
    if (high_contrast && c.before.size() == c.after.size()) return Treatment::Recoloured;
    return Treatment::Kept;
}

// Drawing into the rectangle of the output, relative to its top-left corner.
struct Target {
    std::span<std::uint32_t> out;
    const ScreenRect& rect;
    bool high_contrast;
    // Limits in rectangle coordinates, with from and left included, to and right excluded.
    LayerClip clip;

    // Gives null for a pixel outside the rectangle or the clip, so callers may pass any position.
    // The index stays inside out because layer_draws has checked that the rectangle fits the
    // output.
    std::uint32_t* at(std::int64_t px, std::int64_t py) const {
        if (px < 0 || py < 0) return nullptr;
        const auto x = static_cast<std::uint64_t>(px), y = static_cast<std::uint64_t>(py);
        if (x >= rect.w || y >= rect.h) return nullptr;
        if (y < clip.from || y >= clip.to || x < clip.left || x >= clip.right) return nullptr;
        return &out[(rect.y + y) * rect.width + rect.x + x];
    }
    // Sets a pixel to the colour, or in high contrast to the contrast colour of what it shows.
    void set(std::int64_t px, std::int64_t py, std::uint32_t colour, bool soft) const {
        if (std::uint32_t* p = at(px, py)) *p = high_contrast ? contrast_colour(*p, soft) : colour;
    }
    // Like set, but with coverage a from 0 to 255. In high contrast the colour comes from the
    // pixel as it is now, before blending, so covering a pixel twice gives a different result from
    // covering it once.
    void cover(std::int64_t px, std::int64_t py, std::uint32_t colour, bool soft,
               std::uint32_t a) const {
        std::uint32_t* p = at(px, py);
        if (p == nullptr) return;
        const std::uint32_t c = high_contrast ? contrast_colour(*p, soft) : colour;
        *p = a == 255 ? c : blend(c, *p, a);
    }
};

// Where one replaced character goes, in output pixels relative to the rectangle: its left edge,
// top, cell size, and whether a box edge is drawn on either side.
struct CellPlace {
    std::int64_t cx = 0;
    std::int64_t top = 0;  // T
    std::uint64_t gw = 0, gh = 0;
    bool box_left = false, box_right = false;
};

void draw_replaced(const Target& target, const TextRun& c, const CellPlace& p,
                   const LoadedFont& font, const Look& look, const engine::fb::ColourTable& colours,
                   std::int64_t ix, std::int64_t iy) {
    const bool soft = (c.colour & 0x80) != 0;
    const std::uint32_t colour = colours[c.colour & 15];
    const auto gw = static_cast<std::int64_t>(p.gw), gh = static_cast<std::int64_t>(p.gh);
    // Bit 0x40 draws a box. Its horizontal lines lie just outside the cell, at top - 1 and top +
    // gh, while the side edges lie on the cell's first and last columns.
    if (c.colour & 0x40) {
        for (std::int64_t col = p.cx; col < p.cx + gw; ++col) {
            target.set(col, p.top - 1, colour, soft);
            target.set(col, p.top + gh, colour, soft);
        }
        // The edges between the two rows: a pixel written twice would flip back in high
        // contrast, where each write takes the contrast of what it covers.
        for (std::int64_t row = p.top; row < p.top + gh; ++row) {
            if (p.box_left) target.set(p.cx, row, colour, soft);
            // In a cell one pixel wide both edges are the same column, which must be written just
            // once.
            if (p.box_right && (gw > 1 || !p.box_left))
                target.set(p.cx + gw - 1, row, colour, soft);
        }
    }
    // Bit 0x20 underlines. The line is a twelfth of the cell height, at least one pixel, and grows
    // upwards from the cell's bottom row: a height of 30 gives 2 rows.
    if (c.colour & 0x20) {
        const std::int64_t thick = std::max<std::int64_t>(gh / 12, 1);
        std::int64_t from = std::max<std::int64_t>(p.cx, 0);
        std::int64_t to = std::min(p.cx + gw, static_cast<std::int64_t>(target.rect.w));
        // Underline pixels on a drawn box edge are already written.
        if ((c.colour & 0x40) && p.box_left) from = std::max(from, p.cx + 1);
        if ((c.colour & 0x40) && p.box_right) to = std::min(to, p.cx + gw - 1);
        for (std::int64_t j = 0; j < thick; ++j)
            for (std::int64_t col = from; col < to; ++col)
                target.set(col, p.top + gh - 1 - j, colour, soft);
    }
    // Dereferenced unchecked: this runs just for Replaced cells, for which treatment has already
    // found that the code folds to a character.
    const char32_t ch = *fold_char(c.text[0]);
    // Bold is requested from the glyph cache only when the face is not bold itself, so it is not
    // thickened twice.
    const GlyphRef glyph = cached_glyph(font, p.gw, p.gh, ch, look.bold && !font.bold());
    const auto pad = static_cast<std::int64_t>(glyph->pad);
    // Draws the glyph once, moved by (dx, dy). Span columns count from the padded left edge, so
    // subtracting pad lets a glyph reach left of its cell.
    auto pass = [&](std::int64_t dx, std::int64_t dy, std::uint32_t with) {
        for (const GlyphSpan& s : glyph->spans) {
            const std::uint8_t* row =
                glyph->coverage.data() + static_cast<std::uint64_t>(s.row) * glyph->stride;
            for (std::int64_t k = s.start; k < s.end; ++k)
                target.cover(p.cx + dx - pad + k, p.top + dy + s.row, with, soft, row[k]);
        }
    };
    // The shadow goes first so that the character covers it. High contrast leaves it out: cover
    // would ignore its colour, and the character would then take the contrast of the shadow
    // instead of the background.
    if (!target.high_contrast && c.shadow) pass(ix, iy, colours[*c.shadow & 15]);
    pass(0, 0, colour);
}

// The 1990 character's own pixels shown in the contrast colour at the output resolution.
void recolour(const Target& target, const TextRun& c, std::uint64_t sw, std::uint64_t sh) {
    const bool soft = (c.colour & 0x80) != 0;
    const auto w = static_cast<std::int64_t>(target.rect.w);
    const auto h = static_cast<std::int64_t>(target.rect.h);
    const auto ssw = static_cast<std::int64_t>(sw), ssh = static_cast<std::int64_t>(sh);
    for (std::int64_t r = 0; r < c.height; ++r) {
        for (std::int64_t col = 0; col < c.width; ++col) {
            const auto i = static_cast<std::size_t>(r * c.width + col);
            // Only pixels that drawing the character changed belong to it.
            if (c.after[i] == c.before[i]) continue;
            // Shadow pixels are skipped too, unless the shadow has the text's own colour, when the
            // two cannot be told apart.
            if (c.shadow && c.after[i] == *c.shadow && *c.shadow != (c.colour & 15)) continue;
            // A source pixel covers the output from the rounded-up start of its column to that of
            // the next, so neighbours neither overlap nor leave gaps. Scaling 320 to 800 columns,
            // column 0 covers 0 to 2 and column 1 covers 3 to 4. An overlap would flip the
            // contrast of pixels written twice.
            const std::int64_t x0 = std::max<std::int64_t>(ceil_div((c.x + col) * w, ssw), 0);
            const std::int64_t x1 = std::min(ceil_div((c.x + col + 1) * w, ssw), w);
            const std::int64_t y0 = std::max<std::int64_t>(ceil_div((c.y + r) * h, ssh), 0);
            const std::int64_t y1 = std::min(ceil_div((c.y + r + 1) * h, ssh), h);
            // The colour 0 has no effect: recolour runs only in high contrast, where set works out
            // the colour itself.
            for (std::int64_t py = y0; py < y1; ++py)
                for (std::int64_t px = x0; px < x1; ++px) target.set(px, py, 0, soft);
        }
    }
}

}  // namespace

// Maps a recorded character code to the character looked up in the font. Two further ranges hold
// digits, so 0xB3 gives '3' and 0xD7 gives '7'; codes without a mapping, such as 0x5B to 0x60,
// give none.
std::optional<char32_t> fold_char(std::uint8_t code) {
    if ((code >= 0x20 && code <= 0x5A) || (code >= 0x61 && code <= 0x7A)) return char32_t{code};
    if (code == 0xAF) return U'/';
    if (code >= 0xB0 && code <= 0xB9) return U'0' + (code - 0xB0);
    if (code >= 0xD0 && code <= 0xD9) return U'0' + (code - 0xD0);
    return std::nullopt;
}

// Mixes each of the three channels by a / 255, rounded to nearest. With colour 200, old 100 and a
// = 128 the sum is 25600 + 12700 + 127 = 38427, which gives 150. The top byte of the result is
// zero.
std::uint32_t blend(std::uint32_t colour, std::uint32_t old, std::uint32_t a) {
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const std::uint32_t c = (colour >> shift) & 0xFF, o = (old >> shift) & 0xFF;
        out |= ((c * a + o * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

std::uint32_t contrast_colour(std::uint32_t pixel, bool soft) {
    // The sRGB decoding of each byte value, computed once with the same arithmetic.
    static const std::array<double, 256> kLinear = [] {
        std::array<double, 256> out{};
        for (std::size_t v = 0; v < out.size(); ++v) {
            const double u = static_cast<double>(v) / 255.0;
            out[v] = u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4);
        }
        return out;
    }();
    auto linear = [](std::uint32_t v) { return kLinear[v]; };
    // Relative luminance with the 0.05 offset of the WCAG contrast formula already added, so
    // contrast ratios below are plain divisions.
    const double l = 0.2126 * linear((pixel >> 16) & 0xFF) + 0.7152 * linear((pixel >> 8) & 0xFF) +
                     0.0722 * linear(pixel & 0xFF) + 0.05;
    // Picks black when its contrast with the pixel is at least that of white. For 0x808080, l is
    // about 0.266: white reaches about 3.9 and black about 5.3, so black is chosen.
    const bool dark = 1.05 / l <= l / 0.05;
    if (!soft) return dark ? 0x000000 : 0xFFFFFF;
    // Soft text aims for a ratio of 3.2 instead of the maximum: the grey whose luminance is 3.2
    // times lower or higher than the pixel's. On white, 1.05 / 3.2 - 0.05 is about 0.278, which
    // encodes to the grey 0x909090.
    const double t = (dark ? l / 3.2 : l * 3.2) - 0.05;
    const double s = t <= 0.0031308 ? t * 12.92 : 1.055 * std::pow(t, 1.0 / 2.4) - 0.055;
    const double g = std::clamp(std::round(s * 255.0), 0.0, 255.0);
    return static_cast<std::uint32_t>(g) * 0x010101;
}

// Puts back what lay under the characters that render_text_layer will draw anew. It makes the same
// selection and treatment as the drawing; if the two differed, characters would vanish or appear
// twice. A picture of the wrong size or an overflowed text is left untouched.
void erase_replaced_glyphs(std::span<std::uint8_t> picture, std::uint64_t width,
                           std::uint64_t height, const PageText& text, const Look& look) {
    if (area(width, height) != picture.size() || text.overflowed) return;
    const FontRef font = font_menu::load_font(look.font);
    const bool high_contrast = !original_colours(look);
    const auto cells = select_cells(text, width, height);
    const auto pw = static_cast<std::int64_t>(width), ph = static_cast<std::int64_t>(height);
    // Backwards, because a later cell's before may contain an earlier cell's drawing. If B
    // overlaps A, restoring B brings back A's pixels and restoring A then removes them; the other
    // order would leave parts of A behind.
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        const TextRun& c = **it;
        // A cell without text would count as Kept, and nothing is drawn for it later. It is erased
        // exactly when a font is loaded.
        const bool erase = c.text.empty()
                               ? font != nullptr
                               : treatment(c, font.get(), high_contrast) != Treatment::Kept;
        if (!erase) continue;
        for (std::int64_t r = 0; r < c.height; ++r) {
            for (std::int64_t col = 0; col < c.width; ++col) {
                const std::int64_t px = c.x + col, py = c.y + r;
                if (px < 0 || px >= pw || py < 0 || py >= ph) continue;
                const auto i = static_cast<std::size_t>(r * c.width + col);
                std::uint8_t& pixel = picture[static_cast<std::size_t>(py * pw + px)];
                // In a dirty cell, a pixel is restored only if the character changed it and it
                // still shows what the character wrote; anything drawn there since stays. Other
                // cells are restored whole.
                if (c.dirty &&
                    (i >= c.after.size() || c.after[i] == c.before[i] || pixel != c.after[i]))
                    continue;
                pixel = c.before[i];
            }
        }
    }
}

namespace {

// Whether the layer draws anything into an output of `pixels` pixels at all.
bool layer_draws(std::uint64_t pixels, const ScreenRect& rect, std::uint64_t sw, std::uint64_t sh,
                 const PageText& text, const Look& look) {
    const bool high_contrast = !original_colours(look);
    const bool no_face = std::holds_alternative<SavedFont::Original>(look.font.value);
    // With the original face and original colours no character would be replaced or recoloured.
    if (sw == 0 || sh == 0 || text.overflowed || (no_face && !high_contrast)) return false;
    if (rect.w == 0 || rect.h == 0 || pixels > kMaxPixels) return false;
    if (area(rect.width, rect.height) != pixels) return false;
    std::uint64_t right = 0, bottom = 0;
    // The sums are checked for overflow so that a huge offset cannot wrap round and pass as
    // fitting. Target::at relies on these bounds.
    if (__builtin_add_overflow(rect.x, rect.w, &right) || right > rect.width) return false;
    if (__builtin_add_overflow(rect.y, rect.h, &bottom) || bottom > rect.height) return false;
    return true;
}

// The lines the layer draws, laid out for the rectangle.
std::vector<TextLine> layer_lines(const ScreenRect& rect, std::uint64_t sw, std::uint64_t sh,
                                  std::span<const std::uint8_t> source, const PageText& text) {
    std::vector<const TextRun*> cells = select_cells(text, sw, sh);
    // Cells without text take part in erasing only, so they must not reach the layout.
    std::erase_if(cells, [](const TextRun* c) { return c->text.empty(); });
    const float sx = to_float(rect.w) / to_float(sw);
    const float sy = to_float(rect.h) / to_float(sh);
    // Whole output rows per source row, at least 1: a height of 500 for 200 rows gives 2.
    const std::uint64_t iy = std::max<std::uint64_t>(rect.h / sh, 1);
    return layout_lines(cells, sw, sh, source, sx, sy, iy);
}

}  // namespace

// Lists the face and, for each line, its placement and cells, so a caller can compare two layouts
// without drawing; empty when the layer draws nothing. Characters, colours and the look's bold
// setting are not part of it.
std::vector<std::int64_t> text_layer_key(std::uint64_t pixels, const ScreenRect& rect,
                                         std::uint64_t sw, std::uint64_t sh,
                                         std::span<const std::uint8_t> source, const PageText& text,
                                         const Look& look) {
    std::vector<std::int64_t> key;
    if (!layer_draws(pixels, rect, sw, sh, text, look)) return key;
    // The face by its bytes: a font file replaced under the same name draws other glyphs.
    const FontRef font = font_menu::load_font(look.font);
    // The leading 1 or 0 keeps a missing font apart from one whose identity is 0.
    key.insert(key.end(), {font ? 1 : 0, font ? static_cast<std::int64_t>(font->identity()) : 0});
    const std::vector<const TextRun*> cells = select_cells(text, sw, sh);
    for (const TextLine& line : layer_lines(rect, sw, sh, source, text)) {
        // The cell count closes each line's header, so the cell positions that follow cannot be
        // mistaken for the next line.
        key.insert(key.end(), {line.top, line.left, line.right, static_cast<std::int64_t>(line.gw),
                               static_cast<std::int64_t>(line.gh), line.yoff,
                               static_cast<std::int64_t>(line.cells.size())});
        // Cells enter as positions in the selection, not as pointers, so keys made from different
        // copies of a page can be compared. Each one is found, since layer_lines selects from the
        // same text.
        for (const TextRun* c : line.cells)
            key.push_back(std::ranges::find(cells, c) - cells.begin());
    }
    return key;
}

bool same_layer_text(const PageText& a, const PageText& b, std::uint64_t width,
                     std::uint64_t height) {
    if (a.overflowed != b.overflowed || a.palette != b.palette) return false;
    const auto ca = select_cells(a, width, height), cb = select_cells(b, width, height);
    if (ca.size() != cb.size()) return false;
    for (std::size_t i = 0; i < ca.size(); ++i) {
        // The copy takes over the other run's page number, so equal content recorded on different
        // pages counts as the same.
        TextRun other = *cb[i];
        other.page = ca[i]->page;
        if (!(*ca[i] == other)) return false;
    }
    return true;
}

void render_text_layer(std::span<std::uint32_t> output, const ScreenRect& rect, std::uint64_t sw,
                       std::uint64_t sh, std::span<const std::uint8_t> source, const PageText& text,
                       const Look& look, LayerClip clip) {
    if (!layer_draws(output.size(), rect, sw, sh, text, look)) return;
    const bool high_contrast = !original_colours(look);
    const FontRef font = font_menu::load_font(look.font);
    const auto colours = screen::palette_colours(text.palette, look);
    const float sx = to_float(rect.w) / to_float(sw);
    const std::uint64_t iy = std::max<std::uint64_t>(rect.h / sh, 1);
    const std::uint64_t ix = std::max<std::uint64_t>(rect.w / sw, 1);
    const auto lines = layer_lines(rect, sw, sh, source, text);

    const Target target{output, rect, high_contrast, clip};
    const auto w = static_cast<std::int64_t>(rect.w), h = static_cast<std::int64_t>(rect.h);
    const auto ssw = static_cast<std::int64_t>(sw), ssh = static_cast<std::int64_t>(sh);
    for (const TextLine& line : lines) {
        const auto cell_pixels = area(line.gw, line.gh);
        // Skipping the line also skips its recoloured cells.
        if (!cell_pixels || *cell_pixels > kMaxLineCellPixels) continue;
        const auto gw = static_cast<std::int64_t>(line.gw);
        const auto n = static_cast<std::int64_t>(line.cells.size());
        const std::int64_t x_left = ceil_div(line.left * w, ssw);
        const std::int64_t t = ceil_div(line.top * h, ssh) + line.yoff;
        const float extent = to_float(line.right - line.left) * sx;
        std::int64_t xs = x_left;
        // A single character is centred over its original extent, but moved only to the left: a
        // cell 20 wide over an extent of 16 moves by 2, while a narrower cell keeps its left edge.
        if (n == 1) {
            xs = x_left - round_i64(std::max((to_float(line.gw) - extent) * 0.5f, 0.0f));
        } else if (std::abs(line.left + line.right - ssw) <= 4) {
            xs = x_left - (gw * n - sat_i64(std::trunc(extent))) / 2;
        }
        for (std::size_t k = 0; k < line.cells.size(); ++k) {
            const TextRun& c = *line.cells[k];
            switch (treatment(c, font.get(), high_contrast)) {
                case Treatment::Kept:
                    break;
                case Treatment::Recoloured:
                    // Recoloured characters stay at their recorded place and ignore the line's new
                    // spacing.
                    recolour(target, c, sw, sh);
                    break;
                case Treatment::Replaced: {
                    // Each character gets a slot of gw pixels by its index, so kept and recoloured
                    // ones still take up room in the line.
                    CellPlace place{xs + static_cast<std::int64_t>(k) * gw, t, line.gw, line.gh};
                    // Neighbouring boxed cells share one frame: a side edge is drawn only at the
                    // line's end or next to a cell without the box bit.
                    place.box_left = k == 0 || !(line.cells[k - 1]->colour & 0x40);
                    place.box_right =
                        k + 1 == line.cells.size() || !(line.cells[k + 1]->colour & 0x40);
                    draw_replaced(target, c, place, *font, look, colours,
                                  static_cast<std::int64_t>(ix), static_cast<std::int64_t>(iy));
                    break;
                }
            }
        }
    }
}

// Turns each run of whitespace into one space, drops it at the start and end, and stops after
// kMaxSquashedChars characters, counted as decoded characters and not bytes.
std::string squash_whitespace(std::string_view text) {
    // Decodes one character at `at` and gives its length; a byte that starts no well-formed
    // sequence stands for itself.
    auto next = [&](std::size_t at, char32_t& cp) -> std::size_t {
        const auto b0 = static_cast<unsigned char>(text[at]);
        // The first byte sets the length; 0 marks a continuation byte with no start before it.
        std::size_t len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
        if (len == 0 || at + len > text.size()) {
            // This value matches no whitespace, so the lone byte is copied unchanged and counts as
            // one character.
            cp = 0xFFFFFFFF;
            return 1;
        }
        // The mask keeps the payload bits of the first byte. For E2 80 83 it leaves 2, and the
        // loop builds 0x80 and then 0x2003, a whitespace character.
        cp = len == 1 ? b0 : b0 & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[at + k]);
            if ((b & 0xC0) != 0x80) {
                cp = 0xFFFFFFFF;
                return 1;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        return len;
    };
    auto white = [](char32_t c) {
        return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
               (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
               c == 0x205F || c == 0x3000;
    };
    std::string out;
    std::size_t chars = 0;
    bool pending_space = false;
    for (std::size_t at = 0; at < text.size() && chars < kMaxSquashedChars;) {
        char32_t cp = 0;
        const std::size_t len = next(at, cp);
        if (white(cp)) {
            // The space is only noted here and written before the next visible character. Leading
            // whitespace is not noted, and trailing whitespace finds no character to follow it.
            pending_space = !out.empty();
        } else {
            if (pending_space) {
                out.push_back(' ');
                pending_space = false;
                // The space counts towards the limit; if it takes the last place, the character
                // after it is not added.
                if (++chars == kMaxSquashedChars) break;
            }
            out.append(text.substr(at, len));
            ++chars;
        }
        at += len;
    }
    return out;
}

}  // namespace app::text
