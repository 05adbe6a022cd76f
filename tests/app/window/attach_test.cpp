// Giving the window the game files: the saved component sizes within the panels' limits, and
// nothing at all for a faithful window.

#include "app/window/attach.h"

#include <gtest/gtest.h>

#include "app/panels/registry.h"
#include "tests/kit/tempdir.h"

namespace {

TEST(AttachGamefiles, SavedSizesKeepWithinTheLimits) {
    app::window::WindowApp app;
    app.registry = app::panels::build_registry();
    const app::panels::PanelEntry& first = app.registry.entries.at(0);
    const std::string small = first.name, large = app.registry.entries.at(1).name;
    const auto min_small = first.min_size;
    // Each side of a saved size is held to its own limits: 20 rises to the panel's minimum where
    // that is larger, and 9000 falls to 8192.
    app.look.layout.components[small].size = {{20, 20}};
    app.look.layout.components[large].size = {{9000, 9000}};
    app::window::apply_saved_layout(app);
    EXPECT_EQ(app.registry.entries[0].size,
              (std::pair{std::max(20u, min_small.first), std::max(20u, min_small.second)}));
    EXPECT_EQ(app.registry.entries[1].size, (std::pair{8192u, 8192u}));
}

TEST(AttachGamefiles, AFaithfulWindowKeepsItsPanels) {
    const kit::TempDir dir;
    app::window::WindowHost host(true);
    // The list is emptied first, so a single panel found in it afterwards would prove that the
    // call had built the registry. The flag and the assets must likewise stay as they were in a
    // host that was never given files.
    host.app.registry.entries.clear();
    app::window::attach_gamefiles(host, dir.path());
    EXPECT_TRUE(host.app.registry.entries.empty());
    EXPECT_FALSE(host.app.gamefiles_attached);
    EXPECT_EQ(host.app.panel_assets, nullptr);
}

}  // namespace
