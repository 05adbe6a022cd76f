/*
 * Runs two offices of the starport city in the same text window. The society checks a membership
 * bit, then prints the world profile as words and, after a key, a news message. The information
 * office offers messages for rent, shows those bought one after another and charges the payer at
 * the end. Both draw on shared cells in the data segment: the line counter that places text, the
 * tab positions set when the window opens, and the visiting word, which is 0 during the visit and
 * 1 after it.
 */
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "engine/core/panic.h"
#include "ks1/display/menu.h"
#include "ks1/display/money.h"
#include "ks1/display/text.h"
#include "ks1/display/text_window.h"
#include "ks1/ground/dialogue/dialogue.h"
#include "ks1/machine/memory_access.h"
#include "ks1/starport/format.h"
#include "ks1/starport/list_window.h"
#include "ks1/starport/offices.h"
#include "ks1/starport/shop_menu.h"
#include "ks1/starport/stores.h"

namespace ks1::offices {

namespace {

using engine::Bytes;

constexpr std::uint16_t kVisiting = 0x7012;  // word: 0 while an office runs, 1 after it
constexpr shop_menu::TextWindow kOfficeWindow{57, 0, 192, 141, 15, 2};
// The world name is a one-byte index into a table of 4-byte far pointers.
constexpr std::uint16_t kWorldNames = 0x15E1, kWorldName = 0x5E20;
constexpr std::uint16_t kGovernments = 0x2056;
constexpr std::uint16_t kProfile = 0x5E14;  // port class, then the seven digits
constexpr std::uint16_t kNews = 0x6D12;
constexpr std::uint8_t kMessageColour = 6, kLabelColour = 10;
constexpr std::int32_t kMaterialPrice = 2000;

// Sets the window first, because the tab positions are computed from the left edge read back
// afterwards. The first tab lies 10 to the right of that edge, the second where the caller wants
// its second column.
void open_window(GroundGame& game, std::int16_t second_tab) {
    shop_menu::set_text_window(game, kOfficeWindow);
    const auto x = static_cast<std::int16_t>(state::peek_ds(game, shop_menu::kWindowLeft, 2));
    shop_menu::set_text_span(game, static_cast<std::int16_t>(x + 10),
                             static_cast<std::int16_t>(x + second_tab));
}

// The argument is the address of the cell that holds the far pointer, not the address of the text.
Bytes far_text(const GroundGame& game, std::uint16_t pointer) {
    Bytes out;
    starport::append_far_text(game, state::peek_far_ptr(game, pointer), 0, 0xFFFF, out);
    return out;
}

void append(Bytes& to, std::string_view s) {
    to.insert(to.end(), s.begin(), s.end());
}

// The message, or the end of the process with the message file's error.
std::optional<Bytes> message(GroundGame& game, std::int16_t m, bool reset, std::uint16_t mode) {
    // Callers need no error path: a failed read does not return. The result can still be empty,
    // which the caller has to handle.
    auto got = dialogue::get_message(game, m, reset, mode);
    if (!got) engine::fatal(3, "ground: " + got.error());
    return *got;
}

// Moves the print position down without printing. The counter is one byte and wraps, so 250 + 10
// would give 4.
void add_lines(GroundGame& game, unsigned n) {
    state::poke_ds_byte(game, shop_menu::kLineCounter,
                        (state::peek_ds(game, shop_menu::kLineCounter, 1) + n) & 0xFF);
}

// Words of a digit: the first whose bound the digit does not pass.
template <std::size_t N>
std::string_view word_of(std::uint8_t digit,
                         const std::array<std::pair<int, std::string_view>, N>& t) {
    // The bounds must ascend, since the first match wins. For the law digit 5 the bounds 0 and 3
    // are passed and 7 is not, which gives "moderate law".
    for (const auto& [most, word] : t)
        if (digit <= most) return word;
    return t.back().second;
}

// The largest value of a byte. As the last bound of a table it catches each remaining digit, so
// the search does not run off the end.
constexpr int kAny = 255;

}  // namespace

// Picks the table by field and looks the digit up in it. The government is the exception: its
// words come from game memory through a pointer table, not from a table here. The result is a
// copy, so it does not depend on the tables afterwards.
Bytes profile_word(const GroundGame& game, unsigned field, std::uint8_t digit) {
    static constexpr std::array<std::pair<int, std::string_view>, 4> size{
        {{0, "very small"}, {4, "small"}, {7, "medium"}, {kAny, "large"}}};
    static constexpr std::array<std::pair<int, std::string_view>, 5> atmosphere{
        {{3, "vacuum"}, {5, "thin"}, {7, "standard"}, {9, "dense"}, {kAny, "exotic"}}};
    static constexpr std::array<std::pair<int, std::string_view>, 4> hydro{
        {{0, "desert"}, {2, "dry"}, {9, "wet"}, {kAny, "water"}}};
    static constexpr std::array<std::pair<int, std::string_view>, 3> population{
        {{3, "low"}, {8, "mod"}, {kAny, "high"}}};
    static constexpr std::array<std::pair<int, std::string_view>, 5> law{{{0, "no law"},
                                                                          {3, "low law"},
                                                                          {7, "moderate law"},
                                                                          {9, "high law"},
                                                                          {kAny, "extreme law"}}};
    static constexpr std::array<std::pair<int, std::string_view>, 6> tech{{{3, "pre-industrial"},
                                                                           {5, "industrial"},
                                                                           {8, "pre-stellar"},
                                                                           {10, "early stellar"},
                                                                           {13, "average stellar"},
                                                                           {kAny, "high stellar"}}};
    std::string_view w;
    switch (field) {
        case 0:
            w = word_of(digit, size);
            break;
        case 1:
            w = word_of(digit, atmosphere);
            break;
        case 2:
            w = word_of(digit, hydro);
            break;
        case 3:
            w = word_of(digit, population);
            break;
        case 4:
            // Each entry is a 4-byte far pointer, so digit 3 reads the pointer at 0x2056 + 12 =
            // 0x2062. The digit is not checked against the table's length.
            return far_text(game, static_cast<std::uint16_t>(kGovernments + 4 * digit));
        case 5:
            w = word_of(digit, law);
            break;
        // Field 6 and anything above it is read as technology.
        default:
            w = word_of(digit, tech);
            break;
    }
    return Bytes(w.begin(), w.end());
}

// Non-members are turned away before the visiting word is touched; a member's visit clears it,
// shows two pages with a key wait after each, and sets it to 1 at the end.
void aide_society(GroundGame& game) {
    const auto index = state::peek_ds(game, kWorldName, 1);
    const Bytes world = far_text(game, static_cast<std::uint16_t>(kWorldNames + 4 * index));
    open_window(game, 80);
    shop_menu::clear_text_window(game);
    // The party byte at 1 names the member whose record is examined; bit 0 of that record's byte
    // 0x28 is the membership. Nobody else's membership counts.
    const auto first = static_cast<std::uint16_t>(state::party_peek_byte(game, 1));
    const auto flags =
        state::party_peek_byte(game, static_cast<std::uint16_t>(0x102 + 256 * first + 0x28));
    if ((flags & 1) == 0) {
        Bytes refusal;
        append(refusal,
               "We're so sorry... but the Skyfarer's Dide Zarezav is an EXCLUSIVE club for "
               "members only.");
        shop_menu::print_wrapped(game, refusal, true, kLabelColour);
        menu::wait_key(game);
        return;
    }
    state::poke_ds_word(game, kVisiting, 0);
    Bytes welcome;
    append(welcome, "Welcome to ");
    welcome.insert(welcome.end(), world.begin(), world.end());
    append(welcome, " SAS");
    shop_menu::print_wrapped(game, welcome, true, kMessageColour);
    add_lines(game, 2);
    const std::uint8_t tab = shop_menu::tab_char(game);
    // The order must match both the field numbers of profile_word and the digits in memory,
    // because one index serves all three.
    static constexpr std::array<std::string_view, 7> kLabels{"size", "atmos.", "hydro.", "popul.",
                                                             "gov.", "law",    "tech"};
    for (unsigned f = 0; f < kLabels.size(); ++f) {
        // A tab before the label and another before the word put them in the two columns set by
        // open_window.
        Bytes line{tab};
        append(line, kLabels[f]);
        line.push_back(':');
        line.push_back(tab);
        // The digits start one byte after the port class, so field 4, the government, is read at
        // 0x5E14 + 1 + 4 = 0x5E19.
        const Bytes w = profile_word(game, f,
                                     static_cast<std::uint8_t>(state::peek_ds(
                                         game, static_cast<std::uint16_t>(kProfile + 1 + f), 1)));
        line.insert(line.end(), w.begin(), w.end());
        shop_menu::print_wrapped(game, line, false, kLabelColour);
    }
    Bytes port{tab};
    append(port, "Starport:");
    port.push_back(tab);
    // Here the port class is reduced to zero or not zero.
    append(port, state::peek_ds(game, kProfile, 1) != 0 ? "excellent" : "good");
    shop_menu::print_wrapped(game, port, false, kLabelColour);
    add_lines(game, 3);
    Bytes more;
    append(more, "Press a key to continue...");
    shop_menu::print_wrapped(game, more, false, kMessageColour);
    menu::wait_key(game);
    shop_menu::clear_text_window(game);
    // The message printer is told not to reset, so the counter is put back to 0 by hand for the
    // text to start at the top.
    state::poke_ds_byte(game, shop_menu::kLineCounter, 0);
    message(game, static_cast<std::int16_t>(state::peek_ds(game, kNews, 1)), false,
            dialogue::kPrint);
    menu::wait_key(game);
    shop_menu::clear_text_window(game);
    state::poke_ds_word(game, kVisiting, 1);
}

// Builds the offer once, then loops between the question of who pays and the menu. Leaving the
// menu leads back to the payer question; choosing nobody there, or finishing a purchase, ends the
// visit. Both ways out pass the same last lines, which clear the window and set the visiting word.
void information_office(GroundGame& game, std::uint16_t first, std::uint16_t end) {
    state::poke_ds_word(game, kVisiting, 0);
    open_window(game, 100);
    // An end at or before first gives no items; testing it first keeps the difference from going
    // negative and turning into a huge unsigned number.
    const std::size_t items = end > first ? std::min<std::size_t>(end - first, 5) : 0;
    shop_menu::ShopRequest r;
    r.title = stores::text("The following information is available:");
    // Each message takes two rows: a price that can be bought once, and below it the summary with
    // price 0, which cannot be chosen. Message first + j therefore has its amount at index 2 * j.
    for (std::size_t j = 0; j < items; ++j) {
        const std::optional<Bytes> short_form =
            message(game, static_cast<std::int16_t>(first + j), false, dialogue::kPreview);
        Bytes price{' '};
        append(price, money::format_i32(game, kMaterialPrice));
        price.push_back(' ');
        r.texts.push_back(price);
        r.prices.push_back(kMaterialPrice);
        r.limits.push_back(1);
        // The empty text keeps the rows paired when a message gives no preview.
        r.texts.push_back(short_form.value_or(Bytes{}));
        r.prices.push_back(0);
        r.limits.push_back(0);
    }
    r.visible = r.texts.size();
    r.mode = shop_menu::kAmounts;
    shop_menu::clear_text_window(game);
    for (;;) {
        const std::int32_t payer =
            ui::list_screen(game, stores::text("Who will the pay to rent material?"), 0, 0);
        if (payer == starport::kNobody) break;
        std::uint32_t money = starport::payer_money(game, payer);
        // The request is used again after the menu was left, so the amounts of the last round are
        // cleared.
        r.amounts.assign(r.texts.size(), 0);
        r.money = money;
        if (shop_menu::shop_menu(game, r) == 0) continue;
        for (std::size_t j = 0; j < items; ++j) {
            // With first 40, an amount at index 4 is j = 2 and shows message 42.
            if (r.amounts[2 * j] == 0) continue;
            shop_menu::clear_text_window(game);
            // The message call takes no colour, so the colour is set through the two cells
            // beforehand.
            state::poke_ds_byte(game, menu::kColour, kMessageColour);
            state::poke_ds_byte(game, menu::kTextColour, kMessageColour);
            message(game, static_cast<std::int16_t>(first + j), true, dialogue::kPrint);
            Bytes hit{shop_menu::tab_char(game)};
            append(hit, "<hit a key>");
            shop_menu::print_wrapped(game, hit, false, kMessageColour);
            menu::wait_key(game);
            // Taken off a local copy, and never below 0; the payer's money is written once, after
            // the last text.
            money -= std::min<std::uint32_t>(money, kMaterialPrice);
        }
        starport::set_payer_money(game, payer, money);
        break;
    }
    shop_menu::clear_text_window(game);
    state::poke_ds_word(game, kVisiting, 1);
}

}  // namespace ks1::offices
