/*
 * Drives the starport shops (weapons, ammunition, grenades, armour, general goods, cargo and
 * supplies) from queued answers and checks the lists shown, the money moved and the objects handed
 * over. Store builds on Port: it resets the party, the object table and the item table, so that
 * object numbers and prices in the tests can be worked out by hand. Trade adds a port's trade
 * record and a cargo hold on top. A test sets money and belongings, queues keys, runs one shop
 * routine, then reads party memory and the decisions the host recorded.
 */
#include "ks1/starport/stores.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "engine/play/answerer.h"
#include "ks1/starport/cargo.h"
#include "ks1/starport/format.h"
#include "ks1/starport/shop_menu.h"
#include "ks1/starport/supplies.h"
#include "tests/kit/ground_map.h"
#include "tests/kit/play_stage.h"
#include "tests/ks1/starport/starport_fixture.h"

namespace {

using namespace starport_test;
namespace state = ks1::state;
namespace stores = ks1::stores;
namespace starport = ks1::starport;

constexpr std::uint16_t kTexts = 0xD800;  // the test's far texts in the image
constexpr std::int32_t kAccount = starport::kPartyAccount;

// Member records are 256 bytes apart and m counts from 0. Bob's money, for example, is member(1,
// 0xFC) = 0x102 + 0x100 + 0xFC = 0x2FE.
std::uint16_t member(int m, int field) {
    return static_cast<std::uint16_t>(0x102 + 256 * m + field);
}
// Objects take 5 bytes each and count from 1, because a 0 in a member's cell means the cell is
// empty. Object 1 is at 0xA82. Its first byte is the item id, with 0xFF marking a free slot, and
// the second byte holds a quantity.
std::uint16_t object(int n) {
    return static_cast<std::uint16_t>(0xA7D + 5 * n);
}

// One row of the item table; its index in the vector becomes the item id. The name is a bare
// pointer, so the text must stay alive until the Store constructor has read it.
struct Weapon {
    const char* name;
    std::uint32_t price;
    std::uint8_t tech, law, quantity;
    std::uint16_t kind = 2;
};

// A party of three living members (Ann, Bob, Cy) in a store, every object free and every cell
// empty, the item table given, the leader without trade skills and Ann's Soc setting the
// discount (Soc / 5).
struct Store : Port {
    // Offset for the next text. put_text moves it past each terminator, so earlier texts keep
    // their place and the far pointers to them stay good.
    std::uint16_t next_text = kTexts;

