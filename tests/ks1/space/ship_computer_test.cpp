#include "ks1/space/ship_computer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ks1/space/stations/stations.h"
#include "tests/kit/space_services.h"

namespace space_ship_computer_test {

namespace {

using kit::FakeServices;
using ks1::host::RoutineResult;

constexpr std::uint32_t kTop = 0xFEFE;

// A computer station at work: station 3 active, ten position boxes, capacities 1 to 5.
FakeServices station(std::uint8_t model, std::vector<std::pair<int, std::uint8_t>> slots) {
    FakeServices s;
    s.set_word(0x0399, 13);
    for (std::uint16_t k = 0; k < 10; ++k) {
        s.set_word(0x0670 + 8 * k, 130);
        s.set_word(0x0672 + 8 * k, 144 + 16 * k);
        s.set_word(0x0674 + 8 * k, 16);
        s.set_word(0x0676 + 8 * k, 16);
    }
    for (std::uint16_t m = 0; m < 5; ++m) s.set_word(0x06C0 + 2 * m, m + 1);
    for (std::uint16_t k = 0; k < 20; ++k) {
        s.set_word(0x0094 + 8 * k, 20 + k);
        s.set_word(0x0096 + 8 * k, 40);
        s.set_word(0x0098 + 8 * k, 16);
    }
    s.image[0x14FD] = '%';  // the operator line
    s.image[0x14FE] = 's';
    s.party[192] = model;
    s.party[163] = 1;
    for (const auto& [k, p] : slots) s.party[172 + k] = p;
    return s;
}

RoutineResult call(FakeServices& s, std::string_view name, std::vector<std::int32_t> words) {
    return ks1::stations::call_station_routine(s, name, words, kTop);
}

RoutineResult run(FakeServices& s) {
    return call(s, "computer_station", {3});
}

std::vector<std::uint8_t> slots(const FakeServices& s) {
    return {s.party.begin() + 172, s.party.begin() + 192};
}

// The selector calls: count and current choice.
std::vector<std::pair<std::int32_t, std::int32_t>> choices(const FakeServices& s) {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (const auto& c : s.calls_of("select_rect")) out.emplace_back(c.words[2], c.words[3]);
    return out;
}

TEST(ComputerScreen, ModelsShowTheirPositionsAndPicture) {
    struct Case {
        std::uint8_t model;
        int shown;
        int picture;
    };
    for (const Case c :
         {Case{0, 5, 30}, Case{1, 5, 30}, Case{2, 7, 31}, Case{3, 7, 31}, Case{4, 10, 32}}) {
        std::vector<std::pair<int, std::uint8_t>> all;
        for (int k = 0; k < 20; ++k) all.emplace_back(k, 0x81);  // resident, type 1
        FakeServices s = station(c.model, all);
        EXPECT_EQ(call(s, "draw_computer_station", {0x0670, 0x261D}), RoutineResult::ok());
        EXPECT_EQ(static_cast<int>(s.calls_of("fill_rect").size()), c.shown) << int{c.model};
        EXPECT_EQ(static_cast<int>(s.calls_of("draw_station_icon").size()), c.shown);
        const auto layouts = s.calls_of("draw_layout");
        ASSERT_EQ(layouts.size(), 2u);
        EXPECT_EQ(layouts[1].words, (std::vector<std::int32_t>{c.picture, 83, 0}));
        // The icon of position 0 from box 0: row + 1, column / 8, wide.
        EXPECT_EQ(s.calls_of("draw_station_icon")[0].words,
                  (std::vector<std::int32_t>{0, 131, 18, 1}));
        EXPECT_EQ(s.names().back(), "flip_with_cursor");
    }

    // Running, resident and loading bars; a double program fills both its positions.
    FakeServices s = station(0, {{0, 0xA1}, {1, 0x43}});
    s.set_word(0x039D, 10);
    ASSERT_TRUE(call(s, "draw_computer_station", {0x0670, 0x261D}).is_ok());
    std::vector<std::vector<std::int32_t>> fills;
    for (const auto& c : s.calls_of("fill_rect")) fills.push_back(c.words);
    EXPECT_EQ(fills, (std::vector<std::vector<std::int32_t>>{
                         {126, 145, 5, 15, 4},
                         {132, 145, 16, 15, 9},
                         {142, 161, 6, 15, 9},
                         {142, 177, 6, 15, 9},
                     }));
}

TEST(ComputerScreen, ModelOutsideTheTableFailsBothRoutines) {
    FakeServices s = station(5, {});
    EXPECT_EQ(call(s, "draw_computer_station", {0x0670, 0x261D}).text,
              "E60: saved computer model outside 0..4");
    EXPECT_EQ(s.calls_of("draw_layout").size(), 0u);
    FakeServices t = station(5, {});
    EXPECT_EQ(run(t).text, "121C: saved computer model outside 0..4");
    EXPECT_EQ(t.names(), (std::vector<std::string>{"struct_copy", "struct_copy"}));
}

TEST(ComputerStation, LoadSwapsTheProgramIntoItsPosition) {
    // Position 0 holds a resident type 5, position 1 a loading type 6; the library has Launch
    // (slot 10) and a type 3 (slot 11).
    FakeServices s = station(0, {{0, 0x85}, {1, 0x46}, {10, 2}, {11, 3}});
    s.party[256 + 56] = 3;  // the operator's loading byte
    s.keys = {'L', 27};
    s.answer_ax("select_rect", {0, 0});
    EXPECT_EQ(run(s), RoutineResult::ok());
    std::vector<std::uint8_t> want(20, 0);
    want[0] = 0x42;   // Launch, loading
    want[1] = 0x06;   // the earlier load's flag dropped
    want[10] = 0x05;  // the displaced program back in the library, its flags dropped
    want[11] = 3;
    EXPECT_EQ(slots(s), want);
    EXPECT_EQ(s.word(0x34A4), 130 - 18 * 3);
    EXPECT_EQ(s.word(0x039D), 15);
    EXPECT_EQ(s.word(0x34C4), 0);
    EXPECT_EQ(choices(s), (std::vector<std::pair<std::int32_t, std::int32_t>>{{2, -2}, {4, 0}}));
    // The library boxes in the frame below the stack top: slot 10's box, width 16.
    const auto lib = s.calls_of("select_rect")[0];
    EXPECT_EQ(lib.words[0], static_cast<std::int32_t>(kTop - 412));
    // Esc leaves the station, keeping the station that was left.
    EXPECT_EQ(s.word(0x0399), 0xFFFF);
    EXPECT_EQ(s.word(0x039B), 13);
}

TEST(ComputerStation, LoadRefusesHeldTypesAndKeepsDoublesFromTheLastSinglePosition) {
    // Slot 12's type 5 is already resident in position 0; slot 11 holds a double program.
    FakeServices s = station(0, {{0, 0x85}, {10, 2}, {11, 3}, {12, 5}});
    s.party[256 + 56] = 7;
    s.keys = {'L', 27};
    s.answer_ax("select_rect", {2, 1, -1, -1});
    EXPECT_EQ(run(s), RoutineResult::ok());
    // The refused choice is offered again from it; the double program is offered three of the
    // four positions; giving up the position chooses the program again.
    EXPECT_EQ(choices(s), (std::vector<std::pair<std::int32_t, std::int32_t>>{
                              {3, -2}, {3, 2}, {3, 0}, {3, -2}}));
    EXPECT_EQ(slots(s)[0], 0x85);
    EXPECT_EQ(slots(s)[11], 3);

    // The minimum interval: 130 - 18 * 7 = 4 is raised to 6.
    FakeServices t = station(0, {{10, 2}});
    t.party[256 + 56] = 7;
    t.keys = {'L', 27};
    t.answer_ax("select_rect", {0, 3});
    EXPECT_EQ(run(t), RoutineResult::ok());
    EXPECT_EQ(t.word(0x34A4), 6);
    EXPECT_EQ(slots(t)[3], 0x42);

    // A chooser answer outside the list.
    FakeServices u = station(0, {{10, 2}});
    u.keys = {'L'};
    u.answer_ax("select_rect", {4});
    EXPECT_EQ(run(u).text, "121C: selector index 4 outside 1 rectangles");
}

TEST(ComputerStation, RunAndStopWithinTheCapacity) {
    struct Case {
        const char* what;
        std::uint8_t model;
        std::vector<std::pair<int, std::uint8_t>> slots;
        std::uint8_t key;
        std::vector<std::int32_t> answers;
        std::vector<std::pair<int, std::uint8_t>> after;  // changed slots
        std::vector<std::pair<std::int32_t, std::int32_t>> offered;
    };
    // Model 2: six positions, capacity 3.
    const std::vector<Case> cases = {
        {"run a double", 2, {{0, 0xA1}, {1, 0x83}, {3, 0x84}}, 'R', {0}, {{1, 0xA3}}, {{2, 0}}},
        {"capacity reached", 2, {{0, 0xA1}, {1, 0xA3}, {3, 0x84}}, 'R', {}, {}, {}},
        {"one unit left refuses a double",
         2,
         {{0, 0xA1}, {4, 0xA2}, {1, 0x83}, {3, 0x84}},
         'R',
         {0},
         {},
         {{2, 0}}},
        {"one unit left starts a single",
         2,
         {{0, 0xA1}, {4, 0xA2}, {1, 0x83}, {3, 0x84}},
         'R',
         {1},
         {{3, 0xA4}},
         {{2, 0}}},
        {"stop", 2, {{0, 0xA1}, {1, 0xA3}}, 'S', {1}, {{1, 0x83}}, {{2, 0}}},
        {"nothing to stop", 2, {{0, 0x81}}, 'S', {}, {}, {}},
        {"given up", 2, {{0, 0x81}}, 'R', {-1}, {}, {{1, 0}}},
        // Model 4 works on positions 0 to 8: position 9 is shown but not offered.
        {"model 4", 4, {{8, 0x81}, {9, 0x81}}, 'R', {0}, {{8, 0xA1}}, {{1, 0}}},
    };
    for (const Case& c : cases) {
        FakeServices s = station(c.model, c.slots);
        s.keys = {c.key, 27};
        s.answer_ax("select_rect", c.answers);
        EXPECT_EQ(run(s), RoutineResult::ok()) << c.what;
        std::vector<std::uint8_t> want(20, 0);
        for (const auto& [k, p] : c.slots) want[k] = p;
        for (const auto& [k, p] : c.after) want[k] = p;
        EXPECT_EQ(slots(s), want) << c.what;
        EXPECT_EQ(choices(s), c.offered) << c.what;
    }
    // A double candidate's box is twice as wide.
    FakeServices s = station(2, {{1, 0x83}});
    s.keys = {'R', 27};
    s.answer_ax("select_rect", {-1});
    ASSERT_TRUE(run(s).is_ok());
    EXPECT_EQ(s.stack_buffer[kTop - 168 + 6], 32);
    EXPECT_EQ(s.stack_buffer[kTop - 168 + 2], 160);
}

TEST(ComputerStation, OtherKeysModelCycleAndStationChanges) {
    // "M" only moves the working model on, through 5; the saved model stays.
    FakeServices s = station(3, {});
    s.keys = {'M', 'M', 'M', 'Q', 27};
    EXPECT_EQ(run(s), RoutineResult::ok());
    std::vector<std::int32_t> models;
    for (const auto& p : s.prompts) {
        EXPECT_EQ(p.tag, "121C");
        models.push_back(p.words[2]);
    }
    EXPECT_EQ(models, (std::vector<std::int32_t>{3, 4, 5, 0, 0}));
    EXPECT_EQ(s.party[192], 3);
    // Redrawn once at the start and once for each "M".
    EXPECT_EQ(s.calls_of("draw_computer_station").size(), 4u);

    // "V" answering this station keeps it; another ends the routine with that station active.
    FakeServices v = station(0, {});
    v.keys = {'V', 'V'};
    v.answer_ax("choose_station", {3, 5});
    EXPECT_EQ(run(v), RoutineResult::ok());
    EXPECT_EQ(v.word(0x0399), 15);
    EXPECT_EQ(v.prompts.size(), 2u);

    // "A" leaving the station active redraws and goes on; "X" opens the tactical map.
    FakeServices a = station(0, {});
    a.keys = {'A', 'X', 27};
    a.answer_ax("assign_station", {0});
    EXPECT_EQ(run(a), RoutineResult::ok());
    EXPECT_EQ(a.calls_of("assign_station").size(), 1u);
    EXPECT_EQ(a.calls_of("show_tactical_map").size(), 1u);
    EXPECT_EQ(a.calls_of("draw_computer_station").size(), 2u);

    // A failing named routine ends the station with its text.
    FakeServices e = station(0, {});
    e.keys = {'X'};
    e.answer("show_tactical_map", {RoutineResult::err("6743: boom")});
    EXPECT_EQ(run(e).text, "6743: boom");
}

TEST(ComputerStation, SelectorEntry) {
    const std::vector<std::int32_t> list{4, 7};
    EXPECT_EQ(ks1::computer::selector_entry(list, 1), 7);
    EXPECT_EQ(ks1::computer::selector_entry(list, 2).error(),
              "121C: selector index 2 outside 2 rectangles");
    EXPECT_EQ(ks1::computer::selector_entry(list, -3).error(),
              "121C: selector index -3 outside 2 rectangles");
}

}  // namespace

}  // namespace space_ship_computer_test
