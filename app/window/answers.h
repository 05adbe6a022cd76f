#pragma once

// The window host's answer state: the decision shown on the panels, the queue of input events
// that answers it (served to the game before any key typed in the window) and the decision
// parked while the game handles a key that did not answer it.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "engine/io/input.h"
#include "engine/play/decision.h"

namespace app::decision {

struct DecisionInput {
    std::optional<engine::play::Decision> parked;  // set aside by a key that did not answer it
    std::deque<engine::input::InputEvent> events;  // answers, taken from the front
    bool hold_key_ups = false;                     // key releases at the front are withheld
    bool from_answers = false;                     // the last event given came from `events`
};

// The shown decision with its answer state and the flag that a parked decision came back.
struct AnswerView {
    std::optional<engine::play::Decision>& held;
    DecisionInput& input;
    bool& restored;
};

// Whether the queue holds nothing but key releases (or nothing).
bool drained(const DecisionInput& input);

// Restore step: with nothing shown and the queue drained, the parked decision is shown again.
void restore_parked(AnswerView view);

// Queues an answer: every event, with a release after each key press that lacks one; the shown
// and the parked decision go. A cursor-block key answering a space menu first drops the key
// releases at the front and withholds later ones.
void push_key_events(AnswerView view, std::span<const engine::input::InputEvent> events);

// A raw event the game takes: a pointer event drops the shown decision; a key that answers it
// (or any key on a ground, space or combat prompt) drops it and the parked one; any other key
// parks it. Typed characters leave a text or number prompt on show.
void retire_on_key(AnswerView view, const engine::input::InputEvent& event);

// Takes answer events up to and including the next key press and gives its key word; none
// when the queue has no key press to give (a withheld release stays queued).
std::optional<std::uint16_t> next_key_press(DecisionInput& input);

}  // namespace app::decision
