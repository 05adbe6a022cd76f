#pragma once

// The activation click: a press that brings a window to the front, with its release, must not
// act in the game or on a panel. The filter swallows a press while no window has the focus, or
// within 0.4 s after one gained it, together with the matching release. Off in faithful mode.
// There is no window subclass under SDL: this filter is the only layer.

#include <chrono>
#include <cstdint>
#include <optional>

namespace app::window {

using Instant = std::chrono::steady_clock::time_point;

struct ActivationFilter {
    std::optional<Instant> focus_gained_at;
    bool focus_lost = false;
    std::optional<std::uint16_t> swallowed_button;  // SDL button number
};

// What the filter looks at in an event.
enum class FilterEvent : std::uint8_t { FocusGained, FocusLost, ButtonDown, ButtonUp, Other };

// True when the event is to be swallowed.
bool activation_click_filter(ActivationFilter& state, FilterEvent event, std::uint16_t button,
                             Instant now);

}  // namespace app::window
