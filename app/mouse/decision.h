#pragma once

// Answering a decision with the pointer: the panel commands that choose a row, and where the
// rows of a decision lie on the 1990 screen, guessed from the text the game drew when the
// decision publishes no rectangles.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/commands.h"
#include "engine/play/decision.h"
#include "engine/present/textlog.h"

namespace app::decision {

// One Input command per event; a Key not directly followed by its own KeyUp gets one.
window::UiCommands with_key_releases(std::span<const engine::input::InputEvent> events);

// The commands that choose option `index`: its keys with their releases, or for an option with
// a stage action the one panel command a scratch play session gives for it (none when the
// session refuses the choice or gives anything else). Nothing for a disabled or missing option.
window::UiCommands row_events(const engine::play::Decision& decision, std::size_t index);

// The text both sides are compared in: Unicode white space, "$", "^" and "|" dropped, ASCII
// capitals lowered, and "cr" dropped after a digit unless an ASCII letter follows.
std::string normalize_label(std::string_view text);

// A row's place on the 320x200 screen: the option index, or the index into the list's rows.
using RowBox = engine::play::RowBox;

// The places of the decision's rows: the published ones (row boxes, then "cells:" entries of
// the hint) when there are any, else those guessed from the screen's glyphs. A guess names the
// site on standard error, once per site and run.
std::vector<RowBox> match_rows_to_screen(std::span<const engine::textlog::TextRun> items,
                                         const engine::play::Decision& decision);

// The commands that a click at (px, py) on the screen answers with; none off every row.
window::UiCommands click_row(std::span<const engine::textlog::TextRun> items,
                             const engine::play::Decision& decision, std::int32_t px,
                             std::int32_t py);

// The rows of [first, last) with a label that is not empty once normalized and no place yet,
// in index order.
std::vector<std::size_t> unmatched_rows(std::span<const std::string> labels,
                                        std::span<const RowBox> found, std::size_t first,
                                        std::size_t last);

}  // namespace app::decision
