/*
 * Checks the list that asks who pays and the general list window beneath it. A fixture writes up
 * to five members and the party account into game memory, scripted keys drive the list, and the
 * decisions recorded by the fake host show which rows were offered. Return values, leftover
 * events, colours and page text cover the rest.
 */
#include "ks1/starport/list_window.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <fmt/format.h>

#include "engine/present/textlog.h"
#include "ks1/starport/format.h"
#include "ks1/starport/shop_menu.h"
#include "tests/ks1/starport/starport_fixture.h"

namespace starport_list_window_test {

namespace {

using namespace starport_test;
namespace ui = ks1::ui;
namespace state = ks1::state;

struct Member {
    std::string name;
    std::uint8_t hits;
    std::uint32_t money;
};

// Puts a starport with the given members and account on a fake host that records its decisions.
// Slots beyond the given members get an empty name and no hits, so they count as dead and give no
// row.
struct Payers : Port {
    Payers(const std::vector<Member>& members, std::uint32_t account) {
        host().decisions = true;
        ks1::shop_menu::set_text_window(game, ks1::shop_menu::kStarportWindow);
        ks1::render::front_buffer(game);
        state::poke_ds_word(game, ks1::shop_menu::kNoBlink, 1);
        for (std::uint16_t m = 0; m < 5; ++m) {
            // The conditional yields a temporary copy, which the reference keeps alive until the
            // end of this pass.
            const Member& who = m < members.size() ? members[m] : Member{"", 0, 0};
            const auto at = static_cast<std::uint16_t>(0x102 + 256 * m);
            // Exactly 20 name bytes are written, padded with zeros. Cleopatra's 21 characters lose
            // the last one and leave no terminator inside the field; the list shows her first 13.
            for (std::uint16_t i = 0; i < 20; ++i)
                state::party_poke_byte(game, static_cast<std::uint16_t>(at + i),
                                       i < who.name.size() ? std::uint8_t(who.name[i]) : 0);
            state::party_poke_byte(game, static_cast<std::uint16_t>(at + 0x25), who.hits);
            ks1::starport::set_payer_money(game, m, who.money);
        }
        ks1::starport::set_payer_money(game, ks1::starport::kPartyAccount, account);
    }
    // The rows of the selection decisions raised.
    std::vector<std::vector<std::string>> selections() {
        std::vector<std::vector<std::string>> out;
        for (const engine::play::Decision& d : host().presented) {
            // Keeps just the payer selections; each is expected to carry a list, which is read
            // without a check.
            if (d.context.routine != "1199B") continue;
            std::vector<std::string> rows;
            for (const auto& row : d.list->rows) rows.push_back(row.label);
            out.push_back(rows);
        }
        return out;
    }
};

// Bob is dead yet richest, so money alone must not bring him in. Ann's 100 and Cleopatra's 101 sit
// on either side of a minimum of 100, which a member has to exceed.
const std::vector<Member> kParty = {
    {"Ann", 10, 100}, {"Bob", 0, 500}, {"Cleopatra Smith-Jones", 10, 101}, {"Dee", 10, 0}};

TEST(PayerList, ModesAndMinimumsChooseTheRows) {
    struct Case {
        const char* what;
        std::uint8_t mode;
        std::int16_t minimum;
        std::uint32_t account;
        std::vector<std::string> rows;
    };
    // A minimum of -1 means none. -32768 is widened with its sign to 4294934528 unsigned, so even
    // an account of 4000000000 falls short and no row is left.
    const Case cases[] = {
        {"mode 0 without a minimum",
         0,
         -1,
         0,
         {"Ann^100$", "Cleopatra Smi^101$", "Dee^0$", "Party        ^0$"}},
        {"mode 0: a member at the minimum is left out, the account at it is in",
         0,
         100,
         100,
         {"Cleopatra Smi^101$", "Party        ^100$"}},
        {"mode 0: the account below the minimum is left out", 0, 100, 99, {"Cleopatra Smi^101$"}},
        {"mode 1: everyone alive and the account",
         1,
         5000,
         0,
         {"Ann^100$", "Cleopatra Smi^101$", "Dee^0$", "Party        ^0$"}},
        {"mode 255: the minimum and no account", 255, 100, 900, {"Cleopatra Smi^101$"}},
        {"other modes: everyone alive, no account",
         5,
         100,
         900,
         {"Ann^100$", "Cleopatra Smi^101$", "Dee^0$"}},
        {"a minimum of 32768 or more is a huge one", 0, -32768, 4000000000u, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Payers p(kParty, c.account);
        p.input({Key{kEsc}});
        // An empty list asks for nothing and would leave the Esc in the queue, failing the check
        // at the end of the loop.
        if (c.rows.empty()) p.host().events.clear();
        EXPECT_EQ(ui::list_screen(p.game, engine::Bytes{'W', 'h', 'o'}, c.mode, c.minimum), -1);
        if (c.rows.empty()) {
            EXPECT_TRUE(p.selections().empty());
        } else {
            ASSERT_EQ(p.selections().size(), 1u);
            EXPECT_EQ(p.selections()[0], c.rows);
        }
        EXPECT_TRUE(p.host().events.empty());
    }
}

// Rows skip the dead, so a row's position is not the member's index: one step down from Ann lands
// on Cleopatra, member 2, whose colour is 2 + 1 = 3. Three steps reach the account, which gives -2
// in mode 0 but -1 when it is empty or the mode is 1.
TEST(PayerList, APickGivesThePayerAndLeavesItsColour) {
    struct Case {
        const char* what;
        std::uint8_t mode;
        std::uint32_t account;
        int downs;
        std::int32_t payer;
        std::uint8_t colour;
    };
    const Case cases[] = {
        {"a member", 0, 50, 1, 2, 3},
        {"the account in mode 0", 0, 50, 3, -2, 6},
        {"the account holding nothing", 0, 0, 3, -1, 0},
        {"the account in mode 1", 1, 50, 3, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Payers p(kParty, c.account);
        // Cleared first, so a colour found afterwards must come from the pick.
        state::poke_ds_byte(p.game, ks1::menu::kColour, 0);
        std::vector<InputEvent> keys(static_cast<std::size_t>(c.downs), Key{kDown});
        keys.push_back(Key{kEnter});
        p.input(keys);
        EXPECT_EQ(ui::list_screen(p.game, {}, c.mode, -1), c.payer);
        if (c.payer != -1) {
            EXPECT_EQ(p.ds(ks1::menu::kColour, 1), c.colour);
            EXPECT_EQ(p.ds(ks1::menu::kTextColour, 1), c.colour);
        }
    }
}

// Mode 255 leaves out the account as well, so no row remains and the call returns without needing
// a key.
TEST(PayerList, NobodyAliveShowsNothing) {
    Payers p({{"Ann", 0, 100}}, 0);
    EXPECT_EQ(ui::list_screen(p.game, {}, 255, -1), -1);
    EXPECT_TRUE(p.host().presented.empty());
}

TEST(ListWindow, CopiesTheAmountsBackAndColoursOnlyWhenAsked) {
    Payers p({}, 0);
    std::vector<ui::ListRow> rows = {{{'A'}, 10, 0, 0, 5, 0, 1}, {{'B'}, 20, 1, 3, 5, 0, 2}};
    // One plus on A, then two on B; Enter on B ends the list with 2.
    p.input({Key{'+'}, Key{kDown}, Key{'+'}, Key{'+'}, Key{kEnter}});
    EXPECT_EQ(ui::list_window(p.game, {}, rows, {5, 1000, 0, 0, 1}, ks1::shop_menu::kAmounts), 2);
    EXPECT_EQ(rows[0].chosen, 1);
    EXPECT_EQ(rows[1].chosen, 2);
    const engine::play::Decision* menu = nullptr;
    // Runs to the end without a break, so the last matching decision is the one examined.
    for (const auto& d : p.host().presented)
        if (d.context.routine == "11571") menu = &d;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->list->rows.size(), 2u);

    // Rows without an amount are drawn in their colours: the one that asks for one (3) in it,
    // the other in the default 6.
    Payers q({}, 0);
    q.input({Key{kEsc}});
    ui::list_window(q.game, {}, rows, {5, 1000, 0, 0, 1}, ks1::shop_menu::kAmounts);
    // A text that was not drawn reads as colour 0 here, so a missing row fails the checks.
    std::map<std::string, int> colours;
    for (const auto& run : engine::textlog::page_text(q.game.screen, q.shown_page()).shown)
        colours[std::string(run.text.begin(), run.text.end())] = run.colour;
    EXPECT_EQ(colours["A"], 6);
    EXPECT_EQ(colours["B"], 3);
}

}  // namespace

}  // namespace starport_list_window_test
