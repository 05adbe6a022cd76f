/*
 * Checks how the chargen executable's data segment is read: strings, pointer tables, text
 * placements, printf-like formats and the skills on offer, and last how a new character is started
 * from it. Each test writes bytes at fixed offsets of a made-up segment, wraps it as an executable
 * and loads it with from_cg_dat, which accepts it only if enough of the segment is there. The
 * skills test also sets the unused-skills flag, which is shared by the whole program and must be
 * reset.
 */
#include <gtest/gtest.h>

#include "engine/data/exepack.h"
#include "ks1/chargen/record.h"
#include "ks1/chargen/skills.h"
#include "ks1/chargen/tables.h"
#include "tests/kit/screen.h"
#include "tests/ks1/chargen/fixture.h"

namespace {

namespace tables = ks1::tables;
using tables::FormatArg;

TEST(CgTables, PackedFileWithAMinimalSegmentIsAcceptedAndOneByteShortIsNot) {
    kit::CgDat dat;
    // The last byte of the smallest segment that is accepted, 0x3600 bytes long, set so that its
    // arrival can be checked.
    dat.byte(0x35FF, 0x42);
    auto unpacked = engine::exepack::unpack(dat.file(0x3600));
    ASSERT_TRUE(unpacked);
    const auto t = tables::from_cg_dat(unpacked->exe);
    ASSERT_TRUE(t);
    // The segment is filled up to 64 KiB after its base, so every 16-bit offset has a byte behind
    // it.
    EXPECT_EQ(t->bytes->size(), t->base + 0x10000);
    EXPECT_EQ(tables::ds_byte(*t, 0x35FF), 0x42);
    EXPECT_EQ(tables::ds_byte(*t, 0xFFFF), 0) << "zero-extended";
    EXPECT_FALSE(tables::from_cg_dat(kit::build_mz(dat.exe(0x35FF))));
    EXPECT_FALSE(tables::from_cg_dat(engine::Bytes(9, 0)));
}

TEST(CgTables, StringsPointerTablesAndPlacements) {
    kit::CgDat dat;
    // The text is split because a hex escape takes in every hex digit that follows, and c and e
    // are both hex digits.
    dat.text_at(0x0100,
                "Gr\xE9"
                "ce")
        .text_at(0x0106, "two");
    dat.pointer_table(0x14EE, {"Navy", "Army", "Scouts"});
    dat.text_at(0xFFFD, "ab");  // runs into the segment's end
    // This overwrites the zero that ended "ab", so the string has no end mark and reading must
    // stop at the segment's last byte, giving "abc".
    dat.byte(0xFFFF, 'c');
    // Placements: one with a null text skipped (not ending the list), one kept, the end mark.
    const std::uint16_t hello = dat.add_text("Hello");
    // Entries are seven bytes from 0x2CC0: row, column and text pointer as words, then a byte. The
    // first has a null pointer, but its last byte is not 0xFF, so the list goes on. The mark at
    // 0x2CD4 is the last byte of the third entry.
    dat.byte(0x2CC6, 2);
    dat.word(0x2CC7, 5).word(0x2CC9, 9).word(0x2CCB, hello).byte(0x2CCD, 4);
    dat.byte(0x2CD4, 0xFF);
    const auto t = *tables::from_cg_dat(kit::build_mz(dat.exe()));
    EXPECT_EQ(tables::ds_string(t, 0x0100),
              "Gr\xC3\xA9"
              "ce")
        << "byte E9 is U+00E9";
    // Counted in bytes of the segment, five and the zero, not in the longer UTF-8 text.
    EXPECT_EQ(tables::next_string(t, 0x0100), 0x0106);
    EXPECT_EQ(tables::indexed_string(t, 0x14EE, 2), "Scouts");
    // The end index is left out: 1 to 3 gives entries 1 and 2.
    EXPECT_EQ(tables::string_list(t, 0x14EE, 1, 3), (std::vector<std::string>{"Army", "Scouts"}));
    EXPECT_EQ(tables::ds_string(t, 0xFFFD), "abc");
    EXPECT_EQ(tables::text_placements(t, 0x2CC0),
              (std::vector<tables::TextPlacement>{{"Hello", 5, 9, 4}}));
    // The low byte comes first, so 0x34 goes to 0xFFFF and 0x12 wraps round to offset 0.
    tables::set_ds_word(t, 0xFFFF, 0x1234);
    EXPECT_EQ(tables::ds_byte(t, 0xFFFF), 0x34);
    EXPECT_EQ(tables::ds_byte(t, 0x0000), 0x12) << "offsets wrap at 0x10000";
}

TEST(CgTables, FormatCases) {
    struct Case {
        const char* format;
        std::vector<FormatArg> args;
        const char* want;
    };
    // Numbers are cut to 16 bits unless l is given: 100000 leaves 34464, which is -31072 when
    // signed. A star takes its width from the arguments. A missing argument prints as nothing for
    // text and as 0 for a number, zero padding turns to blanks for text and characters, and an
    // unknown letter ends the output.
    const std::vector<Case> cases = {
        {"%5d", {42}, "   42"},
        {"%-5d|", {42}, "42   |"},
        {"%05d", {-42}, "-0042"},
        {"%.3s", {std::string("abcdef")}, "abc"},
        {"%x", {-1}, "ffff"},
        {"%X", {0xBEEF}, "BEEF"},
        {"%ld", {100000}, "100000"},
        {"%d", {100000}, "-31072"},
        {"%u %lu", {-1, -1}, "65535 4294967295"},
        {"100%% %c", {0x1E9}, "100% \xC3\xA9"},
        {"%*d|%s|%d", {4, 7}, "   7||0"},
        {"%05s|%5c", {std::string("ab"), 'z'}, "   ab|    z"},
        {"%d%q", {1, 2}, "1"},
        {"end %", {}, "end "},
        {"%s", {3}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(tables::format(c.format, c.args), c.want);
    }
}

// Resets the flag even if an ASSERT ends the test early.
struct FlagGuard {
    ~FlagGuard() { ks1::skills::set_unused_skills_flag(0); }
};

TEST(CgTables, SkillOfferedFollowsTheUnusedSkillsFlag) {
    FlagGuard guard;
    kit::CgDat dat;
    dat.skill(0, "Brawling", 0, 14);  // slot 14 is unused
    dat.skill(1, "Gun", 0, 15);
    dat.skill(2, "Guns", 2, 0xFF);    // cascade: 0 and 1
    dat.skill(3, "Blades", 2, 0xFF);  // cascade: 0 only
    dat.skill(4, "Empty", 2, 0xFF);   // cascade without sub-skills
    dat.skill(5, "Strength", 1, 14);  // a gain, never disabled
    // The lists follow each other, each ended by 0xFF, and go to the type 2 skills in order: 0 and
    // 1 to skill 2, 0 to skill 3, and none to skill 4.
    dat.bytes(0x147C, engine::Bytes{0, 1, 0xFF, 0, 0xFF, 0xFF});
    const auto t = *tables::from_cg_dat(kit::build_mz(dat.exe()));
    const tables::CascadeLists lists = tables::cascade_lists(t);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0], (std::pair<std::uint8_t, std::vector<std::uint8_t>>{2, {0, 1}}));
    EXPECT_EQ(lists[2].second, std::vector<std::uint8_t>{});
    struct Case {
        std::uint8_t flag;
        std::vector<bool> offered;  // skills 0..5
    };
    // With the flag set skill 0 goes, and skill 3 with it, as that was its one choice. Skill 2
    // stays because Gun is left, and skill 4 has nothing to offer in either case. Skill 5 shares
    // slot 14 but is of type 1, which the flag does not touch.
    for (const Case& c : {Case{0, {true, true, true, true, false, true}},
                          Case{1, {false, true, true, false, false, true}}}) {
        SCOPED_TRACE(c.flag);
        ks1::skills::set_unused_skills_flag(c.flag);
        for (std::uint8_t k = 0; k < 6; ++k)
            EXPECT_EQ(tables::skill_offered(t, lists, k), c.offered[k]) << int(k);
        const std::vector<std::uint8_t> all = {0, 1, 5};
        EXPECT_EQ(tables::filter_unused(t, all).size(), c.flag ? 2u : 3u);
    }
    // A missing list differs from an empty one: the skill is offered here, while skill 4 with its
    // empty list is not.
    EXPECT_TRUE(tables::skill_offered(t, {}, 2)) << "a cascade without a list entry";
    const std::vector<std::uint8_t> labelled = {1, 5};
    EXPECT_EQ(tables::skill_labels(t, labelled), (std::vector<std::string>{"Gun", "+1 Strength"}));
}

