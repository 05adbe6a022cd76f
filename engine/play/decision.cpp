/*
 * Names decision kinds and sites, flattens row labels and writes the text forms of the parts that
 * feed the decision hash. Each text form builds its own Writer, passes the value through it and
 * takes the finished string, so no state is shared between calls.
 */
#include "engine/play/decision.h"

#include <algorithm>
#include <array>
#include <iterator>

#include <fmt/format.h>

#include "engine/data/bin.h"
#include "engine/play/text_writer.h"

namespace engine::play {

std::string kind_name(std::uint8_t kind) {
    static constexpr std::array<std::string_view, 9> kNames = {
        "menu", "yesno", "list", "text", "number", "ack", "ground", "space", "combat.turn"};
    if (kind < kNames.size()) return std::string(kNames[kind]);
    return fmt::format("{}", kind);
}

std::string site_word(const Context& context) {
    return context.program + "." + context.routine;
}

Decision decision_of_prompt(const Decision& decision) {
    return decision;
}

std::string row_text(std::string_view label) {
    std::string out;
    for (std::size_t from = 0; from <= label.size();) {
        // A missing '^' gives npos, which is clamped to the label's length so that the last column
        // is handled like the others; `from` then passes the end and stops the loop. "Sword^^120"
        // becomes "Sword 120", and an empty label gives an empty text.
        const std::size_t at = std::min(label.find('^', from), label.size());
        const std::string_view part = label.substr(from, at - from);
        if (!part.empty()) {
            if (!out.empty()) out += ' ';
            out += part;
        }
        from = at + 1;
    }
    return out;
}

}  // namespace engine::play

namespace engine::play::text_form {

// Field names, their order and the literal braces are all part of the hashed text, so moving or
// renaming one changes the hashes.
std::string of(const Context& c) {
    Writer w;
    w.raw("Context { ").field("program", true).text(c.program);
    w.field("routine").text(c.routine);
    w.field("table").optional(c.table, [&](const std::string& t) { w.text(t); });
    w.field("who").optional(c.who, [&](std::uint64_t v) { w.num(v); });
    w.field("depth").num(c.depth).raw(" }");
    return w.take();
}

std::string of(const std::optional<std::string>& text) {
    Writer w;
    w.optional(text, [&](const std::string& t) { w.text(t); });
    return w.take();
}

std::string of(const std::optional<List>& list) {
    Writer w;
    w.optional(list, [&](const List& l) { w.list(l); });
    return w.take();
}

std::string of(const std::optional<TextInput>& text) {
    Writer w;
    w.optional(text, [&](const TextInput& t) { w.text_input(t); });
    return w.take();
}

std::string of(const std::optional<TimeInput>& time) {
    Writer w;
    w.optional(time, [&](const TimeInput& t) { w.time_input(t); });
    return w.take();
}

std::string of(const std::optional<Movement>& movement) {
    Writer w;
    w.optional(movement, [&](const Movement& m) { w.movement(m); });
    return w.take();
}

std::string of(const std::deque<InputEvent>& events) {
    Writer w;
    w.events(events);
    return w.take();
}

}  // namespace engine::play::text_form
