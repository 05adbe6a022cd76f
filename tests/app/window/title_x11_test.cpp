// The title as the X server sees it: a real SDL window under Xvfb, read back with xdotool.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/window/title.h"
#include "tests/kit/xvfb.h"

// Last: the X11 headers behind SDL_syswm.h define macros such as None and Bool.
#include <SDL.h>
#include <SDL_syswm.h>

// libdbus, which SDL's video start-up opens, keeps a buffer for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

// The window's name as xdotool reads it; the change may still be on its way to the server.
std::string window_name(const kit::Xvfb& x, unsigned long id, const std::string& expected) {
    std::string name;
    for (int attempt = 0; attempt < 50; ++attempt) {
        SDL_PumpEvents();
        name = kit::x_command_output(x.display(), "xdotool getwindowname " + std::to_string(id));
        if (!name.empty() && name.back() == '\n') name.pop_back();
        if (name == expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return name;
}

TEST(WindowTitleX11, TheWindowShowsTheStoredTitleAndTheLastDetail) {
    kit::Xvfb x;
    ::setenv("DISPLAY", x.display().c_str(), 1);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();

    app::window::WindowTitle title;
    app::window::set_title(title, "TIT.PIC");  // before the window exists: only the text
    const std::string at_creation = title.text;
    title.window = SDL_CreateWindow(title.text.c_str(), 0, 0, 320, 200, SDL_WINDOW_SHOWN);
    ASSERT_NE(title.window, nullptr) << SDL_GetError();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(title.window, &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    const unsigned long id = info.info.x11.window;

    EXPECT_EQ(window_name(x, id, at_creation),
              "Kestrion 1 Ovrel - v0.9.2-beta (dc04ab2827cc) - TIT.PIC");
    app::window::set_title(title, "VES.PIC");
    app::window::set_title(title, "FONT.LY glyph 7");
    const std::string second = "Kestrion 1 Ovrel - v0.9.2-beta (dc04ab2827cc) - FONT.LY glyph 7";
    EXPECT_EQ(title.text, second);
    EXPECT_EQ(window_name(x, id, second), second);

    SDL_DestroyWindow(title.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
