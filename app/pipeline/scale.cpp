/*
 * Works out where the game screen sits in an output area and resizes pictures to a given size.
 * scale_frame checks the sizes and moves the lent buffer into either the nearest or the smooth
 * filter. The smooth filter blends along each source row with column taps computed once, then
 * blends two such rows into each output row. Both filters keep the last source rows they worked
 * on, so neighbouring output rows that need the same ones cost little.
 */
#include "app/pipeline/scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace app::scale {

ScreenRect place_screen(std::uint64_t width, std::uint64_t height, const Look& look) {
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        return ScreenRect{0, 0, 0, 0, width, height};
    }
    const std::uint64_t e = height_unit(look.shape);
    // The largest whole factor that fits both ways: 1920 x 1080 with a height unit of 240 gives
    // min(4, 6) = 4, a screen of 1280 x 960. It is 0 when the area is smaller than one unit, and
    // the proportional fit below is used instead.
    const std::uint64_t k = std::min(height / e, width / kGameWidth);
    std::uint64_t w = 0, h = 0;
    if (k >= 1 && look.scale == Scale::Integer) {
        w = kGameWidth * k;
        h = e * k;
    } else if (e * width > kGameWidth * height) {
        h = height;
        w = kGameWidth * height / e;
    } else {
        w = width;
        // A very narrow area would round down to no rows at all: 240 * 1 / 320 is 0.
        h = std::max<std::uint64_t>(1, e * width / kGameWidth);
    }
    // Centred; an odd spare pixel goes to the right or the bottom.
    return ScreenRect{(width - w) / 2, (height - h) / 2, w, h, width, height};
}

std::uint32_t nearest_weight(double z) {
    return static_cast<std::uint32_t>(std::round(z));
}

Tap tap(std::uint64_t i, std::uint64_t source, std::uint64_t dest, std::uint64_t prescale) {
    const std::uint64_t span = prescale * source;
    // The centre of destination position i, carried over to source positions. With 320 onto 640
    // and no prescale, i = 1 gives 320 * 1.5 / 640 - 0.5 = 0.25: positions 0 and 1, weight 64.
    double p =
        static_cast<double>(span) * (static_cast<double>(i) + 0.5) / static_cast<double>(dest) -
        0.5;
    if (p < 0) p = 0;
    const double f = std::floor(p);
    const auto fi = static_cast<std::uint64_t>(f);
    // The minimum holds both taps on the last position at the far edge. Dividing by prescale leads
    // back from repeated positions to source ones, so a blend shows only where two different
    // source positions meet. The weight can round up to 256, which mix takes as the second colour
    // alone.
    return Tap{std::min(span - 1, fi) / prescale, std::min(span - 1, fi + 1) / prescale,
               nearest_weight((p - f) * 256.0)};
}

std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t t) {
    // Red and blue side by side, then green: every channel's sum stays within its 16 bits.
    const std::uint32_t u = 256 - t;
    // The two weights add up to 256, so a channel's sum is at most 255 * 256 + 128 = 65408 and
    // cannot carry into its neighbour.
    const std::uint32_t rb = (((a & 0xFF00FF) * u + (b & 0xFF00FF) * t + 0x800080) >> 8) & 0xFF00FF;
    const std::uint32_t g = (((a & 0xFF00) * u + (b & 0xFF00) * t + 0x8000) >> 8) & 0xFF00;
    return rb | g;
}

