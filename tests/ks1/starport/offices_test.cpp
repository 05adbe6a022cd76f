#include "ks1/starport/offices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ks1/ground/menus/text.h"
#include "ks1/starport/format.h"
#include "ks1/starport/shop_menu.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/records.h"
#include "tests/ks1/starport/starport_fixture.h"

namespace {

using namespace starport_test;
namespace state = ks1::state;
namespace starport = ks1::starport;
namespace services = ks1::services;

constexpr std::uint16_t kSkillText = 0xE000;
constexpr std::int32_t kAccount = starport::kPartyAccount;
constexpr std::uint16_t kPause = 0xFFFF;  // lets a wait pass

std::uint16_t member(int m, int field) {
    return static_cast<std::uint16_t>(0x102 + 256 * m + field);
}

struct Member {
    std::string name;
    std::uint8_t hits = 10;
    std::uint32_t money = 0;
};

// The kit's starport with up to five members (no skills, no practice, attributes 4 and 5 at 50
// each, nothing carried), the leader member 0, every skill named "Skill" with price factor 1 and
// the port class 2.
struct Office : Port {
    explicit Office(const std::vector<Member>& party, std::uint32_t account = 0) {
        host().decisions = true;
        state::poke_ds_word(game, ks1::shop_menu::kNoBlink, 1);
        ks1::shop_menu::set_text_window(game, ks1::shop_menu::kStarportWindow);
        state::write_bytes(game, ks1::kDataSegment, kSkillText,
                           engine::ByteView(reinterpret_cast<const std::uint8_t*>("Skill"), 6));
        for (std::uint16_t s = 0; s < 72; ++s) {
            state::poke_far_ptr(game, static_cast<std::uint16_t>(0x1479 + 4 * s),
                                {kSkillText, ks1::kDataSegment});
        }
        for (std::uint16_t s = 32; s < 72; ++s)
            state::poke_ds_byte(game, static_cast<std::uint16_t>(0x1599 + s), 1);
        state::poke_ds_byte(game, 0x6DEE, 2);
        state::poke_ds_byte(game, starport::kLeader, 0);
        state::party_poke_byte(game, 1, 0);
        for (int m = 0; m < 5; ++m) {
            const Member who = m < static_cast<int>(party.size()) ? party[m] : Member{"", 0, 0};
            for (int i = 0; i < 256; ++i) state::party_poke_byte(game, member(m, i), 0);
            for (std::size_t i = 0; i < who.name.size(); ++i)
                state::party_poke_byte(game, member(m, static_cast<int>(i)),
                                       static_cast<std::uint8_t>(who.name[i]));
            state::party_poke_byte(game, member(m, 0x25), who.hits);
            state::party_poke_byte(game, member(m, 0x23), who.hits);
            state::party_poke_byte(game, member(m, 0x17), 50);
            state::party_poke_byte(game, member(m, 0x18), 50);
            starport::set_payer_money(game, m, who.money);
        }
        starport::set_payer_money(game, kAccount, account);
    }
    std::uint32_t party(int at, unsigned width = 1) const {
        return width == 1   ? state::party_peek_byte(game, static_cast<std::uint16_t>(at))
               : width == 2 ? state::party_peek_word(game, static_cast<std::uint16_t>(at))
                            : starport::payer_money(game, (at - 0x102 - 0xFC) / 256);
    }
    void keys(const std::vector<std::uint16_t>& ks) {
        std::vector<InputEvent> events;
        for (const std::uint16_t k : ks) {
            if (k == kPause)
                events.insert(events.end(), 64, engine::input::Idle{});
            else
                events.push_back(Key{k});
        }
        input(events);
    }
    // The rows of the last list decision of that routine and title.
    std::vector<std::string> last_rows(const std::string& routine, const std::string& title) const {
        std::vector<std::string> rows;
        for (const auto& d : static_cast<const kit::FakeHost&>(*game.host).presented)
            if (d.context.routine == routine && d.list && d.title.value_or("") == title) {
                rows.clear();
                for (const auto& r : d.list->rows) rows.push_back(r.label);
            }
        return rows;
    }
    bool raised(const std::string& routine) const {
        for (const auto& d : static_cast<const kit::FakeHost&>(*game.host).presented)
            if (d.context.routine == routine) return true;
        return false;
    }
    void practise(int m, int skill, std::uint8_t count, std::uint8_t level = 0) {
        state::party_poke_byte(game, member(m, 0x79 + skill), count);
        state::party_poke_byte(game, member(m, 0x29 + skill), level);
    }
};

TEST(Training, EligibilityByPracticeSkillSumAndRowLimit) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::uint8_t>> practice;  // skill 40 + i unless given
        std::uint8_t skill_sum;                              // Ann's level sum (at skill 0)
        std::size_t rows;
    };
    const Case cases[] = {
        {"fifty is enough", {{40, 50}}, 0, 1},
        {"forty-nine is not", {{40, 49}}, 0, 0},
        {"skill 36 needs a hundred", {{36, 99}}, 0, 0},
        {"skill 36 at a hundred", {{36, 100}}, 0, 1},
        {"the sum reaching attributes 4 and 5", {{40, 200}}, 100, 0},
        {"the sum just below them", {{40, 200}}, 99, 1},
    };
    for (const Case& c : cases) {
        Office o({{"Ann", 10, 1'000'000}});
        for (const auto& [s, n] : c.practice) o.practise(0, s, n);
        state::party_poke_byte(o.game, member(0, 0x29), c.skill_sum);
        o.keys({kEnter, kEsc, kEsc});
        const bool done = services::training(o.game);
        EXPECT_EQ(o.last_rows("11571", "Training Eligibility").size(), c.rows) << c.what;
        EXPECT_EQ(done, false) << c.what;  // an escaped or empty list asks to be called again
        EXPECT_EQ(o.party(member(0, 0xFC), 4), 1'000'000u) << c.what;
    }
}

