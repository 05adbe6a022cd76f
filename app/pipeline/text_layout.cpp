// Line layout of the recorded character cells: cells that continue each other form lines, each
// line gets one character cell size and a vertical offset in output pixels.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "app/pipeline/text.h"
#include "app/pipeline/text_math.h"

namespace app::text {

namespace {

using namespace math;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr int kMaxPasses = 64;

// A lowered cell counts two rows further down when lines are matched: y 10 lowered lines up with y
// 12 not lowered.
std::int64_t nominal_top(const TextRun& c) {
    return sat_add(c.y, c.lowered ? 2 : 0);
}

std::int64_t raise_rows(const TextRun& c) {
    return c.lowered ? 2 : 0;
}

// Codes 208 to 217. As a line's first cell they let its minimum height count up to 12 source rows
// instead of 8, and lines holding them share sizes only with each other.
bool tall_digit(const TextRun& c) {
    return !c.text.empty() && c.text[0] >= 208 && c.text[0] <= 217;
}

// The first and last rows (within the cell) holding an ink pixel: one where exactly one of
// before and after has an entry, or both have one and they differ.
struct InkRows {
    std::int64_t first = 0;
    std::int64_t last = 0;
};
std::optional<InkRows> ink_rows(const TextRun& c) {
    const std::size_t n = std::max(c.before.size(), c.after.size());
    // At least 1, as it divides below; index 17 in a cell 8 wide is row 2.
    const std::size_t w = std::max<std::size_t>(c.width, 1);
    std::optional<InkRows> out;
    for (std::size_t i = 0; i < n; ++i) {
        const bool ink = i >= c.before.size() || i >= c.after.size() || c.before[i] != c.after[i];
        if (!ink) continue;
        const auto row = static_cast<std::int64_t>(i / w);
        if (!out) out = InkRows{row, row};
        out->last = row;
    }
    return out;
}

struct Band {
    std::int64_t top = 0;
    std::int64_t bottom = 0;  // exclusive
};

// The rows of background the line's text stands on.
Band text_band(const std::vector<const TextRun*>& cells, std::int64_t left, std::int64_t right,
               std::uint64_t sw, std::uint64_t sh, std::span<const std::uint8_t> source) {
    const auto ssh = static_cast<std::int64_t>(sh);
    const auto ssw = static_cast<std::int64_t>(sw);
    // The size test divides rather than multiplying sw by sh, which could overflow; with no usable
    // picture the band is its full height.
    if (sw == 0 || sh == 0 || source.size() / sw != sh || source.size() % sw != 0) return {0, ssh};

    std::optional<std::pair<std::int64_t, std::int64_t>> ink;
    std::int64_t min_y = std::numeric_limits<std::int64_t>::max();
    std::int64_t max_y = std::numeric_limits<std::int64_t>::min();
    for (const TextRun* c : cells) {
        min_y = std::min(min_y, c->y);
        max_y = std::max(max_y, sat_add(c->y, std::int64_t{c->height} - 1));
        if (auto rows = ink_rows(*c)) {
            const std::int64_t a = sat_add(c->y, rows->first), b = sat_add(c->y, rows->last);
            if (!ink) ink = {a, b};
            ink->first = std::min(ink->first, a);
            ink->second = std::max(ink->second, b);
        }
    }
    const auto [ink_top, ink_bottom] = ink ? *ink : std::pair{min_y, max_y};

    // Pixel values that count as background: those saved before drawing in the ink rows and, for
    // dirty cells, differing ones the picture now holds in their place.
    std::array<bool, 256> marked{};
    for (const TextRun* c : cells) {
        const std::size_t w = std::max<std::size_t>(c->width, 1);
        for (std::size_t k = 0; k < c->before.size(); ++k) {
            const std::int64_t row = sat_add(c->y, static_cast<std::int64_t>(k / w));
            if (row >= ink_top && row <= ink_bottom) marked[c->before[k]] = true;
        }
        if (!c->dirty) continue;
        for (std::size_t k = 0; k < c->before.size() && c->width > 0; ++k) {
            const std::int64_t py = c->y + static_cast<std::int64_t>(k / c->width);
            const std::int64_t px = c->x + static_cast<std::int64_t>(k % c->width);
            if (py < 0 || py >= ssh || px < 0 || px >= ssw) continue;
            const std::uint8_t now = source[static_cast<std::size_t>(py * ssw + px)];
            if (now != c->before[k]) marked[now] = true;
        }
    }

    const std::int64_t from = std::max<std::int64_t>(left, 0);
    const std::int64_t to = std::min(right, ssw);
    const std::int64_t columns = to - from;
    if (columns <= 0) return {ink_top, sat_add(ink_bottom, 1)};

    // A row joins the band while fewer than half its pixels in the columns are unmarked.
    auto stands = [&](std::int64_t row) {
        std::int64_t other = 0;
        const std::uint8_t* p = source.data() + row * ssw;
        for (std::int64_t x = from; x < to; ++x) other += marked[p[x]] ? 0 : 1;
        return columns > 2 * other;
    };
    Band band{ink_top, 0};
    // Skips the upward walk when the ink starts below the picture, where stands would read past
    // the source.
    if (ink_top - 1 < ssh) {
        for (std::int64_t row = ink_top - 1; row >= 0; --row) {
            if (!stands(row)) break;
            band.top = row;
        }
    }
    const std::int64_t below = sat_add(ink_bottom, 1);
    // Holds when every row down to the picture's end stands; ink below the picture keeps its own
    // end.
    band.bottom = std::max(ssh, below);
    for (std::int64_t row = std::max<std::int64_t>(below, 0); row < ssh; ++row) {
        if (!stands(row)) {
            band.bottom = row;
            break;
        }
    }
    return band;
}

// Whether a character folds to a letter or a digit.
bool alphanumeric(const TextRun& c) {
    if (c.text.empty()) return false;
    const auto ch = fold_char(c.text[0]);
    return ch && ((*ch >= U'0' && *ch <= U'9') || (*ch >= U'A' && *ch <= U'Z') ||
                  (*ch >= U'a' && *ch <= U'z'));
}

// The 1990 baseline of a line: the highest ink bottom of its letters and digits, else the
// lowest ink bottom of any cell; none without ink.
std::optional<std::int64_t> baseline(const std::vector<const TextRun*>& cells) {
    std::optional<std::int64_t> letters, any;
    for (const TextRun* c : cells) {
        const auto rows = ink_rows(*c);
        if (!rows) continue;
        const std::int64_t bottom = sat_add(c->y, rows->last + 1);
        any = any ? std::max(*any, bottom) : bottom;
        // Taking the smallest bottom keeps descenders from lowering the baseline: bottoms 10, 10
        // and 12 give 10.
        if (alphanumeric(*c)) letters = letters ? std::min(*letters, bottom) : bottom;
    }
    return letters ? letters : any;
}

// Runs the pairwise harmonisation until a pass changes nothing, at most 64 passes.
template <typename Pass>
void harmonise(Pass pass) {
    for (int i = 0; i < kMaxPasses; ++i)
        if (!pass()) break;
}

}  // namespace

// Chains cells into lines, measures each in source pixels, evens sizes out among related lines,
// then fixes cell sizes and offsets in output pixels. The lines keep the caller's TextRun
// pointers, so the runs must outlive them. The per-line vectors are indexed like lines, whose
// order therefore must not change once they are filled.
std::vector<TextLine> layout_lines(std::span<const TextRun* const> cells, std::uint64_t sw,
                                   std::uint64_t sh, std::span<const std::uint8_t> source, float sx,
                                   float sy, std::uint64_t iy) {
    std::vector<const TextRun*> order(cells.begin(), cells.end());
    // Left to right, so the cells a line already holds are in place before the one that continues
    // it.
    std::stable_sort(order.begin(), order.end(), [](const TextRun* a, const TextRun* b) {
        if (a->x != b->x) return a->x < b->x;
        return nominal_top(*a) < nominal_top(*b);
    });

    std::vector<TextLine> lines;
    for (const TextRun* c : order) {
        // Rows are compared with the line's first cell, so small steps cannot add up to a slope.
        // The x must match exactly: after a cell at 40 with ink width 7, x 47 joins and x 48 does
        // not.
        auto joins = [&](const TextLine& line) {
            const TextRun& first = *line.cells.front();
            const TextRun& last = *line.cells.back();
            const std::int64_t a = nominal_top(first), b = nominal_top(*c);
            const bool near = a > b ? a - b <= 2 : b - a <= 2;
            return near && sat_add(last.x, last.ink_width) == c->x;
        };
        auto it = std::find_if(lines.begin(), lines.end(), joins);
        if (it == lines.end()) {
            lines.emplace_back();
            it = lines.end() - 1;
        }
        it->cells.push_back(c);
    }

    const std::size_t count = lines.size();
    const float fiy = to_float(iy);
    std::vector<Band> bands(count);
    std::vector<float> size(count), height(count), gap2(count);
    std::vector<bool> digits(count), cramped(count);
    for (std::size_t i = 0; i < count; ++i) {
        TextLine& line = lines[i];
        line.top = std::numeric_limits<std::int64_t>::max();
        for (const TextRun* c : line.cells) line.top = std::min(line.top, c->y);
        line.left = line.cells.front()->x;
        line.right = sat_add(line.cells.back()->x, line.cells.back()->ink_width);
        bands[i] = text_band(line.cells, line.left, line.right, sw, sh, source);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const TextLine& line = lines[i];
        const float n = to_float(static_cast<std::uint64_t>(line.cells.size()));
        float gap = kInfinity;
        for (const TextLine& other : lines) {
            if (other.top > line.top + 2 && line.left < other.right && other.left < line.right)
                gap = std::min(gap, to_float(other.top - line.top) * sy);
        }
        const float a = std::floor(sx * to_float(line.right - line.left) / n);
        const float room = to_float(bands[i].bottom - std::max(bands[i].top, line.top)) * sy - fiy;
        cramped[i] = room < 1.0f;
        size[i] = std::min({a * 14.0f * 0.125f, room, 14.0f * sy, gap - fiy});
        gap2[i] = gap - fiy;
        const TextRun& first = *line.cells.front();
        // The source rows behind the height floor, read from the first cell alone, without the two
        // rows of a lowered one.
        const std::int64_t e =
            std::min<std::int64_t>(tall_digit(first) ? 12 : 8,
                                   std::max<std::int64_t>(first.height - raise_rows(first), 0));
        height[i] = to_float(e) * sy;
        digits[i] = std::any_of(line.cells.begin(), line.cells.end(),
                                [](const TextRun* c) { return tall_digit(*c); });
    }

    // Each test below is symmetric, so a relation is entered from both sides and sizes travel both
    // ways.
    std::vector<std::vector<std::size_t>> related(count);
    for (std::size_t l = 0; l < count; ++l) {
        for (std::size_t m = 0; m < count; ++m) {
            // A line whose band leaves no output row for its cells (characters cut down to a
            // row or two by a fill over them) is drawn a pixel high; it shares its size with no
            // other line, or text printed just below it would shrink to nothing.
            if (l == m || digits[l] != digits[m] || cramped[l] || cramped[m]) continue;
            const TextLine& a = lines[l];
            const TextLine& b = lines[m];
            const std::int64_t dt = a.top > b.top ? a.top - b.top : b.top - a.top;
            const std::int64_t dl = a.left > b.left ? a.left - b.left : b.left - a.left;
            // Up to 32 source pixels may part two lines on a row: a right end at 100 reaches a
            // left at 132, not 133.
            const bool same_row =
                dt <= 2 && !(sat_add(b.right, 32) < a.left) && !(sat_add(a.right, 32) < b.left);
            const bool stacked = dt <= 16 && (dl <= 2 || (a.left < b.right && b.left < a.right));
            if (same_row || stacked) related[l].push_back(m);
        }
    }

    harmonise([&] {
        // Reading from copies makes a pass independent of line order. Values move one relation per
        // pass: sizes 42, 42, 30 in a chain become 42, 30, 30, then 30, 30, 30, and a third pass
        // ends it. Sizes and gaps fall to the group's smallest, heights rise to its largest.
        const auto s0 = size, h0 = height, g0 = gap2;
        for (std::size_t l = 0; l < count; ++l) {
            for (std::size_t m : related[l]) {
                size[l] = std::min(size[l], s0[m]);
                height[l] = std::max(height[l], h0[m]);
                gap2[l] = std::min(gap2[l], g0[m]);
            }
        }
        return size != s0 || height != h0 || gap2 != g0;
    });
    for (std::size_t i = 0; i < count; ++i) {
        // The next line limits the height, but not to less than six source rows less iy; the band
        // then limits it regardless.
        height[i] = std::min(height[i], std::max(gap2[i], 6.0f * sy - fiy));
        height[i] = std::min(
            height[i], to_float(bands[i].bottom - std::max(bands[i].top, lines[i].top)) * sy - fiy);
    }
    // The band limits differ by line and may have parted related heights; the smallest now wins.
    harmonise([&] {
        const auto h0 = height;
        for (std::size_t l = 0; l < count; ++l)
            for (std::size_t m : related[l]) height[l] = std::min(height[l], h0[m]);
        return height != h0;
    });

    std::vector<std::int64_t> preferred(count);
    for (std::size_t i = 0; i < count; ++i) {
        TextLine& line = lines[i];
        // height is a floor under size: size 12 with height 24 gives cells 24 high.
        const std::int64_t gh = std::max<std::int64_t>(round_i64(std::max(size[i], height[i])), 1);
        line.gh = static_cast<std::uint64_t>(gh);
        const float fgh = to_float(gh);
        const auto base = baseline(line.cells);
        // Puts the glyphs' baseline, three quarters down the cell, on the recorded one: a baseline
        // 8 rows down at sy 3 with gh 28 gives 24 - 21 = 3. A line without ink is centred in eight
        // source rows instead.
        const float e =
            base ? to_float(*base - line.top) * sy - 0.75f * fgh : (8.0f * sy - fgh) * 0.5f;
        const float pref = std::max(e, 0.0f);
        float off = pref;
        if (base) {
            // Keeps the cells in the band, the top winning when they do not fit. With the line at
            // 10, the band 8 to 20, sy and iy 3 and gh 28, the lower limit is 30 - 3 - 28 = -1, so
            // a preferred 3 becomes -1.
            off = std::max(to_float(bands[i].top - line.top) * sy,
                           std::min(to_float(bands[i].bottom - line.top) * sy - fiy - fgh, pref));
        }
        const float n = to_float(static_cast<std::uint64_t>(line.cells.size()));
        // A single cell may grow wider than its own advance, as no neighbour in the line follows
        // it.
        const float own = line.cells.size() == 1
                              ? kInfinity
                              : std::floor(to_float(line.right - line.left) * sx / n);
        // Equal shares of the room up to the picture's right edge; a line starting beyond it ends
        // with width 1.
        const float edge = std::floor(sx * to_float(static_cast<std::int64_t>(sw) - line.left) / n);
        const float narrow = std::round(fgh * 8.0f / 14.0f);
        line.gw = static_cast<std::uint64_t>(
            std::max<std::int64_t>(sat_i64(std::min({edge, own, narrow})), 1));
        line.yoff = round_i64(off);
        preferred[i] = round_i64(pref);
    }

    // Lines pushed down by an overlapping line above, never beyond their preferred offset.
    std::vector<std::size_t> by_top(count);
    std::iota(by_top.begin(), by_top.end(), std::size_t{0});
    // Upper lines come first, so the offset a lower line reads is already final. Only indices are
    // sorted, since preferred and the returned order follow lines.
    std::stable_sort(by_top.begin(), by_top.end(),
                     [&](std::size_t a, std::size_t b) { return lines[a].top < lines[b].top; });
    for (std::size_t r : by_top) {
        TextLine& low = lines[r];
        // Only lines that the band held above their preferred offset can be pushed down.
        if (low.yoff >= preferred[r]) continue;
        std::optional<std::int64_t> z;
        for (const TextLine& up : lines) {
            if (!(up.top < low.top - 2 && up.right > low.left && up.left < low.right)) continue;
            // The first free output row below the upper line, iy rows of space included, counted
            // from the lower line's top: tops 10 and 20, sy and iy 3, gh 28 and yoff 3 give 30 +
            // 28 + 3 + 3 - 60 = 4.
            const std::int64_t bottom =
                round_i64(to_float(up.top) * sy) + static_cast<std::int64_t>(up.gh) + up.yoff +
                static_cast<std::int64_t>(iy) - round_i64(to_float(low.top) * sy);
            z = z ? std::max(*z, bottom) : bottom;
        }
        if (z) low.yoff = std::max(low.yoff, std::min(*z, preferred[r]));
    }
    return lines;
}

}  // namespace app::text
