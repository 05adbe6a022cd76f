#pragma once

// Answering a decision with the pointer: the panel commands that choose a row, and where the
// rows of a decision lie on the 1990 screen, guessed from the text the game drew when the
// decision publishes no rectangles.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/mouse/key_labels.h"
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

// A row's hot letter: lower case, or none.
using HotLetter = std::optional<char>;

// The marks set in a glyph's colour byte: a glyph of a standalone Esc, a row's hot letter.
inline constexpr std::uint8_t kEscMark = 0x40;
inline constexpr std::uint8_t kHotMark = 0x20;

// The options' hot letters: the marked character of each label (the Choices panel's marks),
// else the letter of the option's only key; lowered.
std::vector<HotLetter> option_hot_letters(std::span<const engine::play::DecisionOption> options,
                                          std::span<const choices::HotMark> marks);

// Marks the clickable glyphs of a shown menu, yes/no, list, ground or space decision in fresh
// copies of the screen list and the overlay list (standalone Esc words and each row's hot
// letter inside its place); the dollar signs of both lists move in front of their numbers
// whether or not a decision is shown.
void screen_hotspots(std::span<engine::textlog::TextRun> screen,
                     std::span<engine::textlog::TextRun> overlay,
                     const std::optional<engine::play::Decision>& decision);

// The hot letters of the list rows in the window [first, first + count): the first ASCII
// letter of each label (none past a byte above 127), lowered, unless an earlier row of the
// window took it. Rows outside the window have none.
std::vector<HotLetter> row_hot_letters(std::span<const engine::play::Row> rows, std::size_t first,
                                       std::size_t count);

// The window of visible list rows from a "page:FIRST+COUNT/..." hint; none when the hint is
// missing or a number is not an unsigned decimal. `signed_count` allows one "+" before the
// count.
std::optional<std::pair<std::size_t, std::size_t>> page_window(
    const std::optional<std::string>& hint, bool signed_count = false);

// Moves a "$" drawn right after a run of single digits in front of them, in place: the "$"
// takes the first digit's x and the digits follow it.
void move_currency_signs(std::span<engine::textlog::TextRun> items);

// The items' texts joined in the given order, read as Latin-1, as UTF-8.
std::string text_in_rect(std::span<const engine::textlog::TextRun* const> items);

// The commands of the ground screen's key pad button under (px, py): Esc as the decision's
// own Esc option, Enter, "+" and keypad minus as a list's submit, increase and decrease keys.
// Nothing off the pad or for a decision not of program "t".
window::UiCommands ground_pad_keys(const std::optional<engine::play::Decision>& decision,
                                   std::int32_t px, std::int32_t py);

}  // namespace app::decision
