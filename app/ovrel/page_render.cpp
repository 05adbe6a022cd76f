/*
 * Draws the page's window in two layers: the panel picture with its bitmap letters erased, and the
 * same text again as TrueType glyphs on top. render_page_window loads the faces, fills the buffer,
 * and for each panel scales the picture, applies the screen effect and copies the result in.
 * draw_panel_text then groups the canvas's glyph records into runs, fits and places each run, and
 * blends it over those pixels. The order matters, because text colours are chosen from what
 * already lies in the buffer. Without a regular face the ordinary panel renderer does the whole
 * job.
 */
#include "app/ovrel/page_render.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

#include "app/ovrel/layout.h"
#include "app/pipeline/scale.h"
#include "app/pipeline/screen.h"
#include "app/pipeline/text.h"
#include "app/pipeline/text_math.h"
#include "engine/core/utf8.h"

namespace app::ovrel {

namespace {

using text::math::round_i64;
using text::math::to_float;

constexpr std::string_view kBoldFontFile = "segoeuib.ttf";
constexpr float kFallbackLineRatio = 1.2f;
constexpr std::uint8_t kDim = 0x80;

// A button of the page (units): a run that lies inside one, about centred, is centred in it.
struct Button {
    std::int64_t left, top, width, height;
};

// The order counts where rectangles overlap, since button_of takes the first that fits.
constexpr std::array<Button, 21> kButtons = [] {
    std::array<Button, 21> out{};
    for (std::int64_t i = 0; i < 7; ++i) out[i] = {4 + 45 * i, 4, 42, 16};        // the tab strip
    out[7] = {4, 28, 48, 16};                                                     // Bug
    out[8] = {56, 28, 120, 16};                                                   // QoL request
    out[9] = {180, 28, 96, 16};                                                   // Question
    out[10] = {4, 170, 120, 16};                                                  // Save report
    out[11] = {4, 72, 88, 16};                                                    // Add note
    for (std::int64_t i = 0; i < 5; ++i) out[12 + i] = {4 + 45 * i, 28, 42, 16};  // slots
    out[17] = {4, 28, 42, 16};                                                    // < Prev
    out[18] = {49, 28, 42, 16};                                                   // Next >
    out[19] = {184, 28, 42, 16};                                                  // PASS
    out[20] = {229, 28, 42, 16};                                                  // FAIL
    return out;
}();

// The first button holding the whole run with its centre within 4.5 units of the button's.
const Button* button_of(const TextRun& run) {
    for (const Button& b : kButtons) {
        const std::int64_t right = b.left + b.width;
        const bool inside = run.start >= b.left && run.start < right && run.end - 1 >= b.left &&
                            run.end - 1 < right && run.end <= right && b.top <= run.y &&
                            run.y < b.top + b.height;
        // This is twice the distance between the two centres, which keeps half units in whole
        // numbers. In the button at 4 with width 42, a run from 13 to 34 gives 47 - 50 = -3, so it
        // lies 1.5 units left of centre and still counts as its label.
        const std::int64_t off = (run.start + run.end) - (2 * b.left + b.width);
        if (inside && off > -9 && off < 9) return &b;
    }
    return nullptr;
}

// The Unicode form of a page character code.
std::u32string_view page_char(std::uint8_t c) {
    // Each code maps to exactly one character, a blank where nothing else fits, so that a run's
    // text and its colour list stay the same length. The table is static because the returned view
    // points into it.
    static const std::array<char32_t, 256> table = [] {
        std::array<char32_t, 256> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (i >= 32 && i <= 126)
                out[i] = static_cast<char32_t>(i);
            else if (i >= 176 && i <= 185)
                out[i] = U'0' + static_cast<char32_t>(i - 176);
            else if (i >= 208 && i <= 217)
                out[i] = U'0' + static_cast<char32_t>(i - 208);
            else
                out[i] = U' ';
        }
        out[31] = U'\u2014';
        out[175] = U'/';
        return out;
    }();
    return {&table[c], 1};
}

// The bounds of a panel span in content pixels: min(content, max(v, 0) x content / units).
std::uint64_t content_span(std::int64_t v, std::uint64_t content, std::uint64_t units) {
    // With 960 content pixels for 320 units, 160 becomes 480. Both edges of a panel go through
    // this same rounding, so panels that touch in units also touch in pixels. The units must not
    // be 0, which the caller sees to.
    const auto from = static_cast<std::uint64_t>(std::max<std::int64_t>(v, 0));
    // No overflow: v is below 2^33 (a 32-bit place plus a 32-bit size), content at most 2^13.
    return std::min(content, from * content / units);
}

// One glyph rendered once per redraw for each face, size and character.
class GlyphStore {
public:
    const RenderedGlyph* get(const LoadedFont& font, char32_t ch, float px) {
        // The size is compared by its bits, so only exactly equal sizes share a glyph. The font is
        // known by its address and must outlive the store.
        const Key key{&font, std::bit_cast<std::uint32_t>(px), ch};
        auto it = glyphs_.find(key);
        if (it == glyphs_.end())
            it = glyphs_.emplace(key, font_menu::rasterize_glyph(font, ch, px)).first;
        // A failed glyph is stored as an empty value, so it is not tried again for every
        // occurrence. The pointer stays valid while more glyphs are added, since map elements do
        // not move.
        return it->second ? &*it->second : nullptr;
    }

private:
    using Key = std::tuple<const LoadedFont*, std::uint32_t, char32_t>;
    std::map<Key, std::optional<RenderedGlyph>> glyphs_;
};

// Holds references only: the caller keeps both fonts alive while drawing. The two may be the same
// font.
struct Faces {
    const LoadedFont& regular;
    const LoadedFont& bold;
    float ratio;  // the regular face's line height per pixel of size
    GlyphStore glyphs;
};

// Where a panel's picture lies in the buffer.
struct PanelPlace {
    std::uint64_t x = 0, y = 0, w = 0, h = 0;  // buffer pixels
};

// The panel's picture must already be in the buffer, and the place must lie wholly inside it,
// because pixels are clipped to the place and not to the buffer.
void draw_panel_text(Pixels& buffer, std::uint64_t stride, const PanelPlace& place,
                     const panels::PanelCanvas& canvas, const Look& look, Faces& faces) {
    const float sx = to_float(place.w) / to_float(std::uint64_t{canvas.width});
    const float sy = to_float(place.h) / to_float(std::uint64_t{canvas.height});
    // The page measures its texts at the size that makes a line 9 units high, in units as wide
    // as they are high; a look of tall pixels scales a unit higher than wide (sy = 1.2 sx), so
    // the size follows the narrower scale: a line drawn at the taller one would be wider than
    // the page wrapped it and run into the page's right edge.
    const float base_px = std::max(std::min(sx, sy) * 9.0f / faces.ratio, 1.0f);
    static constexpr std::array<std::uint8_t, 16> kIndices{0, 1, 2,  3,  4,  5,  6,  7,
                                                           8, 9, 10, 11, 12, 13, 14, 15};
    // Sending the 16 indices through the same conversion as the picture makes text colours agree
    // with the picture's under the current look.
    const Pixels palette = screen::colourize(kIndices, canvas.text.palette, look);
    const auto pw = static_cast<std::int64_t>(place.w), ph = static_cast<std::int64_t>(place.h);

    for (const TextRun& run : group_text_runs(canvas.text.shown)) {
        const Button* button = button_of(run);
        // A label keeps 2 units free on each side, so a button 42 wide leaves 38. Other text may
        // reach the canvas's right edge, or its own end if that lies further right.
        const std::int64_t available =
            button ? button->width - 4 : std::max<std::int64_t>(canvas.width, run.end) - run.start;
        const LoadedFont& font = run.bold ? faces.bold : faces.regular;
        float px = base_px;
        GlyphLayout laid = layout_glyphs(font, run.text, px);
        const float room = to_float(available) * sx;
        if (laid.width > room && laid.width > 0) {
            // The size shrinks in proportion: a width of 120 in a room of 100 takes 22.5 down to
            // 18.75. The text is then laid out again, since the glyph positions belong to the old
            // size. At the floor of 1 pixel a very long text can still be too wide.
            px = std::max(room * px / laid.width, 1.0f);
            laid = layout_glyphs(font, run.text, px);
        }
        // A label is centred on the button and not on its old cells, because the new face has
        // other widths. For a button at 4 with width 42 the centre is 25 units, or 75 pixels at a
        // scale of 3; a text 60 pixels wide then starts at 45.
        const float pen = button ? (to_float(button->width) * 0.5f + to_float(button->left)) * sx -
                                       laid.width * 0.5f
                                 : to_float(run.start) * sx;
        // The baseline lies 6 units below the run's y: for y 4 at a scale of 3 that is pixel row
        // 30 of the panel.
        const std::int64_t baseline = round_i64(to_float(run.y + 6) * sy);

        // Text mostly lies on even fills: the last pixel's automatic colour is kept.
        std::uint32_t last_under = 0, last_auto = text::contrast_colour(0, run.dim);
        const auto automatic = [&](std::uint32_t b) {
            if (b != last_under) {
                last_under = b;
                last_auto = text::contrast_colour(b, run.dim);
            }
            return last_auto;
        };
        for (std::size_t k = 0; k < laid.glyphs.size(); ++k) {
            std::optional<std::uint32_t> fixed;
            if (k < run.colours.size()) {
                const std::uint8_t index = run.colours[k];
                // Indices 1 to 5 and 12 keep their palette colour; the others are drawn by
                // contrast.
                if ((index >= 1 && index <= 5) || index == 12) fixed = palette[index];
            }
            const RenderedGlyph* glyph = faces.glyphs.get(font, laid.glyphs[k].ch, px);
            if (glyph == nullptr) continue;  // the rasteriser failed on this one: skip it
            const GlyphMetrics& m = glyph->metrics;
            // The loops below index the bitmap by these metrics, so a glyph whose sizes disagree
            // is left out.
            if (glyph->bitmap.size() != std::size_t{m.width} * m.height) continue;
            const std::int64_t left = round_i64(pen + laid.glyphs[k].x) + m.xmin;
            // ymin is where the bitmap's bottom lies relative to the baseline, negative below it.
            // With baseline 30, ymin -2 and height 10 the top row is 22, and rows 30 and 31 hang
            // below.
            const std::int64_t top = baseline - (std::int64_t{m.ymin} + m.height);
            for (std::uint32_t r = 0; r < m.height; ++r) {
                const std::int64_t row = top + r;
                if (row < 0 || row >= ph) continue;
                for (std::uint32_t c = 0; c < m.width; ++c) {
                    const std::uint32_t a = glyph->bitmap[std::size_t{r} * m.width + c];
                    const std::int64_t col = left + c;
                    if (a == 0 || col < 0 || col >= pw) continue;
                    std::uint32_t& b = buffer[(place.y + static_cast<std::uint64_t>(row)) * stride +
                                              place.x + static_cast<std::uint64_t>(col)];
                    // A palette colour equal to the pixel behind it would be invisible, so the
                    // contrast colour steps in. The choice is made for each pixel, so one letter
                    // can change colour where it crosses two fills.
                    const std::uint32_t f =
                        fixed && *fixed != (b & 0xFFFFFF) ? *fixed : automatic(b);
                    b = a == 255 ? f : text::blend(f, b, a);
                }
            }
        }
    }
}

}  // namespace

