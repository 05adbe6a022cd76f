// The CG main menu, the character-file menu and the pool menu with its eight actions.
#include <algorithm>
#include <optional>
#include <string>

#include "engine/sim/record.h"
#include "ks1/chargen/attributes.h"
#include "ks1/chargen/context.h"
#include "ks1/chargen/finish.h"
#include "ks1/chargen/muster.h"
#include "ks1/chargen/play_cg.h"
#include "ks1/chargen/pool.h"
#include "ks1/chargen/service.h"
#include "ks1/chargen/skills.h"
#include "ks1/chargen/tables.h"
#include "ks1/play/prompts.h"

namespace ks1::pool {

namespace {

constexpr std::uint16_t kHeading = 0x1136;  // word: the main and pool menus' heading
constexpr std::uint16_t kTermCell = 0x1823;
constexpr std::uint16_t kOverwriteAnswers = 0x1826;
constexpr std::uint16_t kSaveFlag = 0x2781;
constexpr std::uint16_t kNotSavedWarning = 0x28B4;  // three strings
constexpr std::uint16_t kMainItems = 0x29D8;
constexpr std::uint16_t kFileItems = 0x29E0;
constexpr std::uint16_t kDeleteHeading = 0x2AA9;
constexpr std::uint16_t kNothingToExamine = 0x2ADB;
constexpr std::uint16_t kOverwriteChain = 0x2B1F;  // the fourth and fifth strings ask
constexpr std::uint16_t kPartyFull = 0x2BAA;
constexpr std::uint16_t kFileHeading = 0x2BBC;
constexpr std::uint16_t kRecordLabels = 0x2CEA;

// Shared by three uses: a menu left without a choice, a menu with no preselected item, and
// pick_character finding nobody. As the largest 16-bit value it also fails an index test such as
// choice < slots.size().
constexpr std::uint16_t kNone = 0xFFFF;
constexpr std::int16_t kPoolPicture = 12;
constexpr std::int16_t kSheetPicture = 19;
constexpr std::int16_t kPickPicture = 20;
constexpr std::int16_t kLostPause = 36;
constexpr std::int16_t kWarningPause = 140;
constexpr std::int16_t kFullPause = 20;
constexpr std::uint8_t kLastSlot = kRosterSlots - 1;

// Ties an action to the address of its menu text, so the pool menu can leave out actions without
// depending on fixed item positions.
struct PoolItem {
    std::uint16_t text;
    PoolAction action;
};
// An action that pool_menu_actions can return needs exactly one entry here. pool_menu pushes one
// text for each match, so a missing or doubled entry would shift the texts against the action list
// and the wrong action would run.
constexpr PoolItem kPoolItems[] = {
    {0x2BF6, PoolAction::New},     {0x2C0B, PoolAction::Save},    {0x2C1F, PoolAction::Delete},
    {0x2C3A, PoolAction::Examine}, {0x2C49, PoolAction::Nothing}, {0x2C59, PoolAction::Add},
    {0x2C66, PoolAction::Remove},  {0x2C78, PoolAction::Start},
};

MenuLayout menu_at(std::vector<std::string> items, std::uint16_t row,
                   std::uint16_t default_item = kNone) {
    MenuLayout m;
    m.items = std::move(items);
    m.border = {1, 0, 3};
    m.highlight = 4;
    m.row = row;
    m.col = 30;
    m.letter_selects = 0;
    m.style = 2;
    m.background = 0;
    m.default_item = default_item;
    return m;
}

// The count is a byte in the table data, separate from records.in_use. place_character and
// delete_character must therefore change both together.
std::uint8_t pool_count(const Roster& roster) {
    return tables::ds_byte(roster.tables, record::kCount);
}

// A const roster does not protect the table bytes: this writes straight into the shared data
// segment.
void set_ds_byte(const Roster& roster, std::uint16_t at, std::uint8_t value) {
    roster.tables.ds()[at] = value;
}

void draw_picture(CgScreen& screen, std::int16_t picture) {
    screen.draw_char_at(picture, 0, 0);
}

// The party holds slot + 1, because 0 marks an empty place. Pool slot 0 is therefore searched for
// as 1.
bool in_party(const Roster& roster, std::size_t slot) {
    return std::ranges::find(roster.party, static_cast<std::uint8_t>(slot + 1)) !=
           roster.party.end();
}

// State of one run_chargen call. The three references are not owned and must outlive the driver;
// the menus below pass results to each other through the roster, the table bytes and the screen's
// record buffer.
struct Driver {
    Roster& roster;
    CgContext& cg;
    CgScreen& screen;
    // The action chosen last, preselected when the pool menu is shown again. If it is no longer
    // offered, no item is preselected.
    PoolAction remembered = PoolAction::New;
    // Set by new_character when a career is aborted; the next turn of pool_menu acts on it and
    // clears it.
    bool full_redraw = false;

