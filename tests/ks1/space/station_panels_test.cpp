/*
 * Covers the readers that pull texts and label tables out of far memory, and the inventory,
 * number, shape and career routines that work on the game's image and party bytes. The reader
 * tests use fake services with plain buffers. The Panels fixture calls routines by name through a
 * StationHost, while a table scope catches the two inventory draw calls and writes them down as
 * text. State passes from one call to the next through the game, as a new host is made for each
 * run.
 */
#include "ks1/space/station_panels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/present/textlog.h"
#include "ks1/chargen/skills.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_text.h"
#include "ks1/space/station_dispatcher.h"
#include "ks1/space/station_host.h"
#include "tests/kit/screen.h"
#include "tests/kit/space.h"
#include "tests/kit/space_services.h"
#include "tests/ks1/space/scripted_pointer.h"
#include "tests/ks1/space/space_view_kit.h"

namespace {

using namespace ks1;
using host::RoutineResult;
using state::set_party_byte;
using state::space_peek_byte;
using state::space_peek_word;
using state::space_poke_byte;
using state::space_poke_word;

engine::Bytes bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

TEST(StationReaders, TextsEndAtTheirZeroOrFailAt4096Bytes) {
    kit::FakeServices s;
    // 4,095 bytes followed by a zero are the longest text accepted. Putting 'b' where that zero
    // was makes 4,096 bytes without an end, and the read fails.
    std::fill(s.stack_buffer.begin() + 0x2000, s.stack_buffer.begin() + 0x2000 + 4095, 'a');
    const auto read = host::read_space_cstring(s, 0x2000, 0x9000);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 4095u);
    s.stack_buffer[0x2000 + 4095] = 'b';
    EXPECT_EQ(host::read_space_cstring(s, 0x2000, 0x9000).error(), "S host: unterminated string");

    // The side segment ends a text at its end; an unknown segment gives an empty text; the image
    // wraps at 16 bits.
    std::fill(s.side.end() - 3, s.side.end(), 'z');
    EXPECT_EQ(host::read_space_cstring(s, static_cast<std::uint16_t>(s.side.size() - 3), 0x9100),
              bytes_of("zzz"));
    EXPECT_EQ(host::read_space_cstring(s, 0x10, 0x1234), engine::Bytes{});
    s.image[0xFFFF] = 'x';
    s.image[0] = 'y';
    s.image[1] = 0;
    EXPECT_EQ(host::read_space_cstring(s, 0xFFFF, 0x261D), bytes_of("xy"));
}

TEST(StationReaders, LabelTablesOfAtMost63EntriesBeforeTheirEnd) {
    // An entry takes nine bytes: four words for row, column, text offset and text segment, then
    // the colour byte at offset 8.
    const auto entry = [](kit::FakeServices& s, std::size_t at, std::uint16_t row,
                          std::uint16_t column, std::uint16_t text, std::uint16_t segment,
                          std::uint8_t colour) {
        s.set_word(static_cast<std::uint16_t>(at), row);
        s.set_word(static_cast<std::uint16_t>(at + 2), column);
        s.set_word(static_cast<std::uint16_t>(at + 4), text);
        s.set_word(static_cast<std::uint16_t>(at + 6), segment);
        s.image[at + 8] = colour;
    };
    for (const std::size_t count : {0u, 1u, 63u, 64u}) {
        kit::FakeServices s;
        const std::string text = "hi";
        std::copy(text.begin(), text.end(), s.image.begin() + 0x8000);
        // Even entries get the text pointer 0:0, which must come back as no text at all rather
        // than an empty one; odd entries point at "hi" in the image.
        for (std::size_t f = 0; f < count; ++f)
            entry(s, 0x4000 + 9 * f, static_cast<std::uint16_t>(f), 7, f % 2 ? 0x8000 : 0,
                  f % 2 ? 0x261D : 0, 3);
        // A colour byte of 0xFF ends the table, and its entry is not counted. With 64 entries no
        // mark is written, and the reader gives up instead of searching on.
        if (count < 64) s.image[0x4000 + 9 * count + 8] = 0xFF;
        const auto table = host::read_label_table(s, 0x4000, 0x261D);
        if (count == 64) {
            EXPECT_EQ(table.error(), "S host: unterminated label table");
            continue;
        }
        ASSERT_TRUE(table) << count;
        ASSERT_EQ(table->size(), count);
        for (std::size_t f = 0; f < count; ++f) {
            EXPECT_EQ((*table)[f].row, static_cast<std::int16_t>(f));
            EXPECT_EQ((*table)[f].column, 7);
            EXPECT_EQ((*table)[f].colour, 3);
            EXPECT_EQ((*table)[f].text, f % 2 ? std::optional(bytes_of("hi")) : std::nullopt);
        }
    }
    kit::FakeServices s;
    // No byte in an unknown segment reads as the 0xFF mark, so this ends in the table's failure
    // and not in an empty table.
    EXPECT_EQ(host::read_label_table(s, 0, 0x1234).error(), "S host: unterminated label table");
    // A text without its zero ends the reader with the text's failure.
    entry(s, 0x100, 0, 0, 0x2000, 0x9000, 1);
    std::fill(s.stack_buffer.begin() + 0x2000, s.stack_buffer.begin() + 0x3000, 'a');
    EXPECT_EQ(host::read_label_table(s, 0x100, 0x261D).error(), "S host: unterminated string");
}

