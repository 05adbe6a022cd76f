// The chargen driver: which pool-menu items are offered, the pick lists, and whole generations
// through the menus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/io/clock.h"
#include "ks1/chargen/pool.h"
#include "tests/kit/cg_career.h"
#include "tests/kit/records.h"
#include "tests/ks1/chargen/fixture.h"
#include "tests/ks1/chargen/script_screen.h"

namespace {

using A = ks1::pool::PoolAction;

struct MenuCase {
    const char* name;
    std::vector<std::uint8_t> used;   // used slots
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
        MenuCase{"all_in_party",
                 {0, 1},
                 {1, 2},
                 1,
                 {A::New, A::Save, A::Examine, A::Nothing, A::Remove, A::Start}},
        MenuCase{"party_of_five",
                 {0, 1, 2, 3, 4, 5},
                 {1, 2, 3, 4, 5},
                 0,
                 {A::New, A::Delete, A::Examine, A::Nothing, A::Remove, A::Start}},
        MenuCase{"full_pool",
                 kFifteen,
                 {2},
                 0,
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

// ---- whole runs of the driver, the player scripted ----

std::size_t find(const std::vector<std::string>& items, std::string_view item) {
    return static_cast<std::size_t>(std::ranges::find(items, item) - items.begin());
}

struct Driver : ::testing::Test {
    cgtest::Cg cg{kit::career_cg_dat()};
    ks1::Roster roster = ks1::record::new_roster(cg->image);
    cgtest::ScriptScreen screen{*cg};
    int passes = 0;  // pool-menu passes answered by the policy

    // A player who makes characters with the first answers, serves one term, and then adds the
    // first character to the party and starts; the main and file menus come from the queue.
    Driver() {
        screen.policy = [this](const ks1::MenuLayout& m) -> std::uint16_t {
            const auto& items = m.items;
            if (!items.empty() && items[0] == "Generate") return passes > 40 ? 3 : 0;
            if (m.row == 80 && find(items, "New") < items.size()) {
                if (++passes > 40) {
                    ADD_FAILURE() << "no character was made";
                    return 0xFFFF;
                }
                if (!cg->record_copy) return static_cast<std::uint16_t>(find(items, "New"));
                if (roster.party_count == 0) return static_cast<std::uint16_t>(find(items, "Add"));
                return static_cast<std::uint16_t>(find(items, "Start"));
            }
            if (m.row == 120 && m.col == 150) return 1;                          // muster out
            if (m.row == 122 && m.col == 100) return items.size() == 3 ? 2 : 0;  // reduce
            if (m.row == 103 && m.col == 207) return 1;  // leave when injured
            return 0;
        };
        screen.default_name = "Hero";
    }
    void name(const std::string& n) { screen.names.push_back(n); }
    std::uint8_t run() { return ks1::pool::run_chargen(roster, *cg, screen); }
    std::uint8_t ds(std::uint16_t at) { return cg->image.ds()[at]; }
    std::size_t count(std::string_view entry) {
        return static_cast<std::size_t>(std::ranges::count(screen.log, std::string(entry)));
    }
};

TEST_F(Driver, MainMenuOutcomes) {
    for (const std::uint16_t item : {1, 2, 3}) {
        screen.answers = {0xFFFF, item};  // Esc repeats the main menu
        EXPECT_EQ(run(), item == 3 ? 0 : item);
        EXPECT_EQ(screen.menus().front(), "80,30 Generate|Continue|Quick|Dos");
    }
}

TEST_F(Driver, ANewDiskCharacterAndStart) {
    cg->random.seed = 77;
    screen.answers = {0, 1};  // generate; make a disk from the default characters
    screen.names = {std::string("Hero")};
    EXPECT_EQ(run(), 3);
    // UCHARS.DAT was missing: the empty pool was saved before the first character.
    ASSERT_NE(cg.files->get("UCHARS.DAT"), nullptr);
    EXPECT_EQ(*cg.files->get("UCHARS.DAT"), engine::Bytes{0});
    EXPECT_EQ(ds(ks1::record::kCount), 1);
    EXPECT_EQ(ks1::tables::ds_word(cg->image, ks1::record::kNextSlot), 1);
    EXPECT_EQ(roster.records.in_use[0], 1);
    EXPECT_EQ(roster.party[0], 1);
    const auto party = ks1::record::encode_party_slots(roster);
    ASSERT_TRUE(party[0].has_value());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(party[0]->data())), "Hero");
    ASSERT_TRUE(cg->record_copy.has_value());
    EXPECT_EQ(*cg->record_copy, *party[0]);
    // The record in the image's roster area too.
    EXPECT_EQ(ds(ks1::record::kRecords), 'H');
    EXPECT_EQ(roster.generating, 0);
}

TEST_F(Driver, EscOnTheOverwriteQuestionKeepsUchars) {
    const engine::Bytes mine = kit::roster_file({kit::char_record("Mine")});
    const engine::Bytes defaults =
        kit::roster_file({kit::char_record("Dflt"), kit::char_record("Two", 2)});
    for (const std::uint16_t answer : {0xFFFF, 1, 0}) {
        cg.files->put("UCHARS.DAT", mine);
        cg.files->put("DCHARS.DAT", defaults);
        screen.log.clear();
        // Generate; make a disk; the answer; then leave (Esc to the main menu, Dos).
        screen.answers = {0, 1, answer, 0xFFFF, 0xFFFF, 3};
        screen.policy = nullptr;
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(*cg.files->get("UCHARS.DAT"), answer == 0 ? defaults : mine) << answer;
        // The question's answers are a yes/no pair without a default outside a decision.
        const auto& question = screen.layouts[2];
        EXPECT_EQ(question.items, (std::vector<std::string>{"Yes", "No"}));
        EXPECT_EQ(question.letter_selects, 1);
        EXPECT_EQ(question.default_item, 0xFFFF);
        EXPECT_FALSE(cg->yes_no_mode);
        screen.layouts.clear();
    }
}

TEST_F(Driver, DefaultCharactersUnsavedStartOnDeleteAndWarnOnce) {
    cg.files->put("DCHARS.DAT", kit::roster_file({kit::char_record("Dflt")}));
    // Generate; the defaults; New (aborted at the characteristic roll), New again (aborted),
    // then leave.
    screen.answers = {0, 2, 0, 0xFFFF, 0, 0xFFFF, 0xFFFF, 3};
    screen.policy = nullptr;
    EXPECT_EQ(run(), 0);
    const auto& pool = screen.layouts[2];
    EXPECT_EQ(pool.items, (std::vector<std::string>{"New", "Delete", "Examine", "Nothing", "Add"}));
    EXPECT_EQ(pool.default_item, 1);  // the delete item
    EXPECT_EQ(count("wait 140"), 1u);
    EXPECT_EQ(ds(0x2781), 0);
    EXPECT_EQ(roster.warned, 1);
    // After an abort the next pass redraws in full; the abandoned characters left nothing.
    EXPECT_EQ(ds(ks1::record::kCount), 1);
    EXPECT_EQ(screen.layouts[4].default_item, 0);  // the remembered new-character item
}

TEST_F(Driver, ADeletedSlotTakesTheNextCharacter) {
    std::vector<engine::Bytes> six;
    for (std::uint8_t i = 0; i < 6; ++i)
        six.push_back(kit::char_record("C" + std::to_string(i), i));
    cg.files->put("UCHARS.DAT", kit::roster_file(six));
    cg->random.seed = 5;
    // Generate; load; Delete (pool menu item 2); slot 3 of the pick list; yes. Then the policy
    // makes a character, adds it and starts.
    screen.answers = {0, 0, 2, 3, 0};
    screen.names = {std::string("New")};
    EXPECT_EQ(run(), 3);
    EXPECT_EQ(count("confirm Delete C3 for good?"), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(roster.records.record(3).data())), "New");
    EXPECT_EQ(roster.records.in_use[3], 1);
    EXPECT_EQ(ks1::tables::ds_word(cg->image, ks1::record::kNextSlot), 6);
    EXPECT_EQ(ds(ks1::record::kCount), 6);
    // The policy's Add picked the first eligible slot.
    EXPECT_EQ(roster.party[0], 1);
}

