/*
 * Runs the weapons, armour and general stores. A buying list is built from the item table or from
 * price tables, shown through the shop menu, and the choice is turned into objects in the party's
 * memory, grenade counts or ammunition; selling walks a member's cells and prices what is there.
 * Money is carried as a local copy and written to the payer's or recipient's account after the
 * goods have changed hands. An item exists in two places, an object record and a cell holding its
 * number, and buying has to undo both when one part fails.
 */
#include "ks1/starport/stores.h"

#include <algorithm>
#include <optional>

#include "ks1/display/menu.h"
#include "ks1/display/pages.h"
#include "ks1/display/text.h"
#include "ks1/display/text_window.h"
#include "ks1/ground/items/cells.h"
#include "ks1/ground/state/delay_poll.h"
#include "ks1/ground/state/state_step.h"
#include "ks1/ground/walk/services.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"
#include "ks1/machine/memory_image.h"
#include "ks1/starport/format.h"
#include "ks1/starport/list_window.h"
#include "ks1/starport/shop_menu.h"
#include "ks1/starport/supplies.h"

namespace ks1::starport {

// Adds to the end of `text` and keeps what is there, so callers that want the string alone pass an
// empty one.
void append_far_text(const GroundGame& game, state::FarPtr ptr, std::uint32_t from,
                     std::uint32_t to, engine::Bytes& text) {
    const engine::Bytes read = state::read_c_string(game, ptr, from, to);
    text.insert(text.end(), read.begin(), read.end());
}

}  // namespace ks1::starport