class Panels : public ::testing::Test {
protected:
    void SetUp() override {
        f = kit::space_fixture();
        // The two words are offset 0 and segment 0x9000, the segment where the party block lies.
        space_poke_word(g(), 0x3456, 0);
        space_poke_word(g(), 0x3458, 0x9000);
    }
    // The skills flag is set through a free function and not kept in the fixture's game, so a
    // value left at 1 would carry over into later tests.
    void TearDown() override { skills::set_unused_skills_flag(0); }
    SpaceGame& g() { return f->game; }

    // The scope has to stay alive until call_routine returns. Its handler answers the two draw
    // routines itself and says not_handled for other names, which lets the routine under test run.
    // Arguments are recorded after the name, for example "draw_inventory_panel: 1 1".
    RoutineResult run(std::string_view name, std::vector<std::int32_t> words) {
        StationHost h(engine::Bytes(0x10000, 0), g(), 0xFEFE, 0);
        state::StationTableScope scope(
            [this](host::SpaceServices&, std::string_view n, host::Args w, std::uint32_t) {
                if (n == "draw_inventory_panel" || n == "draw_inventory_detail_panel") {
                    panels.emplace_back(n);
                    panels.back() += ":";
                    for (const std::int32_t v : w) panels.back() += " " + std::to_string(v);
                    return RoutineResult::ok();
                }
                return RoutineResult::not_handled();
            });
        return h.call_routine(name, words);
    }

    std::unique_ptr<kit::SpaceFixture> f;
    // This member shares its name with the namespace panels. Lookup before "::" ignores variables,
    // so panels::kSkillFirst still finds the namespace inside the tests.
    std::vector<std::string> panels;
};

TEST_F(Panels, NextSkillPageCountsTwentyOneHeldSkills) {
    // Member 1 holds every skill from 0 to 79.
    for (int j = 0; j < 80; ++j) set_party_byte(g(), 256 + 299 + j, 1);
    struct Case {
        std::uint8_t flag;
        std::int16_t first;
        std::uint16_t end;
        std::int16_t want;  // the new first index; the start when nothing is redrawn
    };
    // The new first index is one past the 21st held skill found. From 0 with all ids in use that
    // is 20 + 1 = 21; from 70 the ten skills left run out and the search stops at 80.
    const Case cases[] = {
        {0, 0, 0, 21},
        // Without the unused ids (1 to 3, 6, 7, 10, 12, 14, 20, 21, 24, 25, 27, 30 to 34, 37)
        // the 21st held skill from 0 is id 39.
        {1, 0, 0, 40},
        {0, 70, 0, 80},  // fewer than 21 left
        {0, 80, 0, 80},
        {0, 81, 0, 81},  // already past the end: nothing
        {0, 0, 1, 0},    // the shown page reached the end: nothing
    };
    for (const Case& c : cases) {
        skills::set_unused_skills_flag(c.flag);
        space_poke_word(g(), panels::kSkillFirst, static_cast<std::uint16_t>(c.first));
        space_poke_word(g(), panels::kSkillEnd, c.end);
        panels.clear();
        EXPECT_EQ(run("next_skill_page", {1}), RoutineResult::ok());
        EXPECT_EQ(static_cast<std::int16_t>(space_peek_word(g(), panels::kSkillFirst)), c.want);
        // A start of 80 leaves the index at 80 but still redraws, while 81 does not. The index is
        // unchanged in both cases, so the recorded draw is what tells them apart.
        const bool redrawn = c.end == 0 && c.first <= 80;
        EXPECT_EQ(panels, redrawn ? std::vector<std::string>{"draw_inventory_panel: 1 1"}
                                  : std::vector<std::string>{})
            << c.first;
    }
}