    void heading(std::uint16_t address) { show_heading(roster, screen, address); }

    // The character-file menu and the pool menu behind it; the outcome, or none for the main
    // menu.
    std::optional<std::uint8_t> file_menu() {
        // Another turn shows the menu again after a failed load or a refused overwrite. Leaving
        // the pool menu does not come back here: its empty result goes through to run_chargen,
        // which shows the main menu.
        for (;;) {
            screen.fill_rect(0, 0, 49, 320, 2);
            screen.set_colour(0);
            screen.centre_text(tables::ds_string(roster.tables, kFileHeading), 20);
            screen.set_colour(2);
            const std::uint16_t item = screen.menu_plain(
                menu_at(tables::string_list(roster.tables, kFileItems, 0, 3), 80));
            if (item == kNone) return std::nullopt;
            if (item == 0) {
                if (load_pool_file(roster, screen, "UCHARS.DAT") != 0) continue;
                set_ds_byte(roster, kSaveFlag, 1);
                return pool_menu(PoolAction::New);
            }
            // Both remaining items start from DCHARS.DAT. Item 2 works on it with the save flag
            // clear, while item 1 writes it out as UCHARS.DAT and goes on with the flag set.
            load_pool_file(roster, screen, "DCHARS.DAT");
            if (item == 2) {
                // With the flag at 0 pool_menu_actions leaves out Save, and new_character shows
                // its warning.
                set_ds_byte(roster, kSaveFlag, 0);
                return pool_menu(PoolAction::Delete);
            }
            // The question comes up only if UCHARS.DAT can be read; otherwise there is nothing to
            // overwrite and the pool is saved at once.
            if (screen.files().read("UCHARS.DAT") && !overwrite()) continue;
            set_ds_byte(roster, kSaveFlag, 1);
            save_pool(roster, screen);
            return pool_menu(PoolAction::New);
        }
    }

    // The overwrite question: true for the first answer. Esc keeps UCHARS.DAT, as the second
    // answer does.
    bool overwrite() {
        screen.fill_rect(0, 0, 51, 320, 2);
        screen.set_colour(0);
        std::uint16_t at = kOverwriteChain;
        // Three steps from the first string of the chain reach the fourth; one more step below
        // gives the fifth.
        for (int i = 0; i < 3; ++i) at = tables::next_string(roster.tables, at);
        screen.centre_text(tables::ds_string(roster.tables, at), 10);
        screen.centre_text(tables::ds_string(roster.tables, tables::next_string(roster.tables, at)),
                           20);
        screen.set_colour(2);
        // When the host wants a decision and no step hook is set, item 1 is preselected, which is
        // the answer that keeps the file.
        const bool prompted = !cg.step_hook && cg.host->wants_decision();
        MenuLayout question = menu_at(tables::string_list(roster.tables, kOverwriteAnswers, 0, 2),
                                      80, prompted ? 1 : kNone);
        question.letter_selects = 1;
        // The mode is put back to its earlier value rather than to false, so a caller that had
        // already set it finds it unchanged.
        const bool mode = cg.yes_no_mode;
        cg.yes_no_mode = true;
        const std::uint16_t answer = screen.menu_plain(question);
        cg.yes_no_mode = mode;
        return answer == 0;
    }

