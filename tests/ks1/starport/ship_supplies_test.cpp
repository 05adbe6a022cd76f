/*
 * Drives the starport's ship-supplies visit with scripted answers and checks the party bytes, the
 * money and the lists that result. Shop pokes a small complete world into the game's memory, and
 * tests that need something else change single bytes before the visit runs. Scripts are joined
 * from short key vectors and must be used up exactly, since visit() fails on leftover events.
 * Afterwards lists() rebuilds what the player was shown from the decisions kept by the host.
 * Expected sums use price(), which also fills the price table, so both sides follow one formula.
 */
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "engine/play/answerer.h"
#include "ks1/starport/format.h"
#include "ks1/starport/shipyard.h"
#include "ks1/starport/shop_menu.h"
#include "ks1/starport/supplies.h"
#include "tests/kit/play_stage.h"
#include "tests/ks1/starport/starport_fixture.h"

namespace starport_ship_supplies_test {

namespace {

using namespace starport_test;
namespace state = ks1::state;
namespace starport = ks1::starport;
namespace supplies = ks1::supplies;

// Texts lie in separate areas from here on: asset names at 0xF000 + 8 a, so 32 of them end at
// 0xF100, and the category labels from 0xF200. The space at 0xF100 is free for the extra name that
// one test adds.
constexpr std::uint16_t kNames = 0xF000;
constexpr std::uint16_t kLeaderRecord = 0x102;
// The twenty program slots fill 0x0AC to 0x0BF, so the byte right after the last one is the ship
// model at 0x0C0. A write one slot too far would change the model, and that is how the slot test
// would notice it.
constexpr std::uint16_t kPrograms = 0x0AC;
constexpr std::uint16_t kShipModel = 0x0C0;
constexpr std::uint16_t kMissiles = 0x0DE;
constexpr std::uint16_t kPlus = 0x2B;
// Programs are assets 0..12, computers 13..19 (row p is model p - 1), upgrades 20..25 and
// missiles 26..29; asset a costs 100 (a + 1).
constexpr std::array<std::uint8_t, 5> kBounds{0, 13, 20, 26, 30};

// The appended NUL counts in size(), so it is written along with the text. The view points into
// with_nul, which has to live until write_bytes() returns.
void write_text(ks1::GroundGame& game, std::uint16_t at, std::string_view text) {
    const std::string with_nul = std::string(text) + '\0';
    state::write_bytes(
        game, ks1::kDataSegment, at,
        engine::ByteView(reinterpret_cast<const std::uint8_t*>(with_nul.data()), with_nul.size()));
}

std::uint32_t price(unsigned asset) {
    return 100 * (asset + 1);
}

// The kit's starport with member 0 ("Ann", the leader, no skills), the asset table, empty ship
// slots and model 2 undamaged.
struct Shop : Port {
    explicit Shop(std::uint32_t money) {
        host().decisions = true;
        ks1::shop_menu::set_text_window(game, ks1::shop_menu::kStarportWindow);
        ks1::render::front_buffer(game);
        // With this word set a picked row does not blink, so picks spend no clock time on it.
        state::poke_ds_word(game, ks1::shop_menu::kNoBlink, 1);
        state::poke_ds_byte(game, starport::kLeader, 0);
        // Record m starts at 0x102 + 256 m. Only member 0 gets a name, a nonzero byte at 0x25 and
        // money; the same bytes are cleared for the other four, so nothing from the kit's state
        // remains in them.
        for (std::uint16_t m = 0; m < 5; ++m) {
            const auto at = static_cast<std::uint16_t>(0x102 + 256 * m);
            for (std::uint16_t i = 0; i < 4; ++i)
                state::party_poke_byte(game, static_cast<std::uint16_t>(at + i),
                                       m == 0 ? std::uint8_t("Ann"[i]) : 0);
            state::party_poke_byte(game, static_cast<std::uint16_t>(at + 0x25), m == 0 ? 10 : 0);
            // Clears 160 bytes: skill levels from 0x29 and, 80 bytes further on, the use counts
            // from 0x79. Skill 67 has its level at 0x6C and its count at 0xBC, and both must start
            // at zero for the trade-in test.
            for (std::uint16_t s = 0x29; s < 0xC9; ++s)
                state::party_poke_byte(game, static_cast<std::uint16_t>(at + s), 0);
            starport::set_payer_money(game, m, m == 0 ? money : 0);
        }
        starport::set_payer_money(game, starport::kPartyAccount, 0);
        // All 32 entries are filled although kBounds stops at 30, so a test can widen the
        // missiles' range up to 32 and still meet valid names, stock and prices.
        for (std::uint16_t a = 0; a < 32; ++a) {
            const auto at = static_cast<std::uint16_t>(kNames + 8 * a);
            write_text(game, at, fmt::format("A{:02}", a));
            state::poke_far_ptr(game, static_cast<std::uint16_t>(supplies::kAssetNames + 4 * a),
                                {at, ks1::kDataSegment});
            state::poke_ds_byte(game, static_cast<std::uint16_t>(supplies::kAssetStock + a), 5);
            // A price takes two words, the low one first. The highest, 3200 for asset 31, fits in
            // the low word, so the high word is zero.
            state::poke_ds_word(game, static_cast<std::uint16_t>(supplies::kAssetPrices + 4 * a),
                                price(a));
            state::poke_ds_word(game,
                                static_cast<std::uint16_t>(supplies::kAssetPrices + 4 * a + 2), 0);
        }
        // The menu order is not the asset order: missiles head the menu but end the table. Scripts
        // count by the menu, so downs(2) reaches Computers and downs(3) reaches Upgrades.
        const char* labels[] = {"Missiles", "Programs", "Computers", "Upgrades"};
        for (std::uint16_t e = 0; e < 4; ++e) {
            const auto at = static_cast<std::uint16_t>(kNames + 0x200 + 16 * e);
            write_text(game, at, labels[e]);
            state::poke_far_ptr(game, static_cast<std::uint16_t>(supplies::kCategoryLabels + 4 * e),
                                {at, ks1::kDataSegment});
        }
        // Two neighbouring bounds enclose one category, the upper one excluded: 13 and 20 give the
        // computers 13 to 19. Four categories therefore need five bounds.
        for (std::uint16_t i = 0; i < kBounds.size(); ++i)
            state::poke_ds_byte(game, static_cast<std::uint16_t>(supplies::kCategoryBounds + i),
                                kBounds[i]);
        // A weight of 1 makes a program count against the carrying limit; the slot test sets one
        // entry to 0 to get past that limit.
        for (std::uint16_t i = 0; i < 13; ++i)
            state::poke_ds_byte(game, static_cast<std::uint16_t>(supplies::kProgramWeights + i), 1);
        write_text(game, supplies::kPayerPrompt, "Who pays?");
        write_text(game, supplies::kCategoryTitle, "Buy what?");
        for (std::uint16_t i = 0; i < 20; ++i) {
            state::party_poke_byte(game, static_cast<std::uint16_t>(kPrograms + i), 0);
            state::party_poke_byte(game, static_cast<std::uint16_t>(kMissiles + i), 0);
        }
        // Model 2 makes asset 14 + 2 = 16 the old computer, with a table price of 1700.
        state::party_poke_byte(game, kShipModel, 2);
        state::party_poke_byte(game, ks1::shipyard::kShipFlags, 0);
        state::party_poke_byte(game, ks1::shipyard::kShipDamage, 0);
    }
    std::uint8_t party(std::uint16_t at) const {
        return static_cast<std::uint8_t>(state::party_peek_byte(game, at));
    }
    std::uint32_t money() const { return starport::payer_money(game, 0); }
    std::vector<std::uint8_t> slots(std::uint16_t field) const {
        std::vector<std::uint8_t> out;
        for (std::uint16_t i = 0; i < 20; ++i)
            out.push_back(party(static_cast<std::uint16_t>(field + i)));
        return out;
    }
    // The list decisions shown besides the payer lists, each as its row labels and money.
    struct Shown {
        std::vector<std::string> rows;
        std::uint64_t money = 0;
        std::vector<std::uint32_t> limits;
    };
    // Keeps the order in which the lists were shown, so tests can index the result: category menu,
    // shop, category menu again. A list whose first row starts with "Ann" is a choice of payer and
    // is dropped; one without rows is kept.
    std::vector<Shown> lists() {
        std::vector<Shown> out;
        for (const engine::play::Decision& d : host().presented) {
            if (d.context.routine != "11571" || !d.list) continue;
            Shown s;
            for (const auto& row : d.list->rows) {
                s.rows.push_back(row.label);
                s.limits.push_back(row.limit);
            }
            s.money = d.list->money;
            if (!s.rows.empty() && s.rows[0].starts_with("Ann")) continue;
            out.push_back(std::move(s));
        }
        return out;
    }
    // Gives back the visit's error, or nullopt after a normal end. An event still queued means
    // that the visit ended sooner than the script assumed, and it fails the test.
    std::optional<std::string> visit(const std::vector<InputEvent>& keys) {
        input(keys);
        std::optional<std::string> error = supplies::ship_supplies(game);
        EXPECT_TRUE(host().events.empty());
        return error;
    }
};

std::vector<InputEvent> downs(int n) {
    return std::vector<InputEvent>(static_cast<std::size_t>(n), Key{kDown});
}
// Appends to its own copy of a, so shared scripts such as kPick stay unchanged. kPick + downs(2) +
// kPick is Enter, two Downs, Enter.
std::vector<InputEvent> operator+(std::vector<InputEvent> a, const std::vector<InputEvent>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const std::vector<InputEvent> kPick{Key{kEnter}};
const std::vector<InputEvent> kBack{Key{kEsc}};
const std::vector<InputEvent> kOne{Key{kPlus}};

TEST(ShipSupplies, CategoryMenuOffersOnlyWhatHasRoom) {
    Shop s(5000);
    // With every slot of both fields taken there is no room for a program or a missile, and their
    // rows must vanish from the menu instead of being refused later.
    for (std::uint16_t i = 0; i < 20; ++i) {
        state::party_poke_byte(s.game, static_cast<std::uint16_t>(kPrograms + i), 1);
        state::party_poke_byte(s.game, static_cast<std::uint16_t>(kMissiles + i), 1);
    }
    EXPECT_EQ(s.visit(kPick + kBack + kBack), std::nullopt);
    const auto lists = s.lists();
    ASSERT_FALSE(lists.empty());
    EXPECT_EQ(lists.back().rows, (std::vector<std::string>{"Computers", "Upgrades"}));
}

TEST(ShipSupplies, UpgradesBeforeAnyShopEndTheVisitWithTheError) {
    Shop s(5000);
    // The script goes straight to Upgrades, with no earlier shop that would have set the carrying
    // limit. The visit stops right there, so no Esc keys follow.
    EXPECT_EQ(s.visit(kPick + downs(3) + kPick),
              "first-entry upgrades depend on unmodeled SS:max_quantity");
    EXPECT_EQ(s.money(), 5000u);
}

TEST(ShipSupplies, BadBoundsEndTheVisitWithTheError) {
    struct Case {
        const char* what;
        std::uint8_t from, to;  // the missiles' bounds
        std::vector<InputEvent> keys;
        std::optional<std::string> error;
    };
    const std::string bad = "invalid supply category in asset table";
    // The upper bound is exclusive: 32 still ends at asset 31, while 33 would include entry 32.
    // Equal bounds leave nothing to list. A bad range ends the visit at once, so those scripts
    // carry no Esc; the good one needs three, for the shop, the category menu and the payer list.
    const Case cases[] = {
        {"past the 32 assets", 30, 33, kPick + kPick, bad},
        {"up to the last asset", 30, 32, kPick + kPick + kBack + kBack + kBack, std::nullopt},
        {"an empty range", 30, 30, kPick + kPick, bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shop s(5000);
        state::poke_ds_byte(s.game, supplies::kCategoryBounds + 3, c.from);
        state::poke_ds_byte(s.game, supplies::kCategoryBounds + 4, c.to);
        EXPECT_EQ(s.visit(c.keys), c.error);
    }
}

TEST(ShipSupplies, TheTradeInNamesTheOldComputerOfTheTable) {
    // Model m's computer is asset 14 + m; past the 32 assets (model 18) there is none to name,
    // whatever lies past the table.
    const std::pair<std::uint8_t, std::string> cases[] = {{2, "the Varovovodi's old A16 computer."},
                                                          {18, "the Varovovodi's old  computer."}};
    for (const auto& [model, words] : cases) {
        SCOPED_TRACE(model);
        Shop s(5000);
        // Entry 32 gets a readable name on purpose: a lookup running past the table would put
        // "Stray" into the question. Model 18 leads to 14 + 18 = 32, so the expected text has two
        // blanks with no name between them.
        write_text(s.game, kNames + 8 * 32, "Stray");
        state::poke_far_ptr(s.game, static_cast<std::uint16_t>(supplies::kAssetNames + 4 * 32),
                            {static_cast<std::uint16_t>(kNames + 8 * 32), ks1::kDataSegment});
        state::party_poke_byte(s.game, kShipModel, model);
        s.game.mode = 0;  // on a screen: the question carries the message
        // Computers: the trade-in question is asked; refused, then out.
        s.visit(kPick + downs(2) + kPick + kBack + kBack + kBack);
        std::vector<std::string> questions;
        for (const engine::play::Decision& d : s.host().presented)
            if (d.title && d.title->ends_with("computer.")) questions.push_back(*d.title);
        // Must hold before questions[0] is read, and it also shows that the question is put once
        // per visit.
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_TRUE(questions[0].ends_with(words)) << questions[0];
    }
}

TEST(ShipSupplies, TradeInValues) {
    struct Case {
        const char* what;
        std::uint8_t trader;  // level of skill 67
        std::uint8_t damage;
        std::uint8_t model;
        std::uint32_t trade_in;
    };
    // Prices are cut by the brokerage (2 x trader); asset 14 + model is the old computer.
    const Case cases[] = {
        {"no skills: 80 %", 0, 0, 2, 80 * price(16) / 100},
        {"less the damage", 0, 30, 2, 50 * price(16) / 100},
        {"capped at 95 % and the damage takes all", 30, 100, 2, 0},
        {"capped at 95 %", 30, 0, 1, 95 * (price(15) * 40 / 100) / 100},
        {"a model above 17 gives nothing", 0, 0, 18, 0},
    };
    // Damage is taken off the percentage, not off the result: 80 - 30 = 50 % of 1700 is 850.
    // Trader level 30 cuts the price of 1600 by 60 % to 640, and 95 % of that is 608. Damage 100
    // exceeds the 95 %, and the value then stops at 0 instead of going negative.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shop s(5000);
        state::party_poke_byte(s.game, kLeaderRecord + 0x29 + 67, c.trader);
        state::party_poke_byte(s.game, ks1::shipyard::kShipDamage, c.damage);
        state::party_poke_byte(s.game, kShipModel, c.model);
        // Computers, accept, leave the shop, computers and accept again, leave; out.
        s.visit(kPick + downs(2) + kPick + kPick + kBack + downs(2) + kPick + kPick + kBack +
                kBack + kBack);
        const auto lists = s.lists();
        // Category menus are at 0, 2 and 4, the two computer shops at 1 and 3.
        ASSERT_EQ(lists.size(), 5u);
        // The shop holds the budget and the trade-in both times: leaving took it back.
        EXPECT_EQ(lists[1].money, 5000u + c.trade_in);
        EXPECT_EQ(lists[3].money, 5000u + c.trade_in);
        EXPECT_EQ(s.money(), 5000u);
        EXPECT_EQ(s.party(kShipModel), c.model);
        // Each skill read counts: the brokerage's four and the trade-in's four.
        EXPECT_EQ(s.party(kLeaderRecord + 0x79 + 67), 2);
    }
}

TEST(ShipSupplies, PurchasesByKeys) {
    struct Case {
        const char* what;
        std::vector<InputEvent> keys;
        std::uint8_t flags;
        std::uint8_t flags_after;
        std::uint8_t model_after;
        std::uint32_t money_after;
    };
    const std::uint32_t budget = 100000;
    // Missiles first (nothing bought) sets the carrying limit that the upgrades then use.
    const auto to_upgrades = kPick + kPick + kBack + downs(3) + kPick;
    // A purchase leads back to the payer list, so one Esc ends each script. In the computer case
    // four Downs reach row 4, asset 13 + 4 = 17: the model becomes 3 and the money 100000 - 1800 +
    // 1360 = 99560. Upgrade row 2 alone is charged 2300 and adds bit 0 to 0x18. Rows 0 and 5 cost
    // 2100 + 2600, which leaves 95300.
    const Case cases[] = {
        {"a computer: model row - 1, the trade-in credited",
         kPick + downs(2) + kPick + kPick + downs(4) + kOne + kPick + kBack, 0x00, 0x00, 3,
         budget - price(17) + 80 * price(16) / 100},
        {"upgrade rows 1 and 2 together fit only row 2",
         to_upgrades + downs(1) + kOne + downs(1) + kOne + kPick + kBack, 0x18, 0x19, 2,
         budget - price(22)},
        {"a fitted bit stops the rows below it",
         to_upgrades + downs(3) + kOne + downs(1) + kOne + kPick + kBack, 0x08, 0x08, 2, budget},
        {"row 5 fitted, row 0 then ORs all low bits",
         to_upgrades + kOne + downs(5) + kOne + kPick + kBack, 0x00, 0xFF, 2,
         budget - price(20) - price(25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shop s(budget);
        state::party_poke_byte(s.game, ks1::shipyard::kShipFlags, c.flags);
        state::party_poke_byte(s.game, kPrograms, 0x35);
        EXPECT_EQ(s.visit(c.keys), std::nullopt);
        EXPECT_EQ(s.party(ks1::shipyard::kShipFlags), c.flags_after);
        EXPECT_EQ(s.party(kShipModel), c.model_after);
        EXPECT_EQ(s.money(), c.money_after);
        // A new computer turns the stored 0x35 into 0x05, clearing bits 4 and 5. Visits that keep
        // model 2 must leave the slot alone.
        EXPECT_EQ(s.party(kPrograms), c.model_after != 2 ? 0x05 : 0x35);
    }
}

TEST(ShipSupplies, AssetTwentyThreeIsGoneWithFlagBitThree) {
    for (const std::uint8_t flags : {0x00, 0x08}) {
        Shop s(100000);
        state::party_poke_byte(s.game, ks1::shipyard::kShipFlags, flags);
        // The missiles are opened and left first, because the upgrades need the carrying limit set
        // there. That makes lists[3] the upgrades, whose row 3 is asset 20 + 3 = 23.
        s.visit(kPick + kPick + kBack + downs(3) + kPick + kBack + kBack + kBack);
        const auto lists = s.lists();
        ASSERT_EQ(lists.size(), 5u);
        // Both sides are truth values: the limit must be 0 exactly when bit 3 is set. Row 2 then
        // shows that the flag does not close its neighbour.
        EXPECT_EQ(lists[3].limits.at(3) == 0, flags != 0) << lists[3].limits.at(3);
        EXPECT_NE(lists[3].limits.at(2), 0u);
    }
}

TEST(ShipSupplies, SlotsAreWrittenInsideTheTwentyOnly) {
    // Missiles: slot 0 taken, a gap at 1, slot 2 taken: two units go into 1 and 2 as written;
    // the next pass seeks from 3.
    {
        Shop s(100000);
        state::party_poke_byte(s.game, kMissiles + 0, 9);
        state::party_poke_byte(s.game, kMissiles + 2, 9);
        s.visit(kPick + kPick + kOne + kOne + kPick + kPick + kPick + downs(1) + kOne + kPick +
                kBack);
        // A missile is stored as its row + 1, so asset 26 appears as 1 and asset 27 as 2. The
        // second unit replaces the 9 in slot 2, and the later purchase lands in slot 3. The money
        // ends at 100000 - 5400 - 2800 = 91800.
        const auto slots = s.slots(kMissiles);
        EXPECT_EQ(std::vector<std::uint8_t>(slots.begin(), slots.begin() + 5),
                  (std::vector<std::uint8_t>{9, 1, 1, 2, 0}));
        EXPECT_EQ(s.money(), 100000 - 2 * price(26) - price(27));
    }
    // A program of weight 0 escapes the carrying limit: of three units only the one that finds
    // the last free slot is written and charged; the ship model after the slots stays.
    {
        Shop s(100000);
        for (std::uint16_t i = 0; i < 19; ++i)
            state::party_poke_byte(s.game, static_cast<std::uint16_t>(kPrograms + i), 7);
        state::poke_ds_byte(s.game, supplies::kProgramWeights + 4, 0);
        s.visit(kPick + downs(1) + kPick + downs(4) + kOne + kOne + kOne + kPick + kBack);
        // A program is stored as its row number, 4, without the + 1 of the missiles. Three were
        // ordered but one is paid for: 100000 - 500 = 99500.
        EXPECT_EQ(s.party(kPrograms + 19), 4);
        EXPECT_EQ(s.party(kShipModel), 2);
        EXPECT_EQ(s.money(), 100000 - price(4));
    }
}

TEST(ShipSupplies, TradeInAnsweredByIdOnASessionHost) {
    Shop s(100000);
    s.game.host = std::make_unique<kit::SessionHost>();
    // The game owns this host, so the reference is good only while game.host is not replaced
    // again.
    auto& host = static_cast<kit::SessionHost&>(*s.game.host);
    // Each entry pairs the routine expected to ask with the answer to give. Row ids end in a row
    // number counted from 0: /2 is Computers and /4 is asset 17. The trade-in is answered by its
    // id, not by a position.
    std::deque<std::pair<std::string, engine::play::Pick>> picks = {
        {"1199B", engine::play::PickRow{"list:1199B/0", 1}},
        {"11571", engine::play::PickRow{"list:11571/2", 1}},
        {"supplies.trade-in", engine::play::PickId{"accept"}},
        {"11571", engine::play::PickRow{"list:11571/4", 1}},
        {"1199B", engine::play::PickId{"exit"}},
    };
    // Answers are taken strictly in order. An ASSERT inside the lambda leaves only the lambda, so
    // the checks after the visit are still needed to show that the whole queue was used.
    host.session.answer_hook = [&](engine::play::PlaySession& p) {
        ASSERT_FALSE(picks.empty());
        EXPECT_EQ(p.pending()->context.routine, picks.front().first);
        ASSERT_TRUE(engine::answerer::choose(p, {p.pending()->id, picks.front().second}));
        picks.pop_front();
    };
    EXPECT_EQ(supplies::ship_supplies(s.game), std::nullopt);
    EXPECT_TRUE(picks.empty());
    EXPECT_EQ(s.party(kShipModel), 3);
    EXPECT_EQ(s.money(), 100000 - price(17) + 80 * price(16) / 100);
}

}  // namespace

}  // namespace starport_ship_supplies_test