render::ScreenLayout screen_layout_of(const OvrelWindowLayout& l) {
    return {l.content_x,      l.content_y,    l.content_width,
            l.content_height, l.buffer_width, l.buffer_height,
            l.unit_width,     l.unit_height,  false};
}

std::vector<TextRun> group_text_runs(std::span<const engine::textlog::TextRun> glyphs) {
    std::vector<const engine::textlog::TextRun*> order;
    order.reserve(glyphs.size());
    // Sorting pointers leaves the caller's records in their own order.
    for (const auto& g : glyphs) order.push_back(&g);
    std::ranges::stable_sort(order, [](const auto* a, const auto* b) {
        return std::tie(a->y, a->x) < std::tie(b->y, b->x);
    });
    std::vector<TextRun> out;
    for (const engine::textlog::TextRun* g : order) {
        const std::uint8_t code = g->text.empty() ? 0 : g->text[0];
        const std::string ch = engine::utf8::encode(page_char(code));
        // The low four bits are the palette index. A colour byte of 136 is thus index 8 with the
        // dim bit set and the bold bit clear.
        const std::uint8_t index = g->colour & 15;
        // Cells at 4, 7 and 10, each 3 wide, become one run from 4 to 13; a cell at 16 starts
        // another. Dimness and weight are not compared: a run keeps those of its first character,
        // while each character adds its own palette index.
        if (!out.empty() && out.back().y == g->y && out.back().end == g->x) {
            TextRun& run = out.back();
            run.text += ch;
            run.colours.push_back(index);
            run.end = g->x + g->ink_width;
            continue;
        }
        out.push_back({ch,
                       g->x,
                       g->x + g->ink_width,
                       g->y,
                       (g->colour & kDim) != 0,
                       (g->colour & kBold) != 0,
                       {index}});
    }
    return out;
}

