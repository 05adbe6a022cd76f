#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/result.h"
#include "engine/play/decision.h"
#include "ks1/ground/prompts/lists.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/memory_access.h"
#include "ks1/play/buttons.h"

// The 1990 pop-up menu routine's prompt.
namespace ks1::menus {

// An item's screen rectangle as the menu routine keeps it: its four words in table order, the
// row first (the click test matches the first word against the click's row, DS:7008), then the
// column, then the extent along each.
struct ItemRect {
    std::int16_t row = 0;
    std::int16_t col = 0;
    std::int16_t height = 0;
    std::int16_t width = 0;
};

// At most this many items become options.
inline constexpr std::size_t kMaxItems = 255;

// The menu of `count` items: F1..F10 for the first ten, cursor-right presses and Enter for the
// rest, then "back".
engine::play::Decision menu_prompt(std::span<const ItemRect> rects, std::size_t count,
                                   std::int16_t current);

// The menu prompt labelled from the menu table's item texts.
engine::play::Decision offer_menu(const GroundGame& game, state::FarPtr table,
                                  std::span<const state::FarPtr> items, std::int16_t current,
                                  std::span<const ItemRect> rects, std::size_t count);

}  // namespace ks1::menus

// The remaining prompt builders of the ground game: number and text fields, the party-member
// screen, the safe preselection and the options' rectangles from the 1990 button records.
namespace ks1::prompts {

// Data-segment places of the member screen.
inline constexpr std::uint16_t kMemberButtons = 0x3E41;  // 43 button records
inline constexpr std::size_t kMemberButtonCount = 43;
inline constexpr std::uint16_t kBackY = 0x3D45;       // word
inline constexpr std::uint16_t kBackX = 0x3D47;       // word
inline constexpr std::uint16_t kBackText = 0x3D49;    // far pointer to the "back" text
inline constexpr std::uint16_t kCharWidths = 0x5128;  // a width byte per character code
inline constexpr std::uint16_t kViewButton = 0x3EA4;  // y, x, height, width words

void offer_text_input(GroundGame& game, std::size_t max_len, bool text);
void offer_party_menu(GroundGame& game, std::uint16_t member);

// The decisions the two families raise.
engine::play::Decision text_input_prompt(std::size_t max_len, bool text);
engine::play::Decision party_menu_prompt(const GroundGame& game, std::uint16_t member);

// Row boxes for the options that a button record of the run stands for: a single Mouse event
// inside the button or a single Key event with the button's scancode.
void add_button_boxes(engine::play::Decision& decision, const GroundGame& game, std::uint16_t start,
                      std::size_t count);

}  // namespace ks1::prompts
