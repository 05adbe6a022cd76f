/*
 * Plays whole visits to the starport bank from scripted keys and checks who holds the money
 * afterwards. Building a Bank writes the party, the account, the digit keys and the menu labels
 * into the game's memory. The keys must be queued before the service is called, because it takes
 * its input from the host while it runs. The balances are then read back from the game, and the
 * menus from the decisions the host recorded.
 */
#include "ks1/starport/bank.h"

#include <gtest/gtest.h>

#include <limits>

#include "ks1/ground/state/state_host.h"
#include "ks1/starport/format.h"
#include "ks1/starport/shop_menu.h"
#include "tests/ks1/starport/starport_fixture.h"

namespace starport_bank_test {

namespace {

using namespace starport_test;
namespace state = ks1::state;
namespace starport = ks1::starport;

// A member with 0 hits does not count as a payer, whatever money is set.
struct Member {
    std::string name;
    std::uint8_t hits;
    std::uint32_t money;
};

// Offset in the data segment where the label text is written; both label pointers lead there.
constexpr std::uint16_t kLabels = 0xF000;
// A marker for type(), which turns it into idle polls and does not send it as a key.
constexpr std::uint16_t kPause = 0xFFFF;

// The kit's starport with a party, an account and the two transaction labels.
struct Bank : Port {
    Bank(const std::vector<Member>& members, std::uint32_t account) {
        host().decisions = true;
        ks1::shop_menu::set_text_window(game, ks1::shop_menu::kStarportWindow);
        ks1::render::front_buffer(game);
        state::poke_ds_word(game, ks1::shop_menu::kNoBlink, 1);
        // All five records are written, so a slot beyond the given party has an empty name, no
        // hits and no money. The fallback Member is a temporary that lives as long as the
        // reference bound to it.
        for (std::uint16_t m = 0; m < 5; ++m) {
            const Member& who = m < members.size() ? members[m] : Member{"", 0, 0};
            // Records are 256 bytes apart, so member 2 starts at 0x302. The name fills 20 bytes
            // padded with zeros, and the hits follow at 0x25.
            const auto at = static_cast<std::uint16_t>(0x102 + 256 * m);
            for (std::uint16_t i = 0; i < 20; ++i)
                state::party_poke_byte(game, static_cast<std::uint16_t>(at + i),
                                       i < who.name.size() ? std::uint8_t(who.name[i]) : 0);
            state::party_poke_byte(game, static_cast<std::uint16_t>(at + 0x25), who.hits);
            starport::set_payer_money(game, m, who.money);
        }
        starport::set_payer_money(game, starport::kPartyAccount, account);
        // The digit row of the key translation table.
        const std::string digits = "1234567890";
        // The table is indexed by scan code, where "1" is 2 and "0" is 11.
        for (std::size_t i = 0; i < digits.size(); ++i)
            state::poke_ds_byte(game, static_cast<std::uint16_t>(state::kKeyChars + 2 + i),
                                static_cast<std::uint8_t>(digits[i]));
        // The length is given because the text holds zero bytes: 8 for "Deposit" with its end and
        // 9 for "Withdraw" with its end. The second label therefore starts at kLabels + 8.
        const std::string labels("Deposit\0Withdraw\0", 17);
        state::write_bytes(
            game, ks1::kDataSegment, kLabels,
            engine::ByteView(reinterpret_cast<const std::uint8_t*>(labels.data()), labels.size()));
        state::poke_far_ptr(game, ks1::services::kDepositLabel, {kLabels, ks1::kDataSegment});
        state::poke_far_ptr(game, ks1::services::kWithdrawalLabel,
                            {kLabels + 8, ks1::kDataSegment});
    }
    // Keys, each a poll apart, with a text typed as its characters; kPause lets a wait pass.
    void type(const std::vector<std::variant<std::uint16_t, std::string>>& keys) {
        std::vector<InputEvent> events;
        for (const auto& k : keys) {
            if (const auto* text = std::get_if<std::string>(&k))
                for (const char c : *text) events.push_back(Key{static_cast<std::uint16_t>(c)});
            else if (std::get<std::uint16_t>(k) == kPause)
                events.insert(events.end(), 64, engine::input::Idle{});
            else
                events.push_back(Key{std::get<std::uint16_t>(k)});
        }
        input(events);
    }
    std::uint32_t money(std::int32_t payer) const { return starport::payer_money(game, payer); }
    // The row labels of the transaction menus shown.
    std::vector<std::vector<std::string>> menus() const {
        std::vector<std::vector<std::string>> out;
        for (const engine::play::Decision& d :
             static_cast<const kit::FakeHost&>(*game.host).presented) {
            // The routine is tested first, so the list is touched only for decisions of this
            // routine, and the check for no rows protects rows[0] below.
            if (d.context.routine != "11571" || d.list->rows.empty()) continue;
            std::vector<std::string> rows;
            for (const auto& row : d.list->rows) rows.push_back(row.label);
            // Other lists can come from the same routine; the first label tells the transaction
            // menu apart.
            if (rows[0] == "Deposit" || rows[0] == "Withdraw") out.push_back(rows);
        }
        return out;
    }
};

constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

TEST(Bank, TransfersByKeys) {
    struct Case {
        const char* what;
        std::vector<Member> party;
        std::uint32_t account;
        std::vector<std::variant<std::uint16_t, std::string>> keys;
        std::uint32_t first_money;
        std::uint32_t account_after;
        std::vector<std::string> first_menu;
    };
    // In the first case Enter takes Deposit, Enter takes Ann, "40" and Enter move the amount and
    // Esc leaves: 100 becomes 60 and the account 40. A row appears only when its side has money,
    // so kDown is needed to reach Withdraw only where both are shown. For the full receiver, kMax
    // - 10 leaves room for 10 of the 100 asked, and 90 stay in the account.
    const Case cases[] = {
        {"a deposit with an empty account",
         {{"Ann", 10, 100}},
         0,
         {kEnter, kEnter, "40", kEnter, kEsc},
         60,
         40,
         {"Deposit"}},
        {"a withdrawal as the only row",
         {{"Ann", 10, 0}},
         500,
         {kEnter, kEnter, "500", kEnter, kEsc},
         500,
         0,
         {"Withdraw"}},
        {"a dearer amount asked again",
         {{"Ann", 10, 0}},
         50,
         {kEnter, kEnter, "60", kEnter, kPause, "50", kEnter, kEsc},
         50,
         0,
         {"Withdraw"}},
        {"an empty line moves nothing",
         {{"Ann", 10, 7}},
         9,
         {kDown, kEnter, kEnter, kEnter, kEsc},
         7,
         9,
         {"Deposit", "Withdraw"}},
        {"an eighth digit is ignored, a backspace drops one",
         {{"Ann", 10, 0}},
         99'999'999,
         {kEnter, kEnter, "123456", std::uint16_t{8}, "78", kEnter, kEsc},
         1'234'578,
         99'999'999 - 1'234'578,
         {"Withdraw"}},
        {"the receiver at 2^32 - 1 takes only what it can hold",
         {{"Ann", 10, kMax - 10}},
         100,
         {kDown, kEnter, kEnter, "100", kEnter, kEsc},
         kMax,
         90,
         {"Deposit", "Withdraw"}},
        {"Esc at the member list goes back to the menu",
         {{"Ann", 10, 5}},
         0,
         {kEnter, kEsc, kEsc},
         5,
         0,
         {"Deposit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new game for each case, so no balance or unread key carries over.
        Bank b(c.party, c.account);
        b.type(c.keys);
        ks1::services::bank(b.game);
        EXPECT_EQ(b.money(0), c.first_money);
        EXPECT_EQ(b.money(starport::kPartyAccount), c.account_after);
        const auto menus = b.menus();
        // front() on an empty vector is undefined, so the test stops here if no menu was shown.
        ASSERT_FALSE(menus.empty());
        EXPECT_EQ(menus.front(), c.first_menu);
        // Keys left over would mean that the visit ended earlier than the script expects.
        EXPECT_TRUE(b.host().events.empty());
    }
}

TEST(Bank, NoFundsLeavesAtOnce) {
    // Ann has money but no hits, Bob has hits but no money, and the account is empty. Neither
    // transaction is possible, so the call returns without a menu and no keys are queued.
    Bank b({{"Ann", 0, 300}, {"Bob", 10, 0}}, 0);
    ks1::services::bank(b.game);
    EXPECT_TRUE(b.menus().empty());
    EXPECT_EQ(b.money(0), 300u);
}

TEST(Bank, EscAfterTheBalanceErrorChangesNothing) {
    Bank b({{"Ann", 10, 0}}, 5);
    // Asks for 6 with only 5 in the account; the pause lets the error pass, then the Escs back out
    // until the bank is left.
    b.type({kEnter, kEnter, "6", kEnter, kPause, kEsc, kEsc, kEsc});
    ks1::services::bank(b.game);
    EXPECT_EQ(b.money(0), 0u);
    EXPECT_EQ(b.money(starport::kPartyAccount), 5u);
}

}  // namespace

}  // namespace starport_bank_test