    // Runs the pool menu until Start, which returns 3, or until it is left without a choice, which
    // returns no outcome. Entering it empties the party, but the party then lasts through all
    // turns of the loop.
    std::optional<std::uint8_t> pool_menu(PoolAction action) {
        remembered = action;
        roster.party.fill(0);
        roster.party_count = 0;
        full_redraw = false;
        for (;;) {
            if (full_redraw) {
                screen.reset_windows();
                screen.set_top(8);
                screen.set_bottom(0);
                draw_picture(screen, kPoolPicture);
                screen.set_colour(2);
                screen.store_cursor(0);
                full_redraw = false;
            }
            // Drawn on each turn, so a change made by Add or Remove shows before the next choice.
            engine::record::draw_roster_names(cg, roster.party);
            heading(tables::ds_word(roster.tables, kHeading));
            // Rebuilt on each turn, since an action can change what is allowed. The menu choice is
            // an index into this list, not an action number: with an empty pool and the save flag
            // set the list is New, Save, and choice 1 means Save.
            const std::vector<PoolAction> actions = pool_menu_actions(roster);
            std::vector<std::string> items;
            std::uint16_t default_item = kNone;
            for (const PoolAction a : actions) {
                // Taken before the text is pushed, so the size is the position that this action's
                // item is about to get.
                if (a == remembered) default_item = static_cast<std::uint16_t>(items.size());
                for (const PoolItem& p : kPoolItems)
                    if (p.action == a) items.push_back(tables::ds_string(roster.tables, p.text));
            }
            const std::uint16_t choice =
                screen.menu_plain(menu_at(std::move(items), 80, default_item));
            if (choice == kNone || choice >= actions.size()) return std::nullopt;
            remembered = actions[choice];
            switch (remembered) {
                case PoolAction::New:
                    new_character();
                    break;
                case PoolAction::Save:
                    save_pool(roster, screen);
                    break;
                case PoolAction::Delete:
                    delete_character();
                    break;
                case PoolAction::Examine:
                    examine();
                    break;
                case PoolAction::Add:
                    add_to_party();
                    break;
                case PoolAction::Remove:
                    remove_from_party();
                    break;
                case PoolAction::Start:
                    return 3;
                case PoolAction::Nothing:
                    break;
            }
        }
    }

    // The career's state byte, returned by reference so that assignments land in the record
    // buffer. 1 means another term, 0 means the character is lost, and another value ends the
    // career and leads to completion.
    std::uint8_t& outcome() { return screen.record_buffer()[cgchar::kOutcome]; }

    // The career of a new character; false when a step aborted it.
    bool make_character() {
        // Either step aborts with a nonzero result, and an aborted roll skips enlistment.
        if (attributes::roll_step(roster, screen) || service::enlist(roster, screen)) return false;
        // One turn is one term. new_character must have set the outcome to 1, or no term would be
        // served. serve_term can end the loop with 0; otherwise after_term decides whether there
        // is another turn.
        while (outcome() == 1) {
            roster.term_picks = 0;
            ++roster.term;
            // The term number is kept twice, in the roster and in the table data, and both must
            // change together.
            set_ds_byte(roster, kTermCell, roster.term);
            screen.store_cursor(0);
            screen.fill_rect(27, 130, 10, 15, 2);
            screen.set_colour(0);
            screen.store_cursor(0);
            screen.set_cursor(27, 130);
            screen.set_top(8);
            screen.set_bottom(5);
            screen.print(std::to_string(roster.term));
            const career::StepResult term = service::serve_term(roster, screen);
            if (term.aborted) return false;
            outcome() = term.outcome;
            if (outcome() == 0) break;
            const career::StepResult next = muster::after_term(roster, screen);
            if (next.aborted) return false;
            outcome() = next.outcome;
        }
        // A lost character is not an abort: true is returned, but nothing is placed in the pool.
        if (outcome() == 0) {
            screen.show_and_wait(kLostPause);
            return true;
        }
        // This has to come before place_character, because it writes the name and derived values
        // into the record buffer that belongs to the character being placed.
        if (finish::complete_character(roster, screen, cg) != 0) return false;
        place_character();
        return true;
    }

