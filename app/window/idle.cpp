#include "app/window/idle.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/panels/party_strip.h"
#include "app/panels/viewport.h"
#include "app/window/host.h"
#include "app/window/layout.h"
#include "app/window/look_save.h"
#include "app/window/ovrel_page.h"
#include "app/window/panel_windows.h"
#include "app/window/routing.h"

namespace app::window {

namespace {

constexpr auto kRefreshPeriod = std::chrono::milliseconds(50);
constexpr auto kSecond = std::chrono::seconds(1);
constexpr const char* kCargo = "Cargo";
constexpr std::uint32_t kFirstRepeatTick = 8;  // 400 ms into the hold

// The left button holds the capture on Cargo: every other tick from the eighth on, the click is
// given again while the pointer is still over the panel.
void held_click(WindowApp& app) {
    const auto& capture = app.ui_state.capture;
    const bool held =
        capture && capture->panel == kCargo && capture->button == 0 && app.main_pointer;
    if (!held) {
        app.hold_ticks = 0;
        if (app.ui_scene) {
            UiCommands hover = panels::viewport_pointer_actions(app);
            if (!hover.empty()) apply_ui_commands(app, std::move(hover));
        }
        return;
    }
    const std::uint32_t old = app.hold_ticks++;
    if (old % 2 == 0 || app.hold_ticks < kFirstRepeatTick) return;
    const auto hit = hit_test(app, app.main_window_id, true);
    if (!hit || hit->panel != kCargo) return;
    UiCommands commands = deliver_pointer(
        app, kCargo, PointerEvent{PointerKind::Down, PointerButton::Left}, hit->x, hit->y);
    forward_panel_commands(app, kCargo, std::move(commands));
}

// The twentieth of a step a fraction lies in; not-a-number counts as 0.
std::int64_t twentieth(float fraction) {
    if (std::isnan(fraction)) return 0;
    const double v = std::trunc(static_cast<double>(fraction) * 20.0);
    return static_cast<std::int64_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

void playback(WindowApp& app, Instant now) {
    if (replay::busy(app.playback)) {
        replay::Advance advance = replay::advance_playback(app.playback, now);
        for (replay::PlaybackEntry& entry : advance.due) install_scene(app, std::move(entry));
        if (progress_changed(app.playback_view, advance.progress)) {
            app.playback_view = advance.progress;
            redraw_all(app);
        }
    }
    if (replay::busy(app.playback)) return;
    // The frame held back while the step played shows once the playback is over.
    if (app.playback.held_frame) {
        app.ui_state.view.frame = std::move(*app.playback.held_frame);
        app.playback.held_frame.reset();
        redraw_all(app);
    }
    if (party_strip::expire_notice(app.ui_state.view)) redraw_all(app);
}

}  // namespace

bool progress_changed(const replay::Progress& drawn, const replay::Progress& now) {
    if (!now.running) return drawn.running;
    return !drawn.running || drawn.step != now.step ||
           twentieth(drawn.fraction) != twentieth(now.fraction);
}

std::chrono::nanoseconds poll_wait(const WindowApp& app, Instant now,
                                   std::optional<std::chrono::nanoseconds> until_tick) {
    constexpr std::chrono::nanoseconds kShortWait = std::chrono::milliseconds(1);
    if (!until_tick || (!app.faithful && replay::busy(app.playback))) return kShortWait;
    std::chrono::nanoseconds wait = *until_tick;
    // The 50-millisecond work (a held click, the hover) needs the pointer in the window.
    if (!app.faithful && (app.ui_state.capture || app.main_pointer))
        wait = std::min(wait, app.refresh_tick_at + kRefreshPeriod - now);
    wait = std::min(wait, app.second_tick_at + kSecond - now);
    return std::max(wait, std::chrono::nanoseconds(0));
}

void about_to_wait(WindowApp& app, Instant now) {
    if (!app.faithful && !app.close_requested) sync_panel_windows(app);
    if (!app.faithful && now - app.refresh_tick_at >= kRefreshPeriod) {
        app.refresh_tick_at = now;
        // A panel being dragged takes the pointer: no held click, no hover.
        if (!app.ui_state.drag) held_click(app);
    }
    if (!app.faithful) playback(app, now);
    if (now - app.second_tick_at >= kSecond) {
        if (app.menu) {
            if (auto r = menu::refresh_font_menu(*app.menu); !r) {
                const std::string line = "font menu: " + r.error() + "\n";
                std::fwrite(line.data(), 1, line.size(), stderr);
            }
        }
        app.second_tick_at = now;
        if (app.look_dirty) save_look(app);
    }
    if (app.close_requested) app.exit_requested = true;
}

}  // namespace app::window
