// Look save and the Ctrl+Shift+L shortcut on a window application without a window.

#include "app/window/look_save.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <vector>

#include "app/window/host.h"
#include "tests/kit/tempdir.h"

namespace {

namespace fs = std::filesystem;
using app::window::KeyCode;
using Size = std::pair<std::uint32_t, std::uint32_t>;

TEST(LookSave, FullscreenKeepsTheWindowedSizeAndFaithfulWritesNothing) {
    kit::TempDir dir;
    app::window::WindowApp app;
    app.settings_path = dir / "look.toml";
    app.inner_size = Size{640, 652};
    app.look.window_size = {1080, 1101};  // the size before fullscreen was entered
    app.look.fullscreen = true;
    app.look_dirty = true;
    app::window::save_look(app);
    EXPECT_FALSE(app.look_dirty);
    const app::LoadedLook back = app::look::load(app.settings_path, app.registry);
    EXPECT_EQ(back.source, app::LookSource::File);
    EXPECT_EQ(back.look.window_size, (Size{1080, 1101}));
    EXPECT_TRUE(back.look.fullscreen);

    app::window::WindowApp faithful;
    faithful.faithful = true;
    faithful.settings_path = dir / "faithful.toml";
    faithful.look_dirty = true;
    app::window::save_look(faithful);
    EXPECT_FALSE(faithful.look_dirty);
    EXPECT_FALSE(fs::exists(faithful.settings_path));
}

// A write that fails says so on standard error; the look is clean all the same.
TEST(LookSave, AFailedWriteIsReported) {
    kit::TempDir dir;
    app::window::WindowApp app;
    app.settings_path = dir / "missing" / "look.toml";
    app.look_dirty = true;
    testing::internal::CaptureStderr();
    app::window::save_look(app);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("look.toml: ", 0), 0u) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_FALSE(app.look_dirty);
    // The close saves again: the same failure is not said twice; after a write that succeeds,
    // a new failure is said again.
    testing::internal::CaptureStderr();
    app::window::save_look(app);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    fs::create_directory(dir / "missing");
    app::window::save_look(app);
    fs::remove_all(dir / "missing");
    testing::internal::CaptureStderr();
    app::window::save_look(app);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), err);
}

TEST(ScenarioShortcut, CtrlShiftLAloneIsTaken) {
    struct Case {
        std::uint16_t mods;
        bool faithful;
        bool taken;
    };
    const std::vector<Case> cases{
        {KMOD_LCTRL | KMOD_LSHIFT, false, true},
        {KMOD_RCTRL | KMOD_LSHIFT | KMOD_LALT, false, true},  // other modifiers do not matter
        {KMOD_LCTRL, false, false},
        {0, false, false},
        {KMOD_LSHIFT, false, false},
        {KMOD_LCTRL | KMOD_LSHIFT, true, false},  // faithful: the game's key
    };
    for (const Case& c : cases) {
        app::window::WindowApp app;
        app.faithful = c.faithful;
        app.key_mods = c.mods;
        EXPECT_EQ(app::window::scenario_menu_shortcut(app, KeyCode::KeyL, false, false), c.taken)
            << c.mods;
        // Its repeats and its release go with the press.
        EXPECT_EQ(app::window::scenario_menu_shortcut(app, KeyCode::KeyL, false, true), c.taken);
        app.key_mods = 0;
        EXPECT_EQ(app::window::scenario_menu_shortcut(app, KeyCode::KeyL, true, false), c.taken);
        EXPECT_FALSE(app.shortcut_swallowed);
        EXPECT_FALSE(app::window::scenario_menu_shortcut(app, KeyCode::KeyL, true, false));
    }
    // The popup's menu takes the shortcut's release: the next plain L still reaches the game,
    // its press and its release.
    {
        app::window::WindowApp app;
        app.key_mods = KMOD_LCTRL | KMOD_LSHIFT;
        EXPECT_TRUE(app::window::scenario_menu_shortcut(app, KeyCode::KeyL, false, false));
        app.key_mods = 0;
        EXPECT_FALSE(app::window::scenario_menu_shortcut(app, KeyCode::KeyL, false, false));
        EXPECT_FALSE(app::window::scenario_menu_shortcut(app, KeyCode::KeyL, true, false));
    }
    app::window::WindowApp app;
    app.key_mods = KMOD_LCTRL | KMOD_LSHIFT;
    EXPECT_FALSE(app::window::scenario_menu_shortcut(app, KeyCode::KeyN, false, false));
    EXPECT_FALSE(app::window::scenario_menu_shortcut(app, std::nullopt, false, false));
}

}  // namespace
