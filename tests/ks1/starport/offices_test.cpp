/*
 * Drives the starport and city offices through scripted visits: training, pensions, the doctor,
 * recruiting, the aide society, the library, vehicle rental and the casino. Fixtures build on one
 * another, writing party records, menus and map cells straight into game memory before an office
 * is called. Keys or decision answers then steer the visit, and the tests compare money, record
 * fields, flags, messages and leftover input with worked figures. Input has to be queued before
 * the call, since an office runs its whole visit inside it.
 */
#include "ks1/starport/offices.h"
#include "ks1/ground/render/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/panic.h"
#include "engine/play/answerer.h"
#include "ks1/display/text.h"
#include "ks1/ground/menus/ground_menu.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/starport/format.h"
#include "ks1/starport/shop_menu.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/ground_menus.h"
#include "tests/kit/play_stage.h"
#include "tests/kit/records.h"
#include "tests/ks1/starport/starport_fixture.h"

namespace {

using namespace starport_test;
namespace state = ks1::state;
namespace starport = ks1::starport;
namespace services = ks1::services;

// Data segment offset of the one text that all 72 skill name pointers share.
constexpr std::uint16_t kSkillText = 0xE000;
constexpr std::int32_t kAccount = starport::kPartyAccount;
constexpr std::uint16_t kPause = 0xFFFF;  // lets a wait pass

// Records start at 0x102 and lie 256 bytes apart. Bob's level in skill 40 is member(1, 0x29 + 40)
// = 0x102 + 0x100 + 0x51 = 0x253.
std::uint16_t member(int m, int field) {
    return static_cast<std::uint16_t>(0x102 + 256 * m + field);
}

// Zero hits makes a dead member, whose slot recruiting may fill; the default of 10 makes a healthy
// one.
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
        // Six bytes, so that the terminating zero is copied along with the five letters.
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
        // Byte 1 of the party block holds the first member of the marching order; here that is the
        // leader too, and tests that need them to differ change one of them.
        state::party_poke_byte(game, 1, 0);
        for (int m = 0; m < 5; ++m) {
            const Member who = m < static_cast<int>(party.size()) ? party[m] : Member{"", 0, 0};
            // The whole record is cleared before any field is set. That ends the name with a zero
            // and takes away skills, practice, pension and society membership left by the kit;
            // clearing later would wipe the fields written below.
            for (int i = 0; i < 256; ++i) state::party_poke_byte(game, member(m, i), 0);
            for (std::size_t i = 0; i < who.name.size(); ++i)
                state::party_poke_byte(game, member(m, static_cast<int>(i)),
                                       static_cast<std::uint8_t>(who.name[i]));
            // Field 0x25 holds the present hits and 0x23 the full ones. Setting both alike leaves
            // nobody wounded, so a doctor test lowers 0x25 alone.
            state::party_poke_byte(game, member(m, 0x25), who.hits);
            state::party_poke_byte(game, member(m, 0x23), who.hits);
            // These two attributes add up to 100, the level sum at which training stops being
            // offered.
            state::party_poke_byte(game, member(m, 0x17), 50);
            state::party_poke_byte(game, member(m, 0x18), 50);
            starport::set_payer_money(game, m, who.money);
        }
        starport::set_payer_money(game, kAccount, account);
    }
    // Width 4 is meant for a member's money field alone: the address is turned back into a member
    // index, so member(1, 0xFC) gives (0x2FE - 0x102 - 0xFC) / 256 = 1.
    std::uint32_t party(int at, unsigned width = 1) const {
        return width == 1   ? state::party_peek_byte(game, static_cast<std::uint16_t>(at))
               : width == 2 ? state::party_peek_word(game, static_cast<std::uint16_t>(at))
                            : starport::payer_money(game, (at - 0x102 - 0xFC) / 256);
    }
    // Each kPause becomes 64 idle events, enough polls for a timed message to run out before the
    // next key is read.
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
        // Every match starts the list afresh, so only the last one survives. An empty result means
        // either no such decision or one without rows; use raised() to tell whether the routine
        // asked at all.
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
    // Writes both the practice count and the level, so leaving out the level resets it to 0.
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
    // Each limit is tried on both sides: 49 and 50 for an ordinary skill, 99 and 100 for skill 36,
    // and a level sum of 99 and 100 against the attributes' 50 + 50. The sum cases use a count of
    // 200 so that practice cannot be what excludes the row.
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
        // The entire sum sits in skill 0, which has no practice and so gives no row of its own.
        state::party_poke_byte(o.game, member(0, 0x29), c.skill_sum);
        // Enter accepts Ann as payer; the Escs leave whatever is asked after that.
        o.keys({kEnter, kEsc, kEsc});
        const bool done = services::training(o.game);
        EXPECT_EQ(o.last_rows("11571", "Training Eligibility").size(), c.rows) << c.what;
        EXPECT_EQ(done, false) << c.what;  // an escaped or empty list asks to be called again
        EXPECT_EQ(o.party(member(0, 0xFC), 4), 1'000'000u) << c.what;
    }
}

