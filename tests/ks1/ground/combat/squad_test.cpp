/*
 * Checks how commands queued by the host reach the ground game, and the number rules of squad
 * fights. sync_squad empties the queue in order: turn actions come back as squad commands, while
 * balance and classic entries are used up on the spot by changing game fields or the combat state.
 * The rule tests compare the lookups for difficulty, task, damage and dice with values written out
 * here. The hit-pool test works through the combat state, which remembers lowered pools and the
 * NPCs already warned about, so a fresh state starts over.
 */
#include "ks1/ground/combat/squad.h"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "engine/core/panic.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/prompts/turns.h"
#include "tests/kit/prompt_game.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using namespace ks1;
using squad::GroundCommand;
using Target = orders::Target;
namespace action = turns::action;

const round::Unit kNpc3{round::Unit::Kind::Npc, 3};

TEST(SquadSwitch, DrainsInOrderSwitchesAndDrops) {
    GroundGame game = kit::prompt_game(kit::DsImage{});
    kit::FakeHost& host = kit::fake_host(game);
    // A state has to exist beforehand, or the classic(1) entry could not be seen to remove it.
    game.combat = round::combat_state_new();
    const GroundCommand hover =
        GroundCommand::aimed(squad::kCommandHover, Target{round::Cell{3, 4}});
    // Nine entries go in and five come out. The integer is dropped, the two balance entries and
    // classic(1) act on the game, and the rest keep their order. choose(2) is still delivered
    // although the combat state went just before it.
    host.commands = {
        hover,
        turns::TurnAction{action::EndTurn{}},
        std::any(7),  // a value of another type: dropped
        GroundCommand::balance(0, 1),
        turns::TurnAction{action::Command{turns::Verb::Fire, kNpc3}},
        GroundCommand::balance(1, 0),  // the later values stay
        GroundCommand::of(squad::kCommandClick),
        GroundCommand::classic(1),
        turns::TurnAction{action::MenuEntry{2}},
    };
    const std::vector<GroundCommand> got = squad::sync_squad(game);
    const std::vector<GroundCommand> want = {
        hover,
        GroundCommand::of(squad::kCommandFinishTurn),
        GroundCommand::run_op(orders::Op::of(orders::OpKind::Fire), kNpc3),
        GroundCommand::of(squad::kCommandClick),
        GroundCommand::choose(2),
    };
    EXPECT_EQ(got, want);
    EXPECT_TRUE(host.commands.empty());
    // The two balance entries carry swapped values, (0, 1) and then (1, 0). Reading 1 and 0 here
    // shows that the second one overwrote both fields.
    EXPECT_EQ(game.grenade_range, 1);
    EXPECT_EQ(game.npc_selective_autofire, 0);
    EXPECT_FALSE(game.combat) << "kind 24 with byte 1 set drops the state";

    // Byte 1 zero creates an empty state, and leaves an existing one alone.
    host.commands = {GroundCommand::classic(0)};
    // The returned list is empty although the queue was not, since a classic entry is used up
    // inside sync_squad.
    EXPECT_TRUE(squad::sync_squad(game).empty());
    ASSERT_TRUE(game.combat);
    EXPECT_EQ(*game.combat, round::combat_state_new());
    // The extra log line is a marker: a state made anew by the next classic(0) would lack it.
    game.combat->p1.log.push_back("kept");
    host.commands = {GroundCommand::classic(0)};
    EXPECT_TRUE(squad::sync_squad(game).empty());
    EXPECT_EQ(game.combat->p1.log, std::vector<std::string>{"kept"});
}

TEST(SquadSwitch, EveryTurnActionBecomesItsCommand) {
    struct Case {
        turns::TurnAction in;
        GroundCommand want;
    };
    using orders::Op;
    using orders::OpKind;
    const Target cell = round::Cell{1, 2};
    // Move turns into a moving operation with MoveMode::Auto. The other verbs give an operation of
    // their own kind, and the target is carried over unchanged.
    const Case cases[] = {
        {action::OpenMenu{cell}, GroundCommand::aimed(squad::kCommandOpenMenu, cell)},
        {action::CloseMenu{}, GroundCommand::of(squad::kCommandCloseMenu)},
        {action::SelectMember{3}, GroundCommand::select(3)},
        {action::MenuEntry{4}, GroundCommand::choose(4)},
        {action::EndTurn{}, GroundCommand::of(squad::kCommandFinishTurn)},
        {action::Continue{}, GroundCommand::of(squad::kCommandCarryOn)},
        {action::Command{turns::Verb::Move, cell},
         GroundCommand::run_op(Op::moving(orders::MoveMode::Auto), cell)},
        {action::Command{turns::Verb::Fire, kNpc3},
         GroundCommand::run_op(Op::of(OpKind::Fire), kNpc3)},
        {action::Command{turns::Verb::Take, Target{orders::target::Object{9}}},
         GroundCommand::run_op(Op::of(OpKind::Take), orders::target::Object{9})},
        {action::Command{turns::Verb::Converse, kNpc3},
         GroundCommand::run_op(Op::of(OpKind::Converse), kNpc3)},
        {action::Command{turns::Verb::Hold, round::Unit{}},
         GroundCommand::run_op(Op::of(OpKind::Hold), round::Unit{})},
    };
    GroundGame game = kit::prompt_game(kit::DsImage{});
    for (const Case& c : cases) kit::fake_host(game).commands.push_back(c.in);
    const std::vector<GroundCommand> got = squad::sync_squad(game);
    // Has to stop the test on a wrong count, because the loop below uses the result's length to
    // index cases. Entry i of the result belongs to row i, as the queue is emptied in order.
    ASSERT_EQ(got.size(), std::size(cases));
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].want) << i;
    EXPECT_FALSE(game.combat) << "no command of a turn action switches the combat";
}

