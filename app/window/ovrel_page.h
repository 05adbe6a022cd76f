#pragma once

// The Ovrel page's events as the window carries them out: bug reports saved with a capture of
// the window, journal notes, test verdicts from the Test tabs, the scroll kept inside the tab's
// lines, the page's own window the first time it is shown, and the redraws.

#include <cstdint>
#include <optional>

#include "app/ovrel/page_state.h"
#include "app/window/commands.h"

namespace app::window {

struct WindowApp;

// The page's window: placed in a window of its own at this size when the page is shown.
inline constexpr std::uint32_t kPageWindowWidth = 320;
inline constexpr std::uint32_t kPageWindowHeight = 250;

// One page event from a key, a click, a menu item or a window command. Nothing in faithful mode.
void page_event(WindowApp& app, const ovrel::PageEvent& event);

// The scroll of a tab of `lines` lines of which `visible` show at once.
std::uint64_t clamp_page_scroll(std::uint64_t scroll, std::uint64_t lines, std::uint64_t visible);

// The Log tab scrolls the other way: the amount negated, the most negative becoming the largest.
std::int32_t log_scroll(std::int32_t lines);

}  // namespace app::window

namespace app::ovrel {

// Hands a page command to the Ovrel page as its page event.
void page_command(window::WindowApp& app, const window::ui::PageCommand& command);

}  // namespace app::ovrel
