#include "app/window/look_save.h"

#include <SDL.h>
#include <cstdio>

#include "app/window/host.h"

namespace app::window {

void save_look(WindowApp& app) {
    if (app.start_failed) return;  // a failed start leaves the file as it was
    if (!app.faithful) {
        if (app.look_kept) {
            if (!app.look_kept_said) {
                app.look_kept_said = true;
                std::fputs("look.toml: kept as it is: it could not be read\n", stderr);
            }
        } else {
            Look copy = app.look;
            if (!copy.fullscreen && !app.keep_size && app.inner_size)
                copy.window_size = *app.inner_size;
            // Neither a position on no display nor a size its display cannot show is kept.
            if (copy.window_pos && app.main_window && !on_a_display(*copy.window_pos))
                copy.window_pos.reset();
            if (app.main_window) {
                const Placement placed = place_window(app, copy.window_size, copy.window_pos,
                                                      frame_borders(app.main_window));
                copy.window_size = placed.size;
                copy.window_pos = placed.pos;
            }
            if (auto r = look::save(copy, app.settings_path); !r) {
                const std::string line = "look.toml: " + r.error() + "\n";
                if (line != app.look_failure_said) std::fwrite(line.data(), 1, line.size(), stderr);
                app.look_failure_said = line;
            } else {
                app.look_failure_said.clear();
            }
        }
    }
    app.look_dirty = false;
}

bool scenario_menu_shortcut(WindowApp& app, std::optional<KeyCode> key, bool release, bool repeat) {
    if (key != KeyCode::KeyL || app.faithful) return false;
    if (release) {
        const bool taken = app.shortcut_swallowed;
        app.shortcut_swallowed = false;
        return taken;
    }
    if (!(app.key_mods & KMOD_SHIFT) || !(app.key_mods & KMOD_CTRL)) {
        // A new plain press: the shortcut's own release went elsewhere (the popup's menu takes
        // it), so this press's release is the game's.
        if (!repeat) app.shortcut_swallowed = false;
        return false;
    }
    app.shortcut_swallowed = true;
    if (repeat) return true;
    if (app.menu && app.main_window) menu::show_scenario_popup(*app.menu);
    return true;
}

}  // namespace app::window
