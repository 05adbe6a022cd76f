/*
 * Passes page events on to send_page_event outside faithful mode and leaves the panel windows
 * alone.
 */
#include "app/window/page_window_seams.h"

#include "app/window/host.h"

namespace app::window {

void page_event(WindowApp& app, const ovrel::PageEvent& event) {
    if (app.faithful) return;
    send_page_event(app, event);
}

void sync_panel_windows(WindowApp&) {}

}  // namespace app::window
