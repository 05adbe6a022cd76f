/*
 * Runs the shipyard's repair desk and its trade in ship guns. Each desk asks with ui::list_screen
 * whose money is meant, then lets the player pick from a list window. repair works on a copy held
 * in Repair, which repair_loop changes and write_repair alone stores; buy_weapon and sell_weapon
 * write the bay and the money as soon as a gun is picked. A bay byte of 0 means empty, and
 * otherwise it is the gun's table index plus one. Bay b uses the damage byte of section 2 + b,
 * which ties the two desks together.
 */
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ks1/display/money.h"
#include "ks1/display/pages.h"
#include "ks1/display/paint.h"
#include "ks1/display/pointer.h"
#include "ks1/display/text.h"
#include "ks1/display/text_window.h"
#include "ks1/ground/prompts/lists.h"
#include "ks1/ground/render/render.h"
#include "ks1/machine/memory_access.h"
#include "ks1/starport/format.h"
#include "ks1/starport/list_window.h"
#include "ks1/starport/screen.h"
#include "ks1/starport/shipyard.h"
#include "ks1/starport/shop_menu.h"
#include "ks1/starport/word_targets.h"

namespace ks1::shipyard {

namespace {

using engine::Bytes;

constexpr std::uint8_t kInfoColour = 6;
constexpr std::uint8_t kPromptColour = 10;
constexpr std::uint16_t kEsc = 27;
constexpr std::int32_t kRestart = -3;  // the payer after Esc in the repair loop
// Sections 0 to 4 each own one byte from kShipDamage on.
constexpr std::uint8_t kSections = 5;
constexpr std::uint8_t kStationGate = 4;  // stations[4] above this: no skill terms in a rating

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Borrows the characters instead of copying them, so the text must outlive the view; draw_repair
// passes only literals.
engine::ByteView view(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Bytes joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Party money prints in the info colour, a member's in the payer number plus one: payer 2 gets
// colour 3.
std::uint8_t colour_of(std::int32_t payer) {
    return payer == starport::kPartyAccount ? kInfoColour : static_cast<std::uint8_t>(payer + 1);
}

std::int16_t window_left(const GroundGame& game) {
    return static_cast<std::int16_t>(state::peek_ds(game, shop_menu::kWindowLeft, 2));
}

std::uint8_t party_byte(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::uint8_t>(state::party_peek_byte(game, at));
}

std::uint8_t ds_byte(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::uint8_t>(state::peek_ds(game, at, 1));
}

// The counter is one byte and wraps: 254 plus 4 is stored as 2.
void add_line_counter(GroundGame& game, unsigned n) {
    state::poke_ds_byte(game, shop_menu::kLineCounter,
                        (state::peek_ds(game, shop_menu::kLineCounter, 1) + n) & 0xFFu);
}

// The repair bar of a section with damage 1..99: 148 pixels at 1, 1 pixel at 99.
void draw_repair_bar(GroundGame& game, std::int32_t damage) {
    // One and a half pixels for each sound point, rounded down: damage 40 gives 60 + 30 = 90. The
    // caller must keep damage at 99 or less, because 100 gives length 0 and more gives a negative
    // one.
    const std::int32_t length = (100 - damage) + (100 - damage) / 2;
    const auto y = static_cast<std::int16_t>(state::peek_ds(game, menu::kCursorRow, 2));
    const std::int16_t x = window_left(game);
    const auto part = [&](std::int32_t row, std::int32_t col, std::int32_t rows, std::int32_t width,
                          std::uint8_t colour) {
        paint::Painter p = paint::begin(game, 0);
        paint::fill(p, row, col, rows, width, colour);
        paint::commit(p);
    };
    part(y + 15, x + 1, 5, length, kInfoColour);
    part(y + 20, x + 1, 1, length, 0);
    // Drawn last, since the bar reaches from x + 1 to x + length and this edge replaces its final
    // column.
    part(y + 15, x + length, 6, 1, 0);
}

// "Party Account" or the member's name, then the money; "Total:" and the amount spent.
void show_repair_totals(GroundGame& game, std::int32_t payer, std::uint32_t money,
                        std::uint32_t starting) {
    const auto tab = static_cast<char>(shop_menu::tab_char(game));
    const std::string two_tabs{tab, tab};
    const Bytes name =
        payer == starport::kPartyAccount ? bytes_of("Party Account") : payer_bytes(game, payer);
    shop_menu::print_wrapped(game,
                             joined(name, bytes_of(":" + two_tabs + std::to_string(money) + "$")),
                             false, colour_of(payer));
    // The amount spent is an unsigned difference, which holds because repair_loop only ever lowers
    // money from starting.
    shop_menu::print_wrapped(game,
                             bytes_of("Total:" + two_tabs + std::to_string(starting - money) + "$"),
                             false, colour_of(payer));
}

// The working copy for one section and one payer at a time. Damage and money change here while the
// player tries things out, and the party's data stays untouched until write_repair.
struct Repair {
    std::uint8_t section = 0;
    Bytes name;
    std::uint32_t price = 0;
    std::int32_t payer = starport::kNobody;
    std::uint32_t money = 0;
    std::uint32_t starting = 0;
    std::int32_t damage = 0;
    bool ran_out = false;
};

void draw_repair(GroundGame& game, const Repair& r) {
    shop_menu::clear_text_window(game);
    shop_menu::print_wrapped(game, r.name, true, kInfoColour);
    shop_menu::print_wrapped(game, bytes_of("Repairs:  " + std::to_string(r.price) + " cpd"), false,
                             kInfoColour);
    shop_menu::print_wrapped(game, joined(r.name, bytes_of(": ")), false, kInfoColour);
    // Damage is a stored byte and may exceed 99; the bar has no positive length then and is left
    // out.
    if (r.damage <= 99) draw_repair_bar(game, r.damage);
    // Moves the line count past the bar, which is painted directly and not printed, so the prompt
    // goes below it.
    add_line_counter(game, 4);
    const std::int16_t x = window_left(game);
    shop_menu::set_text_span(game, static_cast<std::int16_t>(x + 50),
                             static_cast<std::int16_t>(x + 90));
    const Bytes prompt = ds_text(game, kRepairPrompt);
    shop_menu::print_wrapped(game, prompt, false, kPromptColour);
    const std::array<engine::ByteView, 3> words{view("Repair"), view("All"), view("Pay")};
    const std::vector<lists::Rect> targets = shop_menu::word_targets(game, prompt, words);
    show_repair_totals(game, r.payer, r.money, r.starting);
    offices::track_pointer(game);
    const prompts::OptionEntry entries[] = {{"repair", "Repair one point", 'R'},
                                            {"all", "Repair all", 'A'},
                                            {"pay", "Pay", 'P'},
                                            {"back", "Cancel", kEsc}};
    const Bytes data =
        key_words({r.damage, r.money, r.starting, r.payer, r.section, r.ran_out ? 1 : 0});
    lists::offer_list(game, "16A2F", entries, data, targets);
}

// The damage byte has to be stored before update_ship_stat, which reads it back from the party
// data and not from r. r.payer must be a real payer, never kRestart.
void write_repair(GroundGame& game, const Repair& r) {
    starport::set_payer_money(game, r.payer, r.money);
    state::party_poke_byte(game, static_cast<std::uint16_t>(kShipDamage + r.section),
                           static_cast<std::uint8_t>(r.damage));
    // Section 4 has no stat to refresh, and the tables in update_ship_stat have no row for it.
    if (r.section <= 3) update_ship_stat(game, r.section);
}

// stopped_pay is the P key and stopped_esc is Esc; ended means the loop's own condition no longer
// held.
enum class Loop { stopped_pay, stopped_esc, ended };

// The repair loop over one payer's money; what ended it.
Loop repair_loop(GroundGame& game, Repair& r) {
    // Money is above the price on entry to each pass, so taking off one price cannot push the
    // unsigned amount below zero.
    while (r.money > r.price && r.damage >= 1) {
        render::back_buffer(game);
        draw_repair(game, r);
        Loop out = Loop::ended;
        // An unknown key sets read back to false and waits again without redrawing; the accepted
        // keys leave this inner loop.
        for (bool read = false; !read;) {
            const std::uint16_t key = starport::shop_key(game);
            read = true;
            if (key == 'R' || key == 'r') {
                --r.damage;
                r.money -= r.price;
            } else if (key == 'A' || key == 'a') {
                // Repairs all points, or as many as the money covers. With price 30, damage 50 and
                // money 1000 the cost is 1500, so 1000 / 30 = 33 points are repaired, damage drops
                // to 17 and 10 remains. The outer loop then stops, as it does at damage 0.
                const std::uint32_t cost = r.price * static_cast<std::uint32_t>(r.damage);
                // The test for a price above 0 keeps the divisions below from dividing by zero; a
                // free repair takes the other branch.
                if (r.price > 0 && r.money < cost) {
                    // Must come before the next line, which reduces money to the remainder.
                    r.damage -= static_cast<std::int32_t>(r.money / r.price);
                    r.money %= r.price;
                    r.ran_out = true;
                } else {
                    r.damage = 0;
                    r.money -= cost;
                }
            } else if (key == 'P' || key == 'p') {
                out = Loop::stopped_pay;
            } else if (key == kEsc) {
                r.payer = kRestart;
                out = Loop::stopped_esc;
            } else {
                read = false;
            }
        }
        // Reached by every key that ends the wait, so each back_buffer call is matched before the
        // function can return.
        render::front_buffer(game);
        if (out != Loop::ended) return out;
    }
    return Loop::ended;
}

// Skill levels 61, 9 and 40 of the leader as the gun prices count them, after 67's level `a`.
std::int32_t gun_skill_terms(GroundGame& game, std::int32_t& a) {
    // The trader level goes out through a, apart from the returned sum, because it counts in full
    // while the other three count for about a third.
    a = starport::use_leader_skill(game, starport::kTrader);
    std::int32_t t = 0;
    // Each level is scaled and rounded down by itself: 10 gives 1710 / 512 = 3, and 2 gives 0.
    // Three levels of 2 therefore add nothing, where scaling their sum would add 2.
    for (const std::uint8_t s : {starport::kStreetwise, starport::kCarousing, starport::kLiaison})
        t += starport::use_leader_skill(game, s) * 171 / 512;
    return t;
}

// Entries are four bytes wide, so index 8 is read 32 bytes after the table's start.
std::uint32_t table_entry(const GroundGame& game, std::uint16_t table, unsigned i) {
    return state::peek_ds(game, static_cast<std::uint16_t>(table + 4 * i), 4);
}

constexpr shop_menu::TextWindow kGunListWindow{5, 6, 309, 164, 21, 1};

}  // namespace

// Ascending section numbers, with undamaged ones left out. With damage in sections 1 and 4 the
// result is {1, 4}, so list row 2 means section 4.
std::vector<std::uint8_t> damaged_sections(const GroundGame& game) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t s = 0; s < kSections; ++s)
        if (party_byte(game, static_cast<std::uint16_t>(kShipDamage + s)) != 0) out.push_back(s);
    return out;
}

