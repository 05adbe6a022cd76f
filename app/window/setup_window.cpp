/*
 * Shows setup pages through the normal game-screen picture and turns window input into one setup
 * event per call. present_frame and set_text_layer both write into the view's frame and ask for a
 * redraw. Since present_frame replaces that frame with one whose text is empty, a page's text
 * layer has to be set after its pixels.
 */
#include "app/window/setup_window.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "app/pipeline/screen.h"
#include "app/window/host.h"
#include "app/window/routing.h"

namespace app::setup {

std::optional<std::filesystem::path> read_drop_env() {
    static std::once_flag once;
    std::optional<std::filesystem::path> out;
    std::call_once(once, [&] {
        if (const char* value = std::getenv("KS_SETUP_DROP")) out = std::filesystem::path(value);
    });
    return out;
}

}  // namespace app::setup

namespace app::window {

namespace {

constexpr std::uint32_t kPassNs = 16'000'000;

}  // namespace

void present_frame(WindowApp& app, std::span<const std::uint32_t> frame) {
    // A frame whose size differs from the kept one is ignored, with no redraw.
    if (frame.size() != app.kept_frame.size()) return;
    std::ranges::copy(frame, app.kept_frame.begin());
    screen::IndexedScreen indexed = screen::index_frame(frame);
    indexed.text = {};
    app.ui_state.view.frame = std::move(indexed);
    redraw_all(app);
}

void set_text_layer(WindowApp& app, std::vector<engine::textlog::TextRun> glyphs) {
    app.ui_state.view.frame.text.drawn.clear();
    app.ui_state.view.frame.text.shown = std::move(glyphs);
    redraw_all(app);
}

setup::SetupEvent pump_setup_window(WindowHost& host) {
    WindowApp& app = host.app;
    if (auto drop = setup::read_drop_env()) {
        // 120 passes of 16 ms come to 1.92 s. Real drops waiting meanwhile are discarded, at most
        // one a pass, and the variable's path is returned instead.
        for (int i = 0; i < 120; ++i) {
            pump_events(host, kPassNs);
            if (!app.setup_drops.empty()) app.setup_drops.pop_front();
        }
        return setup::DropEvent{std::move(*drop)};
    }
    for (;;) {
        // A waiting key is returned before a new pass runs; after a pass, drops go before clicks.
        // Only one input is taken per call, so the others stay queued.
        if (host.key_available()) return setup::KeyEvent{host.read_key()};
        pump_events(host, kPassNs);
        if (!app.setup_drops.empty()) {
            setup::DropEvent e{std::move(app.setup_drops.front())};
            app.setup_drops.pop_front();
            return e;
        }
        if (!app.setup_clicks.empty()) {
            const ScreenPoint p = app.setup_clicks.front();
            app.setup_clicks.pop_front();
            return setup::ClickEvent{p.x, p.y};
        }
    }
}

}  // namespace app::window
