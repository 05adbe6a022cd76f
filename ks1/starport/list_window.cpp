/*
 * Adapts three kinds of list to the one shop menu. The list window spreads its rows over the
 * parallel vectors of a request, runs the menu and carries the chosen amounts back by index. The
 * payer screen builds a row for each payer it admits, runs that window in pick mode and turns the
 * picked number back into a payer code. The plain menu fills the request from texts alone.
 * Position is the only link between a row and its result, so the vectors must stay equally long
 * and in the same order.
 */
#include "ks1/starport/list_window.h"

#include <algorithm>
#include <optional>
#include <string>

#include "ks1/display/text.h"
#include "ks1/display/text_window.h"
#include "ks1/ground/prompts/lists.h"
#include "ks1/machine/memory_access.h"
#include "ks1/starport/format.h"
#include "ks1/starport/shop_menu.h"

namespace ks1::ui {

namespace {

constexpr std::uint8_t kDefaultColour = 6;
constexpr std::uint8_t kAccountColour = 6;
constexpr std::size_t kNameWidth = 13;
// Member m's 256-byte record starts at 0x102 + 256 * m, so the hits of member 1 are read at 0x202
// + 0x25 = 0x227.
constexpr std::uint16_t kMemberBase = 0x102;
constexpr std::uint16_t kHits = 0x25;
constexpr std::uint16_t kMembers = 5;

// The code travels with the row because skipped members shift the positions: with member 1 left
// out, the second row belongs to member 2.
struct Payer {
    std::int32_t code = 0;
    ListRow row;
};

Bytes member_name(const GroundGame& game, std::uint16_t m) {
    Bytes name;
    // Stops at the first NUL or after 13 bytes, so a name that fills the field needs no
    // terminator.
    for (std::uint16_t i = 0; i < kNameWidth; ++i) {
        const auto c = static_cast<std::uint8_t>(
            state::party_peek_byte(game, static_cast<std::uint16_t>(kMemberBase + 256 * m + i)));
        if (c == 0) break;
        name.push_back(c);
    }
    return name;
}

Bytes account_name(const GroundGame& game) {
    Bytes name;
    // The length bound ends the loop even if no NUL turns up; the 16-bit address wraps from 0xFFFF
    // to 0.
    for (std::uint16_t at = kAccountName; name.size() < 0xFFFF; ++at) {
        const auto c = static_cast<std::uint8_t>(state::peek_ds(game, at, 1));
        if (c == 0) break;
        name.push_back(c);
    }
    // Pads a short name with spaces to 13 characters; a longer one is kept whole.
    if (name.size() < kNameWidth) name.resize(kNameWidth, ' ');
    return name;
}

ListRow payer_row(const GroundGame& game, Bytes label, std::uint32_t money, std::uint8_t colour) {
    label.push_back(shop_menu::tab_char(game));
    for (const char c : std::to_string(money) + "$") label.push_back(static_cast<std::uint8_t>(c));
    // The price of 1 only keeps the row from being a heading, and the colour flag makes the given
    // colour count.
    return ListRow{std::move(label), 1, 1, colour, 0, 0, 1};
}

}  // namespace

std::uint16_t list_window(GroundGame& game, engine::ByteView title, std::vector<ListRow>& rows,
                          const ListOptions& options, std::uint8_t mode) {
    shop_menu::ShopRequest r;
    r.title.assign(title.begin(), title.end());
    std::vector<std::uint8_t> units;
    for (const ListRow& row : rows) {
        r.texts.push_back(row.label);
        r.prices.push_back(row.price);
        r.limits.push_back(row.limit);
        units.push_back(row.units);
    }
    r.amounts.assign(rows.size(), 0);
    r.units = std::move(units);
    // Colours are handed over only when some row asks for one; the rows without the flag then get
    // the default colour, so the vector still has one entry a row.
    if (std::any_of(rows.begin(), rows.end(),
                    [](const ListRow& row) { return row.colour_flag != 0; })) {
        std::vector<std::uint8_t> colours;
        for (const ListRow& row : rows)
            colours.push_back(row.colour_flag != 0 ? row.colour : kDefaultColour);
        r.colours = std::move(colours);
    }
    r.visible = options.visible;
    r.money = options.money;
    r.carry_limit = options.carry_limit;
    r.message_kind = options.message_kind;
    r.sign = options.sign;
    r.mode = mode;
    const std::uint16_t result = shop_menu::shop_menu(game, r);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].chosen = r.amounts[i];
    return result;
}

