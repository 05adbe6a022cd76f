/*
 * Resolves a character's service career: enlistment or draft, then one four-year term per call
 * with survival, advancement, aging and skill picks. serve_term() needs the service that enlist()
 * stored in the record buffer and a term number already set in the roster. Picks earned on the way
 * gather in r.term_picks, and pick_skills() spends them last. Targets, modifiers and texts are
 * read from the image by offset; age, rank and characteristics live in the record buffer. An
 * aborted question travels back through the return values, so callers must test them before going
 * on.
 */
#include "ks1/chargen/service.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ks1/chargen/attributes.h"
#include "ks1/chargen/skills.h"
#include "ks1/chargen/tables.h"

namespace ks1::service {

namespace {

using career::kNoChoice;
using career::kNoWindow;
using tables::FormatArg;

// Service rolls: enlistment, survival, commission, promotion, skill bonus, reenlistment.
constexpr std::uint16_t kServiceRolls = 0x1502;
constexpr std::uint16_t kSurvivalDm = 0x006A;  // characteristic, minimum
// Four bytes a service: the commission pair first, the promotion pair two bytes later.
constexpr std::uint16_t kAdvanceDm = 0x355E;   // commission and promotion pairs
constexpr std::uint16_t kEnlistDm = 0x289C;    // two pairs a service
constexpr std::uint16_t kServiceNames = 0x14EE;
constexpr std::uint16_t kSheetServiceNames = 0x14F8;
constexpr std::uint16_t kTitleTexts = 0x1138;
constexpr std::uint16_t kPromotionTitles = 0x115E;
// Rows are three bytes apart but only two are read; the third byte of the last row, 0x17D3, is
// already the first byte of kRankSkills.
constexpr std::uint16_t kCommonSkills = 0x17CB;  // three (skill, level, -)
constexpr std::uint16_t kRankSkills = 0x17D3;    // three (rank, skill, level) a service
constexpr std::uint16_t kAging = 0x0108;         // 8 bytes a row
// Equal to kAging + 9, the first loss byte of the second row, so indexing from here with a row
// number reads the losses of the row after it.
constexpr std::uint16_t kAgingLimits = 0x0111;
constexpr std::uint16_t kInjuryAnswers = 0x1826;
constexpr std::uint16_t kFlavour = 0x3572;
constexpr std::uint16_t kSkillTables = 0x2D48;
constexpr std::uint16_t kSkillTableNames = 0x2E28;
constexpr std::uint16_t kPreviewTitle = 0x2D54;
constexpr std::uint16_t kPickPrompt = 0x2DD2;
constexpr std::uint16_t kEnlistAnswers = 0x28B0;
constexpr std::uint16_t kServiceMenuTitle = 0x27EC;

// Messages.
constexpr std::uint16_t kAskService = 0x2791;
constexpr std::uint16_t kChooseService = 0x27DC;
constexpr std::uint16_t kAccepted = 0x27F5;
constexpr std::uint16_t kRefused = 0x2829;
constexpr std::uint16_t kDrafted = 0x2878;
constexpr std::uint16_t kCommissioned = 0x32DA;
constexpr std::uint16_t kPromoted = 0x3322;
constexpr std::uint16_t kSkillBonus = 0x335E;
constexpr std::uint16_t kFlavourMessage = 0x3546;
constexpr std::uint16_t kInjured = 0x015B;
constexpr std::uint16_t kInjuredOne = 0x0158;
constexpr std::uint16_t kInjuredMany = 0x0159;
constexpr std::uint16_t kInjuryQuestion = 0x01C2;
constexpr std::uint16_t kTreatmentFailed = 0x0206;
constexpr std::uint16_t kTreated = 0x0227;
constexpr std::uint16_t kDiedOfInjury = 0x025D;
constexpr std::uint16_t kLeaveSkills = 0x0284;
constexpr std::uint16_t kLeaveOne = 0x0281;
constexpr std::uint16_t kLeaveMany = 0x0282;
constexpr std::uint16_t kLeftService = 0x02C7;
constexpr std::uint16_t kAged = 0x0074;
constexpr std::uint16_t kDiedOfAge = 0x009B;
constexpr std::uint16_t kAgingWarning = 0x00C6;
constexpr std::uint16_t kPicksEarned = 0x0045;
constexpr std::uint16_t kPickOne = 0x0042;
constexpr std::uint16_t kPickMany = 0x0043;
constexpr std::uint16_t kPicksLeft = 0x2DAF;
constexpr std::uint16_t kCascadeChoice = 0x2DE0;
constexpr std::uint16_t kGained = 0x2E04;
constexpr std::uint16_t kLearned = 0x2E16;

constexpr std::uint8_t kNoSkill = 0xFF;
constexpr std::uint8_t kScoutService = 3;  // two picks on survival, never commissioned
constexpr std::uint8_t kTopRank = 6;

// The sum of base and index is cut to 16 bits, as offsets in the image are words.
std::uint8_t byte_at(const Roster& r, std::uint32_t offset) {
    return tables::ds_byte(r.tables, static_cast<std::uint16_t>(offset));
}

void message(Roster& r, CgScreen& screen, std::uint16_t offset, std::vector<FormatArg> args = {}) {
    tables::print_format(r, screen, offset, args);
}

std::string service_name(const Roster& r, std::uint8_t s) {
    return tables::indexed_string(r.tables, kServiceNames, s);
}

// A characteristic test: characteristic DS:at is at least the minimum DS:at+1.
bool meets(const Roster& r, CgScreen& screen, std::uint32_t at) {
    return career::characteristic(screen, byte_at(r, at)) >= byte_at(r, at + 1);
}

// Returns a reference into the live record buffer, so an assignment changes the character at once.
// The index is not checked.
std::uint8_t& cell(CgScreen& screen, std::size_t at) {
    return screen.record_buffer()[at];
}

void add_rank_skills(Roster& r, CgScreen& screen, std::uint8_t s, std::uint8_t rank,
                     std::uint8_t i) {
    const std::uint32_t at = kRankSkills + 9u * s + 3u * i;
    // The rank must match exactly: a row gives its skill when that rank is reached, not at higher
    // ones. Row 1 of service 2 lies at 0x17D3 + 18 + 3 = 0x17E8.
    if (byte_at(r, at) == rank && byte_at(r, at + 1) != kNoSkill)
        skills::add_skill(r, screen, byte_at(r, at + 1),
                          static_cast<std::int8_t>(byte_at(r, at + 2)));
}

// The draft: a service other than the excluded one.
std::uint8_t draft(Roster& r, CgScreen& screen) {
    std::uint8_t s = 0;
    do {
        s = static_cast<std::uint8_t>(engine::rng::draw(screen.rng()) % 5);
    } while (s == r.drafted);
    // Until here the field held the service to avoid; from now on it is the flag by which
    // survived() denies a draftee advancement in the first term.
    r.drafted = 1;
    message(r, screen, kDrafted, {service_name(r, s)});
    return s;
}

// Working view of one term: it refers to the roster and screen and copies only the service number.
// show_table_skills() also builds one, just to read the skill tables.
struct Term {
    Roster& r;
    CgScreen& screen;
    std::uint8_t s;

