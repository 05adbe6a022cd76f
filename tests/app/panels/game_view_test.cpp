// The shared game view of a new window host and its snapshot for drawing.

#include "app/panels/game_view.h"

#include <gtest/gtest.h>

#include "app/window/host.h"
#include "engine/core/panic.h"

namespace {

TEST(GameView, ANewHostsView) {
    const app::window::WindowApp app;
    const app::panels::GameView view = app::panels::apply_update(app);
    EXPECT_FALSE(view.pending);
    EXPECT_EQ(view.frame.indices, std::vector<std::uint8_t>(64000, 0));
    EXPECT_TRUE(view.frame.text.shown.empty());
    EXPECT_EQ(view.frame.palette, engine::pal::kDefaultRegisters);
    EXPECT_EQ(view.log_lines, 3);
    EXPECT_EQ(view.zoom, 1.0f);
    EXPECT_EQ(view.hover.kind, 4);
    EXPECT_EQ(view.press.button, 3);
    EXPECT_EQ(view.menu_tag, 4);
    EXPECT_EQ(view.camera_target.kind, 2);
    EXPECT_EQ(view.routed_size, (std::pair<std::uint32_t, std::uint32_t>{192, 112}));
}

TEST(GameView, TheSnapshotIsACopy) {
    app::window::WindowApp app;
    app.ui_state.view.tooltip = "over the door";
    app.ui_state.view.frame.indices[5] = 9;
    app::panels::GameView snapshot = app::panels::apply_update(app);
    snapshot.tooltip.reset();
    snapshot.frame.indices[5] = 0;
    EXPECT_EQ(app.ui_state.view.tooltip, "over the door");
    EXPECT_EQ(app.ui_state.view.frame.indices[5], 9);
}

// The combat log and the walk record travel with the view: the snapshot has its own copies,
// and its walk record is free to take while the live one is.
TEST(GameView, TheSnapshotCarriesTheLogAndTheWalkRecord) {
    app::window::WindowApp app;
    app::combat_log::push_entry(app.ui_state.view.combat_log, {1, "The raider falls."});
    app.ui_state.view.pending_click.take()->state = 1;
    app::panels::GameView snapshot = app::panels::apply_update(app);
    ASSERT_EQ(snapshot.combat_log.entries.size(), 1u);
    EXPECT_EQ(snapshot.combat_log.entries[0].text, "The raider falls.");
    {
        const auto live = app.ui_state.view.pending_click.take();
        auto copy = snapshot.pending_click.take();
        EXPECT_EQ(copy->state, 1);
        copy->state = 3;
        EXPECT_EQ(live->state, 1);
        EXPECT_THROW(app::panels::GameView{app.ui_state.view}, engine::Panic)
            << "copying the view while its walk record is taken";
    }
}

TEST(GameView, DrawingWhileTheWalkRecordIsTakenPanics) {
    app::window::WindowApp app;
    {
        const auto taken = app.ui_state.view.pending_click.take();
        EXPECT_THROW(app::panels::apply_update(app), engine::Panic);
    }
    EXPECT_NO_THROW(app::panels::apply_update(app));
}

}  // namespace

// The pointer's marks of a panel drag reach the drawing: the grip of the movable panel under
// the pointer, then of the panel being dragged, and the dock marker only while the drag is
// over the main window.
TEST(GameView, TheSnapshotNamesTheGripAndTheDockMarker) {
    app::window::WindowApp app;
    EXPECT_FALSE(app::panels::apply_update(app).grip_panel);
    EXPECT_FALSE(app::panels::apply_update(app).drag_panel);
    app.ui_state.hover_panel = "Minimap";
    app::panels::GameView view = app::panels::apply_update(app);
    EXPECT_EQ(view.grip_panel, "Minimap");
    EXPECT_FALSE(view.drag_panel);
    app.ui_state.drag = app::window::UiState::Drag{"Party strip", 1, {10, 10}, {400, 300}, {}};
    view = app::panels::apply_update(app);
    EXPECT_EQ(view.grip_panel, "Party strip");
    EXPECT_FALSE(view.drag_panel) << "outside the main window a drop opens a window";
    app.ui_state.drag->drop_target = "Party strip";
    view = app::panels::apply_update(app);
    EXPECT_EQ(view.drag_panel, "Party strip");
    app.ui_state.drag.reset();
    app.ui_state.hover_panel.reset();
    view = app::panels::apply_update(app);
    EXPECT_FALSE(view.grip_panel);
    EXPECT_FALSE(view.drag_panel);
}
