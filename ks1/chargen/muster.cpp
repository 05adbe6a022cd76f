/*
 * Settles what follows a finished term: another term, or leaving the service with retirement pay,
 * cash and benefit rolls. after_term() acts on the outcome byte and, where the character leaves,
 * hands over to Muster::muster_out(), which formats both tables into the Roster and runs the roll
 * menu. That menu calls table_window() back to show the highlighted table, and the callback leaves
 * its geometry and window number in table_windows for the roll loop. Character changes go into the
 * screen's record buffer. A StepResult whose first field is true reports an abort, which the
 * benefit methods pass up as a plain true.
 */
#include "ks1/chargen/muster.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ks1/chargen/attributes.h"
#include "ks1/chargen/skills.h"
#include "ks1/chargen/tables.h"

namespace ks1::muster {

namespace {

using career::kNoChoice;
using career::kNoWindow;
using tables::FormatArg;

constexpr std::uint16_t kServiceNames = 0x14EE;
constexpr std::uint16_t kReenlistNumbers = 0x1507;  // 6 bytes a service
constexpr std::uint16_t kBenefits = 0x15EE;         // code, value; entry = row x 5 + service
constexpr std::uint16_t kCash = 0x1634;             // 32-bit; entry = row x 5 + service
constexpr std::uint16_t kValueNames = 0x1598;
constexpr std::uint16_t kRollItems = 0x300E;
constexpr std::uint16_t kReenlistItem = 0x3012;
constexpr std::uint16_t kStayYoung = 0x2EF3;
constexpr std::uint16_t kStayOld = 0x2EFE;
constexpr std::uint16_t kTakeWeaponAnswers = 0x32D2;
constexpr std::uint16_t kTakeItemAnswers = 0x32D6;
constexpr std::uint16_t kBenefitLine = 0x2FCB;
constexpr std::uint16_t kCashLine = 0x2FD0;
constexpr std::uint16_t kWeaponMenuTitle = 0x3228;

// Messages.
constexpr std::uint16_t kForced = 0x2E98;
constexpr std::uint16_t kRefused = 0x2F08;
constexpr std::uint16_t kQuestion = 0x2EEA;
constexpr std::uint16_t kRetirement = 0x2F59;
constexpr std::uint16_t kMusterBegins = 0x2F89;
constexpr std::uint16_t kRollsLeft = 0x2FD4;
constexpr std::uint16_t kCashRolled = 0x2FF6;
constexpr std::uint16_t kAttributeBenefit = 0x3052;
constexpr std::uint16_t kItemBenefit = 0x3129;
constexpr std::uint16_t kSecondItem = 0x3085;
constexpr std::uint16_t kAnotherItem = 0x30F2;
constexpr std::uint16_t kItemSkill = 0x3110;
constexpr std::uint16_t kBadge = 0x312C;
constexpr std::uint16_t kBadgeAgain = 0x3153;
constexpr std::uint16_t kWeaponChoice = 0x320F;
constexpr std::uint16_t kNewWeapon = 0x32C4;
constexpr std::uint16_t kHeldWeapon = 0x3230;
constexpr std::uint16_t kAnotherWeapon = 0x329A;
constexpr std::uint16_t kWeaponSkill = 0x32B2;
constexpr std::uint16_t kSlotsFull = 0x3016;

// Suffixes chosen by address.
constexpr std::uint16_t kForcedSuffix = 0x2E95;   // +1: without the s
constexpr std::uint16_t kRefusedSuffix = 0x2F05;  // +1: without the s
constexpr std::uint16_t kTermSuffixYoung = 0x2F86;
constexpr std::uint16_t kTermSuffix = 0x2F87;
constexpr std::uint16_t kRollSuffixOne = 0x2F83;
constexpr std::uint16_t kRollSuffix = 0x2F84;

constexpr std::uint8_t kNoItem = 0xFF;
// Minus the 7 that item_benefit() takes off, 9 is item 2, which is kHeldItem.
constexpr std::uint8_t kSecondItemValue = 9;
constexpr std::uint8_t kHeldItem = 2;
constexpr std::uint8_t kItemSkillId = 90;
constexpr std::uint8_t kBadgeDrawing = 10;
// One line for each result of the die, which is used as an index into them, so career::die() has
// to give 0 to 5.
constexpr std::size_t kTableLines = 6;
constexpr int kMaxCashRolls = 3;

struct WeaponChoice {
    std::uint16_t text;
    std::uint8_t item;
    std::uint8_t skill;  // 0: the first of 42, 25, 52 held
};

constexpr std::uint8_t kSkillLater = 0;

std::uint8_t byte_at(const Roster& r, std::uint32_t offset) {
    return tables::ds_byte(r.tables, static_cast<std::uint16_t>(offset));
}

void message(Roster& r, CgScreen& screen, std::uint16_t offset, std::vector<FormatArg> args = {}) {
    tables::print_format(r, screen, offset, args);
}

std::uint8_t& cell(CgScreen& screen, std::size_t at) {
    return screen.record_buffer()[at];
}

std::int32_t cash(CgScreen& screen) {
    const auto b = screen.record_buffer();
    return static_cast<std::int32_t>(std::uint32_t(b[46]) | std::uint32_t(b[47]) << 8 |
                                     std::uint32_t(b[48]) << 16 | std::uint32_t(b[49]) << 24);
}

// The sum is made unsigned so that an overflow wraps instead of being undefined. cgchar::kCash is
// the place in the record; the plain kCash of this namespace is the offset of the cash table.
void add_cash(CgScreen& screen, std::int32_t amount) {
    const auto v = static_cast<std::uint32_t>(cash(screen)) + static_cast<std::uint32_t>(amount);
    for (int i = 0; i < 4; ++i)
        cell(screen, cgchar::kCash + static_cast<std::size_t>(i)) =
            static_cast<std::uint8_t>(v >> (8 * i));
}

std::int32_t cash_entry(const Roster& r, unsigned entry) {
    // Entries are 4 bytes, low word first: row 2 for service 3 is entry 13, at 0x1634 + 52 =
    // 0x1668.
    const auto at = static_cast<std::uint16_t>(kCash + 4 * entry);
    return static_cast<std::int32_t>(
        std::uint32_t(tables::ds_word(r.tables, at)) |
        std::uint32_t(tables::ds_word(r.tables, static_cast<std::uint16_t>(at + 2))) << 16);
}

bool item_held(CgScreen& screen, std::uint8_t item) {
    const auto b = screen.record_buffer();
    return std::find(b.begin() + cgchar::kFirstPossession, b.begin() + cgchar::kLastPossession + 1,
                     item) != b.begin() + cgchar::kLastPossession + 1;
}

// The item goes into the highest empty possession; with none, it is lost with a message.
void store_item(Roster& r, CgScreen& screen, std::uint8_t item) {
    for (std::size_t at = cgchar::kLastPossession + 1; at-- > cgchar::kFirstPossession;) {
        if (cell(screen, at) != kNoItem) continue;
        cell(screen, at) = item;
        return;
    }
    message(r, screen, kSlotsFull);
}

struct Muster {
    Roster& r;
    CgScreen& screen;
    std::uint8_t s;