    std::uint8_t& picks() { return r.term_picks; }
    // The age byte is read as signed, so the sums and comparisons made with it are signed too.
    std::int8_t age() { return static_cast<std::int8_t>(cell(screen, cgchar::kAge)); }
    void add_age(int years) {
        cell(screen, cgchar::kAge) = static_cast<std::uint8_t>(age() + years);
    }

    // Skill-bonus roll: picks gained, 0 below target.
    std::uint8_t bonus_picks() {
        const int target = byte_at(r, kServiceRolls + 6u * s + 4);
        const int roll = career::roll_2d(screen);
        if (roll < target) return 0;
        // With a target of 7, a roll of 6 gives no pick, 7 to 11 give one and 12 gives two.
        return roll > target + 4 ? 2 : 1;
    }

    // A completed term: advancement and the skill-bonus roll.
    void survived() {
        picks() = static_cast<std::uint8_t>(picks() + (s == kScoutService ? 2 : 1));
        // Remembered after the basic picks, so that the test below can tell whether advancement or
        // the bonus roll added more.
        const std::uint8_t earned = picks();
        const std::uint8_t rank = cell(screen, cgchar::kRank);
        // Scouts, draftees in their first term and holders of the top rank make no advancement
        // roll at all.
        const bool skip = s == kScoutService || (r.drafted != 0 && r.term == 1) || rank == kTopRank;
        if (!skip) advance(rank);
        const std::uint8_t bonus = bonus_picks();
        if (bonus) {
            message(r, screen, kSkillBonus);
            picks() = static_cast<std::uint8_t>(picks() + bonus);
        }
        if (picks() == earned) {
            // Drawn only for a term without extra picks. The lowest bit is dropped and the next
            // three choose one of eight texts: a draw of 13 gives 6.
            const auto d = engine::rng::draw(screen.rng());
            message(r, screen, kFlavourMessage,
                    {tables::indexed_string(r.tables, kFlavour, (d >> 1) & 7)});
        }
    }