namespace ks1::stores {

using engine::Bytes;
using shop_menu::ShopRequest;

namespace {

// Member records are 0x100 bytes apart. For member 2 the cells start at 0x102 + 0x200 + 0xCC =
// 0x3CE, two bytes for each cell.
constexpr std::uint16_t kMemberBase = 0x102;
constexpr std::uint16_t kMemberSize = 0x100;
constexpr std::uint16_t kCells = 0xCC;
constexpr std::uint16_t kGrenades = 0xC9;
// Object records are 5 bytes long, and the functions below use three of them: the item number, the
// quantity and the charge.
constexpr std::uint16_t kObjectBase = 0xA7D;
constexpr std::uint16_t kItemBytes = 46;
// Byte offsets inside one 46-byte record of the item table; the name stands at offset 0.
constexpr std::uint16_t kKind = 29, kPrice = 33, kQuantity = 39, kCharge = 40, kLawLimit = 43,
                        kTech = 44;
// The general store buys from the first 19 cells alone, while weapons and ammunition are looked
// for in all 23.
constexpr std::uint16_t kPackCells = 19, kAllCells = 23;
// Cells with this value or with 0 hold no object number, and each scan below skips both before it
// looks up a record.
constexpr std::uint16_t kBlocked = 0xFFFF;
// Stands in an object's item byte when the record is unused, so 255 cannot serve as an item
// number.
constexpr std::uint8_t kFree = 0xFF;
constexpr std::uint8_t kAccountColour = 6;
constexpr std::uint8_t kAmounts = shop_menu::kAmounts;

std::uint16_t member_at(std::int32_t m, std::uint16_t field) {
    return static_cast<std::uint16_t>(kMemberBase + kMemberSize * m + field);
}

// The receiver's colour and other messages addressed to a member: its number + 1 as a byte.
std::uint8_t message_colour(std::int32_t who) {
    return static_cast<std::uint8_t>(who + 1);
}

// Sets the line counter to the window's message line, prints the text there and holds the program
// for the given ticks, so the words can be read before the next screen.
void message(GroundGame& game, const Bytes& t, std::uint8_t colour, std::uint16_t ticks) {
    state::poke_ds_byte(game, shop_menu::kLineCounter,
                        state::peek_ds(game, shop_menu::kMessageLine, 2));
    shop_menu::print_wrapped(game, t, false, colour);
    state::wait_ticks(game, ticks);
}

Bytes joined(Bytes a, std::string_view b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The offsets are relative to the window, but the stored stops are absolute. They have to be set
// again after the window has moved.
void set_tabs(GroundGame& game, std::int16_t first, std::int16_t second) {
    const auto left = static_cast<std::int16_t>(state::peek_ds(game, shop_menu::kWindowLeft, 2));
    state::poke_ds_word(game, dseg::kTabStop1, static_cast<std::uint16_t>(left + first));
    state::poke_ds_word(game, dseg::kTabStop2, static_cast<std::uint16_t>(left + second));
}

// Builds the row text that the shop menu lists: "Knife" at 120 becomes "Knife^^120$".
Bytes priced_row(Bytes name, std::int64_t price) {
    name.push_back('^');
    name.push_back('^');
    const Bytes digits = decimal(price);
    name.insert(name.end(), digits.begin(), digits.end());
    name.push_back('$');
    return name;
}

// Parallel lists with one entry per menu row, so row r of the menu is index r - 1 in each. The
// grenade and ammunition shops leave `items` empty and find their goods in other ways.
struct Stock {
    std::vector<std::uint8_t> items;
    std::vector<std::int32_t> prices;
    std::vector<Bytes> texts;
};

// `last` is included. `stocked` decides by item number what is on sale, so numbers in `items` may
// have gaps and a menu row must be looked up there, not used as an item number.
template <typename Stocked>
Stock build_stock(const GroundGame& game, std::uint16_t last, std::int32_t factor,
                  Stocked stocked) {
    Stock s;
    for (std::uint16_t i = 0; i <= last; ++i) {
        // An empty name marks the end of the table, even before `last` is reached.
        if (item_field(game, i, 0, 1) == 0) break;
        if (!stocked(i)) continue;
        // Multiplied before the division, which drops the fraction: a price of 250 at factor 85
        // gives 21250 / 100 = 212.
        const auto price = static_cast<std::int32_t>(
            static_cast<std::int32_t>(item_field(game, i, kPrice, 4)) * factor / 100);
        s.items.push_back(static_cast<std::uint8_t>(i));
        s.prices.push_back(price);
        s.texts.push_back(priced_row(item_name(game, i), price));
    }
    return s;
}

// Limits of 0 suit the pick modes. A caller that uses kAmounts has to put its own limits in
// afterwards, or no row could be raised.
ShopRequest pick_request(const Bytes& title, const Stock& s, std::uint32_t money,
                         std::uint8_t mode) {
    ShopRequest r;
    r.title = title;
    r.texts = s.texts;
    r.prices = s.prices;
    r.amounts.assign(s.texts.size(), 0);
    r.limits.assign(s.texts.size(), 0);
    // An empty stock gives a page size of 0, which the shop menu refuses with result 0, the same
    // as Esc.
    r.visible = std::min<std::size_t>(s.texts.size(), 10);
    r.money = money;
    r.mode = mode;
    r.sign = 1;
    return r;
}

// The pick of one stock row until Esc; `take` puts the row's item with the receiver and says
// whether it did.
template <typename Take>
void purchase(GroundGame& game, const Stock& stock, Bytes& list_title, std::int32_t payer,
              std::int32_t receiver, std::uint32_t& money, std::string_view done,
              bool colour_each_pick, Take take) {
    // The menu writes its credits line in the text colour it finds, so setting the colour here
    // shows the money in the payer's colour.
    set_colour(game, payer_colour(payer));
    set_tabs(game, 100, 140);
    for (bool first = true;; first = false) {
        if (colour_each_pick && !first) {
            set_colour(game, payer_colour(payer));
            set_tabs(game, 100, 140);
        }
        // Built anew each round, so the menu starts from the money left after the last purchase.
        ShopRequest r = pick_request(list_title, stock, money, shop_menu::kPick);
        const std::uint16_t row = shop_menu::shop_menu(game, r);
        after_menu(game);
        if (row == 0) return;
        const std::int32_t price = stock.prices[row - 1];
        // The menu itself refuses rows that cost more than the money, except when there is no
        // money at all; that case ends up here.
        if (static_cast<std::int32_t>(money) < price) {
            message(game, text("Hey you can't afford that!"), message_colour(payer), 18);
            set_colour(game, kDefaultColour);
            continue;
        }
        // The item is handed over before any money is taken, so a receiver without room costs the
        // payer nothing.
        if (!take(stock.items[row - 1])) {
            message(game, text("There isn't enough room."), message_colour(receiver), 36);
            continue;
        }
        // Written to the account after each purchase, so leaving with Esc has nothing left to
        // settle. `money` is the caller's variable and follows along.
        money -= static_cast<std::uint32_t>(price);
        starport::set_payer_money(game, payer, money);
        // Changes the caller's title, which therefore lasts beyond this call until the caller sets
        // another.
        list_title = text(done);
    }
}

std::vector<Bytes> grenade_names(const GroundGame& game) {
    return far_text_list(game, kGrenadeNames, 0, 3);
}

void leave_store(GroundGame& game) {
    shop_menu::set_text_window(game, shop_menu::kStarportWindow);
    state::poke_ds_word(game, kStoreFlag, 1);
}

}  // namespace

// The percentage of the list price to be paid: a discount of 15 gives 85, and one above 100 gives
// 0 instead of a negative price.
std::int32_t buying_factor(std::int32_t discount) {
    const auto factor = static_cast<std::int16_t>(100 - discount);
    return std::max<std::int32_t>(factor, 0);
}

Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

Bytes decimal(std::int64_t value) {
    return text(std::to_string(value));
}

// The name is at the start of the member's record, so field 0 gives its place. The sum is cut to
// 16 bits: just the offset of the far pointer moves, not its segment.
Bytes member_name(const GroundGame& game, std::int32_t member) {
    Bytes out;
    state::FarPtr p = state::peek_far_ptr(game, kPartyPointer);
    p.offset = static_cast<std::uint16_t>(p.offset + member_at(member, 0));
    starport::append_far_text(game, p, 0, 0xFFFF, out);
    return out;
}

Bytes item_name(const GroundGame& game, std::uint16_t item) {
    Bytes out;
    state::FarPtr p = state::peek_far_ptr(game, dseg::kItemTable);
    p.offset = static_cast<std::uint16_t>(p.offset + kItemBytes * item);
    starport::append_far_text(game, p, 0, 0xFFFF, out);
    return out;
}

// `at` is a byte offset within the record and `width` the number of bytes to read; the result has
// no sign, so callers cast it where they need one.
std::uint32_t item_field(const GroundGame& game, std::uint16_t item, std::uint16_t at,
                         unsigned width) {
    return state::peek_far(game, state::peek_far_ptr(game, dseg::kItemTable),
                           static_cast<std::uint32_t>(kItemBytes * item + at), width);
}

// The party account is no member and has no number to make a colour from, so it gets a fixed one.
std::uint8_t payer_colour(std::int32_t payer) {
    return payer == starport::kPartyAccount ? kAccountColour : message_colour(payer);
}

// Both cells are written together so that code reading either one sees the same colour.
void set_colour(GroundGame& game, std::uint8_t colour) {
    state::poke_ds_byte(game, menu::kColour, colour);
    state::poke_ds_byte(game, menu::kTextColour, colour);
}

// In window mode 1 the shop menu can return with the back buffer selected, for instance after Esc,
// so this has to run before anything else is printed.
void after_menu(GroundGame& game) {
    render::front_buffer(game);
    state::poke_ds_byte(game, shop_menu::kLineCounter,
                        state::peek_ds(game, shop_menu::kMessageLine, 2));
}

// Gives the raw cell word. It is an object number only if it is neither 0 nor kBlocked, which the
// caller has to test.
std::uint16_t cell_object(const GroundGame& game, std::int32_t member, std::uint16_t cell) {
    return static_cast<std::uint16_t>(state::party_peek_word(
        game, member_at(member, static_cast<std::uint16_t>(kCells + 2 * cell))));
}

// Object 1 is at 0xA7D + 5 = 0xA82. Numbers start at 1, because 0 means an empty cell.
std::uint16_t object_at(std::uint16_t object) {
    return static_cast<std::uint16_t>(kObjectBase + 5 * object);
}

// Marks the record as unused and nothing more. A cell that still holds the number has to be
// cleared by the caller, or it would point at whatever item takes the record next.
void free_object(GroundGame& game, std::uint16_t object) {
    state::party_poke_byte(game, object_at(object), kFree);
}

// Reads a table of far pointers, 4 bytes each, and follows those from `first` up to but not
// including `last`.
std::vector<Bytes> far_text_list(const GroundGame& game, std::uint16_t table, std::uint16_t first,
                                 std::uint16_t last) {
    std::vector<Bytes> out;
    for (std::uint16_t k = first; k < last; ++k) {
        Bytes t;
        starport::append_far_text(
            game, state::peek_far_ptr(game, static_cast<std::uint16_t>(table + 4 * k)), 0, 0xFFFF,
            t);
        out.push_back(std::move(t));
    }
    return out;
}

// Takes the first unused of 256 records and returns its number, or 0 if there is none. The object
// is in no cell yet, so the caller has to stow it or free it again.
std::uint16_t new_object(GroundGame& game, std::uint8_t item, std::uint8_t mode) {
    for (std::uint16_t n = 1; n <= 256; ++n) {
        const std::uint16_t at = object_at(n);
        if (state::party_peek_byte(game, at) != kFree) continue;
        state::party_poke_byte(game, at, item);
        const auto q = static_cast<std::uint8_t>(item_field(game, item, kQuantity, 1));
        const auto charge = static_cast<std::uint8_t>(item_field(game, item, kCharge, 1));
        // Mode 0 starts with a quantity of 0, mode 1 keeps the low four bits of the table's byte,
        // and other modes take it whole. A table byte of 0x2C gives 0, 12 or 44.
        state::party_poke_byte(game, static_cast<std::uint16_t>(at + 1),
                               mode == 0   ? 0
                               : mode == 1 ? (q & 0x0F)
                                           : q);
        // In mode 2 the record keeps the charge byte left there by its former use.
        if (mode != 2) state::party_poke_byte(game, static_cast<std::uint16_t>(at + 2), charge);
        return n;
    }
    return 0;
}

// Armour comes as two objects, and the member gets both or neither. The result is 1 when both are
// stowed, 0 when no record was left for the second, and -1 for the other failures.
std::int32_t give_armour(GroundGame& game, std::int32_t member, std::uint8_t item) {
    const std::uint16_t armour = new_object(game, item, 1);
    if (armour == 0) return -1;
    std::uint8_t second = 0;
    // The second piece follows from the item number: below 35 it is 40, for 35 to 37 it is 41, for
    // 38 it is 42 and for 39 it is 43. Other numbers have no second piece and are turned down.
    if (item < 35)
        second = 40;
    else if (item < 38)
        second = 41;
    else if (item == 38)
        second = 42;
    else if (item == 39)
        second = 43;
    else {
        free_object(game, armour);
        return -1;
    }
    // Created before anything is stowed, so running out of records here means giving back one
    // record and no cell.
    const std::uint16_t piece = new_object(game, second, 1);
    if (piece == 0) {
        free_object(game, armour);
        return 0;
    }
    const auto m = static_cast<std::uint16_t>(member);
    // The cell is kept so that it can be cleared again if the second piece finds no room.
    const std::uint16_t cell = commands_items::stow_item(game, m, armour);
    if (cell != kBlocked) {
        if (commands_items::stow_item(game, m, piece) != kBlocked) return 1;
        commands_items::clear_item_slot(game, m, cell);
    }
    // Reached when either piece could not be stowed. By now no cell holds these numbers, so both
    // records can be given back.
    free_object(game, armour);
    free_object(game, piece);
    return -1;
}

// The nested loops follow the questions asked: Esc on an inner list goes back one question, and
// option 0 on the front menu leaves the store. The stock is built once on entry from the world's
// tech and law levels.
void weapons_store(GroundGame& game, std::uint8_t world_tech, std::uint8_t world_law) {
    state::poke_ds_word(game, kStoreFlag, 0);
    const std::int32_t factor = buying_factor(starport::store_discount(game));
    // A weapon is on sale while the world's law level is below the weapon's limit: with a limit of
    // 5 it is sold at level 4 but not at 5. Its tech level may equal the world's.
    const Stock stock = build_stock(game, 29, factor, [&](std::uint16_t i) {
        return item_field(game, i, kKind, 2) == 2 && item_field(game, i, kTech, 1) <= world_tech &&
               world_law < item_field(game, i, kLawLimit, 1);
    });
    shop_menu::set_text_window(game, kShopWindow);
    Bytes list_title = text("What can I interest you in?");
    for (;;) {
        shop_menu::clear_text_window(game);
        set_colour(game, kDefaultColour);
        const std::uint16_t option =
            shop_menu::menu(game, text("Welcome to the weapons store. How may I help you?"),
                            far_text_list(game, kBuyMenu, 0, 2));
        if (option == 0) {
            state::poke_ds_word(game, kStoreFlag, 1);
            return;
        }
        if (option == 2) {
            for (;;) {
                const std::int32_t seller =
                    ui::list_screen(game, text("Who will sell the items?"), 5, 0);
                if (seller == starport::kNobody) break;
                const std::int32_t collector =
                    ui::list_screen(game, text("Who will collect the money?"), 0, -1);
                // Without a collector the seller is asked for again; without a seller the front
                // menu returns.
                if (collector == starport::kNobody) continue;
                const std::uint32_t money = starport::payer_money(game, collector);
                // False means that the seller had no weapon to show. Leaving the list without
                // selling counts as true, so this message does not follow an Esc.
                if (!sell_weapons(game, world_tech, seller, collector, money, world_law))
                    message(game, joined(member_name(game, seller), " has nothing I want."),
                            message_colour(seller), 36);
                break;
            }
            continue;
        }
        Bytes menu_title = text("What are you looking for?");
        for (;;) {
            const std::uint16_t kind =
                shop_menu::menu(game, menu_title, far_text_list(game, kWeaponMenu, 0, 3));
            if (kind == 0) break;
            shop_menu::clear_text_window(game);
            std::int32_t receiver = starport::kNobody;
            std::int32_t payer = starport::kNobody;
            // Leaving the payer question asks for the receiver again. The loop ends with both
            // known or with no receiver, so testing the receiver is enough afterwards.
            for (;;) {
                receiver = ui::list_screen(game, text("Who will recieve the items?"), 5, -1);
                if (receiver == starport::kNobody) break;
                payer = ui::list_screen(game, text("Who will buy the items?"), 0, 0);
                if (payer != starport::kNobody) break;
            }
            if (receiver == starport::kNobody) continue;
            // Read afresh for each visit to a shop, since the grenade and ammunition shops work on
            // a copy and write the account themselves.
            std::uint32_t money = starport::payer_money(game, payer);
            if (kind == 3) {
                grenade_shop(game, payer, receiver, money);
            } else if (kind == 2) {
                // 0 means that nothing the receiver carries uses ammunition, -1 that the payer has
                // too little money for it, and 1 that the list was shown, whether or not anything
                // was bought.
                const std::int32_t result = ammo_shop(game, payer, receiver, money, world_law);
                after_menu(game);
                if (result == 0) {
                    Bytes name = member_name(game, receiver);
                    // Cut or padded on the left to exactly 12 characters, so "Anna" gets eight
                    // spaces in front.
                    if (name.size() > 12) name.resize(12);
                    name.insert(name.begin(), 12 - name.size(), ' ');
                    message(game, joined(name, " has nothing that needs ammo."),
                            message_colour(receiver), 36);
                } else if (result == -1) {
                    const Bytes name = payer == starport::kPartyAccount ? text("Party account")
                                                                        : member_name(game, payer);
                    message(game, joined(name, " cannot afford to pay for ammo."),
                            message_colour(payer), 36);
                }
                menu_title = text("Anything else?");
            } else {
                // A value other than 0 makes the menu record each pick, so after a purchase it
                // opens again on the same row. 1 starts at the top.
                state::poke_ds_byte(game, shop_menu::kRememberedRow, 1);
                purchase(game, stock, list_title, payer, receiver, money,
                         "Deal. What else would you like?", false, [&](std::uint8_t item) {
                             // Mode 0 leaves the quantity at 0; ammunition is sold separately and
                             // added to that same byte.
                             const std::uint16_t n = new_object(game, item, 0);
                             if (n == 0) return false;
                             if (commands_items::stow_item(
                                     game, static_cast<std::uint16_t>(receiver), n) != kBlocked)
                                 return true;
                             // Without this the record would stay taken with no cell pointing at
                             // it.
                             free_object(game, n);
                             return false;
                         });
                // Cleared again so that other lists neither open on this row nor overwrite it.
                state::poke_ds_byte(game, shop_menu::kRememberedRow, 0);
                menu_title = text("Pleasure doing business. Anything else?");
                // The title is declared outside the loops, so this greeting appears the next time
                // the weapon list is opened during this visit.
                list_title = text("Good to see you again.");
            }
        }
    }
}

void armour_shop(GroundGame& game, std::uint8_t world_tech) {
    state::poke_ds_word(game, kStoreFlag, 0);
    const std::int32_t factor = buying_factor(starport::store_discount(game));
    // Armour is chosen by kind and tech level alone; the law level plays no part here.
    const Stock stock = build_stock(game, 40, factor, [&](std::uint16_t i) {
        return item_field(game, i, kTech, 1) <= world_tech && item_field(game, i, kKind, 2) == 3;
    });
    shop_menu::set_text_window(game, kShopWindow);
    shop_menu::clear_text_window(game);
    set_colour(game, kDefaultColour);
    Bytes list_title = text("This is the armor I have.");
    for (;;) {
        shop_menu::clear_text_window(game);
        const std::int32_t receiver =
            ui::list_screen(game, text("Who is interested in getting armor?"), 5, 0);
        if (receiver == starport::kNobody) {
            set_colour(game, kDefaultColour);
            leave_store(game);
            return;
        }
        const std::int32_t payer = ui::list_screen(game, text("Who will buy the armor?"), 0, 0);
        // Starts over with the question of who wants armour, as no payer was named.
        if (payer == starport::kNobody) continue;
        std::uint32_t money = starport::payer_money(game, payer);
        state::poke_ds_byte(game, shop_menu::kRememberedRow, 1);
        // Anything but 1 from give_armour() counts as lack of room. The colour is set anew for
        // each pick, so the credits line keeps the payer's colour.
        purchase(game, stock, list_title, payer, receiver, money, "Done. Anything else?", true,
                 [&](std::uint8_t item) { return give_armour(game, receiver, item) == 1; });
        message(game, text("Stop back!"), kDefaultColour, 36);
        state::poke_ds_byte(game, shop_menu::kRememberedRow, 0);
        list_title = text("Good to see you again.");
    }
}

// Option 0 alone leaves the loop. Buying and selling both come back to the same menu, whose texts
// are read once on entry.
void general_store(GroundGame& game) {
    state::poke_ds_word(game, kStoreFlag, 0);
    shop_menu::set_text_window(game, kShopWindow);
    shop_menu::clear_text_window(game);
    const std::vector<Bytes> options = far_text_list(game, kGeneralMenu, 0, 2);
    for (;;) {
        const std::uint16_t option = shop_menu::menu(
            game, text("Welcome to the general store. What is your business?"), options);
        if (option == 0) break;
        if (option == 1)
            supplies::buy_supplies(game);
        else
            sell_items(game);
    }
    leave_store(game);
}

// The object number has to be read before the cell is cleared, since the cell is where the number
// is kept. Freeing the record then makes it available for a new object.
void sell_slot(GroundGame& game, std::int32_t member, std::uint16_t cell) {
    const std::uint16_t object = cell_object(game, member, cell);
    commands_items::clear_item_slot(game, static_cast<std::uint16_t>(member), cell);
    free_object(game, object);
}

// Asks for a recipient, then for sellers until one confirms a sale, and returns after that first
// sale. No seller leads back to the recipient question, and no recipient ends it.
void sell_items(GroundGame& game) {
    shop_menu::set_text_window(game, kShopWindow);
    shop_menu::clear_text_window(game);
    // The offer is a share of the list price: a discount of 15 gives 55 percent, and from 50 up it
    // stays at 90.
    const std::int32_t percent = std::min<std::int32_t>(starport::store_discount(game) + 40, 90);
    for (;;) {
        const std::int32_t recipient =
            ui::list_screen(game, text("Who will recieve the money?"), 0, -1);
        if (recipient == starport::kNobody) {
            shop_menu::clear_text_window(game);
            return;
        }
        for (;;) {
            const std::int32_t seller =
                ui::list_screen(game, text("Who will sell some items?"), 255, -1);
            if (seller == starport::kNobody) break;
            std::vector<std::uint8_t> ids;
            Stock rows;
            std::vector<std::uint8_t> counts;
            // Gathers equal items into one row. Three cells holding the same item number give a
            // single row with a count of 3, and that count becomes the most that can be sold.
            for (std::uint16_t c = 0; c < kPackCells; ++c) {
                const std::uint16_t n = cell_object(game, seller, c);
                if (n == 0 || n == kBlocked) continue;
                const auto id =
                    static_cast<std::uint8_t>(state::party_peek_byte(game, object_at(n)));
                const auto found = std::find(rows.items.begin(), rows.items.end(), id);
                if (found != rows.items.end()) {
                    ++counts[static_cast<std::size_t>(found - rows.items.begin())];
                    continue;
                }
                std::int32_t price =
                    static_cast<std::int32_t>(item_field(game, id, kPrice, 4)) * percent / 100;
                // Raises offers of 0 and 1 to 2. This also matters to the menu, which treats a
                // price of 0 as a heading that cannot be chosen.
                if (price < 3) price = 2;
                rows.items.push_back(id);
                rows.prices.push_back(price);
                rows.texts.push_back(priced_row(item_name(game, id), price));
                counts.push_back(1);
            }
            std::uint32_t money = starport::payer_money(game, recipient);
            set_tabs(game, 10, 125);
            if (rows.items.empty()) {
                shop_menu::clear_text_window(game);
                shop_menu::print_wrapped(game,
                                         joined(member_name(game, seller), " has nothing to sell."),
                                         false, message_colour(seller));
                menu::wait_key(game);
                continue;
            }
            ShopRequest r = pick_request(
                joined(member_name(game, seller), " has the following items to sell: "), rows,
                money, kAmounts);
            // The seller cannot offer more of an item than the cells hold.
            r.limits = counts;
            // Kind 97 gives the message for running out and makes the menu show a count without a
            // total.
            r.message_kind = 97;
            // Turns the money round: each unit added raises the credits shown, and each one
            // removed lowers them.
            r.sign = -1;
            const std::uint16_t confirmed = shop_menu::shop_menu(game, r);
            after_menu(game);
            // Nothing has been taken from the cells yet, so Esc just asks for a seller again.
            if (confirmed == 0) continue;
            for (std::size_t k = 0; k < rows.items.size(); ++k) {
                // A row stands for several cells, so they are searched again by item number until
                // as many have been emptied as were chosen.
                std::uint8_t left = r.amounts[k];
                for (std::uint16_t c = 0; c < kPackCells && left > 0; ++c) {
                    const std::uint16_t n = cell_object(game, seller, c);
                    if (n == 0 || n == kBlocked ||
                        state::party_peek_byte(game, object_at(n)) != rows.items[k])
                        continue;
                    commands_items::clear_item_slot(game, static_cast<std::uint16_t>(seller), c);
                    money += static_cast<std::uint32_t>(rows.prices[k]);
                    --left;
                }
            }
            // One write for the whole sale, after the last cell has been dealt with.
            starport::set_payer_money(game, recipient, money);
            shop_menu::clear_text_window(game);
            return;
        }
    }
}

// Sells one weapon for each pass and builds the list again from the cells, so a sold weapon is
// gone from the next one. The return value is false just when there was nothing to list from the
// start.
bool sell_weapons(GroundGame& game, std::uint8_t world_tech, std::int32_t seller,
                  std::int32_t recipient, std::uint32_t money, std::uint8_t world_law) {
    const std::int32_t base = starport::store_discount(game) + 70;
    set_tabs(game, 100, 140);
    Bytes title = text("Which weapons are you selling");
    bool sold = false;
    for (;;) {
        Stock rows;
        std::vector<std::uint16_t> cells;
        for (std::uint16_t c = 0; c < kAllCells; ++c) {
            const std::uint16_t n = cell_object(game, seller, c);
            if (n == 0 || n == kBlocked) continue;
            const auto id = static_cast<std::uint16_t>(state::party_peek_byte(game, object_at(n)));
            if (item_field(game, id, kKind, 2) != 2) continue;
            const auto q = static_cast<std::uint8_t>(
                state::party_peek_byte(game, static_cast<std::uint16_t>(object_at(n) + 1)));
            const auto t = static_cast<std::uint8_t>(item_field(game, id, kTech, 1));
            const auto l = static_cast<std::uint8_t>(item_field(game, id, kLawLimit, 1));
            // Raises the offer for weapons above the world's tech level; the test keeps the
            // unsigned difference from wrapping when the world is ahead.
            const std::uint8_t tech =
                t > world_tech ? static_cast<std::uint8_t>(t - world_tech) : 0;
            const std::uint8_t law = world_law > l ? static_cast<std::uint8_t>(world_law - l) : 0;
            // With quantity 20, discount 15, two tech levels above the world and one law level
            // over the limit, this is 10 + 85 + 20 + 10 = 125 percent, so a list price of 400
            // brings 500.
            const auto percent = static_cast<std::int16_t>(q / 2 + base + tech * 10 + law * 10);
            const std::int32_t price =
                static_cast<std::int32_t>(item_field(game, id, kPrice, 4)) * percent / 100;
            // Kept in step with the rows, because the same weapon may appear twice and the row has
            // to lead back to its own cell.
            cells.push_back(c);
            rows.items.push_back(static_cast<std::uint8_t>(id));
            rows.prices.push_back(price);
            rows.texts.push_back(priced_row(item_name(game, id), price));
        }
        if (cells.empty()) {
            starport::set_payer_money(game, recipient, money);
            // Also reached after the last weapon has been sold, when `sold` is true and the caller
            // does not complain.
            return sold;
        }
        set_colour(game, message_colour(seller));
        // The plain pick has no affordability test, which would make no sense where the money goes
        // up.
        ShopRequest r = pick_request(title, rows, money, shop_menu::kPickPlain);
        const std::uint16_t row = shop_menu::shop_menu(game, r);
        after_menu(game);
        if (row == 0) {
            starport::set_payer_money(game, recipient, money);
            return true;
        }
        sell_slot(game, seller, cells[row - 1]);
        money += static_cast<std::uint32_t>(rows.prices[row - 1]);
        sold = true;
        title = text("Deal. Anything else?");
    }
}

// Grenades are not objects but three counters in the member's record, so buying them needs neither
// a record nor a cell.
void grenade_shop(GroundGame& game, std::int32_t payer, std::int32_t receiver,
                  std::uint32_t money) {
    const std::int32_t factor = buying_factor(starport::store_discount(game));
    const std::vector<Bytes> names = grenade_names(game);
    Stock rows;
    std::vector<std::uint8_t> limits;
    for (std::uint16_t k = 0; k < 3; ++k) {
        const auto held = static_cast<std::uint8_t>(state::party_peek_byte(
            game, member_at(receiver, static_cast<std::uint16_t>(kGrenades + k))));
        // A member holds up to nine of each kind: with 4 in hand the menu allows 5 more.
        limits.push_back(static_cast<std::uint8_t>(9 - held));
        const std::uint32_t base =
            state::peek_ds(game, static_cast<std::uint16_t>(kGrenadePrices + 4 * k), 4);
        const auto price =
            static_cast<std::int32_t>(base * static_cast<std::uint32_t>(factor) / 100);
        rows.prices.push_back(price);
        rows.texts.push_back(priced_row(names[k], static_cast<std::uint32_t>(price)));
    }
    set_tabs(game, 70, 90);
    ShopRequest r = pick_request(text("I have have these:"), rows, money, kAmounts);
    r.limits = limits;
    r.visible = 3;
    r.message_kind = 98;
    const std::uint16_t confirmed = shop_menu::shop_menu(game, r);
    after_menu(game);
    if (confirmed == 0) return;
    for (std::uint16_t k = 0; k < 3; ++k) {
        const auto at = member_at(receiver, static_cast<std::uint16_t>(kGrenades + k));
        // The limit set above keeps each counter at nine or less when the member started within
        // that range.
        state::party_poke_byte(game, at, state::party_peek_byte(game, at) + r.amounts[k]);
        // The same prices as in the menu, which refuses a unit that would take the money below
        // zero, so the total stays within it.
        money -= r.amounts[k] * static_cast<std::uint32_t>(rows.prices[k]);
    }
    starport::set_payer_money(game, payer, money);
}

// Lists each fitting weapon by itself, even two of the same kind, because the quantity belongs to
// the object and not to the item.
std::int32_t ammo_shop(GroundGame& game, std::int32_t payer, std::int32_t receiver,
                       std::uint32_t money, std::uint8_t world_law) {
    const std::int32_t factor = buying_factor(starport::store_discount(game));
    bool found = false;
    Stock rows;
    std::vector<std::uint16_t> objects;
    std::vector<std::uint8_t> limits;
    for (std::uint16_t c = 0; c < kAllCells; ++c) {
        const std::uint16_t n = cell_object(game, receiver, c);
        if (n == 0 || n == kBlocked) continue;
        const auto id = static_cast<std::uint16_t>(state::party_peek_byte(game, object_at(n)));
        if (id > 253) continue;
        // A weapon takes ammunition here if bit 0x20 of its table quantity is set, and is served
        // only where the law level would let the weapon be sold.
        if (!(world_law < item_field(game, id, kLawLimit, 1) &&
              item_field(game, id, kKind, 2) == 2 &&
              (item_field(game, id, kQuantity, 1) & 0x20) != 0))
            continue;
        // Set before the price is looked at, which lets the result tell a lack of money from a
        // lack of weapons.
        found = true;
        const std::int32_t price =
            static_cast<std::int32_t>(
                state::peek_ds(game, static_cast<std::uint16_t>(kMagazinePrices + 2 * id), 2)) *
            factor / 100;
        if (!(static_cast<std::uint32_t>(price) < money)) continue;
        const auto q = static_cast<std::uint8_t>(
            state::party_peek_byte(game, static_cast<std::uint16_t>(object_at(n) + 1)));
        Bytes name = item_name(game, id);
        // The name is brought to exactly four characters so that the rows line up: "Gun" becomes "
        // Gun ammo", and longer names are cut.
        if (name.size() > 4) name.resize(4);
        name.insert(name.begin(), 4 - name.size(), ' ');
        objects.push_back(n);
        // The quantity may rise to 99, so a weapon holding 80 can take 19 more.
        limits.push_back(static_cast<std::uint8_t>(99 - q));
        rows.prices.push_back(price);
        rows.texts.push_back(priced_row(joined(name, " ammo"), price));
    }
    if (objects.empty()) return found ? -1 : 0;
    set_colour(game, message_colour(receiver));
    set_tabs(game, 70, 90);
    ShopRequest r = pick_request(text("What ammo would you like?"), rows, money, kAmounts);
    r.limits = limits;
    r.message_kind = 99;
    // Esc returns 1 as well, so the caller shows no message. The caller also runs after_menu(),
    // which is why it is not called here.
    if (shop_menu::shop_menu(game, r) == 0) return 1;
    for (std::size_t k = 0; k < objects.size(); ++k) {
        // The quantity is the byte after the item number, and objects[k] belongs to menu row k.
        const auto at = static_cast<std::uint16_t>(object_at(objects[k]) + 1);
        state::party_poke_byte(game, at, state::party_peek_byte(game, at) + r.amounts[k]);
        money -= r.amounts[k] * static_cast<std::uint32_t>(rows.prices[k]);
    }
    starport::set_payer_money(game, payer, money);
    return 1;
}

}  // namespace ks1::stores
