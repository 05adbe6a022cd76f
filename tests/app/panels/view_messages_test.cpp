// The view messages' effects on the shared game view, the combat log's scroll bound and the
// sizes copied into the view after a layout pass.

#include "app/panels/view_messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/panels/combat_log.h"

namespace {

namespace ui = app::window::ui;
using app::layout::apply_view_message;
using app::panels::GameView;
using Anchor = std::pair<float, float>;

// A log of n one-line entries, laid out 192 x 36 (three rows under the header row).
GameView view_with_log(int n) {
    GameView view;
    // "hit 29" is six characters, far below the 31 that fit in 192 pixels, so entries and lines
    // are equal in number.
    for (int i = 0; i < n; ++i)
        app::combat_log::push_entry(view.combat_log, {1, "hit " + std::to_string(i)});
    view.log_size = std::pair<std::uint32_t, std::uint32_t>{192, 36};
    return view;
}

TEST(ApplyViewMessage, TheTable) {
    GameView view = view_with_log(30);
    // 30 lines less the 3 visible rows leave 27 to scroll.
    EXPECT_EQ(app::layout::max_log_scroll(view), 27u);
    // Starting above zero makes the next step meaningful: 10 plus the largest 32-bit value would
    // overflow without saturation.
    view.log_scroll = 10;
    EXPECT_TRUE(apply_view_message(view, ui::ScrollLog{std::numeric_limits<std::int32_t>::max()}));
    EXPECT_EQ(view.log_scroll, 27) << "saturated, then cut to the bound";
    // The lower bound is 0, so a huge step back stops there.
    apply_view_message(view, ui::ScrollLog{std::numeric_limits<std::int32_t>::min()});
    EXPECT_EQ(view.log_scroll, 0);

    // Set beforehand so that the check below shows that choosing a line count also ends the
    // expanded size.
    view.log_expanded = true;
    apply_view_message(view, ui::SetLogLines{1});
    EXPECT_EQ(view.log_lines, 2);
    EXPECT_FALSE(view.log_expanded);
    // The line count is kept within 2 to 20: 1 became 2 above, and 25 becomes 20.
    apply_view_message(view, ui::SetLogLines{25});
    EXPECT_EQ(view.log_lines, 20);
    apply_view_message(view, ui::ToggleLogSize{});
    apply_view_message(view, ui::ToggleLogSize{});
    EXPECT_FALSE(view.log_expanded);

    // Zoom is kept within 0.25 to 2. The order of the rows matters: NaN and infinity are ignored,
    // so they must leave the 0.5 of the row before. If infinity were merely cut to the range it
    // would give 2.
    for (const auto& [zoom, want] : {std::pair{3.0f, 2.0f},
                                     {0.1f, 0.25f},
                                     {0.5f, 0.5f},
                                     {std::nanf(""), 0.5f},
                                     {INFINITY, 0.5f}}) {
        apply_view_message(view, ui::Zoom{zoom});
        EXPECT_EQ(view.zoom, want) << zoom;
    }

    // The camera starts on a unit so that the change to kind 2 shows: setting the anchor by hand
    // stops it following that unit.
    view.camera_target = {0, 1};
    apply_view_message(view, ui::SetAnchor{-4, 9});
    EXPECT_EQ(view.anchor, Anchor(-4.0f, 9.0f));
    EXPECT_EQ(view.camera_target.kind, 2);
    // -4 - 40000 is -40004, which is cut to -32768, while 9 + 2 stays in range as 11.
    apply_view_message(view, ui::MoveAnchor{-40000, 2});
    EXPECT_EQ(view.anchor, Anchor(-32768.0f, 11.0f));
    apply_view_message(view, ui::CameraTarget{1, 4});
    EXPECT_EQ(view.camera_target, (app::panels::UnitRef{1, 4}));
    apply_view_message(view, ui::SelectUnit{0, 3});
    EXPECT_EQ(view.selected, (app::panels::UnitRef{0, 3}));

    // A new hover target must drop the label of the old one, so a label has to be sent after its
    // hover message.
    view.tooltip = "Starport";
    apply_view_message(view, ui::Hover{{0, 0, 5, 6}});
    EXPECT_EQ(view.hover, (app::panels::ViewTarget{0, 0, 5, 6}));
    EXPECT_FALSE(view.tooltip);
    apply_view_message(view, ui::Tooltip{"Casino"});
    EXPECT_EQ(view.tooltip, "Casino");

    // The selection is stored with the id of the pending decision, or an empty id when there is
    // none, so it can be told apart from a choice made for another decision.
    apply_view_message(view, ui::BuySelection{7});
    EXPECT_EQ(view.buy_selection, (std::pair<std::string, std::uint64_t>{"", 7}));
    view.pending = engine::play::Decision{};
    view.pending->id = "d:4";
    apply_view_message(view, ui::BuySelection{2});
    EXPECT_EQ(view.buy_selection, (std::pair<std::string, std::uint64_t>{"d:4", 2}));
    // A message without a value clears the selection.
    apply_view_message(view, ui::BuySelection{});
    EXPECT_FALSE(view.buy_selection);

    // Left over from an earlier menu; opening a new one must forget it.
    view.menu_cursor = 2;
    apply_view_message(view, ui::OpenMenu{{1, 1, 0x0203, 0}, 40, -5});
    EXPECT_EQ(view.menu_tag, 1);
    // After the tag come one byte and two 16-bit words, low byte first: 0x0203 becomes 3, 2.
    EXPECT_EQ(view.menu_data, (std::array<std::uint8_t, 5>{1, 3, 2, 0, 0}));
    EXPECT_EQ(std::pair(view.popup_x, view.popup_y), std::pair(40, -5));
    EXPECT_FALSE(view.menu_cursor);
    view.overlay_host = "Side panel";
    // Closing sets tag 4 and also lets go of the panel that hosted the overlay.
    apply_view_message(view, ui::CloseMenu{});
    EXPECT_EQ(view.menu_tag, 4);
    EXPECT_FALSE(view.overlay_host);
    apply_view_message(view, ui::SetPreset{1});
    EXPECT_EQ(view.layout_preset, 1);

    // Kinds outside 1..14 are not view messages.
    const GameView before = view;
    // False tells the caller that the message was not handled here, and the view must stay as it
    // was.
    EXPECT_FALSE(apply_view_message(view, ui::PageCommand{}));
    EXPECT_FALSE(apply_view_message(view, ui::HostHidden{"Minimap"}));
    EXPECT_FALSE(apply_view_message(view, ui::SelectMember{1}));
    EXPECT_EQ(view.hover, before.hover);
    EXPECT_EQ(view.layout_preset, before.layout_preset);
}

// The messages still return true: they are recognised and taken, but have no effect on the fixed
// view's camera.
TEST(ApplyViewMessage, TheFixedViewKeepsAnchorZoomAndCameraTarget) {
    GameView view;
    view.fixed_view = true;
    EXPECT_TRUE(apply_view_message(view, ui::Zoom{2.0f}));
    EXPECT_TRUE(apply_view_message(view, ui::SetAnchor{5, 5}));
    EXPECT_TRUE(apply_view_message(view, ui::MoveAnchor{1, 1}));
    EXPECT_TRUE(apply_view_message(view, ui::CameraTarget{0, 2}));
    EXPECT_EQ(view.zoom, 1.0f);
    EXPECT_EQ(view.anchor, Anchor(0.0f, 0.0f));
    // Kind 2 means the CameraTarget message was ignored too, as it would have set kind 0.
    EXPECT_EQ(view.camera_target.kind, 2);
    apply_view_message(view, ui::SelectUnit{1, 2});
    EXPECT_EQ(view.selected, (app::panels::UnitRef{1, 2})) << "the selection still changes";
}

TEST(MaxLogScroll, HiddenLogHelpLinesAndExpandedLog) {
    GameView view = view_with_log(30);
    view.log_size.reset();  // not shown: 192 wide, no height bound, 3 lines
    EXPECT_EQ(app::layout::max_log_scroll(view), 27u);
    // Help lines take rows from the log: one of the three is left, so the bound rises from 27 to
    // 29.
    view.help_lines = 2;
    EXPECT_EQ(app::layout::max_log_scroll(view), 29u);
    // More help lines than rows leave no rows, not a negative number, so the bound stops at all 30
    // lines.
    view.help_lines = 9;
    EXPECT_EQ(app::layout::max_log_scroll(view), 30u);
    view.help_lines = 0;
    // The expanded log has 20 rows: 30 - 20 = 10.
    view.log_expanded = true;
    EXPECT_EQ(app::layout::max_log_scroll(view), 10u);
    view.log_size = std::pair<std::uint32_t, std::uint32_t>{3, 100};
    EXPECT_EQ(app::layout::max_log_scroll(view), 0u) << "narrower than the margins: no lines";
    // A long line wraps at (width - 4) / 6 characters, balanced.
    GameView wide;
    app::combat_log::push_entry(wide.combat_log, {1, "aaaa bbbb cccc dddd eeee"});
    // "aaaa bbbb", "cccc dddd" and "eeee" make three lines; with one row visible, two remain to
    // scroll.
    wide.log_size = std::pair<std::uint32_t, std::uint32_t>{64, 18};  // 10 characters, 1 row
    EXPECT_EQ(app::layout::max_log_scroll(wide), 2u);
}

TEST(UpdateViewAndLogSizes, SizesHelpLinesAndTheScrollBound) {
    app::panels::PanelRegistry registry;
    app::panels::PanelEntry viewport, log;
    viewport.name = "Viewport";
    // Only the width and height, 192 x 61, are copied to the view; the position is not.
    viewport.placement = app::panels::Docked{{0, 76, 192, 61}};
    log.name = "Combat log";
    log.placement = app::panels::InWindow{3, 192, 36};
    registry.entries = {viewport, log};
    registry.help_lines = 1;
    GameView view = view_with_log(30);
    // Far past the end, so the update has to cut it. The bound depends on the new size and help
    // lines: 3 rows less 1 help line leave 2, and 30 - 2 = 28.
    view.log_scroll = 1000;
    app::render::update_view_and_log_sizes(registry, view);
    EXPECT_EQ(view.viewport_size, (std::pair<std::uint32_t, std::uint32_t>{192, 61}));
    EXPECT_EQ(view.log_size, (std::pair<std::uint32_t, std::uint32_t>{192, 36}));
    EXPECT_EQ(view.help_lines, 1u);
    EXPECT_EQ(view.log_scroll, 28);
    // Two ways for a panel not to be shown: the viewport is still listed but hidden, and the log
    // is no longer listed at all. Both must clear the size from the earlier pass.
    registry.entries[0].placement = app::panels::Hidden{};
    registry.entries.pop_back();
    view.log_scroll = -3;
    app::render::update_view_and_log_sizes(registry, view);
    EXPECT_FALSE(view.viewport_size);
    EXPECT_FALSE(view.log_size);
    EXPECT_EQ(view.log_scroll, 0);
}

}  // namespace