TEST(Training, AtMostFortyNineRowsByMemberThenSkill) {
    Office o({{"Ann", 10, 1'000'000}, {"Bob", 10, 0}});
    for (int s = 40; s < 70; ++s) o.practise(0, s, 60);
    for (int s = 40; s < 70; ++s) o.practise(1, s, 60);
    o.keys({kEnter, kEsc});
    services::training(o.game);
    const std::vector<std::string> rows = o.last_rows("11571", "Training Eligibility");
    ASSERT_EQ(rows.size(), 49u);
    EXPECT_EQ(rows.front().substr(0, 4), "Ann^");
    EXPECT_EQ(rows.back().substr(0, 4), "Bob^");
}

TEST(Training, PaysRaisesAndRefuses) {
    // Cost at port class 2, level 0, factor 1: 2 * 5000 + 10000 = 20000.
    struct Case {
        const char* what;
        std::uint8_t level;
        std::uint32_t money;
        std::uint8_t level_after;
        std::uint32_t money_after;
        std::uint8_t colour;  // of the last text: the trainee's, member 1 + 1
    };
    const Case cases[] = {
        {"exactly the cost", 0, 20000, 1, 0, 2},
        {"level 255 wraps", 255, 10'000'000, 0, 10'000'000 - (257 * 5000 + 10000), 2},
        {"one short", 0, 19999, 0, 19999, 2},
    };
    for (const Case& c : cases) {
        // Ann pays for Bob, the trainee.
        Office o({{"Ann", 10, c.money}, {"Bob", 10, 0}});
        state::party_poke_byte(o.game, member(1, 0x17), 255);
        o.practise(1, 40, 50, c.level);
        o.keys({kEnter, kEnter});
        EXPECT_TRUE(services::training(o.game)) << c.what;
        EXPECT_EQ(o.party(member(1, 0x29 + 40)), c.level_after) << c.what;
        EXPECT_EQ(o.party(member(1, 0x79 + 40)), c.level_after == c.level ? 50u : 0u) << c.what;
        EXPECT_EQ(starport::payer_money(o.game, 0), c.money_after) << c.what;
        EXPECT_EQ(o.ds(ks1::menu::kColour, 1), c.colour) << c.what;
    }
}