    void advance(std::uint8_t rank) {
        const int roll = career::roll_2d(screen);
        const std::uint32_t dm = kAdvanceDm + 4u * s + (rank == 0 ? 0 : 2);
        // Rank 0 rolls for a commission, roll byte 2 and the first modifier pair; higher ranks
        // roll for promotion, byte 3 and the second pair.
        int target = byte_at(r, kServiceRolls + 6u * s + (rank == 0 ? 2 : 3));
        if (meets(r, screen, dm)) --target;
        if (roll < target) return;
        const auto next = static_cast<std::uint8_t>(rank + 1);
        picks() = static_cast<std::uint8_t>(picks() + 1);
        cell(screen, cgchar::kRank) = next;
        const std::uint8_t title = tables::rank_title_index(r.tables, next, s);
        if (rank == 0)
            message(r, screen, kCommissioned, {service_name(r, s)});
        else
            message(r, screen, kPromoted,
                    {tables::indexed_string(r.tables, kPromotionTitles, title)});
        // Blanks the old title on the sheet first, since a shorter new one would leave part of it
        // standing.
        screen.fill_rect(36, 39, 8, 45, 2);
        screen.set_colour(0);
        career::print_at(screen, 36, 39, tables::indexed_string(r.tables, kTitleTexts, title));
        // Beating the target by more than 4 earns a second pick on top of the one for the new
        // rank.
        if (roll > target + 4) picks() = static_cast<std::uint8_t>(picks() + 1);
        for (std::uint8_t i = 0; i < 3; ++i) add_rank_skills(r, screen, s, next, i);
    }

    // Not survived; the outcome, or none to go on as survived.
    career::StepResult injured(bool& treated) {
        // The loss is 1 to 3 points, on one of the characteristics 0 to 2.
        const auto loss = static_cast<std::uint8_t>(engine::rng::draw(screen.rng()) % 3 + 1);
        const auto c = static_cast<std::uint8_t>(engine::rng::draw(screen.rng()) % 3);
        // The loss is passed as a wrapped byte: 2 becomes 254, which is -2 in byte arithmetic.
        // Successful treatment raises by the same amount to give it back.
        attributes::raise(screen, c, static_cast<std::uint8_t>(256 - loss));
        message(r, screen, kInjured,
                {std::int32_t{loss},
                 tables::ds_string(r.tables, loss == 1 ? kInjuredOne : kInjuredMany),
                 tables::skill_name(r.tables, c)});
        message(r, screen, kInjuryQuestion);
        const std::uint16_t choice = screen.menu_with_default(
            career::layout(tables::string_list(r.tables, kInjuryAnswers, 0, 2), 103, 207, 1), {});
        if (career::aborts(r, choice)) return {true, 0};
        // Outcome 2 leads serve_term() past aging but still into the skill picks; outcome 0 ends
        // the term before both.
        if (choice == kNoChoice) return {false, 2};
        if (choice == 0) {
            const int roll = career::roll_2d(screen);
            // With characteristic 2 at 7, rolls up to 5 succeed. The injury is already applied, so
            // a loss on that characteristic makes its own treatment harder.
            if (roll + 2 > career::characteristic(screen, 2)) {
                message(r, screen, kTreatmentFailed);
                return {false, 0};
            }
            message(r, screen, kTreated);
            attributes::raise(screen, c, loss);
            // Tells serve_term() to carry on with survived(), as if the survival roll had
            // succeeded.
            treated = true;
            return {false, 1};
        }
        // serve_term() has already added the full 4 years, so a character who goes untreated ages
        // by only 2.
        add_age(-2);
        // Read as signed, so a byte that went below zero, such as 254 for -2, counts as death as
        // well.
        if (static_cast<std::int8_t>(career::characteristic(screen, c)) <= 0) {
            message(r, screen, kDiedOfInjury);
            return {false, 0};
        }
        const std::uint8_t gained = bonus_picks();
        if (gained) {
            picks() = static_cast<std::uint8_t>(picks() + gained);
            message(r, screen, kLeaveSkills,
                    {std::int32_t{gained},
                     tables::ds_string(r.tables, gained == 1 ? kLeaveOne : kLeaveMany)});
        }
        if (s == kScoutService) picks() = static_cast<std::uint8_t>(picks() + 1);
        message(r, screen, kLeftService, {service_name(r, s)});
        return {false, 2};
    }