    std::string service() { return tables::indexed_string(r.tables, kServiceNames, s); }

    // A two-answer question of the pointer table; the answer or none.
    std::uint16_t ask(std::uint16_t table) {
        screen.set_top(8);
        screen.set_bottom(5);
        screen.set_colour(2);
        return screen.menu_plain(
            career::layout(tables::string_list(r.tables, table, 0, 2), 100, 130));
    }

    // True when aborted.
    bool item_benefit(std::uint8_t value) {
        // Just this value asks when its item is held already; other items are stored again without
        // a question.
        if (value == kSecondItemValue && item_held(screen, kHeldItem)) {
            message(r, screen, kSecondItem);
            const std::uint16_t answer = ask(kTakeItemAnswers);
            // Aborts are tested before the answer is used, as the else branch takes whatever is
            // not 0 as the wish for skill.
            if (career::aborts(r, answer)) return true;
            if (answer == 0) {
                message(r, screen, kAnotherItem);
                store_item(r, screen, kHeldItem);
            } else {
                skills::add_skill(r, screen, kItemSkillId, 1);
                message(r, screen, kItemSkill,
                        {std::int32_t{career::skill_level(r, kItemSkillId)}});
            }
            return false;
        }
        message(r, screen, kItemBenefit, {tables::indexed_string(r.tables, kValueNames, value)});
        store_item(r, screen, static_cast<std::uint8_t>(value - 7));
        return false;
    }