TEST_F(Panels, FirstSkillPageRedrawsOnlyFromALaterPage) {
    space_poke_word(g(), panels::kSkillFirst, 0);
    space_poke_word(g(), panels::kSkillEnd, 1);
    EXPECT_EQ(run("first_skill_page", {2}), RoutineResult::ok());
    EXPECT_TRUE(panels.empty());
    EXPECT_EQ(space_peek_word(g(), panels::kSkillEnd), 1);

    // Going back clears the end mark along with the first index. If it stayed set, next_skill_page
    // would treat the page as the last one and do nothing.
    space_poke_word(g(), panels::kSkillFirst, 21);
    EXPECT_EQ(run("first_skill_page", {2}), RoutineResult::ok());
    EXPECT_EQ(panels, std::vector<std::string>{"draw_inventory_panel: 2 1"});
    EXPECT_EQ(space_peek_word(g(), panels::kSkillFirst), 0);
    EXPECT_EQ(space_peek_word(g(), panels::kSkillEnd), 0);
}

TEST_F(Panels, ActionDetailsByRowAndEquipment) {
    f->host->decisions = true;
    // The game takes ownership of the pointer, and script is a plain view of it that stays usable
    // while the game keeps that object.
    auto pointer = std::make_unique<space_view_test::ScriptedPointer>();
    auto* script = pointer.get();
    g().pointer = std::move(pointer);
    // Row i finds its icon in this table, so row 2 with a weapon shows 42 and row 0 shows 40. Row
    // 3 shows 17 instead in both of its cases.
    for (std::uint16_t i = 0; i < 8; ++i) space_poke_word(g(), 0x2022 + 2 * i, 40 + i);
    // Instance 3 is of definition 2, a weapon; instance 4 of definition 5, something else.
    set_party_byte(g(), 2685 + 15, 2);
    set_party_byte(g(), 2685 + 20, 5);
    g().side.resize(4096);
    g().side[46 * 2 + 29] = 2;
    g().side[46 * 5 + 29] = 1;
    for (int i = 0; i < 38; ++i) set_party_byte(g(), 462 + i, 0);  // an empty pack

    struct Case {
        std::int32_t row;
        std::uint16_t equipped;  // member 0's word at 504 (row 2) or 506 (row 3)
        std::int32_t icon;       // -1: nothing drawn
    };
    const Case cases[] = {
        {2, 0, -1}, {2, 3, 42}, {3, 4, 17}, {3, 0x8001, 17}, {0, 0, 40}, {7, 0, -1},
    };
    for (const Case& c : cases) {
        // The equipped word is split low byte first, and the row not under test is set to 0 so
        // that nothing stays equipped from the case before.
        set_party_byte(g(), 504, c.row == 2 ? c.equipped & 0xFF : 0);
        set_party_byte(g(), 505, c.row == 2 ? c.equipped >> 8 : 0);
        set_party_byte(g(), 506, c.row == 3 ? c.equipped & 0xFF : 0);
        set_party_byte(g(), 507, c.row == 3 ? c.equipped >> 8 : 0);
        // The detail view waits for input. Restarting the ticks lets the scripted step put 0x20 in
        // 0x483A, which ends the wait; the routine then clears that byte, as checked below.
        script->ticks = 0;
        script->at[1] = [](SpaceGame& game) { space_poke_byte(game, 0x483A, 0x20); };
        panels.clear();
        f->host->presented.clear();
        space_poke_word(g(), panels::kSelectedSlot, 0);
        EXPECT_EQ(run("show_inventory_action_details", {0, c.row}), RoutineResult::ok());
        if (c.icon < 0) {
            EXPECT_TRUE(panels.empty()) << c.row;
            EXPECT_TRUE(f->host->presented.empty()) << c.row;
            continue;
        }
        EXPECT_EQ(panels, (std::vector<std::string>{"draw_inventory_panel: 0 0",
                                                    "draw_inventory_detail_panel: 0 " +
                                                        std::to_string(c.row) + " " +
                                                        std::to_string(c.icon),
                                                    "draw_inventory_panel: 0 0"}))
            << c.row;
        ASSERT_EQ(f->host->presented.size(), 1u);
        EXPECT_EQ(f->host->presented[0].options.size(), 2u);
        EXPECT_EQ(space_peek_byte(g(), 0x483A), 0);
    }

    // Row 7 takes the next pack slot holding an item and lets it go again afterwards.
    set_party_byte(g(), 462 + 2 * 5, 9);
    space_poke_word(g(), panels::kPackSearch, 2);
    script->ticks = 0;
    panels.clear();
    EXPECT_EQ(run("show_inventory_action_details", {0, 7}), RoutineResult::ok());
    EXPECT_EQ(panels.size(), 3u);
    EXPECT_EQ(space_peek_word(g(), panels::kPackSearch), 6);
    EXPECT_EQ(space_peek_word(g(), panels::kSelectedSlot), 0);
    EXPECT_EQ(space_peek_word(g(), panels::kDetailOpen), 0);

    // Rows 0 to 7 are valid; the values just outside on either side fail with the row number in
    // the text.
    EXPECT_EQ(run("show_inventory_action_details", {0, 8}).text, "S host: record detail row 8");
    EXPECT_EQ(run("show_inventory_action_details", {0, -1}).text, "S host: record detail row -1");
}

