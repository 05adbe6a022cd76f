/*
 * Decides which mouse events are withheld around a change of focus. Focus events only update the
 * caller's state, and a press then spends it, so at most one press is swallowed per focus event.
 * The swallowed button number is kept until its own release arrives.
 */
#include "app/window/activation.h"

namespace app::window {

bool activation_click_filter(ActivationFilter& state, FilterEvent event, std::uint16_t button,
                             Instant now) {
    switch (event) {
        case FilterEvent::FocusGained:
            state.focus_lost = false;
            state.focus_gained_at = now;
            return false;
        case FilterEvent::FocusLost:
            state.focus_lost = true;
            state.focus_gained_at.reset();
            return false;
        case FilterEvent::ButtonDown: {
            if (state.focus_lost) {
                state.focus_lost = false;
                state.focus_gained_at.reset();
                state.swallowed_button = button;
                return true;
            }
            if (!state.focus_gained_at) return false;
            const Instant gained = *state.focus_gained_at;
            state.focus_lost = false;
            state.focus_gained_at.reset();
            // A time before the gain counts as zero elapsed, so that press is swallowed too. A
            // press exactly 400 ms after the gain is swallowed, one 401 ms after it passes.
            const auto span = now > gained ? now - gained : Instant::duration::zero();
            if (span <= std::chrono::milliseconds(400)) {
                state.swallowed_button = button;
                return true;
            }
            return false;
        }
        case FilterEvent::ButtonUp:
            if (state.swallowed_button == button) {
                state.swallowed_button.reset();
                return true;
            }
            return false;
        case FilterEvent::Other:
            return false;
    }
    return false;
}

}  // namespace app::window
