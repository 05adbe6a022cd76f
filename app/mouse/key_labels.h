#pragma once

// Command labels with their keys: the character of a label that its answering key types, or
// the key's name in front, and the hot marks of a decision's options.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/play/decision.h"

namespace app::choices {

// A label as shown, with the byte index of its marked character.
struct LabelMark {
    std::string text;
    std::optional<std::size_t> mark;
    bool operator==(const LabelMark&) const = default;
};

// The label of a command answered by exactly one key: marked at the first digit or ASCII
// letter of the same scancode, else the key's name, ": " and the label, marked at 0; unchanged
// and unmarked for other keys and key lists.
LabelMark key_label(std::string_view label, std::span<const engine::input::InputEvent> events);

// The key word of the only Key event of the list (releases and other events not counted).
std::optional<std::uint16_t> only_key(std::span<const engine::input::InputEvent> events);

// Whether an option is marked, where in its label, and the marked character lowered.
struct HotMark {
    bool marked = false;
    std::size_t at = 0;
    char letter = 0;
    bool operator==(const HotMark&) const = default;
};

// One mark per option: the key's own character in the label, else, in a menu or a yes/no
// decision, the first free ASCII letter of a label answered by F1..F10 or Esc.
std::vector<HotMark> hot_marks(const engine::play::Decision& decision);

}  // namespace app::choices