    explicit Store(const std::vector<Weapon>& items, std::uint8_t soc = 0) {
        // Makes the host record the decisions that lists() and titles() read afterwards.
        host().decisions = true;
        state::poke_ds_word(game, ks1::shop_menu::kNoBlink, 1);
        kit::ItemTable table;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Weapon& w = items[i];
            kit::ItemDef d;
            // The 5 set by b40 is the value the tests later find in the third byte of a newly made
            // object.
            d.name(w.name).type(w.kind).byte(43, w.law).byte(44, w.tech).b39(w.quantity).b40(5);
            for (int b = 0; b < 4; ++b)
                d.byte(33 + b, static_cast<std::uint8_t>(w.price >> (8 * b)));
            table.def(static_cast<std::uint8_t>(i), d);
        }
        table.install(game);
        const char* names[] = {"Ann", "Bob", "Cy", "", ""};
        // All five records are reset, though only three get a name. An empty name also gives 0 in
        // byte 0x25, which is what sets the last two apart from the living members.
        for (int m = 0; m < 5; ++m) {
            for (int i = 0; i < 20; ++i)
                state::party_poke_byte(game, member(m, i),
                                       i < static_cast<int>(std::string(names[m]).size())
                                           ? std::uint8_t(names[m][i])
                                           : 0);
            state::party_poke_byte(game, member(m, 0x25), names[m][0] ? 10 : 0);
            // The 23 cells are words from 0xCC to 0xF9, just below the money at 0xFC. The tests
            // use cells 0 to 18 for carried things and 20 and 21 for the hands.
            for (int c = 0; c < 23; ++c) state::party_poke_word(game, member(m, 0xCC + 2 * c), 0);
            // These are the skill levels, 0x29 to 0x78. The practice counts that some tests read
            // start right after them, at 0x79.
            for (int s = 0; s < 0x50; ++s) state::party_poke_byte(game, member(m, 0x29 + s), 0);
            for (int k = 0; k < 3; ++k) state::party_poke_byte(game, member(m, 0xC9 + k), 0);
            state::party_poke_byte(game, member(m, 0x19), m == 0 ? soc : 0);
            starport::set_payer_money(game, m, 0);
        }
        starport::set_payer_money(game, kAccount, 0);
        state::party_poke_byte(game, 1, 0);
        state::poke_ds_byte(game, starport::kLeader, 0);
        // With every slot free, the first object a shop makes is number 1, the next number 2. The
        // purchase tests rely on this when they look at object(1).
        for (int n = 1; n <= 256; ++n) state::party_poke_byte(game, object(n), 0xFF);
        far_table(stores::kBuyMenu, {"Buy", "Sell"});
        far_table(stores::kWeaponMenu, {"Weapons", "Ammo", "Grenades"});
        far_table(stores::kGeneralMenu, {"Supplies", "Selling"});
        far_table(stores::kGrenadeNames, {"Frag", "Gas", "Rad"});
    }
    // A NUL-terminated text in the image; its offset.
    std::uint16_t put_text(const std::string& t) {
        // The offset is taken before the write and returned, so a caller can store it in a pointer
        // table at once.
        const std::uint16_t at = next_text;
        engine::Bytes b(t.begin(), t.end());
        b.push_back(0);
        state::write_bytes(game, ks1::kDataSegment, at, b);
        next_text = static_cast<std::uint16_t>(next_text + b.size());
        return at;
    }
    // Writes one far pointer of 4 bytes for each text, so entry k of the table lies at table + 4 *
    // k.
    void far_table(std::uint16_t table, const std::vector<std::string>& texts) {
        for (std::size_t k = 0; k < texts.size(); ++k)
            state::poke_far_ptr(game, static_cast<std::uint16_t>(table + 4 * k),
                                {put_text(texts[k]), ks1::kDataSegment});
    }
    // Any width other than 1 or 2 reads four bytes, low word first. Money is read this way.
    std::uint32_t party(std::uint16_t at, unsigned width = 1) const {
        return width == 1 ? state::party_peek_byte(game, at)
               : width == 2
                   ? state::party_peek_word(game, at)
                   : state::party_peek_word(game, at) | state::party_peek_word(game, at + 2u) << 16;
    }
    // Returns the object number in the cell, not an item id. To get the item, read the first byte
    // of object(cell).
    std::uint16_t cell(int m, int c) const {
        return static_cast<std::uint16_t>(party(member(m, 0xCC + 2 * c), 2));
    }
    // Puts an object of item `id` (quantity q) into object slot n and member m's cell c.
    void give(int m, int c, int n, std::uint8_t id, std::uint8_t q = 0) {
        // Sets the id and quantity and leaves the rest of the object as it was. Nothing checks
        // that the slot or the cell is free, so a test must choose unused ones.
        state::party_poke_byte(game, object(n), id);
        state::party_poke_byte(game, object(n) + 1u, q);
        state::party_poke_word(game, member(m, 0xCC + 2 * c), static_cast<std::uint16_t>(n));
    }
    // The shop lists whose first row starts with the prefix.
    std::vector<std::vector<std::string>> lists_of(const std::string& prefix) const {
        // Looks through the lists of the default routine and leaves out empty ones. The prefix
        // separates the goods list from menus such as Buy/Sell, which come from the same routine.
        std::vector<std::vector<std::string>> out;
        for (const auto& rows : lists())
            if (!rows.empty() && rows[0].starts_with(prefix)) out.push_back(rows);
        return out;
    }
    // The titles of the decisions raised by the routine.
    std::vector<std::string> titles(const std::string& routine = "11571") {
        std::vector<std::string> out;
        // A decision without a title adds an empty string, so the result has one entry for each
        // decision of that routine.
        for (const engine::play::Decision& d : host().presented)
            if (d.context.routine == routine) out.push_back(d.title.value_or(""));
        return out;
    }
    // The rows of every shop list shown, by label.
    std::vector<std::vector<std::string>> lists(const std::string& routine = "11571") const {
        std::vector<std::vector<std::string>> out;
        // host() is not const, hence the cast; the decisions are only read here.
        for (const engine::play::Decision& d : const_cast<Store*>(this)->host().presented) {
            // Decisions without a list are skipped, so positions here need not match those in
            // titles().
            if (d.context.routine != routine || !d.list) continue;
            std::vector<std::string> rows;
            for (const auto& row : d.list->rows) rows.push_back(row.label);
            out.push_back(rows);
        }
        return out;
    }
};

// The ids follow the order: blade 0, pistol 1, laser 2, rifle 3. The third and fourth numbers are
// the tech level and the law limit that decide whether a shop offers the item.
const std::vector<Weapon> kArms = {{"Blade", 1000, 1, 5, 0},
                                   {"Pistol", 999, 2, 4, 0x23},
                                   {"Laser", 500, 9, 9, 0x20},
                                   {"Rifle", 300, 1, 3, 0x20}};

