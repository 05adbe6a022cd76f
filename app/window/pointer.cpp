/*
 * Turns a pointer position back into the picture position shown there, in two separate ways.
 * `game_pixel_at` goes straight from the window to a pixel of the game screen, undoing the crt
 * bend first and the filter second. The `render` half splits the same job: `pointer_in_image`
 * undoes the bend and gives a window point, and `window_to_screen_point` takes that point into one
 * canvas rectangle. Nothing is kept between calls, so the caller must pass the placement and look
 * the picture was drawn with.
 */
#include "app/window/pointer.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    // A zero side would be divided by further down.
    if (rect.w > kMaxSide || rect.h > kMaxSide || rect.w == 0 || rect.h == 0) return std::nullopt;
    if (!std::isfinite(px) || !std::isfinite(py)) return std::nullopt;
    const double u = px - static_cast<double>(rect.x);
    const double v = py - static_cast<double>(rect.y);
    // The right and bottom edges are outside: with a width of 960, u = 959.9 is still column 959
    // and u = 960 is none.
    if (!(u >= 0 && u < static_cast<double>(rect.w) && v >= 0 && v < static_cast<double>(rect.h))) {
        return std::nullopt;
    }
    auto cx = static_cast<std::uint64_t>(u);
    auto cy = static_cast<std::uint64_t>(v);
    // The bend was put on after scaling, so it comes off first; a spot whose source lies outside
    // the picture has no game pixel.
    if (screen == Screen::Crt) {
        const auto at = screen::crt_source(screen::crt_axis(cx, rect.w),
                                           screen::crt_axis(cy, rect.h), rect.w, rect.h);
        if (!at) return std::nullopt;
        cx = at->column;
        cy = at->row;
    }
    using scale::kGameHeight;
    using scale::kGameWidth;
    // Plain proportion, rounded down: in a 960 wide picture column 959 gives 959 * 320 / 960 =
    // 319.
    if (filter == Filter::Nearest) {
        return GamePixel{static_cast<std::uint16_t>(cx * kGameWidth / rect.w),
                         static_cast<std::uint16_t>(cy * kGameHeight / rect.h)};
    }
    // Sharp enlarges by a whole factor before it smooths: a width of 1000 gives 1000 / 320 = 3. A
    // picture smaller than the game screen would give 0, so the factor is at least 1.
    const bool sharp = filter == Filter::Sharp;
    const std::uint64_t pu = sharp ? std::max<std::uint64_t>(1, rect.w / kGameWidth) : 1;
    const std::uint64_t pv = sharp ? std::max<std::uint64_t>(1, rect.h / kGameHeight) : 1;
    return GamePixel{smoothed_source(cx, kGameWidth, rect.w, pu),
                     smoothed_source(cy, kGameHeight, rect.h, pv)};
}

}  // namespace app::window