TEST_F(Panels, TenthsNumbersAndShapes) {
    space_poke_byte(g(), 0x29A9, '.');
    space_poke_byte(g(), 0x29AA, 0);
    struct Case {
        std::int16_t value;
        std::string suffix;
        std::string want;
        std::string last_number;
    };
    // The value is split by division and remainder that round toward zero, and both parts keep
    // their sign: -123 gives -12 and -3, while -5 gives 0 and -5. The remainder is printed last,
    // so it is what stays in the number buffer at 0x486C.
    const Case cases[] = {
        {123, "t", "12.3t", "3"},
        {-5, "", "0.-5", "-5"},
        {-123, "", "-12.-3", "-3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panels::format_tenths(g(), c.value, bytes_of(c.suffix)), 0x487D);
        EXPECT_EQ(state::image_cstring(g(), 0x487D), bytes_of(c.want));
        EXPECT_EQ(state::image_cstring(g(), 0x486C), bytes_of(c.last_number));
    }
    // By name: the suffix from far memory, the answer a far pointer into the image.
    space_poke_byte(g(), 0x9000, 'k');
    EXPECT_EQ(run("format_tenths", {47, 0x9000, 0x261D}), RoutineResult::ok(0x487D, 0x261D));
    EXPECT_EQ(state::image_cstring(g(), 0x487D), bytes_of("4.7k"));

    state::print_number(g(), -12);
    // print_number leaves its characters with bit 7 flipped, so '1' (0x31) is stored as 0xB1.
    // format_tenths leaves plain characters in the same buffer.
    EXPECT_EQ(state::image_cstring(g(), 0x486C),
              (engine::Bytes{'-' ^ 0x80, '1' ^ 0x80, '2' ^ 0x80}));

    // With the record's shapes selected, a shape with bit 15 set draws nothing.
    state::space_poke_dword(g(), panels::kShapePointer, panels::kRecordShapes);
    g().assets.style.colour = 15;
    // This has to be a copy of the planes, since a reference would compare the picture with
    // itself.
    const auto before = g().assets.fb.planes;
    panels::draw_shape(g(), 0x8000, 10, 10);
    EXPECT_EQ(g().assets.fb.planes, before);
    panels::draw_shape(g(), 'A', 10, 10);
    EXPECT_NE(g().assets.fb.planes, before);
}

// The career line: the lead text, the career's name and, but for career 3, the rank's title.
TEST(StationCareer, NameAndRankTitle) {
    kit::TextLogOn log;
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    // Stores the text with its closing zero at "at", then a far pointer to it at "cell", offset
    // first and image segment second.
    const auto far_text = [&](std::uint16_t cell, std::uint16_t at, std::string_view text) {
        for (std::size_t i = 0; i <= text.size(); ++i)
            space_poke_byte(g, static_cast<std::uint16_t>(at + i),
                            i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
        space_poke_word(g, cell, at);
        space_poke_word(g, static_cast<std::uint16_t>(cell + 2), 0x261D);
    };
    far_text(0x9000, 0x24D0, "Job:");
    far_text(0x1AC7 + 4 * 2, 0xC000, "Navy");
    far_text(0x1AC7 + 4 * 3, 0xC010, "Scout");
    far_text(0x1A7B + 4 * 9, 0xC020, "Captain");
    // The title table has five bytes per rank and the career picks one of them. The byte found
    // there is an index into the far pointers at 0x1A7B.
    space_poke_byte(g, 0x1A58 + 5 * 4 + 2, 9);  // rank 4 of career 2: title 9
    for (const auto& [career, want] :
         {std::pair<std::uint8_t, std::string>{2, "Job:Navy Captain"}, {3, "Job:Scout"}}) {
        // Text logged for the previous career would otherwise still be found in row 100.
        engine::textlog::reset(g.assets.fb);
        set_party_byte(g, 256 + 290, career);
        set_party_byte(g, 256 + 291, 4);
        state::back_buffer(g);
        panels::draw_career(g, 1, 100, 16);
        EXPECT_EQ(space_view_test::text_in_rows(g, state::space_draw_page(g), 100, 100), want);
        // The word holds the x position after the text, at 8 pixels a character: 16 + 8 * 16 = 144
        // for the first line and 16 + 8 * 9 = 88 for "Job:Scout". The second shows that no space
        // is drawn when the title is left out.
        EXPECT_EQ(space_peek_word(g, 0x4991), 16 + 8 * want.size());
    }
}

}  // namespace
