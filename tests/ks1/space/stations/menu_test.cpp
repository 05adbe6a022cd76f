/*
 * Runs station_menu through its word-argument entry on a fake host and judges it by its result,
 * the calls it makes and the bytes it leaves in the memory image. The fixture writes eight
 * rectangles into the image; a test then queues scan codes, installs handlers or pokes state,
 * calls menu and looks at the outlines, the prompt or the key byte. Items count from 0, and a
 * negative result means that no item was chosen. Recorded calls pile up in the service object, so
 * tests that inspect the calls of a later run first clear them or swap in a fresh object.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks1/space/stations/stations.h"
#include "tests/kit/space_services.h"

namespace stations_menu_test {

namespace {

using ks1::host::RoutineResult;
using Words = std::vector<std::int32_t>;

// Byte through which a key or click reaches the menu. It is 0 again after a handled key, but a
// click kept for later stays in it.
constexpr std::uint16_t kKeyByte = 18490;
constexpr std::uint16_t kRects = 0x200;
constexpr std::uint16_t kHotKeys = 0x300;

class StationMenu : public ::testing::Test {
protected:
    StationMenu() {
        for (std::int32_t i = 0; i < 8; ++i)
            ks1::stations::write_four_words(s, static_cast<std::uint16_t>(kRects + 8 * i), 0x261D,
                                            {10 * i, 20, 30, 8});
    }

    // The menu over the rectangles at DS:0x200 with colours 6 and 8.
    RoutineResult menu(std::int32_t count, std::int32_t current, std::int32_t poll = 1,
                       bool hot = false) {
        // The nine words are the far pointer to the rectangles, the count, the starting item, the
        // highlight and normal colours, the far pointer to the hot-key text (0:0 for none) and the
        // poll flag.
        return s.call_routine("station_menu", Words{kRects, 0x261D, count, current, 6, 8,
                                                    hot ? kHotKeys : 0, hot ? 0x261D : 0, poll});
    }
    // (item, colour) of each outline drawn.
    std::vector<std::pair<std::int32_t, std::int32_t>> outlines() const {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (const auto& call : s.calls_of("outline_station_item"))
            out.emplace_back(call.words[2], call.words[3]);
        return out;
    }

    kit::FakeServices s;
};

TEST_F(StationMenu, ArgumentChecks) {
    EXPECT_EQ(s.call_routine("station_menu", Words{1, 2, 3, 4, 5, 6, 7, 8}).text,
              "1C1C: expected nine arguments");
    EXPECT_EQ(s.call_routine("station_menu", Words(10, 1)).text, "1C1C: expected nine arguments");
    EXPECT_EQ(menu(0, 0).text, "1C1C: invalid rectangle count");
    EXPECT_EQ(menu(33, 0).text, "1C1C: invalid rectangle count");
    // The log also holds the four station_menu calls themselves, so a size of 4 means the checks
    // come before any other routine is called.
    EXPECT_EQ(s.calls.size(), 4u);  // nothing called on
}

TEST_F(StationMenu, CopiesTheRectanglesAndRaisesItsPrompt) {
    s.keys = {0x1C};
    EXPECT_EQ(menu(3, 5), RoutineResult::ok(0));  // 5 of 3 starts at item 0
    // The copies are 9-byte records: the rectangle, then its number counted from 1. Record 2
    // starts at 18661 with 20 in its first byte and 3 in its last.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.image[18643 + 9 * i], 10 * i);
        EXPECT_EQ(s.image[18643 + 9 * i + 2], 20);
        EXPECT_EQ(s.image[18643 + 9 * i + 8], i + 1);
    }
    EXPECT_EQ(s.image[18651 + 27], 0);
    ASSERT_EQ(s.prompts.size(), 1u);
    EXPECT_EQ(s.prompts[0].tag, "1C1C");
    EXPECT_EQ(s.prompts[0].kind, (kit::PromptKind{1, 3, 0}));
    // The prompt carries the arguments as given, so the start item is still 5 here although the
    // first outline is on item 0.
    EXPECT_EQ(s.prompts[0].words, (Words{kRects, 0x261D, 3, 5, 6, 8, 0, 0, 1}));
    EXPECT_EQ(s.calls_of("outline_station_item")[0].words, (Words{kRects, 0x261D, 0, 6}));
    EXPECT_EQ(s.names({"draw_rectangle"}),
              (std::vector<std::string>{
                  "station_menu", "hide_cursor", "select_draw_page", "outline_station_item",
                  "get_ticks", "show_cursor", "update_cursor", "poll_tasks", "get_ticks",
                  "hide_cursor", "select_draw_page", "outline_station_item", "back_buffer"}));
}

TEST_F(StationMenu, KeysAndTheirResults) {
    struct Case {
        std::vector<std::uint8_t> keys;
        std::int32_t count, current;
        std::int16_t result;
    };
    // The keys are PC scan codes: 0x48 up, 0x4B left, 0x50 down, 0x4D right, 0x1C Enter, 1 Esc,
    // and 59 to 68 for F1 to F10. Arrows wrap at both ends: left twice from item 1 of four goes to
    // 0 and then 3. F3 gives 61 - 59 = 2 at once, without Enter.
    for (const Case& c : std::vector<Case>{
             {{0x48, 0x1C}, 4, 0, 3},
             {{0x4B, 0x4B, 0x1C}, 4, 1, 3},
             {{0x50, 0x1C}, 4, 3, 0},
             {{0x4D, 0x4D, 0x1C}, 4, 3, 1},
             {{1}, 4, 2, -1},
             {{61}, 4, 0, 2},
             {{68}, 10, 0, 9},
             {{63, 1}, 4, 0, -1},  // F5 of four items is ignored
         }) {
        // A fresh object drops the earlier case's calls and state, but the image must be carried
        // over because it holds the rectangles the constructor wrote.
        kit::FakeServices fresh;
        fresh.image = s.image;
        s = std::move(fresh);
        s.keys.assign(c.keys.begin(), c.keys.end());
        EXPECT_EQ(menu(c.count, c.current), RoutineResult::ok(static_cast<std::uint16_t>(c.result)))
            << int(c.keys[0]);
        EXPECT_EQ(s.image[kKeyByte], 0);
        EXPECT_EQ(s.calls_of("back_buffer").size(), 1u);
    }
    // Moving outlines the old item in the normal colour and the new one highlighted.
    EXPECT_EQ(s.names().back(), "back_buffer");
    kit::FakeServices fresh;
    fresh.image = s.image;
    s = std::move(fresh);
    s.keys = {0x48, 0x1C};
    EXPECT_EQ(menu(4, 0), RoutineResult::ok(3));
    EXPECT_EQ(outlines(),
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 6}, {0, 8}, {3, 6}, {3, 8}}));
}

TEST_F(StationMenu, BlinksEveryNineTicks) {
    s.tick_step = 5;
    s.keys = {0, 0, 0, 0, 0x1C};  // ticks 5, 10, 15, 20 pass without a key
    EXPECT_EQ(menu(4, 1), RoutineResult::ok(1));
    // Past 9 the normal colour, past 19 the highlight again, and the end puts it back.
    EXPECT_EQ(outlines(),
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 6}, {1, 8}, {1, 6}, {1, 8}}));

    // In view mode 2 the highlight colour is 0.
    kit::FakeServices fresh;
    fresh.image = s.image;
    s = std::move(fresh);
    s.set_word(10134, 2);
    s.keys = {0x1C};
    EXPECT_EQ(menu(4, 1), RoutineResult::ok(1));
    EXPECT_EQ(outlines().front(), (std::pair<std::int32_t, std::int32_t>{1, 0}));
}

TEST_F(StationMenu, EncounterCountdownEndsTheMenuWithMinusTwo) {
    // Word 459 holds the countdown. Each pass hands it on and stores the answer, so 3 becomes 2
    // and 2 becomes 0, which ends the menu with 0xFFFE, that is -2.
    s.set_word(459, 3);
    s.answer_ax("update_encounter_countdown", {2, 0});
    // This handler delivers no key, so the countdown has to end the loop.
    s.on("update_cursor", [](kit::FakeServices&, auto) { return RoutineResult::ok(); });
    EXPECT_EQ(menu(4, 1, 0), RoutineResult::ok(0xFFFE));
    const auto counts = s.calls_of("update_encounter_countdown");
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].words, (Words{3, 1}));
    EXPECT_EQ(counts[1].words, (Words{2, 1}));
    EXPECT_EQ(s.word(459), 0);
    EXPECT_EQ(outlines().size(), 1u);  // only the first highlight
    EXPECT_TRUE(s.calls_of("back_buffer").empty());
    EXPECT_TRUE(s.calls_of("poll_tasks").empty());
}

TEST_F(StationMenu, PendingStationChoice) {
    s.choice = {1, 2};
    EXPECT_EQ(menu(8, 0), RoutineResult::ok(2));
    EXPECT_EQ(s.choice.first, 0);
    EXPECT_TRUE(s.calls_of("update_cursor").empty());

    // Item 9 is outside the eight items: the request is cleared and the menu goes on to read keys,
    // where Esc gives -1.
    s.choice = {1, 9};
    s.keys = {1};
    EXPECT_EQ(menu(8, 0), RoutineResult::ok(0xFFFF));
    EXPECT_EQ(s.choice.first, 0);
}

TEST_F(StationMenu, HotKeys) {
    const std::string hot = "ABC";
    std::copy(hot.begin(), hot.end(), s.image.begin() + kHotKeys);
    // The table at 10149 turns a scan code into a character. Z is not in the text and is passed
    // over; B stands at index 1 of ABC, which becomes the result.
    s.image[10149 + 0x30] = 'B';
    s.image[10149 + 0x2C] = 'Z';
    s.keys = {0x2C, 0x30};
    EXPECT_EQ(menu(4, 0, 1, true), RoutineResult::ok(1));
    EXPECT_EQ(s.calls_of("strchr")[0].words, (Words{kHotKeys, 0x261D, 'Z'}));
    EXPECT_EQ(s.calls_of("strchr").size(), 2u);

    // Without hot-key text every letter is ignored.
    s.calls.clear();
    s.keys = {0x30, 1};
    EXPECT_EQ(menu(4, 0), RoutineResult::ok(0xFFFF));
    EXPECT_TRUE(s.calls_of("strchr").empty());
}

TEST_F(StationMenu, MouseClicks) {
    // Stands in for the hit test, which answers through the key byte: a record number on a hit, or
    // 0x6E, the click code itself, on a miss.
    auto click_on = [](std::uint8_t code) {
        return [code](kit::FakeServices& f, auto) {
            f.image[kKeyByte] = code;
            return RoutineResult::ok();
        };
    };
    // A record hit: its number less 1.
    s.on("mouse_command", click_on(3));
    s.image[18538] = 1;
    s.keys = {0x6E};
    EXPECT_EQ(menu(4, 0), RoutineResult::ok(2));
    EXPECT_EQ(s.calls_of("mouse_command")[0].words, (Words{18643, 0x261D}));
    EXPECT_EQ(s.image[18538], 0);
    EXPECT_EQ(s.image[kKeyByte], 0);

    // A miss in decision mode while polling: -1 with the click kept pending.
    s.on("mouse_command", click_on(0x6E));
    s.decision_mode = 1;
    s.keys = {0x6E};
    EXPECT_EQ(menu(4, 0), RoutineResult::ok(0xFFFF));
    EXPECT_EQ(s.image[kKeyByte], 0x6E);

    // Otherwise a miss is dropped and the menu goes on.
    s.decision_mode = 0;
    // The run before left its click pending, so the key byte is emptied by hand before the next
    // one.
    s.image[kKeyByte] = 0;
    s.keys = {0x6E, 0x1C};
    EXPECT_EQ(menu(4, 2), RoutineResult::ok(2));
    EXPECT_EQ(s.image[kKeyByte], 0);
}

TEST_F(StationMenu, ErrorsOfCalledRoutinesEndIt) {
    // The error text comes back unchanged, and the closing outline and back_buffer are skipped.
    s.answer("get_ticks", {RoutineResult::err("0B0B: clock")});
    EXPECT_EQ(menu(4, 0).text, "0B0B: clock");
    EXPECT_EQ(s.names().back(), "get_ticks");
}

}  // namespace

}  // namespace stations_menu_test
