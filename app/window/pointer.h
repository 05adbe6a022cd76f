#pragma once

// Which game pixel the window shows under the pointer: the placement, the filter and the crt
// curvature of the frame pipeline, run backwards for one position.

#include <cstdint>
#include <optional>

#include "app/look.h"
#include "app/pipeline/background.h"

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