TEST(SquadRules, NamesAndDifficultyRows) {
    EXPECT_EQ(squad::difficulty_name(0), "Simple");
    EXPECT_EQ(squad::difficulty_name(4), "Impossible");
    EXPECT_EQ(squad::range_band_name(0), "close");
    EXPECT_EQ(squad::range_band_name(4), "very long");
    EXPECT_EQ(squad::range_band_name(5), "distant");
    // Difficulty names end at 4 and band names at 5. One past either end panics instead of
    // returning a text.
    EXPECT_THROW(squad::difficulty_name(5), engine::Panic);
    EXPECT_THROW(squad::range_band_name(6), engine::Panic);

    // Rows by class, the alternative row where its entry is not 5.
    const std::uint8_t want[4][6] = {
        {0, 1, 2, 3, 4, 5}, {1, 1, 2, 2, 3, 4}, {1, 2, 3, 4, 5, 5}, {5, 5, 5, 5, 5, 5}};
    // The first index is the weapon class and the second the range band. Class 2 at band 2 is 3 in
    // the plain table and 1 here. Class 3 reads 5 in both.
    const std::uint8_t alternate[4][6] = {
        {0, 1, 1, 2, 3, 4}, {1, 1, 1, 2, 3, 4}, {1, 2, 1, 2, 3, 4}, {5, 5, 5, 5, 5, 5}};
    for (std::uint8_t k = 0; k < 4; ++k)
        for (std::uint8_t b = 0; b < 6; ++b) {
            EXPECT_EQ(squad::throw_difficulty(k, b, false), want[k][b]) << int(k) << int(b);
            EXPECT_EQ(squad::throw_difficulty(k, b, true), alternate[k][b]) << int(k) << int(b);
        }
}

TEST(SquadRules, TaskOfAnAttack) {
    struct Case {
        const char* name;
        squad::TaskRequest in;
        std::uint8_t level;
        std::int32_t target;
        std::int32_t dm;
    };
    using R = squad::TaskRequest;
    // The level starts from the class and band table, the shift and steps are added, and the sum
    // is held within 0 to 4. Class 1 at band 2 starts at 2: two steps give 4, and five give 7, cut
    // to 4. The target is 3 + 4 * level, so level 2 asks for 11 and level 4 for 19. A table entry
    // of 5 is settled before the shift, so 5 - 4 does not turn into level 1.
    const Case cases[] = {
        {"rifle at medium", R{.band = 2, .weapon_class = 1}, 2, 11, 0},
        {"two steps", R{.band = 2, .weapon_class = 1, .steps = {1, 1, 0, 0, 0}}, 4, 19, 0},
        {"five steps clamp at 4", R{.band = 2, .weapon_class = 1, .steps = {1, 1, 1, 1, 1}}, 4, 19,
         0},
        {"a shift below 0 clamps at 0", R{.shift = -3, .band = 0, .weapon_class = 0}, 0, 3, 0},
        {"steps come after the out-of-range test", R{.shift = -4, .band = 5, .weapon_class = 0}, 5,
         0, 0},
        {"class 3 is no task", R{.band = 0, .weapon_class = 3}, 5, 0, 0},
        {"the alternative row", R{.band = 2, .weapon_class = 2, .alternate = true}, 1, 7, 0},
        {"dm sum 13 gives 8", R{.skill = 5, .moving = 4, .extra = 4}, 0, 3, 8},
        {"dm sum -20 gives -8", R{.skill = -20}, 0, 3, -8},
        {"characteristic 9 counts 1", R{.characteristic = 9}, 0, 3, 1},
        {"characteristic -9 counts -1", R{.characteristic = -9}, 0, 3, -1},
        {"all four modifiers", R{.skill = 2, .characteristic = 14, .moving = -2, .extra = 1}, 0, 3,
         3},
    };
    for (const Case& c : cases) {
        const fire::Task t = squad::task_of(c.in);
        EXPECT_EQ(static_cast<int>(t.difficulty), c.level) << c.name;
        // Where there is no task, the target and dm columns are not compared; their zeros just
        // fill the row.
        if (c.level == squad::kNoTask) continue;
        EXPECT_EQ(t.target, c.target) << c.name;
        // The modifiers are summed and the sum is held within -8 to 8. A characteristic counts at
        // a reduced value: in the last row 14 counts 2, which gives 2 + 2 - 2 + 1 = 3.
        EXPECT_EQ(t.dm, c.dm) << c.name;
    }
}