// Sixty pairs qualify, thirty for each member. The limit of 49 keeps all of Ann's and the first
// nineteen of Bob's, which shows that rows are gathered member by member. Bob's having no money
// does not matter, as Ann is the payer.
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
    // The level raises the price by 5000 a step. At level 255 it is (2 + 255) * 5000 + 10000 =
    // 1,295,000, which leaves 8,705,000 of ten million, and the byte holding the level goes round
    // to 0.
    const Case cases[] = {
        {"exactly the cost", 0, 20000, 1, 0, 2},
        {"level 255 wraps", 255, 10'000'000, 0, 10'000'000 - (257 * 5000 + 10000), 2},
        {"one short", 0, 19999, 0, 19999, 2},
    };
    for (const Case& c : cases) {
        // Ann pays for Bob, the trainee.
        Office o({{"Ann", 10, c.money}, {"Bob", 10, 0}});
        // Raises Bob's limit to 255 + 50 = 305; with the usual 100 a level of 255 would keep him
        // off the list.
        state::party_poke_byte(o.game, member(1, 0x17), 255);
        o.practise(1, 40, 50, c.level);
        // The first Enter takes Ann as payer, the second the single row, which is Bob's.
        o.keys({kEnter, kEnter});
        // A refusal for lack of money also returns true; false is kept for a list that was escaped
        // or empty.
        EXPECT_TRUE(services::training(o.game)) << c.what;
        EXPECT_EQ(o.party(member(1, 0x29 + 40)), c.level_after) << c.what;
        // A raise uses up the practice and sets the count to 0, while a refusal leaves the 50 in
        // place for another try.
        EXPECT_EQ(o.party(member(1, 0x79 + 40)), c.level_after == c.level ? 50u : 0u) << c.what;
        EXPECT_EQ(starport::payer_money(o.game, 0), c.money_after) << c.what;
        EXPECT_EQ(o.ds(ks1::menu::kColour, 1), c.colour) << c.what;
    }
}

// The first Enter chooses the payer, the second answers the notice that nobody qualifies.
TEST(Training, NothingEligibleOnAScreenRaisesItsAcknowledgement) {
    Office o({{"Ann", 10, 100}});
    o.game.mode = 0;
    o.keys({kEnter, kEnter});
    EXPECT_FALSE(services::training(o.game));
    EXPECT_TRUE(o.raised("129F5.none"));
    // Nobody at the keyboard (headless, a recording, an agent): the notice only, nothing asked.
    struct Case {
        const char* what;
        std::uint8_t mode;
        bool recording, agent;
    };
    // Any one of the three conditions is enough to drop the question, so each case sets exactly
    // one.
    const Case cases[] = {{"headless", 8, false, false},
                          {"a recording", 0, true, false},
                          {"an agent", 0, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Office away({{"Ann", 10, 100}});
        away.game.mode = c.mode;
        away.game.recording = c.recording;
        away.host().agent = c.agent;
        // One Enter for the payer is enough here, because the notice does not wait for an answer.
        away.keys({kEnter});
        EXPECT_FALSE(services::training(away.game));
        EXPECT_FALSE(away.raised("129F5.none"));
    }
}

// Esc at the payer list returns true, unlike Esc at the eligibility list, so a caller that repeats
// the visit while it gets false will stop.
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
    // Each due day up to and including the clock pays 20 times the pension, and the next one lies
    // 30 days on. With clock 95 and day 30, days 30, 60 and 90 pay 3 * 200 = 600 and day 120 is
    // stored. A member without a pension keeps the old day.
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
        // The word at 250 is the next due day, directly before the money at 0xFC; the byte at 39
        // is the pension.
        state::party_poke_word(o.game, member(0, 250), static_cast<std::uint16_t>(c.day));
        state::party_poke_byte(o.game, member(0, 39), c.pension);
        o.keys({kEnter});
        services::pensions(o.game);
        EXPECT_EQ(starport::payer_money(o.game, 0), 5 + c.paid) << c.what;
        EXPECT_EQ(static_cast<std::int16_t>(o.party(member(0, 250), 2)), c.day_after) << c.what;
    }
}

// Three payments come to 600, but Ann has room for only 255 more, so her money stops at the
// largest 32-bit value. Esc on her payment ends the pass before Bob: his due day stays at 30, so
// his payments are still owed.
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
    // Ann lacks 5 hits, so the full price is 5 * 200 = 1000. Trader 20 gives 40 percent off and
    // leaves 600 to pay; Trader 60 gives 120 percent, which is held at a price of 0 and does not
    // pay money out. With 999 the cure is refused and she stays at 5.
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

// Bob has no hits and is dead rather than wounded, and Ann is at full strength. No payer is asked
// for, so the test needs no keys.
TEST(Doctor, NobodyWoundedIsNotDisturbed) {
    Office o({{"Ann", 10, 0}, {"Bob", 0, 0}}, 100);
    ks1::offices::doctor(o.game);
    EXPECT_FALSE(o.raised("1199B"));
    EXPECT_EQ(o.ds(0x7012, 2), 1u);
}

