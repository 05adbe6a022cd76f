#pragma once

// Which game pixel the window shows under the pointer: the placement, the filter and the crt
// curvature of the frame pipeline, run backwards for one position.

#include <cstdint>
#include <optional>
#include <utility>

#include "app/look/look.h"
#include "app/panels/registry.h"
#include "app/pipeline/background.h"
#include "app/window/hit_test.h"

namespace app::window {

struct GamePixel {
    std::uint16_t x = 0;  // 0-319
    std::uint16_t y = 0;  // 0-199
    bool operator==(const GamePixel&) const = default;
};

// The game pixel under the pointer (px, py in window pixels) when the screen is shown in
// `rect`; none when the pointer is not over the picture.
std::optional<GamePixel> game_pixel_at(double px, double py, const ScreenRect& rect, Filter filter,
                                       Screen screen);

}  // namespace app::window

namespace app::render {

// A window point in whole pixels.
struct WindowPoint {
    std::int64_t x = 0, y = 0;
    bool operator==(const WindowPoint&) const = default;
};

// The image pixel under the pointer (px, py in window pixels) of the image at `image`, the
// crt curvature undone; none outside the image, unless `clamp` asks for the point anyway
// (each offset from the image cut to a million pixels).
std::optional<WindowPoint> pointer_in_image(const window::GridArea& image, double px, double py,
                                            const Look& look, bool clamp);

// A window point as a position inside the canvas rectangle `rect` drawn into `image`: the
// scaler's sampling run backwards, so a point outside the rectangle's span lies outside
// 0..w-1 (or h-1).
std::pair<std::int32_t, std::int32_t> window_to_screen_point(const window::GridArea& image,
                                                             WindowPoint point,
                                                             const panels::PanelRect& rect,
                                                             const Look& look);

}  // namespace app::render
