#include "ks1/starport/stores.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks1/starport/cargo.h"
#include "ks1/starport/format.h"
#include "ks1/starport/shop_menu.h"
#include "ks1/starport/supplies.h"
#include "tests/kit/ground_map.h"
#include "tests/ks1/starport/starport_fixture.h"

namespace {

using namespace starport_test;
namespace state = ks1::state;
namespace stores = ks1::stores;
namespace starport = ks1::starport;

constexpr std::uint16_t kTexts = 0xD800;  // the test's far texts in the image
constexpr std::int32_t kAccount = starport::kPartyAccount;

std::uint16_t member(int m, int field) {
    return static_cast<std::uint16_t>(0x102 + 256 * m + field);
}
std::uint16_t object(int n) {
    return static_cast<std::uint16_t>(0xA7D + 5 * n);
}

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
    std::uint16_t next_text = kTexts;

    explicit Store(const std::vector<Weapon>& items, std::uint8_t soc = 0) {
        host().decisions = true;
        state::poke_ds_word(game, ks1::shop_menu::kNoBlink, 1);
        kit::ItemTable table;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Weapon& w = items[i];
            kit::ItemDef d;
            d.name(w.name).type(w.kind).byte(43, w.law).byte(44, w.tech).b39(w.quantity).b40(5);
            for (int b = 0; b < 4; ++b)
                d.byte(33 + b, static_cast<std::uint8_t>(w.price >> (8 * b)));
            table.def(static_cast<std::uint8_t>(i), d);
        }
        table.install(game);
        const char* names[] = {"Ann", "Bob", "Cy", "", ""};
        for (int m = 0; m < 5; ++m) {
            for (int i = 0; i < 20; ++i)
                state::party_poke_byte(game, member(m, i),
                                       i < static_cast<int>(std::string(names[m]).size())
                                           ? std::uint8_t(names[m][i])
                                           : 0);
            state::party_poke_byte(game, member(m, 0x25), names[m][0] ? 10 : 0);
            for (int c = 0; c < 23; ++c) state::party_poke_word(game, member(m, 0xCC + 2 * c), 0);
            for (int s = 0; s < 0x50; ++s) state::party_poke_byte(game, member(m, 0x29 + s), 0);
            for (int k = 0; k < 3; ++k) state::party_poke_byte(game, member(m, 0xC9 + k), 0);
            state::party_poke_byte(game, member(m, 0x19), m == 0 ? soc : 0);
            starport::set_payer_money(game, m, 0);
        }
        starport::set_payer_money(game, kAccount, 0);
        state::party_poke_byte(game, 1, 0);
        state::poke_ds_byte(game, starport::kLeader, 0);
        for (int n = 1; n <= 256; ++n) state::party_poke_byte(game, object(n), 0xFF);
        far_table(stores::kBuyMenu, {"Buy", "Sell"});
        far_table(stores::kWeaponMenu, {"Weapons", "Ammo", "Grenades"});
        far_table(stores::kGeneralMenu, {"Supplies", "Selling"});
        far_table(stores::kGrenadeNames, {"Frag", "Gas", "Rad"});
    }
    // A NUL-terminated text in the image; its offset.
    std::uint16_t put_text(const std::string& t) {
        const std::uint16_t at = next_text;
        engine::Bytes b(t.begin(), t.end());
        b.push_back(0);
        state::write_bytes(game, ks1::kDataSegment, at, b);
        next_text = static_cast<std::uint16_t>(next_text + b.size());
        return at;
    }
    void far_table(std::uint16_t table, const std::vector<std::string>& texts) {
        for (std::size_t k = 0; k < texts.size(); ++k)
            state::poke_far_ptr(game, static_cast<std::uint16_t>(table + 4 * k),
                                {put_text(texts[k]), ks1::kDataSegment});
    }
    std::uint32_t party(std::uint16_t at, unsigned width = 1) const {
        return width == 1 ? state::party_peek_byte(game, at)
               : width == 2
                   ? state::party_peek_word(game, at)
                   : state::party_peek_word(game, at) | state::party_peek_word(game, at + 2u) << 16;
    }
    std::uint16_t cell(int m, int c) const {
        return static_cast<std::uint16_t>(party(member(m, 0xCC + 2 * c), 2));
    }
    // Puts an object of item `id` (quantity q) into object slot n and member m's cell c.
    void give(int m, int c, int n, std::uint8_t id, std::uint8_t q = 0) {
        state::party_poke_byte(game, object(n), id);
        state::party_poke_byte(game, object(n) + 1u, q);
        state::party_poke_word(game, member(m, 0xCC + 2 * c), static_cast<std::uint16_t>(n));
    }
    // The titles of the decisions raised by the routine.
    std::vector<std::string> titles(const std::string& routine = "11571") {
        std::vector<std::string> out;
        for (const engine::play::Decision& d : host().presented)
            if (d.context.routine == routine) out.push_back(d.title.value_or(""));
        return out;
    }
    // The rows of every shop list shown, by label.
    std::vector<std::vector<std::string>> lists(const std::string& routine = "11571") const {
        std::vector<std::vector<std::string>> out;
        for (const engine::play::Decision& d : const_cast<Store*>(this)->host().presented) {
            if (d.context.routine != routine || !d.list) continue;
            std::vector<std::string> rows;
            for (const auto& row : d.list->rows) rows.push_back(row.label);
            out.push_back(rows);
        }
        return out;
    }
};

const std::vector<Weapon> kArms = {{"Blade", 1000, 1, 5, 0},
                                   {"Pistol", 999, 2, 4, 0x23},
                                   {"Laser", 500, 9, 9, 0x20},
                                   {"Rifle", 300, 1, 3, 0x20}};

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
    EXPECT_TRUE(saw) << [&] {
        std::string all;
        for (const auto& rows : lists)
            for (const auto& r : rows) all += r + "|";
        return all;
    }();
    EXPECT_EQ(s.party(member(1, 0xFC), 4), 2000u - 929u);
    EXPECT_EQ(s.cell(0, 0), 1);
    EXPECT_EQ(s.party(object(1)), 1u);
    EXPECT_EQ(s.party(object(1) + 1u), 0u);  // mode 0: no magazines
    EXPECT_EQ(s.party(object(1) + 2u), 5u);
    EXPECT_EQ(s.ds(stores::kStoreFlag, 2), 1u);
    EXPECT_EQ(s.ds(ks1::shop_menu::kRememberedRow, 1), 0u);
}

}  // namespace
