/*
 * Checks the string and memory routines that station code calls by name with 16-bit words, plus a
 * search of the party's program slots and the size of a new work buffer. Texts are placed in fake
 * far memory with put, the routine runs through support, and the result is compared with its
 * returned words and with the raw bytes that read fetches. A far pointer takes two words, offset
 * before segment, which is why one string argument uses up two values.
 */
#include "ks1/space/stations/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks1/space/stations/forwards.h"
#include "tests/kit/space_services.h"

namespace {

using ks1::host::RoutineResult;

constexpr std::int32_t kStack = 0x9000;
constexpr std::uint16_t kFormatAt = 0x5000;
constexpr std::uint16_t kOutAt = 0x6000;
constexpr std::uint16_t kTextAt = 0x7000;

// Runs one step past the text to write the terminating zero, which the routines need to find its
// end.
void put(kit::FakeServices& s, std::uint16_t at, std::string_view text) {
    for (std::size_t i = 0; i <= text.size(); ++i)
        s.write_far(static_cast<std::uint16_t>(at + i), kStack,
                    i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0, 1);
}

// Takes a byte count instead of stopping at a zero, so embedded and final zeros can be compared
// too.
std::string read(kit::FakeServices& s, std::uint16_t at, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(static_cast<char>(s.read_far(static_cast<std::uint16_t>(at + i), kStack, 1)));
    return out;
}

RoutineResult support(kit::FakeServices& s, std::string_view name, std::vector<std::int32_t> w) {
    return ks1::support::call_support_routine(s, name, w, 0xFAFE);
}

TEST(SupportSprintf, Conversions) {
    struct Case {
        const char* format;
        std::vector<std::int32_t> values;
        std::string text;  // or the failure
        bool ok = true;
    };
    // Of the flags just the minus has an effect: %05d still pads with blanks. Values are 16-bit
    // words, so 0xFFFF prints as -1 or 65535, and %c keeps the low byte, 0x169 giving 0x69, an i.
    // An unknown or unfinished conversion is copied as it stands and takes no value, so %q%d with
    // 3 gives %q3. Values must come out even: too few or too many are errors.
    const Case cases[] = {
        {"[%5d]", {42}, "[   42]"},
        {"[%-5d]", {42}, "[42   ]"},
        {"[%05d]", {42}, "[   42]"},
        {"[%+ #d]", {7}, "[7]"},
        {"%d %u", {0xFFFF, 0xFFFF}, "-1 65535"},
        {"%d", {0x8000}, "-32768"},
        {"%c%c", {'h', 0x169}, "hi"},
        {"a%cb", {0}, std::string("a\0b", 3)},
        {"<%s>", {kTextAt, kStack}, "<far>"},
        {"<%6s>", {kTextAt, kStack}, "<   far>"},
        {"100%%", {}, "100%"},
        {"%5%", {}, "%"},
        {"end%", {}, "end%"},
        {"end%-0", {}, "end%-0"},
        {"end%12", {}, "end%12"},
        {"%q%d", {3}, "%q3"},
        {"%65535", {}, "%65535"},
        {"%65536d", {1}, "S station: excessive format width", false},
        {"%c%s", {1, kTextAt}, "S station: missing far string segment", false},
        {"%d %d", {1}, "S station: missing format argument", false},
        {"plain", {1}, "S station: unused format arguments", false},
        {"%s", {0x9000, kStack}, "S station: unterminated string", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        kit::FakeServices s;
        put(s, kTextAt, "far");
        // A run of 5000 letters without a zero gives the last case a string whose end is not
        // found.
        for (std::uint32_t i = 0; i < 5000; ++i)
            s.write_far(static_cast<std::uint16_t>(0x9000 + i), kStack, 'z', 1);
        put(s, kFormatAt, c.format);
        put(s, kOutAt, "untouched");
        std::vector<std::int32_t> words = {kOutAt, kStack, kFormatAt, kStack};
        words.insert(words.end(), c.values.begin(), c.values.end());
        const RoutineResult r = support(s, "sprintf", words);
        if (c.ok) {
            // The result is the length without the terminator, and a zero written by %c counts
            // like any other character.
            EXPECT_EQ(r, RoutineResult::ok(static_cast<std::uint16_t>(c.text.size())));
            EXPECT_EQ(read(s, kOutAt, c.text.size() + 1), c.text + std::string(1, '\0'));
        } else {
            EXPECT_EQ(r, RoutineResult::err(c.text));
            // A failed call leaves the output as it was, even when earlier conversions had
            // succeeded, as with the first %d of two.
            EXPECT_EQ(read(s, kOutAt, 9), "untouched");
        }
    }
}

TEST(SupportSprintf, WidestWidthPadsTo65535) {
    kit::FakeServices s;
    put(s, kFormatAt, "%65535d");
    // The output fills its segment exactly: 65534 blanks, the digit at offset 65534 and the
    // terminator at 65535.
    const RoutineResult r = support(s, "sprintf", {0x0000, 0x261D, kFormatAt, kStack, 7});
    EXPECT_EQ(r, RoutineResult::ok(65535));
    EXPECT_EQ(s.image[0], ' ');
    EXPECT_EQ(s.image[65533], ' ');
    EXPECT_EQ(s.image[65534], '7');
    EXPECT_EQ(s.image[65535], 0);
}

TEST(SupportRoutines, StrchrSetmemStructCopyAndMissingArguments) {
    kit::FakeServices s;
    put(s, kTextAt, "abcb");
    // The first match wins, at offset 1 and not 3. Searching for 0 finds the terminator, and a
    // miss gives the null pointer 0:0.
    EXPECT_EQ(support(s, "strchr", {kTextAt, kStack, 'b'}), RoutineResult::ok(kTextAt + 1, kStack));
    EXPECT_EQ(support(s, "strchr", {kTextAt, kStack, 0}), RoutineResult::ok(kTextAt + 4, kStack));
    EXPECT_EQ(support(s, "strchr", {kTextAt, kStack, 'q'}), RoutineResult::ok(0, 0));

    EXPECT_EQ(support(s, "setmem", {kOutAt, kStack, 3, 0x141}), RoutineResult::ok());
    EXPECT_EQ(read(s, kOutAt, 4), std::string("AAA\0", 4));

    put(s, kOutAt, "wxyz");
    // The source comes first, the destination second. They overlap by one byte, and copying
    // upwards byte by byte spreads the w through all five places.
    EXPECT_EQ(support(s, "struct_copy", {kOutAt, kStack, kOutAt + 1, kStack, 4}),
              RoutineResult::ok(kOutAt + 1));
    EXPECT_EQ(read(s, kOutAt, 5), "wwwww");

    struct Least {
        const char* name;
        std::size_t least;
    };
    for (const Least& l :
         {Least{"setmem", 4}, Least{"strchr", 3}, Least{"sprintf", 4}, Least{"struct_copy", 5}}) {
        const std::vector<std::int32_t> words(l.least - 1, 0);
        EXPECT_EQ(support(s, l.name, words),
                  RoutineResult::err("S station " + std::string(l.name) + ": missing arguments"));
    }
    // An unknown name is reported as not handled, which differs from an error; names are
    // case-sensitive.
    EXPECT_EQ(support(s, "memcpy", {1, 2, 3, 4, 5}), RoutineResult::not_handled());
    EXPECT_EQ(support(s, "Sprintf", {1, 2, 3, 4}), RoutineResult::not_handled());
}

TEST(MatchingProgram, SearchesTheTenSlotsForTheSlotsLowNibble) {
    struct Case {
        std::vector<std::uint8_t> slots;
        std::int32_t slot;
        std::uint16_t ax;
    };
    // A slot counts as a match when its low nibble is equal and its high nibble is not 0: 0x15
    // answers for 5, while 5 alone does not answer for itself. Slot -1 gives 0.
    const Case cases[] = {
        {{0x23, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 1},  // the slot matches itself
        {{5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},     {{5, 0, 0, 0, 0, 0, 0, 0, 0, 0x15}, 0, 1},
        {{5, 0, 0, 0, 0, 0, 0, 0, 0, 0x16}, 0, 0},  {{0, 0, 0, 7, 0x17, 0, 0, 0, 0, 0}, 3, 1},
        {{0x23, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1, 0},
    };
    for (const Case& c : cases) {
        kit::FakeServices s;
        for (std::size_t i = 0; i < c.slots.size(); ++i) s.party[172 + i] = c.slots[i];
        EXPECT_EQ(ks1::stations::matching_program_is_loaded(s, c.slot), RoutineResult::ok(c.ax))
            << c.slot;
    }
}

TEST(WorkBuffer, IsZeroed) {
    EXPECT_EQ(ks1::boot::new_work_buffer(), engine::Bytes(8200, 0));
}

}  // namespace
