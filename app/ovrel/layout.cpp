/*
 * Measures and wraps text in page units, turns page entries into positioned lines and records
 * characters on a panel canvas. A PageFont fixes the pixel size of one unit and keeps glyph
 * advances; its Pen carries a running width, so wrapping extends a measurement instead of
 * repeating it. layout_entries sends text and pair values through wrap_to_width, which falls back
 * to counting characters when there is no font. put_text_line stands apart from the font: it
 * places each byte in a fixed cell of 3 by 8 units.
 */
#include "app/ovrel/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/ovrel/help.h"
#include "engine/core/utf8.h"

namespace app::ovrel {

namespace {

constexpr std::size_t kMaxPlaced = 1024;
constexpr std::uint32_t kCell = 3;  // units a placed character takes
constexpr std::uint32_t kCellHeight = 8;
// Text from x 4 with width 312 and values from x 106 with width 210 both end at 316, so changing
// one start or width breaks the shared right edge.
constexpr std::int32_t kTextWidth = 312;
constexpr std::int32_t kValueWidth = 210;
constexpr std::size_t kLabelChars = 22;
constexpr std::uint32_t kLineX = 4;
constexpr std::uint32_t kValueX = 106;

// The scalars of a text; plain ASCII (what wrapping measures) needs no decoding.
std::u32string scalars_of(std::string_view text) {
    if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return {text.begin(), text.end()};
    return engine::utf8::scalars(text);
}

// Pixels per font unit: 1000 units per em at 20 px give 0.02. Without line metrics the scale is 0,
// so kerning adds nothing.
float font_scale(const LoadedFont& font, float px) {
    const auto metrics = font.line_metrics();
    return metrics ? px / static_cast<float>(metrics->units_per_em) : 0.0f;
}

}  // namespace

GlyphLayout layout_glyphs(const LoadedFont& font, std::string_view text, float px) {
    GlyphLayout out;
    const float scale = font_scale(font, px);
    float pen = 0;
    std::uint32_t previous = 0;
    bool first = true;
    for (const char32_t ch : scalars_of(text)) {
        const std::uint32_t index = font.glyph_index(ch);
        // Kerning belongs to a pair, so it moves the pen before the glyph's position is stored,
        // and the first glyph has none.
        if (!first) pen += static_cast<float>(font.kerning(previous, index)) * scale;
        out.glyphs.push_back({ch, pen});
        const auto m = font.metrics(ch, px);
        pen += m ? m->advance : 0.0f;
        previous = index;
        first = false;
    }
    out.width = pen;
    return out;
}

std::optional<float> line_height_ratio(const LoadedFont& font) {
    const auto m = font.line_metrics();
    if (!m) return std::nullopt;
    // Taken at size 100, as the metrics are scaled for drawing, then divided by 100.
    const float per_unit = 100.0f / static_cast<float>(m->units_per_em);
    const float ascent = static_cast<float>(m->ascender) * per_unit;
    // The descender is normally negative, so subtracting it adds to the height: 800 and -200 at
    // 1000 units per em give (80 + 20) / 100 = 1.
    const float descent = static_cast<float>(m->descender) * per_unit;
    return (ascent - descent) / 100.0f;
}

PageFont::PageFont(FontRef font) : font_(std::move(font)) {
    if (!font_) return;
    const auto h = line_height_ratio(*font_);
    // Picks the size at which a line is 9 pixels high: a ratio of 1.2 gives 7.5. The size does not
    // drop below 1, and a missing or non-positive ratio takes the fallback.
    unit_px_ = h && *h > 0 ? std::max(9.0f / *h, 1.0f) : kFallbackUnitPixels;
    scale_ = font_scale(*font_, unit_px_);
    kerns_ = font_->has_kerning();
}

// Each call builds a new PageFont with empty caches, so code that measures many texts should make
// one and pass it on.
PageFont PageFont::panel() {
    return of(font_menu::default_font());
}

PageFont PageFont::of(const SavedFont& choice) {
    return PageFont(font_menu::load_font(choice));
}

// Needs a loaded font. Low characters are kept in an array with a known flag, the rest in a map.
// The caches fill inside a const method, so threads sharing one PageFont need a lock.
const PageFont::Glyph& PageFont::glyph(char32_t ch) const {
    if (ch < ascii_.size()) {
        if (!ascii_known_[ch]) {
            const auto m = font_->metrics(ch, unit_px_);
            ascii_[ch] = Glyph{font_->glyph_index(ch), m ? m->advance : 0.0f};
            ascii_known_[ch] = true;
        }
        return ascii_[ch];
    }
    auto it = glyphs_.find(ch);
    if (it != glyphs_.end()) return it->second;
    const auto m = font_->metrics(ch, unit_px_);
    return glyphs_.emplace(ch, Glyph{font_->glyph_index(ch), m ? m->advance : 0.0f}).first->second;
}

// The same pen arithmetic as `layout_glyphs` at the unit size, from the kept advances.
void PageFont::advance(Pen& pen, char32_t ch) const {
    const Glyph& g = glyph(ch);
    // Without a kern table every pair adds 0 (x + 0.0f is x for the pen's values).
    if (pen.started && kerns_)
        pen.x += static_cast<float>(font_->kerning(pen.previous, g.index)) * scale_;
    pen.x += g.advance;
    pen.previous = g.index;
    pen.started = true;
}

std::optional<std::int32_t> PageFont::measure(std::u32string_view text) const {
    if (!font_) return std::nullopt;
    Pen pen;
    for (const char32_t ch : text) advance(pen, ch);
    // Rounded once at the end, so fractions add up: three advances of 1.4 give 4.2 and then 4, not
    // 3.
    return round_units(pen.x);
}

std::int32_t round_units(float width) {
    if (std::isnan(width)) return 0;
    // Converting a float outside the int32 range is undefined, so such widths are clamped first.
    // The bound is 2147483648 because a float cannot hold 2147483647 exactly.
    if (width >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (width <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::round(width));
}

std::optional<std::int32_t> measure_text(std::string_view text) {
    return measure_text(text, PageFont::panel());
}

std::optional<std::int32_t> measure_text(std::string_view text, const PageFont& font) {
    return font.measure(scalars_of(text));
}

std::vector<std::string> wrap_to_width(std::string_view text, std::int32_t width) {
    return wrap_to_width(text, width, PageFont::panel());
}

std::vector<std::string> wrap_to_width(std::string_view text, std::int32_t width,
                                       const PageFont& font) {
    // The character bound applies beside the measured width: 312 allows 104 characters, or 52 in
    // the fallback without a font. The minimum of 1 keeps a negative width from becoming a huge
    // unsigned number.
    const std::size_t m = static_cast<std::size_t>(std::max(width / 3, 1));
    if (!font) return help::plain_lines(text, static_cast<std::size_t>(std::max(width / 6, 1)));

    // A piece or a line with the pen after it: a candidate is measured on from where the
    // shorter text ended instead of again from its start.
    struct Run {
        std::u32string text;
        PageFont::Pen pen;
    };
    // Within the character bound and the width.
    const auto fits = [&](std::size_t chars, const PageFont::Pen& pen) {
        return chars <= m && round_units(pen.x) <= width;
    };
    std::vector<std::string> out;
    std::vector<Run> pieces;
    for (const std::string& paragraph :
         help::plain_lines(text, std::numeric_limits<std::size_t>::max())) {
        const std::u32string all = scalars_of(paragraph);
        Run line;
        std::size_t i = 0;
        while (i < all.size()) {
            if (engine::utf8::is_white_space(all[i])) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < all.size() && !engine::utf8::is_white_space(all[end])) ++end;
            pieces.clear();
            for (; i < end; ++i) {
                if (!pieces.empty()) {
                    Run& last = pieces.back();
                    // The pen is copied for the trial and stored back only if the character fits;
                    // otherwise that character starts a new piece, even when it is too wide on its
                    // own.
                    PageFont::Pen pen = last.pen;
                    font.advance(pen, all[i]);
                    if (fits(last.text.size() + 1, pen)) {
                        last.text.push_back(all[i]);
                        last.pen = pen;
                        continue;
                    }
                }
                Run piece{std::u32string(1, all[i]), {}};
                font.advance(piece.pen, all[i]);
                pieces.push_back(std::move(piece));
            }
            for (Run& piece : pieces) {
                if (line.text.empty()) {
                    line = std::move(piece);
                    continue;
                }
                // The joining space counts in both the width and the character bound. A refused
                // piece starts the next line with its own pen, which was measured from 0.
                PageFont::Pen pen = line.pen;
                font.advance(pen, U' ');
                for (const char32_t ch : piece.text) font.advance(pen, ch);
                if (fits(line.text.size() + 1 + piece.text.size(), pen)) {
                    line.text.push_back(U' ');
                    line.text += piece.text;
                    line.pen = pen;
                } else {
                    out.push_back(engine::utf8::encode(line.text));
                    line = std::move(piece);
                }
            }
        }
        // Also runs for a blank paragraph, so empty lines of the text are kept.
        out.push_back(engine::utf8::encode(line.text));
    }
    if (out.empty()) out.emplace_back();
    return out;
}

std::vector<std::string> wrap_chars(std::string_view text, std::size_t max_chars) {
    const std::size_t w = std::max<std::size_t>(max_chars, 1);
    const std::u32string all = scalars_of(text);
    std::vector<std::u32string> lines(1);
    std::size_t i = 0;
    while (i <= all.size()) {
        std::size_t end = all.find(U' ', i);
        if (end == std::u32string::npos) end = all.size();
        for (std::size_t at = i; at < end; at += w) {
            const std::u32string_view chunk =
                std::u32string_view(all).substr(at, std::min(w, end - at));
            // "abcdef gh" at 4 gives "abcd", "ef" and "gh": 4 + 1 + 2 and 2 + 1 + 2 both exceed 4.
            // Repeated spaces give empty words, which add nothing.
            if (!lines.back().empty() && lines.back().size() + 1 + chunk.size() > max_chars)
                lines.emplace_back();
            // Later chunks of a word need no space, because the full chunk before them has already
            // forced a new line.
            if (at == i && !lines.back().empty()) lines.back() += U' ';
            lines.back() += chunk;
        }
        i = end + 1;
    }
    std::vector<std::string> out;
    for (const auto& line : lines) out.push_back(engine::utf8::encode(line));
    return out;
}

std::vector<PageTextLine> layout_entries(const std::vector<PageEntry>& entries) {
    return layout_entries(entries, PageFont::panel());
}

std::vector<PageTextLine> layout_entries(const std::vector<PageEntry>& entries,
                                         const PageFont& font) {
    std::vector<PageTextLine> out;
    for (const PageEntry& e : entries) {
        if (std::holds_alternative<entry::Blank>(e)) {
            out.push_back({"", kLineX, 0});
        } else if (const auto* h = std::get_if<entry::Heading>(&e)) {
            out.push_back({h->text, kLineX, kBold});
        } else if (const auto* n = std::get_if<entry::Name>(&e)) {
            out.push_back({n->text, kLineX, static_cast<std::uint8_t>((n->colour & 15) + kBold)});
        } else if (const auto* t = std::get_if<entry::Text>(&e)) {
            for (auto& line : wrap_to_width(t->text, kTextWidth, font))
                out.push_back({std::move(line), kLineX, 0});
        } else if (const auto* p = std::get_if<entry::Pair>(&e)) {
            const auto labels = help::plain_lines(p->label, kLabelChars);
            const std::string label = labels.empty() ? std::string() : labels.front();
            const auto values = wrap_to_width(p->value, kValueWidth, font);
            // The first value line shares an entry with the label, split by a line break; the
            // others follow alone at the value column. Only the first line of a long label is
            // kept.
            out.push_back({label + "\n" + values.front(), kLineX, 0});
            for (std::size_t i = 1; i < values.size(); ++i) out.push_back({values[i], kValueX, 0});
        }
    }
    return out;
}

// Gives 24 bytes, row by row, wherever the cell lies: positions outside the canvas count as 0, and
// they are tested before the unsigned casts.
engine::Bytes grid_run_bytes(const panels::PanelCanvas& canvas, std::int64_t x, std::int64_t y) {
    engine::Bytes out;
    out.reserve(kCell * kCellHeight);
    for (std::int64_t r = 0; r < kCellHeight; ++r)
        for (std::int64_t c = 0; c < kCell; ++c)
            out.push_back(canvas.contains(x + c, y + r)
                              ? canvas.at(static_cast<std::uint32_t>(x + c),
                                          static_cast<std::uint32_t>(y + r))
                              : 0);
    return out;
}

void put_text_line(panels::PanelCanvas& canvas, std::string_view text, std::int32_t x,
                   std::int32_t y, std::uint8_t colour) {
    std::int64_t at = x;
    for (std::size_t i = 0; i < text.size() && i < kMaxPlaced; ++i, at += kCell) {
        // Stops at the first cell that would cross the right edge: a width of 10 from x 0 takes
        // cells at 0, 3 and 6.
        if (std::int64_t{canvas.width} < at + kCell) break;
        engine::textlog::TextRun run;
        run.page = canvas.text.page;
        run.x = at;
        run.y = y;
        run.width = kCell;
        run.ink_width = kCell;
        run.height = kCellHeight;
        run.colour = panels::recorded_colour(colour);
        run.text.push_back(static_cast<std::uint8_t>(text[i]));
        const engine::Bytes cells = grid_run_bytes(canvas, at, y);
        // Both images are the same because this function only records the character and leaves the
        // canvas cells unchanged.
        run.before = cells;
        run.after = cells;
        canvas.text.drawn.push_back(run);
        canvas.text.shown.push_back(std::move(run));
    }
}

}  // namespace app::ovrel
