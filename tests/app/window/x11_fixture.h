#pragma once

// Window hosts under Xvfb: one X server for a test suite, each host in a child process of its
// own (SDL allows one event loop per process), xdotool for the X input.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/window/host.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/xvfb.h"

// Last: the X11 headers behind SDL_syswm.h define macros such as None and Bool.
#include <SDL_syswm.h>

namespace kit {

class WindowX11Test : public testing::Test {
protected:
    static void SetUpTestSuite() { x_ = new Xvfb(); }
    static void TearDownTestSuite() {
        delete x_;
        x_ = nullptr;
    }

    // Runs `body` in a child with the X server as its display.
    ChildRun in_child(const std::function<int()>& body) {
        return kit::run_window_child(x_->display(), body);
    }

    // A host with look.toml at `look`; a failure ends the child with 9.
    static std::shared_ptr<app::window::WindowHost> open(const std::filesystem::path& look,
                                                         std::uint64_t scale, bool faithful) {
        auto host = app::window::run_gui_at(look, scale, false, faithful, false);
        if (!host) {
            std::printf("run_gui: %s\n", host.error().c_str());
            std::fflush(stdout);
            std::_Exit(9);
        }
        return std::move(*host);
    }

    static unsigned long x_id(SDL_Window* window) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info)) return 0;
        return info.info.x11.window;
    }
    static unsigned long x_id(const app::window::WindowHost& host) {
        return x_id(host.app.main_window);
    }

    // Focuses the host's main window (its X id) and waits up to 20 s for the focus to arrive.
    // The first click after the focus only activates the window; that filter is not under the
    // callers' test: its grace is dropped.
    static std::string focus(app::window::WindowHost& host) {
        const std::string id = std::to_string(x_id(host));
        xdo("windowfocus --sync " + id);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!host.app.activation.focus_gained_at && std::chrono::steady_clock::now() < deadline)
            app::window::pump_events(host, 16'000'000);
        host.app.activation.focus_gained_at.reset();
        return id;
    }

    // Passes of 16 ms for a while: X input reaches the window.
    static void settle(app::window::WindowHost& host, int ms = 400) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) app::window::pump_events(host, 16'000'000);
    }

    // Pumps the host's events until `done` holds; false when it still does not after 10 s.
    static bool until(app::window::WindowHost& host, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            app::window::pump_events(host, 16'000'000);
        }
        return true;
    }

    // Shows `scene`, then opens the Ovrel page with F12 and focuses the page's own window: its
    // X id, or empty when the scene or the page did not come in 10 s.
    static std::string open_page(app::window::WindowHost& host, ks1::scene::Scene& scene) {
        auto& app = host.app;
        host.notify(engine::AnyRef(scene));
        if (!until(host, [&] { return app.ui_scene.has_value(); })) return {};
        const std::string main = std::to_string(x_id(app.main_window));
        xdo("windowfocus --sync " + main);
        xdo("key --window " + main + " F12");
        if (!until(host,
                   [&] { return app.ui_state.view.page.shown && !app.panel_windows.empty(); }))
            return {};
        const std::string window = std::to_string(x_id(app.panel_windows.front().window));
        xdo("windowfocus --sync " + window);
        return window;
    }

    static std::string xdo(const std::string& args) {
        return x_command_output(x_->display(), "xdotool " + args);
    }

    static inline Xvfb* x_ = nullptr;
    TempDir dir;
};

}  // namespace kit
