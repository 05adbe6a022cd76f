/*
 * Drives the filter that swallows the click which brings the window into focus, so that it does
 * not also act in the game. Each test feeds one filter a run of focus and button events with
 * made-up times, so no clock or window takes part. The filter remembers earlier events, which
 * makes the order of the calls part of each test.
 */
#include "app/window/activation.h"

#include <gtest/gtest.h>

namespace {

using namespace app::window;
using std::chrono::milliseconds;

TEST(ActivationClick, PressSoonAfterFocusIsSwallowedWithItsRelease) {
    const Instant t0{};
    struct Case {
        milliseconds after;
        bool swallowed;
    };
    // The limit lies between 400 ms, still swallowed, and 410 ms, let through.
    for (const Case c : {Case{milliseconds(300), true}, Case{milliseconds(400), true},
                         Case{milliseconds(410), false}, Case{milliseconds(1300), false}}) {
        SCOPED_TRACE(c.after.count());
        ActivationFilter f;
        EXPECT_FALSE(activation_click_filter(f, FilterEvent::FocusGained, 0, t0));
        EXPECT_EQ(activation_click_filter(f, FilterEvent::ButtonDown, 1, t0 + c.after),
                  c.swallowed);
        EXPECT_EQ(activation_click_filter(f, FilterEvent::ButtonUp, 1, t0 + c.after), c.swallowed);
        // Only the first press after the focus gain can be the activation click.
        EXPECT_FALSE(activation_click_filter(f, FilterEvent::ButtonDown, 1, t0 + c.after));
        EXPECT_FALSE(activation_click_filter(f, FilterEvent::ButtonUp, 1, t0 + c.after));
    }
}

TEST(ActivationClick, PressWhileUnfocusedAndOtherButtons) {
    const Instant t0{};
    ActivationFilter f;
    EXPECT_FALSE(activation_click_filter(f, FilterEvent::FocusLost, 0, t0));
    // Without focus no time limit applies: an hour after the loss the press is still swallowed.
    EXPECT_TRUE(activation_click_filter(f, FilterEvent::ButtonDown, 1, t0 + std::chrono::hours(1)));
    EXPECT_FALSE(activation_click_filter(f, FilterEvent::ButtonUp, 3, t0));  // another button
    EXPECT_TRUE(activation_click_filter(f, FilterEvent::ButtonUp, 1, t0));
    EXPECT_FALSE(activation_click_filter(f, FilterEvent::ButtonDown, 1, t0));
    // Never focused: nothing is swallowed.
    ActivationFilter fresh;
    EXPECT_FALSE(activation_click_filter(fresh, FilterEvent::ButtonDown, 1, t0));
    EXPECT_FALSE(activation_click_filter(fresh, FilterEvent::Other, 0, t0));
}

}  // namespace