    // The first choice needs no skill, so the list has at least one entry and front() is valid for
    // the caller. The order is the order of the menu, whose pick indexes this list.
    std::vector<WeaponChoice> weapon_choices() {
        std::vector<WeaponChoice> out{{0x319D, 46, 40}};
        if (career::holds_skill(r, 42) || career::holds_skill(r, 25) || career::holds_skill(r, 52))
            out.push_back({0x31A9, 56, kSkillLater});
        // Skill 60 offers item 59 freely until it is held, then in 30 of 100 draws. The number is
        // drawn just when the item is held, so reordering the tests would shift later random
        // results.
        if (career::holds_skill(r, 60) &&
            (!item_held(screen, 59) || engine::rng::draw(screen.rng()) % 100 < 30))
            out.push_back({0x31B6, 59, 60});
        static constexpr WeaponChoice kBySkill[] = {{0x31C4, 48, 82}, {0x31D2, 53, 66},
                                                    {0x31E0, 69, 41}, {0x31F0, 47, 18},
                                                    {0x3202, 42, 85}, {0x3208, 41, 22}};
        for (const WeaponChoice& c : kBySkill)
            if (career::holds_skill(r, c.skill)) out.push_back(c);
        return out;
    }

    bool weapon_benefit() {
        const std::vector<WeaponChoice> choices = weapon_choices();
        WeaponChoice chosen = choices.front();
        if (choices.size() > 1) {
            message(r, screen, kWeaponChoice);
            screen.set_top(8);
            screen.set_bottom(5);
            screen.set_colour(2);
            std::vector<std::string> texts;
            for (const WeaponChoice& c : choices)
                texts.push_back(tables::ds_string(r.tables, c.text));
            MenuLayout menu = career::layout(std::move(texts), 100, 130);
            menu.style = 3;
            menu.border = {1, 0, 3, kWeaponMenuTitle, 0};
            const std::uint16_t pick = screen.menu_plain(menu);
            if (career::aborts(r, pick)) return true;
            // An answer outside the list, such as none, keeps the first choice.
            if (pick < choices.size()) chosen = choices[pick];
        }
        std::uint8_t skill = chosen.skill;
        // The entry is offered when one of 42, 25 and 52 is held, so 52 is right once the other
        // two are ruled out.
        if (skill == kSkillLater)
            skill = career::holds_skill(r, 42) ? 42 : career::holds_skill(r, 25) ? 25 : 52;
        const std::string name = tables::item_name(r.tables, chosen.item);
        if (!item_held(screen, chosen.item)) {
            message(r, screen, kNewWeapon, {name});
            store_item(r, screen, chosen.item);
            return false;
        }
        const char first = name.empty() ? '\0' : static_cast<char>(name.front() | 0x20);
        const std::string suffix =
            std::string_view("aeiou").find(first) != std::string_view::npos && first ? "n" : "";
        message(r, screen, kHeldWeapon, {suffix, name, tables::skill_name(r.tables, skill)});
        const std::uint16_t answer = ask(kTakeWeaponAnswers);
        if (career::aborts(r, answer)) return true;
        if (answer == 0) {
            message(r, screen, kAnotherWeapon, {name});
            store_item(r, screen, chosen.item);
        } else {
            skills::add_skill(r, screen, skill, 1);
            message(
                r, screen, kWeaponSkill,
                {tables::skill_name(r.tables, skill), std::int32_t{career::skill_level(r, skill)}});
        }
        return false;
    }

    // Carries out one table entry and returns true when a question in it was aborted. Codes 3 to 5
    // serve both as attribute number and as name index. Codes with no case change nothing.
    bool benefit(std::uint8_t code, std::uint8_t value) {
        switch (code) {
            case 3:
            case 4:
            case 5:
                attributes::raise(screen, code, value);
                message(r, screen, kAttributeBenefit,
                        {tables::skill_name(r.tables, code), std::int32_t{value}});
                return false;
            case 6:
                return item_benefit(value);
            case 10:
                return weapon_benefit();
            case 11:
                // The badge is given once; its byte records that, and a later badge result becomes
                // a weapon.
                if (cell(screen, cgchar::kBadge) == 0) {
                    message(r, screen, kBadge);
                    cell(screen, cgchar::kBadge) = 1;
                    screen.draw_char_at(kBadgeDrawing, 13, 180);
                    return false;
                }
                message(r, screen, kBadgeAgain);
                return weapon_benefit();
            default:
                return false;
        }
    }

