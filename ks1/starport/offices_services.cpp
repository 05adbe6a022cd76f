/*
 * Holds the services of the starport menu and the helpers they share. Training sells a skill level
 * for enough practice, information prints fixed texts, pensions pay each living member for the
 * months since the last due day, and recruiting copies a character from a roster file into an
 * empty place of the party. They work directly on the 256-byte member records and the payer's
 * money, and report through the same wrapped text window. Where nobody sits at the keyboard,
 * training and recruiting take another path through their prompts.
 */
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

#include "ks1/display/money.h"
#include "ks1/display/text.h"
#include "ks1/display/text_window.h"
#include "ks1/ground/items/cells.h"
#include "ks1/ground/prompts/raise.h"
#include "ks1/ground/render/lines.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/walk/services.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"
#include "ks1/starport/format.h"
#include "ks1/starport/list_window.h"
#include "ks1/starport/offices.h"
#include "ks1/starport/screen.h"
#include "ks1/starport/shop_menu.h"
#include "ks1/starport/stores.h"

namespace ks1::services {

namespace {

using engine::Bytes;

constexpr std::uint16_t kMembers = 5;
constexpr std::uint16_t kSkills = 80;
// Offsets in a member's record. The 80 skill levels at 0x29 end where the 80 practice counters
// start at 0x79, and the 23 slot words from 0xCC end just before the next pension day at 0xFA.
constexpr std::uint16_t kHits = 0x25, kPension = 0x27, kSkill0 = 0x29, kProgress = 0x79,
                        kSlots = 0xCC, kNextPension = 0xFA;
constexpr std::uint16_t kAttr4 = 0x17, kAttr5 = 0x18;
constexpr std::uint16_t kSkillNames = 0x1479;    // far pointer per skill
constexpr std::uint16_t kPriceFactors = 0x1599;  // byte per skill
constexpr std::uint16_t kPortClass = 0x6DEE;
constexpr std::uint16_t kDriveNames = 0x1E4D;  // six far pointers, drives A..F
constexpr std::uint16_t kClock = 0xF84;
constexpr std::uint16_t kStations = 0xA0;
constexpr std::uint8_t kMessageColour = 6, kKeyColour = 10;
constexpr std::uint16_t kEsc = 27;
// The most rows the training list can hold; the search stops there.
constexpr std::size_t kMaxRows = 49;
constexpr std::uint8_t kGunnery = 49;  // the leader's skill that picks a recruit's weapon

// The window of the training and information texts.
constexpr shop_menu::TextWindow kWideWindow{5, 6, 309, 164, 21, 1};

std::uint16_t member_at(std::uint16_t m, std::uint16_t field) {
    return static_cast<std::uint16_t>(0x102 + 256 * m + field);
}

std::uint8_t member_byte(const GroundGame& game, std::uint16_t m, std::uint16_t field) {
    return static_cast<std::uint8_t>(state::party_peek_byte(game, member_at(m, field)));
}

Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

Bytes joined(Bytes a, std::string_view b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The table holds a 4-byte far pointer for each skill, so skill 10 has its pointer at 0x1479 + 40
// = 0x14A1.
Bytes skill_name(const GroundGame& game, std::uint16_t s) {
    Bytes out;
    starport::append_far_text(
        game, state::peek_far_ptr(game, static_cast<std::uint16_t>(kSkillNames + 4 * s)), 0, 0xFFFF,
        out);
    return out;
}

void print(GroundGame& game, std::string_view t, bool reset, std::uint8_t colour) {
    shop_menu::print_wrapped(game, text(t), reset, colour);
}

// Leaves n empty lines before the next text by moving the one-byte line counter, which wraps past
// 255.
void add_lines(GroundGame& game, unsigned n) {
    state::poke_ds_byte(game, shop_menu::kLineCounter,
                        (state::peek_ds(game, shop_menu::kLineCounter, 1) + n) & 0xFF);
}

// The mode byte 8, a recording, a continuation or an agent: nobody sits at the keyboard.
bool indirect(const GroundGame& game) {
    return game.mode == kModeHeadless || game.recording || game.continuation ||
           game.host->agent_driven();
}

struct Eligible {
    std::uint16_t member;
    std::uint16_t skill;
    std::int32_t cost;
};

// Goes through the living members and their skills in order and prices each skill that can be
// raised. A member passes as a whole first, by the sum of the levels, and then skill by skill, by
// practice, so one member can fill several rows.
std::vector<Eligible> eligible(const GroundGame& game) {
    std::vector<Eligible> out;
    const std::uint8_t port = static_cast<std::uint8_t>(state::peek_ds(game, kPortClass, 1));
    for (std::uint16_t m = 0; m < kMembers; ++m) {
        if (member_byte(game, m, kHits) == 0) continue;
        unsigned total = 0;
        for (std::uint16_t s = 0; s < kSkills; ++s)
            total += member_byte(game, m, static_cast<std::uint16_t>(kSkill0 + s));
        // The sum of all skill levels must stay below the sum of two attribute bytes. With
        // attributes 7 and 8, a member whose levels add up to 15 can learn no more, however much
        // was practised.
        if (total >= unsigned{member_byte(game, m, kAttr4)} + member_byte(game, m, kAttr5))
            continue;
        for (std::uint16_t s = 0; s < kSkills; ++s) {
            const std::uint8_t practice =
                member_byte(game, m, static_cast<std::uint16_t>(kProgress + s));
            // Skill 36 takes 100 uses, the others 50.
            if (practice < (s == 36 ? 100 : 50)) continue;
            const std::int32_t level =
                member_byte(game, m, static_cast<std::uint16_t>(kSkill0 + s));
            const std::int32_t factor = static_cast<std::int32_t>(
                state::peek_ds(game, static_cast<std::uint16_t>(kPriceFactors + s), 1));
            // Each step of port class or present level adds 5000, each step of the skill's own
            // factor 10000. Port class 1, level 2 and factor 3 give 3 * 5000 + 3 * 10000 = 45000.
            out.push_back({m, s, (port + level) * 5000 + factor * 10000});
            // Further skills and members are left out once the list is full.
            if (out.size() == kMaxRows) return out;
        }
    }
    return out;
}

}  // namespace

std::string member_name(const GroundGame& game, std::uint16_t m) {
    const Bytes name = render::member_name(game, m);
    return prompts::latin1_to_string(name);
}

// Asks for the payer, lists what can be trained, and changes the records only after the price has
// been checked. Leaving the payer question gives true; leaving the training list gives false, so
// the service is called again and starts with the payer once more. A refusal for lack of money
// also gives true, as does a finished training.
bool training(GroundGame& game) {
    shop_menu::clear_text_window(game);
    // The minimum of 1 leaves out members with 0 or 1 credits, but the account is offered from 1
    // credit on.
    const std::int32_t payer = ui::list_screen(game, text("Who will pay for training?"), 0, 1);
    if (payer == starport::kNobody) {
        shop_menu::clear_text_window(game);
        return true;
    }
    std::uint32_t money = starport::payer_money(game, payer);
    shop_menu::set_text_window(game, kWideWindow);
    // Set after the window, for the three columns of a row: name, skill and price, parted by tabs.
    state::poke_ds_word(game, dseg::kTabStop1, 100);
    state::poke_ds_word(game, dseg::kTabStop2, 240);
    const std::vector<Eligible> found = eligible(game);
    if (found.empty()) {
        // An unattended run waits a fixed time here, as no key would come.
        if (indirect(game)) {
            print(game, "No one is eligible for training.", true, kMessageColour);
            state::wait_ticks(game, 36);
            starport::restore_starport_screen(game);
            return false;
        }
        print(game, "No one has practised a skill enough to train yet.", true, kMessageColour);
        add_lines(game, 1);
        print(game, "Press a key ...", false, kKeyColour);
        state::capture_frame(game, "message");
        // Both answers lead the same way: the key read below is not looked at, and the service
        // returns false.
        if (!game.continuation && game.host->wants_decision()) {
            const prompts::OptionEntry entries[] = {{"continue", "Continue", ' '},
                                                    {"back", "Back", kEsc}};
            prompts::raise(game,
                           prompts::list_prompt("t", "129F5.none", engine::play::kAck, entries));
        }
        starport::shop_key(game);
        starport::restore_starport_screen(game);
        return false;
    }
    const std::uint8_t tab = shop_menu::tab_char(game);
    std::vector<ui::ListRow> rows;
    for (const Eligible& e : found) {
        Bytes label = render::member_name(game, e.member);
        label.push_back(tab);
        const Bytes skill = skill_name(game, e.skill);
        label.insert(label.end(), skill.begin(), skill.end());
        label.push_back(tab);
        // The price is padded on the left to at least four characters, so 0 still takes up four.
        label = joined(label, money::format_text(game, fmt::format("{:>4}", e.cost)));
        // The rows are built in the order of the found list, so the picked number leads straight
        // back to its entry. The limit of 1 allows one level at a time.
        rows.push_back(ui::ListRow{std::move(label), e.cost, 0, 0, 1, 0, 1});
    }
    shop_menu::clear_text_window(game);
    const std::uint16_t picked =
        ui::list_window(game, text("Training Eligibility"), rows,
                        {std::min<std::size_t>(rows.size(), 16), money}, shop_menu::kPickPlain);
    starport::restore_starport_screen(game);
    // Nothing has been changed yet, so leaving the list costs neither money nor practice.
    if (picked == 0 || picked > found.size()) return false;
    const Eligible& e = found[picked - 1u];
    const auto colour = static_cast<std::uint8_t>(e.member + 1);
    // Read again after the menu, so that the check and the payment work from the money as it now
    // stands.
    money = starport::payer_money(game, payer);
    // The cost is made of unsigned bytes and cannot be negative, so the cast keeps its value.
    if (static_cast<std::uint32_t>(e.cost) > money) {
        if (payer == starport::kPartyAccount)
            print(game, "The party account is unable to pay for training.", true, kMessageColour);
        else
            shop_menu::print_wrapped(
                game,
                joined(render::member_name(game, static_cast<std::uint16_t>(payer)),
                       " is unable to pay for training."),
                true, colour);
        return true;
    }
    const auto progress = member_at(e.member, static_cast<std::uint16_t>(kProgress + e.skill));
    const auto level = member_at(e.member, static_cast<std::uint16_t>(kSkill0 + e.skill));
    // The counter starts again from 0, so practice above the threshold is lost: 70 uses buy one
    // level, just as 50 do.
    state::party_poke_byte(game, progress, 0);
    state::party_poke_byte(game, level, (state::party_peek_byte(game, level) + 1) & 0xFF);
    starport::set_payer_money(game, payer, money - static_cast<std::uint32_t>(e.cost));
    Bytes done = joined(render::member_name(game, e.member), " recieves training in ");
    const Bytes skill = skill_name(game, e.skill);
    done.insert(done.end(), skill.begin(), skill.end());
    shop_menu::print_wrapped(game, joined(done, "."), true, colour);
    return true;
}

void info_service(GroundGame& game) {
    shop_menu::set_text_window(game, kWideWindow);
    shop_menu::clear_text_window(game);
    ui::print_ds_text(game, 0x2AE8, true);
    // Pairs of the lines to skip before a text and the text's address in the data segment; the
    // first text above differs in that it resets the window.
    const std::pair<unsigned, std::uint16_t> rest[] = {
        {1, 0x2B1B}, {2, 0x2B6B}, {1, 0x2BCE}, {1, 0x2C07}};
    for (const auto& [gap, at] : rest) {
        add_lines(game, gap);
        ui::print_ds_text(game, at, false);
    }
    starport::shop_key(game);
    starport::restore_starport_screen(game);
}

// Each member has a due day of their own, and the days lie on multiples of 30. Someone who is due
// gets all months owed at once, and the due day moves past the present date, so a second call on
// the same day pays nothing.
void pensions(GroundGame& game) {
    const auto clock = static_cast<std::uint16_t>(state::party_peek_word(game, kClock));
    // The next multiple of 30 after today: day 95 gives 3 * 30 + 30 = 120, and day 90 itself also
    // gives 120.
    const auto next = static_cast<std::uint16_t>(clock / 30 * 30 + 30);
    bool paid = false;
    for (std::uint16_t m = 0; m < kMembers; ++m) {
        const std::uint16_t day_cell = member_at(m, kNextPension);
        auto day = static_cast<std::int16_t>(state::party_peek_word(game, day_cell));
        // A cell not set yet, or one below the first month, is brought up to day 30. This is done
        // for each member reached, even one who gets nothing.
        if (day < 30) {
            day = 30;
            state::party_poke_word(game, day_cell, 30);
        }
        // The comparison is signed, and day is at least 30 here, so the difference below cannot be
        // negative.
        if (static_cast<std::int16_t>(clock) < day || member_byte(game, m, kHits) == 0) continue;
        // The months and the amount are taken whole, so a long or a large pension stays positive.
        const std::uint32_t months = static_cast<std::uint16_t>(clock - day) / 30u + 1u;
        // Twenty credits a month for each point of the pension byte. On day 95 with day 30 due,
        // months is 65 / 30 + 1 = 3, for days 30, 60 and 90; a pension of 5 then pays 5 * 3 * 20 =
        // 300.
        const std::uint64_t amount = std::uint64_t{member_byte(game, m, kPension)} * months * 20u;
        // Without a pension the due day stays where it is.
        if (amount == 0) continue;
        state::party_poke_word(game, day_cell, next);
        // Added in 64 bits and held at the largest 32-bit value, so a rich member's money does not
        // wrap round to a small sum.
        const std::uint64_t credits = std::uint64_t{starport::payer_money(game, m)} + amount;
        starport::set_payer_money(game, m,
                                  static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                      credits, std::numeric_limits<std::uint32_t>::max())));
        paid = true;
        shop_menu::clear_text_window(game);
        shop_menu::print_wrapped(
            game,
            joined(render::member_name(game, m),
                   fmt::format(" collects {} months of retirement pay {} credits", months, amount)),
            true, static_cast<std::uint8_t>(m + 1));
        // Esc ends the round early. The members not reached keep their due day, so their months
        // are still owed at the next call.
        if (starport::shop_key(game) == kEsc) return;
    }
    if (!paid) {
        shop_menu::clear_text_window(game);
        print(game, "No one recieved pension payment.", true, kMessageColour);
    }
}

