// Composing the panels into a window's picture: the plain screen through the command view, the
// docked panels each in its share of the enlarged image, the fixed viewport fitted on black, the
// panels of one panel window.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/panels/game_view.h"
#include "app/panels/registry.h"
#include "app/panels/render.h"
#include "app/panels/view.h"
#include "app/pipeline/background.h"
#include "app/pipeline/screen.h"

namespace {

using app::Look;
using app::panels::GameView;
using app::panels::PanelCanvas;
using app::panels::PanelEntry;
using app::panels::PanelRect;
using app::panels::PanelRegistry;
using app::panels::PanelSide;
using app::render::ScreenLayout;
using ks1::scene::Scene;
using ks1::scene::ScreenKind;

// A panel that fills its canvas with one palette index.
class Fill : public app::panels::PanelView {
public:
    explicit Fill(std::uint8_t index) : index_(index) {}
    bool active(const GameView&) const override { return true; }
    void draw(const Scene&, const GameView&, PanelCanvas& canvas) const override {
        std::ranges::fill(canvas.pixels, index_);
    }
    app::window::UiCommands pointer(const Scene&, GameView&, const app::window::PointerEvent&,
                                    std::int32_t, std::int32_t) override {
        return {};
    }

private:
    std::uint8_t index_;
};

PanelEntry fill_entry(std::string name, PanelSide side,
                      std::pair<std::uint32_t, std::uint32_t> size, std::uint8_t index) {
    PanelEntry e;
    e.name = std::move(name);
    e.side = side;
    e.size = e.min_size = e.default_size = e.default_min_size = size;
    e.kinds = {ScreenKind::Ground};
    e.view = std::make_shared<Fill>(index);
    return e;
}

Look plain_look() {
    Look look;
    look.filter = app::Filter::Nearest;
    look.screen = app::Screen::None;
    look.background = app::Background::DarkGrey;
    look.scale = app::Scale::Integer;
    look.shape = app::Shape::Classic;
    return look;
}

std::uint32_t colour_of(std::uint8_t index, const Look& look) {
    const std::uint8_t one[] = {index};
    return app::screen::colourize(one, engine::pal::kDefaultRegisters, look)[0];
}

GameView striped_view() {
    GameView view;
    for (std::size_t i = 0; i < 64000; ++i)
        view.frame.indices[i] = static_cast<std::uint8_t>((i % 320 / 4 + i / 320) % 16);
    return view;
}

// A 640 x 480 window in the modern preset shows the Picture panel as the plain screen, filled:
// 640 x 480 at (0, 0), each game pixel 2 columns wide and 2.4 rows high.
TEST(RenderPanels, PlainScreenShowsThePicturePanelsFrame) {
    PanelRegistry registry = app::panels::build_registry();
    const GameView view = striped_view();
    const Look look = plain_look();
    const Scene scene{ScreenKind::Picture};
    const app::Pixels out = app::render::render_panels(registry, scene, view, look, 640, 480);
    ASSERT_EQ(out.size(), 640u * 480u);
    for (const auto& [x, y] : {std::pair{0, 0}, {17, 10}, {319, 199}, {160, 100}}) {
        // Source row y covers output rows 2.4y .. 2.4(y + 1); the middle one is inside.
        const std::uint32_t row = static_cast<std::uint32_t>((24 * y + 12) / 10);
        EXPECT_EQ(out[row * 640 + 2 * x + 1], colour_of(view.frame.indices[y * 320 + x], look))
            << x << "," << y;
    }
    // The same frame drawn as the plain screen alone.
    EXPECT_EQ(out, app::render::render_screen_frame(
                       view.frame, app::render::effective_look(640, 480, look), 640, 480));
    // Smaller than 640 x 480: the integer screen centred over the background.
    const app::Pixels small = app::render::render_panels(registry, scene, view, look, 400, 300);
    ASSERT_EQ(small.size(), 400u * 300u);
    EXPECT_EQ(small[0], app::background::colour(look));
    EXPECT_EQ(small[30 * 400 + 40], colour_of(view.frame.indices[0], look));  // at (40, 30)
    EXPECT_TRUE(app::render::render_panels(registry, scene, view, look, 0, 480).empty());
    EXPECT_TRUE(app::render::render_panels(registry, scene, view, look, 8193, 480).empty());
}

// A 1280 x 800 ground window, square and integer: the canvas is 640 x 400 shown twice enlarged,
// and every docked panel fills exactly twice its rectangle.
TEST(RenderPanels, DockedPanelsLandTwiceTheirRectangle) {
    PanelRegistry registry;
    registry.entries = {fill_entry("Top bar", PanelSide::Top, {320, 40}, 2),
                        fill_entry("Right", PanelSide::Right, {128, 146}, 4),
                        fill_entry("Viewport", PanelSide::Fill, {192, 112}, 9)};
    Look look = plain_look();
    look.shape = app::Shape::Square;
    look.scale = app::Scale::Integer;
    const Scene scene{ScreenKind::Ground};
    ASSERT_EQ(app::render::screen_layout(1280, 800, look, scene),
              (ScreenLayout{0, 0, 1280, 800, 1280, 800, 640, 400, false}));
    GameView view;
    const app::Pixels out = app::render::render_panels(registry, scene, view, look, 1280, 800);
    ASSERT_EQ(out.size(), 1280u * 800u);
    const std::uint8_t index[] = {2, 4, 9};
    for (std::size_t i = 0; i < registry.entries.size(); ++i) {
        const auto* d = std::get_if<app::panels::Docked>(&registry.entries[i].placement);
        ASSERT_NE(d, nullptr) << i;
        const PanelRect r = d->rect;
        ASSERT_GT(r.width, 1u) << registry.entries[i].name;
        ASSERT_GT(r.height, 1u) << registry.entries[i].name;
        const std::int64_t x0 = 2 * r.x, y0 = 2 * r.y;
        const std::int64_t x1 = x0 + 2 * r.width - 1, y1 = y0 + 2 * r.height - 1;
        for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}})
            EXPECT_EQ(out[static_cast<std::size_t>(y * 1280 + x)], colour_of(index[i], look))
                << registry.entries[i].name << " at " << x << "," << y;
    }

    // The fixed view: the viewport keeps 192 x 112, fitted and centred on black.
    view.fixed_view = true;
    const app::Pixels fixed = app::render::render_panels(registry, scene, view, look, 1280, 800);
    ASSERT_EQ(fixed.size(), out.size());
    const PanelRect r = std::get<app::panels::Docked>(registry.entries[2].placement).rect;
    const std::uint64_t w = r.width, h = r.height;
    const std::uint64_t fw = w * 112 <= h * 192 ? w : h * 192 / 112;
    const std::uint64_t fh = w * 112 <= h * 192 ? w * 112 / 192 : h;
    const std::int64_t cx = 2 * (r.x + static_cast<std::int64_t>(w / 2));
    const std::int64_t cy = 2 * (r.y + static_cast<std::int64_t>(h / 2));
    EXPECT_EQ(fixed[static_cast<std::size_t>(cy * 1280 + cx)], colour_of(9, look));
    ASSERT_TRUE(fw < w || fh < h) << "the panel has the viewport's own shape";
    const std::int64_t bx = fw < w ? 2 * r.x : cx, by = fw < w ? cy : 2 * r.y;
    EXPECT_EQ(fixed[static_cast<std::size_t>(by * 1280 + bx)], colour_of(0, look));
}

