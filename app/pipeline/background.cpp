#include "app/pipeline/background.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace app::background {

unsigned Workers::available() const {
    return std::thread::hardware_concurrency();
}

std::optional<std::jthread> Workers::start(std::function<void()> job) const {
    try {
        return std::jthread(std::move(job));
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

const Workers& machine_workers() {
    static const Workers workers;
    return workers;
}

std::vector<Band> plan_bands(std::uint64_t width, std::uint64_t height, unsigned available) {
    const std::uint64_t whole = width * height;
    std::uint64_t n = std::min<std::uint64_t>(available == 0 ? 1 : available, kMaxWorkers);
    n = std::min(n, height);
    if (whole < kParallelPixels || n <= 1) return {Band{0, height}};
    const std::uint64_t per_band = (height + n - 1) / n;
    std::vector<Band> bands;
    for (std::uint64_t row = 0; row < height; row += per_band) {
        bands.push_back(Band{row, std::min(per_band, height - row)});
    }
    return bands;
}

std::uint32_t colour(const Look& look) {
    switch (look.background) {
        case Background::Black:
            return 0;
        case Background::DarkGrey:
            return 0x181818;
        case Background::Custom:
            break;
    }
    const Rgb& c = look.custom_background;
    return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

void fill_band(std::span<std::uint32_t> band, std::uint64_t first_row, const ScreenRect& rect,
               std::uint32_t background, Rule rule) {
    if (rect.width == 0) return;
    const std::uint64_t rows = band.size() / rect.width;
    for (std::uint64_t i = 0; i < rows; ++i) {
        const std::uint64_t r = first_row + i;
        auto row = band.subspan(i * rect.width, rect.width);
        if (r < rect.y || r >= rect.y + rect.h) {
            std::fill(row.begin(), row.end(), background);
            continue;
        }
        std::fill(row.begin(), row.begin() + rect.x, background);
        std::fill(row.begin() + rect.x + rect.w, row.end(), background);
        rule(r - rect.y, row.subspan(rect.x, rect.w));
    }
}

Pixels render(const ScreenRect& rect, const Look& look, Rule rule, const Workers& workers) {
    std::uint64_t total = 0;
    if (__builtin_mul_overflow(rect.width, rect.height, &total) || total == 0 ||
        total > kMaxPixels) {
        return {};
    }
    std::uint64_t right = 0, bottom = 0;
    const bool usable = rect.w > 0 && rect.h > 0 &&
                        !__builtin_add_overflow(rect.x, rect.w, &right) && right <= rect.width &&
                        !__builtin_add_overflow(rect.y, rect.h, &bottom) && bottom <= rect.height;
    const std::uint32_t bg = colour(look);
    Pixels out;
    try {
        if (!usable) {
            if (rect.width > kMaxSide || rect.height > kMaxSide) return {};
            out.assign(total, bg);
            return out;
        }
        // Every pixel is written by the band filler below.
        out.resize(total);
    } catch (const std::bad_alloc&) {
        return {};
    }

    const std::span<std::uint32_t> all(out);
    const auto bands = plan_bands(rect.width, rect.height, workers.available());
    if (bands.size() == 1) {
        fill_band(all, 0, rect, bg, rule);
        return out;
    }
    bool all_started = true;
    {
        std::vector<std::jthread> started;
        started.reserve(bands.size());
        for (const Band& band : bands) {
            auto chunk = all.subspan(band.first_row * rect.width, band.rows * rect.width);
            auto thread = workers.start([chunk, first = band.first_row, &rect, bg, rule] {
                fill_band(chunk, first, rect, bg, rule);
            });
            if (!thread) {
                all_started = false;
                break;
            }
            started.push_back(std::move(*thread));
        }
        // Leaving the block joins every started worker before the calling thread writes.
    }
    if (!all_started) fill_band(all, 0, rect, bg, rule);
    return out;
}

}  // namespace app::background
