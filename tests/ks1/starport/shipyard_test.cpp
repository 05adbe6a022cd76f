/*
 * Plays key scripts through the starport's refuelling and checks the payer's money, the fuel level
 * and the unrefined counter afterwards. Desk pokes the payers, the tank, the ship flags and the
 * names of the two fuel kinds into memory, and each table row runs on a fresh Desk so that no
 * state carries over. The expected sums imply 80 credits a unit for kind 1 and 48 for kind 2.
 */
#include "ks1/starport/shipyard.h"

#include <gtest/gtest.h>

#include "ks1/starport/format.h"
#include "ks1/starport/shop_menu.h"
#include "tests/ks1/starport/starport_fixture.h"

namespace starport_shipyard_test {

namespace {

using namespace starport_test;
namespace state = ks1::state;
namespace starport = ks1::starport;
namespace shipyard = ks1::shipyard;

constexpr std::uint16_t kNames = 0xF000;

// The kit's starport with one living member, the account, a fuel level and the kind names.
struct Desk : Port {
    Desk(std::uint32_t member_money, std::uint32_t account, std::uint8_t fuel, std::uint8_t flags) {
        host().decisions = true;
        ks1::shop_menu::set_text_window(game, ks1::shop_menu::kStarportWindow);
        ks1::render::front_buffer(game);
        state::poke_ds_word(game, ks1::shop_menu::kNoBlink, 1);
        // Only member 0 gets a name byte, a nonzero byte at 0x25 and money. The others are
        // blanked, which leaves one member who can pay.
        for (std::uint16_t m = 0; m < 5; ++m) {
            const auto at = static_cast<std::uint16_t>(0x102 + 256 * m);
            state::party_poke_byte(game, at, m == 0 ? 'A' : 0);
            state::party_poke_byte(game, static_cast<std::uint16_t>(at + 1), 0);
            state::party_poke_byte(game, static_cast<std::uint16_t>(at + 0x25), m == 0 ? 10 : 0);
            starport::set_payer_money(game, m, m == 0 ? member_money : 0);
        }
        starport::set_payer_money(game, starport::kPartyAccount, account);
        state::party_poke_byte(game, shipyard::kFuel, fuel);
        // 99 is a marker that none of the scripts counts up to. Finding it afterwards means that
        // refuel() returned without writing the counter.
        state::party_poke_byte(game, shipyard::kFuelUnrefined, 99);
        state::party_poke_byte(game, shipyard::kShipFlags, flags);
        // The explicit length keeps the embedded NULs, which would otherwise end the string at
        // "Refined". That name and its NUL take 8 bytes, so the second one starts at kNames + 8.
        const std::string names("Refined\0Unrefined\0", 18);
        state::write_bytes(
            game, ks1::kDataSegment, kNames,
            engine::ByteView(reinterpret_cast<const std::uint8_t*>(names.data()), names.size()));
        state::poke_far_ptr(game, shipyard::kKindNames, {kNames, ks1::kDataSegment});
        state::poke_far_ptr(game, shipyard::kKindNames + 4, {kNames + 8, ks1::kDataSegment});
    }
    std::uint32_t fuel() const { return ks1::state::party_peek_byte(game, shipyard::kFuel); }
    std::uint32_t unrefined() const {
        return ks1::state::party_peek_byte(game, shipyard::kFuelUnrefined);
    }
};

TEST(Refuel, PurchasesByKeys) {
    struct Case {
        const char* what;
        std::uint32_t member_money;
        std::uint8_t fuel;
        std::uint8_t flags;
        std::vector<InputEvent> keys;
        std::uint32_t money_after;
        std::uint32_t fuel_after;
        std::uint32_t unrefined_after;
    };
    // Two Enters lead into the loop, where F adds a unit, A fills the tank and P pays. Three units
    // of kind 2 cost 144 and leave 856, with the counter at 3. Filling from 100 to 124 takes 24
    // units, or 1920 credits. A purchase of kind 1 sets the counter to 0.
    const Case cases[] = {
        {"a full tank changes nothing", 1000, 124, 0, {}, 1000, 124, 99},
        {"one kind-1 unit then pay",
         1000,
         10,
         0,
         {Key{kEnter}, Key{kEnter}, Key{'F'}, Key{'P'}},
         920,
         11,
         0},
        {"only kind 2 with the flag; single units counted",
         1000,
         10,
         0x10,
         {Key{kEnter}, Key{kEnter}, Key{'F'}, Key{'F'}, Key{'F'}, Key{'P'}},
         1000 - 3 * 48,
         13,
         3},
        {"Esc in the loop keeps money and fuel but writes the counter",
         1000,
         10,
         0x10,
         {Key{kEnter}, Key{kEnter}, Key{'F'}, Key{kEsc}, Key{kEsc}, Key{kEsc}},
         1000,
         10,
         1},
        {"filling the tank with room to spare",
         100000,
         100,
         0,
         {Key{kEnter}, Key{kEnter}, Key{'A'}, Key{'P'}},
         100000 - 24 * 80,
         124,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Desk d(c.member_money, 0, c.fuel, c.flags);
        d.input(c.keys);
        // The full-tank case queues no keys, so refuel() has to return there without asking
        // anything.
        shipyard::refuel(d.game);
        EXPECT_EQ(starport::payer_money(d.game, 0), c.money_after);
        EXPECT_EQ(d.fuel(), c.fuel_after);
        EXPECT_EQ(d.unrefined(), c.unrefined_after);
        // Leftover events would mean that refuel() ended before the script did.
        EXPECT_TRUE(d.host().events.empty());
    }
}

}  // namespace

}  // namespace starport_shipyard_test
