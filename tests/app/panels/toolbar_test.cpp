// The Commands tool bar: its grid at different sizes, the paging strip, the shortened and
// clipped labels, the stored decision and what a click sends.

#include "app/panels/toolbar.h"

#include <gtest/gtest.h>

#include "tests/app/panels/panel_text.h"
#include "tests/kit/decisions.h"

namespace panels_toolbar_test {

namespace {

using app::panels::GameView;
using app::toolbar::ToolbarState;
using engine::play::Decision;
using panel_text::click;
using panel_text::keys;
using panel_text::line_at;

// A ground decision with n commands "Acmd", "Bcmd".. answered by 'a'.., after one option that is
// not a command.
Decision ground(std::size_t n) {
    std::vector<std::pair<std::string, std::uint16_t>> ids{{"walk:n", 0x148}};
    for (std::size_t i = 0; i < n; ++i)
        ids.emplace_back("cmd:c" + std::to_string(i), static_cast<std::uint16_t>('a' + i));
    Decision d = kit::key_decision(engine::play::kGround, ids);
    d.options[0].label = "North";
    for (std::size_t i = 1; i <= n; ++i)
        d.options[i].label = static_cast<char>('A' + i - 1) + std::string("cmd");
    d.context = {"t", "6923", std::nullopt, std::nullopt, 0};
    return d;
}

GameView view_of(std::optional<Decision> d, std::uint32_t w, std::uint32_t h) {
    GameView view;
    view.pending = std::move(d);
    view.routed_size = {w, h};
    return view;
}

app::panels::PanelCanvas drawn(ToolbarState& state, const GameView& view) {
    auto c = app::panels::new_canvas(view.routed_size.first, view.routed_size.second);
    app::toolbar::draw(panel_text::font_assets(), state, view, c);
    return c;
}

TEST(ToolbarRows, OnlyCommandOptions) {
    Decision d = ground(2);
    d.options.push_back({"cmd", "short", {}, nullptr, true});
    d.options.push_back({"cmd:", "empty tail", {}, nullptr, true});
    EXPECT_EQ(app::toolbar::command_rows(d.options), (std::vector<std::size_t>{1, 2, 4}));
}

TEST(ToolbarGrid, ColumnsRowsAndThePagingStrip) {
    struct Case {
        const char* what;
        std::uint32_t w, h;
        std::size_t commands;
        std::string first_row, strip;
    } cases[] = {
        {"under 152: one column", 151, 36, 2, "Acmd", ""},
        {"152: two columns", 152, 36, 4, "AcmdBcmd", ""},
        {"24 tall: one row", 640, 24, 8, "AcmdBcmdCcmdDcmdEcmdFcmdGcmdHcmd", ""},
        {"one more than a page", 640, 24, 9, "AcmdBcmdCcmdDcmdEcmdFcmdGcmdHcmd",
         "PreviousCommands 1/2Next"},
    };
    for (const Case& c : cases) {
        ToolbarState state;
        const auto canvas = drawn(state, view_of(ground(c.commands), c.w, c.h));
        EXPECT_EQ(line_at(canvas, 2), c.first_row) << c.what;
        EXPECT_EQ(line_at(canvas, c.h - 10), c.strip) << c.what;
    }
}

TEST(ToolbarPointer, ButtonsAnswerThePendingDecisionAndThePageTurns) {
    GameView view = view_of(ground(9), 640, 24);
    ToolbarState state;
    // Eight columns of 80 pixels; the third button sends 'c'.
    EXPECT_EQ(app::toolbar::pointer(state, view, click(), 2 * 80 + 5, 5), keys({'c'}));
    EXPECT_TRUE(
        app::toolbar::pointer(state, view, click(app::window::PointerButton::Right), 5, 5).empty());
    // "Next" lies from width - 100 to width - 57.
    EXPECT_TRUE(app::toolbar::pointer(state, view, click(), 640 - 56, 18).empty());
    EXPECT_EQ(state.page, 0u);
    EXPECT_TRUE(app::toolbar::pointer(state, view, click(), 640 - 100, 18).empty());
    EXPECT_EQ(state.page, 1u);
    app::toolbar::pointer(state, view, click(), 640 - 60, 18);
    EXPECT_EQ(state.page, 1u);
    // The last page holds one button; a click past it does nothing.
    EXPECT_EQ(app::toolbar::pointer(state, view, click(), 5, 5), keys({'i'}));
    EXPECT_TRUE(app::toolbar::pointer(state, view, click(), 80 + 5, 5).empty());
    EXPECT_EQ(line_at(drawn(state, view), 14), "PreviousCommands 2/2Next");
    app::toolbar::pointer(state, view, click(), 64, 18);
    EXPECT_EQ(state.page, 0u);
    app::toolbar::pointer(state, view, click(), 10, 18);
    EXPECT_EQ(state.page, 0u);
    // The bar ends before its width: with two rows, a click at x == 640 is not taken for the
    // button after the row's last (the next row's first).
    const GameView two_rows = view_of(ground(9), 640, 36);
    ToolbarState fresh;
    EXPECT_EQ(app::toolbar::pointer(fresh, two_rows, click(), 639, 5), keys({'h'}));
    EXPECT_TRUE(app::toolbar::pointer(fresh, two_rows, click(), 640, 5).empty());
    EXPECT_EQ(app::toolbar::pointer(fresh, two_rows, click(), 5, 17), keys({'i'}));
}

TEST(ToolbarPointer, ThePageSurvivesANewDecisionClamped) {
    ToolbarState state;
    state.page = 3;
    GameView view = view_of(ground(20), 640, 24);
    EXPECT_EQ(line_at(drawn(state, view), 2), "QcmdRcmdScmdTcmd");
    EXPECT_EQ(state.page, 2u);
    view.pending = ground(10);
    EXPECT_EQ(app::toolbar::pointer(state, view, click(), 85, 5), keys({'j'}));
    EXPECT_EQ(state.page, 1u);
}

TEST(ToolbarStored, TheLastCommandsStayDrawnButClicksNeedAPendingDecision) {
    ToolbarState state;
    GameView view = view_of(ground(3), 320, 36);
    EXPECT_TRUE(app::toolbar::active(state, view));
    ASSERT_TRUE(state.stored);
    view.pending.reset();
    EXPECT_TRUE(app::toolbar::active(state, view));
    EXPECT_EQ(line_at(drawn(state, view), 2), "AcmdBcmdCcmd");
    EXPECT_TRUE(app::toolbar::pointer(state, view, click(), 5, 5).empty());
    // The classic layout hides it and draws nothing without a pending decision.
    view.layout_preset = 1;
    EXPECT_FALSE(app::toolbar::active(state, view));
    EXPECT_TRUE(drawn(state, view).text.shown.empty());
    // A pending decision without commands drops the stored one.
    view.layout_preset = 0;
    view.pending = ground(0);
    EXPECT_TRUE(app::toolbar::active(state, view));
    EXPECT_FALSE(state.stored);
    view.layout_preset = 1;
    view.pending = ground(1);
    EXPECT_TRUE(app::toolbar::active(state, view));
}

TEST(ToolbarLabels, SelectSkyfarerShortenedAndLongLabelsClippedWithTheirMark) {
    Decision d = ground(2);
    d.options[1].label = "Select Skyfarer 1";
    d.options[1].input = {engine::input::Key{'1'}};
    d.options[2].label = "Hop to Select Skyfarer now, Beta";
    d.options[2].input = {engine::input::Key{'b'}};
    GameView view = view_of(d, 160, 36);
    ToolbarState state;
    const auto c = drawn(state, view);
    // 80-pixel buttons hold 12 characters: "Select 1" fits, marked at its "1".
    EXPECT_EQ(line_at(c, 2, 0, 80), "Select 1");
    EXPECT_EQ(app::toolbar::command_rows(d.options).size(), 2u);
    // The long one is fitted into 74 pixels; its mark follows the shortening to the "B".
    const auto [drawn_marks, shown_marks] = panel_text::marked(c);
    EXPECT_EQ(drawn_marks, shown_marks);
    EXPECT_EQ(drawn_marks, "1B");
    for (const auto& run : c.text.shown) {
        if (run.x < 80) continue;
        EXPECT_GE(run.x, 83);
        EXPECT_LE(run.x + run.width, 80 + 77);
    }
}

}  // namespace

}  // namespace panels_toolbar_test
