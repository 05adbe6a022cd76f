/*
 * Checks the skill panel, the characteristics with their rolling step, and the character sheet,
 * from the data segment through to what is drawn. Each test builds a small data segment, opens a
 * context on it, calls the code, then compares the record, the logged texts, single pixels or the
 * runs of drawn characters. Tests that read runs switch the text log on before they draw. The
 * unused-skills flag lives outside the context, so tests that set it put it back to 0 before the
 * next one.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/present/textlog.h"
#include "ks1/chargen/attributes.h"
#include "ks1/chargen/record.h"
#include "ks1/chargen/screens.h"
#include "ks1/chargen/skills.h"
#include "tests/kit/screen.h"
#include "tests/ks1/chargen/fixture.h"

namespace {

using cgtest::Cg;

// The text log's runs of page 0 as "row,col,colour:text", one line of text a string, in
// drawing order of their first character.
std::vector<std::string> runs_of(const ks1::CgContext& cg) {
    std::vector<std::string> out;
    // A start far off the screen, so that the first character cannot join a run.
    std::int64_t last_x = -1000, last_y = -1000;
    if (!cg.fb.text.get()) return out;  // nothing drawn as text yet
    for (const auto& run : kit::text_surface(cg.fb).drawn) {
        if (run.page != 0) continue;
        const char c = static_cast<char>(run.text.at(0));
        // Characters are 8 pixels wide, so one belongs to the run if it is on the same row exactly
        // 8 to the right: Gun at 5 has its letters at 5, 13 and 21. The colour is not compared; a
        // run shows that of its first character.
        if (run.y == last_y && run.x == last_x + 8 && !out.empty()) {
            out.back().push_back(c);
        } else {
            out.push_back(fmt::format("{},{},{}:{}", run.y, run.x, run.colour, c));
        }
        last_x = run.x;
        last_y = run.y;
    }
    return out;
}

// Switches the log off in the destructor, so a failed ASSERT that leaves the test early does not
// leave it on for later tests.
struct TextLogOn {
    TextLogOn() { engine::textlog::set_enabled(true); }
    ~TextLogOn() { engine::textlog::set_enabled(false); }
};

// Skill k with its shown name (the second text) and record slot.
void skill(kit::CgDat& dat, std::uint8_t k, std::string_view name, std::uint8_t type,
           std::uint8_t slot) {
    dat.skill(k, "long name", type, slot);
    // Entries are 8 bytes long with the shown name's pointer at byte 2: skill 6 starts at 0x11B4
    // and has its pointer at 0x11B6.
    dat.word(static_cast<std::uint16_t>(0x1184 + 8 * k + 2), dat.add_text(name));
}

// Skill 0 is of type 1 and raises a characteristic, so it has no record slot (0xFF). Skill 8 sits
// in slot 14, which the unused-skills flag turns off. The text at 0x2E30 is the refusal for a
// level below zero.
kit::CgDat panel_dat() {
    kit::CgDat dat = cgtest::plain_cg_dat();
    skill(dat, 0, "Str", 1, 0xFF);
    skill(dat, 6, "Brawl", 0, 4);
    skill(dat, 7, "Gun", 0, 5);
    skill(dat, 8, "Unused", 0, 14);
    skill(dat, 9, "Pilot", 0, 8);
    dat.text_at(0x2E30, "No lower");
    return dat;
}

std::vector<std::string> last(const std::vector<std::string>& v, std::size_t n) {
    // The count is cut to the size, so a short list comes back whole and the iterator cannot fall
    // before its start.
    return {v.end() - static_cast<std::ptrdiff_t>(std::min(n, v.size())), v.end()};
}

TEST(CgSkillPanel, InsertionBeforeTheListMovesTheShownRowsDown) {
    TextLogOn on;
    Cg cg(panel_dat());
    ks1::Roster roster = ks1::record::new_roster(cg->image);
    EXPECT_EQ(ks1::skills::add_skill(roster, *cg, 7, 1), 1);
    EXPECT_EQ(ks1::skills::add_skill(roster, *cg, 9, 2), 2);
    // Each row draws its level at column 72 before its name at column 5, so two rows give four
    // runs. Rows are 8 pixels apart, starting at 66.
    EXPECT_EQ(last(runs_of(*cg), 4), (std::vector<std::string>{"66,72,10:1", "66,5,10:Gun",
                                                               "74,72,10:2", "74,5,10:Pilot"}));
    // The list is kept in order of skill number, so 6 goes in front of 7 and 9 and all three rows
    // are drawn again.
    EXPECT_EQ(ks1::skills::add_skill(roster, *cg, 6, 1), 1);
    EXPECT_EQ(roster.skills, (ks1::SkillList{{6, 1}, {7, 1}, {9, 2}}));
    EXPECT_EQ(roster.skill_lines, 3);
    EXPECT_EQ(last(runs_of(*cg), 6),
              (std::vector<std::string>{"66,72,10:1", "66,5,10:Brawl", "74,72,10:1", "74,5,10:Gun",
                                        "82,72,10:2", "82,5,10:Pilot"}));
    // A known skill: only its level field is redrawn.
    EXPECT_EQ(ks1::skills::add_skill(roster, *cg, 7, 3), 3);
    // The level goes from 1 to 4, but the call returns the change, 3. Gun is in the second row, at
    // 66 + 8 = 74.
    EXPECT_EQ(last(runs_of(*cg), 1), (std::vector<std::string>{"74,72,10:4"}));
    EXPECT_EQ(roster.skill_lines, 3);
}

TEST(CgSkillPanel, RowsPastTheSixteenShownAreNotDrawn) {
    TextLogOn on;
    Cg cg(panel_dat());
    ks1::Roster roster = ks1::record::new_roster(cg->image);
    // Sixteen skills are put in directly, without drawing. Skill 40 has the highest number, so it
    // lands in row 17, past the panel's end, yet it must still join the list.
    for (std::uint8_t k = 20; k < 36; ++k) roster.skills.push_back({k, 1});
    const std::size_t before = runs_of(*cg).size();
    EXPECT_EQ(ks1::skills::add_skill(roster, *cg, 40, 1), 1) << "appended as the 17th";
    EXPECT_EQ(runs_of(*cg).size(), before);
    EXPECT_EQ(roster.skills.back(), (std::pair<std::uint8_t, std::uint8_t>{40, 1}));
}

TEST(CgSkillPanel, LevelBelowZeroIsRefusedWithTheMessage) {
    Cg cg(panel_dat());
    ks1::Roster roster = ks1::record::new_roster(cg->image);
    roster.skills = {{7, 1}};
    cg->skip_delay = true;
    // 1 - 2 is below zero, so the whole change is refused: the result is 0 and the level stays at
    // 1.
    EXPECT_EQ(ks1::skills::add_skill(roster, *cg, 7, -2), 0);
    EXPECT_EQ(roster.skills, (ks1::SkillList{{7, 1}}));
    ASSERT_FALSE(cg->texts.empty());
    EXPECT_EQ(cg->texts[0], engine::TextRecord(engine::ShownMessage{"No lower"}));
    // 1 - 1 is exactly 0, which is allowed, and the skill keeps its entry at level 0 rather than
    // dropping out of the list.
    EXPECT_EQ(ks1::skills::add_skill(roster, *cg, 7, -1), -1);
    EXPECT_EQ(roster.skills, (ks1::SkillList{{7, 0}}));
}

TEST(CgSkillPanel, UnusedSkillsFlagRefusesTheirGain) {
    for (const std::uint8_t flag : {1, 0}) {
        Cg cg(panel_dat());
        ks1::Roster roster = ks1::record::new_roster(cg->image);
        ks1::skills::set_unused_skills_flag(flag);
        const std::int8_t added = ks1::skills::add_skill(roster, *cg, 8, 1);
        // Put back before the checks, because the flag would otherwise carry over into later
        // tests.
        ks1::skills::set_unused_skills_flag(0);
        EXPECT_EQ(added, flag ? 0 : 1);
        EXPECT_EQ(roster.skills.size(), flag ? 0u : 1u);
    }
}

TEST(CgSkillPanel, CharacteristicSkillRaisesTheCharacteristic) {
    Cg cg(panel_dat());
    ks1::Roster roster = ks1::record::new_roster(cg->image);
    // Characteristic n is byte 16 + n of this record, so skill 0 turns 7 into 9 here and adds
    // nothing to the skill list.
    cg->record[16] = 7;
    EXPECT_EQ(ks1::skills::add_skill(roster, *cg, 0, 2), 2);
    EXPECT_EQ(cg->record[16], 9);
    EXPECT_TRUE(roster.skills.empty());
}

TEST(CgAttributes, RaiseWrapsAndCaps) {
    struct Case {
        std::uint8_t n, value, change, want;
        const char* digit;
    };
    // The change is a byte, so 256 - 3 stands for -3. The sum wraps at 256 and is then capped at
    // 15: 2 + 254 wraps to 0, but 1 + 253 gives 254 and so ends as 15, not 0. The digit shown is
    // hexadecimal.
    for (const Case& c :
         {Case{0, 1, 256 - 3, 15, "F"}, Case{1, 2, 256 - 2, 0, "0"}, Case{2, 12, 5, 15, "F"},
          Case{5, 5, 2, 7, "7"}, Case{3, 9, 256 - 1, 8, "8"}}) {
        TextLogOn on;
        Cg cg;
        cg->record[16 + c.n] = c.value;
        ks1::attributes::raise(*cg, c.n, c.change);
        EXPECT_EQ(cg->record[16 + c.n], c.want);
        ASSERT_EQ(cg->texts.size(), 1u);
        EXPECT_EQ(cg->texts[0], engine::TextRecord(engine::ShownText{c.digit}));
        EXPECT_EQ(runs_of(*cg),
                  (std::vector<std::string>{fmt::format("15,{},4:{}", 11 * c.n + 16, c.digit)}));
        // The field behind the digit is colour 2.
        EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 24, 11 * c.n + 14), 2);
        // Still blank one row lower, so the field ends at row 24.
        EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 25, 11 * c.n + 14), 0);
    }
}

TEST(CgAttributes, RaisePastTheRecordBufferWritesNothing) {
    Cg cg;
    const ks1::CgCharacter before = cg->record;
    // Characteristic 41 would be byte 16 + 41 = 57, past the buffer, so the change must be
    // dropped.
    ks1::attributes::raise(*cg, 41, 3);
    EXPECT_EQ(cg->record, before);
}

// The chargen generator, independently: two dice a characteristic.
std::array<std::uint8_t, 6> expected_roll(std::uint32_t& seed) {
    // The seed is advanced in the caller, so a second call gives the values of the next roll. Each
    // call uses twelve draws.
    std::array<std::uint8_t, 6> out{};
    const auto die = [&seed] {
        seed = seed * 214013u + 2531011u;
        return static_cast<int>((seed >> 16) & 0x7FFF) % 6;
    };
    for (auto& v : out) {
        const int a = die();
        v = static_cast<std::uint8_t>(a + die() + 2);
    }
    return out;
}

// Keep is item 0 and Reroll item 1, the order on which the key lists of the roll test depend.
kit::CgDat roll_dat() {
    kit::CgDat dat = cgtest::plain_cg_dat();
    dat.pointer_table(0x04BE, {"Str", "Dex", "End", "Int", "Edu", "Soc"});
    dat.pointer_table(0x1826, {"Keep", "Reroll"});
    dat.text_at(0x0496, "Rolled");
    return dat;
}

TEST(CgAttributes, RollStepDrawsTwelveAPassAndShowsTheDigits) {
    struct Case {
        std::vector<std::uint16_t> keys;
        std::size_t draws;
    };
    constexpr std::uint16_t kRight = 0x14D, kEnter = 0x0D;
    // Enter alone keeps the first roll: 12 draws. Each Right and Enter rolls again, with the
    // highlight back on Keep afterwards, so three rerolls and a last Enter make four passes, 4 *
    // 12 = 48 draws.
    for (const Case& c :
         {Case{{kEnter}, 12}, Case{{kRight, kEnter, kRight, kEnter, kRight, kEnter, kEnter}, 48}}) {
        Cg cg(roll_dat());
        cg->random.seed = 4242;
        std::size_t draws = 0;
        // Draws are reported with each step; those made after the last step are still in the
        // context and are added when the total is checked.
        cg.host->on_step = [&draws](const engine::StepRecord& r) { draws += r.draws.size(); };
        cg.host->keys.assign(c.keys.begin(), c.keys.end());
        ks1::Roster roster = ks1::record::new_roster(cg->image);
        roster.generating = 1;
        EXPECT_FALSE(ks1::attributes::roll_step(roster, *cg));
        EXPECT_EQ(draws + cg->random.draws.size(), c.draws);
        std::uint32_t seed = 4242;
        std::array<std::uint8_t, 6> want{};
        // Only the last pass counts for the record, but the earlier ones must be played through to
        // bring the seed to the right place.
        for (std::size_t i = 0; i < c.draws / 12; ++i) want = expected_roll(seed);
        for (std::size_t k = 0; k < 6; ++k) {
            EXPECT_EQ(cg->record[16 + k], want[k]);
            EXPECT_GE(want[k], 2);
            EXPECT_LE(want[k], 12);
        }
        // The last texts are the six digits on the character screen.
        std::vector<engine::TextRecord> digits(cg->texts.end() - 6, cg->texts.end());
        // Digits are hexadecimal, so a 10 shows as A and the highest roll, 12, as C.
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_EQ(digits[k],
                      engine::TextRecord(engine::ShownText{fmt::format("{:X}", want[k])}));
        // Keeping the roll closes all three windows, whereas Esc leaves them open for the caller.
        EXPECT_FALSE(cg->windows[1].used);
        EXPECT_FALSE(cg->windows[2].used);
        EXPECT_FALSE(cg->windows[3].used);
    }
}

TEST(CgAttributes, RollStepAbortsOnEscWhileGenerating) {
    for (const std::uint8_t generating : {1, 0}) {
        Cg cg(roll_dat());
        cg.host->keys = {0x1B};
        ks1::Roster roster = ks1::record::new_roster(cg->image);
        roster.generating = generating;
        // Esc ends the step either way, but it reports an abort only while a character is being
        // generated.
        EXPECT_EQ(ks1::attributes::roll_step(roster, *cg), generating == 1);
        EXPECT_TRUE(cg->windows[3].used) << "the menu's window stays for the driver to reset";
        // The names' window at row 118, column 100, and the roll's window right of it.
        const ks1::Win& names = cg->windows[1];
        const ks1::Win& roll = cg->windows[2];
        // The roll's window starts three columns before the names' window ends: if that were 40
        // wide, it would start at 100 + 40 - 3 = 137.
        EXPECT_EQ(std::tie(names.row, names.col, names.h), std::make_tuple(118, 100, 76));
        EXPECT_EQ(std::tie(roll.row, roll.col, roll.h, roll.w),
                  std::make_tuple(118, names.w - 3 + 100, 76, 25));
    }
}

// A record with the sheet's fields; skill levels by record byte.
ks1::CharacterRecord sheet_record() {
    ks1::CharacterRecord r{};
    const std::string name = "Jameson";
    std::copy(name.begin(), name.end(), r.begin());
    // Here the characteristics start at byte 20, not at 16 as in the context's own record. The
    // values 7 to 12 show as 7, 8, 9, A, B and C.
    for (std::size_t i = 0; i < 6; ++i) r[20 + i] = static_cast<std::uint8_t>(7 + i);
    r[32] = 1;  // service
    r[33] = 2;  // rank
    r[34] = 30;
    r[36] = 3;
    r[37] = 10;
    // Four bytes, lowest first, form a signed number: FE FF FF FF is -2, which the sheet draws as
    // such.
    r[252] = 0xFE;  // -2
    r[253] = r[254] = r[255] = 0xFF;
    // Item slots are two bytes each from 204 on, low byte first, so slot 1 holds 0x8001 and slot 2
    // starts at 208.
    r[204] = 2;  // item 2 in slot 0
    r[206] = 0x01;
    r[207] = 0x80;  // top bit: no item
    r[208] = 5;     // item 5 in slot 2
    return r;
}

kit::CgDat sheet_dat() {
    kit::CgDat dat = cgtest::plain_cg_dat();
    dat.word(0x14F8 + 2, dat.add_text("Navy"));
    // The rank's name takes two steps: rank 2 of service 1 reads byte 5 * 2 + 1 = 11 of the table
    // at 0x1800, and the 4 found there picks the pointer at 0x1138 + 2 * 4.
    dat.byte(0x1800 + 5 * 2 + 1, 4);
    dat.word(0x1138 + 2 * 4, dat.add_text("Lt"));
    // Item entries are three bytes long: item 2 has its name pointer at 0x16C6 and item 5 at
    // 0x16CF.
    dat.word(0x16C0 + 3 * 2, dat.add_text("Blade"));
    dat.word(0x16C0 + 3 * 5, dat.add_text("Pistol"));
    // Skill entries from DS:11B4 (entry 6 on): numbers 1..79, one entry without a number.
    std::uint8_t number = 1;
    for (std::uint8_t k = 6; number < 80; ++k) {
        // Entry 8 uses up no number, so entries and numbers drift apart: entry 7 is number 2, but
        // entry 9 is number 3.
        if (k == 8) {
            skill(dat, k, "none", 0, 0xFF);
            continue;
        }
        skill(dat, k, fmt::format("S{}", number), 0, number);
        ++number;
    }
    return dat;
}

TEST(CgSheet, DrawsTheRecordsFieldsSkillsAndItems) {
    TextLogOn on;
    Cg cg(sheet_dat());
    ks1::CharacterRecord r = sheet_record();
    // The level of number n is byte 42 + n - 1, so number 4 is at 45.
    r[42 + 3] = 2;   // number 4
    r[42 + 13] = 1;  // number 14, an unused skill
    r[42 + 78] = 5;  // number 79
    cg->show_sheet(r);
    const std::vector<std::string> runs = runs_of(*cg);
    // Skills without a level take no row, so the three that have one follow each other at 66, 72
    // and 78, six pixels apart. The empty item slot is closed up too, and Pistol comes 8 below
    // Blade.
    const std::vector<std::string> want = {
        "15,16,4:7",      "15,27,4:8",       "15,38,4:9",    "15,49,4:A",    "15,60,4:B",
        "15,71,4:C",      "5,125,0:Jameson", "28,39,0:Navy", "30,15,0:\x01", "36,39,0:Lt",
        "16,140,0:-2",    "27,130,0:30",     "38,144,0:7/3", "66,5,10:S4",   "66,76,10:2",
        "72,5,10:S14",    "72,76,10:1",      "78,5,10:S79",  "78,76,10:5",   "58,200,4:Blade",
        "66,200,4:Pistol"};
    EXPECT_EQ(runs, want);

    // With the flag set, S14 must vanish although its level is still in the record.
    ks1::skills::set_unused_skills_flag(1);
    const ks1::cg::SheetData hidden = ks1::cg::sheet_data(cg->image, r);
    ks1::skills::set_unused_skills_flag(0);
    EXPECT_EQ(hidden.skills, (std::vector<ks1::cg::SheetSkill>{{"S4", 2}, {"S79", 5}}));
}

TEST(CgSheet, ShortRecordDrawsNothingAndLongListsTakeANextColumn) {
    TextLogOn on;
    Cg cg(sheet_dat());
    // One byte short of a full record. The record is a temporary that lives until the call has
    // returned, so the view on it stays valid.
    cg->show_sheet(engine::ByteView(sheet_record().data(), 255));
    EXPECT_TRUE(cg->texts.empty());
    ks1::CharacterRecord r = sheet_record();
    // Bytes 82 to 103 are numbers 41 to 62. A column holds 21 rows, so S61 ends the first at 66 +
    // 20 * 6 = 186, and S62 starts the next at the top, 108 pixels to the right.
    for (std::size_t i = 0; i < 22; ++i) r[42 + 40 + i] = 1;
    const ks1::cg::SheetData data = ks1::cg::sheet_data(cg->image, r);
    ASSERT_EQ(data.skills.size(), 22u);
    ks1::cg::draw_sheet(*cg, data);
    const std::vector<std::string> runs = runs_of(*cg);
    EXPECT_NE(std::ranges::find(runs, "186,5,10:S61"), runs.end());
    EXPECT_NE(std::ranges::find(runs, "66,113,10:S62"), runs.end());
}

TEST(CgSheet, ItemNames) {
    Cg cg(sheet_dat());
    const ks1::CharacterRecord r = sheet_record();
    EXPECT_EQ(ks1::cg::item_name(cg->image, r, 0), "Blade");
    EXPECT_EQ(ks1::cg::item_name(cg->image, r, 1), std::nullopt);
    // Slot 3 was left at zero, which also means no item, like the top bit in slot 1.
    EXPECT_EQ(ks1::cg::item_name(cg->image, r, 3), std::nullopt);
    EXPECT_EQ(ks1::cg::collect_item_names(cg->image, r),
              (std::vector<std::string>{"Blade", "Pistol"}));
}

}  // namespace
