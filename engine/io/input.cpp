/*
 * Turns input events into diagnostic text and packs answers into event lists. Text goes through
 * one visitor with an overload per event kind; the list builders make Key entries from bytes and
 * KeyUp entries from key words, and collect_transport picks just the KeyUp words back out.
 */
#include "engine/io/input.h"

#include <fmt/format.h>

namespace engine::input {

namespace {

// There is no catch-all overload, so a new InputEvent alternative does not compile until it gets
// its text here.
struct TextForm {
    std::string operator()(const Idle&) const { return "Idle"; }
    std::string operator()(const Key& k) const { return fmt::format("Key({})", k.word); }
    std::string operator()(const KeyUp& k) const { return fmt::format("KeyUp({})", k.word); }
    std::string operator()(const MouseEvent& m) const {
        return fmt::format("Mouse(MouseEvent {{ event: {}, buttons: {}, col: {}, row: {} }})",
                           m.event, m.buttons, m.col, m.row);
    }
    std::string operator()(const Boundary&) const { return "Boundary"; }
};

// kind_code returns the variant's index, so reordering the alternatives would change the codes;
// these checks stop the build instead. The size check keeps kNoEventCode, 5, one past the last
// real index, 4.
static_assert(std::variant_size_v<InputEvent> == kNoEventCode);
static_assert(std::is_same_v<std::variant_alternative_t<kKeyCode, InputEvent>, Key>);
static_assert(std::is_same_v<std::variant_alternative_t<kKeyUpCode, InputEvent>, KeyUp>);
static_assert(std::is_same_v<std::variant_alternative_t<kMouseCode, InputEvent>, MouseEvent>);
static_assert(std::is_same_v<std::variant_alternative_t<kBoundaryCode, InputEvent>, Boundary>);

}  // namespace

std::string to_text(const InputEvent& e) {
    return std::visit(TextForm{}, e);
}

}  // namespace engine::input

namespace engine::answerer {

using input::InputEvent;

std::vector<InputEvent> bytes_to_native_entries(std::span<const std::uint8_t> bytes) {
    std::vector<InputEvent> out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) out.emplace_back(input::Key{b});
    return out;
}

std::vector<InputEvent> keys_to_native_entries(std::span<const std::uint16_t> words) {
    std::vector<InputEvent> out;
    out.reserve(words.size());
    for (std::uint16_t w : words) out.emplace_back(input::KeyUp{w});
    return out;
}

std::vector<InputEvent> native_entry_of(const std::optional<InputEvent>& e) {
    if (!e) return {};
    return {*e};
}

}  // namespace engine::answerer
