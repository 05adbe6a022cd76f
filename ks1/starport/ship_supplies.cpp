/*
 * Sells programs, computers, upgrades and missiles for the ship and writes each purchase straight
 * into the party block. Stock, prices and the trade-in value are worked out once on entry and kept
 * in a Visit until the function returns. Control then runs from payer to category to quantities;
 * leaving the category menu or completing a purchase leads back to the payer question. The list
 * window fills in the rows' chosen counts, which decide what is written and charged. A computer
 * adds a trade-in question before its list, because the old machine's value raises what may be
 * spent.
 */
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ks1/display/text.h"
#include "ks1/display/text_window.h"
#include "ks1/ground/prompts/lists.h"
#include "ks1/ground/prompts/raise.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/machine/memory_access.h"
#include "ks1/starport/format.h"
#include "ks1/starport/list_window.h"
#include "ks1/starport/screen.h"
#include "ks1/starport/shipyard.h"
#include "ks1/starport/shop_menu.h"
#include "ks1/starport/supplies.h"
#include "ks1/starport/word_targets.h"

namespace ks1::supplies {

namespace {

using engine::Bytes;

constexpr std::uint8_t kAssets = 32;
constexpr std::uint8_t kComputerAssets = 14;  // asset 14 + m is computer model m
constexpr std::uint8_t kLastModel = 17;
constexpr std::uint16_t kPrograms = 0x0AC;
constexpr std::uint16_t kShipModel = 0x0C0;
constexpr std::uint16_t kSupplySlots = 0x0DE;
constexpr std::uint8_t kSlots = 20;
constexpr std::uint8_t kTradeInCap = 95;
constexpr std::uint8_t kMessageColour = 6;
constexpr std::uint16_t kEnter = 13;
constexpr std::uint16_t kEsc = 27;

// Category c covers the assets from byte c of the bounds table up to, but not including, byte c +
// 1, so the numbering has to follow the order of that table.
enum Category : std::uint8_t { kProgram = 0, kComputer = 1, kUpgrade = 2, kMissile = 3 };
// Menu entries are numbered in another order than categories: entry 0 is missiles, category 3.
constexpr std::array<std::uint8_t, 4> kEntryCategory{kMissile, kProgram, kComputer, kUpgrade};
constexpr shop_menu::TextWindow kListWindow{5, 6, 309, 164, 21, 1};

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

void append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

std::uint8_t ds_byte(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::uint8_t>(state::peek_ds(game, at, 1));
}

std::uint8_t party_byte(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::uint8_t>(state::party_peek_byte(game, at));
}

void set_columns(GroundGame& game, std::uint16_t first, std::uint16_t second) {
    state::poke_ds_word(game, menu::kTabStop1, first);
    state::poke_ds_word(game, menu::kTabStop2, second);
}

// The lowest slot from `from` on that holds 0, else 20.
std::uint8_t first_free(const GroundGame& game, std::uint16_t field, std::uint8_t from) {
    for (std::uint8_t i = from; i < kSlots; ++i)
        if (party_byte(game, static_cast<std::uint16_t>(field + i)) == 0) return i;
    return kSlots;
}

Bytes asset_name(const GroundGame& game, unsigned asset) {
    // The model byte comes from the party block and may lie outside the table; such an asset gets
    // an empty name instead of a read past the last pointer.
    if (asset >= kAssets) return {};
    return shipyard::ds_text_far(game, static_cast<std::uint16_t>(kAssetNames + 4 * asset));
}

struct Visit {
    std::array<std::uint8_t, kAssets> stock{};
    std::array<std::int32_t, kAssets> price{};
    std::int32_t trade_in = 0;
    // Empty until a computer trade-in has been answered or a list limit has been set; the upgrade
    // list has no limit of its own and reuses this one.
    std::optional<std::uint8_t> max_quantity;
    std::uint8_t program_from = 0;
    std::uint8_t missile_from = 0;
};

// The trade-in percentage of the installed computer, each skill read counted as practice.
std::int32_t trade_in_percent(GroundGame& game) {
    // Each of the three lesser skills is divided on its own, so 2, 2 and 2 add nothing. Trader 3
    // with 4, 2 and 5 gives 80 + 3 + 1 + 0 + 1 = 85. A second call would count the practice twice.
    std::int32_t t = 80 + starport::use_leader_skill(game, starport::kTrader);
    for (const std::uint8_t s : {starport::kStreetwise, starport::kCarousing, starport::kLiaison})
        t += starport::use_leader_skill(game, s) / 3;
    // The cap comes before the damage, so skill beyond 95 cannot make up for it: 98 with 10 damage
    // yields 85, not 88.
    if (t >= kTradeInCap) t = kTradeInCap;
    t -= party_byte(game, shipyard::kShipDamage);
    return t > 0 ? t : 0;
}

Visit enter_visit(GroundGame& game) {
    Visit v;
    for (unsigned a = 0; a < kAssets; ++a)
        v.stock[a] = ds_byte(game, static_cast<std::uint16_t>(kAssetStock + a));
    if ((party_byte(game, shipyard::kShipFlags) & 0x08) != 0) v.stock[23] = 0;
    const std::int32_t p = 100 - starport::brokerage(game);
    for (unsigned a = 0; a < kAssets; ++a) {
        const std::uint32_t base =
            state::peek_ds(game, static_cast<std::uint16_t>(kAssetPrices + 4 * a), 4);
        // The product is formed in 32 bits and read as signed before dividing, so base times
        // percentage has to stay below 2^31. Base 5000 at a brokerage of 10 gives 450000 / 100 =
        // 4500; fractions are dropped.
        v.price[a] = static_cast<std::int32_t>(base * static_cast<std::uint32_t>(p)) / 100;
    }
    const std::int32_t t = trade_in_percent(game);
    const std::uint8_t model = party_byte(game, kShipModel);
    // A share of the discounted price, so the prices must be filled in first: at 75 percent, a
    // computer now priced 4500 brings 3375. The model test guards the lookup.
    v.trade_in = model > kLastModel ? 0 : t * v.price[kComputerAssets + model] / 100;
    for (std::uint16_t at = 0x6E10; at < 0x6E2A; ++at) state::poke_ds_byte(game, at, 0);
    return v;
}

// The trade-in question; true when it is accepted.
bool offer_trade_in(GroundGame& game, const Visit& v, const Bytes& payer_name) {
    shop_menu::clear_text_window(game);
    state::poke_ds_byte(game, shop_menu::kLineCounter, 0);
    const std::uint8_t model = party_byte(game, kShipModel);
    Bytes message = payer_name;
    append(message, bytes_of(" will recieve " + std::to_string(v.trade_in) +
                             " credits for the Varovovodi's old "));
    append(message, asset_name(game, kComputerAssets + model));
    append(message, bytes_of(" computer."));
    shop_menu::print_wrapped(game, message, false, kMessageColour);
    const bool plain = game.mode == kModeHeadless;
    if (plain) {
        const prompts::OptionEntry entries[] = {{"accept", "Accept trade-in", kEnter},
                                                {"back", "Cancel", kEsc}};
        lists::offer_option_list(game, "supplies.trade-in", entries, {});
    } else {
        const auto line =
            static_cast<std::uint8_t>(state::peek_ds(game, shop_menu::kLineCounter, 1) + 1u);
        const std::vector<lists::Rect> targets =
            shop_menu::print_text_pair(game, line, bytes_of("Accept"), bytes_of("Cancel"));
        state::capture_frame(game, "trade_in_choices");
        if (lists::decision_due(game)) {
            const prompts::OptionEntry entries[] = {{"accept", "Accept", 'A'},
                                                    {"back", "Cancel", 'C'}};
            engine::play::Decision d =
                lists::option_list_prompt("supplies.trade-in", entries, std::nullopt, targets);
            d.title = prompts::latin1_to_string(message);
            prompts::raise(game, std::move(d));
        }
    }
    // Other keys are dropped. The letters count only where Accept and Cancel were printed; in
    // headless mode just Enter and Esc answer.
    for (;;) {
        const std::uint16_t key = starport::shop_key(game);
        if (key == kEnter) return true;
        if (key == kEsc) return false;
        if (plain) continue;
        if (key == 'A' || key == 'a') return true;
        if (key == 'C' || key == 'c') return false;
    }
}

// Writes q units of `value` into the slots from `at` on, inside the 20 slots; the units written.
std::uint32_t fill_slots(GroundGame& game, std::uint16_t field, std::uint8_t& at, std::uint8_t q,
                         std::uint8_t value) {
    // `at` moves along with the writing and is handed back to the caller, so the next item
    // continues behind this one. With at = 18 and q = 5, slots 18 and 19 are written, 2 is
    // returned and at ends as 20.
    std::uint32_t written = 0;
    for (; written < q && at < kSlots; ++written, ++at)
        state::party_poke_byte(game, static_cast<std::uint16_t>(field + at), value);
    return written;
}

// The subtraction wraps in unsigned arithmetic, which lets a negative amount act as a credit: a
// computer of 1000 against a trade-in of 3000 charges -2000, and the payer gains 2000.
void charge(GroundGame& game, std::int32_t payer, std::int64_t amount) {
    starport::set_payer_money(game, payer,
                              static_cast<std::uint32_t>(starport::payer_money(game, payer) -
                                                         static_cast<std::uint64_t>(amount)));
}

void fit_upgrades(GroundGame& game, std::int32_t payer, std::vector<ui::ListRow>& rows) {
    // Rows 1 and 2 write the same low bits; when both are chosen, row 2 is kept and row 1 is
    // neither fitted nor charged.
    if (rows.size() > 2 && rows[1].chosen != 0 && rows[2].chosen != 0) rows[1].chosen = 0;
    for (std::size_t i = rows.size(); i-- > 0;) {
        if (rows[i].chosen == 0) continue;
        auto flags = party_byte(game, shipyard::kShipFlags);
        if (i <= 3) {
            // Rows 1 to 3 replace the low three bits by 0 to 2 and leave the rest: 0x19 with row 3
            // becomes 0x1A.
            flags = static_cast<std::uint8_t>((flags & 0xF8) | ((i - 1) & 0xFF));
        } else if (i == 4 || i == 5) {
            const std::uint8_t bit = i == 4 ? 0x08 : 0x10;
            if ((flags & bit) != 0) return;
            flags |= bit;
        }
        state::party_poke_byte(game, shipyard::kShipFlags, flags);
        charge(game, payer, rows[i].price);
    }
}

}  // namespace

std::optional<std::string> ship_supplies(GroundGame& game) {
    Visit v = enter_visit(game);
    for (;;) {  // the payer prompt
        const std::int32_t payer =
            ui::list_screen(game, shipyard::ds_text(game, kPayerPrompt), 0, 1);
        if (payer == starport::kNobody) {
            shop_menu::clear_text_window(game);
            return std::nullopt;
        }
        // Serves only as the limit for the list windows. The charge reads the account again, so
        // this copy goes stale after a purchase and has to be taken anew for the next one.
        std::uint32_t budget = starport::payer_money(game, payer);
        for (;;) {  // the category menu
            const std::uint8_t programs = first_free(game, kPrograms, v.program_from);
            const std::uint8_t missiles = first_free(game, kSupplySlots, v.missile_from);
            // Holds entry numbers rather than positions because a full slot field hides its entry.
            // With no missile slot left the menu is 1, 2, 3, and picking row 1 yields entry 1,
            // programs.
            std::vector<std::uint8_t> entries;
            if (missiles < kSlots) entries.push_back(0);
            if (programs < kSlots) entries.push_back(1);
            entries.push_back(2);
            entries.push_back(3);
            std::vector<ui::ListRow> menu;
            for (const std::uint8_t e : entries)
                menu.push_back(
                    ui::ListRow{shipyard::ds_text_far(
                                    game, static_cast<std::uint16_t>(kCategoryLabels + 4 * e)),
                                1, 0, 0, 0, 0, 1});
            set_columns(game, 200, 200);
            const std::uint16_t picked =
                ui::list_window(game, shipyard::ds_text(game, kCategoryTitle), menu,
                                {menu.size(), 0, 0, 0, 1}, shop_menu::kPick);
            if (picked == 0 || picked > entries.size()) break;
            const std::uint8_t category = kEntryCategory[entries[picked - 1u]];
            set_columns(game, 40, 150);
            const std::uint8_t lo =
                ds_byte(game, static_cast<std::uint16_t>(kCategoryBounds + category));
            const std::uint8_t hi =
                ds_byte(game, static_cast<std::uint16_t>(kCategoryBounds + 1 + category));
            if (hi > kAssets || lo >= hi) return "invalid supply category in asset table";
            std::vector<ui::ListRow> rows;
            for (unsigned a = lo; a < hi; ++a) {
                Bytes label = asset_name(game, a);
                if (v.price[a] != 0) append(label, bytes_of("^$" + std::to_string(v.price[a])));
                const std::uint8_t weight =
                    category == kProgram
                        ? ds_byte(game, static_cast<std::uint16_t>(kProgramWeights + (a - lo)))
                        : 1;
                rows.push_back(
                    ui::ListRow{std::move(label), v.price[a], 0, 0, v.stock[a], 0, weight});
            }
            const Bytes name = shipyard::payer_bytes(game, payer);
            if (category == kComputer) {
                const bool accepted = offer_trade_in(game, v, name);
                // Set even on a refusal, so a later choice of upgrades has a limit to work with.
                v.max_quantity = 2;
                if (!accepted) {
                    shop_menu::set_text_window(game, kListWindow);
                    starport::restore_starport_screen(game);
                    continue;
                }
                // Counts towards this list only; it is taken back below if nothing is bought, or
                // each further try would add it again.
                budget += static_cast<std::uint32_t>(v.trade_in);
            }
            shop_menu::set_text_window(game, kListWindow);
            std::uint8_t limit = 0;
            if (category == kMissile) {
                // One more than the slots from the first free one to the end: 15 leaves 5 slots
                // and gives 6. A full field is not offered, so the result is at least 2.
                limit = static_cast<std::uint8_t>(21 - missiles);
            } else if (category == kProgram) {
                limit = static_cast<std::uint8_t>(21 - programs);
            } else {
                if (!v.max_quantity)
                    return "first-entry upgrades depend on unmodeled SS:max_quantity";
                limit = *v.max_quantity;
            }
            v.max_quantity = limit;
            const std::uint16_t shopped = ui::list_window(
                game, name, rows, {rows.size(), budget, limit, category, 1}, shop_menu::kAmounts);
            starport::restore_starport_screen(game);
            bool bought = shopped != 0;
            if (bought) {
                bought = false;
                for (const ui::ListRow& r : rows) bought = bought || r.chosen != 0;
            }
            if (!bought) {
                if (category == kComputer) budget -= static_cast<std::uint32_t>(v.trade_in);
                continue;
            }
            if (category == kMissile || category == kProgram) {
                const std::uint16_t field = category == kMissile ? kSupplySlots : kPrograms;
                std::uint8_t at = category == kMissile ? missiles : programs;
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    if (rows[i].chosen == 0) continue;
                    // A missile row is stored as i + 1 because 0 marks a free slot; a program is
                    // stored as its row number.
                    const auto value = static_cast<std::uint8_t>(category == kMissile ? i + 1 : i);
                    const std::uint32_t units = fill_slots(game, field, at, rows[i].chosen, value);
                    // Only units that found a slot are paid for.
                    charge(game, payer, static_cast<std::int64_t>(units) * rows[i].price);
                }
                (category == kMissile ? v.missile_from : v.program_from) = at;
            } else if (category == kComputer) {
                for (std::size_t i = rows.size(); i-- > 0;) {
                    if (rows[i].chosen == 0) continue;
                    for (std::uint16_t s = 0; s < kSlots; ++s) {
                        const auto at = static_cast<std::uint16_t>(kPrograms + s);
                        // A new computer keeps just the low four bits of every program slot, so
                        // 0x13 becomes 0x03.
                        state::party_poke_byte(game, at, party_byte(game, at) & 0x0Fu);
                    }
                    state::party_poke_byte(game, kShipModel,
                                           static_cast<std::uint8_t>((i - 1) & 0xFF));
                    // Clears the same damage byte that lowered the trade-in value, since the
                    // damaged computer is gone.
                    state::party_poke_byte(game, shipyard::kShipDamage, 0);
                    charge(game, payer, std::int64_t{rows[i].price} - v.trade_in);
                }
            } else {
                fit_upgrades(game, payer, rows);
            }
            break;
        }
    }
}

}  // namespace ks1::supplies