TEST(Recruit, RosterUsableOnlyPastItsRecords) {
    // A file of 768 bytes is still refused; at least one byte has to follow them.
    const std::pair<std::size_t, bool> cases[] = {{0, false}, {768, false}, {769, true}};
    for (const auto& [size, usable] : cases) {
        engine::Bytes file(size, 0);
        // The zero-length case has no first byte to write.
        if (!file.empty()) file[0] = 3;
        EXPECT_EQ(services::roster_usable(file), usable) << size;
    }
    EXPECT_FALSE(services::roster_usable(engine::Bytes{0, 1, 2}));
}

// Cy is dead, so slot 2 is open to a newcomer. His name still counts as known while his record
// stands, so a character also called Cy is refused although he would take that very slot.
TEST(Recruit, FillsTheDeadSlotOrRefusesAKnownName) {
    struct Case {
        const char* what;
        std::string name;
        bool joins;
    };
    const Case cases[] = {{"a new name", "Dee", true}, {"the dead member's name", "Cy", false}};
    for (const Case& c : cases) {
        Office o({{"Ann"}, {"Bob"}, {"Cy", 0}});
        // A marker in the old record: its disappearance shows that the newcomer's record replaced
        // Cy's, not just the name.
        state::party_poke_word(o.game, member(2, 0xCC), 7);
        // The list at 0xA0 holds member numbers counted from 1, with 0 for an empty place. It
        // starts as 1, 2, 0 and so on; the recruit in slot 2 must appear as 3 in the third place.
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

// With five living members there is no slot to fill, so the visit ends before any selection
// although a usable roster file is present.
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
    // Where two neighbouring digits are listed, they mark a change of word: in field 0, 4 is still
    // small and 5 is medium; in field 6, 13 is average stellar and 14 high stellar.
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

// Ann leads the march without belonging, and Bob's membership does not help her. The single Enter
// answers the refusal and must be used up.
TEST(AideSociety, TheFirstInMarchingOrderMustBelong) {
    Office o({{"Ann"}, {"Bob"}});
    state::party_poke_byte(o.game, 1, 0);
    state::party_poke_byte(o.game, member(1, 0x28), 1);  // only Bob belongs
    // A value other than the 1 that a visit leaves in this word, so that an untouched word can be
    // recognised.
    state::poke_ds_word(o.game, 0x7012, 5);
    o.keys({kEnter});
    ks1::offices::aide_society(o.game);
    EXPECT_EQ(o.ds(0x7012, 2), 5u);  // turned away before the visit starts
    EXPECT_TRUE(o.host().events.empty());
}

// The range 33 to 33 holds no entries, yet the payer is chosen first. Esc there costs Ann nothing,
// while the word at 0x7012 shows that the visit had begun.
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
    // Each class takes four bytes, its first and last symbol, both included. Class 2 is at 0x20A2
    // with 10 and 19. Symbols go no higher than 77, so a range of 200 matches none, and 20 to 77
    // belong to no class.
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
    // 115 is the answer for a symbol outside every class.
    EXPECT_EQ(state::casino_symbol_class(o.game, 40), 115);
    struct Case {
        state::Reels reels;
        std::uint16_t win;
    };
    // Identical symbols pay more than symbols of one class: 5, 5 pays 250 but 1, 2 only 50.
    // Position counts too, since two class 1 symbols pay 50 on the first two reels and 10 on the
    // outer two. Three 77s pay 24000 without belonging to a class.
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
        // The later reels fall within four symbols starting two below the first, cut off at both
        // ends: 40 gives 38 to 41, 1 gives 0 to 3, and 77 gives 75 to 77.
        const int lo = std::max(first - 2, 0);
        // The draws are random, so the bounds are tried repeatedly; exact symbols are not
        // expected.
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
    // Phase 2 turns the last reel alone, and without the gambler's help it may show any symbol
    // from 0 to 77.
    state::casino_spin_reels(o.game, reels, 2, false);
    EXPECT_EQ(reels[0], 3);
    EXPECT_EQ(reels[1], 4);
    EXPECT_LT(reels[2], 78);
}

// The last text shown as a host message.
std::string host_text(const ks1::GroundGame& game) {
    // Reads up to the terminating zero, or at most 0x400 bytes if there is none.
    std::string out;
    for (std::uint16_t i = 0; i < 0x400; ++i) {
        const auto c = state::peek_far(game, {0, ks1::render::kHostTextSegment}, i, 1);
        if (c == 0) break;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// Answers the pending decisions by id in order: (routine, option id); list row n as "#n".
void answer_by_id(ks1::GroundGame& game, std::deque<std::pair<std::string, std::string>>& answers) {
    // Replaces the fixture's host, so keys queued earlier and decisions recorded there are gone.
    // The answers are held by reference: the deque must outlive the visits, and a test may refill
    // it between two of them.
    game.host = std::make_unique<kit::SessionHost>();
    auto& host = static_cast<kit::SessionHost&>(*game.host);
    host.session.answer_hook = [&answers](engine::play::PlaySession& s) {
        // An unexpected decision unwinds the visit rather than waiting for ever.
        if (answers.empty())
            throw std::runtime_error("unexpected decision " + s.pending()->context.routine);
        // Copies the pair, because the next line removes it from the queue.
        const auto [routine, id] = answers.front();
        answers.pop_front();
        EXPECT_EQ(s.pending()->context.routine, routine);
        // A row answer "#0" for routine 1199B becomes the id "list:1199B/0" with an amount of 1;
        // any other text is used as an option id unchanged.
        const engine::play::Pick pick = id.starts_with("#")
                                            ? engine::play::Pick{engine::play::PickRow{
                                                  "list:" + routine + "/" + id.substr(1), 1}}
                                            : engine::play::Pick{engine::play::PickId{id}};
        ASSERT_TRUE(engine::answerer::choose(s, {s.pending()->id, pick})) << routine << " " << id;
    };
}

constexpr std::uint16_t kF1 = 0x13B;
// The rental's state in the data segment: whether a vehicle is out, its condition, which starts at
// 100, and its model counted from 1.
constexpr std::uint16_t kRented = 0x6D31, kCondition = 0x6D23, kModel = 0x6D30;
constexpr std::uint16_t kParkedRow = 0x6419, kParkedCol = 0x63F4;
// The payer last chosen: a member's index, with -2 for the party account.
constexpr std::uint16_t kChosen = 0x6EFE;
constexpr std::uint16_t kRentTag = 0x3A05;

// Function keys count from 1 and menu items from 0, so fkey(2) picks item 1.
std::uint16_t fkey(unsigned n) {
    return static_cast<std::uint16_t>(kF1 + n - 1);
}

// The office with its menus (a menu's last item leaves it): Rent (Rover, Crawler, Skimmer, the
// rent tag each) and Return; the payer menu: the account and "Before" (plain items 0 and 1, the
// second leaving the chosen word as it was) and Member, whose sub-menu lists Ann and Bob without
// actions of their own. The party stands at row 20, column 20, so the parking cell is (12, 10);
// models 1 and 2 are offered at fees 2000 + 100 and 2000 + 200.
struct RentalOffice : Office {
    explicit RentalOffice(std::uint32_t account = 10'000)
        : Office({{"Ann", 10, 10'000}, {"Bob", 10, 10'000}}, account) {
        // The menus are laid out in a separate image first; only the byte ranges listed below are
        // copied, so the rest of the game's data segment keeps what the fixture put there.
        kit::DsImage d;
        kit::MenuPlan office{{"Rent", "Return", "Leave"}};
        // Rent opens the models menu at 0xC100; the zeros mark items without a sub-menu.
        office.submenus = {0xC100, 0, 0};
        kit::menu_record(d, 0x47C0, office, 0xC400);
        kit::MenuPlan models{{"Rover", "Crawler", "Skimmer", "Leave"}};
        models.actions = {kRentTag, kRentTag, kRentTag, 0};
        kit::menu_record(d, 0xC100, models, 0xC500);
        kit::MenuPlan payer{{"Account", "Before", "Member", "Leave"}};
        payer.submenus = {0, 0, 0x427A, 0};
        kit::menu_record(d, 0x4310, payer, 0xC600);
        kit::menu_record(d, 0x427A, {{"Ann", "Bob", "Leave"}}, 0xC700);
        kit::rect_table(d, ks1::menu::kMenuRects, kit::menu_rects(6));
        // The last range runs from 0xC100 to 0xC7FF and so takes in the models record as well as
        // the item texts from 0xC400 on. A menu or text placed outside these ranges would not
        // reach the game.
        const std::pair<std::uint16_t, std::uint16_t> ranges[] = {
            {0x427A, 75}, {0x4310, 75}, {0x47C0, 75 + 48}, {0xC100, 0x700}};
        for (const auto& [at, n] : ranges)
            state::write_bytes(game, ks1::kDataSegment, at,
                               engine::ByteView(d.image()).subspan(at, n));
        // One bit for each model, the lowest for item 0. Bit 2 is clear, so the Skimmer is sold
        // out although it has a fee.
        state::poke_ds_byte(game, 0x5E1C, 0b011);
        state::poke_ds_word(game, 0x010A, 100);
        state::poke_ds_word(game, 0x010C, 200);
        state::poke_ds_word(game, 0x010E, 300);
        state::poke_ds_word(game, 0x6B6C, 20);
        state::poke_ds_word(game, 0x63F5, 20);
        state::poke_ds_byte(game, kRented, 0);
        state::poke_ds_byte(game, kModel, 0);
        state::poke_ds_word(game, kChosen, 0);
        // 0x80 is the state of a free parking cell; a parked vehicle adds 0x40, and the occupied
        // case uses 0x81.
        set_flags(0x80);
    }
    ks1::state::FarPtr cell() const { return ks1::walk::cell_at(game, 12, 10); }
    // The flags are the byte at offset 2 of the map cell.
    std::uint8_t flags() const {
        return static_cast<std::uint8_t>(state::peek_far(game, cell(), 2, 1));
    }
    void set_flags(std::uint8_t f) { state::poke_far(game, cell(), 2, f, 1); }
};

TEST(VehicleRental, RefusalsPayersAndTheParkedVehicle) {
    struct Case {
        const char* what;
        std::uint16_t c;                  // the model's item
        std::vector<std::uint16_t> keys;  // the payer menu
        std::uint16_t chosen = 0;         // the chosen word before
        std::uint8_t rented = 0;          // before
        std::uint8_t cell = 0x80;         // the parking cell's flags before
        std::uint32_t account_after = 10'000;
        std::uint32_t bob_after = 10'000;
        std::uint8_t flags_after = 0x80;
        std::uint8_t rented_after = 0;
        std::string text;
    };
    // Item 0 costs 2000 + 100 and item 1 2000 + 200, so a payer with 10,000 is left with 7900 or
    // 7800. The chosen word matters only when "Before" leaves it alone: 1 names Bob, while -2 and
    // 5 name no member and fall to the account. With an occupied cell the fee has gone, but no
    // vehicle is recorded.
    const Case cases[] = {
        {"the account pays",
         1,
         {fkey(1)},
         0,
         0,
         0x80,
         7800,
         10'000,
         0xC0,
         1,
         "\"Your vehicle is now parked outside. Remember to return it to this location "
         "undamaged or you will lose your security deposit.\""},
        {"a member from the sub-menu pays",
         0,
         {fkey(3), fkey(2)},
         0,
         0,
         0x80,
         10'000,
         7900,
         0xC0,
         1,
         ""},
        {"the member the chosen word names pays",
         0,
         {fkey(2)},
         1,
         0,
         0x80,
         10'000,
         7900,
         0xC0,
         1,
         ""},
        {"a chosen word of -2 is the account",
         0,
         {fkey(2)},
         0xFFFE,
         0,
         0x80,
         7900,
         10'000,
         0xC0,
         1,
         ""},
        {"a chosen word past the members is the account",
         0,
         {fkey(2)},
         5,
         0,
         0x80,
         7900,
         10'000,
         0xC0,
         1,
         ""},
        {"one vehicle at a time",
         0,
         {},
         0,
         1,
         0x80,
         10'000,
         10'000,
         0x80,
         1,
         "\"You must return your last vehicle first.\""},
        {"a model not offered",
         2,
         {},
         0,
         0,
         0x80,
         10'000,
         10'000,
         0x80,
         0,
         "\"Sorry, we are all out of those today.\""},
        {"an item past the models",
         3,
         {},
         0,
         0,
         0x80,
         10'000,
         10'000,
         0x80,
         0,
         "\"Sorry, we are all out of those today.\""},
        {"the payer menu left",
         0,
         {kEsc},
         0,
         0,
         0x80,
         10'000,
         10'000,
         0x80,
         0,
         "\"May I help you?\""},
        {"an occupied cell keeps the fee",
         1,
         {fkey(1)},
         0,
         0,
         0x81,
         7800,
         10'000,
         0x81,
         0,
         "\"You can't rent that vehicle at this time. Please try back later.\""},
    };
    for (const Case& c : cases) {
        RentalOffice o;
        state::poke_ds_byte(o.game, kRented, c.rented);
        // Set before the visit, since a pick of "Before" makes the office use whatever this word
        // holds.
        state::poke_ds_word(o.game, kChosen, c.chosen);
        o.set_flags(c.cell);
        o.keys(c.keys);
        // The rent tag's item is dealt with inside the call, which returns 0 for a refusal as well
        // as for a rental.
        EXPECT_EQ(ks1::offices::vehicle_rental(o.game, kRentTag, c.c), 0) << c.what;
        EXPECT_EQ(starport::payer_money(o.game, kAccount), c.account_after) << c.what;
        EXPECT_EQ(starport::payer_money(o.game, 1), c.bob_after) << c.what;
        EXPECT_EQ(starport::payer_money(o.game, 0), 10'000u) << c.what;
        EXPECT_EQ(o.flags(), c.flags_after) << c.what;
        EXPECT_EQ(o.ds(kRented, 1), c.rented_after) << c.what;
        // An empty text in a case means the message is not compared, not that none is expected.
        if (!c.text.empty()) {
            EXPECT_EQ(host_text(o.game), c.text) << c.what;
        }
        // These six words must be zero after refusals too, not just after a completed rental.
        for (std::uint16_t i = 0; i < 6; ++i) EXPECT_EQ(o.ds(0x42B9 + 2 * i, 2), 0u) << c.what;
        // Less than 20,000 between them means that somebody paid; the flag test leaves out the
        // occupied cell, where the fee is taken without a vehicle being recorded.
        if (c.account_after + c.bob_after < 20'000 && c.cell == 0x80) {
            EXPECT_EQ(o.ds(kCondition, 1), 100u) << c.what;
            EXPECT_EQ(o.ds(kParkedRow, 1), 12u) << c.what;
            EXPECT_EQ(o.ds(kParkedCol, 1), 10u) << c.what;
            // Items count from 0 and stored models from 1, so item 1 is kept as model 2 in both
            // places.
            EXPECT_EQ(o.ds(kModel, 1), c.c + 1u) << c.what;
            EXPECT_EQ(o.ds(0x02E8, 1), c.c + 1u) << c.what;
            EXPECT_EQ(o.ds(0x6B73, 2), 0xFFFFu) << c.what;
        }
    }
    // Any tag but the rent tag gives the item back.
    RentalOffice o;
    EXPECT_EQ(ks1::offices::vehicle_rental(o.game, ks1::menu::kActionPickItem, 7), 7);
}

TEST(VehicleRental, TooLittleMoneyRentsNothing) {
    // One credit short of the 2100 that item 0 costs; the account must keep all of it.
    RentalOffice o(2099);
    o.keys({fkey(1)});
    ks1::offices::vehicle_rental(o.game, kRentTag, 0);
    EXPECT_EQ(host_text(o.game), "\"You don't have enough money.\"");
    EXPECT_EQ(starport::payer_money(o.game, kAccount), 2099u);
    EXPECT_EQ(o.ds(kRented, 1), 0u);
}

TEST(VehicleRental, ThePictureLoadsOnlyForAnotherModel) {
    // Without C.DAT, renting the model already recorded goes on; another model ends the game.
    for (const std::uint8_t recorded : {1, 2}) {
        RentalOffice o;
        static_cast<kit::FakeFiles&>(*o.game.files).remove("C.DAT");
        // Item 0 is model 1. With 1 recorded the picture counts as loaded and the missing file is
        // not needed; with 2 recorded the office has to read it and fails.
        state::poke_ds_byte(o.game, kModel, recorded);
        o.keys({fkey(1)});
        engine::FatalScope scope;
        try {
            ks1::offices::vehicle_rental(o.game, kRentTag, 0);
            // Reached only if the visit returned, which is right for the recorded model alone.
            EXPECT_EQ(recorded, 1) << "the picture was not loaded";
            EXPECT_EQ(o.ds(kRented, 1), 1u);
        } catch (const engine::FatalExit& x) {
            EXPECT_EQ(recorded, 2);
            EXPECT_EQ(x.code(), 3);
            EXPECT_EQ(x.text(), "ground: unable to load rental picture from c.dat");
        }
    }
}

TEST(VehicleOffice, ReturnsRefundByConditionAndDistance) {
    struct Case {
        const char* what;
        std::int16_t dr, dc;  // cells from the parked one
        std::uint8_t condition;
        std::uint32_t account = 1000;
        std::uint32_t account_after = 3000;
    };
    // An undamaged return pays back 2000. Condition 95 pays 1800 and condition 9 nothing. Three
    // cells away in both directions is still close enough, but four in either one loses the whole
    // deposit. An account with room for only 255 more stops at its maximum.
    const Case cases[] = {
        {"undamaged", 0, 0, 100},
        {"three cells off in both axes", 3, -3, 100},
        {"condition 95", 0, 0, 95, 1000, 2800},
        {"condition 9", 0, 0, 9, 1000, 1000},
        {"four rows off", 4, 0, 100, 1000, 1000},
        {"four columns off", 0, -4, 100, 1000, 1000},
        {"the account stops at its maximum", 0, 0, 100, 0xFFFFFF00u, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        RentalOffice o(c.account);
        state::poke_ds_byte(o.game, kRented, 1);
        state::poke_ds_byte(o.game, kCondition, c.condition);
        state::poke_ds_byte(o.game, kParkedRow, 12);
        state::poke_ds_byte(o.game, kParkedCol, 10);
        o.set_flags(0xC0);
        // The position words hold twice the cell number, so three rows off is 2 * 15 = 30. The
        // column offset is subtracted, which puts the party to the right of the vehicle for a
        // negative one.
        state::poke_ds_word(o.game, 0x6C27, static_cast<std::uint16_t>(2 * (12 + c.dr)));
        state::poke_ds_word(o.game, 0x6420, static_cast<std::uint16_t>(2 * (10 - c.dc)));
        o.keys({fkey(2), kEsc});
        ks1::offices::vehicle_office(o.game);
        EXPECT_EQ(starport::payer_money(o.game, kAccount), c.account_after) << c.what;
        // The vehicle is taken back even when no deposit is paid: the rented byte is cleared and
        // the cell loses its 0x40.
        EXPECT_EQ(o.ds(kRented, 1), 0u) << c.what;
        EXPECT_EQ(o.flags(), 0x80) << c.what;
        EXPECT_EQ(o.ds(0x6B73, 2), 0xFFFFu) << c.what;
        EXPECT_TRUE(o.host().events.empty()) << c.what;
    }
}

TEST(VehicleOffice, RentAndReturnOnOneVisitThenNothingToReturn) {
    RentalOffice o(10'000);
    // Twice row 12 and twice column 10, which puts the party on the parking cell itself for the
    // return.
    state::poke_ds_word(o.game, 0x6C27, 24);
    state::poke_ds_word(o.game, 0x6420, 20);
    // Rent the Crawler as Bob, return it, return again, leave.
    o.keys({fkey(1), fkey(2), fkey(3), fkey(2), fkey(2), fkey(2), kEsc});
    // The first F1 opens Rent, F2 takes the Crawler, and F3 with F2 names Bob. The next F2 returns
    // the vehicle, the last one finds nothing to return, and Esc leaves.
    ks1::offices::vehicle_office(o.game);
    EXPECT_EQ(starport::payer_money(o.game, 1), 10'000u - 2200u);
    // The refund goes to the account though Bob paid.
    EXPECT_EQ(starport::payer_money(o.game, kAccount), 12'000u);
    EXPECT_EQ(host_text(o.game), "\"You have not rented a vehicle.\"");
    // The return does not clear the recorded model, which a later rental compares with its own to
    // decide whether to load the picture.
    EXPECT_EQ(o.ds(kModel, 1), 2u);
    EXPECT_TRUE(o.host().events.empty());
}

TEST(CityOffices, MessageFileFailuresEndTheGame) {
    struct Case {
        const char* what;
        std::function<void(ks1::GroundGame&)> visit;
    };
    const Case cases[] = {
        {"the society's news",
         [](ks1::GroundGame& g) {
             // Ann must belong to the society, or she would be turned away before its news file is
             // opened.
             state::party_poke_byte(g, member(0, 0x28), 1);
             ks1::offices::aide_society(g);
         }},
        {"the library's previews",
         [](ks1::GroundGame& g) { ks1::offices::information_office(g, 29, 31); }},
    };
    for (const Case& c : cases) {
        Office o({{"Ann", 10, 5000}});
        static_cast<kit::FakeFiles&>(*o.game.files).remove("SKYF.MSG");
        // Enough Enters and waits to carry either visit as far as opening the file; the exit comes
        // in the middle, so leftover events are not checked.
        o.keys({kEnter, kPause, kEnter, kPause, kEnter});
        engine::FatalScope scope;
        try {
            c.visit(o.game);
            ADD_FAILURE() << c.what << ": the visit returned";
        } catch (const engine::FatalExit& x) {
            EXPECT_EQ(x.code(), 3) << c.what;
            EXPECT_EQ(x.text(), "ground: unable to open file skyf.msg") << c.what;
        }
    }
}

// The same visits without keys: decisions are answered by routine and row. An empty queue
// afterwards shows that every expected decision was raised, while an extra one would have thrown.
TEST(OfficeVisits, DecisionsAnsweredByIdOnASessionHost) {
    // Training: Ann pays for her own training; the doctor: the account pays, Ann checks in.
    {
        Office o({{"Ann", 10, 1'000'000}});
        o.practise(0, 40, 50);
        std::deque<std::pair<std::string, std::string>> answers = {{"1199B", "#0"},
                                                                   {"11571", "#0"}};
        answer_by_id(o.game, answers);
        EXPECT_TRUE(services::training(o.game));
        EXPECT_TRUE(answers.empty());
        EXPECT_EQ(o.party(member(0, 0x29 + 40)), 1u);
        EXPECT_LT(starport::payer_money(o.game, 0), 1'000'000u);
    }
    {
        // Ann holds nothing, so the first payer row is the account. Her 5 missing hits cost 5 *
        // 200 = 1000 and leave it 4000.
        Office o({{"Ann", 10, 0}}, 5000);
        state::party_poke_byte(o.game, member(0, 0x25), 5);
        std::deque<std::pair<std::string, std::string>> answers = {{"1199B", "#0"},
                                                                   {"11571", "#0"}};
        answer_by_id(o.game, answers);
        ks1::offices::doctor(o.game);
        EXPECT_TRUE(answers.empty());
        EXPECT_EQ(o.party(member(0, 0x25)), 10u);
        EXPECT_EQ(starport::payer_money(o.game, kAccount), 4000u);
    }
}

// Every symbol in class 1: each spin wins at least 250.
void one_class(ks1::GroundGame& game) {
    // The first class spans every symbol from 0 to 77 and the other eleven none, so the outcome
    // does not depend on the random draws.
    for (std::uint16_t k = 0; k < 12; ++k) {
        const auto at = static_cast<std::uint16_t>(0x209E + 4 * k);
        state::poke_ds_word(game, at, k == 0 ? 0 : 200);
        state::poke_ds_word(game, static_cast<std::uint16_t>(at + 2), k == 0 ? 77 : 200);
    }
}

struct Casino : Office {
    explicit Casino(std::uint32_t money, std::int32_t bank) : Office({{"Ann", 10, money}}) {
        state::poke_ds_dword(game, 0x6D13, static_cast<std::uint32_t>(bank));
        state::poke_ds_byte(game, state::kKeyChars + 0x39, ' ');  // the space bar's character
    }
    // Read as signed, because a win larger than the bank takes it below zero.
    std::int32_t bank() const { return static_cast<std::int32_t>(ds(0x6D13, 4)); }
    std::uint32_t money() const { return starport::payer_money(game, 0); }
    // The starport's own text window is back.
    bool window_back() const {
        return ks1::shop_menu::text_window(game).top == 6 &&
               ks1::shop_menu::text_window(game).left == 162;
    }
};

// Ann stakes her 100 and wins at least 250, more than the bank's 100. If the win is 250, she ends
// with 250 and the bank with -150, which closes the casino.
TEST(CasinoVisit, AWinThatBreaksTheBankClosesTheCasino) {
    Casino o(100, 100);
    one_class(o.game);
    std::deque<std::pair<std::string, std::string>> answers = {{"1AC9C", "spin"},
                                                               {"161EE", "continue"}};
    answer_by_id(o.game, answers);
    state::casino(o.game);
    EXPECT_TRUE(answers.empty());
    EXPECT_GE(o.money(), 250u);
    // The stake goes nowhere; the win moves from the bank to the leader.
    EXPECT_EQ(static_cast<std::int64_t>(o.money()) + o.bank(), 100);
    EXPECT_TRUE(o.window_back());
    // Closed for as long as the bank stays at 0 or below.
    answers = {{"161EE", "continue"}};
    // The host still reads the refilled queue. Only the closing text is answered; an offer to spin
    // would fail the test.
    state::casino(o.game);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(static_cast<std::int64_t>(o.money()) + o.bank(), 100);
}

TEST(CasinoVisit, TooPoorToPlayAndLeavingAtOnce) {
    {
        // One credit below the stake of 100: she gets a text to dismiss but no offer to spin.
        Casino o(99, 1000);
        std::deque<std::pair<std::string, std::string>> answers = {{"161EE", "continue"}};
        answer_by_id(o.game, answers);
        state::casino(o.game);
        EXPECT_TRUE(answers.empty());
        EXPECT_EQ(o.money(), 99u);
        EXPECT_TRUE(o.window_back());
    }
    {
        Casino o(500, 1000);
        std::deque<std::pair<std::string, std::string>> answers = {{"1AC9C", "back"}};
        answer_by_id(o.game, answers);
        state::casino(o.game);
        EXPECT_TRUE(answers.empty());
        EXPECT_EQ(o.money(), 500u);
        // Left at the first offer: the casino's window stays.
        EXPECT_FALSE(o.window_back());
    }
}

TEST(CasinoVisit, TheLastHundredLostThenNoMoreMoney) {
    // The bank is far too large to be broken, so the visit can end only through Ann's lack of
    // money.
    Casino o(100, 1'000'000);
    symbol_classes(o.game);
    // Moving just the first symbol to 200 leaves the first two ranges running backwards, 200 to 9
    // and 200 to 19, which are empty. Matching symbols could still win.
    for (std::uint16_t k = 0; k < 12; ++k)  // no class holds a symbol
        state::poke_ds_word(o.game, static_cast<std::uint16_t>(0x209E + 4 * k), 200);
    // The first spin loses the last hundred; the second is still offered, and choosing it brings
    // the text that she has no money.
    std::deque<std::pair<std::string, std::string>> answers = {
        {"1AC9C", "spin"}, {"1AC9C", "spin"}, {"161EE", "continue"}};
    answer_by_id(o.game, answers);
    // A fixed seed makes the spin repeatable, and the check after the visit confirms that it
    // loses.
    o.game.rng_state = 1;
    state::casino(o.game);
    ASSERT_EQ(o.money(), 0u) << "this seed wins: pick another";
    EXPECT_TRUE(answers.empty());
    // The lost stake is not added to the bank.
    EXPECT_EQ(o.bank(), 1'000'000);
    EXPECT_TRUE(o.window_back());
}

// A host whose every poll lets `extra` more ticks pass; a pass of the spin polls it twice.
class FastClockHost : public kit::FakeHost {
public:
    explicit FastClockHost(unsigned extra) : extra_(extra) {}
    engine::input::InputEvent poll_event(engine::Clock& clock) override {
        // These ticks come on top of those the game waits for itself, so a timed spin gets through
        // fewer passes.
        for (unsigned i = 0; i < extra_; ++i) clock.wait_tick();
        return FakeHost::poll_event(clock);
    }

private:
    unsigned extra_;
};

// The generator's steps from one state to another (its draws in between).
std::size_t steps_between(std::uint32_t from, std::uint32_t to) {
    // Advances the same linear congruential step as the game's generator, with unsigned arithmetic
    // wrapping at 32 bits. 0 is returned for equal states and also when the target is not met
    // within 100,000 steps; the expected counts are above 0, so a miss still fails.
    for (std::size_t n = 0; n < 100'000; ++n, from = from * 22695477u + 1u)
        if (from == to) return n;
    return 0;
}

TEST(CasinoVisit, DrawsFollowThePassesTheClockAllows) {
    // A pass a tick: 20, 13 and 13 passes turn 3, 2 and 1 reels, and the phases' ends draw 3, 2
    // and 1 more symbols. Two ticks a pass: 10, 7 and 7 passes.
    struct Case {
        unsigned extra;
        std::size_t draws;
    };
    // The first sum is 60 + 26 + 13 + 6 = 105 draws, the second 30 + 14 + 7 + 6 = 57.
    const Case cases[] = {{0, 20 * 3 + 13 * 2 + 13 + 6}, {1, 10 * 3 + 7 * 2 + 7 + 6}};
    for (const Case& c : cases) {
        Casino o(100, 1'000'000);
        symbol_classes(o.game);
        o.game.host = std::make_unique<FastClockHost>(c.extra);
        // The fixture set this on the host that was just replaced, so the new one needs it again.
        o.host().decisions = true;
        // Spin, then leave at the next offer.
        o.host().events = {Key{' '}};
        // The slow case has 46 passes with two polls each, 92 in all, so 100 idle events keep the
        // Esc from arriving during the spin. The rest are used up at the next offer.
        for (int i = 0; i < 100; ++i) o.host().events.push_back(engine::input::Idle{});
        o.host().events.push_back(Key{kEsc});
        const std::uint32_t before = o.game.rng_state;
        state::casino(o.game);
        EXPECT_EQ(steps_between(before, o.game.rng_state), c.draws) << c.extra;
        EXPECT_TRUE(o.host().events.empty()) << c.extra;
    }
}

}  // namespace
