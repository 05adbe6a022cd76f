// The skill list panel of the character in training.
#include <fmt/format.h>

#include <algorithm>

#include "ks1/chargen/attributes.h"
#include "ks1/chargen/record.h"
#include "ks1/chargen/skills.h"
#include "ks1/chargen/tables.h"

namespace ks1::skills {

namespace {

constexpr std::uint16_t kBelowZero = 0x2E30;  // the message of a level that would fall below 0
constexpr std::size_t kShownRows = 16;
constexpr std::int16_t kTopRow = 66;

// Maps positions in the skill list to screen rows and draws single cells. It holds references
// only, so each call sees the list and scroll position as they are then.
struct Panel {
    Roster& roster;
    CgScreen& screen;

    // With first_line at 5, positions 5 to 20 are on screen.
    bool shown(std::size_t k) const {
        return k >= roster.first_line && k < roster.first_line + kShownRows;
    }
    std::int16_t row(std::size_t k) const {
        return static_cast<std::int16_t>(
            kTopRow + (static_cast<std::int32_t>(k) - roster.first_line) * screen.text_rows());
    }
    void print_at(std::int16_t r, std::int16_t col, const std::string& text) {
        screen.store_cursor(0);
        screen.set_cursor(r, col);
        screen.print(text);
    }
    void print_level(std::size_t k) {
        screen.set_colour(10);
        print_at(row(k), 72, fmt::format("{}", roster.skills[k].second));
    }
    void print_name(std::size_t k) {
        screen.set_colour(10);
        print_at(row(k), 5, tables::skill_text(roster.tables, roster.skills[k].first));
    }
    void clear_level(std::size_t k) { screen.fill_rect(row(k), 72, 8, 10, 0); }
    void clear_name(std::size_t k) { screen.fill_rect(row(k), 4, 8, 65, 0); }
};

}  // namespace

// Characteristics leave first and never enter the list; the unused-skill test comes next, before
// anything changes. What remains either updates an entry in place or inserts one, and only the
// rows affected are redrawn.
std::int8_t add_skill(Roster& roster, CgScreen& screen, std::uint8_t a, std::int8_t b) {
    const CgTables& t = roster.tables;
    const std::uint8_t kind = tables::skill_type(t, a);
    if (kind == 1) {
        attributes::raise(screen, a, static_cast<std::uint8_t>(b));
        return b;
    }
    // Only gains are refused; a zero or negative b passes on to the list.
    if (b >= 1 && kind == 0 && unused_skills_flag() == 1 &&
        is_unused_slot(tables::skill_slot(t, a)))
        return 0;
    Panel panel{roster, screen};
    SkillList& list = roster.skills;
    const auto found = std::ranges::find(list, a, &SkillList::value_type::first);
    if (found != list.end()) {
        const std::uint8_t old = found->second;
        const auto level = static_cast<std::uint8_t>(old + b);
        // The byte sum is read as signed: level 2 with b at -3 gives 255, which is -1, so the
        // message is shown and the old level stays. A level of exactly 0 is kept in the list.
        if (static_cast<std::int8_t>(level) < 0) {
            tables::print_format(roster, screen, kBelowZero, {});
            return 0;
        }
        found->second = level;
        const auto k = static_cast<std::size_t>(found - list.begin());
        if (panel.shown(k)) {
            panel.clear_level(k);
            panel.print_level(k);
        }
        return b;
    }
    ++roster.skill_lines;
    // The list stays in ascending skill number: adding 7 to 3, 5, 9 finds the 9 and inserts at
    // position 2.
    const auto before =
        std::ranges::find_if(list, [a](const auto& entry) { return entry.first > a; });
    const auto k = static_cast<std::size_t>(before - list.begin());
    // Taken before the insert, which may invalidate the iterator.
    const bool appended = before == list.end();
    list.insert(before, {a, static_cast<std::uint8_t>(b)});
    if (!appended && panel.shown(k)) {
        // An insertion moves the later entries down one row, so the visible rows from k on are
        // cleared and redrawn. An appended skill moves nothing and is just printed.
        for (std::size_t j = k; j < list.size() && j < roster.first_line + kShownRows; ++j) {
            panel.clear_level(j);
            panel.clear_name(j);
            panel.print_level(j);
            panel.print_name(j);
        }
    } else if (appended && panel.shown(k)) {
        panel.print_level(k);
        panel.print_name(k);
    }
    return b;
}

}  // namespace ks1::skills