bool fill_frame(Pixels& out, std::uint64_t width, std::uint64_t height, std::uint32_t colour) {
    // The sides are tested first, so the product cannot overflow.
    if (width > kMaxSide || height > kMaxSide || width * height == 0) {
        out.clear();
        return false;
    }
    try {
        out.assign(width * height, colour);
        return true;
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
}

Pixels filled_frame(std::uint64_t width, std::uint64_t height, std::uint32_t colour) {
    Pixels out;
    fill_frame(out, width, height, colour);
    return out;
}

void nearest_rows(std::span<const std::uint32_t> source, std::uint64_t sw, std::uint64_t sh,
                  std::uint64_t dw, std::uint64_t dh, std::uint64_t first, std::uint64_t last,
                  std::uint32_t* out, std::uint64_t stride, std::uint64_t left,
                  std::uint64_t right) {
    right = std::min(right, dw);
    if (left >= right) return;
    std::vector<std::uint64_t> columns(right - left);
    for (std::uint64_t x = left; x < right; ++x) columns[x - left] = x * sw / dw;
    const std::uint32_t* built = nullptr;  // the destination row that holds the current source row
    // sh is no valid source row, so the first row is always built and never copied from the null
    // pointer.
    std::uint64_t built_source = sh;
    for (std::uint64_t y = first; y < last; ++y) {
        const std::uint64_t r = y * sh / dh;
        std::uint32_t* row = out + (y - first) * stride + left;
        if (r == built_source) {
            std::memcpy(row, built, columns.size() * sizeof(std::uint32_t));
            continue;
        }
        const std::uint32_t* src = source.data() + r * sw;
        for (std::size_t x = 0; x < columns.size(); ++x) row[x] = src[columns[x]];
        built = row;
        built_source = r;
    }
}

namespace {

Pixels scale_nearest(std::span<const std::uint32_t> source, std::uint64_t sw, std::uint64_t sh,
                     std::uint64_t dw, std::uint64_t dh, Pixels out) {
    nearest_rows(source, sw, sh, dw, dh, 0, dh, out.data(), dw);
    return out;
}

Pixels scale_smooth(std::span<const std::uint32_t> source, std::uint64_t sw, std::uint64_t sh,
                    std::uint64_t dw, std::uint64_t dh, bool sharp, Pixels out) {
    // The whole part of the enlargement: 1440 over 320 gives 4. Shrinking gives 0, raised to 1,
    // which is the same as the soft filter.
    const std::uint64_t pu = sharp ? std::max<std::uint64_t>(1, dw / sw) : 1;
    const std::uint64_t pv = sharp ? std::max<std::uint64_t>(1, dh / sh) : 1;
    std::vector<Tap> columns(dw);
    for (std::uint64_t x = 0; x < dw; ++x) columns[x] = tap(x, sw, dw, pu);
    Pixels upper = filled_frame(dw, 1, 0);
    Pixels lower = filled_frame(dw, 1, 0);
    if (upper.empty() || lower.empty()) return {};
    auto smooth_row = [&](std::uint64_t r, Pixels& buffer) {
        const std::uint32_t* src = source.data() + r * sw;
        for (std::uint64_t x = 0; x < dw; ++x) {
            const Tap& t = columns[x];
            buffer[x] = mix(src[t.first], src[t.second], t.weight);
        }
    };
    bool have_pair = false;
    std::uint64_t r0 = 0, r1 = 0;
    for (std::uint64_t y = 0; y < dh; ++y) {
        const Tap rows = tap(y, sh, dh, pv);
        if (!have_pair || rows.first != r0 || rows.second != r1) {
            // Going down by one source row makes the old lower row the new upper one, so only one
            // row has to be smoothed.
            if (have_pair && rows.first == r1) {
                std::swap(upper, lower);  // the lower row moves up: smoothed already
            } else {
                smooth_row(rows.first, upper);
            }
            smooth_row(rows.second, lower);
            r0 = rows.first;
            r1 = rows.second;
            have_pair = true;
        }
        std::uint32_t* row = out.data() + y * dw;
        // Mixing a colour with itself, or with weight 0, gives it back unchanged, so a copy has
        // the same result.
        if (r0 == r1 || rows.weight == 0) {
            std::memcpy(row, upper.data(), dw * sizeof(std::uint32_t));
        } else {
            for (std::uint64_t x = 0; x < dw; ++x) row[x] = mix(upper[x], lower[x], rows.weight);
        }
    }
    return out;
}

}  // namespace

Pixels scale_frame(std::span<const std::uint32_t> source, std::uint64_t sw, std::uint64_t sh,
                   std::uint64_t dw, std::uint64_t dh, const Look& look, Pixels reuse) {
    std::uint64_t total = 0;
    if (__builtin_mul_overflow(dw, dh, &total) || total == 0 || total > kMaxPixels) return {};
    std::uint64_t count = 0;
    // The storage is filled with black, or left empty where fill_frame refuses the size.
    if (sw == 0 || sh == 0 || __builtin_mul_overflow(sw, sh, &count) || source.size() != count) {
        fill_frame(reuse, dw, dh, 0);
        return reuse;
    }
    if (dw > kMaxSide) return {};
    // Also covers the column tables allocated inside the filters. After a failure the lent storage
    // is gone too, since it was moved in.
    try {
        // Every pixel is written by the filters below.
        Pixels out = std::move(reuse);
        out.resize(total);
        if (look.filter == Filter::Nearest)
            return scale_nearest(source, sw, sh, dw, dh, std::move(out));
        return scale_smooth(source, sw, sh, dw, dh, look.filter == Filter::Sharp, std::move(out));
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace app::scale