// Discount 7 leaves 93 percent, with the fraction dropped: 1000 becomes 930, and 999 becomes 929
// (from 929.07). The blade (limit 5) and the pistol (limit 4) pass law 3, so the list must have
// exactly two rows.
TEST(WeaponsStore, StockPricesAndAPurchase) {
    // Tech 5, law 3: the laser is above the tech level, the rifle's law limit equals the law.
    Store s(kArms, 35);  // discount 7
    starport::set_payer_money(s.game, 1, 2000);
    // Buy; weapons; receiver Ann; payer Bob; the pistol; then out.
    s.input({Key{kEnter}, Key{kEnter}, Key{kEnter}, Key{kEnter}, Key{kDown}, Key{kEnter}, Key{kEsc},
             Key{kEsc}, Key{kEsc}});
    stores::weapons_store(s.game, 5, 3);
    const auto lists = s.lists();
    ASSERT_FALSE(lists.empty());
    bool saw = false;
    for (const auto& rows : lists)
        if (rows.size() == 2 && rows[0].find("Blade") == 0) {
            saw = true;
            EXPECT_NE(rows[0].find("930"), std::string::npos) << rows[0];
            EXPECT_NE(rows[1].find("929"), std::string::npos) << rows[1];
        }
    // GoogleTest evaluates the streamed message only when the check fails. It then prints every
    // row seen, which shows what the shop offered instead.
    EXPECT_TRUE(saw) << [&] {
        std::string all;
        for (const auto& rows : lists)
            for (const auto& r : rows) all += r + "|";
        return all;
    }();
    EXPECT_EQ(s.party(member(1, 0xFC), 4), 2000u - 929u);
    EXPECT_EQ(s.cell(0, 0), 1);
    // Object 1 holds item id 1, the pistol. The two numbers being equal is a coincidence of the
    // setup.
    EXPECT_EQ(s.party(object(1)), 1u);
    EXPECT_EQ(s.party(object(1) + 1u), 0u);  // mode 0: no magazines
    EXPECT_EQ(s.party(object(1) + 2u), 5u);
    EXPECT_EQ(s.ds(stores::kStoreFlag, 2), 1u);
    EXPECT_EQ(s.ds(ks1::shop_menu::kRememberedRow, 1), 0u);
}

TEST(WeaponsStore, AVisitAnsweredByIdOnASessionHost) {
    Store s(kArms, 35);
    starport::set_payer_money(s.game, 1, 2000);
    // This replaces the FakeHost, so host(), input(), lists() and titles() must not be used on
    // this Store from here on.
    s.game.host = std::make_unique<kit::SessionHost>();
    auto& host = static_cast<kit::SessionHost&>(*s.game.host);
    // Buy, weapons, receiver Ann, payer Bob (the only one with money), the pistol; then every
    // list is left.
    std::deque<std::pair<std::string, engine::play::Pick>> picks = {
        {"11571", engine::play::PickRow{"list:11571/0", 1}},
        {"11571", engine::play::PickRow{"list:11571/0", 1}},
        {"1199B", engine::play::PickRow{"list:1199B/0", 1}},
        {"1199B", engine::play::PickRow{"list:1199B/0", 1}},
        {"11571", engine::play::PickRow{"list:11571/1", 1}},
    };
    std::vector<std::string> sites;
    // The hook runs for each pending decision. It checks the asking routine against the script and
    // takes the next answer; once the script is used up it picks "exit", which backs out of the
    // remaining menus.
    host.session.answer_hook = [&](engine::play::PlaySession& p) {
        const std::string routine = p.pending()->context.routine;
        sites.push_back(routine);
        engine::play::Pick pick = engine::play::PickId{"exit"};
        if (!picks.empty()) {
            EXPECT_EQ(routine, picks.front().first);
            pick = picks.front().second;
            picks.pop_front();
        }
        // Stops a store that keeps asking. An ASSERT inside a lambda returns from the lambda
        // alone, so the decision stays unanswered and the test is marked as failed.
        ASSERT_LT(sites.size(), 20u);
        ASSERT_TRUE(engine::answerer::choose(p, {p.pending()->id, pick}));
    };
    stores::weapons_store(s.game, 5, 3);
    EXPECT_TRUE(picks.empty());
    EXPECT_EQ(s.party(member(1, 0xFC), 4), 2000u - 929u);
    EXPECT_EQ(s.cell(0, 0), 1);
    EXPECT_EQ(s.party(object(1)), 1u);
    // One store discount a visit: each of the leader's four trade skills is practised once.
    for (const int skill : {67, 61, 9, 40})
        EXPECT_EQ(s.party(member(0, 0x79 + skill)), 1u) << skill;
}

