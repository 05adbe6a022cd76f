/*
 * Builds the whole window picture in one pass, from the indexed game screen to finished pixels.
 * The order matters: glyphs are erased while the screen is still palette indices, then it is
 * coloured, scaled and copied into the background, and the text layer goes on top at window
 * resolution. The screen effect comes last, so it bends background, picture and text together.
 */
#include "app/window/render_seam.h"

#include <algorithm>

#include "app/pipeline/scale.h"
#include "app/pipeline/text.h"

namespace app::render {

Pixels render_panels(const panels::PanelRegistry&, const ks1::scene::Scene& scene,
                     const screen::IndexedScreen& shown, const Look& look, std::uint64_t width,
                     std::uint64_t height) {
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return {};
    Pixels picture = scale::filled_frame(width, height, background::colour(look));
    if (picture.empty()) return {};
    const ScreenRect rect = image_rect(screen_layout(width, height, look, scene));
    if (rect.w > 0 && rect.h > 0) {
        // The characters the text layer draws again come out of the picture first.
        std::vector<std::uint8_t> indices = shown.indices;
        text::erase_replaced_glyphs(indices, scale::kGameWidth, scale::kGameHeight, shown.text,
                                    look);
        const Pixels colours = screen::colourize(indices, shown.palette, look);
        const Pixels scaled = scale::scale_frame(colours, scale::kGameWidth, scale::kGameHeight,
                                                 rect.w, rect.h, look);
        // The row copy reads rect.w * rect.h pixels, so a result of another size is left out and
        // the background stays.
        if (scaled.size() == rect.w * rect.h) {
            for (std::uint64_t j = 0; j < rect.h; ++j) {
                std::copy_n(
                    scaled.begin() + static_cast<std::ptrdiff_t>(j * rect.w), rect.w,
                    picture.begin() + static_cast<std::ptrdiff_t>((rect.y + j) * width + rect.x));
            }
            text::render_text_layer(picture, rect, scale::kGameWidth, scale::kGameHeight, indices,
                                    shown.text, look);
        }
    }
    screen::CrtMap map;
    return screen::compose(picture, ScreenRect{0, 0, width, height, width, height}, look, map);
}

}  // namespace app::render
