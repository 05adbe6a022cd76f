// Enlistment, terms of service, mustering out and finishing over the kit's career CG.DAT, with
// the player's answers scripted and the dice found from the generator's rule.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ks1/chargen/finish.h"
#include "ks1/chargen/muster.h"
#include "ks1/chargen/service.h"
#include "ks1/chargen/skills.h"
#include "tests/kit/cg_career.h"
#include "tests/ks1/chargen/fixture.h"
#include "tests/ks1/chargen/script_screen.h"

namespace {

using cgtest::Lcg;
using cgtest::roll_2d;
using cgtest::seed_where;
namespace k = kit::career;

struct Career : ::testing::Test {
    cgtest::Cg cg{kit::career_cg_dat()};
    ks1::Roster roster = ks1::record::new_roster(cg->image);
    cgtest::ScriptScreen screen{*cg};

    void SetUp() override {
        roster.generating = 1;
        ks1::tables::start_character(roster, screen);
    }
    std::uint8_t& at(std::size_t i) { return cg->record[i]; }
    // A new character on a fresh screen.
    void fresh() {
        cg->reset_windows();
        roster.skills.clear();
        screen.log.clear();
        ks1::tables::start_character(roster, screen);
    }
    void seed(std::uint32_t s) {
        cg->random.seed = s;
        cg->random.draws.clear();
    }
    std::size_t draws() { return cg->random.draws.size(); }
    bool shown(std::string_view text) const {
        const auto m = screen.messages();
        return std::ranges::find(m, std::string(text)) != m.end();
    }
};

// ---- enlistment ----

struct EnlistCase {
    const char* name;
    std::vector<std::uint16_t> answers;  // enlist or draft, then the service
    std::uint8_t strength, intellect;
    int target;  // the enlistment target after the modifiers; 0: the draft chosen directly
    bool accepted;
    int max_roll;           // the enlistment roll is at most this
    std::uint8_t excluded;  // the service the draft avoids
};

class Enlist : public Career, public ::testing::WithParamInterface<EnlistCase> {};

TEST_P(Enlist, ServiceDraftAndDraws) {
    const EnlistCase& c = GetParam();
    at(16) = c.strength;
    at(19) = c.intellect;
    // A seed whose enlistment roll lands where the case wants it and whose draft needs a
    // second draw (its first draw names the excluded service).
    const std::uint32_t s = seed_where([&](Lcg& l) {
        if (c.target) {
            const int roll = roll_2d(l);
            if ((roll >= c.target) != c.accepted || roll > c.max_roll) return false;
            if (c.accepted) return true;
        }
        return l.next() % 5 == c.excluded;
    });
    seed(s);
    screen.answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_FALSE(ks1::service::enlist(roster, screen));

    Lcg model{s};
    std::size_t expected = 0;
    std::uint8_t service = c.accepted ? static_cast<std::uint8_t>(c.answers[1]) : 0;
    if (c.target) {
        roll_2d(model);
        expected += 2;
    }
    if (!c.accepted) {
        do {
            service = static_cast<std::uint8_t>(model.next() % 5);
            ++expected;
        } while (service == c.excluded);
        EXPECT_NE(at(22), c.excluded);
    }
    EXPECT_EQ(draws(), expected);
    EXPECT_EQ(at(22), service);
    EXPECT_EQ(roster.drafted, c.accepted ? 0 : 1);
    // The common skills at level 1, and the Navy's rank-0 skill.
    ks1::SkillList want;
    for (auto id : k::kCommonSkills) want.emplace_back(id, 1);
    if (service == 0) want.insert(want.begin(), {k::kNavyRankZeroSkill, 1});
    EXPECT_EQ(roster.skills, want);
}

// Army's target is 5, Navy's 8 and Marines' 9; strength 8 lowers it by 1 and intellect 9 by 2
// more.
INSTANTIATE_TEST_SUITE_P(
    Cases, Enlist,
    ::testing::Values(EnlistCase{"accepted", {0, 2}, 7, 7, 5, true, 12, 0},
                      EnlistCase{"refused_by_marines", {0, 1}, 7, 7, 9, false, 12, 1},
                      EnlistCase{"refused_by_navy", {0, 0}, 7, 7, 8, false, 12, 0},
                      EnlistCase{"draft_never_navy", {1}, 7, 7, 0, false, 12, 0},
                      EnlistCase{"both_modifiers_lower_by_3", {0, 0}, 8, 9, 5, true, 7, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Career, EnlistEscAborts) {
    for (const std::vector<std::uint16_t>& answers :
         {std::vector<std::uint16_t>{0xFFFF}, std::vector<std::uint16_t>{0, 0xFFFF}}) {
        screen.answers.assign(answers.begin(), answers.end());
        seed(1);
        EXPECT_TRUE(ks1::service::enlist(roster, screen));
        EXPECT_EQ(draws(), 0u);
    }
}

// ---- terms ----

struct TermFixture : Career {
    void enter(std::uint8_t service, std::uint8_t term) {
        at(22) = service;
        roster.term = term;
        roster.term_picks = 0;
    }
};

TEST_F(TermFixture, FirstTermCannotFailAndCountsItsDraws) {
    // Navy, survival 5 (7 with endurance below 9): a survival roll of 2 still survives. The
    // commission roll fails, the skill bonus fails, so the flavour draw follows; two picks.
    const std::uint32_t s =
        seed_where([](Lcg& l) { return roll_2d(l) == 2 && roll_2d(l) < 10 && roll_2d(l) < 6; });
    seed(s);
    enter(0, 1);
    screen.answers = {1, 1};  // table 1 (service skills) for both picks
    const auto result = ks1::service::serve_term(roster, screen);
    EXPECT_EQ(result, (ks1::career::StepResult{false, 1}));
    EXPECT_EQ(at(24), 22);
    // 2 survival + 2 commission + 2 bonus + 1 flavour + one row roll a pick (all offered).
    EXPECT_EQ(draws(), 9u);
    // Each row roll flashes the roll bar.
    EXPECT_EQ(screen.bar_places, std::vector<std::string>(2, "147,171 8x97 colour 4"));
    EXPECT_EQ(screen.messages().front().substr(0, 8), "flavour ");
    EXPECT_TRUE(shown("picks term 1: 2 picks"));
}

TEST_F(TermFixture, ScoutsAndTopRankDrawNoAdvancement) {
    for (const auto& [service, rank] : {std::pair<std::uint8_t, std::uint8_t>{3, 0}, {0, 6}}) {
        const std::uint32_t s = seed_where([](Lcg& l) {
            return roll_2d(l) >= 7 && roll_2d(l) >= 9;  // survives; skill bonus above target + 0
        });
        seed(s);
        enter(service, 2);
        at(23) = rank;
        at(24) = 22;
        screen.answers = std::deque<std::uint16_t>(6, 1);
        const auto result = ks1::service::serve_term(roster, screen);
        EXPECT_EQ(result.outcome, 1);
        // Survival, skill bonus, then one row roll a pick.
        const std::size_t picks =
            std::ranges::count_if(screen.log, [](const auto& e) { return e.starts_with("bar "); });
        EXPECT_EQ(draws(), 4u + picks) << "service " << int(service);
        EXPECT_EQ(at(23), rank);
        screen.log.clear();
    }
}

// Scouts: two picks a term, and the skill-bonus roll (target 8) adds one from 8 up to 12 and
// a second only above 12; below 8 it adds none.
TEST_F(TermFixture, SkillBonusOnePickUpToTargetPlusFour) {
    for (const auto& [bonus_roll, picks] : {std::pair{12, 3}, {8, 3}, {7, 2}}) {
        SCOPED_TRACE(bonus_roll);
        fresh();
        const std::uint32_t s = seed_where([bonus_roll](Lcg& l) {
            return roll_2d(l) >= 7 && roll_2d(l) == bonus_roll;  // survives; the bonus roll
        });
        seed(s);
        enter(3, 2);
        at(24) = 22;
        screen.answers = std::deque<std::uint16_t>(6, 1);
        EXPECT_EQ(ks1::service::serve_term(roster, screen).outcome, 1);
        EXPECT_TRUE(shown(fmt::format("picks term 2: {} picks", picks)));
    }
}

TEST_F(TermFixture, CommissionAddsTitleAndRankSkill) {
    // Navy rank 0, commission target 10 (education 8 lowers it to 9).
    at(20) = 8;
    const std::uint32_t s =
        seed_where([](Lcg& l) { return roll_2d(l) >= 5 && roll_2d(l) == 9 && roll_2d(l) < 6; });
    seed(s);
    enter(0, 2);
    at(24) = 22;
    screen.answers = {0, 0};  // characteristics for both picks
    EXPECT_EQ(ks1::service::serve_term(roster, screen).outcome, 1);
    EXPECT_EQ(at(23), 1);
    EXPECT_TRUE(shown("commissioned Navy"));
    EXPECT_EQ(ks1::career::skill_level(roster, k::kNavyRankOneSkill), 1);
    // No flavour: the commission earned a pick.
    EXPECT_EQ(draws(), 6u + 2u);
}

TEST_F(TermFixture, InjuryTreatmentAndLeaving) {
    struct Case {
        std::uint16_t answer;
        bool treatment_works;
        std::uint8_t outcome;
    };
    for (const Case c : {Case{0, false, 0}, Case{0, true, 1}, Case{1, true, 2}}) {
        at(18) = 7;  // endurance
        const std::uint32_t s = seed_where([&](Lcg& l) {
            if (roll_2d(l) >= 5) return false;  // not survived (the Navy's target 5)
            const int loss = l.next() % 3 + 1;
            const int which = l.next() % 3;
            if (which == 2 && loss >= 1 && c.answer == 0) return false;  // keep endurance whole
            if (c.answer == 1) return true;
            return (roll_2d(l) + 2 > 7) != c.treatment_works;
        });
        seed(s);
        enter(0, 2);
        at(24) = 22;
        screen.answers = {c.answer, 1, 1, 1, 1, 1};
        const auto result = ks1::service::serve_term(roster, screen);
        EXPECT_EQ(result.outcome, c.outcome) << c.answer << c.treatment_works;
        EXPECT_TRUE(std::ranges::any_of(screen.messages(),
                                        [](const auto& m) { return m.starts_with("injured "); }));
        if (c.outcome == 2) {
            EXPECT_EQ(at(24), 24);
        }  // 4 years on, 2 back
        if (c.outcome == 0) {
            EXPECT_EQ(screen.menus().size(), 1u);
        }  // no skill picks
        fresh();
    }
}

TEST_F(TermFixture, AgingUsesTheLastRowFromSixtySix) {
    // Age 62 + 4: row min((66 - 34) / 4, 8) = 8, whose losses are 2.
    const std::uint32_t s = seed_where([](Lcg& l) {
        if (roll_2d(l) < 7 || roll_2d(l) >= 6) return false;  // survive, no skill bonus
        l.next();                                             // flavour
        return roll_2d(l) < 8 && roll_2d(l) >= 7 && roll_2d(l) >= 8 && roll_2d(l) >= 9;
    });
    seed(s);
    enter(3, 5);
    at(24) = 62;
    screen.answers = {1, 1, 1};
    EXPECT_EQ(ks1::service::serve_term(roster, screen).outcome, 1);
    EXPECT_EQ(at(16), 5);  // strength 7 - 2
    EXPECT_TRUE(shown("aged Strength -2"));
}

TEST_F(TermFixture, ATableColumnOfferingNothingCostsOneDrawAPick) {
    ks1::skills::set_unused_skills_flag(1);
    // Table 3 column 0 holds skills 40, 41, 18, 22, 63, 85 in slots 50, 51, 28, 32, 73, 95;
    // with the unused-skills flag, slots 32 and 51 are unused but the others are not, so mark
    // the whole column unused through slot 1.
    for (std::uint8_t id : {40, 41, 18, 22, 63, 85})
        cg->image.ds()[ks1::tables::kSkillDefinitions + 8 * id + 7] = 1;
    at(20) = 8;  // education above 7: four tables
    const std::uint32_t s =
        seed_where([](Lcg& l) { return roll_2d(l) >= 7 && roll_2d(l) < 9 && roll_2d(l) < 6; });
    seed(s);
    enter(0, 2);
    at(24) = 22;
    screen.answers = {3};
    ks1::service::serve_term(roster, screen);
    ks1::skills::set_unused_skills_flag(0);
    EXPECT_EQ(draws(), 2u + 2u + 2u + 1u + 1u);  // one pick, one row draw
    EXPECT_EQ(screen.menus().back(), "103,170 Personal|Service|Advanced|Education");
}

TEST_F(TermFixture, CascadePickOffersItsSubskills) {
    // Service-table 2 row 0 is the cascade.
    const std::uint32_t s = seed_where([](Lcg& l) {
        if (roll_2d(l) < 7 || roll_2d(l) >= 10 || roll_2d(l) >= 6) return false;
        l.next();  // flavour
        return l.next() % 6 == 0;
    });
    seed(s);
    enter(0, 2);
    at(24) = 22;
    screen.answers = {2, 1};
    ks1::service::serve_term(roster, screen);
    EXPECT_EQ(screen.menus().back(), "103,95 S71|S72");
    EXPECT_EQ(ks1::career::skill_level(roster, k::kCascadeSubs[1]), 1);
    EXPECT_TRUE(shown("cascade Cascade"));
}

// ---- reenlistment and mustering out ----

struct Muster : Career {
    void serve(std::uint8_t service, std::uint8_t term, std::int8_t age, std::uint8_t outcome) {
        at(22) = service;
        at(24) = static_cast<std::uint8_t>(age);
        at(0) = outcome;
        roster.term = term;
    }
    std::int32_t cash() {
        return static_cast<std::int32_t>(at(46) | at(47) << 8 | at(48) << 16 |
                                         std::uint32_t(at(49)) << 24);
    }
};

TEST_F(Muster, ARollOfTwelveForcesAnotherTermAtAnyAge) {
    seed(seed_where([](Lcg& l) { return roll_2d(l) == 12; }));
    serve(1, 5, 40, 1);
    EXPECT_EQ(ks1::muster::after_term(roster, screen), (ks1::career::StepResult{false, 1}));
    EXPECT_EQ(screen.messages(), std::vector<std::string>{"forced Marines+s"});
    EXPECT_TRUE(screen.menus().empty());
}

TEST_F(Muster, ReenlistmentNumberFallsInEarlyTerms) {
    // Army's number 7 is lowered by 3, 2, 1 and 0 in terms 1 to 4: a roll of 5 is refused
    // from the second term, a roll of 6 from the third.
    for (const int roll : {5, 6})
        for (std::uint8_t term = 1; term <= 4; ++term) {
            fresh();
            seed(seed_where([roll](Lcg& l) { return roll_2d(l) == roll; }));
            serve(2, term, 22, 1);
            screen.answers = {0};
            const auto result = ks1::muster::after_term(roster, screen);
            const bool refused = roll <= 7 - std::max(0, 4 - term);
            EXPECT_EQ(shown("refused Armys"), refused) << roll << " " << int(term);
            EXPECT_EQ(result.outcome, refused ? 2 : 1);
        }
}

TEST_F(Muster, RetirementPayAfterFiveTermsAndTheCashRows) {
    // Age 38: years 20, five terms and five rolls, pay 10000, cash + 834; with the pay the
    // cash table is read one row lower (row d + 1 of the Navy: 1000 x (d + 2)). Three cash rolls,
    // then two benefits of rows 0 or 5 (an attribute or nothing).
    const std::uint32_t s = seed_where([](Lcg& l) {
        for (int i = 0; i < 3; ++i) l.next();
        const int a = l.next() % 6;
        const int b = l.next() % 6;
        return (a == 0 || a == 5) && (b == 0 || b == 5);
    });
    seed(s);
    serve(0, 5, 38, 2);
    screen.answers = {1, 1, 1, 0, 0};
    EXPECT_EQ(ks1::muster::after_term(roster, screen), (ks1::career::StepResult{false, 2}));
    EXPECT_EQ(at(50) | at(51) << 8, 10000);
    EXPECT_TRUE(shown("pay 10000"));
    EXPECT_TRUE(shown("muster 5 terms Navy 5 rolls"));
    Lcg model{s};
    std::int32_t want = 834;
    for (int i = 0; i < 3; ++i) {
        const int d = model.next() % 6;
        want += 1000 * (d + 2);
        EXPECT_EQ(screen.messages()[3 + 2 * i], "cash " + std::to_string(1000 * (d + 2)));
    }
    EXPECT_EQ(cash(), want);
    EXPECT_EQ(draws(), 5u);
    EXPECT_TRUE(roster.cash_lines.empty());
}

TEST_F(Muster, BenefitRowsByRankAndTheirEffects) {
    struct Case {
        std::uint8_t rank;  // (rank + 1) / 2 rolls at age 20
        std::uint8_t die;   // every roll's die
        std::string shown;  // a message of the benefit
    };
    // Rank 1 reads row d, rank 5 row d + 1. Row 0: intellect + 1; row 2: item 3 (value 10);
    // row 3: the weapon; row 4: the badge; row 6: education + 2.
    for (const Case& c :
         {Case{1, 0, "attribute Int +1"}, Case{5, 5, "attribute Edu +2"},
          Case{1, 3, "weapon Autopistol"}, Case{1, 4, "badge"}, Case{4, 2, "V10"}}) {
        fresh();
        const int rolls = (c.rank + 1) / 2;
        seed(seed_where([&](Lcg& l) {
            for (int i = 0; i < rolls; ++i)
                if (l.next() % 6 != c.die) return false;
            return true;
        }));
        serve(0, 1, 20, 2);
        at(23) = c.rank;
        screen.answers = std::deque<std::uint16_t>(static_cast<std::size_t>(rolls), 0);
        EXPECT_EQ(ks1::muster::after_term(roster, screen).outcome, 2);
        EXPECT_TRUE(shown(c.shown)) << c.shown;
        EXPECT_EQ(draws(), static_cast<std::size_t>(rolls));
        if (c.rank == 5) {
            EXPECT_EQ(at(20), 7 + 3 * 2);
        }  // three rolls of education + 2
    }
}

TEST_F(Muster, ItemsFillFromTheTopAndAFullSetLosesTheItem) {
    seed(seed_where([](Lcg& l) { return l.next() % 6 == 2; }));  // row 2: item 3
    serve(0, 1, 20, 2);
    at(23) = 1;
    screen.answers = {0};
    ks1::muster::after_term(roster, screen);
    EXPECT_EQ(at(45), 3);
    std::fill_n(&at(30), 16, 1);
    seed(seed_where([](Lcg& l) { return l.next() % 6 == 2; }));
    serve(0, 1, 20, 2);
    screen.answers = {0};
    screen.log.clear();
    ks1::muster::after_term(roster, screen);
    EXPECT_TRUE(shown("slots full"));
    EXPECT_TRUE(std::all_of(&at(30), &at(46), [](std::uint8_t b) { return b == 1; }));
}

TEST_F(Muster, WeaponChoicesAndTheArticle) {
    // Row 3 is the weapon. Alone, the autopistol is taken without a menu; held already, the
    // question names it with "n"; with skill 42 the blade is offered too, without the "n".
    const auto weapon_roll = [this] {
        seed(seed_where([](Lcg& l) { return l.next() % 6 == 3; }));
        serve(0, 1, 20, 2);
        at(23) = 1;
    };
    weapon_roll();
    screen.answers = {0};
    ks1::muster::after_term(roster, screen);
    EXPECT_EQ(screen.menus().size(), 1u);
    EXPECT_EQ(at(45), k::kAutopistol);

    weapon_roll();
    screen.log.clear();
    screen.answers = {0, 1};  // benefits; the skill instead
    ks1::muster::after_term(roster, screen);
    EXPECT_TRUE(shown("an Autopistol for S40?"));
    EXPECT_EQ(ks1::career::skill_level(roster, 40), 1);

    roster.skills.emplace_back(42, 1);
    at(44) = k::kBlade;
    weapon_roll();
    screen.log.clear();
    screen.answers = {0, 1, 1};  // benefits; the blade; the skill instead
    ks1::muster::after_term(roster, screen);
    EXPECT_EQ(screen.menus()[1], "100,130 Autopistol|Blade");
    EXPECT_TRUE(shown("a Blade for S42?"));
}

TEST_F(Muster, EscAbortsTheQuestionAndTheRollMenu) {
    seed(seed_where([](Lcg& l) {
        const int r = roll_2d(l);
        return r > 6 && r < 12;
    }));
    serve(0, 4, 30, 1);
    screen.answers = {0xFFFF};
    EXPECT_TRUE(ks1::muster::after_term(roster, screen).aborted);
    serve(0, 4, 30, 2);
    screen.answers = {0xFFFF};
    EXPECT_TRUE(ks1::muster::after_term(roster, screen).aborted);
}

// ---- finishing ----

struct Finish : Career {
    void skills_total(std::uint8_t first_level, std::uint8_t limit) {
        roster.skills = {{10, first_level}, {11, 2}};
        at(19) = static_cast<std::uint8_t>(limit / 2);
        at(20) = static_cast<std::uint8_t>(limit - limit / 2);
    }
};

TEST_F(Finish, ATotalAtTheLimitSkipsTheReduction) {
    skills_total(3, 5);
    screen.names = {std::string("Ann")};
    EXPECT_EQ(ks1::finish::complete_character(roster, screen), 0);
    EXPECT_TRUE(screen.menus().empty());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&at(1))), "Ann");
}

