/*
 * Checks how skill levels become a trade discount and how a payer's money is stored. The tests
 * write a fresh game's party memory directly, call the starport functions, then read the same
 * bytes back. Practice counts build up across calls within a test, so the order of its calls
 * matters.
 */
#include "ks1/starport/format.h"

#include <gtest/gtest.h>

#include "ks1/machine/memory_access.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

namespace starport = ks1::starport;
namespace state = ks1::state;

constexpr std::uint16_t kMember = 0x102;

std::uint16_t at(std::uint16_t m, std::uint16_t field) {
    return static_cast<std::uint16_t>(kMember + 256 * m + field);
}

// Brokerage is read from the leader's record, so member 2 is made leader and member 0 must keep
// its zero counts.
TEST(TradeSkills, BrokerageCountsPracticeOfEachSkillAtEveryCall) {
    ks1::GroundGame g = ground_test::make_game();
    state::poke_ds_byte(g, starport::kLeader, 2);
    // Trader 3, Streetwise 5, Carousing 2, Liaison 8: 6 + 1 + 0 + 2.
    const std::pair<std::uint8_t, std::uint8_t> levels[] = {{starport::kTrader, 3},
                                                            {starport::kStreetwise, 5},
                                                            {starport::kCarousing, 2},
                                                            {starport::kLiaison, 8}};
    for (const auto& [skill, level] : levels) state::party_poke_byte(g, at(2, 0x29 + skill), level);
    // Two calls take the byte from 255 through 0 to 1, and Liaison from 7 to 9.
    state::party_poke_byte(g, at(2, 0x79 + starport::kTrader), 255);
    state::party_poke_byte(g, at(2, 0x79 + starport::kLiaison), 7);
    EXPECT_EQ(starport::brokerage(g), 9);
    EXPECT_EQ(starport::brokerage(g), 9);
    EXPECT_EQ(state::party_peek_byte(g, at(2, 0x79 + starport::kTrader)), 1u);  // wrapped
    EXPECT_EQ(state::party_peek_byte(g, at(2, 0x79 + starport::kStreetwise)), 2u);
    EXPECT_EQ(state::party_peek_byte(g, at(2, 0x79 + starport::kCarousing)), 2u);
    EXPECT_EQ(state::party_peek_byte(g, at(2, 0x79 + starport::kLiaison)), 9u);
    // Member 0 (the leader) is untouched.
    EXPECT_EQ(state::party_peek_byte(g, at(0, 0x79 + starport::kTrader)), 0u);

    // The discount adds Soc / 5 of the first member of the marching order, not the leader's.
    state::party_poke_byte(g, 1, 4);
    // 14 / 5 gives 2; using the leader's 99 would add 19 instead. The discount calls for brokerage
    // again, hence Streetwise's third practice below.
    state::party_poke_byte(g, at(4, 0x19), 14);
    state::party_poke_byte(g, at(2, 0x19), 99);
    EXPECT_EQ(starport::store_discount(g), 9 + 2);
    EXPECT_EQ(state::party_peek_byte(g, at(2, 0x79 + starport::kStreetwise)), 3u);

    EXPECT_EQ(starport::use_leader_skill(g, 36), 0u);
    EXPECT_EQ(state::party_peek_byte(g, at(2, 0x79 + 36)), 1u);
}

TEST(TradeSkills, PayerMoneyGoesToTheAccountOrTheMember) {
    ks1::GroundGame g = ground_test::make_game();
    starport::set_payer_money(g, starport::kPartyAccount, 0x12345678u);
    starport::set_payer_money(g, 3, 0xA0B0C0D0u);
    // Paying nobody must leave both amounts just written unchanged.
    starport::set_payer_money(g, starport::kNobody, 5);
    EXPECT_EQ(state::party_peek_word(g, 0x88), 0x5678u);
    EXPECT_EQ(state::party_peek_word(g, 0x8A), 0x1234u);
    // Low word first: member 3's amount starts at 0x102 + 0x300 + 0xFC.
    EXPECT_EQ(state::party_peek_word(g, 0x1FE + 0x300), 0xC0D0u);
    EXPECT_EQ(state::party_peek_word(g, 0x200 + 0x300), 0xA0B0u);
    EXPECT_EQ(starport::payer_money(g, 3), 0xA0B0C0D0u);
    EXPECT_EQ(starport::payer_money(g, starport::kPartyAccount), 0x12345678u);
}

}  // namespace