TEST(CgTables, StartCharacterDrawsTheScreenAndLoadsTheTemplate) {
    kit::CgDat dat = cgtest::plain_cg_dat();
    const std::uint16_t label = dat.add_text("UPP");
    dat.word(0x2CC0, 2).word(0x2CC2, 3).word(0x2CC4, label).byte(0x2CC6, 6).byte(0x2CCD, 0xFF);
    dat.text_at(0x2CBC, "18");
    // The whole template is set to 0x11, so the zeros found later in bytes 53 and 54 must have
    // been written after it was copied.
    for (std::uint16_t i = 0; i < 57; ++i) dat.byte(static_cast<std::uint16_t>(0x2D0E + i), 0x11);
    // CG.LY drawing 0: a one-pixel line at (0, 0) in colour 9.
    engine::ly::Drawings cg_ly = {{engine::ly::Primitive{0, 0, 0, 0, 3, 9}}};
    cgtest::Cg cg(dat, cg_ly);
    ks1::Roster roster = ks1::record::new_roster(cg->image);
    // Leftovers of an earlier character, which the start must clear.
    roster.skills = {{1, 2}};
    roster.skill_lines = 4;
    tables::start_character(roster, *cg);
    EXPECT_TRUE(roster.skills.empty());
    EXPECT_EQ(roster.skill_lines, 0);
    EXPECT_EQ(cg->record[0], 0x11);
    EXPECT_EQ(cg->record[53], 0);
    EXPECT_EQ(cg->record[54], 0);
    EXPECT_EQ(cg->record[56], 0x11);
    ASSERT_EQ(cg->texts.size(), 2u);
    EXPECT_EQ(std::get<engine::ShownText>(cg->texts[0]).text, "UPP");
    EXPECT_EQ(std::get<engine::ShownText>(cg->texts[1]).text, "18");
    EXPECT_TRUE(cg->windows[1].used);
    EXPECT_EQ(cg->message_window, 1);
    // The cursor stands after the "18", two characters of 8 pixels from column 185.
    EXPECT_EQ(cg->cursor(), (ks1::CursorPos{27, 185 + 16}));
    EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 60, 100), 7) << "the main window";
    EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 0, 0), 9) << "drawing 0";
    // A message format through the timed print.
    dat.text_at(0x0500, "Age %d");
    // A second context begins with no texts, so the two counted below both come from this one
    // print.
    cgtest::Cg other(dat);
    ks1::Roster r2 = ks1::record::new_roster(other->image);
    const std::vector<FormatArg> args = {34};
    tables::print_format(r2, *other, 0x0500, args);
    ASSERT_EQ(other->texts.size(), 2u);
    EXPECT_EQ(std::get<engine::ShownMessage>(other->texts[0]).text, "Age 34");
    EXPECT_EQ(std::get<engine::ShownText>(other->texts[1]).text, "Age 34") << "its drawn line";
}

}  // namespace
