#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/result.h"
#include "ks1/ground/prompts/lists.h"
#include "ks1/ground/state/state.h"

// The words of a line printed into the text window as click targets of the starport's decisions.
namespace ks1::shop_menu {

// Where each word's first occurrence in the line just printed stands on the screen, (0, 0, 0, 0)
// for a word not found; empty when no decision is due or the font cannot be loaded.
std::vector<lists::Rect> word_targets(GroundGame& game, engine::ByteView text,
                                      std::span<const engine::ByteView> words);
// Prints "  " label, tab, value on the given line in colour 10 with the value at left + 110;
// returns the word targets of the label and the value.
std::vector<lists::Rect> print_text_pair(GroundGame& game, std::uint8_t line,
                                         engine::ByteView label, engine::ByteView value);

}  // namespace ks1::shop_menu