    // Moves the finished character into the pool. The record and its in-use mark are written both
    // to roster.records and to the table data, then the count and the next free slot are brought
    // up to date.
    void place_character() {
        const auto buffer = screen.record_buffer();
        // The sum is kept in one byte: 9 and 8 give 17, and a sum above 255 would wrap.
        buffer[26] = static_cast<std::uint8_t>(buffer[18] + buffer[19]);
        // The stored slot is clamped to the last one, so a larger word cannot index past the
        // roster.
        const std::size_t s =
            std::min<std::uint16_t>(tables::ds_word(roster.tables, record::kNextSlot), kLastSlot);
        // The slot's old bytes are copied out first because finish_character takes them as input,
        // and the same slot is overwritten a few lines later.
        CharacterRecord previous{};
        std::ranges::copy(roster.records.record(s), previous.begin());
        const CharacterRecord built =
            record::finish_character(roster, screen, roster.skills, previous);
        record::drop_placed_weapons(buffer, roster.tables, 0);
        std::ranges::copy(built, roster.records.record(s).begin());
        roster.records.in_use[s] = 1;
        set_ds_byte(roster, static_cast<std::uint16_t>(record::kInUse + s), 1);
        set_ds_byte(roster, record::kCount, static_cast<std::uint8_t>(pool_count(roster) + 1));
        std::ranges::copy(built, roster.tables.ds().begin() + record::kRecords + kRecordBytes * s);
        // Finds the lowest free slot; with 0, 1 and 3 in use it stores 2. The new character's slot
        // is already marked and is passed over. If no slot is free the word keeps its value, and
        // New is not offered once the count reaches kRosterSlots.
        for (std::uint16_t free = 0; free < kRosterSlots; ++free) {
            if (roster.records.in_use[free] == 1) continue;
            tables::set_ds_word(roster.tables, record::kNextSlot, free);
            break;
        }
        screen.set_record_copy(built);
    }

    void new_character() {
        // The warning appears only while the save flag is clear, and roster.warned keeps it from
        // appearing a second time.
        if (tables::ds_byte(roster.tables, kSaveFlag) == 0 && roster.warned == 0) {
            screen.fill_rect(0, 0, 51, 320, 2);
            screen.set_colour(4);
            std::uint16_t at = kNotSavedWarning;
            // The rows 10, 20 and 30 take the three strings in turn.
            for (std::int16_t row = 10; row <= 30; row = static_cast<std::int16_t>(row + 10)) {
                screen.centre_text(tables::ds_string(roster.tables, at), row);
                at = tables::next_string(roster.tables, at);
            }
            screen.set_colour(2);
            screen.show_and_wait(kWarningPause);
            roster.warned = 1;
        }
        // Stays 1 from the start of the character until make_character returns, and is cleared for
        // a kept and an aborted character alike.
        roster.generating = 1;
        tables::start_character(roster, screen);
        outcome() = 1;
        roster.term = 0;
        set_ds_byte(roster, kTermCell, 0);
        const bool kept = make_character();
        roster.generating = 0;
        if (!kept) {
            // After an abort the redraw is left to pool_menu, which also resets the windows and
            // the cursor. Otherwise the picture is drawn again right here.
            full_redraw = true;
            return;
        }
        draw_picture(screen, kPoolPicture);
        screen.set_colour(2);
        screen.reset_windows();
    }

