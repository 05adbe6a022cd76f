// Stand-ins until the chargen screens provide the skill list panel and the characteristic
// roll: the list and the characteristics change as the rules say, but the panel is not drawn.
#include "ks1/chargen/career_seam.h"

#include <algorithm>
#include <string>

#include "ks1/chargen/career.h"
#include "ks1/chargen/skills.h"
#include "ks1/chargen/tables.h"

namespace ks1 {

namespace {

constexpr std::uint16_t kBelowZero = 0x2E30;
constexpr std::uint16_t kNames = 0x04BE;
constexpr std::uint16_t kAnswers = 0x1826;
constexpr std::uint16_t kRollMessage = 0x0496;

// The mask keeps the index inside the sixteen digits, so 12 shows as C.
void show_digit(CgScreen& screen, std::uint8_t n, std::uint8_t value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    screen.print_in_window(0, 15, static_cast<std::int16_t>(11 * n + 16), 8, 5,
                           std::string(1, kHex[value & 15]));
}

void roll_upp(CgScreen& screen, std::uint16_t window) {
    screen.store_cursor(window);
    screen.clear_window();
    // The values go into the record buffer as well as the window, so each re-roll overwrites the
    // previous roll and roll_step can later read the last one back.
    const auto upp = engine::rng::roll_characteristics(screen.rng());
    std::ranges::copy(upp, screen.record_buffer().begin() + cgchar::kCharacteristics);
    screen.set_colour(10);
    for (std::uint8_t k = 0; k < 6; ++k)
        screen.print_in_window(window, static_cast<std::int16_t>(12 * k + 2), 5, 12, 2,
                               std::to_string(upp[k]));
}

}  // namespace

namespace skills {

std::int8_t add_skill(Roster& roster, CgScreen& screen, std::uint8_t id, std::int8_t levels) {
    const CgTables& t = roster.tables;
    // A skill of type 1 is a characteristic, and its id is passed on as the characteristic number.
    // The cast turns a loss into its byte form, so -1 travels as 255.
    if (tables::skill_type(t, id) == 1)
        return static_cast<std::int8_t>(
            attributes::raise(screen, id, static_cast<std::uint8_t>(levels)));
    // Only gains are stopped here: a type 0 skill in an unused slot reports 0 and leaves the list
    // alone, while a loss goes on to the search below.
    if (levels >= 1 && tables::skill_type(t, id) == 0 && unused_skills_flag() == 1 &&
        is_unused_slot(tables::skill_slot(t, id)))
        return 0;
    // The binding is by reference, so assigning to level changes the roster entry itself.
    for (auto& [skill, level] : roster.skills) {
        if (skill != id) continue;
        // The sum is judged as a signed byte. Level 1 with -2 gives -1, which prints the message
        // and leaves the level at 1; level 1 with -1 gives 0, and the skill stays listed at level
        // 0.
        const auto sum = static_cast<std::int8_t>(level + levels);
        if (sum < 0) {
            screen.print_timed(tables::ds_string(t, kBelowZero));
            return 0;
        }
        level = static_cast<std::uint8_t>(sum);
        return levels;
    }
    // Reached only when the id is not listed yet, so the line count grows once per new entry.
    ++roster.skill_lines;
    // Inserting before the first larger id keeps an ascending list ascending: 5 goes between 3 and
    // 9. With no larger id the entry goes to the end.
    const auto at =
        std::ranges::find_if(roster.skills, [id](const auto& p) { return p.first > id; });
    roster.skills.insert(at, {id, static_cast<std::uint8_t>(levels)});
    return levels;
}

}  // namespace skills

namespace attributes {

std::uint8_t raise(CgScreen& screen, std::uint8_t n, std::uint8_t change) {
    screen.store_cursor(0);
    screen.set_colour(4);
    // A reference into the record buffer, so the assignment below updates the character; the
    // remainder keeps it within the six characteristics.
    std::uint8_t& value = screen.record_buffer()[cgchar::kCharacteristics + n % 6];
    const auto sum = static_cast<std::uint8_t>(value + change);
    // The cap applies to the stored value, not to the returned change: 14 raised by 3 stores 15
    // and still returns 3.
    value = sum < 15 ? sum : 15;
    screen.fill_rect(15, static_cast<std::int16_t>(11 * n + 14), 10, 10, 0x0302);
    show_digit(screen, n, value);
    return change;
}

bool roll_step(Roster& roster, CgScreen& screen) {
    const CgTables& t = roster.tables;
    screen.set_top(12);
    screen.set_bottom(2);
    screen.set_colour(10);
    const auto names = tables::string_list(t, kNames, 0, 6);
    std::int16_t widest = 0;
    for (const auto& name : names) widest = std::max(widest, screen.text_width(name));
    const auto w = static_cast<std::int16_t>(widest + 2);
    const std::uint16_t a =
        screen.open_window(118, 100, 76, static_cast<std::int16_t>(w + 3), 1, 2, 0);
    for (std::uint8_t k = 0; k < names.size(); ++k)
        screen.print_in_window(a, static_cast<std::int16_t>(12 * k + 2), 1, 12, 2, names[k]);
    const std::uint16_t b =
        screen.open_window(118, static_cast<std::int16_t>(w + 100), 76, 25, 1, 2, 0);
    tables::print_format(roster, screen, kRollMessage, {});
    roll_upp(screen, b);
    screen.set_bottom(2);
    screen.set_colour(2);
    const std::uint16_t choice =
        screen.menu_with_items(career::layout(tables::string_list(t, kAnswers, 0, 2), 118, 220, 1),
                               [&screen, b](std::uint16_t index) {
                                   if (index != 1) return false;
                                   roll_upp(screen, b);
                                   return true;
                               });
    // The abort test comes before the digits are painted, but the record buffer already holds the
    // last roll.
    if (career::aborts(roster, choice)) return true;
    screen.set_colour(4);
    for (std::uint8_t k = 0; k < 6; ++k) show_digit(screen, k, career::characteristic(screen, k));
    screen.close_window(b);
    screen.close_window(a);
    return false;
}

}  // namespace attributes
}  // namespace ks1
