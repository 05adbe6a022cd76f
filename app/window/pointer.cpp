#include "app/window/pointer.h"

#include <algorithm>
#include <cmath>

#include "app/pipeline/scale.h"
#include "app/pipeline/screen.h"

namespace app::window {

namespace {

// The source position with the larger share in the smoothed picture at destination position
// i (the second one on a tie).
std::uint16_t smoothed_source(std::uint64_t i, std::uint64_t source, std::uint64_t dest,
                              std::uint64_t prescale) {
    const scale::Tap t = scale::tap(i, source, dest, prescale);
    return static_cast<std::uint16_t>(t.weight >= 128 ? t.second : t.first);
}

}  // namespace

std::optional<GamePixel> game_pixel_at(double px, double py, const ScreenRect& rect, Filter filter,
                                       Screen screen) {
    if (rect.w > kMaxSide || rect.h > kMaxSide || rect.w == 0 || rect.h == 0) return std::nullopt;
    if (!std::isfinite(px) || !std::isfinite(py)) return std::nullopt;
    const double u = px - static_cast<double>(rect.x);
    const double v = py - static_cast<double>(rect.y);
    if (!(u >= 0 && u < static_cast<double>(rect.w) && v >= 0 && v < static_cast<double>(rect.h))) {
        return std::nullopt;
    }
    auto cx = static_cast<std::uint64_t>(u);
    auto cy = static_cast<std::uint64_t>(v);
    if (screen == Screen::Crt) {
        const auto at = screen::crt_source(screen::crt_axis(cx, rect.w),
                                           screen::crt_axis(cy, rect.h), rect.w, rect.h);
        if (!at) return std::nullopt;
        cx = at->column;
        cy = at->row;
    }
    using scale::kGameHeight;
    using scale::kGameWidth;
    if (filter == Filter::Nearest) {
        return GamePixel{static_cast<std::uint16_t>(cx * kGameWidth / rect.w),
                         static_cast<std::uint16_t>(cy * kGameHeight / rect.h)};
    }
    const bool sharp = filter == Filter::Sharp;
    const std::uint64_t pu = sharp ? std::max<std::uint64_t>(1, rect.w / kGameWidth) : 1;
    const std::uint64_t pv = sharp ? std::max<std::uint64_t>(1, rect.h / kGameHeight) : 1;
    return GamePixel{smoothed_source(cx, kGameWidth, rect.w, pu),
                     smoothed_source(cy, kGameHeight, rect.h, pv)};
}

}  // namespace app::window
