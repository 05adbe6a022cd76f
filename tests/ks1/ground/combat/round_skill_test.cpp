#include "ks1/ground/combat/round_skill.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "ks1/ground/items/cells.h"
#include "tests/ks1/ground/game_fixture.h"
#include "tests/ks1/ground/items/items_fixture.h"

namespace {

using ground_test::Dice;
using ks1::GroundGame;
using ks1::round::SkillTerm;
namespace ci = ks1::commands_items;

// The item world's five members, the generator starting at `seed`.
struct Members {
    GroundGame game;
    explicit Members(std::uint32_t seed) : game(items_test::booted()) { game.rng_state = seed; }
    void set_skill(std::uint16_t m, std::uint16_t k, std::uint8_t v) {
        ci::set_member_byte(game, m, static_cast<std::uint16_t>(ci::kSkills + k), v);
    }
};

TEST(SkillCheck, OneDieFirstThenTheTermsAndHalfOfSkill36) {
    const std::uint32_t seed = 0x1234;
    Members g(seed);
    g.set_skill(1, 59, 7);                            // ceil(7 / 2) = 4
    g.set_skill(1, ks1::round::kCheckBonusSkill, 9);  // 9 / 2 = 4
    ci::set_member_byte(g.game, 1, 0x14 + 3, 14);     // Intelligence 14 / 5 = 2
    const SkillTerm terms[] = {{SkillTerm::kSkill, 59, 2},
                               {SkillTerm::kAttribute, 3, 5},
                               {SkillTerm::kConstant, 0xFFFE, 0},  // -2
                               {7, 1, 1}};                         // an unknown kind adds 0
    Dice dice{seed};
    for (int round = 0; round < 3; ++round) {
        const int total = dice.draw(6) + 1 + 4 + 2 - 2 + 4;
        // One draw a check: the target just reached passes, one above it fails on the next die.
        EXPECT_TRUE(ks1::round::skill_check(g.game, 1, static_cast<std::uint16_t>(total), terms));
        EXPECT_EQ(g.game.rng_state, dice.state);
        const int next = dice.draw(6) + 1 + 4 + 2 - 2 + 4;
        EXPECT_FALSE(
            ks1::round::skill_check(g.game, 1, static_cast<std::uint16_t>(next + 1), terms));
        EXPECT_EQ(g.game.rng_state, dice.state);
    }
    // Each check raised the progress of skill 59 and of skill 36, and nothing else.
    EXPECT_EQ(ci::member_byte(g.game, 1, 0x79 + 59), 6);
    EXPECT_EQ(ci::member_byte(g.game, 1, 0x79 + 36), 6);
    EXPECT_EQ(ci::member_byte(g.game, 1, 0x79 + 3), 0);

    // A total of 32,768 or more wraps negative and fails even a target of 0.
    const SkillTerm huge[] = {{SkillTerm::kConstant, 0x7FFF, 1}};
    EXPECT_FALSE(ks1::round::skill_check(g.game, 1, 0, huge));
    // Skill terms round up by their divisor; a divisor of 0 counts as 1.
    g.set_skill(2, 10, 1);
    const SkillTerm up[] = {{SkillTerm::kSkill, 10, 3}, {SkillTerm::kSkill, 10, 0}};
    const int die = Dice{g.game.rng_state}.draw(6) + 1;
    EXPECT_TRUE(ks1::round::skill_check(g.game, 2, static_cast<std::uint16_t>(die + 2), up));
    EXPECT_EQ(ci::member_byte(g.game, 2, 0x79 + 10), 2);
}

}  // namespace