TEST(Training, NothingEligibleOnAScreenRaisesItsAcknowledgement) {
    Office o({{"Ann", 10, 100}});
    o.game.mode = 0;
    o.keys({kEnter, kEnter});
    EXPECT_FALSE(services::training(o.game));
    EXPECT_TRUE(o.raised("129F5.none"));
}

TEST(Training, EscapedPayerEndsTheLoop) {
    Office o({{"Ann", 10, 100}});
    o.practise(0, 40, 50);
    o.keys({kEsc});
    EXPECT_TRUE(services::training(o.game));
    EXPECT_TRUE(o.raised("1199B"));
}

TEST(Pensions, MonthsAmountsAndTheNextDay) {
    struct Case {
        const char* what;
        std::uint16_t clock;
        std::int16_t day;
        std::uint8_t pension;
        std::uint32_t paid;
        std::int16_t day_after;
    };
    const Case cases[] = {
        {"three months", 95, 30, 10, 600, 120},
        {"before the day", 119, 120, 10, 0, 120},
        {"on the day", 120, 120, 10, 200, 150},
        {"a day below 30 is 30", 30, 0, 10, 200, 60},
        // Twenty months of 100: 40000 credits, never negative.
        {"twenty months of a large pension", 600, 30, 100, 40000, 630},
        {"no pension", 95, 30, 0, 0, 30},
    };
    for (const Case& c : cases) {
        Office o({{"Ann", 10, 5}});
        state::party_poke_word(o.game, 0xF84, c.clock);
        state::party_poke_word(o.game, member(0, 250), static_cast<std::uint16_t>(c.day));
        state::party_poke_byte(o.game, member(0, 39), c.pension);
        o.keys({kEnter});
        services::pensions(o.game);
        EXPECT_EQ(starport::payer_money(o.game, 0), 5 + c.paid) << c.what;
        EXPECT_EQ(static_cast<std::int16_t>(o.party(member(0, 250), 2)), c.day_after) << c.what;
    }
}

TEST(Pensions, MoneyStopsAtItsMaximumAndEscEndsThePass) {
    Office o({{"Ann", 10, 0xFFFFFF00u}, {"Bob", 10, 0}});
    state::party_poke_word(o.game, 0xF84, 95);
    for (int m = 0; m < 2; ++m) {
        state::party_poke_word(o.game, member(m, 250), 30);
        state::party_poke_byte(o.game, member(m, 39), 10);
    }
    o.keys({kEsc});
    services::pensions(o.game);
    EXPECT_EQ(starport::payer_money(o.game, 0), 0xFFFFFFFFu);
    EXPECT_EQ(starport::payer_money(o.game, 1), 0u);
    EXPECT_EQ(o.party(member(1, 250), 2), 30u);
}

TEST(Doctor, CuresAtTwoHundredAHitPointLessTheDiscount) {
    struct Case {
        const char* what;
        std::uint8_t trader;  // the leader's Trader level: discount 2 * level
        std::uint32_t money;
        std::uint32_t money_after;
        std::uint8_t hits_after;
    };
    const Case cases[] = {
        {"no discount", 0, 5000, 4000, 10},
        {"discount 40", 20, 5000, 5000 - 600, 10},
        {"a discount above 100 is free", 60, 5000, 5000, 10},
        {"too little money", 0, 999, 999, 5},
    };
    for (const Case& c : cases) {
        Office o({{"Ann", 10, 0}}, c.money);
        state::party_poke_byte(o.game, member(0, 0x25), 5);
        state::party_poke_byte(o.game, member(0, 0x29 + 67), c.trader);
        // The account pays, Ann checks in; after the cure nobody is left; else the list is left.
        o.keys({kEnter, kEnter, kPause, kEsc, kEsc});
        ks1::offices::doctor(o.game);
        EXPECT_EQ(starport::payer_money(o.game, kAccount), c.money_after) << c.what;
        EXPECT_EQ(o.party(member(0, 0x25)), c.hits_after) << c.what;
    }
}

