/*
 * Trades goods between the ship's hold and the starport, with prices built from the good's base
 * price, the leader's brokerage and this port's trade record. Both directions first ask whose
 * money is used, list the goods in a window, and only on a confirmed choice write the hold and the
 * money back. A cancelled list returns to the question of the payer, and naming nobody there ends
 * the trade. Buying appends behind the occupied slots, so it depends on the hold being packed from
 * slot 0, which selling restores and keeps.
 */
#include "ks1/starport/cargo.h"

#include <algorithm>
#include <array>
#include <vector>

#include "ks1/display/money.h"
#include "ks1/display/text_window.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"
#include "ks1/starport/format.h"
#include "ks1/starport/list_window.h"
#include "ks1/starport/screen.h"
#include "ks1/starport/stores.h"

namespace ks1::cargo {

using engine::Bytes;

namespace {

constexpr shop_menu::TextWindow kTradeWindow{5, 6, 309, 164, 21, 1};
// Offsets within the 10-byte trade record; bytes 0 to 5 hold the demand of the six groups of five
// goods.
constexpr std::uint16_t kPrized = 7, kExcluded = 8, kGroups = 9, kPremium = 6;

using Hold = std::array<std::uint8_t, kHoldSlots>;

Hold read_hold(const GroundGame& game) {
    Hold h{};
    for (std::uint16_t s = 0; s < kHoldSlots; ++s)
        h[s] = static_cast<std::uint8_t>(
            state::party_peek_byte(game, static_cast<std::uint16_t>(kHold + s)));
    return h;
}

// Writes the slots that differ from the hold in the block.
void write_hold(GroundGame& game, const Hold& h) {
    const Hold was = read_hold(game);
    for (std::uint16_t s = 0; s < kHoldSlots; ++s)
        if (h[s] != was[s])
            state::party_poke_byte(game, static_cast<std::uint16_t>(kHold + s), h[s]);
}

std::uint16_t used_slots(const Hold& h) {
    return static_cast<std::uint16_t>(
        std::count_if(h.begin(), h.end(), [](std::uint8_t v) { return v != 0; }));
}

// Byte `at` of this starport's trade record.
std::uint8_t trade(const GroundGame& game, std::uint16_t at) {
    // Records lie 10 bytes apart, so byte 7 for port 3 is read at 0x1BBB + 30 + 7.
    const auto port = static_cast<std::uint16_t>(state::peek_ds(game, starport::kStarportIndex, 2));
    return static_cast<std::uint8_t>(
        state::peek_ds(game, static_cast<std::uint16_t>(kTradeRecords + 10 * port + at), 1));
}

// Five neighbouring goods share one demand byte, so goods 10 to 14 read byte 2. The byte is
// signed: 0xFE means -2 and lowers a price.
std::int32_t demand(const GroundGame& game, std::uint16_t g) {
    return static_cast<std::int8_t>(trade(game, static_cast<std::uint16_t>(g / 5)));
}

std::int32_t base_price(const GroundGame& game, std::uint16_t g) {
    return static_cast<std::int16_t>(
        state::peek_ds(game, static_cast<std::uint16_t>(kBasePrices + 2 * g), 2));
}

Bytes ds_text(const GroundGame& game, std::uint16_t at) {
    return state::read_c_string(game, state::FarPtr{at, kDataSegment}, 0, 0xFFFF);
}

// Builds '^', name, gap, '^', price. The gap is empty when buying and ten spaces when selling.
Bytes good_row(const GroundGame& game, std::uint16_t g, std::string_view gap, std::int32_t price) {
    Bytes label{'^'};
    starport::append_far_text(
        game, state::peek_far_ptr(game, static_cast<std::uint16_t>(kGoodNames + 4 * g)), 0, 0xFFFF,
        label);
    label.insert(label.end(), gap.begin(), gap.end());
    label.push_back('^');
    const std::string money = money::format_u32(game, static_cast<std::uint32_t>(price));
    label.insert(label.end(), money.begin(), money.end());
    return label;
}

void trade_window(GroundGame& game) {
    state::poke_ds_word(game, dseg::kTabStop1, 50);
    state::poke_ds_word(game, dseg::kTabStop2, 170);
    shop_menu::set_text_window(game, kTradeWindow);
}

}  // namespace

void buy_cargo(GroundGame& game) {
    const Hold hold = read_hold(game);
    const std::uint16_t used = used_slots(hold);
    // This also raises the leader's practice counters, so it runs once per visit rather than once
    // per good, and does so even when the hold turns out to be full.
    const std::int32_t b = starport::brokerage(game);
    if (used == kHoldSlots) {
        ui::print_ds_text(game, kHoldFull, true);
        return;
    }
    // Brokerage lowers the share of the base price that is paid, but not below 90 percent: 4 gives
    // 96, while 15 would give 85 and is held at 90.
    const std::int32_t factor = std::max<std::uint8_t>(90, static_cast<std::uint8_t>(100 - b));
    shop_menu::clear_text_window(game);
    for (;;) {
        const std::int32_t payer = ui::list_screen(game, ds_text(game, kWhoPays), 0, 1);
        if (payer == starport::kNobody) {
            shop_menu::clear_text_window(game);
            return;
        }
        const std::uint32_t money = starport::payer_money(game, payer);
        const std::uint8_t prized = trade(game, kPrized);
        std::vector<ui::ListRow> rows;
        std::vector<std::uint16_t> goods;
        for (std::uint16_t g = 0; g < kGoods; ++g) {
            // The prized good is on offer whatever the other bytes say. Any other good needs its
            // group's bit, bit 2 for good 12, and must not be the excluded one.
            const bool offered = g == prized || (((trade(game, kGroups) >> (g / 5)) & 1) != 0 &&
                                                 g != trade(game, kExcluded));
            if (!offered) continue;
            // With base 1000, factor 95 and demand -2 this is 950 - 100 = 850. Demand and premium
            // are added after the discount, in steps of 50, so brokerage does not scale them.
            std::int32_t price = base_price(game, g) * factor / 100 + demand(game, g) * 50;
            if (g == prized) price += static_cast<std::int8_t>(trade(game, kPremium)) * 50;
            // Keeps the price at 100 or more, since a strongly negative demand could push it to
            // zero or below.
            if (price < 101) price = 100;
            rows.push_back(ui::ListRow{good_row(game, g, "", price), price, 0, 0, 255, 0, 1});
            goods.push_back(g);
        }
        trade_window(game);
        // The third option is one more than the number of free slots: with 18 lots aboard it is 3.
        const ui::ListOptions options{15, money, static_cast<std::uint8_t>(21 - used), 5, 1};
        const std::uint16_t confirmed =
            ui::list_window(game, ds_text(game, kGoodsTitle), rows, options, 0);
        // Done before the result is examined, so the screen also comes back when the list was
        // cancelled.
        starport::restore_starport_screen(game);
        if (confirmed == 0) continue;
        Hold out = hold;
        // The count of occupied slots serves as the first free index, which holds only while the
        // lots are packed without gaps.
        std::uint16_t at = used;
        std::uint32_t left = money;
        for (std::size_t k = 0; k < rows.size(); ++k)
            for (std::uint8_t u = 0; u < rows[k].chosen && at < kHoldSlots; ++u) {
                // Stores good + 1 because 0 marks an empty slot; sell_cargo subtracts the 1 again.
                out[at++] = static_cast<std::uint8_t>(goods[k] + 1);
                left -= static_cast<std::uint32_t>(rows[k].price);
            }
        write_hold(game, out);
        starport::set_payer_money(game, payer, left);
        shop_menu::clear_text_window(game);
        return;
    }
}

void sell_cargo(GroundGame& game) {
    Hold hold{};
    std::uint16_t used = 0;
    // Moves the lots to the front and writes them back at once, so the hold is packed even if the
    // player then sells nothing.
    for (std::uint8_t v : read_hold(game))
        if (v != 0) hold[used++] = v;
    write_hold(game, hold);
    const std::int32_t b = starport::brokerage(game);
    // The share of the base price received starts at 80 percent and stops at 90: brokerage 4 gives
    // 84, and 10 already reaches the cap. Buying never goes below 90, so brokerage alone cannot
    // turn a profit on the base price.
    const std::int32_t percent = std::min<std::uint8_t>(static_cast<std::uint8_t>(b + 80), 90);
    shop_menu::clear_text_window(game);
    if (used == 0) {
        ui::print_ds_text(game, kHoldEmpty, true);
        return;
    }
    const auto port_class =
        static_cast<std::uint8_t>(state::peek_ds(game, starport::kStarportClass, 1));
    const auto multiplier = static_cast<std::int32_t>(
        state::peek_ds(game, static_cast<std::uint16_t>(kSaleMultipliers + port_class), 1));
    for (;;) {
        const std::int32_t recipient = ui::list_screen(game, ds_text(game, kWhoReceives), 0, -1);
        if (recipient == starport::kNobody) {
            shop_menu::clear_text_window(game);
            return;
        }
        std::uint32_t money = starport::payer_money(game, recipient);
        std::vector<ui::ListRow> rows;
        std::vector<std::uint16_t> goods;
        for (std::uint16_t s = 0; s < used; ++s) {
            const auto g = static_cast<std::uint16_t>(hold[s] - 1);
            const auto found = std::find(goods.begin(), goods.end(), g);
            // Lots of the same good share one row, and each further lot raises that row's limit,
            // so no more can be sold than is aboard.
            if (found != goods.end()) {
                ++rows[static_cast<std::size_t>(found - goods.begin())].limit;
                continue;
            }
            const std::int32_t p0 = base_price(game, g) * percent / 100;
            const std::int32_t d = demand(game, g);
            std::int32_t price = 0;
            // The port class multiplier scales the whole price of an ordinary good but only the
            // demand part of the prized one. With p0 850, demand 2 and multiplier 110, an ordinary
            // good brings (100 + 850) * 110 / 100 = 1045; the prized one with premium 3 brings 850
            // + 110 + 150 = 1110.
            if (g == trade(game, kPrized))
                price = p0 + static_cast<std::int16_t>(d * multiplier * 50) / 100 +
                        static_cast<std::int8_t>(trade(game, kPremium)) * 50;
            else
                price = ((d * 50 + p0) * multiplier) / 100;
            if (price < 51) price = 50;
            rows.push_back(
                ui::ListRow{good_row(game, g, "          ", price), price, 0, 0, 1, 0, 1});
            goods.push_back(g);
        }
        trade_window(game);
        const ui::ListOptions options{std::min<std::size_t>(rows.size(), 15), money,
                                      static_cast<std::uint8_t>(used + 1), 5, -1};
        const std::uint16_t confirmed =
            ui::list_window(game, ds_text(game, kGoodsTitle), rows, options, 0);
        starport::restore_starport_screen(game);
        if (confirmed == 0) continue;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            std::uint8_t left = rows[k].chosen;
            // The index stays put after a removal, because the shift brings the next lot into the
            // same slot. Selling both 5s from 3, 5, 5 removes slot 1 twice; stepping on after the
            // first would miss the second.
            for (std::uint16_t s = 0; s < kHoldSlots && left > 0;) {
                if (hold[s] != goods[k] + 1) {
                    ++s;
                    continue;
                }
                std::copy(hold.begin() + s + 1, hold.end(), hold.begin() + s);
                // The shift leaves the last lot's old value in the final slot, and without this
                // clearing a full hold would keep it twice.
                hold[kHoldSlots - 1] = 0;
                money += static_cast<std::uint32_t>(rows[k].price);
                --left;
            }
        }
        write_hold(game, hold);
        starport::set_payer_money(game, recipient, money);
        shop_menu::clear_text_window(game);
        return;
    }
}

}  // namespace ks1::cargo
