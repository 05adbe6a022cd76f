/*
 * Sells supplies for one party member or account to pay for and a member to carry, turning each
 * unit bought into its own object in the party block. Control runs through two nested prompts,
 * payer then receiver, and a menu of amounts whose result is read back from the request. Each unit
 * must claim a free object and then be stowed before it is charged. Money is worked on in a local
 * copy and written back once, after the last unit.
 */
#include "ks1/starport/supplies.h"

#include <algorithm>
#include <array>

#include "ks1/display/text_window.h"
#include "ks1/ground/items/cells.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"
#include "ks1/starport/format.h"
#include "ks1/starport/list_window.h"
#include "ks1/starport/screen.h"
#include "ks1/starport/shop_menu.h"
#include "ks1/starport/stores.h"

namespace ks1::supplies {

using engine::Bytes;

namespace {

constexpr std::uint16_t kPackCells = 19;
// Offset of the quantity byte within an item's table entry; it seeds the second byte of each new
// object.
constexpr std::uint16_t kItemQuantity = 39;
constexpr std::uint8_t kFree = 0xFF;

// Scans objects 1 to 256 for one whose first byte is the free mark. Because numbering starts at 1,
// 0 can mean that none is left.
std::uint16_t first_free_object(const GroundGame& game) {
    for (std::uint16_t n = 1; n <= 256; ++n)
        if (state::party_peek_byte(game, stores::object_at(n)) == kFree) return n;
    return 0;
}

// The units the receiver can still take: free pack cells and free objects, the fewer.
std::uint16_t room(const GroundGame& game, std::int32_t receiver) {
    // A cell holding object number 0 is empty. With 5 empty cells but only 3 free objects the
    // result is 3, since a unit needs one of each.
    std::uint16_t cells = 0;
    for (std::uint16_t c = 0; c < kPackCells; ++c)
        if (stores::cell_object(game, receiver, c) == 0) ++cells;
    std::uint16_t objects = 0;
    for (std::uint16_t n = 1; n <= 256; ++n)
        if (state::party_peek_byte(game, stores::object_at(n)) == kFree) ++objects;
    return std::min(cells, objects);
}

}  // namespace

// Cancelling the receiver list goes back to the payer list, and cancelling that one leaves the
// shop. A completed purchase also leaves, while a menu result of 0 asks for the receiver again.
void buy_supplies(GroundGame& game) {
    shop_menu::set_text_window(game, stores::kShopWindow);
    shop_menu::clear_text_window(game);
    // The factor is never negative, so the unsigned cast keeps its value.
    const auto percent =
        static_cast<std::uint32_t>(stores::buying_factor(starport::store_discount(game)));
    for (;;) {
        const std::int32_t payer =
            ui::list_screen(game, stores::text("Who will buy these supplies?"), 0, 0);
        if (payer == starport::kNobody) {
            shop_menu::clear_text_window(game);
            return;
        }
        for (;;) {
            const std::int32_t receiver =
                ui::list_screen(game, stores::text("Who will recieve the supplies?"), 5, -1);
            if (receiver == starport::kNobody) break;
            shop_menu::ShopRequest r;
            r.title = stores::text("Here are supplies you can buy:");
            for (std::uint16_t k = 0; k < kSupplyKinds; ++k) {
                const auto item = static_cast<std::uint16_t>(kFirstSupply + k);
                const std::uint32_t base = stores::item_field(game, item, 33, 4);
                // Multiplying before dividing keeps the precision, and the division drops the
                // fraction: a base of 50 at 85 percent gives 4250 / 100 = 42.
                const std::int32_t price = static_cast<std::int32_t>(base * percent) / 100;
                Bytes label = stores::item_name(game, item);
                const Bytes digits = stores::decimal(price);
                label.insert(label.end(), {'^', '^', '$'});
                label.insert(label.end(), digits.begin(), digits.end());
                r.texts.push_back(std::move(label));
                r.prices.push_back(price);
            }
            r.amounts.assign(kSupplyKinds, 0);
            r.limits.assign(kSupplyKinds, 98);
            r.visible = kSupplyKinds;
            std::uint32_t money = starport::payer_money(game, payer);
            r.money = money;
            const auto left =
                static_cast<std::int16_t>(state::peek_ds(game, shop_menu::kWindowLeft, 2));
            state::poke_ds_word(game, dseg::kTabStop1, static_cast<std::uint16_t>(left + 10));
            state::poke_ds_word(game, dseg::kTabStop2, static_cast<std::uint16_t>(left + 125));
            // Counted afresh for each receiver chosen, as packs differ.
            const std::uint16_t units = room(game, receiver);
            if (units == 0) {
                shop_menu::clear_text_window(game);
                Bytes t = stores::member_name(game, receiver);
                const Bytes tail = stores::text(" has no room to carry any more.");
                t.insert(t.end(), tail.begin(), tail.end());
                shop_menu::print_wrapped(game, t, false, static_cast<std::uint8_t>(receiver + 1));
                starport::shop_key(game);
                continue;
            }
            r.mode = shop_menu::kAmounts;
            // At most 19 cells can be free, so the sum is at most 20 and fits the byte.
            r.carry_limit = static_cast<std::uint8_t>(units + 1);
            r.message_kind = 98;
            r.sign = 1;
            if (shop_menu::shop_menu(game, r) == 0) continue;
            for (std::uint16_t k = 0; k < kSupplyKinds; ++k) {
                const auto item = static_cast<std::uint8_t>(kFirstSupply + k);
                for (std::uint8_t u = 0; u < r.amounts[k]; ++u) {
                    const std::uint16_t n = first_free_object(game);
                    if (n == 0) continue;
                    const std::uint16_t at = stores::object_at(n);
                    // Writing the item number over the free mark claims the object, so the next
                    // search passes it by.
                    state::party_poke_byte(game, at, item);
                    state::party_poke_byte(game, static_cast<std::uint16_t>(at + 1),
                                           stores::item_field(game, item, kItemQuantity, 1));
                    if (commands_items::stow_item(game, static_cast<std::uint16_t>(receiver), n) ==
                        0xFFFF) {
                        // Restoring the mark releases the object when it could not be stowed, and
                        // skipping the subtraction leaves that unit unpaid.
                        state::party_poke_byte(game, at, kFree);
                        continue;
                    }
                    money -= static_cast<std::uint32_t>(r.prices[k]);
                }
            }
            shop_menu::clear_text_window(game);
            starport::set_payer_money(game, payer, money);
            return;
        }
    }
}

}  // namespace ks1::supplies