// The first byte is the count and the records follow it, so two characters need at least 1 + 512 =
// 513 bytes. recruit relies on this check before it takes pointers into the file.
bool roster_usable(const Bytes& file) {
    if (file.empty()) return false;
    const std::size_t m = file[0];
    return m >= 1 && file.size() > 256 * m;
}

// Finds an empty place, reads the roster, lets the player pick a name and builds the member in
// that place. With a player at the keyboard the drive question is skipped and a failed read or a
// left list ends the service; otherwise both lead back to the drive list. No record is changed
// before the choice has passed the name check.
void recruit(GroundGame& game) {
    shop_menu::set_text_window(game, shop_menu::kStarportWindow);
    shop_menu::clear_text_window(game);
    std::optional<std::uint16_t> slot;
    // The first place without hits is used, so a dead member's record can be overwritten by the
    // recruit.
    for (std::uint16_t m = 0; m < kMembers && !slot; ++m)
        if (member_byte(game, m, kHits) == 0) slot = m;
    if (!slot) {
        shop_menu::clear_text_window(game);
        print(game, "Your party is full.", true, kMessageColour);
        state::wait_ticks(game, 18);
        shop_menu::clear_text_window(game);
        return;
    }
    const std::uint16_t t = *slot;
    const bool direct = !indirect(game);
    // Stays 0 when no drive was asked for, which also suppresses the disk reminder at the end.
    char drive = 0;
    for (;;) {
        if (!direct) {
            std::vector<ui::ListRow> drives;
            for (std::uint16_t d = 0; d < 6; ++d) {
                Bytes name;
                starport::append_far_text(
                    game,
                    state::peek_far_ptr(game, static_cast<std::uint16_t>(kDriveNames + 4 * d)), 0,
                    0xFFFF, name);
                drives.push_back(ui::ListRow{std::move(name), 1, 0, 0, 0, 0, 1});
            }
            const std::uint16_t c = ui::list_window(
                game, text("Select drive to read characters from:"), drives, {6}, shop_menu::kPick);
            if (c == 0) return;
            // The list counts from 1, so the third row gives 'A' + 3 - 1 = 'C'. The letter appears
            // only in the messages; the file names below do not contain it.
            drive = static_cast<char>('A' + c - 1);
            shop_menu::clear_text_window(game);
            print(game,
                  fmt::format("Ready to load characters from {0}: If this is a floppy drive, put "
                              "your save/character disk in drive {0}: now.",
                              drive),
                  true, kMessageColour);
            print(game, "Press a key ...", false, kKeyColour);
            if (starport::shop_key(game) == kEsc) continue;
        }
        // DCHARS.DAT is tried only when UCHARS.DAT cannot be read; a UCHARS.DAT that is read but
        // not usable does not lead to it.
        std::optional<Bytes> file = state::read_game_file(game, "UCHARS.DAT");
        if (!file) file = state::read_game_file(game, "DCHARS.DAT");
        if (!file || !roster_usable(*file)) {
            shop_menu::clear_text_window(game);
            print(game, "No characters found.", true, kMessageColour);
            state::wait_ticks(game, 18);
            if (direct) return;
            continue;
        }
        const std::size_t count = (*file)[0];
        std::vector<ui::ListRow> people;
        std::vector<Bytes> names;
        for (std::size_t i = 0; i < count; ++i) {
            const auto* record = file->data() + 1 + 256 * i;
            // The search stays inside the record, so a name without a NUL takes its 256 bytes and
            // does not run into the next one.
            const auto* end = std::find(record, record + 256, std::uint8_t{0});
            names.emplace_back(record, end);
            people.push_back(ui::ListRow{names.back(), 1, 0, 0, 0, 0, 1});
        }
        const std::uint16_t c =
            ui::list_window(game, text("Select character to try to recruit:"), people,
                            {std::min<std::size_t>(count, 10)}, shop_menu::kPick);
        if (c == 0 || c > count) {
            if (direct) return;
            continue;
        }
        const Bytes& chosen = names[c - 1u];
        bool taken = false;
        // Compares names with all five places, including those without hits, so a dead member's
        // name also blocks a recruit of that name.
        for (std::uint16_t m = 0; m < kMembers; ++m)
            taken = taken || render::member_name(game, m) == chosen;
        if (taken) {
            shop_menu::clear_text_window(game);
            shop_menu::print_wrapped(game, joined(chosen, " refuses to join your party."), true,
                                     kMessageColour);
            state::wait_ticks(game, 36);
            // Goes back to the start of the loop, where the roster is read again.
            continue;
        }
        // The level is needed for the weapon below, and using it counts as one practice; that
        // counter is a byte and wraps from 255 to 0.
        const auto leader = static_cast<std::uint16_t>(state::peek_ds(game, starport::kLeader, 1));
        const std::uint8_t gunnery =
            member_byte(game, leader, static_cast<std::uint16_t>(kSkill0 + kGunnery));
        const auto practice = member_at(leader, static_cast<std::uint16_t>(kProgress + kGunnery));
        state::party_poke_byte(game, practice, (state::party_peek_byte(game, practice) + 1) & 0xFF);
        const auto* record = file->data() + 1 + 256 * (c - 1u);
        // The copy must come before the items and the messages: it overwrites the whole record,
        // slots included, and supplies the name printed later. The hits it brings in are what
        // makes the place count as taken.
        for (std::uint16_t i = 0; i < 256; ++i)
            state::party_poke_byte(game, member_at(t, i), record[i]);
        // The slots hold object numbers, and the new member starts with none of those from the
        // roster; what the recruit carries is created below.
        for (std::uint16_t s = 0; s < 23; ++s)
            state::party_poke_word(game, member_at(t, static_cast<std::uint16_t>(kSlots + 2 * s)),
                                   0);
        shop_menu::clear_text_window(game);
        // Slot 19 takes the pack before the other things are stowed. A result of 0 means there is
        // no object, and the slot stays empty.
        if (const std::uint16_t pack = stores::new_object(game, 40, 2); pack != 0)
            state::party_poke_word(game, member_at(t, kSlots + 2 * 19), pack);
        // Past level 8 the weapon range would be empty: such a leader draws as one of level 8.
        const auto level = static_cast<std::uint16_t>(std::min<std::uint8_t>(gunnery, 8));
        // A better gunner shifts the draw to higher numbers: level 0 gives 0 plus a draw with
        // bound 26, level 3 gives 9 plus one with bound 17, and level 8 gives 24 plus one with
        // bound 2.
        const auto weapon = static_cast<std::uint16_t>(
            3 * level + state::random(game, static_cast<std::uint16_t>(26 - 3 * level)));
        if (const std::uint16_t o = stores::new_object(game, static_cast<std::uint8_t>(weapon), 0);
            o != 0)
            commands_items::stow_item(game, t, o);
        // One more object, with a number counted up from 45 by a draw with bound 10.
        const auto kit = static_cast<std::uint16_t>(45 + state::random(game, 10));
        if (const std::uint16_t o = stores::new_object(game, static_cast<std::uint8_t>(kit), 2);
            o != 0)
            commands_items::stow_item(game, t, o);
        shop_menu::print_wrapped(game, joined(render::member_name(game, t), " recruited."), true,
                                 kMessageColour);
        // A station byte of 0 is vacant, so the member number is stored plus 1; member 0 could not
        // be told from a vacancy otherwise. Only the first vacant station is taken, and if all six
        // are filled nothing changes.
        for (std::uint16_t s = 0; s < 6; ++s) {
            const auto at = static_cast<std::uint16_t>(kStations + s);
            if (state::party_peek_byte(game, at) != 0) continue;
            state::party_poke_byte(game, at, t + 1u);
            break;
        }
        add_lines(game, 2);
        if (drive != 0)
            print(game,
                  fmt::format("If necessary, reinsert any game disk removed from drive {}: now.",
                              drive),
                  false, kMessageColour);
        print(game, "Press a key ...", false, kKeyColour);
        starport::shop_key(game);
        shop_menu::clear_text_window(game);
        return;
    }
}

}  // namespace ks1::services
