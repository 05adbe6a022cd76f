/*
 * Runs the ship desks (repair, ship ratings, gun names, buying and selling guns) with scripted
 * keys or picks, then checks the party's bytes and the payer's money. Yard sets up a world with
 * one living member and round prices, so that expected results can be worked out by hand. A
 * key-driven case builds a new Yard, overwrites the few bytes it is about, queues its keys, calls
 * one shipyard function and checks that no input is left. One repair is also answered through a
 * play session, to check the order of its questions and the keys formed from their state.
 */
#include <gtest/gtest.h>

#include <deque>

#include <fmt/format.h>
#include <string>
#include <utility>

#include "engine/play/answerer.h"
#include "ks1/starport/format.h"
#include "ks1/starport/shipyard.h"
#include "ks1/starport/shop_menu.h"
#include "tests/kit/play_stage.h"
#include "tests/ks1/starport/starport_fixture.h"

namespace starport_ship_desks_test {

namespace {

using namespace starport_test;
namespace state = ks1::state;
namespace starport = ks1::starport;
namespace shipyard = ks1::shipyard;

// Offset in the data segment where Yard puts the section names, eight bytes apart. A name may have
// seven characters at most besides its NUL; "Bridge" takes seven bytes in all.
constexpr std::uint16_t kNames = 0xF000;
constexpr std::uint16_t kLeaderRecord = 0x102;  // member 0
constexpr std::uint8_t kSectionBase = 10;       // price 10 + 2 * 5 = 20 a point
constexpr std::uint8_t kClass = 5;
// A rating starts from the base, gains the crew's skill bonus and is held at the cap. Without
// skills the value is min(30, 40) = 30.
constexpr std::uint8_t kRatingBase = 30;
constexpr std::uint8_t kRatingCap = 40;

// The levels start at 0x29 in the member record and the practice counters at 0x79, one byte a
// skill, so the two bytes of a skill lie 80 apart.
std::uint8_t practice(const ks1::GroundGame& game, std::uint8_t s) {
    return static_cast<std::uint8_t>(
        state::party_peek_byte(game, static_cast<std::uint16_t>(kLeaderRecord + 0x79 + s)));
}

void write_text(ks1::GroundGame& game, std::uint16_t at, std::string_view text) {
    // A string_view carries no terminator, so the text is copied with a NUL added. The write takes
    // one byte more than the text, and the caller must leave room for it.
    const std::string with_nul = std::string(text) + '\0';
    state::write_bytes(
        game, ks1::kDataSegment, at,
        engine::ByteView(reinterpret_cast<const std::uint8_t*>(with_nul.data()), with_nul.size()));
}

// The kit's starport with member 0 ("Ann", the leader, no skills) alive, the account, the
// section names, prices and rating classes, and the two gun price tables.
struct Yard : Port {
    Yard(std::uint32_t money, std::uint32_t account) {
        host().decisions = true;
        ks1::shop_menu::set_text_window(game, ks1::shop_menu::kStarportWindow);
        ks1::render::front_buffer(game);
        state::poke_ds_word(game, ks1::shop_menu::kNoBlink, 1);
        state::poke_ds_byte(game, starport::kLeader, 0);
        // Member records are 256 bytes apart. Only member 0 gets a name, a nonzero byte at 0x25
        // and money; clearing the other four keeps them from being offered as payers. Index 3 of
        // "Ann" is its NUL, so the name is terminated.
        for (std::uint16_t m = 0; m < 5; ++m) {
            const auto at = static_cast<std::uint16_t>(0x102 + 256 * m);
            for (std::uint16_t i = 0; i < 4; ++i)
                state::party_poke_byte(game, static_cast<std::uint16_t>(at + i),
                                       m == 0 ? std::uint8_t("Ann"[i]) : 0);
            state::party_poke_byte(game, static_cast<std::uint16_t>(at + 0x25), m == 0 ? 10 : 0);
            // Clears 160 bytes, the 80 levels and the 80 practice counters together, so a case
            // starts with no bonus and practice at zero.
            for (std::uint16_t s = 0x29; s < 0xC9; ++s)
                state::party_poke_byte(game, static_cast<std::uint16_t>(at + s), 0);
            starport::set_payer_money(game, m, m == 0 ? money : 0);
        }
        starport::set_payer_money(game, starport::kPartyAccount, account);
        for (std::uint16_t i = 0; i < 5; ++i) {
            state::party_poke_byte(game, static_cast<std::uint16_t>(shipyard::kShipDamage + i), 0);
            state::party_poke_byte(game, static_cast<std::uint16_t>(shipyard::kStations + i), 0);
        }
        // 77 is a marker: a rating that still reads 77 was not written. There are four ratings for
        // five sections, as the hull has none.
        for (std::uint16_t i = 0; i < 4; ++i)
            state::party_poke_byte(game, static_cast<std::uint16_t>(shipyard::kShipStats + i), 77);
        const char* names[] = {"Drive", "Bridge", "Gun 1", "Gun 2", "Hull"};
        for (std::uint16_t s = 0; s < 5; ++s) {
            const auto at = static_cast<std::uint16_t>(kNames + 8 * s);
            write_text(game, at, names[s]);
            // The names are found through a table of far pointers, four bytes an entry, so both
            // the text and its pointer must be written.
            state::poke_far_ptr(game, static_cast<std::uint16_t>(shipyard::kSectionNames + 4 * s),
                                {at, ks1::kDataSegment});
            state::poke_ds_byte(game, static_cast<std::uint16_t>(shipyard::kSectionPrices + s),
                                kSectionBase);
        }
        state::poke_ds_byte(game, starport::kStarportClass, kClass);
        // Each class is a pair of bytes, base then cap. All three classes get the same pair, so
        // differences between sections come from the skills alone.
        for (std::uint16_t c = 0; c < 3; ++c) {
            state::poke_ds_byte(game, static_cast<std::uint16_t>(shipyard::kRatingClasses + 2 * c),
                                kRatingBase);
            state::poke_ds_byte(
                game, static_cast<std::uint16_t>(shipyard::kRatingClasses + 2 * c + 1), kRatingCap);
        }
        write_text(game, shipyard::kNothingDamaged, "All sound.");
        write_text(game, shipyard::kSectionTitle, "Which section?");
        write_text(game, shipyard::kRepairPayerTitle, "Who pays?");
        write_text(game, shipyard::kRepairPrompt, "Repair All Pay");
        // Prices are two words, low word first, and the high word is cleared. Entry i costs 100 *
        // (i + 1) and sells from 1000 * (i + 1). A bay holds i + 1, with 0 for empty, so gun 2
        // costs 200 and sells from 2000.
        for (std::uint16_t i = 0; i < 9; ++i) {
            state::poke_ds_word(game, static_cast<std::uint16_t>(shipyard::kGunPrices + 4 * i),
                                100u * (i + 1));
            state::poke_ds_word(game, static_cast<std::uint16_t>(shipyard::kGunPrices + 4 * i + 2),
                                0);
            state::poke_ds_word(game, static_cast<std::uint16_t>(shipyard::kGunSalePrices + 4 * i),
                                1000u * (i + 1));
            state::poke_ds_word(
                game, static_cast<std::uint16_t>(shipyard::kGunSalePrices + 4 * i + 2), 0);
        }
    }
    std::uint8_t party(std::uint16_t at) const {
        return static_cast<std::uint8_t>(state::party_peek_byte(game, at));
    }
    std::uint32_t money(std::int32_t payer = 0) const { return starport::payer_money(game, payer); }
    std::vector<std::string> sites() {
        std::vector<std::string> out;
        for (const engine::play::Decision& d : host().presented) out.push_back(d.context.routine);
        return out;
    }
};

// The two Enters pick the damaged section and the payer; R repairs one point at 20, A as many as
// the money allows, and P pays. Damage and money change only on P, so Esc drops what was repaired
// so far. With 65, three times R leaves 45, 25 and 5, and damage 50 becomes 47.
TEST(Repair, VisitsByKeys) {
    struct Case {
        const char* what;
        std::uint16_t section;  // party offset of the damaged byte
        std::uint8_t damage;
        std::uint32_t money;
        std::vector<InputEvent> keys;
        std::uint8_t damage_after;
        std::uint32_t money_after;
        // A rating keeps only its low byte: 53 * 30 = 1590 is stored as 54. The value 77 expects
        // no write at all.
        std::uint8_t stat_after;  // of section 0
    };
    const std::uint16_t drive = shipyard::kShipDamage;
    const std::uint16_t hull = shipyard::kShipDamage + 4;
    const Case cases[] = {
        // (100 - 49) * min(30, 40) = 1530, low byte 250.
        {"one point, then pay at once",
         drive,
         50,
         1000,
         {Key{kEnter}, Key{kEnter}, Key{'R'}, Key{'P'}},
         49,
         980,
         250},
        {"the hull alone: repaired all, confirmed, no rating written",
         hull,
         10,
         1000,
         {Key{kEnter}, Key{kEnter}, Key{'A'}, Key{'P'}},
         0,
         800,
         77},
        {"single points until the money is down to the price",
         drive,
         50,
         65,
         {Key{kEnter}, Key{kEnter}, Key{'R'}, Key{'R'}, Key{'R'}, Key{'P'}},
         47,
         5,
         static_cast<std::uint8_t>(53 * 30)},
        // 70 / 20 = 3 points; the payer, left with 10, is no longer listed for the same section.
        {"repair all with too little money, confirmed, then no payer left",
         drive,
         50,
         70,
         {Key{kEnter}, Key{kEnter}, Key{'A'}, Key{'P'}, Key{kEsc}},
         47,
         10,
         static_cast<std::uint8_t>(53 * 30)},
        {"Esc at the closing question of a full repair writes nothing and leaves",
         drive,
         5,
         1000,
         {Key{kEnter}, Key{kEnter}, Key{'A'}, Key{kEsc}},
         5,
         1000,
         77},
        {"Esc in the loop goes back to the payer list",
         drive,
         5,
         1000,
         {Key{kEnter}, Key{kEnter}, Key{'R'}, Key{kEsc}, Key{kEsc}, Key{kEsc}},
         5,
         1000,
         77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Yard y(c.money, 0);
        state::party_poke_byte(y.game, c.section, c.damage);
        y.input(c.keys);
        shipyard::repair(y.game);
        EXPECT_EQ(y.party(c.section), c.damage_after);
        EXPECT_EQ(y.money(), c.money_after);
        EXPECT_EQ(y.party(shipyard::kShipStats), c.stat_after);
        // Leftover keys would mean that the desk closed sooner than the case describes.
        EXPECT_TRUE(y.host().events.empty());
    }
}

// Yard sets all five damage bytes to 0, so the desk must neither ask a question nor take money.
TEST(Repair, NothingDamagedShowsItsTextOnly) {
    Yard y(1000, 0);
    shipyard::repair(y.game);
    EXPECT_TRUE(y.host().presented.empty());
    EXPECT_EQ(y.money(), 1000u);
}

// In the first case the value is 30 + 6 + 2 = 38, and 90 * 38 = 3420 is stored as 92. The last
// case differs only in the station byte: with 5 there, section 0 gets the plain 30 and nobody
// practises.
TEST(Repair, RatingsFollowTheClassAndTheStationsGate) {
    struct Case {
        std::uint8_t section;
        std::uint8_t station4;
        std::uint8_t stat;
        std::uint8_t practice_added;
    };
    // Leader skill 13 at level 2 and 19 at 1: class 0 adds 3*2 + 2*1, class 1 adds 3*1, class
    // 2 adds 3*1; the cap is 40; damage 10 leaves (100 - 10) times the value.
    const Case cases[] = {
        {0, 4, static_cast<std::uint8_t>(90 * 38), 1},
        {1, 0, static_cast<std::uint8_t>(90 * 33), 1},
        {2, 0, static_cast<std::uint8_t>(90 * 33), 1},
        {3, 0, static_cast<std::uint8_t>(90 * 33), 1},
        {0, 5, static_cast<std::uint8_t>(90 * 30), 0},
    };
    for (const Case& c : cases) {
        // Section times ten plus the station byte gives a number of its own to each case, so the
        // two for section 0 show up as 4 and 5.
        SCOPED_TRACE(int{c.section} * 10 + c.station4);
        Yard y(0, 0);
        state::party_poke_byte(y.game, kLeaderRecord + 0x29 + 13, 2);
        state::party_poke_byte(y.game, kLeaderRecord + 0x29 + 19, 1);
        state::party_poke_byte(y.game, shipyard::kStations + 4, c.station4);
        state::party_poke_byte(y.game,
                               static_cast<std::uint16_t>(shipyard::kShipDamage + c.section), 10);
        shipyard::update_ship_stat(y.game, c.section);
        EXPECT_EQ(y.party(static_cast<std::uint16_t>(shipyard::kShipStats + c.section)), c.stat);
        // Practice does not depend on the level: all seven skills gain the same point, although
        // only 13 and 19 were given a level, and whichever section is rated.
        for (const std::uint8_t s : {13, 17, 19, 52, 42, 68, 27})
            EXPECT_EQ(practice(y.game, s), c.practice_added) << int{s};
    }
}

// FNV-1a 64 over the length (8 bytes, little-endian) and the bytes, as decision keys are formed.
std::string fnv1a(const engine::Bytes& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    engine::Bytes all;
    // Shifting takes the low byte first whatever the byte order of the machine, so the hash is the
    // same everywhere.
    for (unsigned i = 0; i < 8; ++i)
        all.push_back(static_cast<std::uint8_t>(std::uint64_t{bytes.size()} >> (8 * i)));
    all.insert(all.end(), bytes.begin(), bytes.end());
    for (const std::uint8_t b : all) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    // Padded to sixteen digits, since a hash with leading zeros would otherwise not match the text
    // of the key.
    return fmt::format("{:016x}", h);
}

// The same visit as the key-driven repair with too little money: 70 pays for 70 / 20 = 3 points,
// so damage ends at 47 and 10 is left. Here the answers are tied to the routine that asks, so a
// question out of order fails at once.
TEST(Repair, DecisionsAnsweredByIdOnASessionHost) {
    Yard y(70, 0);
    state::party_poke_byte(y.game, shipyard::kShipDamage, 50);
    y.game.host = std::make_unique<kit::SessionHost>();
    auto& host = static_cast<kit::SessionHost&>(*y.game.host);
    // Each pair is the routine expected to ask and the answer to give it. After paying, the first
    // list comes up again and has to be left with "exit".
    std::deque<std::pair<std::string, engine::play::Pick>> picks = {
        {"11571", engine::play::PickRow{"list:11571/0", 1}},
        {"1199B", engine::play::PickRow{"list:1199B/0", 1}},
        {"16A2F", engine::play::PickId{"all"}},
        {"shipyard.pay", engine::play::PickId{"pay"}},
        {"11571", engine::play::PickId{"exit"}},
    };
    std::vector<std::string> tables;
    host.session.answer_hook = [&](engine::play::PlaySession& s) {
        ASSERT_FALSE(picks.empty());
        EXPECT_EQ(s.pending()->context.routine, picks.front().first);
        // A decision without a table adds an empty string, which keeps the index in tables equal
        // to the number of the question.
        tables.push_back(s.pending()->context.table.value_or(""));
        ASSERT_TRUE(engine::answerer::choose(s, {s.pending()->id, picks.front().second}));
        picks.pop_front();
    };
    shipyard::repair(y.game);
    EXPECT_TRUE(picks.empty());
    EXPECT_EQ(y.party(shipyard::kShipDamage), 47);
    EXPECT_EQ(y.money(), 10u);
    // damage, money, starting money, payer, section, ran-out flag; then at the closing damage,
    // money, payer, section, ran-out flag.
    ASSERT_GE(tables.size(), 4u);
    // Index 2 is the question answered with "all", asked while damage and money are still 50 and
    // 70. Index 3 is the closing one, after three points were bought and the money ran out, so its
    // last word is 1.
    EXPECT_NE(tables[2].find(fnv1a(shipyard::key_words({50, 70, 70, 0, 0, 0}))), std::string::npos)
        << tables[2];
    EXPECT_NE(tables[3].find(fnv1a(shipyard::key_words({47, 10, 0, 0, 1}))), std::string::npos)
        << tables[3];
}

// The one-line form pads the laser names into columns: TL8 is followed by two spaces where TL13
// has one, and Beam Laser by two where Pulse Laser has one, for 26 characters each. The tabbed
// form marks the break with ^ instead. The launcher has no level or power and is not padded.
TEST(GunNames, BothForms) {
    struct Case {
        std::uint8_t f;
        const char* tabbed;
        const char* one_line;
    };
    const Case cases[] = {
        {0, "TL8 ^Beam Laser (pwr:25)", "TL8  Beam Laser  (pwr:25) "},
        {3, "TL13 ^Beam Laser (pwr:50)", "TL13 Beam Laser  (pwr:50) "},
        {6, "TL13 ^Pulse Laser (pwr:25)", "TL13 Pulse Laser (pwr:25) "},
        {8, "Missile Launcher^", "Missile Launcher"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shipyard::gun_name(c.f, shipyard::GunForm::tabbed), c.tabbed);
        EXPECT_EQ(shipyard::gun_name(c.f, shipyard::GunForm::one_line), c.one_line);
    }
}

// The first Enter picks the payer, and each Down moves one gun on before the second Enter buys.
// One Down gives gun 2 for 200. Two give gun 3, where level 50 would cut the price further but it
// stops at 80 % of 300, which is 240.
TEST(BuyWeapon, PurchasesByKeys) {
    struct Case {
        const char* what;
        std::uint8_t bay1, bay2;
        std::uint8_t trader;  // the leader's level in skill 67
        std::uint32_t money;
        std::vector<InputEvent> keys;
        std::uint8_t bay1_after, bay2_after;
        std::uint32_t money_after;
        // Practice comes from the visit and not from the purchase: the refused gun still earns a
        // point, while two full bays end the visit before any is given.
        std::uint8_t practice_after;
    };
    const Case cases[] = {
        {"both bays full: nothing, no practice", 1, 2, 0, 5000, {}, 1, 2, 5000, 0},
        {"bay 1 empty, bay 2 holding a gun: the purchase goes into bay 1",
         0,
         4,
         0,
         5000,
         {Key{kEnter}, Key{kDown}, Key{kEnter}},
         2,
         4,
         5000 - 200,
         1},
        {"the price never falls below 80 %",
         0,
         0,
         50,
         5000,
         {Key{kEnter}, Key{kDown}, Key{kDown}, Key{kEnter}},
         3,
         0,
         5000 - 240,
         1},
        {"a dearer gun is refused by the menu",
         0,
         0,
         0,
         150,
         {Key{kEnter}, Key{kDown}, Key{kEnter}, Key{kEsc}, Key{kEsc}},
         0,
         0,
         150,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Yard y(c.money, 0);
        state::party_poke_byte(y.game, shipyard::kGunBays, c.bay1);
        state::party_poke_byte(y.game, shipyard::kGunBays + 1, c.bay2);
        // Wear on the first gun's section, which a gun bought into bay 1 must reset to 0.
        state::party_poke_byte(y.game, shipyard::kShipDamage + 2, 33);
        state::party_poke_byte(y.game, kLeaderRecord + 0x29 + 67, c.trader);
        y.input(c.keys);
        shipyard::buy_weapon(y.game);
        EXPECT_EQ(y.party(shipyard::kGunBays), c.bay1_after);
        EXPECT_EQ(y.party(shipyard::kGunBays + 1), c.bay2_after);
        EXPECT_EQ(y.money(), c.money_after);
        // The wear is checked only if bay 1 changed, since a visit without a purchase is not
        // expected to clear it.
        if (c.bay1_after != c.bay1) {
            EXPECT_EQ(y.party(shipyard::kShipDamage + 2), 0);
        }
        EXPECT_EQ(practice(y.game, 67), c.practice_after);
        EXPECT_TRUE(y.host().events.empty());
    }
}

// The wear rate is 80 % less the damage, and it applies after the falling price. Damage 79 leaves
// 1 % of 1400, which is 14. Damage 200 is treated like 0 and gives 80 %, which is 1120.
TEST(SellWeapon, SalesByKeys) {
    struct Case {
        const char* what;
        std::uint8_t bay1, bay2;
        std::uint8_t damage1, damage2;
        std::vector<InputEvent> keys;
        std::uint8_t bay1_after, bay2_after;
        // Yard starts with no money here, so the payee's balance at the end is exactly what the
        // sale paid.
        std::uint32_t paid;
        // One pass through the payee list ends at 2 and two passes at 3; with both bays empty no
        // practice is given.
        std::uint8_t practice_after;
    };
    // No skills: 100 % then 70 %; gun 2 sells from 2000: 1400 before the bay's wear.
    const Case cases[] = {
        {"both bays empty", 0, 0, 0, 0, {}, 0, 0, 0, 0},
        {"an undamaged bay at 80 %", 2, 0, 0, 0, {Key{kEnter}, Key{kEnter}}, 0, 0, 1120, 2},
        {"damage 79 leaves 1 %", 2, 0, 79, 0, {Key{kEnter}, Key{kEnter}}, 0, 0, 14, 2},
        {"damage 80 or more counts as none",
         0,
         2,
         0,
         200,
         {Key{kEnter}, Key{kEnter}},
         0,
         0,
         1120,
         2},
        // A second payee pass lowers the prices again: 1400 * 70 % = 980, then 80 %.
        {"the second pass sells lower",
         2,
         9,
         0,
         0,
         {Key{kEnter}, Key{kEsc}, Key{kEnter}, Key{kEnter}},
         0,
         9,
         784,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Yard y(0, 0);
        state::party_poke_byte(y.game, shipyard::kGunBays, c.bay1);
        state::party_poke_byte(y.game, shipyard::kGunBays + 1, c.bay2);
        state::party_poke_byte(y.game, shipyard::kShipDamage + 2, c.damage1);
        state::party_poke_byte(y.game, shipyard::kShipDamage + 3, c.damage2);
        y.input(c.keys);
        shipyard::sell_weapon(y.game);
        EXPECT_EQ(y.party(shipyard::kGunBays), c.bay1_after);
        EXPECT_EQ(y.party(shipyard::kGunBays + 1), c.bay2_after);
        EXPECT_EQ(y.money(), c.paid);
        // Unlike a purchase, a sale leaves the bay's wear as it was, even though the bay is now
        // empty.
        EXPECT_EQ(y.party(shipyard::kShipDamage + 2), c.damage1);
        EXPECT_EQ(practice(y.game, 61), c.practice_after);
        EXPECT_TRUE(y.host().events.empty());
    }
}

}  // namespace

}  // namespace starport_ship_desks_test