    // Aging from 34; true when the character died of it.
    bool aging() {
        // Ages 34 to 37 use row 0, 38 to 41 row 1, and from 66 on row 8. The caller must have
        // checked for 34, as a lower age could give a negative row.
        const int row = std::min((age() - 34) / 4, 8);
        const std::uint32_t at = kAging + 8u * static_cast<unsigned>(row);
        bool dead = false;
        for (std::uint8_t k = 0; k < 4; ++k) {
            const int target = byte_at(r, at + 2u * k);
            const std::uint8_t loss = byte_at(r, at + 2u * k + 1);
            // Reaching the target avoids the loss for this characteristic.
            if (career::roll_2d(screen) >= target) continue;
            message(r, screen, kAged, {tables::skill_text(r.tables, k), std::int32_t{loss}});
            const std::uint8_t value = career::characteristic(screen, k);
            if (value > loss) {
                attributes::raise(screen, k, static_cast<std::uint8_t>(256 - loss));
                continue;
            }
            // A loss that would use up the whole value gets a second roll: 8 or more leaves the
            // characteristic at 1, less brings it to 0 and death.
            const std::uint8_t left = career::roll_2d(screen) >= 8 ? 1 : 0;
            if (left == 0) dead = true;
            // The difference again wraps as a byte: from 2 down to 1 it is 255, and 2 + 255 is 1
            // in a byte. A death does not stop the loop, so the remaining characteristics still
            // roll.
            attributes::raise(screen, k, static_cast<std::uint8_t>(left - value));
        }
        if (dead) {
            message(r, screen, kDiedOfAge);
            return true;
        }
        // Warns when one of the four values is not above the loss in the following row, that is,
        // when the next failed roll could use it up.
        bool fit = true;
        for (std::uint8_t k = 0; k < 4; ++k)
            fit = fit &&
                  career::characteristic(screen, k) > byte_at(r, kAgingLimits + 8u * row + 2u * k);
        if (!fit) message(r, screen, kAgingWarning);
        return false;
    }

    std::uint8_t table_skill(std::uint16_t table, int row) {
        // Each table is reached through a word in a list of offsets. Its rows hold five skills,
        // one a service, so row 2 for service 3 is byte 5 * 2 + 3 = 13.
        const std::uint16_t at =
            tables::ds_word(r.tables, static_cast<std::uint16_t>(kSkillTables + 2 * table));
        return byte_at(r, at + 5u * static_cast<unsigned>(row) + s);
    }

    // The skill picks; true when aborted.
    bool pick_skills() {
        const std::uint8_t n = picks();
        message(r, screen, kPicksEarned,
                {std::int32_t{r.term}, std::int32_t{n},
                 tables::ds_string(r.tables, n == 1 ? kPickOne : kPickMany)});
        std::uint16_t last_table = kNoChoice;
        while (picks() > 0) {
            message(r, screen, kPicksLeft, {std::int32_t{picks()}});
            screen.set_top(8);
            screen.set_bottom(5);
            screen.set_colour(2);
            // Makes the menu's first highlight open the preview windows anew; the ones from the
            // previous pick are closed by then.
            r.table_windows[1] = kNoWindow;
            const std::uint16_t prompt = screen.open_window(103, 95, 11, 73, 1, 1, 2);
            screen.store_cursor(prompt);
            screen.set_cursor(1, 1);
            screen.set_colour(3);
            screen.print(tables::ds_string(r.tables, kPickPrompt));
            screen.set_colour(2);
            // The fourth table is offered only when characteristic 4 is 8 or more.
            const std::uint16_t count = career::characteristic(screen, 4) > 7 ? 4 : 3;
            const std::uint16_t table = screen.menu(
                career::layout(tables::string_list(r.tables, kSkillTableNames, 0, count), 103, 170,
                               last_table),
                [this](CgScreen& sc, std::uint16_t index) { show_table_skills(r, sc, index); },
                [](std::uint16_t) {});
            if (career::aborts(r, table)) return true;
            screen.close_window(prompt);
            // Closes the preview's title only. The list stays open so that roll_table() can mark
            // the rolled row in it, and is closed after the cascade choice.
            screen.close_window(r.table_windows[2]);
            // Leaving the menu without a choice counts as the first table, so the pick is still
            // spent.
            const std::uint16_t t = table == kNoChoice ? 0 : table;
            last_table = t;
            std::uint8_t skill = roll_table(t);
            // Type 2 is a cascade: the player chooses one of its members that are not disabled,
            // and that one is learned in its place.
            if (tables::skill_type(r.tables, skill) == 2) {
                message(r, screen, kCascadeChoice, {tables::skill_name(r.tables, skill)});
                std::vector<std::uint8_t> subs;
                for (const auto& [cascade, list] : r.cascades)
                    if (cascade == skill)
                        for (std::uint8_t sub : list)
                            if (!tables::skill_disabled(r.tables, sub)) subs.push_back(sub);
                const std::uint16_t pick = screen.menu_plain(
                    career::layout(tables::skill_labels(r.tables, subs), 103, 95));
                if (career::aborts(r, pick)) return true;
                // No choice gives an index beyond the list, which keeps the cascade skill itself.
                if (pick < subs.size()) skill = subs[pick];
            }
            screen.close_window(r.table_windows[1]);
            // Must come before the message, which reports the level after the gain.
            skills::add_skill(r, screen, skill, 1);
            const std::string name = tables::skill_name(r.tables, skill);
            if (tables::skill_type(r.tables, skill) == 1)
                message(r, screen, kGained, {name});
            else
                message(r, screen, kLearned, {name, std::int32_t{career::skill_level(r, skill)}});
            picks() = static_cast<std::uint8_t>(picks() - 1);
        }
        return false;
    }