// The character made into the last free slot fills the roster: no slot is free, so the next
// slot stays the one just filled.
TEST_F(Driver, TheLastFreeSlotFillsTheRoster) {
    std::vector<engine::Bytes> records;
    for (std::size_t i = 0; i + 1 < ks1::kRosterSlots; ++i)
        records.push_back(kit::char_record("C" + std::to_string(i), static_cast<std::uint8_t>(i)));
    cg.files->put("UCHARS.DAT", kit::roster_file(records));
    cg->random.seed = 5;
    screen.answers = {0, 0};  // generate; load; then the policy makes one, adds it and starts
    // With the roster full the pool menu offers no New: add the character, then start.
    screen.policy = [this, made = screen.policy](const ks1::MenuLayout& m) -> std::uint16_t {
        const auto& items = m.items;
        if (m.row == 80 && find(items, "New") == items.size() && find(items, "Add") < items.size())
            return static_cast<std::uint16_t>(
                find(items, roster.party_count == 0 ? "Add" : "Start"));
        return made(m);
    };
    screen.names = {std::string("Last")};
    EXPECT_EQ(run(), 3);
    const std::uint16_t last = ks1::kRosterSlots - 1;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(roster.records.record(last).data())),
              "Last");
    EXPECT_EQ(ds(ks1::record::kCount), ks1::kRosterSlots);
    EXPECT_EQ(ks1::tables::ds_word(cg->image, ks1::record::kNextSlot), last);
}

