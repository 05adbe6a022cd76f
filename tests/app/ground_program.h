#pragma once

// The real program on the ground over the kit's game folder in a real window under Xvfb, and
// where the window shows the 1990 ground view: fitted into the Viewport panel of the modern
// layout, or at its place on the plain 320x200 screen.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/look/look.h"
#include "app/panels/registry.h"
#include "app/panels/render.h"
#include "tests/kit/program_run.h"
#include "tests/kit/xvfb.h"

namespace kit {

// Where a picture of 1990 pixels lies in a window: its left and top edges and its size, in
// window pixels.
struct Place {
    double x = 0, y = 0, width = 0, height = 0;
    // The window point in the middle of pixel (px, py) of a w x h picture.
    std::pair<std::int64_t, std::int64_t> at(double px, double py, double w, double h) const;
};

// The 192 x 112 pixels of the 1990 ground view at `place` in a frame, one sample in the middle
// of each; 0xFFFFFFFF for a sample outside the frame.
std::vector<std::uint32_t> ground_view(const Picture& p, const Place& place);

// Whether a 192 x 112 view holds, with its top-left corner at (x, y), an outline of 16 x 16
// pixels in one colour around the ground (a pixel or two of an edge may be crossed): the fight's
// mark of a cell, as it draws it around the party's and at the end of the walk it previews to
// the cell under the pointer.
bool cell_outlined(const std::vector<std::uint32_t>& view, std::uint32_t x, std::uint32_t y);

// The top-left corner of the acting member's square in a 192 x 112 view: the first cell outline
// (the party's, which the fight draws around its cell); none without one.
std::optional<std::pair<std::uint32_t, std::uint32_t>> party_square(
    const std::vector<std::uint32_t>& view);

// A panel's docked rectangle in the canvas of the modern layout of a w x h window, as the
// window host lays it out on the kit's ground, and that layout.
struct DockedPanel {
    app::render::ScreenLayout layout;
    app::panels::PanelRect rect;
};
// None for a plain screen or a panel not docked there.
std::optional<DockedPanel> docked_panel(std::string_view name, std::uint32_t w, std::uint32_t h,
                                        const app::Look& look);

// The window pixel in the middle of pixel (px, py) of a panel's canvas drawn at `rect` of the
// layout's canvas, the panel scaled into its share of the image.
std::pair<std::int64_t, std::int64_t> canvas_pixel(const app::render::ScreenLayout& layout,
                                                   const app::panels::PanelRect& rect,
                                                   std::int64_t px, std::int64_t py);

// The dumped pixels in the middle of the docked panel's canvas pixels [x0, x1) x [y0, y1), row by
// row; 0xFFFFFFFF for one outside the picture.
std::vector<std::uint32_t> panel_pixels(const Picture& p, const DockedPanel& panel, std::int64_t x0,
                                        std::int64_t y0, std::int64_t x1, std::int64_t y1);
// Those of its whole canvas.
std::vector<std::uint32_t> panel_pixels(const Picture& p, const DockedPanel& panel);

// The 192 x 112 view fitted into the Viewport's rectangle of the modern layout of a w x h
// window, as the window places it; none for a plain screen.
std::optional<Place> viewport_place(std::uint32_t w, std::uint32_t h, const app::Look& look);

// The plain screen's 320 x 200 image in a w x h window.
Place plain_place(std::uint32_t w, std::uint32_t h, const app::Look& look);

// The program started with --ground over a game folder.
class GroundRun : public ProgramRun {
public:
    GroundRun(const Xvfb& x, const std::filesystem::path& bin, const std::filesystem::path& game,
              const std::filesystem::path& dump);

    // The title ended by a key, then the ground once it stands still.
    Picture ground();

    // A click at (x, y) of the main window's area, `bar` rows below the window's top.
    void click(std::pair<std::int64_t, std::int64_t> at, std::int32_t bar) const;
};

}  // namespace kit
