/*
 * Calls station routines by name against a scripted service object and checks the answer, the
 * calls made and the bytes written. The name is resolved first: an unknown one comes back as not
 * handled without a service call, a known one runs with its argument words and the given stack
 * top. The small helpers are checked at their edges, such as 16-bit signs, segment wrap and the
 * border between the party block and the stack buffer that share segment 0x9000.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks1/space/stations/forwards.h"
#include "ks1/space/stations/stations.h"
#include "tests/kit/space_services.h"

namespace {

using ks1::host::RoutineResult;
using ks1::stations::call_station_routine;

// The default stack top suits routines whose frame does not matter; the forwarding test passes its
// own so that frame addresses can be checked.
RoutineResult run(kit::FakeServices& s, std::string_view name, std::vector<std::int32_t> words,
                  std::uint32_t stack = 0xFEFE) {
    return call_station_routine(s, name, words, stack);
}

// Names of no station routine, among them every length the table never uses, reach the support
// routines, which do not know them either.
TEST(StationDispatch, UnknownNamesAndUnusedLengthsGoToTheSupportRoutines) {
    // Near misses show that the whole name has to match: "handle_station_keys" and
    // "draw_inventory_detail_panel_" are each a known name with one character too many.
    for (const char* name :
         {"abc", "abcdef", "pilot_s", "crew_rec", "navigatio", "handle_station_keys",
          "dispatch_ship_stations_", "draw_inventory_detail_pan", "draw_inventory_detail_pane",
          "draw_inventory_detail_panel_", "Pilot", "CREW", "format_columns", "pilo", ""}) {
        kit::FakeServices s;
        EXPECT_TRUE(run(s, name, {1, 2}).is_not_handled()) << name;
        EXPECT_TRUE(s.calls.empty()) << name;
    }
}

// The screens and stations behind the table's names each begin by copying their first table
// into their frame below the stack top they were given.
TEST(StationDispatch, ForwardedNamesReachTheirRoutinesWithTheStackTop) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> words;
        std::vector<std::int32_t> first_copy;
    };
    // The words of a copy are source offset and segment, target offset and segment, and size. The
    // target is the stack top minus a distance that belongs to the routine: 0xFAFE - 252 = 0xFA02.
    // For label tables the size is a multiple of the 9-byte entry and includes the end entry, so
    // 144 is 15 labels and the end.
    const std::vector<Case> cases = {
        {"navigation", {3, 9}, {0x0670, 0x261D, 0xFAFE - 252, 0x9000, 80}},
        {"computer_station", {}, {0x0670, 0x261D, 0xFAFE - 252, 0x9000, 80}},
        {"draw_pilot", {9}, {0x07B3, 0x261D, 0xFAFE - 480, 0x9000, 144}},
        {"draw_pilot_station", {}, {0x07B3, 0x261D, 0xFAFE - 480, 0x9000, 144}},
        {"draw_engineer_station", {}, {0x0853, 0x261D, 0xFAFE - 500, 0x9000, 99}},
        {"draw_medical_station", {6, 0xFAEA}, {0x08D6, 0x261D, 0xFAFE - 938, 0x9000, 162}},
        {"draw_computer_station", {1, 2, 3}, {0x05DE, 0x261D, 0xFAFE - 148, 0x9000, 72}},
        {"redraw_communications", {-3}, {0x0F92, 0x261D, 0xFAFE - 118, 0x9000, 63}},
        {"identify_encounter", {}, {0x0F86, 0x261D, 0xFAFE - 62, 0x9000, 12}},
    };
    for (const Case& c : cases) {
        kit::FakeServices s;
        // The result is ignored on purpose: only the first call matters here, whatever the
        // unscripted services answer later.
        run(s, c.name, c.words, 0xFAFE);
        ASSERT_FALSE(s.calls.empty()) << c.name;
        EXPECT_EQ(s.calls[0].name, "struct_copy") << c.name;
        EXPECT_EQ(s.calls[0].words, c.first_copy) << c.name;
    }
}

TEST(StationDispatch, NegativeProgramNumberAnswersZeroWithoutLookingAtTheSlots) {
    kit::FakeServices s;
    s.party[172] = 0x81;
    EXPECT_EQ(run(s, "matching_program_is_loaded", {-1}), RoutineResult::ok());
    // The number is judged as a 16-bit value, so 0x8000 is -32768 and negative although the word
    // passed is a positive 32-bit one.
    EXPECT_EQ(run(s, "matching_program_is_loaded", {0x8000}), RoutineResult::ok());
    EXPECT_EQ(run(s, "matching_program_is_loaded", {0}), RoutineResult::ok(1));
}

TEST(StationDispatch, DoubleProgramsByTheirNumberModuloSixteen) {
    kit::FakeServices s;
    // 19 and 35 leave 3 when divided by 16 and so count like program 3, while 16 leaves 0 and does
    // not. A missing argument answers 0 as well.
    for (const std::int32_t p : {3, 7, 8, 11, 19, 35})
        EXPECT_EQ(run(s, "is_double_program", {p}), RoutineResult::ok(1)) << p;
    for (const std::int32_t p : {0, 1, 2, 4, 5, 6, 9, 10, 12, 13, 16, -1})
        EXPECT_EQ(run(s, "is_double_program", {p}), RoutineResult::ok(0)) << p;
    EXPECT_EQ(run(s, "is_double_program", {}), RoutineResult::ok(0));
}

TEST(StationDispatch, RemapNumericGlyphsRewritesDigitsAndSlashesInPlace) {
    kit::FakeServices s;
    const std::string text = "12/5 x";
    std::copy(text.begin(), text.end(), s.stack_buffer.begin() + 0x5000);
    EXPECT_EQ(run(s, "remap_numeric_glyphs", {0x5000, 0x9000, 0x80}),
              RoutineResult::ok(0x5000, 0x9000));
    // "1" is 0x31 and becomes 0x31 + 0x80 = 0xB1. The slash turns into 0xAF whatever the base is,
    // and the blank and the letter stay.
    EXPECT_EQ(
        std::vector<std::uint8_t>(s.stack_buffer.begin() + 0x5000, s.stack_buffer.begin() + 0x5007),
        (std::vector<std::uint8_t>{0xB1, 0xB2, 0xAF, 0xB5, ' ', 'x', 0}));

    // Without a base the digits stay; the text wraps at the end of the segment.
    s.image[0xFFFE] = '7';
    // The text runs over 0xFFFE, 0xFFFF and 0 and ends at the NUL at 1. The "5" at 2 lies behind
    // it and must not be touched.
    s.image[0xFFFF] = '/';
    s.image[0] = '9';
    s.image[1] = 0;
    s.image[2] = '5';
    EXPECT_EQ(run(s, "remap_numeric_glyphs", {0xFFFE, 0x261D}), RoutineResult::ok(0xFFFE, 0x261D));
    EXPECT_EQ(s.image[0xFFFE], '7');
    EXPECT_EQ(s.image[0xFFFF], 0xAF);
    EXPECT_EQ(s.image[0], '9');
    EXPECT_EQ(s.image[2], '5');

    // A base that wraps past 255.
    s.image[0x300] = '9';
    // 0x39 + 0xD0 is 0x109, of which the byte keeps 0x09.
    ks1::stations::remap_numeric_glyphs(s, 0x300, 0x261D, 0xD0);
    EXPECT_EQ(s.image[0x300], 0x09);

    // An empty text is left alone.
    kit::FakeServices empty;
    EXPECT_EQ(run(empty, "remap_numeric_glyphs", {0x400, 0x261D, 0x80}),
              RoutineResult::ok(0x400, 0x261D));
    EXPECT_EQ(empty.image, kit::FakeServices().image);
}

TEST(StationDispatch, OutlineStationItemInBothModes) {
    kit::FakeServices s;
    // Items are four words, so item 1 of a list at 0x100 starts at 0x100 + 8. The -4 checks that
    // coordinates are read as signed words.
    ks1::stations::write_four_words(s, 0x108, 0x261D, {-4, 20, 30, 5});  // item 1
    s.answer_ax("draw_rectangle", {7});
    EXPECT_EQ(run(s, "outline_station_item", {0x100, 0x261D, 1, 6}), RoutineResult::ok(7));
    ASSERT_EQ(s.calls.size(), 1u);
    EXPECT_EQ(s.calls[0].words, (std::vector<std::int32_t>{-4, 20, 25, 25, 6}));

    s.calls.clear();
    s.outline_mode = 1;
    s.answer_ax("draw_rectangle", {7, 9});
    EXPECT_EQ(run(s, "outline_station_item", {0x100, 0x261D, 1}), RoutineResult::ok(9));
    ASSERT_EQ(s.calls.size(), 2u);
    // The second mode draws two strips in place of one rectangle. They cover 20 to 21 and 24 to
    // 25, the two ends of the 20 to 25 range of the single rectangle, and the answer is that of
    // the last strip.
    EXPECT_EQ(s.calls[0].words, (std::vector<std::int32_t>{-4, 20, 25, 21, 0}));
    EXPECT_EQ(s.calls[1].words, (std::vector<std::int32_t>{-4, 24, 25, 25, 0}));

    s.answer("draw_rectangle", {RoutineResult::err("7A00: no page")});
    EXPECT_EQ(run(s, "outline_station_item", {0x100, 0x261D, 1}).text, "7A00: no page");
}

TEST(StationDispatch, FourWordsAcrossThePartyBlockEndAndTheSegmentWrap) {
    kit::FakeServices s;
    ks1::stations::write_four_words(s, 3972, 0x9000, {-1, 2, 3, 0x1234});
    EXPECT_EQ(s.party[3972], 0xFF);
    EXPECT_EQ(s.party[3973], 0xFF);
    // The party array ends at offset 3973, so the words from 3974 on land in the stack buffer at
    // the same offset. Reading has to split at the same border to get the four values back.
    EXPECT_EQ(s.stack_buffer[3974], 2);
    EXPECT_EQ(s.stack_buffer[3978], 0x34);
    EXPECT_EQ(ks1::stations::read_four_words(s, 3972, 0x9000),
              (std::array<std::int32_t, 4>{-1, 2, 3, 0x1234}));

    ks1::stations::write_four_words(s, 0xFFFC, 0x261D, {1, -2, 3, 4});
    // The second word, -2, is stored low byte first as 0xFE 0xFF, and the third one wraps to
    // offset 0.
    EXPECT_EQ(s.image[0xFFFE], 0xFE);
    EXPECT_EQ(s.image[0], 3);
    EXPECT_EQ(ks1::stations::read_four_words(s, 0xFFFC, 0x261D),
              (std::array<std::int32_t, 4>{1, -2, 3, 4}));
    // Segments outside the map read 0 and take no writes.
    ks1::stations::write_four_words(s, 0, 0x1234, {1, 2, 3, 4});
    EXPECT_EQ(ks1::stations::read_four_words(s, 0, 0x1234), (std::array<std::int32_t, 4>{}));
}

}  // namespace