    career::StepResult muster_out() {
        const auto age = static_cast<std::int8_t>(cell(screen, cgchar::kAge));
        // Service is counted from 18, or from 15 for a younger character: age 30 gives 12 years
        // and, at 4 years to a term, 3 terms.
        const int years = age < 18 ? age - 15 : age - 18;
        int cash_modifier = 0;
        if (age >= 38) {
            // Each full term is worth 2000: age 38 has 20 years and gets 10000. A signed 8-bit age
            // tops out at 127, giving 54000, which still fits 16 bits.
            const auto pay = static_cast<std::uint16_t>((years / 4) * 2000);
            cell(screen, cgchar::kRetirementPay) = static_cast<std::uint8_t>(pay);
            cell(screen, cgchar::kRetirementPay + 1) = static_cast<std::uint8_t>(pay >> 8);
            message(r, screen, kRetirement, {std::int32_t{pay}});
            // A twelfth is added at once. Multiples of 2000 leave 0, 4 or 8 when divided by 12, so
            // adding 8 rounds up: 10008 / 12 = 834.
            add_cash(screen, (pay + 8) / 12);
            cash_modifier = 1;
        }
        screen.set_colour(0);
        show_cash(screen);
        const int terms = years >> 2;
        // Set rather than added, so skill and retirement together still shift the cash table by
        // one row.
        if (career::holds_skill(r, 32) || career::holds_skill(r, 63)) cash_modifier = 1;
        const std::uint8_t rank = cell(screen, cgchar::kRank);
        // Rank adds half of itself, rounded up: 3 terms at rank 3 give 3 + 2 = 5 rolls.
        const int rolls = terms + (rank + 1) / 2;
        // Ages 22 to 25 are those with exactly one term, hence the other suffix.
        message(
            r, screen, kMusterBegins,
            {std::int32_t{terms},
             tables::ds_string(r.tables, age >= 22 && age <= 25 ? kTermSuffixYoung : kTermSuffix),
             service(), std::int32_t{rolls},
             tables::ds_string(r.tables, rolls == 1 ? kRollSuffixOne : kRollSuffix)});
        r.benefit_lines.clear();
        r.cash_lines.clear();
        // Ranks 0 to 4 begin at row 0 and ranks 5 to 9 at row 1.
        const unsigned benefit_row = rank / 5u;
        const std::string line_format = tables::ds_string(r.tables, kBenefitLine);
        const std::string cash_format = tables::ds_string(r.tables, kCashLine);
        for (unsigned m = 0; m < kTableLines; ++m) {
            const std::uint32_t at = kBenefits + 2u * ((benefit_row + m) * 5u + s);
            const std::vector<FormatArg> line{
                tables::indexed_string(r.tables, kValueNames, byte_at(r, at + 1)),
                tables::indexed_string(r.tables, kValueNames, byte_at(r, at))};
            r.benefit_lines.push_back(tables::format(line_format, line));
            const std::vector<FormatArg> amount{cash_entry(r, (m + cash_modifier) * 5u + s)};
            r.cash_lines.push_back(tables::format(cash_format, amount));
        }
        int cash_rolls = 0;
        for (int left = rolls; left > 0; --left) {
            message(r, screen, kRollsLeft, {std::int32_t{left}});
            // After three cash rolls the list is cut to its first item, which leaves benefits
            // alone.
            const std::uint16_t count = cash_rolls < kMaxCashRolls ? 2 : 1;
            screen.set_top(8);
            screen.set_bottom(5);
            screen.set_colour(2);
            // The callback closes the window named here, so a number from an earlier round must
            // not remain.
            r.table_windows[2] = kNoWindow;
            const std::uint16_t choice = screen.menu_with(
                career::layout(tables::string_list(r.tables, kRollItems, 0, count), 100, 175),
                [this](CgScreen& sc, std::uint16_t index) { table_window(r, sc, index); }, {});
            if (career::aborts(r, choice)) return {true, 0};
            screen.set_colour(0);
            const std::uint8_t d = career::die(screen);
            // The callback has left the table's column and width in table_windows, so the box
            // depends on its having run during the menu.
            screen.box_text(118, static_cast<std::int16_t>(r.table_windows[0] + 1), 8,
                            static_cast<std::int16_t>(r.table_windows[1] - 4), 4, d);
            if (choice == 1) {
                // The row is shifted as the lines were, so cash_lines[d] below reports the amount
                // paid.
                add_cash(screen, cash_entry(r, (d + cash_modifier) * 5u + s));
                message(r, screen, kCashRolled, {r.cash_lines[d]});
                // The old figure is painted over before the new one is printed, in window 0 and
                // not in the table window.
                screen.store_cursor(0);
                screen.fill_rect(16, 140, 10, 40, 2);
                screen.set_colour(0);
                show_cash(screen);
                ++cash_rolls;
            } else {
                const std::uint32_t at =
                    kBenefits + 2u * (static_cast<std::uint8_t>(d + benefit_row) * 5u + s);
                if (benefit(byte_at(r, at), byte_at(r, at + 1))) return {true, 0};
            }
            if (r.table_windows[2] != kNoWindow) screen.close_window(r.table_windows[2]);
            r.table_windows[2] = kNoWindow;
        }
        r.benefit_lines.clear();
        r.cash_lines.clear();
        return {false, 2};
    }
};

}  // namespace

career::StepResult after_term(Roster& roster, CgScreen& screen) {
    Muster m{roster, screen, screen.record_buffer()[cgchar::kService]};
    const std::uint8_t outcome = screen.record_buffer()[cgchar::kOutcome];
    if (outcome == 2) return m.muster_out();
    if (outcome != 1) return {false, outcome};
    const int roll = career::roll_2d(screen);
    const std::string service = m.service();
    const bool plural = !service.empty() && service.back() == 's';
    // A 12 is tested before the refusal number, so it keeps the character in service whatever that
    // number is.
    if (roll == 12) {
        message(roster, screen, kForced,
                {service,
                 tables::ds_string(roster.tables, plural ? kForcedSuffix : kForcedSuffix + 1)});
        return {false, 1};
    }
    // Terms below 4 make a refusal less likely: a table value of 6 in term 2 becomes 4, so a roll
    // of 4 is refused and 5 is not. From term 4 on nothing is taken off.
    const int number = static_cast<std::int8_t>(byte_at(roster, kReenlistNumbers + 6u * m.s)) -
                       std::max(0, 4 - roster.term);
    if (roll <= number) {
        message(roster, screen, kRefused,
                {service,
                 tables::ds_string(roster.tables, plural ? kRefusedSuffix : kRefusedSuffix + 1)});
        return m.muster_out();
    }
    message(roster, screen, kQuestion);
    screen.set_top(8);
    screen.set_bottom(5);
    screen.set_colour(2);
    const auto age = static_cast<std::int8_t>(screen.record_buffer()[cgchar::kAge]);
    // The second item, which leaves the service, is worded differently from 38 on, the age at
    // which muster_out() pays retirement.
    const std::vector<std::string> items{
        tables::indexed_string(roster.tables, kReenlistItem, 0),
        tables::ds_string(roster.tables, age < 38 ? kStayYoung : kStayOld)};
    const std::uint16_t answer = screen.menu_plain(career::layout(items, 120, 150));
    if (career::aborts(roster, answer)) return {true, 0};
    if (answer == 1) return m.muster_out();
    return {false, 1};
}

// Leaves the column in table_windows[0], the size for the roll's box in [1] and the window number
// in [2]. The window that was current is noted first and selected again at the end, since the
// lines are printed in the table window.
void table_window(Roster& roster, CgScreen& screen, std::uint16_t index) {
    Roster& r = roster;
    const std::int16_t height = screen.text_rows();
    screen.set_top(8);
    const std::uint16_t window = screen.current_window();
    if (r.table_windows[2] != kNoWindow) screen.close_window(r.table_windows[2]);
    std::int16_t width = 0;
    const std::vector<std::string>* lines = nullptr;
    if (index == 1) {
        r.table_windows[1] = 43;
        r.table_windows[0] = 225;
        width = 45;
        lines = &r.cash_lines;
    } else {
        std::int16_t widest = 0;
        for (const std::string& line : r.benefit_lines)
            widest = std::max(widest, screen.text_width(line));
        // The right end stays fixed: with a widest line of 60 the table starts at 224 - 66 = 158
        // and is 68 wide, ending at 226.
        r.table_windows[1] = static_cast<std::uint16_t>(widest + 6);
        r.table_windows[0] = static_cast<std::uint16_t>(224 - r.table_windows[1]);
        width = static_cast<std::int16_t>(r.table_windows[1] + 2);
        lines = &r.benefit_lines;
    }
    r.table_windows[2] =
        screen.open_window(116, static_cast<std::int16_t>(r.table_windows[0]), 53, width, 1, 2, 0);
    screen.store_cursor(r.table_windows[2]);
    std::int16_t row = 1;
    for (const std::string& line : *lines) {
        screen.set_cursor(row, 1);
        screen.set_bottom(5);
        screen.print(line);
        row = static_cast<std::int16_t>(row + height);
    }
    screen.store_cursor(window);
    screen.set_top(height);
    screen.set_bottom(0);
}

// Prints what the record buffer holds, so add_cash() has to come first.
void show_cash(CgScreen& screen) {
    career::print_at(screen, 16, 140, std::to_string(cash(screen)));
}

}  // namespace ks1::muster
