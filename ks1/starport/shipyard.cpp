/*
 * Sells fuel for the ship and supplies the texts, totals and payment question that other desks can
 * use. Control in refuel runs from fuel kind to payer to purchase screens, and backing out goes
 * one choice back. Fuel and money are changed in local copies, from which the purchase screen is
 * redrawn as long as buying goes on. The party block is written after the buying loop ends, so a
 * cancelled purchase costs nothing. The text readers turn zero-terminated game memory into the
 * bytes that the printing calls take.
 */
#include "ks1/starport/shipyard.h"

#include <algorithm>
#include <array>
#include <vector>

#include "ks1/display/pages.h"
#include "ks1/display/paint.h"
#include "ks1/display/pointer.h"
#include "ks1/display/text.h"
#include "ks1/display/text_window.h"
#include "ks1/ground/prompts/lists.h"
#include "ks1/ground/render/render.h"
#include "ks1/machine/memory_access.h"
#include "ks1/play/prompts.h"
#include "ks1/starport/format.h"
#include "ks1/starport/list_window.h"
#include "ks1/starport/screen.h"
#include "ks1/starport/shop_menu.h"
#include "ks1/starport/word_targets.h"

namespace ks1::shipyard {

namespace {

using engine::Bytes;

constexpr std::uint8_t kInfoColour = 6;
constexpr std::uint8_t kPromptColour = 10;
constexpr std::uint16_t kEsc = 27;
constexpr std::uint16_t kMemberBase = 0x102;
// Must differ from every member number and from the account's -2; it keeps the cancelled money
// from being written and sends refuel back to the payer list.
constexpr std::int32_t kRestart = -3;  // the payer after Esc in the purchase loop

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

engine::ByteView view(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The 124 in the text repeats kTank and has to change with it.
Bytes fuel_line(std::uint8_t fuel) {
    return bytes_of("  Fuel: " + std::to_string(fuel) + " of 124");
}

std::uint8_t colour_of(std::int32_t payer) {
    return payer == starport::kPartyAccount ? kInfoColour : static_cast<std::uint8_t>(payer + 1);
}

std::int16_t window_left(const GroundGame& game) {
    return static_cast<std::int16_t>(state::peek_ds(game, shop_menu::kWindowLeft, 2));
}

std::uint8_t fuel_of(const GroundGame& game) {
    return static_cast<std::uint8_t>(state::party_peek_byte(game, kFuel));
}

// The first occurrence of `word` replaced by `with`.
Bytes replace_first(Bytes text, std::string_view word, std::string_view with) {
    const auto at = std::search(text.begin(), text.end(), word.begin(), word.end());
    if (at == text.end()) return text;
    // Kept as an offset because the erase invalidates `at`.
    const auto pos = at - text.begin();
    text.erase(at, at + static_cast<std::ptrdiff_t>(word.size()));
    text.insert(text.begin() + pos, with.begin(), with.end());
    return text;
}

// One purchase screen: heading, fuel and gauge, prompt and totals, then the decision.
void draw_purchase(GroundGame& game, const Bytes& heading, std::uint8_t fuel, std::uint32_t money,
                   std::uint32_t starting, std::int32_t payer, std::uint8_t counter,
                   std::uint8_t kind) {
    const bool plain = game.mode == kModeHeadless;
    shop_menu::clear_text_window(game);
    const std::int16_t x = window_left(game);
    if (plain)
        shop_menu::set_text_span(game, static_cast<std::int16_t>(x + 50),
                                 static_cast<std::int16_t>(x + 90));
    else
        shop_menu::set_text_span(game, static_cast<std::int16_t>(x + 86),
                                 static_cast<std::int16_t>(x + 118));
    shop_menu::print_wrapped(game, heading, true, kInfoColour);
    shop_menu::print_wrapped(game, plain ? ds_text(game, kFuelText) : fuel_line(fuel), false,
                             kInfoColour);
    if (fuel > 0) {
        // The gauge is scaled to 150 columns for a full tank: 124 * 75 / 62 = 150, 62 gives 75 and
        // 1 gives 1. The fill widths add 1, so the bar covers columns x + 1 to x + 1 + w.
        const std::int32_t w = fuel * 75 / 62;
        const auto y = static_cast<std::int16_t>(state::peek_ds(game, menu::kCursorRow, 2));
        {
            paint::Painter p = paint::begin(game, 0);
            paint::fill(p, y + 15, x + 1, 10, w + 1, kInfoColour);
            paint::commit(p);
        }
        {
            paint::Painter p = paint::begin(game, 0);
            paint::fill(p, y + 26, x + 1, 1, w + 1, 0);
            paint::commit(p);
        }
        {
            paint::Painter p = paint::begin(game, 0);
            // Drawn last, as it covers the bar's final column; with the line at y + 26 it forms an
            // edge in colour 0.
            paint::fill(p, y + 15, x + 1 + w, 12, 1, 0);
            paint::commit(p);
        }
    }
    // Leaves four lines for the gauge, even for an empty tank, so the prompt does not move as fuel
    // is bought; the mask keeps the counter in its one byte.
    state::poke_ds_byte(game, shop_menu::kLineCounter,
                        (state::peek_ds(game, shop_menu::kLineCounter, 1) + 4u) & 0xFFu);
    const Bytes stored = ds_text(game, kBuyPrompt);
    const Bytes prompt = plain ? stored : replace_first(stored, "Fill", "Buy one unit");
    shop_menu::print_wrapped(game, prompt, false, kPromptColour);
    // The words must match the prompt just printed: outside headless mode its "Fill" has been
    // replaced, so the list of words differs as well.
    const std::array<engine::ByteView, 3> words_plain{view("Fill"), view("All"), view("Pay")};
    const std::array<engine::ByteView, 3> words{view("Buy one unit"), view("All"), view("Pay")};
    const std::vector<lists::Rect> targets =
        shop_menu::word_targets(game, prompt, plain ? words_plain : words);
    show_payer_totals(game, payer, money, starting);
    offices::track_pointer(game);
    // The first option's key depends on the mode and must be one refuel accepts: B is taken only
    // outside headless mode, F in both.
    const prompts::OptionEntry entries[] = {
        {"fuel", "Buy one unit", static_cast<std::uint16_t>(plain ? 'F' : 'B')},
        {"all", "Fill tank", 'A'},
        {"pay", "Pay", 'P'},
        {"back", "Cancel", kEsc}};
    const Bytes data = key_words({fuel, money, starting, payer, counter, kind});
    lists::offer_list(game, "16374", entries, data, targets);
}

}  // namespace

// The text the far pointer at the data-segment offset names.
Bytes ds_text_far(const GroundGame& game, std::uint16_t cell) {
    const state::FarPtr p = state::peek_far_ptr(game, cell);
    Bytes text;
    // The bound stops the read after 65535 bytes if no zero turns up.
    for (std::uint32_t i = 0; i < 0xFFFF; ++i) {
        const auto c = static_cast<std::uint8_t>(state::peek_far(game, p, i, 1));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

engine::Bytes ds_text(const GroundGame& game, std::uint16_t offset) {
    Bytes text;
    // `at` wraps from 0xFFFF to 0, so the offset alone would not end the loop; the size limit does
    // when there is no zero byte.
    for (std::uint16_t at = offset; text.size() < 0xFFFF; ++at) {
        const auto c = static_cast<std::uint8_t>(state::peek_ds(game, at, 1));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

Bytes payer_bytes(const GroundGame& game, std::int32_t payer) {
    Bytes name;
    if (payer == starport::kPartyAccount) {
        name = ds_text(game, ui::kAccountName);
    } else {
        // Member records are 256 bytes apart, so member 2's name starts at 0x302. A name of 20
        // characters needs no zero byte; a shorter one ends at the first.
        const auto base = static_cast<std::uint16_t>(kMemberBase + 256 * payer);
        for (std::uint16_t i = 0; i < 20; ++i) {
            const auto c = static_cast<std::uint8_t>(
                state::party_peek_byte(game, static_cast<std::uint16_t>(base + i)));
            if (c == 0) break;
            name.push_back(c);
        }
    }
    return name;
}

std::string payer_name(const GroundGame& game, std::int32_t payer) {
    return prompts::latin1_to_string(payer_bytes(game, payer));
}

void show_payer_totals(GroundGame& game, std::int32_t payer, std::uint32_t money,
                       std::uint32_t starting) {
    const std::int16_t x = window_left(game);
    shop_menu::set_text_span(game, static_cast<std::int16_t>(x + 80),
                             static_cast<std::int16_t>(x + 80));
    const auto tab = static_cast<char>(shop_menu::tab_char(game));
    Bytes name = payer_bytes(game, payer);
    const std::string money_text = std::string(":") + tab + std::to_string(money) + "$";
    name.insert(name.end(), money_text.begin(), money_text.end());
    shop_menu::print_wrapped(game, name, false, colour_of(payer));
    Bytes spent = ds_text(game, kSpentLabel);
    // The amount spent is starting less what remains, in unsigned arithmetic, so money must not
    // exceed starting: 500 and 340 print 160$.
    const std::string spent_text = std::string(":") + tab + std::to_string(starting - money) + "$";
    spent.insert(spent.end(), spent_text.begin(), spent_text.end());
    shop_menu::print_wrapped(game, spent, false, colour_of(payer));
}

// Only looks for the words in the prompt, so the caller has to print that text first. The key
// comes back as typed, so P and p both mean payment.
std::uint16_t confirm_payment(GroundGame& game, engine::ByteView key_data) {
    const Bytes prompt = ds_text(game, kPayPrompt);
    const std::array<engine::ByteView, 2> words{view("Pay"), view("Esc")};
    const std::vector<lists::Rect> targets = shop_menu::word_targets(game, prompt, words);
    const prompts::OptionEntry entries[] = {{"pay", "Pay", 'P'}, {"back", "Cancel", kEsc}};
    lists::offer_list(game, "shipyard.pay", entries, key_data, targets);
    for (;;) {
        const std::uint16_t key = starport::shop_key(game);
        if (key == kEsc || key == 'P' || key == 'p') return key;
    }
}

engine::Bytes key_words(std::initializer_list<std::int64_t> words) {
    Bytes out;
    // Each word takes eight bytes, lowest first, whatever its size: 258 becomes 02 01 and six
    // zeros, and the account's -2 becomes FE and seven FF.
    for (const std::int64_t w : words)
        for (unsigned i = 0; i < 8; ++i)
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(w) >> (8 * i)));
    return out;
}

Bytes out_of_money_text(const GroundGame& game, std::int32_t payer) {
    Bytes text = bytes_of("There is no more money in ");
    const Bytes name = payer_bytes(game, payer);
    text.insert(text.end(), name.begin(), name.end());
    const std::string_view tail = "'s account.";
    text.insert(text.end(), tail.begin(), tail.end());
    return text;
}

void refuel(GroundGame& game) {
    const auto flags = static_cast<std::uint8_t>(state::party_peek_byte(game, kShipFlags));
    shop_menu::clear_text_window(game);
    if (fuel_of(game) == kTank) {
        shop_menu::print_wrapped(game, ds_text(game, kTankFull), true, kInfoColour);
        return;
    }
    shop_menu::set_text_span(game, 242, 242);
    std::uint8_t counter = 0;
    for (;;) {  // the kind list
        // Index of the first kind listed. With bit 0x10 set the list holds only kind 2, so row 1
        // plus b gives 2; without it row 2 gives 2.
        const unsigned b = (flags & 0x10) != 0 ? 1 : 0;
        std::vector<ui::ListRow> rows;
        for (unsigned k = b; k < 2; ++k)
            rows.push_back(
                ui::ListRow{ds_text_far(game, static_cast<std::uint16_t>(kKindNames + 4 * k)), 1, 0,
                            0, 0, 0, 1});
        const std::uint16_t row = ui::list_window(game, ds_text(game, kKindTitle), rows,
                                                  {rows.size(), 0, 0, 0, 1}, shop_menu::kPick);
        if (row == 0) {
            shop_menu::clear_text_window(game);
            return;
        }
        const auto kind = static_cast<std::uint8_t>(row + b);
        const std::uint32_t price = kind == 2 ? kPrice2 : kPrice1;
        const Bytes heading = ds_text(game, kind == 2 ? kHeading2 : kHeading1);
        bool pick_payer = true;
        while (pick_payer) {  // the payer list, with the page copied for the purchase screens
            // Local copy that the buying changes; it carries over from one payer to the next, so
            // several can fill the tank together, each paying a share.
            std::uint8_t fuel = fuel_of(game);
            shop_menu::clear_text_window(game);
            render::copy_rect(game, render::shown_cell(game), 0, 0, 200, 40,
                              render::hidden_cell(game), 0, 0);
            std::int32_t payer = starport::kNobody;
            std::uint32_t money = 0;
            std::uint32_t starting = 0;
            bool to_payer_list = true;
            while (to_payer_list) {
                payer = ui::list_screen(game, ds_text(game, kPayerTitle), 0,
                                        static_cast<std::int16_t>(price));
                if (payer == starport::kNobody) {
                    pick_payer = false;
                    break;
                }
                // `money` falls with each unit while `starting` stays for the amount spent; the
                // account itself is untouched until the end of the pass.
                money = starting = starport::payer_money(game, payer);
                bool stop = false;
                bool done = false;
                while (money > price && fuel < kTank && !stop) {
                    const std::uint32_t spare = money - price;
                    render::back_buffer(game);
                    draw_purchase(game, heading, fuel, money, starting, payer, counter, kind);
                    // Waits for a key that means something here; other keys neither change
                    // anything nor redraw the screen.
                    for (bool read = false; !read;) {
                        const std::uint16_t key = starport::shop_key(game);
                        read = true;
                        if (key == kEsc) {
                            // The stored value still includes what earlier payers have paid for,
                            // so only this payer's units are undone.
                            fuel = fuel_of(game);
                            payer = kRestart;
                            stop = done = true;
                        } else if (key == 'A' || key == 'a') {
                            // Fuel 100 at price 80 needs 24 * 80 = 1920. With 1000 the payer
                            // affords 12 units: fuel 112, 40 left. Having less than the cost keeps
                            // the quotient below the room in the tank, so fuel cannot pass 124.
                            const std::uint32_t cost = (kTank - fuel) * price;
                            if (money < cost) {
                                fuel = static_cast<std::uint8_t>(fuel + money / price);
                                money %= price;
                            } else {
                                fuel = kTank;
                                money -= cost;
                            }
                        } else if ((key == 'F' || key == 'f') ||
                                   (game.mode != kModeHeadless && (key == 'B' || key == 'b'))) {
                            ++fuel;
                            money = spare;
                            if (kind == 2) ++counter;
                        } else if (key == 'P' || key == 'p') {
                            // P already settles the payment, so the question further down is
                            // skipped and the desk closes.
                            stop = done = true;
                        } else {
                            read = false;
                        }
                    }
                }
                render::front_buffer(game);
                if (!stop) {
                    shop_menu::clear_text_window(game);
                    if (money < price) {
                        if (payer == starport::kPartyAccount) {
                            shop_menu::print_wrapped(game, ds_text(game, kAccountEmpty), true,
                                                     kInfoColour);
                        } else {
                            shop_menu::print_wrapped(game, out_of_money_text(game, payer), true,
                                                     colour_of(payer));
                        }
                    } else {
                        // The account still holds the old sum, so the difference is the price of
                        // all units on this payer.
                        const std::uint32_t cost = starport::payer_money(game, payer) - money;
                        shop_menu::print_wrapped(
                            game,
                            bytes_of("The Varovovodi's tank is full at a cost of " +
                                     std::to_string(cost) + "$."),
                            true, kInfoColour);
                        // A full tank ends the desk after payment; running out of money leaves
                        // this unset and returns to the payer list.
                        done = true;
                    }
                    shop_menu::print_wrapped(game, ds_text(game, kPayPrompt), false, kPromptColour);
                    const Bytes data = key_words({fuel, money, payer, counter, kind});
                    // A refusal goes back to the payer list before anything is written, with fuel
                    // set to the stored value again.
                    if (confirm_payment(game, data) == kEsc) {
                        fuel = fuel_of(game);
                        continue;
                    }
                }
                // After Esc the money is left alone, and the fuel written back is the value just
                // read.
                if (payer != kRestart) starport::set_payer_money(game, payer, money);
                state::party_poke_byte(game, kFuelUnrefined, counter);
                state::party_poke_byte(game, kFuel, fuel);
                if (payer == kRestart) break;  // back to the page copy and the payer list
                if (done) {
                    shop_menu::clear_text_window(game);
                    return;
                }
            }
        }
    }
}

}  // namespace ks1::shipyard