TEST_F(Driver, RemoveLeavesAGapThatAddFillsFirst) {
    std::vector<engine::Bytes> two = {kit::char_record("A"), kit::char_record("B", 2)};
    cg.files->put("UCHARS.DAT", kit::roster_file(two));
    // Generate; load; Add A (item 5 of New, Save, Delete, Examine, Nothing, Add); Add B; Remove
    // (item 4 once nobody is left to delete) the first member; Add A again; Esc and Dos.
    screen.policy = nullptr;
    screen.answers = {0, 0, 5, 0, 5, 0, 4, 0, 5, 0, 0xFFFF, 3};
    EXPECT_EQ(run(), 0);
    const auto menus = screen.menus();
    ASSERT_EQ(menus.size(), 12u);
    EXPECT_EQ(menus[6], "80,30 New|Save|Examine|Nothing|Remove|Start");
    EXPECT_EQ(menus[7], "85,30 A|B");
    EXPECT_EQ(menus[9], "55,30 A");
    EXPECT_EQ(roster.party, (std::array<std::uint8_t, 5>{1, 2, 0, 0, 0}));
}

// ---- a whole generation through the menus and their decisions ----

TEST(WholeGeneration, ThroughTheMenusToTheStart) {
    auto host = std::make_unique<kit::CareerPlayer>();
    kit::CareerPlayer* h = host.get();
    auto files = std::make_unique<kit::FakeFiles>();
    kit::FakeFiles* f = files.get();
    auto cg = ks1::cg::run_session(kit::build_mz(kit::career_cg_dat().exe()), cgtest::test_glyphs(),
                                   {}, std::move(host), std::make_unique<engine::VirtualClock>(100),
                                   std::move(files));
    ASSERT_NE(cg, nullptr);
    ks1::cg::seed_rng(*cg, 1234);
    const ks1::pool::PartyOutcome out = ks1::pool::generate_party(*cg);
    EXPECT_EQ(out.outcome, 3);
    ASSERT_TRUE(out.party[0].has_value());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.party[0]->data())), "Hero");
    for (std::size_t k = 1; k < out.party.size(); ++k) EXPECT_FALSE(out.party[k].has_value());
    EXPECT_EQ(*f->get("UCHARS.DAT"), engine::Bytes{0});
    // The sites from the main menu to the start: menus (519A), horizontal menus (56A6), the
    // name box (5CC2).
    ASSERT_GE(h->sites.size(), 8u);
    EXPECT_EQ(h->sites[0], "519A Generate");
    EXPECT_EQ(h->sites[1], "519A Make disk");
    EXPECT_EQ(h->sites[2], "519A New");
    EXPECT_EQ(h->sites[3], "56A6 Yes");
    EXPECT_EQ(h->sites[4], "56A6 Draft");
    EXPECT_EQ(std::ranges::count(h->sites, std::string("5CC2 text")), 1);
    EXPECT_EQ(h->sites.back(), "519A Start");
    // Every decision carried the chargen state hash.
    EXPECT_EQ(h->presented.size(), h->sites.size());
    EXPECT_TRUE(std::ranges::all_of(h->presented,
                                    [](const auto& d) { return d.state_hash.starts_with("s:"); }));
}

}  // namespace
