// The chargen driver: which pool-menu items are offered, the pick lists, and whole generations
// through the menus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks1/chargen/pool.h"
#include "tests/kit/cg_career.h"
#include "tests/ks1/chargen/fixture.h"

namespace {

using A = ks1::pool::PoolAction;

struct MenuCase {
    const char* name;
    std::vector<std::uint8_t> used;  // used slots
    std::vector<std::uint8_t> party;  // party slot bytes (slot + 1)
    std::uint8_t save_flag;
    std::vector<A> offered;
};

class PoolMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(PoolMenu, OffersItemsByCondition) {
    const MenuCase& c = GetParam();
    cgtest::Cg cg{kit::career_cg_dat()};
    ks1::Roster roster = ks1::record::new_roster(cg->image);
    for (std::uint8_t s : c.used) roster.records.in_use[s] = 1;
    cg->image.ds()[ks1::record::kCount] = static_cast<std::uint8_t>(c.used.size());
    cg->image.ds()[0x2781] = c.save_flag;
    for (std::size_t k = 0; k < c.party.size(); ++k) roster.party[k] = c.party[k];
    roster.party_count = static_cast<std::uint8_t>(c.party.size());
    EXPECT_EQ(ks1::pool::pool_menu_actions(roster), c.offered);
}

const std::vector<std::uint8_t> kFifteen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

INSTANTIATE_TEST_SUITE_P(
    Cases, PoolMenu,
    ::testing::Values(
        MenuCase{"empty_unsaved", {}, {}, 0, {A::New}},
        MenuCase{"empty_saved", {}, {}, 1, {A::New, A::Save}},
        MenuCase{"one_free", {3}, {}, 0, {A::New, A::Delete, A::Examine, A::Nothing, A::Add}},
        MenuCase{"all_in_party", {0, 1}, {1, 2}, 1,
                 {A::New, A::Save, A::Examine, A::Nothing, A::Remove, A::Start}},
        MenuCase{"party_of_five", {0, 1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 0,
                 {A::New, A::Delete, A::Examine, A::Nothing, A::Remove, A::Start}},
        MenuCase{"full_pool", kFifteen, {2}, 0,
                 {A::Delete, A::Examine, A::Nothing, A::Add, A::Remove, A::Start}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PoolLists, EligibleSlotsNamesAndParty) {
    cgtest::Cg cg{kit::career_cg_dat()};
    ks1::Roster roster = ks1::record::new_roster(cg->image);
    const char* names[] = {"Ann", "Bob", "Cy"};
    for (std::uint8_t s = 0; s < 3; ++s) {
        roster.records.in_use[s * 2] = 1;
        std::copy_n(names[s], 3, roster.records.record(s * 2).begin());
    }
    roster.party = {0, 5, 0, 1, 0};
    EXPECT_EQ(ks1::pool::eligible_characters(roster, true), (std::vector<std::uint8_t>{0, 2, 4}));
    EXPECT_EQ(ks1::pool::eligible_characters(roster, false), (std::vector<std::uint8_t>{2}));
    EXPECT_EQ(ks1::pool::character_names(roster, {0, 4}), (std::vector<std::string>{"Ann", "Cy"}));
    EXPECT_EQ(ks1::pool::party_slots_in_use(roster), (std::vector<std::uint8_t>{1, 3}));
    EXPECT_EQ(ks1::pool::party_names(roster, {1, 3}), (std::vector<std::string>{"Cy", "Ann"}));
}

}  // namespace