TEST(SquadRules, DamageAfterArmour) {
    struct Case {
        std::int32_t p, a;
        bool exposed;
        std::uint8_t grade;
        std::int32_t damage, want;
    };
    // The ratio of p to a decides what happens. From equal upwards, the damage is scaled by a
    // percentage that depends on the ratio and the grade. Below that, down to a tenth, a few
    // points set by the grade replace the damage, so 100 becomes 4. Below a tenth the result is 0
    // unless the armour is exposed: a tenth of 20 is 2, so 1 does nothing, and a tenth of 40 is 4,
    // so 3 does nothing either.
    const Case cases[] = {
        {8, 4, false, 2, 4, 8},     // twice the armour: 200 %
        {4, 4, false, 2, 4, 4},     // equal: 100 %
        {1, 4, false, 2, 4, 1},     // below but at least a tenth: unscaled points
        {1, 20, false, 2, 4, 0},    // below a tenth, not exposed
        {1, 20, true, 2, 4, 1},     // exposed armour gives the points
        {0, 0, false, 4, 4, 16},    // both 0: the second table, 400 %
        {0, 0, false, 0, 4, 1},     // 25 % of 4
        {10, 2, false, 0, 3, 1},    // 50 % of 3 truncates
        {10, 2, false, 4, 3, 24},   // x8
        {10, 2, false, 0, -9, -4},  // truncation toward zero
        {3, 4, false, 4, 100, 4},   // x8 below the armour: 4 points, not scaled
        {3, 40, false, 1, 100, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(squad::ratio_step(c.p, c.a, c.exposed, c.grade, c.damage), c.want)
            << c.p << " vs " << c.a << " grade " << int(c.grade);
    // 4 is the highest grade used in the rows above, and 5 panics.
    EXPECT_THROW(squad::ratio_step(1, 1, false, 5, 1), engine::Panic);
}

TEST(SquadRules, TwoDiceFirstDrawnFirst) {
    GroundGame game = kit::prompt_game(kit::DsImage{});
    game.rng_state = 0xBEEF;
    // A second generator with the same seed predicts the draws. Four rolls in a row also show that
    // roll_2d takes exactly two draws and that the next roll goes on from there.
    ground_test::Dice dice{0xBEEF};
    for (int i = 0; i < 4; ++i) {
        // Drawn in statements of their own, so d1 is the earlier draw. It has to come back as the
        // first element of the pair.
        const int d1 = dice.draw(6) + 1;
        const int d2 = dice.draw(6) + 1;
        EXPECT_EQ(squad::roll_2d(game), (std::pair<std::int32_t, std::int32_t>{d1, d2}));
    }
}

TEST(SquadRules, HitPoolWarnsOncePerNpcAndState) {
    // Records are 46 bytes long from 0x63F4, and the hits are at byte 10 of a record, so record 3
    // has them at 0x63F4 + 138 + 10.
    constexpr std::uint16_t kNpc3Hits = 0x63F4 + 46 * 3 + 10;
    GroundGame game = kit::prompt_game(kit::DsImage{}.byte(kNpc3Hits, 12));
    EXPECT_EQ(squad::npc_profile_or_warn(game, 3), std::nullopt) << "no state: nothing";

    game.combat = round::combat_state_new();
    // The capture spans four lookups, so comparing it with a single line also proves that three of
    // them stayed silent.
    testing::internal::CaptureStderr();
    EXPECT_EQ(squad::npc_profile_or_warn(game, 3), 12);
    EXPECT_EQ(squad::npc_profile_or_warn(game, 3), 12);
    // A pool in the state wins over the record's 12. After the erase below, the 12 is read from
    // the record again, but derived still lists NPC 3 and so no second warning is printed.
    game.combat->pools[3] = 5;  // damage lowered it
    EXPECT_EQ(squad::npc_profile_or_warn(game, 3), 5);
    game.combat->pools.erase(3);  // dead and looked up again
    EXPECT_EQ(squad::npc_profile_or_warn(game, 3), 12);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "squad: NPC record 3 has no compendium entry: derived (R-9)\n");
    EXPECT_EQ(game.combat->derived, std::vector<std::uint8_t>{3});

    // A fresh state reports again.
    game.combat = round::combat_state_new();
    testing::internal::CaptureStderr();
    EXPECT_EQ(squad::npc_profile_or_warn(game, 3), 12);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "squad: NPC record 3 has no compendium entry: derived (R-9)\n");
}

}  // namespace