    // Frees a pool slot by clearing its marks; the record bytes themselves stay until a new
    // character overwrites them.
    void delete_character() {
        if (pool_count(roster) == 0) return;
        heading(kDeleteHeading);
        // Party members are left out of the list, so no party place can be left pointing at a
        // deleted character.
        const std::uint16_t s = pick_character(roster, screen, false);
        if (s == kNone) return;
        const std::string name = engine::record::name_text(roster.records.names(), s);
        if (!screen.confirm("Delete " + name + " for good?")) return;
        roster.records.in_use[s] = 0;
        set_ds_byte(roster, static_cast<std::uint16_t>(record::kInUse + s), 0);
        // The freed slot becomes the next one to fill, even if a lower one is free: after slot 4
        // is deleted, the next new character goes into slot 4.
        tables::set_ds_word(roster.tables, record::kNextSlot, s);
        set_ds_byte(roster, record::kCount, static_cast<std::uint8_t>(pool_count(roster) - 1));
    }

    void examine() {
        if (pool_count(roster) == 0) {
            heading(kNothingToExamine);
            screen.show_and_wait(kLostPause);
            return;
        }
        // Party members are listed too, since looking at a sheet changes nothing in the pool.
        const std::uint16_t s = pick_character(roster, screen, true);
        if (s == kNone) return;
        draw_picture(screen, kSheetPicture);
        for (const tables::TextPlacement& label :
             tables::text_placements(roster.tables, kRecordLabels)) {
            screen.set_cursor(label.row, label.col);
            screen.set_colour(label.colour);
            screen.print(label.text);
        }
        // Stays an empty view if the slot lies beyond the record count, so no record is read out
        // of range.
        engine::ByteView sheet;
        if (s < roster.records.count) sheet = roster.records.record(s);
        screen.show_sheet(sheet);
        const prompts::OptionEntry entries[] = {{"continue", "Continue", 32}};
        play_cg::raise(cg, prompts::list_prompt("cg", "7290", 5, entries));
        cg::read_key(cg);
        // pick_character had already brought the pool picture back, but the sheet was drawn over
        // it. The early return above needs no redraw for the same reason.
        draw_picture(screen, kPoolPicture);
    }

    void add_to_party() {
        const std::uint16_t s = pick_character(roster, screen, false);
        if (s == kNone) return;
        // The first empty place is taken, so a gap left by remove_from_party is filled before
        // later places.
        const auto empty = std::ranges::find(roster.party, std::uint8_t{0});
        // The menu already hides Add when party_count reaches kPartySize; this test looks at the
        // places themselves, so the end iterator is never written through.
        if (empty == roster.party.end()) {
            heading(kPartyFull);
            screen.show_and_wait(kFullPause);
            return;
        }
        *empty = static_cast<std::uint8_t>(s + 1);
        ++roster.party_count;
    }

