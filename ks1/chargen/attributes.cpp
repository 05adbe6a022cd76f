/*
 * Rolls the six characteristics into the record buffer, offers a re-roll and later changes them
 * one at a time. roll_step opens one window for the names and one for the values, and roll_upp
 * fills the second. The menu calls reroll_on_pick, which runs roll_upp again for index 1. The
 * record buffer carries the result: once the menu ends, roll_step reads it back to print the
 * digits on the character screen.
 */
#include "ks1/chargen/attributes.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/sim/rng.h"
#include "ks1/chargen/tables.h"

namespace ks1::attributes {

namespace {

constexpr std::uint16_t kNames = 0x04BE;          // pointer table of the six names
constexpr std::uint16_t kRerollAnswers = 0x1826;  // the two answers of the re-roll menu
constexpr std::uint16_t kRollMessage = 0x0496;
constexpr std::uint16_t kNone = 0xFFFF;

// Gives one character for 0 to 15, so 12 becomes C; a larger value would take two.
std::string hex_digit(std::uint8_t value) {
    return fmt::format("{:X}", value);
}

// Characteristic k's digit on the character screen.
void print_digit(CgScreen& screen, std::uint8_t k, std::uint8_t value) {
    screen.print_in_window(0, 15, static_cast<std::int16_t>(11 * k + 16), 8, 5, hex_digit(value));
}

}  // namespace

void roll_upp(CgScreen& screen, std::uint16_t window) {
    screen.store_cursor(window);
    screen.clear_window();
    const std::array<std::uint8_t, 6> values = engine::rng::roll_characteristics(screen.rng());
    const auto record = screen.record_buffer();
    std::ranges::copy(values, record.begin() + cgchar::kCharacteristics);
    screen.set_colour(10);
    // Row 12 * k + 2 matches the row of name k in the other window, so value 5 stands beside name
    // 5 at row 62.
    for (std::uint8_t k = 0; k < 6; ++k)
        screen.print_in_window(window, static_cast<std::int16_t>(12 * k + 2), 5, 12, 2,
                               fmt::format("{}", values[k]));
}

bool reroll_on_pick(std::uint16_t window, CgScreen& screen, std::uint16_t index) {
    if (index != 1) return false;
    roll_upp(screen, window);
    return true;
}

bool roll_step(Roster& roster, CgScreen& screen) {
    screen.set_top(12);
    screen.set_bottom(2);
    screen.set_colour(10);
    const std::vector<std::string> names = tables::string_list(roster.tables, kNames, 0, 6);
    std::int16_t widest = 0;
    for (const std::string& name : names) widest = std::max(widest, screen.text_width(name));
    const auto w = static_cast<std::int16_t>(widest + 2);
    const std::uint16_t a =
        screen.open_window(118, 100, 76, static_cast<std::int16_t>(w + 3), 1, 2, 0);
    for (std::size_t k = 0; k < names.size(); ++k)
        screen.print_in_window(a, static_cast<std::int16_t>(12 * k + 2), 1, 12, 2, names[k]);
    // Starts three columns before the first window's width runs out: with w = 42 that one spans
    // 100 to 144 and this one begins at 142.
    const std::uint16_t b =
        screen.open_window(118, static_cast<std::int16_t>(w + 100), 76, 25, 1, 2, 0);
    tables::print_format(roster, screen, kRollMessage, {});
    roll_upp(screen, b);
    screen.set_bottom(2);
    screen.set_colour(2);
    MenuLayout layout;
    layout.items = tables::string_list(roster.tables, kRerollAnswers, 0, 2);
    layout.border = {1, 0, 3};
    layout.highlight = 4;
    layout.row = 118;
    layout.col = 220;
    layout.letter_selects = 0;
    layout.style = 2;
    layout.background = 0;
    layout.default_item = 1;
    const std::uint16_t choice = screen.menu_with_items(
        layout, [b, &screen](std::uint16_t index) { return reroll_on_pick(b, screen, index); });
    // Outside a generation, leaving the menu without a choice keeps the last roll and goes on to
    // print it.
    if (choice == kNone && roster.generating) return true;
    screen.set_colour(4);
    const auto record = screen.record_buffer();
    for (std::uint8_t k = 0; k < 6; ++k)
        print_digit(screen, k, record[cgchar::kCharacteristics + k]);
    // Closed in the reverse of the opening order, because b was opened over a's right edge.
    screen.close_window(b);
    screen.close_window(a);
    return false;
}

void raise(CgScreen& screen, std::uint8_t n, std::uint8_t change) {
    screen.store_cursor(0);
    screen.set_colour(4);
    const auto record = screen.record_buffer();
    const std::size_t at = cgchar::kCharacteristics + n;
    // A characteristic skill of a foreign CG.DAT may name a characteristic past the buffer.
    if (at >= record.size()) return;
    // The byte sum wraps, which is how a loss works: 9 with a change of 254 gives 263, stored as
    // 7.
    const auto sum = static_cast<std::uint8_t>(record[at] + change);
    const std::uint8_t value = sum < 15 ? sum : 15;
    record[at] = value;
    // Paints over the old digit's cell, which begins two columns left of the digit, before the new
    // one is printed.
    screen.fill_rect(15, static_cast<std::int16_t>(11 * n + 14), 10, 10, 2);
    print_digit(screen, n, value);
}

}  // namespace ks1::attributes