TEST(Doctor, NobodyWoundedIsNotDisturbed) {
    Office o({{"Ann", 10, 0}, {"Bob", 0, 0}}, 100);
    ks1::offices::doctor(o.game);
    EXPECT_FALSE(o.raised("1199B"));
    EXPECT_EQ(o.ds(0x7012, 2), 1u);
}

TEST(Recruit, RosterUsableOnlyPastItsRecords) {
    const std::pair<std::size_t, bool> cases[] = {{0, false}, {768, false}, {769, true}};
    for (const auto& [size, usable] : cases) {
        engine::Bytes file(size, 0);
        if (!file.empty()) file[0] = 3;
        EXPECT_EQ(services::roster_usable(file), usable) << size;
    }
    EXPECT_FALSE(services::roster_usable(engine::Bytes{0, 1, 2}));
}

TEST(Recruit, FillsTheDeadSlotOrRefusesAKnownName) {
    struct Case {
        const char* what;
        std::string name;
        bool joins;
    };
    const Case cases[] = {{"a new name", "Dee", true}, {"the dead member's name", "Cy", false}};
    for (const Case& c : cases) {
        Office o({{"Ann"}, {"Bob"}, {"Cy", 0}});
        state::party_poke_word(o.game, member(2, 0xCC), 7);
        for (int s = 0; s < 6; ++s) state::party_poke_byte(o.game, 0xA0 + s, s < 2 ? s + 1 : 0);
        static_cast<kit::FakeFiles&>(*o.game.files)
            .put("DCHARS.DAT",
                 kit::roster_file({kit::char_record(c.name, 3), kit::char_record("Zed", 4)}));
        // Drive A, a key, the first character; a refusal goes back to the drive list.
        o.keys({kEnter, kEnter, kEnter, kPause, kEsc});
        services::recruit(o.game);
        EXPECT_EQ(services::member_name(o.game, 2), c.joins ? c.name : "Cy") << c.what;
        EXPECT_EQ(o.party(0xA2), c.joins ? 3u : 0u) << c.what;
        if (c.joins) {
            EXPECT_NE(o.party(member(2, 0xCC), 2), 7u) << c.what;
        }
    }
}

TEST(Recruit, AFullPartyChangesNothing) {
    Office o({{"Ann"}, {"Bob"}, {"Cy"}, {"Dee"}, {"Eve"}});
    static_cast<kit::FakeFiles&>(*o.game.files)
        .put("DCHARS.DAT", kit::roster_file({kit::char_record("Fay", 3)}));
    services::recruit(o.game);
    EXPECT_FALSE(o.raised("1199B"));
    EXPECT_EQ(services::member_name(o.game, 4), "Eve");
}

TEST(AideSociety, ProfileWordsOnTheirBoundaries) {
    Office o({{"Ann"}});
    struct Case {
        unsigned field;
        std::uint8_t digit;
        const char* word;
    };
    const Case cases[] = {
        {0, 0, "very small"},
        {0, 4, "small"},
        {0, 5, "medium"},
        {0, 8, "large"},
        {1, 3, "vacuum"},
        {1, 4, "thin"},
        {1, 7, "standard"},
        {1, 9, "dense"},
        {1, 10, "exotic"},
        {2, 0, "desert"},
        {2, 2, "dry"},
        {2, 3, "wet"},
        {2, 10, "water"},
        {3, 8, "mod"},
        {3, 9, "high"},
        {5, 0, "no law"},
        {5, 7, "moderate law"},
        {5, 8, "high law"},
        {5, 10, "extreme law"},
        {6, 3, "pre-industrial"},
        {6, 13, "average stellar"},
        {6, 14, "high stellar"},
    };
    for (const Case& c : cases) {
        const engine::Bytes w = ks1::offices::profile_word(o.game, c.field, c.digit);
        EXPECT_EQ(std::string(w.begin(), w.end()), c.word) << c.field << " " << int{c.digit};
    }
}