// One row for each section in the given order; repair depends on this to turn a row number back
// into a section.
std::vector<ui::ListRow> section_rows(const GroundGame& game,
                                      const std::vector<std::uint8_t>& sections) {
    std::vector<ui::ListRow> rows;
    for (const std::uint8_t s : sections)
        rows.push_back(
            ui::ListRow{ds_text_far(game, static_cast<std::uint16_t>(kSectionNames + 4 * s)), 1, 0,
                        0, 0, 0, 1});
    return rows;
}

// s must be 0 to 3. A 4 would give c = 3, past the end of the three coefficient rows; write_repair
// filters it out before calling.
void update_ship_stat(GroundGame& game, std::uint8_t s) {
    static constexpr std::array<std::uint8_t, 7> kSkills{13, 17, 19, 52, 42, 68, 27};
    static constexpr std::array<std::array<std::uint8_t, 7>, 3> kCoefficients{
        {{3, 3, 2, 1, 0, 0, 0}, {0, 2, 3, 2, 3, 1, 0}, {0, 0, 3, 0, 2, 0, 1}}};
    // The levels start at zero, so above the station gate the sum is the base value alone and no
    // skill is asked for.
    std::array<std::uint32_t, 7> levels{};
    if (party_byte(game, kStations + 4) <= kStationGate)
        for (std::size_t i = 0; i < kSkills.size(); ++i)
            levels[i] = starport::use_leader_skill(game, kSkills[i]);
    const unsigned c = s > 1 ? s - 1u : s;
    // kRatingClasses holds byte pairs, the base first and the upper limit second. With base 20,
    // limit 30 and row 0 levels 2, 1, 0, 4 and then zeros, the sum is 20 + 6 + 3 + 0 + 4 = 33,
    // which is cut to 30.
    std::uint32_t sum = ds_byte(game, static_cast<std::uint16_t>(kRatingClasses + 2 * c));
    for (std::size_t i = 0; i < kSkills.size(); ++i) sum += kCoefficients[c][i] * levels[i];
    sum &= 0xFFFFu;
    const std::uint32_t value = std::min<std::uint32_t>(
        sum, ds_byte(game, static_cast<std::uint16_t>(kRatingClasses + 2 * c + 1)));
    const std::int32_t damage = party_byte(game, static_cast<std::uint16_t>(kShipDamage + s));
    state::party_poke_byte(
        game, static_cast<std::uint16_t>(kShipStats + s),
        static_cast<std::uint8_t>(
            static_cast<std::uint32_t>((100 - damage) * static_cast<std::int32_t>(value)) & 0xFFu));
}