// Soc is 0 here, so there is no discount and the blade costs its full 1000. The cases show that
// money equal to the price is enough, and that the amount is compared as a signed 32-bit number.
TEST(WeaponsStore, WhatThePayerCanAfford) {
    struct Case {
        const char* what;
        std::uint32_t money;
        bool sold;
    };
    const Case cases[] = {
        {"exactly the price", 1000, true},
        {"one short", 999, false},
        {"two to the thirty-one reads as negative", 0x80000000u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store s(kArms);
        starport::set_payer_money(s.game, kAccount, c.money);
        // Buy; weapons; Ann receives; the account (the only payer) buys the blade (1000).
        s.input({Key{kEnter}, Key{kEnter}, Key{kEnter}, Key{kEnter}, Key{kEnter}, Key{kEsc},
                 Key{kEsc}, Key{kEsc}});
        stores::weapons_store(s.game, 5, 3);
        // 0x88 is where the party account's four bytes of money lie. A refused sale must leave it,
        // Ann's cell and the object slot untouched.
        EXPECT_EQ(s.party(0x88, 4), c.sold ? 0u : c.money);
        EXPECT_EQ(s.cell(0, 0), c.sold ? 1 : 0);
        EXPECT_EQ(s.party(object(1)), c.sold ? 0u : 0xFFu);
    }
}

// The first part makes one object in each mode, and the lowest free slot is taken each time. The
// second part hands out armour, which needs two objects: the armour itself and a matching second
// piece.
TEST(StoreObjects, NewObjectModesAndArmourPieces) {
    std::vector<Weapon> items(44, Weapon{"Plate", 10, 0, 0, 0x37, 3});
    Store s(items);
    EXPECT_EQ(stores::new_object(s.game, 7, 0), 1);
    EXPECT_EQ(stores::new_object(s.game, 7, 1), 2);
    // A marker in the third byte of the still free slot. Mode 2 must leave it alone, while modes 0
    // and 1 overwrite that byte with the item's 5.
    state::party_poke_byte(s.game, object(3) + 2u, 9);
    EXPECT_EQ(stores::new_object(s.game, 7, 2), 3);
    // One row per mode, from quantity byte 0x37: mode 0 stores 0, mode 1 stores 7, the low four
    // bits, and mode 2 stores the whole byte.
    const std::uint32_t expect[3][3] = {{7, 0, 5}, {7, 7, 5}, {7, 0x37, 9}};
    for (int n = 1; n <= 3; ++n)
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(s.party(object(n) + static_cast<unsigned>(b)), expect[n - 1][b]) << n << b;

    struct Case {
        const char* what;
        std::uint8_t item;
        int free_objects;  // from object 4 on; -1 all
        // The result is 1 when both pieces were given, 0 when only one object was free, and -1
        // when there was no free object or the armour has no second piece.
        std::int32_t result;
        std::uint8_t second;
    };
    const Case cases[] = {
        {"below 35: piece 40", 34, -1, 1, 40}, {"35..37: piece 41", 37, -1, 1, 41},
        {"38: piece 42", 38, -1, 1, 42},       {"39: piece 43", 39, -1, 1, 43},
        {"40 has no piece", 40, -1, -1, 0},    {"one free object", 20, 1, 0, 0},
        {"no free object", 20, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Objects 1 to 3 are still in use from the first part, so the free run starts at 4. With
        // free_objects 1, slot 4 alone is free.
        for (int n = 4; n <= 256; ++n)
            state::party_poke_byte(s.game, object(n),
                                   c.free_objects < 0 || n < 4 + c.free_objects ? 0xFF : 1);
        for (int cell = 0; cell < 23; ++cell)
            state::party_poke_word(s.game, member(1, 0xCC + 2 * cell), 0);
        EXPECT_EQ(stores::give_armour(s.game, 1, c.item), c.result);
        if (c.result == 1) {
            EXPECT_EQ(s.cell(1, 0), 4);
            EXPECT_EQ(s.cell(1, 1), 5);
            EXPECT_EQ(s.party(object(4)), c.item);
            EXPECT_EQ(s.party(object(5)), c.second);
        } else {
            EXPECT_EQ(s.cell(1, 0), 0);
            // With one free object the slot must still be free after the failure, so half a suit
            // is not left behind. With none free, slot 4 was already taken and there is nothing to
            // check.
            if (c.free_objects != 0) {
                EXPECT_EQ(s.party(object(4)), 0xFFu);
            }
        }
    }
}

// The expected prices fit 40 percent plus the discount, up to 90 percent. Discount 7 gives 47
// percent; discount 51 would give 91 and is held at 90; a price of 4 at 40 percent is 1.6, cut to
// 1 and then raised to 2.
TEST(GeneralStore, SaleFloorCapAndKeptObjects) {
    struct Case {
        const char* what;
        std::uint8_t soc;
        std::uint32_t price;
        std::string row;
        std::uint32_t paid;
    };
    const Case cases[] = {
        {"discount 7 pays 47 percent", 35, 1000, "Blade^^470$", 470},
        {"a value of 1 is raised to 2", 0, 4, "Blade^^2$", 2},
        {"a discount of 51 pays 90 percent", 255, 1000, "Blade^^900$", 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store s({{"Blade", c.price, 0, 9, 0}}, c.soc);
        // Two blades in separate cells. They must appear as a single row, and selling one must
        // empty the lower cell and keep the other.
        s.give(1, 0, 1, 0);
        s.give(1, 3, 2, 0);
        // Selling; Bob collects; Bob sells one of his two blades.
        s.input({Key{kDown}, Key{kEnter}, Key{kDown}, Key{kEnter}, Key{kDown}, Key{kEnter},
                 Key{kEnter}, Key{'+'}, Key{kEnter}, Key{kEsc}});
        stores::general_store(s.game);
        const auto lists = s.lists_of("Blade");
        ASSERT_FALSE(lists.empty());
        ASSERT_EQ(lists[0].size(), 1u);
        EXPECT_EQ(lists[0][0], c.row);
        EXPECT_EQ(s.party(member(1, 0xFC), 4), c.paid);
        EXPECT_EQ(s.cell(1, 0), 0);
        EXPECT_EQ(s.cell(1, 3), 2);
        EXPECT_EQ(s.party(object(1)), 0u);  // the sold object keeps its slot
        EXPECT_EQ(s.ds(stores::kStoreFlag, 2), 1u);
    }
}

TEST(WeaponsSale, PremiumsAndTheFreedObject) {
    Store s(kArms);
    // The selling routine is called directly rather than through the store, so the test sets the
    // colour and the text window itself.
    stores::set_colour(s.game, 10);
    ks1::shop_menu::set_text_window(s.game, stores::kShopWindow);
    s.give(0, 20, 1, 3, 7);  // the rifle in a hand, 7 magazines
    s.give(0, 2, 2, 0, 0);   // the blade
    // Tech 0: the rifle is one above (+10); law 5: two above its limit (+20); 7 / 2 = 3.
    // The blade: tech 1 (+10), law 5 is at its limit. Sell the rifle (second row), then Esc.
    s.input({Key{kDown}, Key{kEnter}, Key{kEsc}});
    // The 40 is the collector's balance on entry; the proceeds are added to it and the sum is
    // stored in Bob's record. Without premiums the expected prices start at 70 percent: the blade
    // gets 70 + 10 = 80 percent, 800, and the rifle 70 + 10 + 20 + 3 = 103 percent of 300, 309.
    EXPECT_TRUE(stores::sell_weapons(s.game, 0, 0, 1, 40, 5));
    const auto lists = s.lists();
    ASSERT_EQ(lists.size(), 2u);
    // The rows follow the cells, not the object numbers: the blade in cell 2 comes before the
    // rifle in cell 20.
    EXPECT_EQ(lists[0], (std::vector<std::string>{"Blade^^800$", "Rifle^^309$"}));
    EXPECT_EQ(lists[1], (std::vector<std::string>{"Blade^^800$"}));
    EXPECT_EQ(s.party(member(1, 0xFC), 4), 40u + 309u);
    EXPECT_EQ(s.cell(0, 20), 0);
    // The sold weapon's slot becomes free again here, unlike in the general store, where the sold
    // object keeps its id.
    EXPECT_EQ(s.party(object(1)), 0xFFu);
    EXPECT_EQ(s.party(object(2)), 0u);

    Store none(kArms);
    EXPECT_FALSE(stores::sell_weapons(none.game, 0, 0, 1, 40, 5));
    // Bob's stored money was 0, so the 40 shows that the balance passed in is written back even
    // when there was nothing to sell.
    EXPECT_EQ(none.party(member(1, 0xFC), 4), 40u);
}

// A weapon's row needs a law level below the weapon's limit and a magazine price strictly below
// the money. The result is 1 after a purchase, -1 when some weapon passes the law but none is
// affordable, and 0 when the law rules out all of them.
TEST(AmmoShop, OfferedBelowTheMoneyWithLimits) {
    struct Case {
        const char* what;
        std::uint32_t money;
        std::uint8_t law;
        std::int32_t result;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"the laser's price equals the money", 100, 3, 1, {"Pist ammo^^50$"}},
        {"both below", 101, 3, 1, {"Pist ammo^^50$", "Lase ammo^^100$"}},
        {"nothing affordable", 50, 3, -1, {}},
        {"law at the pistol's limit, laser too dear", 100, 4, -1, {}},
        {"law at both limits", 1000, 9, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store s(kArms);
        ks1::shop_menu::set_text_window(s.game, stores::kShopWindow);
        s.give(0, 4, 1, 1, 90);  // the pistol, 90 magazines
        s.give(0, 21, 2, 2, 0);  // the laser in a hand
        s.give(0, 5, 3, 0, 0);   // the blade takes none
        // The price table has one word per item id: the pistol, id 1, is at +2 and the laser, id
        // 2, at +4.
        state::poke_ds_word(s.game, stores::kMagazinePrices + 2, 50);
        state::poke_ds_word(s.game, stores::kMagazinePrices + 4, 100);
        // Enter, then up to 10 more on the first row: the limit is 99 - 90.
        std::vector<InputEvent> keys = {Key{kEnter}};
        for (int i = 0; i < 10; ++i) keys.push_back(Key{'+'});
        keys.push_back(Key{kEnter});
        s.input(keys);
        starport::set_payer_money(s.game, 1, c.money);
        EXPECT_EQ(stores::ammo_shop(s.game, 1, 0, c.money, c.law), c.result);
        const auto lists = s.lists();
        if (c.rows.empty()) {
            EXPECT_TRUE(lists.empty());
            continue;
        }
        ASSERT_FALSE(lists.empty());
        EXPECT_EQ(lists[0], c.rows);
        // Two limits meet here, room for 9 more magazines and the money. In both cases that show
        // rows the money decides: 100 / 50 and 101 / 50 are both 2, leaving 92 magazines and 0 or
        // 1 in cash.
        const std::uint32_t bought = std::min<std::uint32_t>(9, c.money / 50);
        EXPECT_EQ(s.party(object(1) + 1u), 90u + bought);
        EXPECT_EQ(s.party(member(1, 0xFC), 4), c.money - 50 * bought);
    }
}

// Ann holds 7 of the first kind and 9 of the second, and 9 is the most of each. Three presses on
// the first kind therefore add two, the press on the second adds none, and the third kind goes
// from 0 to 1.
TEST(GrenadeShop, LimitsAndCounts) {
    Store s(kArms);
    ks1::shop_menu::set_text_window(s.game, stores::kShopWindow);
    state::party_poke_byte(s.game, member(0, 0xC9), 7);
    state::party_poke_byte(s.game, member(0, 0xCA), 9);
    for (int k = 0; k < 3; ++k)
        state::poke_ds_dword(s.game, static_cast<std::uint16_t>(stores::kGrenadePrices + 4 * k),
                             10u * (k + 1));
    s.input({Key{kEnter}, Key{'+'}, Key{'+'}, Key{'+'}, Key{kDown}, Key{'+'}, Key{kDown}, Key{'+'},
             Key{kEnter}});
    // The account was set to 0 by the constructor, so the balance checked below comes from the
    // 1000 passed in: 1000 - 20 - 30 = 950.
    stores::grenade_shop(s.game, kAccount, 0, 1000);
    const auto lists = s.lists();
    ASSERT_FALSE(lists.empty());
    EXPECT_EQ(lists[0], (std::vector<std::string>{"Frag^^10$", "Gas^^20$", "Rad^^30$"}));
    EXPECT_EQ(s.party(member(0, 0xC9)), 9u);
    EXPECT_EQ(s.party(member(0, 0xCA)), 9u);
    EXPECT_EQ(s.party(member(0, 0xCB)), 1u);
    EXPECT_EQ(s.party(0x88, 4), 1000u - 2 * 10 - 30);
}

// A port whose trade record sells groups 0 and 1 but not good 6, prizes good 12 (premium 3) and
// raises group 1 by 2; good g costs 100 g (good 0: 50); the class's sale multiplier is 120.
struct Trade : Store {
    Trade() : Store(kArms) {
        namespace cargo = ks1::cargo;
        std::vector<std::string> names;
        for (int g = 0; g < 30; ++g) {
            names.push_back("g" + std::to_string(g));
            state::poke_ds_word(s_game(), static_cast<std::uint16_t>(cargo::kBasePrices + 2 * g),
                                g == 0 ? 50 : 100 * g);
        }
        far_table(cargo::kGoodNames, names);
        state::poke_ds_word(game, starport::kStarportIndex, 1);
        state::poke_ds_byte(game, starport::kStarportClass, 5);
        state::poke_ds_byte(game, cargo::kSaleMultipliers + 5, 120);
        // Index 1 selects this record, which is why it is written 10 bytes into the table. The
        // last byte is a bit mask of the groups sold: 0x03 is groups 0 and 1.
        const std::uint8_t record[10] = {0, 2, 0, 0, 0, 0, 3, 12, 6, 0x03};
        state::write_bytes(game, ks1::kDataSegment, cargo::kTradeRecords + 10,
                           engine::ByteView(record, 10));
        const std::pair<std::uint16_t, const char*> texts[] = {
            {cargo::kHoldFull, "Full."},
            {cargo::kWhoPays, "Who pays?"},
            {cargo::kGoodsTitle, "Goods"},
            {cargo::kHoldEmpty, "Empty."},
            {cargo::kWhoReceives, "Who gets it?"}};
        for (const auto& [at, t] : texts) {
            // The extra 1 copies the terminating NUL along with the text.
            engine::Bytes b(t, t + std::string(t).size() + 1);
            state::write_bytes(game, ks1::kDataSegment, at, b);
        }
    }
    ks1::GroundGame& s_game() { return game; }
    // The hold has 20 one-byte lots. 0 is an empty lot and any other value is the good's number
    // plus one, so 4 stands for g3. Lots that are not given are cleared.
    void set_hold(const std::vector<std::uint8_t>& lots) {
        for (int k = 0; k < 20; ++k)
            state::party_poke_byte(game, ks1::cargo::kHold + k,
                                   k < static_cast<int>(lots.size()) ? lots[k] : 0);
    }
    std::vector<std::uint8_t> hold() const {
        std::vector<std::uint8_t> out;
        for (int k = 0; k < 20; ++k)
            out.push_back(static_cast<std::uint8_t>(party(ks1::cargo::kHold + k)));
        return out;
    }
};

std::vector<std::uint8_t> padded(std::vector<std::uint8_t> lots) {
    // Fills up to the 20 lots that hold() returns, so the two vectors can be compared directly.
    lots.resize(20, 0);
    return lots;
}

// The expected prices fit base times percentage, plus 50 for each step of raise or premium, and at
// least 100. At 90 percent g5 is 450 + 100 = 550, g12 is 1080 + 150 = 1230, and g1 at 90 comes up
// to 100. g12 is offered although its group is not in the mask, because the record prizes it; g6
// is left out.
TEST(CargoTrade, BuyingPricesAndTheLastFreeSlot) {
    struct Case {
        const char* what;
        std::uint8_t trader;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"no skills: 100 percent",
         0,
         {"^g0^100$", "^g1^100$", "^g2^200$", "^g3^300$", "^g4^400$", "^g5^600$", "^g7^800$",
          "^g8^900$", "^g9^1000$", "^g12^1350$"}},
        {"a brokerage of 10: 90 percent",
         5,
         {"^g0^100$", "^g1^100$", "^g2^180$", "^g3^270$", "^g4^360$", "^g5^550$", "^g7^730$",
          "^g8^820$", "^g9^910$", "^g12^1230$"}},
        {"a brokerage of 24: still 90 percent, the floor",
         12,
         {"^g0^100$", "^g1^100$", "^g2^180$", "^g3^270$", "^g4^360$", "^g5^550$", "^g7^730$",
          "^g8^820$", "^g9^910$", "^g12^1230$"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Trade t;
        state::party_poke_byte(t.game, member(0, 0x29 + starport::kTrader), c.trader);
        starport::set_payer_money(t.game, 1, 5000);
        // Nineteen lots are full, so one is free. The second '+' must have no effect, and a single
        // g0 is bought for 100.
        t.set_hold(std::vector<std::uint8_t>(19, 2));
        t.input({Key{kEnter}, Key{'+'}, Key{'+'}, Key{kEnter}});
        ks1::cargo::buy_cargo(t.game);
        const auto lists = t.lists_of("^g0");
        ASSERT_FALSE(lists.empty());
        EXPECT_EQ(lists[0], c.rows);
        std::vector<std::uint8_t> want(19, 2);
        want.push_back(1);
        EXPECT_EQ(t.hold(), want);
        EXPECT_EQ(t.party(member(1, 0xFC), 4), 4900u);
        EXPECT_EQ(t.party(member(0, 0x79 + starport::kTrader)), 1u);  // one practice
    }
}

// The figures fit 80 percent of the base price, then raises, then the class's 120 percent: g3 is
// 240 * 1.2 = 288 and g5 is (400 + 100) * 1.2 = 600. The prized g12 comes to 960 + 150 = 1110,
// without the 120 percent.
TEST(CargoTrade, SellingPacksTheHoldAndRemovesInOrder) {
    Trade t;
    starport::set_payer_money(t.game, 0, 10);
    t.set_hold({0, 4, 4, 6, 4, 13});
    t.input({Key{kEnter}, Key{'+'}, Key{'+'}, Key{kEnter}});
    ks1::cargo::sell_cargo(t.game);
    const auto lists = t.lists_of("^g3");
    ASSERT_FALSE(lists.empty());
    EXPECT_EQ(lists[0], (std::vector<std::string>{"^g3          ^288$", "^g5          ^600$",
                                                  "^g12          ^1110$"}));
    // Packing drops the leading 0, giving 4 4 6 4 13. Selling two g3 then takes the first two 4s,
    // and the third stays behind the 6.
    EXPECT_EQ(t.hold(), padded({6, 4, 13}));
    EXPECT_EQ(t.party(member(0, 0xFC), 4), 10u + 2 * 288);

    Trade empty;  // an empty hold shows its notice and asks nobody
    empty.input({Key{kEsc}});
    ks1::cargo::sell_cargo(empty.game);
    EXPECT_TRUE(empty.host().presented.empty());
}

// Supplies have ids 45 to 54, so blades fill the 45 places before them. The supply names are left
// empty for the test to fill in.
std::vector<Weapon> supply_items() {
    std::vector<Weapon> items(55, Weapon{"Blade", 1000, 0, 9, 0});
    for (int k = 45; k < 55; ++k) items[k] = Weapon{"", 10, 0, 0, 3, 6};
    return items;
}

// At discount 7 a price of 10 becomes 9.3, cut to 9. A discount above 100 brings the price to 0,
// and such rows cannot be picked, so no list starts with a supply.
TEST(Supplies, RoomPricesAndTheFloor) {
    struct Case {
        const char* what;
        std::uint8_t soc, trader;
        int free_cells;
        std::string first_row;
        std::uint32_t paid;
        bool bought;
    };
    const Case cases[] = {
        {"one free cell takes one unit", 35, 0, 1, "s45^^$9", 9, true},
        {"a discount above 100: free rows are headings", 35, 50, 1, "", 0, false},
        {"no room asks for the receiver again", 35, 0, 0, "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Weapon> items = supply_items();
        std::vector<std::string> names;
        for (int k = 45; k < 55; ++k) names.push_back("s" + std::to_string(k));
        // Done in a second loop because push_back may move the strings and leave earlier pointers
        // dangling. `names` must also outlive the construction of the Store.
        for (int k = 45; k < 55; ++k) items[k].name = names[k - 45].c_str();
        Store s(items, c.soc);
        state::party_poke_byte(s.game, member(0, 0x29 + starport::kTrader), c.trader);
        starport::set_payer_money(s.game, 1, 1000);
        // There are 19 carrying cells, 0 to 18, and they are filled from the bottom. Objects from
        // 100 up are used so that slot 1 stays free for the purchase; with one free cell the new
        // object lands in cell 18.
        for (int cell = 0; cell < 19 - c.free_cells; ++cell) s.give(0, cell, 100 + cell, 0);
        // Bob pays, Ann receives, one more unit than the room allows of the first kind.
        if (c.free_cells == 0)
            s.input({Key{kEnter}, Key{kEnter}, Key{kEnter}, Key{kEsc}, Key{kEsc}});
        else
            s.input({Key{kEnter}, Key{kEnter}, Key{kEnter}, Key{'+'}, Key{'+'}, Key{kEnter},
                     Key{kEsc}, Key{kEsc}, Key{kEsc}});
        ks1::supplies::buy_supplies(s.game);
        const auto lists = s.lists_of("s45");
        if (c.first_row.empty()) {
            EXPECT_TRUE(lists.empty());
        } else {
            ASSERT_FALSE(lists.empty());
            EXPECT_EQ(lists[0][0], c.first_row);
        }
        EXPECT_EQ(s.party(member(1, 0xFC), 4), 1000u - c.paid);
        if (c.bought) {
            EXPECT_EQ(s.cell(0, 18), 1);
            EXPECT_EQ(s.party(object(1)), 45u);
            EXPECT_EQ(s.party(object(1) + 1u), 3u);
        } else {
            EXPECT_EQ(s.party(object(1)), 0xFFu);
        }
    }
}

// The factor is 100 minus the discount with no upper limit, so -5 gives 105. For -32668 the sum is
// 32768, which as a signed 16-bit number is -32768 and so ends at the floor.
TEST(StoreObjects, TheBuyingFactorIsFlooredAtZero) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 100}, {7, 93},   {100, 0},
                                                           {151, 0}, {-5, 105}, {-32668, 0}};
    for (const auto& [discount, factor] : cases)
        EXPECT_EQ(stores::buying_factor(discount), factor) << discount;
}

TEST(WeaponsStore, EscAtThePayerAsksForTheReceiverAgain) {
    Store s(kArms);
    starport::set_payer_money(s.game, 1, 2000);
    // Buy; weapons; Ann; Esc at the payer; Bob; Bob pays; the blade.
    s.input({Key{kEnter}, Key{kEnter}, Key{kEnter}, Key{kEsc}, Key{kDown}, Key{kEnter}, Key{kEnter},
             Key{kEnter}, Key{kEsc}, Key{kEsc}, Key{kEsc}});
    stores::weapons_store(s.game, 5, 3);
    std::vector<std::string> asked;
    for (const std::string& t : s.titles("1199B"))
        if (asked.empty() || asked.back() != t) asked.push_back(t);
    EXPECT_EQ(asked,
              (std::vector<std::string>{"Who will recieve the items?", "Who will buy the items?",
                                        "Who will recieve the items?", "Who will buy the items?"}));
    EXPECT_EQ(s.cell(0, 0), 0);
    EXPECT_EQ(s.cell(1, 0), 1);
    EXPECT_EQ(s.party(member(1, 0xFC), 4), 1000u);
}

// A suit is sold complete or not at all. When the second piece cannot be made, the money, both
// cells and the object table must stay as they were.
TEST(ArmourStore, TwoObjectsOrNothing) {
    struct Case {
        const char* what;
        int free_objects;  // -1 all
        int down;          // 0 the plate (id 39), 1 the vest (id 40: no second piece)
        bool bought;
    };
    const Case cases[] = {
        {"the plate comes with piece 43", -1, 0, true},
        {"one free object is not enough", 1, 0, false},
        {"armour 40 has no second piece", -1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The junk has kind 0, and the armour list shows just the two kind 3 items. They need ids
        // 39 and 40 because the second piece depends on the id: 39 goes with 43, and 40 has none.
        std::vector<Weapon> items(44, Weapon{"Junk", 5, 0, 0, 0, 0});
        items[39] = Weapon{"Plate", 100, 0, 0, 0x12, 3};
        items[40] = Weapon{"Vest", 50, 0, 0, 0x11, 3};
        Store s(items);
        starport::set_payer_money(s.game, 1, 1000);
        for (int n = 1; n <= 256; ++n)
            state::party_poke_byte(s.game, object(n),
                                   c.free_objects < 0 || n <= c.free_objects ? 0xFF : 1);
        std::vector<InputEvent> keys = {Key{kEnter}, Key{kEnter}};
        if (c.down) keys.push_back(Key{kDown});
        keys.push_back(Key{kEnter});
        // Esc at the list, then Esc at the receiver once "Stop back!" has waited (a wait
        // polls, and so takes, the keys that come in meanwhile).
        keys.insert(keys.end(), 80, Key{kEsc});
        s.input(keys);
        stores::armour_shop(s.game, 5);
        const auto lists = s.lists_of("Plate");
        ASSERT_FALSE(lists.empty());
        EXPECT_EQ(lists[0], (std::vector<std::string>{"Plate^^100$", "Vest^^50$"}));
        EXPECT_EQ(s.party(member(1, 0xFC), 4), c.bought ? 900u : 1000u);
        EXPECT_EQ(s.cell(0, 0), c.bought ? 1 : 0);
        EXPECT_EQ(s.cell(0, 1), c.bought ? 2 : 0);
        if (c.bought) {
            EXPECT_EQ(s.party(object(1)), 39u);
            // The quantity byte of the plate is 0x12 and the object gets 2, the low four bits, as
            // in mode 1 of new_object.
            EXPECT_EQ(s.party(object(1) + 1u), 2u);
            EXPECT_EQ(s.party(object(2)), 43u);
        } else {
            EXPECT_EQ(s.party(object(1)), 0xFFu);
        }
        EXPECT_EQ(s.ds(stores::kStoreFlag, 2), 1u);
        EXPECT_EQ(s.ds(ks1::shop_menu::kMessageLine, 2), 18u);  // the starport window again
    }
}

}  // namespace
