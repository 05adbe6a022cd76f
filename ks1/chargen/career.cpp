/*
 * Provides the dice, menu layout, skill lookups and window 0 printing that career steps share. The
 * helpers keep no state of their own: draws advance the screen's generator, and skills are read
 * from the roster.
 */
#include "ks1/chargen/career.h"

#include <algorithm>

namespace ks1::career {

std::uint8_t die(CgScreen& screen) {
    return static_cast<std::uint8_t>(engine::rng::draw(screen.rng()) % 6);
}

int roll_2d(CgScreen& screen) {
    // Each die is 0 to 5, so the added 2 makes up one pip per die: draws 7 and 11 give 1 + 5 + 2 =
    // 8.
    const int first = die(screen);
    const int second = die(screen);
    return first + second + 2;
}

MenuLayout layout(std::vector<std::string> items, std::uint16_t row, std::uint16_t col,
                  std::uint16_t default_item) {
    MenuLayout m;
    m.items = std::move(items);
    m.border = {1, 0, 3};
    m.highlight = 4;
    m.row = row;
    m.col = col;
    m.letter_selects = 0;
    m.style = 2;
    m.background = 0;
    m.default_item = default_item;
    return m;
}

bool holds_skill(const Roster& roster, std::uint8_t skill) {
    return std::ranges::any_of(roster.skills, [skill](const auto& p) { return p.first == skill; });
}

std::uint8_t skill_level(const Roster& roster, std::uint8_t skill) {
    // Level 0 can also belong to a listed skill; holds_skill tells that apart from an absent one.
    const auto it =
        std::ranges::find_if(roster.skills, [skill](const auto& p) { return p.first == skill; });
    return it == roster.skills.end() ? 0 : it->second;
}

void print_at(CgScreen& screen, std::int16_t row, std::int16_t col, std::string_view text) {
    screen.print_in_window(0, row, col, 8, 5, text);
}

}  // namespace ks1::career
