#include "engine/present/prim.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/present/textlog.h"

namespace engine::prim {

namespace {

using fb::kPlaneBytes;

// Any clip mode but 0 and 2 behaves as mode 1.
bool masks_column(std::uint8_t clip) {
    return clip != 0 && clip != 2;
}

// Applies a write mode to the bits of `mask` in a plane byte, from a pattern byte.
inline void apply(std::uint8_t& byte, std::uint8_t pattern, std::uint8_t mask, std::uint8_t mode) {
    switch (mode) {
        case kAnd:
            byte &= static_cast<std::uint8_t>(pattern | ~mask);
            break;
        case kOr:
            byte |= pattern & mask;
            break;
        case kXor:
            byte ^= pattern & mask;
            break;
        default:
            byte = static_cast<std::uint8_t>((byte & ~mask) | (pattern & mask));
            break;
    }
}

// Combines n bytes with a pattern byte, eight at a time where it can.
template <typename Op>
inline void combine_bytes(std::uint8_t* bytes, std::uint32_t n, std::uint8_t pattern, Op op) {
    const std::uint64_t wide = 0x0101010101010101ULL * pattern;
    std::uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        word = op(word, wide);
        std::memcpy(bytes + i, &word, 8);
    }
    for (; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(op(bytes[i], pattern));
}

std::int32_t wrap32(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// Walks a line with Bresenham from its left end: `put` gets each (row, x), major + 1 of them.
template <typename Put>
void walk_line(std::int64_t row1, std::int64_t x1, std::int64_t row2, std::int64_t x2, Put put) {
    if (x1 > x2) {
        std::swap(row1, row2);
        std::swap(x1, x2);
    }
    const std::int64_t dx = x2 - x1, dy = std::abs(row2 - row1);
    const std::int64_t step = row2 >= row1 ? 1 : -1;
    const std::int64_t major = std::max(dx, dy), minor = std::min(dx, dy);
    std::int64_t e = 2 * minor - major, row = row1, x = x1;
    for (std::int64_t i = 0; i <= major; ++i) {
        put(row, x);
        const bool minor_steps = e >= 0;
        if (dx >= dy) {
            ++x;
            if (minor_steps) row += step;
        } else {
            row += step;
            if (minor_steps) ++x;
        }
        e += 2 * minor;
        if (minor_steps) e -= 2 * major;
    }
}

// Pixels x and x + period of one row are the same pixel, with the same dither colour: 65,536
// when the byte column is masked to 13 bits, 524,288 when only the 16-bit address wraps.
constexpr std::int64_t kMaskedPeriod = 65536;
constexpr std::int64_t kWrapPeriod = 524288;
// Rows r and r + 8,192 of a page are the same plane bytes (8,192 x 40 = 5 x 65,536).
constexpr std::int64_t kRowPeriod = 8192;

// Of `count` steps from `first`, where steps `period` apart do the same, the steps that decide
// the result: each distinct step once, or in XOR mode the steps done an odd number of times.
struct Steps {
    std::int64_t first;
    std::int64_t count;
};
Steps deciding_steps(std::int64_t first, std::int64_t count, std::int64_t period, std::uint8_t mode,
                     bool keep_last) {
    if (count < period) return {first, count};
    const std::int64_t rem = count % period;
    if (mode == kXor) {
        if ((count / period) % 2 == 0) return {first, rem};
        return {first + rem, period - rem};
    }
    return {keep_last ? first + count - period : first, period};
}

// Bytes [start, start + count) of each plane under the run's masks, the address never
// wrapping inside; `left_bit` and `right_bit` are the pixel positions of the run's ends.
void span_bytes(fb::Planes planes, std::uint32_t start, std::uint32_t count, bool odd_row,
                unsigned left_bit, unsigned right_bit, std::uint8_t colour, std::uint8_t mode) {
    const auto left_mask = static_cast<std::uint8_t>(0xFF >> left_bit);
    const auto right_mask = static_cast<std::uint8_t>(0xFF << (7 - right_bit));
    for (unsigned p = 0; p < 4; ++p) {
        std::uint8_t pattern;
        if (colour <= 15) {
            pattern = (colour >> p) & 1 ? 0xFF : 0x00;
        } else {
            const bool low = (colour >> p) & 1, high = (colour >> (4 + p)) & 1;
            pattern = static_cast<std::uint8_t>((low ? (odd_row ? 0x55 : 0xAA) : 0) |
                                                (high ? (odd_row ? 0xAA : 0x55) : 0));
        }
        std::uint8_t* bytes = planes.data() + p * kPlaneBytes + start;
        if (count == 1) {
            apply(bytes[0], pattern, left_mask & right_mask, mode);
            continue;
        }
        apply(bytes[0], pattern, left_mask, mode);
        apply(bytes[count - 1], pattern, right_mask, mode);
        std::uint8_t* middle = bytes + 1;
        const std::uint32_t n = count - 2;
        switch (mode) {
            case kAnd:
                combine_bytes(middle, n, pattern, [](auto a, auto b) { return a & b; });
                break;
            case kOr:
                combine_bytes(middle, n, pattern, [](auto a, auto b) { return a | b; });
                break;
            case kXor:
                combine_bytes(middle, n, pattern, [](auto a, auto b) { return a ^ b; });
                break;
            default:
                std::memset(middle, pattern, n);
                break;
        }
    }
}

// The pixels of row `row` from `left` to `right`, dithered, as put_pixel sets them with the
// column masked (period 65,536) or unmasked (524,288), a byte at a time: each pixel is set once
// (in XOR mode as often as it flips), in pieces whose plane addresses do not wrap.
void run_pixels(fb::Planes planes, std::uint32_t page, std::int32_t row, std::int64_t left,
                std::int64_t right, std::uint8_t colour, std::uint8_t mode, std::int64_t period) {
    const Steps run = deciding_steps(left, right - left + 1, period, mode, false);
    const std::uint32_t base = fb::address(page, row, 0);
    const bool odd_row = row & 1;
    // Most runs start inside the first period: no division for them.
    std::int64_t x =
        run.first >= 0 && run.first < period ? run.first : ((run.first % period) + period) % period;
    for (std::int64_t left_over = run.count; left_over > 0;) {
        // Up to the period's end and up to the pixel whose byte wraps the address.
        std::int64_t end = std::min(period, x + left_over);
        const std::int64_t wrap_x = (std::int64_t{65536} - base) * 8;
        if (x < wrap_x && wrap_x < end) end = wrap_x;
        const std::int64_t last = end - 1;
        const std::uint32_t start = (base + static_cast<std::uint32_t>(x >> 3)) & 0xFFFF;
        const auto count = static_cast<std::uint32_t>((last >> 3) - (x >> 3) + 1);
        span_bytes(planes, start, count, odd_row, static_cast<unsigned>(x & 7),
                   static_cast<unsigned>(last & 7), colour, mode);
        left_over -= end - x;
        x = end == period ? 0 : end;
    }
}

}  // namespace

void mark_drawn(fb::Framebuffer& screen, std::uint8_t clip, std::uint32_t page, std::int64_t top,
                std::int64_t bottom, std::int64_t left, std::int64_t right) {
    if (top > bottom || left > right) return;
    if (clip == 0) {
        top = std::max<std::int64_t>(top, 0);
        bottom = std::min<std::int64_t>(bottom, fb::kHeight - 1);
        left = std::max<std::int64_t>(left, 0);
        right = std::min<std::int64_t>(right, fb::kWidth - 1);
        if (top > bottom || left > right) return;
    } else if (masks_column(clip) && (left < 0 || (right >> 3) > 0x1FFF)) {
        return screen.planes.touch_all();
    }
    // Rows and columns far out give a span of 64 KiB or more: the whole screen.
    constexpr std::int64_t kFar = std::int64_t{1} << 40;
    if (top < -kFar || bottom > kFar || left < -kFar || right > kFar)
        return screen.planes.touch_all();
    const std::int64_t base = std::int64_t{page & 7} * fb::kPageStride;
    const std::int64_t first = base + top * fb::kRowBytes + (left >> 3);
    const std::int64_t last = base + bottom * fb::kRowBytes + (right >> 3);
    screen.planes.touch(static_cast<std::uint32_t>(static_cast<std::uint64_t>(first) & 0xFFFF),
                        static_cast<std::uint64_t>(last - first + 1));
}

void put_pixel(fb::Planes planes, std::uint8_t clip, std::uint32_t page, std::int32_t row,
               std::int32_t x, std::uint8_t colour, std::uint8_t mode) {
    if (clip == 0 && (static_cast<std::uint32_t>(row) >= fb::kHeight ||
                      static_cast<std::uint32_t>(x) >= fb::kWidth))
        return;
    std::int32_t column = x >> 3;
    if (masks_column(clip)) column &= 0x1FFF;
    const std::uint32_t a =
        (page * fb::kPageStride + static_cast<std::uint32_t>(row) * fb::kRowBytes +
         static_cast<std::uint32_t>(column)) &
        0xFFFF;
    const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
    for (unsigned p = 0; p < 4; ++p)
        apply(planes[p * kPlaneBytes + a], (colour >> p) & 1 ? 0xFF : 0x00, mask, mode);
}

void draw_line(fb::Planes planes, std::uint8_t clip, std::uint32_t page, std::int32_t row1,
               std::int32_t x1, std::int32_t row2, std::int32_t x2, std::uint8_t colour,
               std::uint8_t mode) {
    // Vertical runs are never dithered: only the low nibble reaches the planes.
    auto vertical = [&](std::uint8_t vertical_clip) {
        std::int64_t top = std::min(row1, row2), bottom = std::max(row1, row2);
        if (vertical_clip == 0) {
            top = std::max<std::int64_t>(top, 0);
            bottom = std::min<std::int64_t>(bottom, fb::kHeight - 1);
        }
        for (std::int64_t r = top; r <= bottom; ++r)
            put_pixel(planes, vertical_clip, page, wrap32(r), x1, colour, mode);
    };
    if (masks_column(clip) && x1 == x2) return vertical(1);
    if (x1 > x2) {
        std::swap(row1, row2);
        std::swap(x1, x2);
    }
    if (row1 == row2) {
        if (masks_column(clip))
            draw_span(planes, page, row1, x1, x2, colour, mode);
        else if (clip == 2)
            run_pixels(planes, page, row1, x1, x2, colour, mode, kWrapPeriod);
        else if (row1 >= 0 && row1 < fb::kHeight)  // clip mode 0: the part on the screen
            run_pixels(planes, page, row1, std::max(x1, 0), std::min(x2, fb::kWidth - 1), colour,
                       mode, kMaskedPeriod);
        return;
    }
    if (x1 == x2) return vertical(clip);
    walk_line(row1, x1, row2, x2, [&](std::int64_t r, std::int64_t x) {
        put_pixel(planes, clip, page, wrap32(r), wrap32(x), colour, mode);
    });
}

void draw_span(fb::Planes planes, std::uint32_t page, std::int32_t row, std::int32_t left,
               std::int32_t right, std::uint8_t colour, std::uint8_t mode) {
    if (left > right) return;
    run_pixels(planes, page, row, left, right, colour, mode, kMaskedPeriod);
}

void fill_rect(fb::Framebuffer& screen, std::uint8_t clip, std::uint32_t page, std::int32_t row,
               std::int32_t x, std::int32_t rows, std::int32_t width, std::uint8_t colour,
               std::uint8_t mode) {
    const std::int64_t right = std::int64_t{x} + width - 1;
    const std::int64_t region_x = std::min<std::int64_t>(x, right);
    const std::int64_t region_width = width > 0 ? width : 2 - std::int64_t{width};
    const bool strict = masks_column(clip);
    if (mode == kXor)
        textlog::xor_rect(screen, page, row, region_x, rows, region_width, colour,
                          width != 1 || clip == 0);
    else if (rows > 16 || std::abs(std::int64_t{width}) > 16)
        textlog::erase_rect(screen, strict, page, row, region_x, rows, region_width);
    else
        textlog::erase_small_rect(screen, strict, page, row, region_x, rows, region_width);
    mark_drawn(screen, clip, page, row, std::int64_t{row} + rows - 1,
               std::min<std::int64_t>(x, right), std::max<std::int64_t>(x, right));
    const fb::Planes planes = screen.draw_view();
    // Only the rows that can change the result: those on the screen with clip mode 0, else one
    // period of rows (the last one, or in XOR mode the rows that flip an odd number of times).
    Steps deciding{row, std::max<std::int64_t>(rows, 0)};
    if (clip == 0) {
        const std::int64_t top = std::max<std::int64_t>(row, 0);
        const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{row} + rows, fb::kHeight);
        deciding = {top, std::max<std::int64_t>(bottom - top, 0)};
    } else {
        deciding = deciding_steps(deciding.first, deciding.count, kRowPeriod, mode, true);
    }
    for (std::int64_t r = deciding.first; r < deciding.first + deciding.count; ++r)
        draw_line(planes, clip, page, wrap32(r), x, wrap32(r), wrap32(right), colour, mode);
}

void draw_frame(fb::Framebuffer& screen, std::uint8_t clip, std::uint32_t page, std::int32_t top,
                std::int32_t left, std::int32_t bottom, std::int32_t right, std::uint8_t colour,
                std::uint8_t mode) {
    const bool strict = masks_column(clip);
    const std::int64_t edge_x = std::min(left, right);
    const std::int64_t edge_width = std::abs(std::int64_t{right} - left) + 1;
    textlog::erase_small_rect(screen, strict, page, top, edge_x, 1, edge_width);
    textlog::erase_small_rect(screen, strict, page, bottom, edge_x, 1, edge_width);
    mark_drawn(screen, clip, page, std::min(top, bottom), std::max(top, bottom), edge_x,
               std::max(left, right));
    const fb::Planes planes = screen.draw_view();
    if (top < bottom) {
        const std::int64_t side_rows = std::int64_t{bottom} - top - 1;
        textlog::erase_small_rect(screen, strict, page, std::int64_t{top} + 1, left, side_rows, 1);
        textlog::erase_small_rect(screen, strict, page, std::int64_t{top} + 1, right, side_rows, 1);
        draw_line(planes, clip, page, top, left, top, right, colour, mode);
        draw_line(planes, clip, page, bottom, left, bottom, right, colour, mode);
        draw_line(planes, clip, page, top + 1, left, bottom - 1, left, colour, mode);
        draw_line(planes, clip, page, top + 1, right, bottom - 1, right, colour, mode);
    } else {
        draw_line(planes, clip, page, top, left, top, right, colour, mode);
        draw_line(planes, clip, page, bottom, left, bottom, right, colour, mode);
    }
}

void draw_line_logged(fb::Framebuffer& screen, std::uint8_t clip, std::uint32_t page,
                      std::int32_t row1, std::int32_t x1, std::int32_t row2, std::int32_t x2,
                      std::uint8_t colour, std::uint8_t mode) {
    mark_drawn(screen, clip, page, std::min(row1, row2), std::max(row1, row2), std::min(x1, x2),
               std::max(x1, x2));
    const fb::Planes planes = screen.draw_view();
    if (!textlog::enabled_flag() || textlog::muted_flag()) {
        draw_line(planes, clip, page, row1, x1, row2, x2, colour, mode);
        return;
    }
    const bool strict = masks_column(clip);
    if (row1 == row2 || x1 == x2) {
        textlog::erase_rect(screen, strict, page, std::min(row1, row2), std::min(x1, x2),
                            std::abs(std::int64_t{row2} - row1) + 1,
                            std::abs(std::int64_t{x2} - x1) + 1);
        draw_line(planes, clip, page, row1, x1, row2, x2, colour, mode);
        return;
    }
    walk_line(row1, x1, row2, x2, [&](std::int64_t r, std::int64_t x) {
        textlog::erase_rect(screen, strict, page, r, x, 1, 1);
        put_pixel(planes, clip, page, wrap32(r), wrap32(x), colour, mode);
    });
}

}  // namespace engine::prim