// Two nested choices, the section and then the payer. Leaving the payer list goes back to the
// sections, and leaving the section list ends the desk.
void repair(GroundGame& game) {
    const std::vector<std::uint8_t> sections = damaged_sections(game);
    shop_menu::clear_text_window(game);
    if (sections.empty()) {
        shop_menu::clear_text_window(game);
        shop_menu::print_wrapped(game, ds_text(game, kNothingDamaged), true, kInfoColour);
        return;
    }
    render::copy_rect(game, render::shown_cell(game), 0, 0, 200, 40, render::hidden_cell(game), 0,
                      0);
    std::vector<ui::ListRow> rows = section_rows(game, sections);
    for (;;) {  // the section list
        menu::set_text_colour(game, kPromptColour);
        const std::uint16_t row = ui::list_window(game, ds_text(game, kSectionTitle), rows,
                                                  {rows.size(), 0, 0, 0, 1}, shop_menu::kPick);
        // 0 is no pick, and the upper bound protects the index into sections.
        if (row == 0 || row > sections.size()) {
            shop_menu::clear_text_window(game);
            return;
        }
        // Built anew for each section, so no damage, money or ran_out flag carries over from the
        // last one.
        Repair r;
        r.section = sections[row - 1u];
        r.name = ds_text_far(game, static_cast<std::uint16_t>(kSectionNames + 4 * r.section));
        const std::uint32_t base =
            ds_byte(game, static_cast<std::uint16_t>(kSectionPrices + r.section));
        // The surcharge is a fifth of the base, rounded down first, for each step of the starport
        // class: base 23 at class 2 costs 23 + 4 * 2 = 31. The largest result from byte values is
        // 255 + 51 * 255 = 13260, so the int16 cast for list_screen loses nothing.
        r.price = base + (base / 5) * ds_byte(game, starport::kStarportClass);
        const std::int16_t x = window_left(game);
        shop_menu::set_text_span(game, static_cast<std::int16_t>(x + 50),
                                 static_cast<std::int16_t>(x + 90));
        for (;;) {  // the payer list
            // Read again for each payer: Esc leaves a changed number in r that was never stored,
            // and a payer who ran out may have stored a partial repair.
            r.damage = party_byte(game, static_cast<std::uint16_t>(kShipDamage + r.section));
            r.payer = ui::list_screen(game, ds_text(game, kRepairPayerTitle), 0,
                                      static_cast<std::int16_t>(r.price));
            // The section rows need no rebuilding here. The paths that can finish a section leave
            // the function, and a payer who ran out always leaves some damage behind.
            if (r.payer == starport::kNobody) break;
            r.money = r.starting = starport::payer_money(game, r.payer);
            const Loop end = repair_loop(game, r);
            // P stores the points bought so far at once, without the payment question that follows
            // a loop that ended by itself.
            if (end == Loop::stopped_pay) {
                write_repair(game, r);
                shop_menu::clear_text_window(game);
                return;
            }
            // Esc stores nothing, and the kRestart left in r.payer is overwritten by the next
            // payer choice.
            if (end == Loop::stopped_esc) continue;
            shop_menu::clear_text_window(game);
            if (r.ran_out) {
                if (r.payer == starport::kPartyAccount)
                    shop_menu::print_wrapped(game, ds_text(game, kAccountEmpty), true, kInfoColour);
                else
                    shop_menu::print_wrapped(game, out_of_money_text(game, r.payer), true,
                                             colour_of(r.payer));
            } else {
                // The payer's stored money is still the old amount, as write_repair has not run
                // yet. With 900 stored and 780 left in r, the cost shown is 120.
                const std::uint32_t cost = starport::payer_money(game, r.payer) - r.money;
                shop_menu::print_wrapped(game,
                                         joined(joined(bytes_of("The Varovovodi's "), r.name),
                                                bytes_of(" is completely fixed at a cost of " +
                                                         std::to_string(cost) + "$.")),
                                         true, kInfoColour);
            }
            shop_menu::print_wrapped(game, ds_text(game, kPayPrompt), false, kPromptColour);
            const Bytes data =
                key_words({r.damage, r.money, r.payer, r.section, r.ran_out ? 1 : 0});
            // Esc at the payment question throws the work away: neither the damage nor the money
            // is written.
            if (confirm_payment(game, data) != kEsc) write_repair(game, r);
            if (!r.ran_out) {
                shop_menu::clear_text_window(game);
                return;
            }
            // r lives on for the next payer, who may go on with the remaining damage; a flag left
            // set would report that payer as out of money too.
            r.ran_out = false;
        }
    }
}

