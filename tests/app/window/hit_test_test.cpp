/*
 * Checks which panel a window pixel falls on, and the PNG made from a window's pixels. The hit
 * tests fill a registry with panels, map pixels to grid units through a GridArea, and compare the
 * winner's name and the pixel's offset inside it. Layer is decided first, then order, then the
 * later entry. The PNG test gives wrong pixel counts, then encodes a small picture and reads it
 * back.
 */
#include "app/window/hit_test.h"

#include <gtest/gtest.h>

#include "tests/kit/x11.h"

namespace window_hit_test_test {

namespace {

using app::panels::Docked;
using app::panels::InWindow;
using app::panels::PanelEntry;
using app::panels::PanelRect;
using app::panels::PanelSide;
using app::window::GridArea;
using app::window::panel_at;
using app::window::PanelHit;
using ks1::scene::Scene;
using ks1::scene::ScreenKind;

// The rectangle is x, y, width and height in grid units. The defaults give the lowest layer used
// here with order 0, so a test names a side or priority only where it should matter.
PanelEntry docked(std::string name, PanelRect r, PanelSide side = PanelSide::Fill,
                  std::uint8_t priority = 0) {
    PanelEntry e;
    e.name = std::move(name);
    e.placement = Docked{r};
    e.side = side;
    e.priority = priority;
    return e;
}

// A 640 x 400 area at (10, 20) over the 320 x 200 grid: two pixels a unit.
TEST(PanelAt, EdgesOverlapAndWindows) {
    app::panels::PanelRegistry reg;
    reg.entries.push_back(docked("Left", {0, 0, 100, 200}));
    reg.entries.push_back(docked("Right", {100, 0, 220, 200}));
    reg.entries.push_back(docked("Late", {100, 0, 20, 20}));  // same layer and order
    reg.entries.push_back(docked("Top", {90, 0, 40, 10}, PanelSide::Top, 9));
    reg.entries.push_back(docked("Overlay", {150, 100, 10, 10}, PanelSide::Centred, 0));
    // Covers the whole grid with the highest order, so it would win every main window case if
    // anchored panels could be hit.
    reg.entries.push_back(docked("Tooltip", {0, 0, 320, 200}, PanelSide::Anchored, 255));
    // Units -50 to 9 are cut at the left edge, leaving pixels 10 to 29. The offset counts from the
    // cut edge: pixel 12 gives 2, not 102.
    reg.entries.push_back(docked("Negative", {-50, 190, 60, 10}, PanelSide::Top, 1));
    PanelEntry owned = docked("Owned", {0, 0, 10, 10}, PanelSide::Centred, 50);
    // An entry with an owner is hit only in that panel window, here 7, where it lies over the
    // window's own panel. In the main window the same pixel gives Left.
    owned.owner = 7;
    reg.entries.push_back(owned);
    PanelEntry own_window = docked("Own", {}, PanelSide::Right, 0);
    // 160 units at two pixels each make 320 pixels from x = 10, so 329 is the last pixel hit and
    // 330 is outside.
    own_window.placement = InWindow{7, 160, 100};
    reg.entries.push_back(own_window);
    PanelEntry ground_only = docked("Ground only", {0, 100, 320, 10}, PanelSide::Top, 200);
    ground_only.kinds = {ScreenKind::Ground};
    reg.entries.push_back(ground_only);
    PanelEntry hidden = docked("Hidden", {0, 0, 320, 200}, PanelSide::Top, 250);
    hidden.hidden = true;
    reg.entries.push_back(hidden);

    const GridArea area{10, 20, 640, 400, 320, 200};
    struct Case {
        bool panel_window;
        std::uint64_t id;
        std::uint32_t x, y;
        ScreenKind kind;
        std::optional<PanelHit> want;
    };
    // Pixel 209 is unit (209 - 10) / 2 = 99, the last of Left, and 210 is unit 100, where Right
    // starts. Overlay wins at (315, 225) with order 0 because its layer lies above. Pixel 650 is
    // 10 + 640, the first one past the area.
    const Case cases[] = {
        {false, 0, 10, 20, ScreenKind::Picture, PanelHit{"Left", 0, 0}},
        {false, 0, 209, 419, ScreenKind::Picture, PanelHit{"Left", 199, 399}},
        {false, 0, 210, 419, ScreenKind::Picture, PanelHit{"Right", 0, 399}},  // right edge
        {false, 0, 215, 45, ScreenKind::Picture, PanelHit{"Late", 5, 25}},     // later entry
        {false, 0, 215, 25, ScreenKind::Picture, PanelHit{"Top", 25, 5}},      // higher order
        {false, 0, 315, 225, ScreenKind::Picture, PanelHit{"Overlay", 5, 5}},  // overlay layer
        {false, 0, 12, 405, ScreenKind::Picture, PanelHit{"Negative", 2, 5}},  // clamped at 0
        {false, 0, 30, 230, ScreenKind::Ground, PanelHit{"Ground only", 20, 10}},
        {false, 0, 30, 230, ScreenKind::Picture, PanelHit{"Left", 20, 210}},
        {false, 0, 650, 20, ScreenKind::Picture, std::nullopt},  // beyond the area
        {false, 0, 5, 20, ScreenKind::Picture, std::nullopt},
        {true, 7, 10, 20, ScreenKind::Picture, PanelHit{"Owned", 0, 0}},
        {true, 7, 40, 20, ScreenKind::Picture, PanelHit{"Own", 30, 0}},
        {true, 7, 329, 20, ScreenKind::Picture, PanelHit{"Own", 319, 0}},
        {true, 7, 330, 20, ScreenKind::Picture, std::nullopt},
        {true, 8, 40, 20, ScreenKind::Picture, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.panel_window << " " << c.x << "," << c.y);
        EXPECT_EQ(panel_at(reg, Scene{c.kind}, c.panel_window, c.id, c.x, c.y, area), c.want);
    }
    // A grid of 0 x 0 units is a grid of 1 x 1: the 0-wide Left spans nothing, Right all.
    const GridArea unit{0, 0, 100, 100, 0, 0};
    app::panels::PanelRegistry one;
    // Its order 9 would beat Whole, so the result shows that a panel of no width is passed over.
    one.entries.push_back(docked("Empty", {0, 0, 0, 1}, PanelSide::Top, 9));
    one.entries.push_back(docked("Whole", {0, 0, 1, 1}));
    EXPECT_EQ(panel_at(one, Scene{}, false, 0, 99, 99, unit), (PanelHit{"Whole", 99, 99}));
}

// The registry as built: the Tooltip is never hit, the Picture fills a Picture screen.
TEST(PanelAt, BuiltRegistry) {
    const auto reg = app::panels::build_registry();
    const GridArea area{0, 0, 320, 200, 320, 200};
    // Every docked entry starts at (0, 0, 320, 200): the overlay of highest order wins.
    EXPECT_EQ(panel_at(reg, Scene{ScreenKind::Picture}, false, 0, 5, 5, area),
              (PanelHit{"Ovrel", 5, 5}));
    EXPECT_EQ(panel_at(reg, Scene{ScreenKind::Ground}, false, 0, 319, 199, area)->panel, "Ovrel");
}

TEST(WindowPng, CountsAndRoundTrip) {
    const std::vector<std::uint32_t> pixels = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0, 1};
    // Each refused call breaks the rule that width times height equals the pixel count: no pixels,
    // five for six, a width of 0, and 307199 where 640 x 480 needs 307200.
    EXPECT_FALSE(app::window::encode_window_png(3, 2, {}));
    EXPECT_FALSE(app::window::encode_window_png(3, 2, std::span(pixels).first(5)));
    EXPECT_FALSE(app::window::encode_window_png(0, 6, pixels));
    EXPECT_FALSE(app::window::encode_window_png(640, 480, std::vector<std::uint32_t>(307199)));
    const auto png = app::window::encode_window_png(3, 2, pixels);
    ASSERT_TRUE(png);
    const kit::Picture back = kit::read_png(*png);
    EXPECT_EQ(back.width, 3u);
    // The values 0 and 1 are among the pixels, so near-black colours must come back exactly too.
    EXPECT_EQ(back.pixels, pixels);
}

}  // namespace

}  // namespace window_hit_test_test
