#pragma once

// The Ovrel page handling and the panel windows as the window commands and the idle handler
// call them. Their bodies in page_window_seams.cpp are the least the window needs until the
// page handling and the panel windows are built.

#include "app/ovrel/page_state.h"

namespace app::window {

struct WindowApp;

// Every page event of the window: applied to the page's state, a submit carried out, redraws
// asked. Nothing in faithful mode.
void page_event(WindowApp& app, const ovrel::PageEvent& event);

// Opens, closes, shows and hides the panel windows as the registry's placements say.
void sync_panel_windows(WindowApp& app);

}  // namespace app::window
