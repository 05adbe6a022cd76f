/*
 * Ties command labels to the keys that answer them. only_key reduces an input list to one key
 * word; key_label looks for a label character on that key and otherwise falls back on key_name.
 * hot_marks runs key_label over a decision's options first, then gives some of the unmarked ones a
 * letter that is still free.
 */
#include "app/mouse/key_labels.h"

#include <set>

#include "engine/io/scancode.h"

namespace app::choices {

namespace {

using engine::input::Key;

bool ascii_letter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lowered(unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
}

std::optional<std::string> key_name(std::uint16_t w) {
    if (w == 13 || w == 0x11C) return "Enter";
    if (w == 27 || w == 0x101) return "Esc";
    if (w == 32 || w == 0x139) return "Space";
    if (w == 0x148) return "Up";
    if (w == 0x14B) return "Left";
    if (w == 0x14D) return "Right";
    if (w == 0x150) return "Down";
    // Subtracting 0x13A numbers the keys from one: 0x13B gives F1 and 0x144 gives F10.
    if (w >= 0x13B && w <= 0x144) return "F" + std::to_string(w - 0x13A);
    if (w >= 33 && w <= 126) return std::string(1, static_cast<char>(w));
    return std::nullopt;
}

}  // namespace

std::optional<std::uint16_t> only_key(std::span<const engine::input::InputEvent> events) {
    std::optional<std::uint16_t> word;
    for (const auto& e : events) {
        const auto* k = std::get_if<Key>(&e);
        if (!k) continue;
        // A second key makes the answer ambiguous, so the result is none, just as for a list
        // without keys.
        if (word) return std::nullopt;
        word = k->word;
    }
    return word;
}

LabelMark key_label(std::string_view label, std::span<const engine::input::InputEvent> events) {
    const auto word = only_key(events);
    if (!word) return {std::string(label), std::nullopt};
    if (const auto code = engine::harness::key_scancode(*word); code && !label.empty()) {
        for (std::size_t i = 0; i < label.size(); ++i) {
            const auto c = static_cast<unsigned char>(label[i]);
            if (!(ascii_letter(c) || (c >= '0' && c <= '9'))) continue;
            // The comparison is by scancode, so the matching character need not equal the key word
            // itself.
            if (engine::harness::key_scancode(c) == code) return {std::string(label), i};
        }
    }
    if (const auto name = key_name(*word)) return {*name + ": " + std::string(label), 0};
    return {std::string(label), std::nullopt};
}

std::vector<HotMark> hot_marks(const engine::play::Decision& decision) {
    std::vector<HotMark> marks(decision.options.size());
    std::set<char> taken;
    for (std::size_t i = 0; i < decision.options.size(); ++i) {
        const auto& option = decision.options[i];
        const LabelMark m = key_label(option.label, option.input);
        // A changed text means key_label put the key's name in front, so its mark at 0 does not
        // point into the option's own label.
        if (m.text != option.label || !m.mark || *m.mark >= option.label.size()) continue;
        marks[i] = {true, *m.mark, lowered(static_cast<unsigned char>(option.label[*m.mark]))};
        taken.insert(marks[i].letter);
    }
    if (decision.kind != engine::play::kMenu && decision.kind != engine::play::kYesNo) return marks;
    for (std::size_t i = 0; i < decision.options.size(); ++i) {
        if (marks[i].marked) continue;
        const auto& option = decision.options[i];
        const auto word = only_key(option.input);
        // Esc counts here as word 27, not as 0x101, although key_name names both.
        if (!word || !((*word >= 0x13B && *word <= 0x144) || *word == 27)) continue;
        for (std::size_t j = 0; j < option.label.size(); ++j) {
            const auto c = static_cast<unsigned char>(option.label[j]);
            if (!ascii_letter(c)) continue;
            // Just the label's first ASCII letter is tried; if an earlier mark holds it, the
            // option stays unmarked.
            if (taken.insert(lowered(c)).second) marks[i] = {true, j, lowered(c)};
            break;
        }
    }
    return marks;
}

}  // namespace app::choices