// Panels of a panel window: the canvas's share of the image with clipping, an empty share left
// out, the rest the background.
TEST(RenderPanelWindow, SharesOfTheImageAndEmptyOnesSkipped) {
    const Look look = plain_look();
    const ScreenLayout layout{10, 0, 200, 100, 220, 100, 100, 50, false};
    auto drawn_panel = [](PanelRect rect, std::uint8_t index) {
        app::render::DrawnPanel d{"p", rect, std::nullopt,
                                  app::panels::new_canvas(rect.width, rect.height)};
        std::ranges::fill(d.canvas.pixels, index);
        return d;
    };
    const std::vector<app::render::DrawnPanel> drawn = {
        drawn_panel({10, 10, 20, 10}, 3),   // image (20, 20)-(60, 40)
        drawn_panel({-5, 40, 10, 20}, 5),   // clipped to (0, 80)-(10, 100)
        drawn_panel({60, 0, 0, 10}, 6),     // no width: nothing
        drawn_panel({150, 0, 10, 10}, 6)};  // right of the canvas: nothing
    const app::Pixels out = app::render::render_panel_window(drawn, layout, look);
    ASSERT_EQ(out.size(), 220u * 100u);
    auto at = [&](std::uint64_t x, std::uint64_t y) { return out[y * 220 + x]; };
    const std::uint32_t back = app::background::colour(look);
    EXPECT_EQ(at(10 + 20, 20), colour_of(3, look));
    EXPECT_EQ(at(10 + 59, 39), colour_of(3, look));
    EXPECT_EQ(at(10 + 60, 39), back);
    EXPECT_EQ(at(10 + 20, 40), back);
    EXPECT_EQ(at(10, 80), colour_of(5, look));
    EXPECT_EQ(at(10 + 9, 99), colour_of(5, look));
    EXPECT_EQ(at(10 + 10, 99), back);
    EXPECT_EQ(at(0, 50), back);  // left of the image
    for (std::uint64_t x = 0; x < 220; ++x) EXPECT_NE(at(x, 5), colour_of(6, look)) << x;
    EXPECT_TRUE(
        app::render::render_panel_window(drawn, ScreenLayout{0, 0, 0, 0, 0, 0, 1, 1, false}, look)
            .empty());
}