namespace app::render {

namespace {

// The clamp comes before the cast because converting a double that does not fit the integer type
// is undefined.
std::int64_t cut_offset(double v) {
    const double c = std::clamp(std::trunc(v), -1'000'000.0, 1'000'000.0);
    return static_cast<std::int64_t>(c);
}

// One axis of a window point inside a rectangle at `at` of `size` canvas units.
std::int32_t axis_point(std::int64_t p, std::uint32_t origin, std::uint32_t image,
                        std::uint32_t canvas, std::int64_t at, std::uint32_t size, Filter filter) {
    const std::uint64_t iw = image;
    const std::uint64_t cw = std::max<std::uint32_t>(canvas, 1);
    // Canvas units to image pixels, cut to the image. With an image of 960 over a canvas of 320, a
    // rectangle at 80 of size 100 covers pixels 240 up to 540.
    const auto edge = [&](std::int64_t units) {
        return std::min<std::uint64_t>(
            iw, static_cast<std::uint64_t>(std::max<std::int64_t>(units, 0)) * iw / cw);
    };
    const std::uint64_t x0 = edge(at), x1 = edge(at + size);
    // A rectangle that covers no pixel has no span to divide by.
    if (size == 0 || x0 >= x1) return 0;
    const std::int64_t c = p - static_cast<std::int64_t>(x0) - origin;
    const auto d = static_cast<std::int64_t>(x1 - x0);
    const std::int64_t w = size;
    const auto narrow = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(
            v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    };
    // Rounded down, so that a point before the rectangle stays before it.
    const auto floor_div = [](std::int64_t a, std::int64_t b) {
        // Plain division would round -100 / 300 to 0, which is inside; this gives -1.
        return a >= 0 ? a / b : -((-a + b - 1) / b);
    };
    // Points outside the span take the plain proportion under the smoothing filters too, since the
    // clamp below would pull them inside.
    if (c < 0 || c >= d || filter == Filter::Nearest) return narrow(floor_div(c * w, d));
    const std::int64_t f = filter == Filter::Sharp ? std::max<std::int64_t>(d / w, 1) : 1;
    // Pixel centres are matched to source centres: with w = 100, d = 300 and f = 1, c = 4 gives
    // 100 * 4.5 / 300 - 0.5 = 1.
    const double g =
        static_cast<double>(w * f) * (static_cast<double>(c) + 0.5) / static_cast<double>(d) - 0.5;
    // To the nearest 1/256, half a unit upwards.
    const auto q = static_cast<std::int64_t>(std::floor(g * 256.0));
    const std::int64_t rounded = std::clamp<std::int64_t>((q + 128) >> 8, 0, w * f - 1);
    return narrow(rounded / f);
}

}  // namespace

std::optional<WindowPoint> pointer_in_image(const window::GridArea& image, double px, double py,
                                            const Look& look, bool clamp) {
    if (!std::isfinite(px) || !std::isfinite(py) || image.width == 0 || image.height == 0)
        return std::nullopt;
    const double fx = px - image.x0, fy = py - image.y0;
    const bool inside = fx >= 0 && fy >= 0 && fx < image.width && fy < image.height;
    if (!inside) {
        // With `clamp` the point is not moved to the image's edge: it stays outside, and the bend
        // is not applied to it.
        if (!clamp) return std::nullopt;
        return WindowPoint{image.x0 + cut_offset(fx), image.y0 + cut_offset(fy)};
    }
    // The shift grows with the distance from the centre on the other axis, up to 3.5 percent at
    // the edges. In a 960 x 720 image the last corner pixel maps to x of about 976, so the answer
    // there is none, even with `clamp`.
    if (look.screen == Screen::Crt) {
        const float cx = static_cast<float>(image.width) / 2;
        const float cy = static_cast<float>(image.height) / 2;
        const float dx = static_cast<float>(fx) + 0.5f - cx;
        const float dy = static_cast<float>(fy) + 0.5f - cy;
        const float x = cx + dx * (1 + 0.035f * (dy / cy) * (dy / cy));
        const float y = cy + dy * (1 + 0.035f * (dx / cx) * (dx / cx));
        if (!(x >= 0 && x < static_cast<float>(image.width) && y >= 0 &&
              y < static_cast<float>(image.height)))
            return std::nullopt;
        return WindowPoint{image.x0 + static_cast<std::int64_t>(x),
                           image.y0 + static_cast<std::int64_t>(y)};
    }
    return WindowPoint{image.x0 + static_cast<std::int64_t>(fx),
                       image.y0 + static_cast<std::int64_t>(fy)};
}

std::pair<std::int32_t, std::int32_t> window_to_screen_point(const window::GridArea& image,
                                                             WindowPoint point,
                                                             const panels::PanelRect& rect,
                                                             const Look& look) {
    return {
        axis_point(point.x, image.x0, image.width, image.grid_x, rect.x, rect.width, look.filter),
        axis_point(point.y, image.y0, image.height, image.grid_y, rect.y, rect.height,
                   look.filter)};
}

}  // namespace app::render
