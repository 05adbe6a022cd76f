#include "app/panels/combat_log.h"
#include "app/panels/party_strip.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "app/panels/byte_lanes.h"
#include "app/panels/picture.h"
#include "engine/core/utf8.h"

namespace app::combat_log {

using engine::textlog::TextRun;

namespace {

std::size_t char_count(std::string_view text) {
    return engine::utf8::scalars(text).size();
}

std::string glyph_text(const TextRun& glyph) {
    return std::string(glyph.text.begin(), glyph.text.end());
}

}  // namespace

void push_entry(CombatLog& log, Entry entry) {
    if (log.entries.size() >= kMaxEntries) log.entries.pop_front();
    log.entries.push_back(std::move(entry));
}

void record_if_changed(CombatLog& log, const screen::IndexedScreen& frame) {
    std::vector<TextRun> area;
    for (const TextRun& glyph : frame.text.shown) {
        if (area.size() >= kMaxAreaGlyphs) break;
        // The box's own messages are drawn plain, a talker's answer with a shadow: both count.
        if (glyph.page != frame.text.page || glyph.x < 1 || glyph.x > 191 || glyph.y < 169 ||
            glyph.y > 199 || glyph.colour != 6)
            continue;
        area.push_back(glyph);
    }
    std::ranges::stable_sort(area, [](const TextRun& a, const TextRun& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    std::string summary;
    for (const TextRun& glyph : area) summary += glyph_text(glyph);
    if (summary.size() > kMaxSummary) summary.resize(kMaxSummary);
    if (summary == log.summary) return;
    log.summary = std::move(summary);
    if (!area.empty()) push_entry(log, glyph_entry(std::move(area)));
}

std::vector<std::string> fit_lines(std::string_view text, std::size_t n) {
    if (char_count(text) <= n) return {std::string(text)};
    return balanced_wrap(text, n);
}

std::vector<std::string> balanced_wrap(std::string_view text, std::size_t n) {
    std::vector<std::string> lines = side_panel::wrap_words(text, n);
    if (lines.size() <= 1) return lines;
    // L lines of at most w characters hold the words with one space between them less the
    // L - 1 spaces at most that the breaks take, so widths below that bound take more lines.
    std::size_t letters = 0, words = 0;
    bool in_word = false;
    for (const char32_t c : engine::utf8::scalars(text)) {
        const bool space = engine::utf8::is_white_space(c);
        if (!space) ++letters;
        if (!space && !in_word) ++words;
        in_word = !space;
    }
    // ceil((joined - (L - 1)) / L), which is floor(joined / L).
    const std::size_t least = (letters + words - 1) / lines.size();
    for (std::size_t w = std::max<std::size_t>(least, 1); w < n; ++w) {
        std::vector<std::string> narrower = side_panel::wrap_words(text, w);
        if (narrower.size() == lines.size()) return narrower;
    }
    return lines;
}

namespace {

// A line of the log by reference: a text, or glyphs [first, last) of a glyph entry, placed one
// after the other from x 0 by their cell widths (at least 1).
struct LineRef {
    bool is_text = true;
    std::string text;
    const Entry* entry = nullptr;
    std::size_t first = 0, last = 0;
    bool head = true;  // the entry's first line
};

std::int64_t glyph_advance(const TextRun& glyph) {
    return std::max<std::int64_t>(glyph.width, 1);
}

// One entry's lines at a pixel width (n characters), added to `out` in order.
void wrap_entry(const Entry& entry, std::uint32_t width, std::size_t n, std::vector<LineRef>& out) {
    const std::size_t start = out.size();
    if (entry.kind == 0) {
        std::size_t first = 0;
        std::int64_t x = 0;
        for (std::size_t i = 0; i < entry.glyphs.size(); ++i) {
            const TextRun& glyph = entry.glyphs[i];
            const std::int64_t advance = glyph_advance(glyph);
            if (i > first && (x + advance > width || glyph.y != entry.glyphs[i - 1].y)) {
                out.push_back(LineRef{false, {}, &entry, first, i});
                first = i;
                x = 0;
            }
            x += advance;
        }
        if (first < entry.glyphs.size())
            out.push_back(LineRef{false, {}, &entry, first, entry.glyphs.size()});
    } else {
        for (std::string& text : balanced_wrap(entry.text, n))
            out.push_back(LineRef{true, std::move(text), nullptr, 0, 0});
    }
    for (std::size_t k = start + 1; k < out.size(); ++k) out[k].head = false;
}

// The newest `most` lines of the log by reference, oldest first, as wrap_lines gives them; with
// `whole`, the oldest entry they reach is taken with all its lines, so that its head is there.
std::vector<LineRef> line_refs(const CombatLog& log, std::uint32_t width, std::string_view first,
                               std::string_view second, std::size_t most, bool whole = false) {
    std::vector<LineRef> out;
    if (width == 0 || most == 0) return out;
    const std::size_t n = std::max<std::size_t>(width / 6, 1);
    // From the newest entry back, each entry's lines in order, until `most` are taken.
    std::vector<LineRef> entry_lines;
    for (std::size_t i = log.entries.size(); i-- > 0 && out.size() < most;) {
        const Entry& entry = log.entries[i];
        if (entry.kind != 0 && i + 1 == log.entries.size() &&
            (entry.text == first || entry.text == second))
            continue;
        entry_lines.clear();
        wrap_entry(entry, width, n, entry_lines);
        for (std::size_t k = entry_lines.size(); k-- > 0 && (whole || out.size() < most);)
            out.push_back(std::move(entry_lines[k]));
    }
    std::ranges::reverse(out);
    return out;
}

}  // namespace

std::vector<WrappedLine> wrap_lines(const CombatLog& log, std::uint32_t width,
                                    std::string_view first, std::string_view second,
                                    std::size_t most) {
    std::vector<WrappedLine> out;
    for (LineRef& ref : line_refs(log, width, first, second, most)) {
        if (ref.is_text) {
            out.push_back(WrappedLine{true, std::move(ref.text), {}});
            continue;
        }
        WrappedLine line{false, {}, {}};
        std::int64_t x = 0;
        for (std::size_t i = ref.first; i < ref.last; ++i) {
            TextRun placed = ref.entry->glyphs[i];
            placed.x = x;
            x += glyph_advance(placed);
            line.glyphs.push_back(std::move(placed));
        }
        out.push_back(std::move(line));
    }
    return out;
}

// What joins the header's parts: the panel font draws the characters of the 1990 font alone,
// which has no "|" (the text layer would show that code's own cell, a box, not the face's bar).
constexpr char kJoiner[] = " / ";

std::vector<std::string> key_help(const ks1::scene::Scene& scene, const panels::GameView& view,
                                  std::uint32_t width) {
    const std::size_t n = std::max<std::size_t>(width / 6, 1);
    const auto& combat = scene.combat;
    const auto walker = std::clamp<std::int32_t>(static_cast<std::int16_t>(scene.walker), 0, 4);
    const std::string name =
        party_strip::member_name(scene.party, static_cast<std::uint8_t>(walker));
    std::string title;
    if (!combat.texts[0].empty())
        title = combat.texts[0];
    else if (scene.fight)
        title = "Round " + std::to_string(combat.round) + "  " + name;
    else
        title = std::string(scene.broken ? "Party split" : "Exploration") + "  " + name;
    if ((combat.phase & 1) != 0 && view.skip_hint != 0) title += " (Space skips)";
    if (!combat.texts[1].empty()) title += kJoiner + combat.texts[1];

    std::string hint;
    if (combat.menu_marker)
        hint = "Enter: default. Esc: close menu.";
    else if (combat.phase == 2) {
        if (!combat.hint.empty() && combat.hint[0] == 0) hint = "Space: party first.";
    } else if ((combat.phase & 1) == 0)
        hint = "Tab: target. F: fire. E: end turn. O: orders. M: menu. ?: help";
    const bool shown = !hint.empty() && combat.texts[1].empty() && scene.fight &&
                       view.fights_begun <= 1 && combat.round <= 3;
    if (!shown) hint.clear();
    // The lines are a function of the title, the hint and the width alone, and the layout asks
    // for the same header the log's draw does: the last answer is kept for the next ask.
    struct Kept {
        std::string title, hint;
        std::size_t n = 0;
        std::vector<std::string> lines;
    };
    thread_local std::optional<Kept> kept;
    if (kept && kept->n == n && kept->title == title && kept->hint == hint) return kept->lines;
    std::vector<std::string> lines = fit_lines(title, n);
    if (!hint.empty()) {
        if (!lines.empty() && n >= char_count(lines.back()) + char_count(hint) + 3) {
            lines.back() += kJoiner + hint;
        } else {
            for (std::string& line : fit_lines(hint, n)) lines.push_back(std::move(line));
        }
    }
    kept = Kept{std::move(title), std::move(hint), n, lines};
    return lines;
}

namespace {

// A glyph's cell images with the end of the storage they lie in.
struct CellRows {
    const std::uint8_t* before;
    const std::uint8_t* after;
    const std::uint8_t* before_end;
    const std::uint8_t* after_end;
};

CellRows cell_rows(const TextRun& run) {
    return {run.before.data(), run.after.data(), run.before.data() + run.before.capacity(),
            run.after.data() + run.after.capacity()};
}

// A glyph row's pixels over the canvas's `old` ones, in the lanes `mask` keeps: where the
// source's drawing changed a pixel (`was` to `now`), the pixel drawn, else the canvas's.
[[gnu::always_inline]] inline panels::lanes::Vec glyph_value(panels::lanes::Vec was,
                                                             panels::lanes::Vec now,
                                                             panels::lanes::Vec old,
                                                             panels::lanes::Vec mask) {
    namespace lanes = panels::lanes;
    return lanes::select(~lanes::equal(was, now) & mask, now, old);
}

// n pixels of a glyph's cell row placed over `row` (over the log's ground 9 where it is null),
// eight at a time: a pixel the glyph changed (its two source image bytes differ) takes the
// glyph's new value, any other keeps the one under it; the placed images `out` become the
// pixels under the cell and those it leaves. All eight bytes are read and written where they stay
// before each buffer's end: the elements past n are masked off, go back to the canvas as they
// were, or land in image bytes written again next (the placed rows are written in order) or
// past the image.
[[gnu::always_inline]] inline void place_glyph_pixels(
    CellRows source, std::uint8_t* before, std::uint8_t* after, const std::uint8_t* before_end,
    const std::uint8_t* after_end, std::uint8_t* row, const std::uint8_t* row_end,
    std::size_t offset, std::size_t n) {
    namespace lanes = panels::lanes;
    for (std::size_t at = offset; at < offset + n; at += 8) {
        const std::size_t m = std::min<std::size_t>(offset + n - at, 8);
        const lanes::Vec was = lanes::load_within(source.before + at, m, source.before_end);
        const lanes::Vec now = lanes::load_within(source.after + at, m, source.after_end);
        std::uint8_t* pixels = row ? row + (at - offset) : nullptr;
        const lanes::Vec old = pixels ? lanes::load_within(pixels, m, row_end) : lanes::splat(9);
        const lanes::Vec value = glyph_value(was, now, old, lanes::first(m));
        lanes::store_within(before + at, old, m, before_end);
        lanes::store_within(after + at, value, m, after_end);
        if (pixels) lanes::store_within(pixels, value, m, row_end);
    }
}

// The h rows of a cell at most eight wide placed over the canvas from `row` as
// place_glyph_pixels places them, for a cell whose every row's eight bytes lie in the canvas and
// in the four images.
template <std::size_t kRows>
[[gnu::always_inline]] inline void place_glyph_rows_of(CellRows source, std::uint8_t* before,
                                                       std::uint8_t* after, std::uint8_t* row,
                                                       std::size_t stride, std::size_t w,
                                                       std::size_t h) {
    namespace lanes = panels::lanes;
    const lanes::Vec mask = lanes::first(w);
    const std::size_t n = kRows != 0 ? kRows : h;
#pragma GCC unroll 8
    for (std::size_t r = 0, at = 0; r < n; ++r, at += w, row += stride) {
        lanes::Vec was, now, old;
        std::memcpy(&was, source.before + at, 8);
        std::memcpy(&now, source.after + at, 8);
        std::memcpy(&old, row, 8);
        const lanes::Vec value = glyph_value(was, now, old, mask);
        std::memcpy(before + at, &old, 8);
        std::memcpy(after + at, &value, 8);
        std::memcpy(row, &value, 8);
    }
}

// The usual cell of eight rows unrolled.
void place_glyph_rows(CellRows source, std::uint8_t* before, std::uint8_t* after, std::uint8_t* row,
                      std::size_t stride, std::size_t w, std::size_t h) {
    if (h == 8)
        place_glyph_rows_of<8>(source, before, after, row, stride, w, h);
    else
        place_glyph_rows_of<0>(source, before, after, row, stride, w, h);
}

// A glyph of a wrapped line drawn at (x, y): its ink over the canvas, recorded as drawn there.
// Its images cover the whole cell, so their rows are the cell's width long (the ink is often
// narrower); cell pixels off the canvas read 9, the log's ground.
// Flattened: the record and byte-list calls are inlined.
[[gnu::flatten]] void draw_glyph(panels::PanelCanvas& canvas, const TextRun& source, std::int64_t x,
                                 std::int64_t y) {
    const std::size_t w = source.width;
    const std::size_t h = source.height;
    if (source.before.size() != source.after.size() || w < 1 || w > 256 || h > 16 ||
        source.before.size() != w * h)
        return;
    // The source's record with its images sized for the cell, every byte of which is written
    // below (copying the source's images would be undone at once).
    TextRun& glyph = canvas.text.drawn.emplace_back();
    glyph.page = canvas.text.page;
    glyph.x = x;
    glyph.y = y;
    glyph.font = source.font;
    glyph.shadow = source.shadow;
    glyph.width = source.width;
    glyph.lowered = source.lowered;
    glyph.dirty = source.dirty;
    glyph.colour = source.colour;
    glyph.ink_width = source.ink_width;
    glyph.height = source.height;
    glyph.text = source.text;
    glyph.before.resize_for_overwrite(w * h);
    glyph.after.resize_for_overwrite(w * h);
    // The cell's columns on the canvas: [k0, k1) of its w.
    const auto k0 = static_cast<std::size_t>(std::clamp<std::int64_t>(-x, 0, std::int64_t(w)));
    const auto k1 = static_cast<std::size_t>(std::clamp<std::int64_t>(
        std::int64_t{canvas.width} - x, std::int64_t(k0), std::int64_t(w)));
    const CellRows from_rows = cell_rows(source);
    std::uint8_t* const before = glyph.before.data();
    std::uint8_t* const after = glyph.after.data();
    const std::uint8_t* const before_end = before + glyph.before.capacity();
    const std::uint8_t* const after_end = after + glyph.after.capacity();
    const std::uint8_t* const end = canvas.pixels.data() + canvas.pixels.size();
    const bool whole =
        k0 == 0 && k1 == w && w <= 8 && y >= 0 && y + std::int64_t(h) <= canvas.height;
    if (whole) {
        // The usual cell, wholly on the canvas and at most eight wide: a row at once, without a
        // bound check a row when every row's eight bytes lie in the canvas and the four images.
        std::uint8_t* row = canvas.pixels.data() + static_cast<std::size_t>(y) * canvas.width +
                            static_cast<std::size_t>(x);
        const bool roomy =
            h > 0 && end - (row + (h - 1) * canvas.width) >= 8 &&
            (h - 1) * w + 8 <= std::min({source.before.capacity(), source.after.capacity(),
                                         glyph.before.capacity(), glyph.after.capacity()});
        if (roomy)
            place_glyph_rows(from_rows, before, after, row, canvas.width, w, h);
        else
            for (std::size_t r = 0; r < h; ++r, row += canvas.width)
                place_glyph_pixels(from_rows, before, after, before_end, after_end, row, end, r * w,
                                   w);
    }
    for (std::size_t r = 0; !whole && r < h; ++r) {
        const std::int64_t py = y + static_cast<std::int64_t>(r);
        const bool row_inside = py >= 0 && py < std::int64_t{canvas.height};
        const std::size_t lo = row_inside ? k0 : w, hi = row_inside ? k1 : w;
        // Columns [0, lo) and [hi, w) lie off the canvas, [lo, hi) on it.
        const std::size_t bounds[] = {0, lo, hi, w};
        std::uint8_t* const on =
            canvas.pixels.data() + (row_inside ? static_cast<std::size_t>(py) * canvas.width : 0);
        for (std::size_t part = 0; part < 3; ++part) {
            const std::size_t from = bounds[part], to = bounds[part + 1];
            if (from == to) continue;
            std::uint8_t* row =
                part == 1 ? on + static_cast<std::size_t>(x + std::int64_t(from)) : nullptr;
            place_glyph_pixels(from_rows, before, after, before_end, after_end, row, end,
                               r * w + from, to - from);
        }
    }
    // Shown as well as drawn, as the panel text is: the text layer redraws the line in the
    // look's face instead of the 1990 glyphs.
    canvas.text.shown.push_back(glyph);
}

}  // namespace

void draw(const assets::PanelAssets& assets, const ks1::scene::Scene& scene,
          const panels::GameView& view, panels::PanelCanvas& canvas) {
    if (view.layout_preset == 1) {
        picture::draw({0, 166, 192, 34}, scene, view, canvas);
        return;
    }
    std::ranges::fill(canvas.pixels, std::uint8_t{9});
    const std::uint32_t width = canvas.width < 4 ? 0 : canvas.width - 4;
    const std::vector<std::string> header = key_help(scene, view, canvas.width);
    const std::int64_t visible =
        view.log_expanded ? 20 : std::clamp<std::int64_t>(view.log_lines, 2, 20);
    const std::int64_t fit = canvas.height < 9 ? 0 : (canvas.height - 9) / 9;
    const std::int64_t extra = header.empty() ? 0 : static_cast<std::int64_t>(header.size()) - 1;
    const std::int64_t rows = std::max<std::int64_t>(std::min(visible, fit) - extra, 0);
    // Only the newest lines the rows and the scroll reach are wrapped: when there are fewer,
    // they are all the lines, and when there are that many, the window starts at the first.
    std::vector<LineRef> lines = line_refs(
        view.combat_log, width, scene.combat.texts[0], scene.combat.texts[1],
        static_cast<std::size_t>(rows + std::max<std::int64_t>(view.log_scroll, 0)), true);
    const auto total = static_cast<std::int64_t>(lines.size());
    const std::int64_t s =
        std::clamp<std::int64_t>(view.log_scroll, 0, std::max<std::int64_t>(total - rows, 0));
    std::int64_t end = total - s;
    std::int64_t begin = std::max<std::int64_t>(end - rows, 0);
    // No shown line starts inside an entry: the lines of one whose head lies above the window
    // are left out, their rows blank; when one entry fills the window, its head shows and as
    // many of its lines as the rows hold.
    std::int64_t from = begin;
    while (from < end && !lines[static_cast<std::size_t>(from)].head) ++from;
    if (from == end && begin < end) {
        while (begin > 0 && !lines[static_cast<std::size_t>(begin)].head) --begin;
        end = std::min(begin + rows, total);
        from = begin;
    }
    const auto h = std::max<std::int64_t>(static_cast<std::int64_t>(header.size()), 1);
    // Room for every glyph the header and the rows record (at most one per character or
    // glyph), made once before any is recorded.
    std::size_t glyphs = 0;
    for (const std::string& line : header) glyphs += line.size();
    for (std::int64_t k = from; k < end; ++k) {
        const LineRef& line = lines[static_cast<std::size_t>(k)];
        glyphs += line.is_text ? line.text.size() : line.last - line.first;
    }
    canvas.text.drawn.reserve(canvas.text.drawn.size() + glyphs);
    canvas.text.shown.reserve(canvas.text.shown.size() + glyphs);
    for (std::size_t i = 0; i < header.size(); ++i)
        panels::put_text(assets, canvas, header[i], 2, static_cast<std::int32_t>(9 * i), 15);
    for (std::int64_t k = from - begin; begin + k < end; ++k) {
        const LineRef& line = lines[static_cast<std::size_t>(begin + k)];
        const std::int64_t y = 9 * (k + h);
        if (line.is_text) {
            panels::put_text(assets, canvas, line.text, 2, static_cast<std::int32_t>(y), 14);
            continue;
        }
        std::int64_t x = 2;
        for (std::size_t i = line.first; i < line.last; ++i) {
            const TextRun& glyph = line.entry->glyphs[i];
            draw_glyph(canvas, glyph, x, y);
            x += glyph_advance(glyph);
        }
    }
}

window::UiCommands pointer(const panels::GameView& view, const window::PointerEvent& event,
                           std::int32_t /*x*/, std::int32_t y) {
    using window::PointerKind;
    switch (event.kind) {
        case PointerKind::Key:
            if (event.key == 'L') return {window::ui::ToggleLogSize{}};
            return {window::ui::Input{engine::input::Key{event.key}}};
        case PointerKind::Wheel:
            return {window::ui::ScrollLog{event.amount}};
        case PointerKind::Move: {
            if (view.press.button != 0 || view.press.y >= 4) return {};
            const std::int64_t lines =
                std::int64_t{view.press.log_lines} + (std::int64_t{view.press.y} - y) / 9;
            return {window::ui::SetLogLines{
                static_cast<std::uint8_t>(std::clamp<std::int64_t>(lines, 2, 20))}};
        }
        default:
            return {};
    }
}

}  // namespace app::combat_log