namespace {

SavedFont bold_font_file() {
    return SavedFont{SavedFont::File{std::string(kBoldFontFile)}};
}

}  // namespace

// The font loaded here only answers whether the file can be used. What is returned is the choice,
// which the caller loads itself.
SavedFont bold_font_choice() {
    return font_menu::load_optional_font(bold_font_file()) ? bold_font_file()
                                                           : font_menu::default_font();
}

SavedFont bold_font_choice(const font_menu::FontFolders& folders) {
    return font_menu::load_optional_font(bold_font_file(), folders)
               ? bold_font_file()
               : font_menu::default_font(folders);
}

Pixels render_page_window(std::vector<render::DrawnPanel> panels, const OvrelWindowLayout& layout,
                          const Look& look) {
    const FontRef regular = font_menu::load_font(look.font);
    if (!regular) return render::render_panel_window(panels, screen_layout_of(layout), look);
    FontRef bold = font_menu::load_font(bold_font_choice());
    if (!bold) bold = regular;
    const auto ratio = line_height_ratio(*regular);
    // A missing, zero or negative ratio is replaced, since the text size is divided by it. The two
    // font handles above must live as long as this object.
    Faces faces{*regular, *bold, ratio && *ratio > 0 ? *ratio : kFallbackLineRatio, {}};

    const std::uint64_t W = layout.buffer_width, H = layout.buffer_height;
    Pixels buffer = scale::filled_frame(W, H, background::colour(look));
    if (buffer.empty()) return buffer;
    // The checks below subtract the offset from the buffer size only once it is known not to
    // exceed it, so no unsigned sum or difference can wrap round.
    const std::uint64_t CW = layout.content_width, CH = layout.content_height;
    // The content must lie inside the buffer; a layout that breaks that draws nothing.
    if (layout.content_x > W || CW > W - layout.content_x || layout.content_y > H ||
        CH > H - layout.content_y)
        return buffer;
    const std::uint64_t U = std::max<std::uint32_t>(layout.unit_width, 1);
    const std::uint64_t V = std::max<std::uint32_t>(layout.unit_height, 1);

    // Panels are drawn in list order, so a later one covers an earlier one where they overlap.
    for (const render::DrawnPanel& panel : panels) {
        const panels::PanelRect& r = panel.rect;
        const panels::PanelCanvas& canvas = panel.canvas;
        // Widening to 64 bits first keeps the sums of place and size below from overflowing.
        const std::int64_t x = r.x, y = r.y;
        const std::uint64_t x0 = content_span(x, CW, U);
        const std::uint64_t y0 = content_span(y, CH, V);
        const std::uint64_t x1 = content_span(x + r.width, CW, U);
        const std::uint64_t y1 = content_span(y + r.height, CH, V);
        // Panels with no visible area are skipped, and so are empty canvases, whose sizes
        // draw_panel_text divides by.
        if (!(x0 < x1 && y0 < y1) || canvas.width == 0 || canvas.height == 0 || canvas.flag != 0)
            continue;
        const PanelPlace place{layout.content_x + x0, layout.content_y + y0, x1 - x0, y1 - y0};

        // The letters are erased from a copy, at canvas size, before scaling can spread them over
        // neighbouring pixels.
        std::vector<std::uint8_t> indices = canvas.pixels;
        text::erase_replaced_glyphs(indices, canvas.width, canvas.height, canvas.text, look);
        const Pixels colours = screen::colourize(indices, canvas.text.palette, look);
        const Pixels scaled =
            scale::scale_frame(colours, canvas.width, canvas.height, place.w, place.h, look);
        // The row copies below rely on exactly this many pixels, so a panel whose scaling failed
        // is skipped and the rest are still drawn.
        if (scaled.size() != place.w * place.h) continue;
        // The look's screen effect over the panel's own picture.
        screen::CrtMap map;
        const Pixels shown = screen::compose(
            scaled, ScreenRect{0, 0, place.w, place.h, place.w, place.h}, look, map);
        if (shown.size() != place.w * place.h) continue;
        for (std::uint64_t j = 0; j < place.h; ++j)
            std::copy_n(shown.begin() + static_cast<std::ptrdiff_t>(j * place.w), place.w,
                        buffer.begin() + static_cast<std::ptrdiff_t>((place.y + j) * W + place.x));
        // Text comes after the screen effect, so the letters stay sharp and their contrast is
        // judged against the pixels finally shown.
        draw_panel_text(buffer, W, place, canvas, look, faces);
    }
    return buffer;
}

}  // namespace app::ovrel