// f is the table index, one below the code stored in a bay. 8 and above is the launcher; its
// tabbed form ends in "^" so that it has as many columns as a laser and the price added after it
// lines up.
std::string gun_name(std::uint8_t f, GunForm form) {
    if (f >= 8) return form == GunForm::tabbed ? "Missile Launcher^" : "Missile Launcher";
    const std::string_view kind = f < 4 ? "Beam" : "Pulse";
    // Bit 1 picks the tech number and bit 0 the power, while f below 4 picks the kind. So 5 is
    // "TL8 ^Pulse Laser (pwr:50)" and 2 is "TL13 ^Beam Laser (pwr:25)".
    const int tech = (f & 2) != 0 ? 13 : 8;
    const int power = (f & 1) != 0 ? 50 : 25;
    if (form == GunForm::tabbed) return fmt::format("TL{} ^{} Laser (pwr:{})", tech, kind, power);
    // Padded to fixed widths instead of tabbed, because sell_weapon puts its own tabs around the
    // name.
    return fmt::format("TL{:<3}{:<12}(pwr:{}) ", tech, fmt::format("{} Laser", kind), power);
}

// Rows follow the price table's order, so the row number picked is also the code that buy_weapon
// stores.
std::vector<ui::ListRow> weapon_rows(const GroundGame& game,
                                     const std::array<std::uint32_t, 9>& prices) {
    std::vector<ui::ListRow> rows;
    for (std::uint8_t i = 0; i < 9; ++i)
        rows.push_back(ui::ListRow{
            bytes_of(gun_name(i, GunForm::tabbed) + "^" + money::format_u32(game, prices[i])),
            static_cast<std::int32_t>(prices[i]), 0, 0, 0, 0, 1});
    return rows;
}

