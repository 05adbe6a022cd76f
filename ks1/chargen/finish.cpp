/*
 * Takes a character through the last steps before it can join the pool: skill total, derived
 * values, name. Both public overloads run complete, and differ only in whether a context is passed
 * on for the cursor keys. If the levels add up to more than the limit, reduce_skills changes
 * roster.skills until the total fits; after that the derived bytes and the name go into the
 * screen's record buffer. An abort returns 1 and does not undo changes already made to the skills
 * or the buffer.
 */
#include "ks1/chargen/finish.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/latin1.h"
#include "ks1/chargen/attributes.h"
#include "ks1/chargen/career.h"
#include "ks1/chargen/context.h"
#include "ks1/chargen/skills.h"
#include "ks1/chargen/tables.h"

namespace ks1::finish {

namespace {

using tables::FormatArg;

constexpr std::uint16_t kOverLimit = 0x0555;
constexpr std::uint16_t kReduce = 0x04D0;
constexpr std::uint16_t kLimitLine = 0x050C;
constexpr std::uint16_t kTotalLine = 0x0529;
constexpr std::uint16_t kReductionItems = 0x0620;
constexpr std::uint16_t kAboveMuster = 0x05B1;
constexpr std::uint16_t kDerivedTable = 0x0600;
constexpr std::uint16_t kDerivedLine = 0x05E4;
constexpr std::uint16_t kNameQuestion = 0x05EA;
constexpr std::uint16_t kXor = 0x1800;
constexpr std::uint16_t kUp = 0x148;
constexpr std::uint16_t kDown = 0x150;
constexpr std::uint16_t kShownRows = 16;

void print_line(CgScreen& screen, std::int16_t row, std::int16_t col, std::string_view text) {
    screen.store_cursor(0);
    screen.set_cursor(row, col);
    screen.set_top(8);
    screen.set_bottom(5);
    screen.print(text);
}

// The cursor row's mark in the skill list panel; drawing it again removes it.
void toggle_mark(CgScreen& screen, std::uint16_t row) {
    // Rows are 8 pixels apart: row 0 is marked at 67 and row 15, the last one shown, at 187.
    screen.fill_rect(static_cast<std::int16_t>(row * 8 + 67), 4, 7, 65, kXor | 7);
}

// The roster remembers the numbers drawn last, so the box is drawn again only when the total or
// the limit has changed.
void draw_limit_box(Roster& r, CgScreen& screen, unsigned total, unsigned limit) {
    if (r.limit_drawn && r.limit_total == total && r.limit_value == limit) return;
    const std::string second = tables::format(tables::ds_string(r.tables, kLimitLine),
                                              std::vector<FormatArg>{std::int32_t(limit)});
    // Only the limit line is measured, so the total line has to fit into the same width. For a
    // width of 80 the horizontal lines are 84 long from column 100, and the right edge stands at
    // 183.
    const std::int16_t w = screen.text_width(second);
    screen.fill_rect(101, 101, 19, static_cast<std::int16_t>(w + 2), 2);
    screen.row_line(100, 100, static_cast<std::int16_t>(w + 4), 15);
    screen.row_line(120, 100, static_cast<std::int16_t>(w + 4), 15);
    screen.column_line(100, 100, 21, 15);
    screen.column_line(static_cast<std::int16_t>(w + 103), 100, 21, 15);
    print_line(screen, 111, 102, second);
    print_line(screen, 102, 102,
               tables::format(tables::ds_string(r.tables, kTotalLine),
                              std::vector<FormatArg>{std::int32_t(total)}));
    r.limit_drawn = true;
    r.limit_total = static_cast<std::uint16_t>(total);
    r.limit_value = static_cast<std::uint16_t>(limit);
}

// Up and Down move the cursor row and its mark within the shown lines of the panel, while the
// reduction loop runs (also when a play error unwinds through it).
class CursorKeys {
public:
    // A null context makes the object do nothing. The handlers hold the roster by reference, so it
    // must outlive them. The number of hot keys at the start is kept for the destructor.
    CursorKeys(Roster& r, CgContext* cg) : cg_(cg), first_(cg ? cg->hot_keys.size() : 0) {
        if (!cg_) return;
        const auto move = [&r](CgContext& c, int step) {
            // The cursor stops at the last filled line: with 20 skills and first_line 10 only 10
            // rows are shown, so Down has no effect on row 9.
            const int row = r.cursor_row + step;
            const int shown =
                std::min<int>(kShownRows, static_cast<int>(r.skills.size()) - r.first_line);
            if (row < 0 || row >= shown) return;
            // The mark must be toggled at the old row before the row changes and at the new one
            // afterwards, or a stale mark would stay behind.
            toggle_mark(c, r.cursor_row);
            r.cursor_row = static_cast<std::uint16_t>(row);
            toggle_mark(c, r.cursor_row);
        };
        cg_->hot_keys.push_back({[move](CgContext& c) { move(c, -1); }, kUp, true});
        cg_->hot_keys.push_back({[move](CgContext& c) { move(c, 1); }, kDown, true});
    }
    ~CursorKeys() {
        // Cuts the list back to its earlier length, so keys added after the constructor ran must
        // not be expected to survive.
        if (cg_) cg_->hot_keys.resize(first_);
    }
    CursorKeys(const CursorKeys&) = delete;
    CursorKeys& operator=(const CursorKeys&) = delete;

private:
    CgContext* cg_;
    std::size_t first_;
};

// True when aborted.
bool reduce_skills(Roster& r, CgScreen& screen, unsigned total, unsigned limit,
                   CgContext* cursor_keys) {
    // A copy of the levels before any reduction, the ceiling for raising a skill again. It is read
    // by position, so it relies on the skills keeping their order during the loop.
    const SkillList at_muster = r.skills;
    const CursorKeys keys(r, cursor_keys);
    tables::print_format(r, screen, kOverLimit,
                         std::vector<FormatArg>{std::int32_t(total), std::int32_t(limit)});
    tables::print_format(r, screen, kReduce, {});
    for (;;) {
        screen.set_colour(3);
        draw_limit_box(r, screen, total, limit);
        toggle_mark(screen, r.cursor_row);
        screen.set_top(8);
        screen.set_bottom(5);
        screen.set_colour(2);
        // The third item, which ends the loop, is offered only once the total is within the limit.
        const std::uint16_t count = total <= limit ? 3 : 2;
        MenuLayout menu;
        menu.items = tables::string_list(r.tables, kReductionItems, 0, count);
        menu.border = {1, 0, 3};
        menu.highlight = 4;
        menu.row = 122;
        menu.col = 100;
        menu.style = 2;
        const std::uint16_t choice = screen.menu_with_default(menu, {});
        if (choice == career::kNoChoice) return true;
        // Removes the mark at the row where the hot keys left it. The next turn draws it again, so
        // the toggles stay paired.
        toggle_mark(screen, r.cursor_row);
        if (choice == 2) {
            screen.fill_rect(100, 100, 21, 200, 18);
            return false;
        }
        const std::size_t at = std::size_t{r.first_line} + r.cursor_row;
        // The cursor can stand on a row without a skill; the choice is then ignored.
        if (at >= r.skills.size()) continue;
        const auto [skill, level] = r.skills[at];
        // A level can be restored but not pushed beyond its value at the start. With 3 at the
        // start, a skill now at 2 may go up, while one at 3 is refused.
        if (choice == 1 && at_muster[at].second < level + 1) {
            tables::print_format(r, screen, kAboveMuster,
                                 std::vector<FormatArg>{tables::skill_name(r.tables, skill)});
            continue;
        }
        const std::int8_t change = choice == 0 ? -1 : 1;
        // The total follows the value add_skill returns, not the change that was asked for.
        total = static_cast<std::uint8_t>(total + skills::add_skill(r, screen, skill, change));
    }
}

// Declared ahead so that the overload without a context can call it.
std::uint8_t complete(Roster& roster, CgScreen& screen, CgContext* cursor_keys);

}  // namespace

std::uint8_t complete_character(Roster& roster, CgScreen& screen) {
    return complete(roster, screen, nullptr);
}

namespace {

std::uint8_t complete(Roster& roster, CgScreen& screen, CgContext* cursor_keys) {
    Roster& r = roster;
    const auto b = screen.record_buffer();
    unsigned total = 0;
    // The total is cut to one byte at each step, as is the limit below, so 250 plus 10 would count
    // as 4.
    for (const auto& [skill, level] : r.skills) total = static_cast<std::uint8_t>(total + level);
    const unsigned limit = static_cast<std::uint8_t>(b[19] + b[20]);
    if (total > limit && reduce_skills(r, screen, total, limit, cursor_keys)) return 1;

    // The three bytes are read as signed and the quotient drops its fraction: 7, 8 and 10 give 25
    // / 3 = 8.
    const int average = (static_cast<std::int8_t>(b[16]) + static_cast<std::int8_t>(b[17]) +
                         static_cast<std::int8_t>(b[18])) /
                        3;
    // Each average has two adjacent table bytes, the first for byte 27 and the second for byte 28.
    // An average of 8 leads to 0x0600 + 16 = 0x0610; if its first byte were 1, byte 27 would be 2
    // * 1 + 2 * 8 = 18.
    const auto entry = static_cast<std::uint16_t>(kDerivedTable + 2 * average);
    b[27] = static_cast<std::uint8_t>(2 * tables::ds_byte(r.tables, entry) + 2 * average);
    b[28] = static_cast<std::uint8_t>(
        3 * tables::ds_byte(r.tables, static_cast<std::uint16_t>(entry + 1)) + 2 * average);
    screen.set_colour(0);
    print_line(screen, 38, 144,
               tables::format(tables::ds_string(r.tables, kDerivedLine),
                              std::vector<FormatArg>{std::int32_t{b[28]}, std::int32_t{b[27]}}));

    tables::print_format(r, screen, kNameQuestion, {});
    screen.set_bottom(5);
    screen.set_colour(2);
    engine::Bytes name;
    // An empty answer opens the box again, while a box left without an answer aborts.
    while (name.empty()) {
        const std::optional<std::string> answer = screen.text_box(cgchar::kNameLength);
        if (!answer) return 1;
        name = engine::latin1::from_utf8(*answer);
    }
    name.resize(std::min(name.size(), cgchar::kNameLength));
    // The whole field is cleared first, so a shorter name leaves no letters of an earlier one
    // behind it.
    std::fill_n(b.begin() + cgchar::kName, cgchar::kNameLength, std::uint8_t{0});
    std::ranges::copy(name, b.begin() + cgchar::kName);
    screen.set_colour(0);
    // Converted back from the stored bytes, so the screen shows the name as it was cut to length.
    print_line(screen, 5, 125, engine::latin1::to_utf8(name));
    screen.show_and_wait(18);
    return 0;
}

}  // namespace

std::uint8_t complete_character(Roster& roster, CgScreen& screen, CgContext& cg) {
    return complete(roster, screen, cg.file_set || cg.step_hook ? nullptr : &cg);
}

}  // namespace ks1::finish
