// The Tooltip: when it shows, its text, the marching-order summary, its size and where it goes.

#include "app/panels/tooltip.h"

#include <gtest/gtest.h>

#include "app/panels/assets.h"
#include "app/panels/registry.h"

namespace {

namespace tt = app::tooltip;
using app::panels::GameView;

// A party block with members named "M0".."M4", all present, healthy and in order.
ks1::scene::Scene party_scene() {
    ks1::scene::Scene s;
    s.party.assign(258 + 256 * 5, 0);
    s.party[0] = 0x1F;
    for (std::uint8_t m = 0; m < 5; ++m) {
        s.party[1 + m] = m;
        const std::size_t rec = 258 + 256 * std::size_t{m};
        s.party[rec] = 'M';
        s.party[rec + 1] = static_cast<std::uint8_t>('0' + m);
        s.party[rec + 36] = 1;
        s.party[rec + 37] = 5;
    }
    return s;
}

// A registry whose Viewport is docked at (10, 20), 320 x 200.
app::panels::PanelRegistry registry_with_viewport() {
    app::panels::PanelRegistry r = app::panels::build_registry();
    for (auto& e : r.entries)
        if (e.name == "Viewport") e.placement = app::panels::Docked{{10, 20, 320, 200}};
    return r;
}

GameView over_viewport(std::int32_t x, std::int32_t y, std::string label) {
    GameView v;
    v.pointer_panel = "Viewport";
    v.pointer_x = x;
    v.pointer_y = y;
    v.tooltip = std::move(label);
    return v;
}

TEST(Tooltip, ShowsOnlyOverExplainingPanelsWithoutAPopup) {
    GameView v = over_viewport(5, 5, "x");
    EXPECT_TRUE(tt::active(v));
    v.menu_tag = 1;  // a popup anchored on the view
    EXPECT_FALSE(tt::active(v));
    v = over_viewport(-1, 5, "x");
    EXPECT_FALSE(tt::active(v));
    v = over_viewport(5, 5, "x");
    v.pointer_panel = "Combat log";
    EXPECT_FALSE(tt::active(v));
    v = over_viewport(5, 5, "x");
    v.tooltip.reset();
    EXPECT_FALSE(tt::active(v));  // no hover target, no label
}

TEST(Tooltip, MarchingSummaryGroupsInTwos) {
    ks1::scene::Scene s = party_scene();
    EXPECT_EQ(tt::marching_summary(s.party), "Marching order: M0 leads; M1, M2; M3, M4");
    s.party[258 + 256 * 1 + 37] = 0;  // dead
    s.party[258 + 256 * 2 + 37] = 1;  // down: not above byte 36
    s.party[0] = 0x17;                // M3 not in the party
    EXPECT_EQ(tt::marching_summary(s.party), "Marching order: M0 leads; M1 (dead), M2 (down); M4");
    s.party[0] = 0;
    EXPECT_EQ(tt::marching_summary(s.party), "Marching order: nobody");
    GameView v = over_viewport(0, 0, "Party formation");
    EXPECT_EQ(tt::hover_text(party_scene(), v), "Marching order: M0 leads; M1, M2; M3, M4");
    v.tooltip = "Marching order 2";
    EXPECT_EQ(tt::hover_text(party_scene(), v), "Middle left: M1");
}

TEST(Tooltip, HoverTextTellsVisibilityAndControlCharactersBecomeSpaces) {
    ks1::scene::Scene s = party_scene();
    s.combat.hover_text = "a\tb";
    s.combat.hover_in_view = false;
    GameView v = over_viewport(0, 0, "label");
    EXPECT_EQ(tt::hover_text(s, v), "a\tb / out of sight");
    EXPECT_EQ(tt::lines(s, v, 52), std::vector<std::string>{"a b / out of sight"});
    s.combat.hover_text = "   ";
    EXPECT_EQ(tt::hover_text(s, v), "label");
}

TEST(Tooltip, SizesAndPlaces) {
    const auto registry = registry_with_viewport();
    const ks1::scene::Scene s = party_scene();
    struct Case {
        std::int32_t px, py;
        std::string label;
        app::panels::PanelRect want;  // in the main window
    };
    const std::string ten = "abcdefghij";
    const std::vector<Case> cases = {
        // 10 characters: 64 wide, 12 high, 8 right of and 14 below the pointer.
        {20, 30, ten, {10 + 28, 20 + 44, 64, 12}},
        // Two lines: 22 high.
        {20, 30, std::string(52, 'a') + " b", {10 + 4, 20 + 44, 316, 22}},
        // Near the right edge: x 256 at most.
        {300, 30, ten, {10 + 256, 20 + 44, 64, 12}},
        // Near the bottom: above the pointer.
        {20, 195, ten, {10 + 28, 20 + 195 - 12 - 4, 64, 12}},
    };
    for (const Case& c : cases) {
        const auto place = tt::placement(registry, s, over_viewport(c.px, c.py, c.label));
        ASSERT_TRUE(place) << c.label;
        EXPECT_EQ(place->rect, c.want) << c.px << "," << c.py;
        EXPECT_FALSE(place->owner);
    }
    // Wrapped at 52 characters over a 320-wide owner.
    EXPECT_EQ(tt::lines(s, over_viewport(0, 0, std::string(52, 'a') + " b"), (320 - 4) / 6).size(),
              2u);
    EXPECT_FALSE(tt::placement(registry, s, over_viewport(320, 30, ten)));  // outside the owner
    GameView hidden = over_viewport(20, 30, ten);
    hidden.host_overrides.emplace_back("Viewport", app::PanelHost::Hidden);
    EXPECT_FALSE(tt::placement(registry, s, hidden));
}

TEST(Tooltip, DrawsWhiteLinesOnBlue) {
    const app::assets::PanelAssets assets;
    app::panels::PanelCanvas canvas = app::panels::new_canvas(64, 12);
    tt::draw(party_scene(), over_viewport(0, 0, "abcdefghij"), canvas, assets);
    EXPECT_EQ(canvas.at(0, 0), 1);
    EXPECT_EQ(canvas.at(63, 11), 1);
}

}  // namespace