std::int32_t list_screen(GroundGame& game, engine::ByteView title, std::uint8_t list_mode,
                         std::int16_t minimum) {
    const std::int16_t left =
        static_cast<std::int16_t>(state::peek_ds(game, shop_menu::kWindowLeft, 2));
    shop_menu::set_text_span(game, static_cast<std::int16_t>(left + 18),
                             static_cast<std::int16_t>(left + 98));
    // Widened to the unsigned 32 bits of the money it is compared with.
    const std::optional<std::uint32_t> min =
        minimum == -1
            ? std::nullopt
            : std::optional<std::uint32_t>(static_cast<std::uint32_t>(std::int32_t{minimum}));
    const bool filtered = list_mode == 0 || list_mode == 255;
    std::vector<Payer> payers;
    for (std::uint16_t m = 0; m < kMembers; ++m) {
        // A member with no hits left, or an empty place in the party, cannot pay.
        if (state::party_peek_byte(game,
                                   static_cast<std::uint16_t>(kMemberBase + 256 * m + kHits)) == 0)
            continue;
        const std::uint32_t money = starport::payer_money(game, m);
        // A member must have more than the minimum, while the account below needs only to reach
        // it. With a minimum of 0 a penniless member is dropped but an empty account is still
        // listed.
        if (min && money <= *min && filtered) continue;
        payers.push_back(
            {m, payer_row(game, member_name(game, m), money, static_cast<std::uint8_t>(m + 1))});
    }
    const std::uint32_t account = starport::payer_money(game, starport::kPartyAccount);
    if (list_mode == 1 || (list_mode == 0 && account >= min.value_or(0)))
        payers.push_back({starport::kPartyAccount,
                          payer_row(game, account_name(game), account, kAccountColour)});
    std::vector<Bytes> labels;
    for (const Payer& p : payers) labels.push_back(p.row.label);
    lists::offer_selection(game, title, labels);
    if (payers.empty()) return starport::kNobody;
    std::vector<ListRow> rows;
    for (const Payer& p : payers) rows.push_back(p.row);
    const std::uint16_t picked =
        list_window(game, title, rows, {rows.size(), 0, 0, 0, 1}, shop_menu::kPick);
    // The menu counts from 1 and gives 0 when left, hence the range check before the subtraction.
    if (picked == 0 || picked > payers.size()) return starport::kNobody;
    const Payer& payer = payers[picked - 1u];
    if (payer.code == starport::kPartyAccount) {
        // An empty account can be listed, but picking it counts as nobody.
        if (list_mode != 0 || account == 0) return starport::kNobody;
        menu::set_text_colour(game, kAccountColour);
        return starport::kPartyAccount;
    }
    menu::set_text_colour(game, static_cast<std::uint8_t>(payer.code + 1));
    return payer.code;
}

}  // namespace ks1::ui

namespace ks1::shop_menu {

std::uint16_t menu(GroundGame& game, engine::ByteView title,
                   const std::vector<engine::Bytes>& texts) {
    ShopRequest r;
    r.title.assign(title.begin(), title.end());
    r.texts = texts;
    // Each text gets a price of 1 so that it can be picked and is not taken for a heading.
    r.prices.assign(texts.size(), 1);
    r.amounts.assign(texts.size(), 0);
    r.limits.assign(texts.size(), 0);
    r.visible = texts.size();
    r.mode = kPick;
    return shop_menu(game, r);
}

}  // namespace ks1::shop_menu