    void remove_from_party() {
        // Maps menu rows to party places. With places holding 3, 0 and 5 the list is 0, 2, so
        // choice 1 clears place 2. The gap is not closed, and the other members keep their places.
        const std::vector<std::uint8_t> slots = party_slots_in_use(roster);
        if (slots.empty()) return;
        const std::uint16_t choice = screen.menu_plain(menu_at(party_names(roster, slots), 85));
        if (choice == kNone || choice >= slots.size()) return;
        roster.party[slots[choice]] = 0;
        engine::record::draw_roster_names(cg, roster.party);
        --roster.party_count;
    }
};

}  // namespace

// Decides what the pool menu offers; the order of the pushes is the order of the items.
std::vector<PoolAction> pool_menu_actions(const Roster& roster) {
    const std::uint8_t count = pool_count(roster);
    const bool any = count != 0;
    // True when some pool character is outside the party. Delete and Add share this condition, as
    // both pick from just those characters.
    bool deletable = false;
    for (std::size_t s = 0; s < roster.records.in_use.size(); ++s)
        deletable = deletable || (roster.records.in_use[s] == 1 && !in_party(roster, s));
    deletable = any && deletable;
    std::vector<PoolAction> out;
    if (count < kRosterSlots) out.push_back(PoolAction::New);
    if (tables::ds_byte(roster.tables, kSaveFlag) != 0) out.push_back(PoolAction::Save);
    if (deletable) out.push_back(PoolAction::Delete);
    if (any) {
        out.push_back(PoolAction::Examine);
        out.push_back(PoolAction::Nothing);
    }
    if (deletable && roster.party_count < kPartySize) out.push_back(PoolAction::Add);
    // Start needs at least one member in the party, just as Remove does.
    if (any && roster.party_count != 0) {
        out.push_back(PoolAction::Remove);
        out.push_back(PoolAction::Start);
    }
    return out;
}

// Returns slots in rising order. character_names keeps that order, which lets pick_character turn
// a menu row back into a slot.
std::vector<std::uint8_t> eligible_characters(const Roster& roster, bool include_party) {
    std::vector<std::uint8_t> out;
    for (std::size_t s = 0; s < roster.records.in_use.size(); ++s)
        if (roster.records.in_use[s] == 1 && (include_party || !in_party(roster, s)))
            out.push_back(static_cast<std::uint8_t>(s));
    return out;
}

std::vector<std::string> character_names(const Roster& roster,
                                         const std::vector<std::uint8_t>& slots) {
    std::vector<std::string> out;
    for (const std::uint8_t s : slots)
        out.push_back(engine::record::name_text(roster.records.names(), s));
    return out;
}

// Returns places within the party, counted from 0, not pool slots.
std::vector<std::uint8_t> party_slots_in_use(const Roster& roster) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t k = 0; k < kPartySize; ++k)
        if (roster.party[k] != 0) out.push_back(k);
    return out;
}

// Pass only occupied places, as party_slots_in_use returns them: the 1 taken off undoes the stored
// slot + 1, and an empty place would wrap round to a huge index.
std::vector<std::string> party_names(const Roster& roster,
                                     const std::vector<std::uint8_t>& party_slots) {
    std::vector<std::string> out;
    for (const std::uint8_t k : party_slots)
        out.push_back(engine::record::name_text(roster.records.names(), roster.party[k] - 1u));
    return out;
}

// Returns a pool slot, not a menu row, or kNone when nobody qualifies or nothing is chosen. With
// nobody to list it returns before drawing, so the screen is left as it was.
std::uint16_t pick_character(Roster& roster, CgScreen& screen, bool include_party) {
    const std::vector<std::uint8_t> slots = eligible_characters(roster, include_party);
    if (slots.empty()) return kNone;
    draw_picture(screen, kPickPicture);
    screen.set_colour(2);
    const std::uint16_t choice = screen.menu_plain(menu_at(character_names(roster, slots), 55));
    draw_picture(screen, kPoolPicture);
    return choice < slots.size() ? slots[choice] : kNone;
}

std::uint8_t run_chargen(Roster& roster, CgContext& cg) {
    return run_chargen(roster, cg, cg);
}

// Returns 1, 2 or 0 for the second to fourth main items, and 3 when the pool menu ends with Start.
// A file menu left without an outcome leads back to this menu.
std::uint8_t run_chargen(Roster& roster, CgContext& cg, CgScreen& screen) {
    Driver driver{roster, cg, screen};
    draw_picture(screen, kPoolPicture);
    for (;;) {
        show_heading(roster, screen, tables::ds_word(roster.tables, kHeading));
        const std::uint16_t item =
            screen.menu_plain(menu_at(tables::string_list(roster.tables, kMainItems, 0, 4), 80));
        switch (item) {
            case 0:
                if (const auto outcome = driver.file_menu()) return *outcome;
                break;
            case 1:
                return 1;
            case 2:
                return 2;
            case 3:
                return 0;
            // Leaving the main menu without a choice only shows it again.
            default:
                break;
        }
    }
}

}  // namespace ks1::pool
