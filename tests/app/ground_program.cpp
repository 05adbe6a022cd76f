/*
 * Finds where a program window shows the ground view or a docked panel, and reads those pixels
 * back out of a dumped frame. The layout is worked out afresh by running the program's own layout
 * code on a small built scene, so the results follow from the window size and the look, not from
 * the frame. Positions go from panel canvas to layout canvas to image to window pixels, and each
 * sample is taken at a pixel's middle. The outline search works on the 192 x 112 samples alone,
 * whatever the window's scale. The run class at the end drives the program to the ground and
 * clicks in its window.
 */
#include "tests/app/ground_program.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/panels/game_view.h"
#include "app/panels/layout.h"
#include "app/panels/registry.h"
#include "app/panels/render.h"
#include "tests/app/panels/ground_scene.h"

namespace kit {

namespace {

// A ground scene for the layout: which panels show and their sizes do not depend on the map.
// The kit world's ground runs in party-combat mode: the combat controls show.
ks1::scene::Scene some_ground() {
    GroundScene g(24, 40);
    g.party(5, 5).raw().combat.present = true;
    return g.build();
}

}  // namespace

// The half pixel moves the point from a pixel's corner to its middle before scaling. With x = 10,
// width = 384 and w = 192, px = 3 gives 10 + 3.5 * 2 = 17.
std::pair<std::int64_t, std::int64_t> Place::at(double px, double py, double w, double h) const {
    return {static_cast<std::int64_t>(x + (px + 0.5) * width / w),
            static_cast<std::int64_t>(y + (py + 0.5) * height / h)};
}

// The result has 192 * 112 entries even when the place lies partly or wholly outside the frame,
// which the size check in cell_outlined relies on.
std::vector<std::uint32_t> ground_view(const Picture& p, const Place& place) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t row = 0; row < 112; ++row)
        for (std::uint32_t col = 0; col < 192; ++col) {
            const auto [x, y] = place.at(col, row, 192, 112);
            const bool inside = x >= 0 && y >= 0 && x < p.width && y < p.height;
            out.push_back(inside ? p.pixels[std::size_t(y) * p.width + std::size_t(x)]
                                 : 0xFFFFFFFF);
        }
    return out;
}