    // 1D rolls on the table until its row offers a skill; one roll when none is offered.
    std::uint8_t roll_table(std::uint16_t table) {
        // Without this check, a table whose six rows offer nothing would keep the loop below
        // rolling forever.
        bool any = false;
        for (int row = 0; row < 6; ++row)
            any = any || tables::skill_offered(r.tables, r.cascades, table_skill(table, row));
        for (;;) {
            const std::uint8_t row = career::die(screen);
            // Drawn for each roll, so the player also sees the rows that are rejected and rolled
            // again.
            screen.box_text(147, 171, 8, 97, 4, row);
            const std::uint8_t skill = table_skill(table, row);
            if (!any || tables::skill_offered(r.tables, r.cascades, skill)) return skill;
        }
    }
};

}  // namespace

bool enlist(Roster& roster, CgScreen& screen) {
    Roster& r = roster;
    r.drafted = 0;
    message(r, screen, kAskService);
    screen.set_colour(2);
    screen.set_top(12);
    screen.set_bottom(4);
    const std::uint16_t how = screen.menu_with_default(
        career::layout(tables::string_list(r.tables, kEnlistAnswers, 0, 2), 118, 170), {});
    if (career::aborts(r, how)) return true;
    std::uint8_t s = 0;
    bool drafted = true;
    // Any other answer, no choice included, goes straight to the draft.
    if (how == 0) {
        message(r, screen, kChooseService);
        screen.set_bottom(4);
        screen.set_colour(2);
        MenuLayout services =
            career::layout(tables::string_list(r.tables, kServiceNames, 0, 5), 110, 150);
        services.border = {1, 0, 3, kServiceMenuTitle, 0};
        services.style = 3;
        const std::uint16_t choice = screen.menu_plain(services);
        if (career::aborts(r, choice)) return true;
        if (choice != kNoChoice) {
            const auto wanted = static_cast<std::uint8_t>(choice);
            int target = byte_at(r, kServiceRolls + 6u * wanted);
            // The two modifiers add up: a target of 8 falls to 5 when both characteristics reach
            // their minimum.
            if (meets(r, screen, kEnlistDm + 4u * wanted)) target -= 1;
            if (meets(r, screen, kEnlistDm + 4u * wanted + 2)) target -= 2;
            if (career::roll_2d(screen) >= target) {
                message(r, screen, kAccepted, {service_name(r, wanted)});
                s = wanted;
                drafted = false;
            } else {
                message(r, screen, kRefused, {service_name(r, wanted)});
                // Keeps the draft from putting the character into the service that has just
                // refused.
                r.drafted = wanted;
            }
        }
    }
    if (drafted) s = draft(r, screen);

    screen.set_colour(0);
    career::print_at(screen, 28, 39, tables::indexed_string(r.tables, kSheetServiceNames, s));
    screen.set_cursor(30, s == kScoutService ? 11 : 15);
    screen.put_char(s);
    // serve_term() and show_table_skills() read the service from this byte, so it has to be set
    // before either runs.
    cell(screen, cgchar::kService) = s;
    career::print_at(
        screen, 36, 39,
        tables::indexed_string(r.tables, kTitleTexts, tables::rank_title_index(r.tables, 0, s)));
    // Each pass adds one skill common to all services and then tries one rank row of this service
    // for rank 0.
    for (std::uint8_t i = 0; i < 3; ++i) {
        const std::uint32_t at = kCommonSkills + 3u * i;
        skills::add_skill(r, screen, byte_at(r, at), static_cast<std::int8_t>(byte_at(r, at + 1)));
        add_rank_skills(r, screen, s, 0, i);
    }
    return false;
}

career::StepResult serve_term(Roster& roster, CgScreen& screen) {
    Term term{roster, screen, screen.record_buffer()[cgchar::kService]};
    Roster& r = roster;
    const std::uint8_t s = term.s;
    // The first term brings one pick more than the later ones.
    if (r.term == 1) ++r.term_picks;
    int target = byte_at(r, kServiceRolls + 6u * s + 1);
    if (meets(r, screen, kSurvivalDm + 2u * s)) target -= 2;
    // Added before the survival roll, as injured() takes half of it back and the aging test needs
    // the new age.
    term.add_age(4);
    const int roll = career::roll_2d(screen);
    std::uint8_t outcome = 1;
    // The first term cannot fail, yet the roll is still made and uses up its draws.
    bool go_on = roll >= target || r.term == 1;
    if (!go_on) {
        // go_on is handed over by reference and turns true only after successful treatment.
        const career::StepResult hurt = term.injured(go_on);
        if (hurt.aborted) return hurt;
        outcome = hurt.outcome;
    }
    if (go_on) term.survived();

    // Redrawn ahead of the early returns, so the sheet also shows the last age of a character who
    // died.
    screen.fill_rect(27, 185, 8, 15, 2);
    screen.set_colour(0);
    career::print_at(screen, 27, 185, std::to_string(term.age()));
    if (outcome == 0) return {false, 0};
    // Aging runs only for a character who stays in service; one who leaves with outcome 2 goes
    // directly to the picks.
    if (outcome == 1 && term.age() >= 34 && term.aging()) return {false, 0};
    if (term.pick_skills()) return {true, outcome};
    return {false, outcome};
}

void show_table_skills(Roster& roster, CgScreen& screen, std::uint16_t index) {
    Roster& r = roster;
    // Runs as a highlight callback inside an open menu, so margins, window and line width are
    // noted here and set back at the end.
    const std::int16_t height = screen.text_rows();
    const std::uint16_t window = screen.current_window();
    const std::int16_t width = screen.line_width();
    screen.set_top(8);
    screen.set_bottom(5);
    if (r.table_windows[1] == kNoWindow) {
        const std::string title = tables::ds_string(r.tables, kPreviewTitle);
        const std::int16_t w = screen.text_width(title);
        r.table_windows[1] = screen.open_window(145, 170, 53, 103, 1, 2, 0);
        // The title box ends just left of the list: for a title 60 wide it starts at 104 and is 64
        // wide, ending at 168, while the list starts at 170.
        r.table_windows[2] = screen.open_window(145, static_cast<std::int16_t>(164 - w), 11,
                                                static_cast<std::int16_t>(w + 4), 1, 1, 2);
        screen.store_cursor(r.table_windows[2]);
        screen.set_cursor(1, 1);
        screen.set_colour(3);
        screen.print(title);
    }
    // Clamped as a signed number, so 0xFFFF reads as -1 and shows table 0, and anything above 3
    // shows table 3.
    const auto table =
        static_cast<std::uint16_t>(std::clamp<int>(static_cast<std::int16_t>(index), 0, 3));
    Term term{r, screen, screen.record_buffer()[cgchar::kService]};
    screen.store_cursor(r.table_windows[1]);
    screen.clear_window();
    screen.set_line_width(50);
    for (int row = 0; row < 6; ++row) {
        const std::uint8_t skill = term.table_skill(table, row);
        const std::uint8_t type = tables::skill_type(r.tables, skill);
        std::string text = tables::skill_text(r.tables, skill);
        if (type == 1) text = "+1 " + text;
        // Cascade skills get a colour of their own, since they lead to a further choice.
        screen.set_colour(type == 2 ? 3 : 2);
        screen.centre_text(text, static_cast<std::int16_t>(1 + 8 * row));
    }
    // Goes back to the window that was current on entry before the menu continues.
    screen.store_cursor(window);
    screen.set_colour(2);
    screen.set_line_width(width);
    screen.set_top(height);
    screen.set_bottom(0);
}

}  // namespace ks1::service