TEST(AideSociety, TheFirstInMarchingOrderMustBelong) {
    Office o({{"Ann"}, {"Bob"}});
    state::party_poke_byte(o.game, 1, 0);
    state::party_poke_byte(o.game, member(1, 0x28), 1);  // only Bob belongs
    state::poke_ds_word(o.game, 0x7012, 5);
    o.keys({kEnter});
    ks1::offices::aide_society(o.game);
    EXPECT_EQ(o.ds(0x7012, 2), 5u);  // turned away before the visit starts
    EXPECT_TRUE(o.host().events.empty());
}

TEST(Library, AnEmptyRangeStillAsksWhoPays) {
    Office o({{"Ann", 10, 5000}});
    o.keys({kEsc});
    ks1::offices::information_office(o.game, 33, 33);
    EXPECT_TRUE(o.raised("1199B"));
    EXPECT_EQ(starport::payer_money(o.game, 0), 5000u);
    EXPECT_EQ(o.ds(0x7012, 2), 1u);
}

// Class 1 covers 0..9, class 2 10..19, the other ten only 200.
void symbol_classes(ks1::GroundGame& game) {
    for (std::uint16_t k = 0; k < 12; ++k) {
        const auto at = static_cast<std::uint16_t>(0x209E + 4 * k);
        state::poke_ds_word(game, at, k < 2 ? 10 * k : 200);
        state::poke_ds_word(game, static_cast<std::uint16_t>(at + 2), k < 2 ? 10 * k + 9 : 200);
    }
}

TEST(Casino, ClassesAndWins) {
    Office o({{"Ann"}});
    symbol_classes(o.game);
    EXPECT_EQ(state::casino_symbol_class(o.game, 9), 1);
    EXPECT_EQ(state::casino_symbol_class(o.game, 10), 2);
    EXPECT_EQ(state::casino_symbol_class(o.game, 40), 115);
    struct Case {
        state::Reels reels;
        std::uint16_t win;
    };
    const Case cases[] = {
        {{15, 15, 15}, 6000}, {{5, 5, 30}, 250}, {{1, 2, 40}, 50},  {{1, 2, 3}, 250},
        {{30, 11, 12}, 440},  {{1, 30, 2}, 10},  {{30, 31, 32}, 0}, {{77, 77, 77}, 24000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(state::casino_win(o.game, c.reels), c.win)
            << c.reels[0] << " " << c.reels[1] << " " << c.reels[2];
}

TEST(Casino, AGamblerDrawsTheLaterReelsNearTheFirst) {
    Office o({{"Ann"}});
    state::party_poke_byte(o.game, member(0, 0x40), 12);  // Gambling above 9 counts as 9
    for (const std::uint16_t first : {40, 1, 77}) {
        const int lo = std::max(first - 2, 0);
        for (int n = 0; n < 20; ++n) {
            state::Reels reels{first, 0, 0};
            state::casino_spin_reels(o.game, reels, 1, true);
            EXPECT_EQ(reels[0], first);
            for (int r = 1; r < 3; ++r) {
                EXPECT_GE(reels[r], lo) << first;
                EXPECT_LE(reels[r], std::min(lo + 3, 77)) << first;
            }
        }
    }
    // The last phase leaves reels 0 and 1 as they are.
    state::Reels reels{3, 4, 5};
    state::casino_spin_reels(o.game, reels, 2, false);
    EXPECT_EQ(reels[0], 3);
    EXPECT_EQ(reels[1], 4);
    EXPECT_LT(reels[2], 78);
}

}  // namespace
