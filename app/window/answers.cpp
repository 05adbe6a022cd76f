/*
 * Keeps a shown decision and the queued events that answer it in step. A key that is no answer
 * parks the decision, restore_parked brings it back once no presses are left in the queue, and
 * push_key_events discards both copies as it queues an answer. next_key_press then hands the queue
 * out one key word at a time.
 */
#include "app/window/answers.h"

#include <algorithm>

#include "engine/io/scancode.h"

namespace app::decision {

using engine::input::InputEvent;
using engine::input::Key;
using engine::input::KeyUp;
using engine::input::MouseEvent;

namespace {

bool is_key_up(const InputEvent& e) {
    return std::holds_alternative<KeyUp>(e);
}

// Compares only the first event of each option's input, and by scan code, so key words that differ
// but share a scan code match. A key without a scan code matches nothing.
bool option_takes(const engine::play::Decision& d, std::optional<std::uint8_t> scan) {
    if (!scan) return false;
    return std::ranges::any_of(d.options, [&](const engine::play::DecisionOption& o) {
        if (o.input.empty()) return false;
        const auto* k = std::get_if<Key>(&o.input.front());
        return k && engine::harness::key_scancode(k->word) == scan;
    });
}

}  // namespace

bool drained(const DecisionInput& input) {
    return std::ranges::all_of(input.events, is_key_up);
}

void restore_parked(AnswerView view) {
    if (view.held || !drained(view.input)) return;
    view.held = std::move(view.input.parked);
    // Moving out of an optional leaves it engaged; without the reset an emptied decision would
    // still count as parked.
    view.input.parked.reset();
    if (view.held) view.restored = true;
}

void push_key_events(AnswerView view, std::span<const InputEvent> events) {
    if (events.empty()) return;
    DecisionInput& in = view.input;
    const bool space_menu =
        view.held && view.held->context.program == "s" && view.held->kind == engine::play::kMenu;
    const bool cursor_block = std::ranges::any_of(events, [](const InputEvent& e) {
        const auto* k = std::get_if<Key>(&e);
        if (!k) return false;
        const auto scan = engine::harness::key_scancode(k->word);
        return scan && *scan >= 0x47 && *scan <= 0x7F;
    });
    if (space_menu && cursor_block) {
        while (!in.events.empty() && is_key_up(in.events.front())) in.events.pop_front();
        in.hold_key_ups = true;
    }
    for (std::size_t i = 0; i < events.size(); ++i) {
        in.events.push_back(events[i]);
        if (const auto* k = std::get_if<Key>(&events[i])) {
            // Only the very next event counts as the release. Presses A and B alone are queued as
            // A, A up, B, B up.
            const bool released =
                i + 1 < events.size() && events[i + 1] == InputEvent{KeyUp{k->word}};
            if (!released) in.events.push_back(KeyUp{k->word});
        }
    }
    in.parked.reset();
    view.held.reset();
    view.restored = false;
}

void retire_on_key(AnswerView view, const InputEvent& event) {
    if (std::holds_alternative<MouseEvent>(event)) {
        view.held.reset();
        view.restored = false;
        return;
    }
    const auto* k = std::get_if<Key>(&event);
    if (!k) return;
    // The decision may already be parked by an earlier key; a further press drops it for good.
    if (!view.held) {
        view.input.parked.reset();
        return;
    }
    const auto scan = engine::harness::key_scancode(k->word);
    const std::uint8_t kind = view.held->kind;
    if ((kind == 3 || kind == 4) && (!scan || (*scan != 0x01 && *scan != 0x1C))) return;
    if (option_takes(*view.held, scan) || kind == 6 || kind == 7 || kind == 8) {
        view.held.reset();
        view.input.parked.reset();
        return;
    }
    view.input.parked = std::move(view.held);
    view.held.reset();
}

std::optional<std::uint16_t> next_key_press(DecisionInput& in) {
    for (;;) {
        // With releases withheld, a release at the front stops the search and stays queued.
        // Otherwise the loop discards it: a queue of A up, B gives B's word.
        if (in.events.empty() || (in.hold_key_ups && is_key_up(in.events.front()))) {
            in.from_answers = false;
            return std::nullopt;
        }
        const InputEvent e = in.events.front();
        in.events.pop_front();
        in.from_answers = true;
        if (const auto* k = std::get_if<Key>(&e)) return k->word;
    }
}

}  // namespace app::decision