void buy_weapon(GroundGame& game) {
    const std::uint8_t bay1 = party_byte(game, kGunBays);
    if (bay1 != 0 && party_byte(game, kGunBays + 1) != 0) {
        shop_menu::print_wrapped(game, bytes_of("The Varovovodi's gun bays are full."), true,
                                 kInfoColour);
        return;
    }
    shop_menu::clear_text_window(game);
    std::int32_t a = 0;
    const std::int32_t t = gun_skill_terms(game, a);
    // Skill lowers the price, down to 80 percent at the least. With a = 4 and t = 3 it is 93
    // percent, and a table price of 50000 becomes 46500.
    std::int32_t percent = 100 - a - t;
    if (percent < 81) percent = 80;
    // Multiplied before dividing, so that the percentage is not rounded away. The product must fit
    // 32 bits, which at 100 percent allows table prices up to about 42.9 million.
    std::array<std::uint32_t, 9> prices{};
    for (unsigned i = 0; i < 9; ++i)
        prices[i] = static_cast<std::uint32_t>(percent) * table_entry(game, kGunPrices, i) / 100;
    // The first bay is filled first. The check at the top has ruled out two full bays, so if the
    // first is taken the second is free.
    const unsigned bay = bay1 != 0 ? 1 : 0;
    for (;;) {
        const std::int32_t payer =
            ui::list_screen(game, bytes_of("Who will pay for purchases?"), 0, 1);
        if (payer == starport::kNobody) {
            shop_menu::clear_text_window(game);
            return;
        }
        const std::uint32_t money = starport::payer_money(game, payer);
        shop_menu::set_text_window(game, kGunListWindow);
        shop_menu::set_text_span(game, 50, 170);
        std::vector<ui::ListRow> rows = weapon_rows(game, prices);
        // The payer's money goes along with the priced rows; the subtraction after the pick has no
        // check of its own and counts on a price no higher than that money.
        const std::uint16_t row =
            ui::list_window(game, bytes_of("Weapon System                 Cost"), rows,
                            {rows.size(), money, 0, 0, 1}, shop_menu::kPick);
        // Done before the pick is looked at, so the gun list's window is gone on a cancel too. A
        // cancel then asks for the payer again.
        starport::restore_starport_screen(game);
        if (row == 0 || row > rows.size()) continue;
        // Stores the row number itself, 1 to 9, which keeps 0 free to mean an empty bay.
        state::party_poke_byte(game, static_cast<std::uint16_t>(kGunBays + bay),
                               static_cast<std::uint8_t>(row));
        // Clears the damage that the bay's former gun may have left, so the new one starts whole.
        state::party_poke_byte(game, static_cast<std::uint16_t>(kShipDamage + 2 + bay), 0);
        starport::set_payer_money(game, payer,
                                  starport::payer_money(game, payer) - prices[row - 1u]);
        shop_menu::clear_text_window(game);
        return;
    }
}