TEST_F(Finish, OneAboveTheLimitReducesTheFirstSkill) {
    skills_total(3, 4);
    screen.answers = {1, 0, 2};  // raise (refused), lower, done
    screen.names = {std::string(""), std::string("ABCDEFGHIJKLMNOPQRST")};
    EXPECT_EQ(ks1::finish::complete_character(roster, screen), 0);
    const auto menus = screen.menus();
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_EQ(menus[0], "122,100 Lower|Raise");
    EXPECT_EQ(menus[2], "122,100 Lower|Raise|Done");
    EXPECT_TRUE(shown("over 5 > 4"));
    EXPECT_TRUE(shown("cannot raise S10"));
    // The limit box is drawn again only when its total changed: not after the refused raise.
    const auto printed = [&](const char* text) {
        return std::ranges::count(screen.log, std::string("print ") + text);
    };
    EXPECT_EQ(printed("Limit 4"), 2);
    EXPECT_EQ(printed("Total 5"), 1);
    EXPECT_EQ(printed("Total 4"), 1);
    EXPECT_EQ(roster.skills.front(), (std::pair<std::uint8_t, std::uint8_t>{10, 2}));
    // The empty name was asked again; the long one keeps 15 characters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&at(1)), 15), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(at(16), 7);
}

TEST_F(Finish, DerivedValuesFromTheAverage) {
    at(16) = 7;
    at(17) = 7;
    at(18) = 8;
    screen.names = {std::string("Bo")};
    ks1::finish::complete_character(roster, screen);
    // Average 7: entry DS:060E holds 7 and DS:060F 8.
    EXPECT_EQ(at(27), 2 * 7 + 2 * 7);
    EXPECT_EQ(at(28), 3 * 8 + 2 * 7);
}

TEST_F(Finish, EscAborts) {
    skills_total(3, 4);
    screen.answers = {0xFFFF};
    EXPECT_EQ(ks1::finish::complete_character(roster, screen), 1);
    skills_total(1, 4);
    screen.names = {std::nullopt};
    EXPECT_EQ(ks1::finish::complete_character(roster, screen), 1);
}

}  // namespace