bool cell_outlined(const std::vector<std::uint32_t>& view, std::uint32_t x, std::uint32_t y) {
    // The lookup below does no bounds check, so the whole square must fit in the view first.
    if (view.size() != 192 * 112 || x + 16 > 192 || y + 16 > 112) return false;
    const auto at = [&](std::uint32_t px, std::uint32_t py) {
        return view[std::size_t{py} * 192 + px];
    };
    // The previewed walk's line, from the party's centre to the cell's, crosses an edge of
    // each of the two cells it joins: a pixel or two of an edge are another colour.
    const std::uint32_t c = at(x, y);
    // Mismatches per edge: top, bottom, left, right. The top-left pixel sets the colour to compare
    // with, and the other corners count towards two edges each.
    std::array<int, 4> off{};
    for (std::uint32_t i = 0; i < 16; ++i) {
        off[0] += at(x + i, y) != c;
        off[1] += at(x + i, y + 15) != c;
        off[2] += at(x, y + i) != c;
        off[3] += at(x + 15, y + i) != c;
    }
    // The limit holds for each edge by itself: two crossed pixels on every edge still pass, three
    // on one edge do not.
    if (!std::ranges::all_of(off, [](int n) { return n <= 2; })) return false;
    // Inside, the ground shows through: not a block of the outline's colour.
    int inside = 0;
    for (std::uint32_t j = 1; j < 15; ++j)
        for (std::uint32_t i = 1; i < 15; ++i) inside += at(x + i, y + j) == c;
    // Fewer than 98 of the 196 inner pixels may have the edge's colour. A view of nothing but
    // 0xFFFFFFFF has four even edges but all 196 inside, so it is no outline.
    return inside < 14 * 14 / 2;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> party_square(
    const std::vector<std::uint32_t>& view) {
    if (view.size() != 192 * 112) return std::nullopt;
    // Rows are scanned from the top and each from the left, so with several outlines the topmost
    // wins, then the leftmost. Every pixel offset is tried, not just multiples of 16.
    for (std::uint32_t y = 0; y + 16 <= 112; ++y)
        for (std::uint32_t x = 0; x + 16 <= 192; ++x)
            if (cell_outlined(view, x, y)) return std::pair{x, y};
    return std::nullopt;
}

std::optional<DockedPanel> docked_panel(std::string_view name, std::uint32_t w, std::uint32_t h,
                                        const app::Look& look) {
    const ks1::scene::Scene scene = some_ground();
    const app::render::ScreenLayout layout = app::render::screen_layout(w, h, look, scene);
    if (layout.plain) return std::nullopt;
    app::panels::PanelRegistry registry = app::panels::build_registry();
    app::panels::GameView view;
    view.fixed_view = true;  // as the window host has it
    // The placements are read only after this call, since it lays the panels out in the canvas.
    // The registry is local, so the rectangle is copied into the result.
    app::layout::dock_panels(registry, scene, view, layout.canvas_width, layout.canvas_height);
    const auto entry = std::ranges::find(registry.entries, name, &app::panels::PanelEntry::name);
    if (entry == registry.entries.end() || entry->hidden) return std::nullopt;
    const auto* docked = std::get_if<app::panels::Docked>(&entry->placement);
    if (!docked) return std::nullopt;
    return DockedPanel{layout, docked->rect};
}

std::pair<std::int64_t, std::int64_t> canvas_pixel(const app::render::ScreenLayout& layout,
                                                   const app::panels::PanelRect& rect,
                                                   std::int64_t px, std::int64_t py) {
    // The panel's share of the image: its edges scaled from canvas to image pixels.
    const auto axis = [](std::int64_t at, std::uint32_t size, std::uint64_t image,
                         std::uint32_t canvas, std::int64_t p) {
        // Both edges are scaled and rounded down separately, so panels that touch on the canvas
        // also touch in the image. With a 300 wide canvas in a 1000 wide image, a panel from 100
        // to 200 spans 333 to 666. Edges left of the canvas count as 0 and those past it stop at
        // the image's end.
        const auto edge = [&](std::int64_t v) {
            const auto units = static_cast<std::uint64_t>(std::max<std::int64_t>(v, 0));
            return std::min(image, units * image / std::max<std::uint32_t>(canvas, 1));
        };
        const std::uint64_t x0 = edge(at), x1 = edge(at + std::int64_t{size});
        // The share is a fraction, 3.33 image pixels per canvas pixel in that example, so pixel 0
        // lands on 333 + 1.665, cut to 334.
        const double share = double(x1 - x0) / std::max<std::uint32_t>(size, 1);
        return static_cast<std::int64_t>(double(x0) + (double(p) + 0.5) * share);
    };
    return {std::int64_t(layout.image_x) +
                axis(rect.x, rect.width, layout.image_width, layout.canvas_width, px),
            std::int64_t(layout.image_y) +
                axis(rect.y, rect.height, layout.image_height, layout.canvas_height, py)};
}

std::vector<std::uint32_t> panel_pixels(const Picture& p, const DockedPanel& panel, std::int64_t x0,
                                        std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    std::vector<std::uint32_t> out;
    // The ranges are in the panel's own canvas pixels, not the layout's; an empty or reversed
    // range gives no pixels.
    for (std::int64_t cy = y0; cy < y1; ++cy)
        for (std::int64_t cx = x0; cx < x1; ++cx) {
            const auto [x, y] = canvas_pixel(panel.layout, panel.rect, cx, cy);
            const bool inside = x >= 0 && y >= 0 && x < p.width && y < p.height;
            out.push_back(inside ? p.pixels[std::size_t(y) * p.width + std::size_t(x)]
                                 : 0xFFFFFFFF);
        }
    return out;
}

std::vector<std::uint32_t> panel_pixels(const Picture& p, const DockedPanel& panel) {
    return panel_pixels(p, panel, 0, 0, panel.rect.width, panel.rect.height);
}

std::optional<Place> viewport_place(std::uint32_t w, std::uint32_t h, const app::Look& look) {
    const auto docked = docked_panel("Viewport", w, h, look);
    if (!docked) return std::nullopt;
    const app::render::ScreenLayout& layout = docked->layout;
    // Fitted and centred in the rectangle, then scaled from canvas to window pixels.
    const app::panels::PanelRect r = docked->rect;
    // Compares the two aspect ratios by cross-multiplying in 64 bits. A 960 x 400 rectangle is
    // wide (107520 > 76800), so the height limits the view: it becomes 685 x 400 and starts 137
    // pixels in from the left.
    const bool wide = std::uint64_t{r.width} * 112 > std::uint64_t{r.height} * 192;
    const std::uint64_t fw = wide ? std::uint64_t{r.height} * 192 / 112 : r.width;
    const std::uint64_t fh = wide ? r.height : std::uint64_t{r.width} * 112 / 192;
    const std::uint64_t x0 = r.x + (r.width - fw) / 2, y0 = r.y + (r.height - fh) / 2;
    const auto edge = [](std::uint64_t v, std::uint64_t image, std::uint64_t canvas) {
        return static_cast<double>(std::min(image, v * image / std::max<std::uint64_t>(canvas, 1)));
    };
    const double left = edge(x0, layout.image_width, layout.canvas_width);
    const double top = edge(y0, layout.image_height, layout.canvas_height);
    // The size is the difference of two scaled edges rather than a scaled size, so the right and
    // bottom edges fall on whole image pixels.
    return Place{static_cast<double>(layout.image_x) + left,
                 static_cast<double>(layout.image_y) + top,
                 edge(x0 + fw, layout.image_width, layout.canvas_width) - left,
                 edge(y0 + fh, layout.image_height, layout.canvas_height) - top};
}

// Takes the image's place without looking at layout.plain, so the caller must pass a look that
// gives the plain screen.
Place plain_place(std::uint32_t w, std::uint32_t h, const app::Look& look) {
    const app::render::ScreenLayout layout = app::render::screen_layout(w, h, look, some_ground());
    return Place{static_cast<double>(layout.image_x), static_cast<double>(layout.image_y),
                 static_cast<double>(layout.image_width), static_cast<double>(layout.image_height)};
}

GroundRun::GroundRun(const Xvfb& x, const std::filesystem::path& bin,
                     const std::filesystem::path& game, const std::filesystem::path& dump)
    : ProgramRun(x, bin / "ks1", {"--gamefiles", game.string(), "--ground"}, dump) {}

Picture GroundRun::ground() {
    // The key is sent only once a frame has been dumped; without one the result is an empty
    // picture, which callers have to check for.
    if (frame([](const Picture& p) { return p.width > 0; }).width == 0) return {};
    keys("space");
    return frame(ground_screen);
}

void GroundRun::click(std::pair<std::int64_t, std::int64_t> at, std::int32_t bar) const {
    // The button press carries no position of its own, so the pointer has to be moved first.
    move_to(at.first, at.second + bar);
    xdo("click 1");
}

}  // namespace kit