// One panel window's panels: its own panel at (0, 0) and its size, and the overlay it owns while
// that is docked.
TEST(CollectDrawnPanels, OwnPanelAndOwnedDockedOverlay) {
    PanelRegistry registry;
    registry.entries = {fill_entry("Own", PanelSide::Left, {30, 40}, 1),
                        fill_entry("Other", PanelSide::Left, {30, 40}, 2),
                        fill_entry("Overlay", PanelSide::Centred, {10, 10}, 3),
                        fill_entry("Main", PanelSide::Top, {10, 10}, 4),
                        fill_entry("Owned docked side", PanelSide::Top, {10, 10}, 5)};
    registry.entries[0].placement = app::panels::InWindow{7, 30, 40};
    registry.entries[1].placement = app::panels::InWindow{8, 30, 40};
    registry.entries[2].placement = app::panels::Docked{PanelRect{4, 5, 10, 10}};
    registry.entries[2].owner = 7;
    registry.entries[4].owner = 7;  // not an overlay: it belongs to the window but is not drawn
    const Scene scene{ScreenKind::Ground};
    const auto drawn = app::render::collect_drawn_panels(registry, scene, GameView{}, 7);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].name, "Own");
    EXPECT_EQ(drawn[0].rect, (PanelRect{0, 0, 30, 40}));
    EXPECT_EQ(drawn[0].canvas.at(0, 0), 1);
    EXPECT_EQ(drawn[1].name, "Overlay");
    EXPECT_EQ(drawn[1].rect, (PanelRect{4, 5, 10, 10}));
    EXPECT_TRUE(app::render::collect_drawn_panels(registry, scene, GameView{}, 9).empty());
}

// A panel whose own view is not there yet shows its part of the 1990 screen wherever it is
// docked; without a part of its own it shows nothing.
TEST(CollectPanels, WithoutAViewTheClassicRectangle) {
    PanelRegistry registry;
    PanelEntry side;
    side.name = "Side panel";
    side.classic = PanelRect{192, 54, 128, 146};
    side.placement = app::panels::Docked{PanelRect{400, 10, 128, 146}};
    PanelEntry bare;
    bare.name = "bare";
    registry.entries = {side, bare};
    const GameView view = striped_view();
    const Scene scene{ScreenKind::Ground};
    const auto entries = app::render::collect_panels(registry, scene, view, {});
    ASSERT_EQ(entries.size(), 1u);
    const auto drawn = app::render::draw_panels(entries, scene, view);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].rect, (PanelRect{400, 10, 128, 146}));
    EXPECT_EQ(drawn[0].canvas.at(0, 0), view.frame.indices[54 * 320 + 192]);
    EXPECT_EQ(drawn[0].canvas.at(127, 145), view.frame.indices[199 * 320 + 319]);
}

}  // namespace
