/*
 * Finds the combat log in a dumped picture, cuts it into lines of ink and checks a line against a
 * text. combat_log_box gives a box whose right and bottom edges are exclusive, log_lines turns
 * each band of inked rows inside it into runs of columns, and reads compares those runs with the
 * character positions of the text's words. Everything rests on whether a pixel equals kLogGround,
 * and no state is kept between calls.
 */
#include "tests/kit/log_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kit {

namespace {

std::uint32_t pixel(const Picture& p, std::uint32_t x, std::uint32_t y) {
    return p.pixels[std::size_t{y} * p.width + x];
}

// Each word of `text` as its first and last character.
std::vector<std::pair<int, int>> words_of(std::string_view text) {
    std::vector<std::pair<int, int>> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        // The inner loop stops on the word's last character, so "ab  c" gives (0, 1) and (4, 4)
        // and repeated spaces add no empty words.
        const int first = static_cast<int>(i);
        while (i + 1 < text.size() && text[i + 1] != ' ') ++i;
        out.emplace_back(first, static_cast<int>(i));
    }
    return out;
}

}  // namespace

std::optional<Box> combat_log_box(const Picture& p) {
    // The lowest row of the lower half mostly in the ground gives the box's columns; its rows
    // are those with the ground at both ends, which text never reaches.
    std::optional<std::uint32_t> clear;
    for (std::uint32_t y = p.height; y-- > p.height / 2 && !clear;) {
        const auto row = p.pixels.begin() + std::ptrdiff_t{y} * p.width;
        if (std::count(row, row + p.width, kLogGround) > p.width / 3) clear = y;
    }
    if (!clear) return std::nullopt;
    std::uint32_t left = 0, right = p.width;
    while (left < right && pixel(p, left, *clear) != kLogGround) ++left;
    while (right > left && pixel(p, right - 1, *clear) != kLogGround) --right;
    const auto edged = [&](std::uint32_t y) {
        return pixel(p, left, y) == kLogGround && pixel(p, right - 1, y) == kLogGround;
    };
    std::uint32_t top = *clear, bottom = *clear + 1;
    while (top > 0 && edged(top - 1)) --top;
    while (bottom < p.height && edged(bottom)) ++bottom;
    return Box{left, top, right, bottom};
}

std::vector<InkRuns> log_lines(const Picture& p, const Box& box) {
    const auto ink = [&](std::uint32_t x, std::uint32_t y) { return pixel(p, x, y) != kLogGround; };
    const auto row_has_ink = [&](std::uint32_t y) {
        for (std::uint32_t x = box.x0; x < box.x1; ++x)
            if (ink(x, y)) return true;
        return false;
    };
    std::vector<InkRuns> lines;
    std::uint32_t y = box.y0;
    while (y < box.y1) {
        if (!row_has_ink(y)) {
            ++y;
            continue;
        }
        const std::uint32_t top = y;
        while (y < box.y1 && row_has_ink(y)) ++y;
        InkRuns runs;
        for (std::uint32_t x = box.x0; x < box.x1; ++x) {
            bool on = false;
            for (std::uint32_t r = top; r < y && !on; ++r) on = ink(x, r);
            if (!on) continue;
            if (!runs.empty() && runs.back().second + 1 == x)
                runs.back().second = x;
            else
                runs.emplace_back(x, x);
        }
        lines.push_back(std::move(runs));
    }
    return lines;
}

bool reads(const InkRuns& line, std::string_view text) {
    const std::vector<std::pair<int, int>> want = words_of(text);
    if (want.empty() || line.empty()) return want.empty() && line.empty();
    const double x0 = line.front().first;
    // The pitch from the first ink to the last word's, whose glyphs begin alike within their
    // characters; a single word's from its width.
    const auto& tail = want.back();
    double pitch = (line.back().second + 1 - x0) / (tail.second + 1);
    if (tail.first > 0) {
        // Walking back from the right, this stops at the first run that begins before the final
        // word; the run after it opens that word. For "ab cd" with ink from 100 to 148 and "cd"
        // starting at 130, the estimate is 49 / 5 = 9.8, the limit 2.5 * 9.8 = 24.5, and the pitch
        // becomes 30 / 3 = 10.
        const auto from = std::find_if(line.rbegin(), line.rend(), [&](const auto& run) {
            return run.first - x0 < (tail.first - 0.5) * pitch;
        });
        if (from != line.rbegin()) pitch = ((from - 1)->first - x0) / tail.first;
    }
    const auto at = [&](double x, double shift) {
        return static_cast<int>(std::floor((x - x0) / pitch + shift));
    };
    std::vector<std::pair<int, int>> seen;
    std::uint32_t end = 0;
    for (const auto& [first, last] : line) {
        // Runs from log_lines come in rising order, so the unsigned gap does not wrap. At a pitch
        // of 10, a word starting at offset 28 still floors to character 3, and one ending at 48 to
        // character 4.
        if (seen.empty() || first - end > pitch / 2) seen.emplace_back(at(first, 0.25), 0);
        seen.back().second = at(last, -0.25);
        end = last;
    }
    return seen == want;
}

}  // namespace kit
