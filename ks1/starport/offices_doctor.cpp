/*
 * Runs the doctor's office: it lists the wounded members with the price of a full cure, asks once
 * who pays, and heals one picked patient a round. Each round rebuilds the list and reads the money
 * again, so a cured member drops out and the next price is checked against what is left. The payer
 * is kept from cure to cure until the patient list is left. The pause after a message goes through
 * a shared reply, which waits for a key or, with nobody at the keyboard, for a number of ticks.
 */
#include <algorithm>
#include <optional>
#include <vector>

#include "ks1/display/money.h"
#include "ks1/display/pages.h"
#include "ks1/display/paint.h"
#include "ks1/display/pointer.h"
#include "ks1/display/text_window.h"
#include "ks1/ground/render/panel.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/walk/services.h"
#include "ks1/machine/memory_access.h"
#include "ks1/starport/format.h"
#include "ks1/starport/list_window.h"
#include "ks1/starport/offices.h"
#include "ks1/starport/shop_menu.h"
#include "ks1/starport/stores.h"

namespace ks1::offices {

namespace {

using engine::Bytes;

constexpr std::uint16_t kDoctorVisiting = 0x7012;  // word: 0 while an office runs, 1 after it
constexpr std::uint16_t kHitsMax = 0x23, kHits = 0x25;
constexpr std::uint8_t kAccountColour = 6, kMemberColour = 10;
constexpr shop_menu::TextWindow kDoctorOfficeWindow{57, 0, 192, 141, 15, 2};

// The records are 256 bytes apart, so the hits of member 2 lie at 0x102 + 0x200 + 0x25 = 0x327.
std::uint16_t member_at(std::uint16_t m, std::uint16_t field) {
    return static_cast<std::uint16_t>(0x102 + 256 * m + field);
}

Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// A pause at a screen or a key wait through the office reply.
void reply(GroundGame& game, std::uint16_t ticks) {
    if (game.mode == kModeHeadless || game.continuation || game.recording)
        state::wait_ticks(game, ticks);
    else
        office_reply(game);
}

// Ties a picked row back to the member and the price, since healthy members have no row.
struct Patient {
    std::uint16_t member;
    std::int32_t cost;
};

}  // namespace

void office_reply(GroundGame& game) {
    // Unattended runs return before anything changes; otherwise they would stop at a key that
    // nobody presses.
    if (game.mode == kModeHeadless || game.continuation || game.recording) return;
    // The mode is left at 0 on return.
    game.mode = 0;
    render::end_draw_present(game, "office_reply");
    wait_for_key(game);
}

void doctor(GroundGame& game) {
    state::poke_ds_word(game, kDoctorVisiting, 0);
    // Above a discount of 100 a cure would pay the party: it is free instead.
    const std::int32_t rate = std::max(100 - starport::store_discount(game), 0) * 200;
    // The rate above is worked out once, outside the loop, because asking for the store discount
    // counts as practice of the leader's skills; inside, each round would count again.
    shop_menu::set_text_window(game, kDoctorOfficeWindow);
    std::optional<std::int32_t> payer;
    bool first = true;
    for (;;) {
        std::vector<Patient> patients;
        std::vector<ui::ListRow> rows;
        for (std::uint16_t m = 0; m < 5; ++m) {
            const auto hits = state::party_peek_byte(game, member_at(m, kHits));
            const auto most = state::party_peek_byte(game, member_at(m, kHitsMax));
            // No hits means a dead member or an empty place, which is beyond a cure; full hits
            // need none.
            if (hits == 0 || hits >= most) continue;
            // The rate is in hundredths for each missing hit. With a discount of 10 it is 90 * 200
            // = 18000, so 5 missing hits cost 5 * 18000 / 100 = 900.
            const auto cost = static_cast<std::int32_t>((most - hits) & 0xFF) * rate / 100;
            patients.push_back({m, cost});
            Bytes label = stores::member_name(game, m);
            label.push_back(shop_menu::tab_char(game));
            const std::string price = money::format_i32(game, cost);
            label.insert(label.end(), price.begin(), price.end());
            // A free cure is still a row to pick, not a heading.
            rows.push_back(ui::ListRow{std::move(label), std::max(cost, 1), 0, 0, 1, 0, 1});
        }
        if (patients.empty()) {
            // The refusal is shown only if nobody was wounded on arrival; after the last cure the
            // office closes without it.
            if (first) {
                shop_menu::clear_text_window(game);
                shop_menu::print_wrapped(
                    game, text("Please don't disturb us! We have patients to take care of!"), true,
                    kAccountColour);
                reply(game, 36);
            }
            state::poke_ds_word(game, kDoctorVisiting, 1);
            return;
        }
        first = false;
        if (!payer) {
            const std::int32_t who =
                ui::list_screen(game, text("Who will pay the doctor's bills?"), 0, 0);
            if (who == starport::kNobody) {
                shop_menu::clear_text_window(game);
                return;
            }
            payer = who;
        }
        const std::uint32_t money = starport::payer_money(game, *payer);
        const std::uint16_t k =
            ui::list_window(game, text("Who would like to check in?"), rows,
                            {std::min<std::size_t>(rows.size(), 10), money}, shop_menu::kPickPlain);
        // Leaving the patient list does not leave the office: it drops the payer, and the next
        // round asks for a new one, where nobody ends the visit.
        if (k == 0 || k > patients.size()) {
            payer.reset();
            continue;
        }
        const Patient& p = patients[k - 1u];
        const bool account = *payer == starport::kPartyAccount;
        // Hidden while the window and the gauge are drawn; both branches below reach the matching
        // show at the end of the round.
        cursor_hide(game);
        shop_menu::clear_text_window(game);
        // The cost is never negative, because the rate is held at 0 or more and only missing hits
        // are counted.
        if (money < static_cast<std::uint32_t>(p.cost)) {
            if (account)
                shop_menu::print_wrapped(game,
                                         text("I'm sure you people can scrape more than that!"),
                                         true, kAccountColour);
            else
                shop_menu::print_wrapped(game, text("We don't have a payment system!"), true,
                                         kMemberColour);
            reply(game, account ? 36 : 20);
        } else {
            starport::set_payer_money(game, *payer, money - static_cast<std::uint32_t>(p.cost));
            state::party_poke_byte(game, member_at(p.member, kHits),
                                   state::party_peek_byte(game, member_at(p.member, kHitsMax)));
            if (!account) shop_menu::clear_text_window(game);
            render::back_buffer(game);
            {
                // The inner block ends the painter's life before the front buffer is selected
                // again.
                paint::Painter painter = paint::begin(game, 0);
                render::draw_gauge(game, painter,
                                   static_cast<std::uint8_t>(std::min<std::uint16_t>(p.member, 4)));
            }
            if (account) render::show_top_strip(game);
            render::front_buffer(game);
            shop_menu::print_wrapped(game, text("You're cured."), true, kMemberColour);
            if (!account) render::show_top_strip(game);
            reply(game, 8);
        }
        cursor_show(game);
    }
}

}  // namespace ks1::offices