void sell_weapon(GroundGame& game) {
    // Read once for the whole visit; this stays right because the function returns as soon as a
    // gun is sold.
    const std::array<std::uint8_t, 2> bays{party_byte(game, kGunBays),
                                           party_byte(game, kGunBays + 1)};
    if (bays[0] == 0 && bays[1] == 0) {
        shop_menu::print_wrapped(game, bytes_of("The Varovovodi's gun bays are empty"), true,
                                 kInfoColour);
        return;
    }
    shop_menu::clear_text_window(game);
    std::int32_t a = 0;
    std::int32_t t = gun_skill_terms(game, a);
    // Skill raises this figure, up to 120 percent at the most. With a = 4 and t = 3 a table value
    // of 40000 becomes 42800.
    const std::int32_t percent = std::min(100 + a + t, 120);
    std::array<std::uint32_t, 9> sale{};
    for (unsigned i = 0; i < 9; ++i)
        sale[i] = static_cast<std::uint32_t>(percent) * table_entry(game, kGunSalePrices, i) / 100;
    for (;;) {
        const std::int32_t payee =
            ui::list_screen(game, bytes_of("Who will get the money?"), 0, -1);
        if (payee == starport::kNobody) {
            shop_menu::clear_text_window(game);
            return;
        }
        t = gun_skill_terms(game, a);
        // The skills are asked again after the payee is known. With a = 4 and t = 3 this is 87 -
        // 10 = 77 percent, and it never goes above 85.
        const std::int32_t q = std::min(80 + a + t, 95) - 10;
        for (std::uint32_t& p : sale) p = p * static_cast<std::uint32_t>(q) / 100;
        std::vector<ui::ListRow> rows;
        // Empty bays get no row, so a row number is not a bay number. With only the second bay
        // armed, row 1 stands for bay 1, which this list records.
        std::vector<unsigned> row_bay;
        const auto tab = static_cast<char>(shop_menu::tab_char(game));
        for (unsigned b = 0; b < 2; ++b) {
            const std::uint8_t code = bays[b];
            if (code == 0) continue;
            const std::uint8_t damage =
                party_byte(game, static_cast<std::uint16_t>(kShipDamage + 2 + b));
            const std::uint32_t w = damage < 80 ? 80u - damage : 80u;
            // The code is one above the index, so 9 reads the last entry, sale[8]. A higher code
            // lies outside the table and is listed at 0.
            const std::uint32_t price = code > 9 ? 0 : w * sale[code - 1u] / 100;
            const std::string name =
                gun_name(static_cast<std::uint8_t>(code - 1), GunForm::one_line);
            rows.push_back(ui::ListRow{bytes_of(fmt::format("Gun {} :{}{}{}{}", b + 1, tab, name,
                                                            tab, money::format_u32(game, price))),
                                       static_cast<std::int32_t>(price), 0, 0, 0, 0, 1});
            row_bay.push_back(b);
        }
        shop_menu::set_text_window(game, kGunListWindow);
        shop_menu::set_text_span(game, 70, 170);
        const std::uint16_t row = ui::list_window(game, bytes_of("Select A Gun to sell?"), rows,
                                                  {rows.size(), 0, 0, 0, 1}, shop_menu::kPick);
        starport::restore_starport_screen(game);
        // No pick leads back to the payee question; only choosing nobody there ends the sale.
        if (row == 0 || row > rows.size()) continue;
        const unsigned b = row_bay[row - 1u];
        state::party_poke_byte(game, static_cast<std::uint16_t>(kGunBays + b), 0);
        // Pays the price held in the picked row, the same number the player saw in the list,
        // instead of working it out again.
        starport::set_payer_money(
            game, payee,
            starport::payer_money(game, payee) + static_cast<std::uint32_t>(rows[row - 1u].price));
        shop_menu::clear_text_window(game);
        return;
    }
}

}  // namespace ks1::shipyard
