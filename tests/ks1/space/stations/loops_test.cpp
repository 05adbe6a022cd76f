/*
 * Drives the ship station routines by name against fake services and checks the words, party
 * bytes, calls and prompts they leave behind. Scripted keys and menu answers feed a station loop
 * until it leaves; the fakes log calls and prompts in order, so tests compare both results and
 * sequence. The dispatch picks a station from a saved code or from where a member sits, and runs
 * station loops until the current code names no station. The later tests cover repair and healing
 * timers, crew assignment, station choice and shared key handling. State persists inside one
 * fixture, so several tests clear the log or replace the services between steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks1/space/stations/stations.h"
#include "tests/kit/space_services.h"

namespace {

using ks1::host::RoutineResult;
using Words = std::vector<std::int32_t>;

// Current station as 10 plus the slot number, so slot 4 is station 14. The value 0xFFFF means no
// station is current.
constexpr std::uint16_t kStation = 921;
// Station to resume at on the next dispatch. With 0xFFFF here the dispatch looks up the member's
// slot instead.
constexpr std::uint16_t kReturn = 923;
constexpr std::uint16_t kKeyByte = 18490;

// The fake services with the station screens drawing nothing.
class StationLoops : public ::testing::Test {
protected:
    StationLoops() {
        for (const char* name :
             {"draw_pilot", "draw_engineer_station", "redraw_communications", "identify_encounter"})
            s.on(name, [](kit::FakeServices&, auto) { return RoutineResult::ok(); });
        // Without this the word would not read as "nothing saved", and a dispatch would not search
        // the slots.
        s.set_word(kReturn, 0xFFFF);
    }

    RoutineResult run(std::string_view name, Words words = {}) {
        return s.call_routine(name, words);
    }
    // A slot holds the member number plus one, so 0 means empty and member 2 is stored as 3. Slots
    // 0 to 6 are single posts; the sick bay's beds start at slot 8.
    void slot(int i, std::uint8_t member) { s.party[160 + i] = member; }
    // The cells are stored column by column with a stride of 15, though the tests scan only 10 by
    // 10 of them. Cell (4, 4) is byte 14466 + 60 + 4 = 14530.
    std::uint8_t grid(int x, int y) const { return s.image[14466 + 15 * x + y]; }
    void set_grid(int x, int y, std::uint8_t v) { s.image[14466 + 15 * x + y] = v; }
    // Clearing the current station inside the fake is what ends the dispatch loop; a fake that
    // left the code alone would not tell the loop to stop.
    void leave_on(const char* name) {
        s.on(name, [](kit::FakeServices& f, auto) {
            f.set_word(kStation, 0xFFFF);
            return RoutineResult::ok();
        });
    }

    kit::FakeServices s;
};

// Party byte 1 is 2, so the dispatch looks for the slot holding 3. Slot 10 is a sick bay bed and
// maps to crew station 7, and a member found nowhere goes to the same station.
TEST_F(StationLoops, FirstDispatchStartsAtTheMembersStation) {
    struct Case {
        int found_at;  // -1: nowhere
        const char* routine;
        Words words;
    };
    const std::vector<Case> cases = {
        {0, "pilot", {}},       {1, "gun", {0}},         {2, "gun", {1}},
        {3, "navigation", {3}}, {4, "engineering", {4}}, {5, "communications", {}},
        {6, "crew", {6}},       {7, "crew", {7}},        {10, "crew", {7}},
        {-1, "crew", {7}},
    };
    for (const Case& c : cases) {
        kit::FakeServices fresh;
        // Replacing the services also drops the handlers and words set in the constructor, so what
        // a case depends on must be set again after this line.
        s = std::move(fresh);
        s.set_word(kReturn, 0xFFFF);
        s.party[1] = 2;
        slot(6, 9);  // the medic, so that station 16 runs
        if (c.found_at >= 0) slot(c.found_at, 3);
        leave_on(c.routine);
        EXPECT_EQ(run("dispatch_ship_stations"), RoutineResult::ok()) << c.found_at;
        // Entry 0 of the log is the dispatch itself, entry 1 the station it chose.
        ASSERT_EQ(s.calls.size(), 2u) << c.found_at;
        EXPECT_EQ(s.calls[1].name, c.routine);
        EXPECT_EQ(s.calls[1].words, c.words);
        EXPECT_EQ(s.calls[1].stack, 0xFEFEu - 2048);
        EXPECT_EQ(s.word(kReturn), 0xFFFF);
    }
}

// The saved code 10 starts the pilot, who hands over to 15. The code 42 that follows matches no
// station, so the loop ends, keeps 42 as the place to return to and clears the current station.
TEST_F(StationLoops, DispatchRunsStationsUntilOneLeaves) {
    s.set_word(kReturn, 10);
    s.on("pilot", [](kit::FakeServices& f, auto) {
        f.set_word(kStation, 15);
        return RoutineResult::ok();
    });
    s.on("communications", [](kit::FakeServices& f, auto) {
        f.set_word(kStation, 42);  // no station: kept to return to
        return RoutineResult::ok();
    });
    EXPECT_EQ(run("dispatch_ship_stations"), RoutineResult::ok());
    EXPECT_EQ(s.names(),
              (std::vector<std::string>{"dispatch_ship_stations", "pilot", "communications"}));
    EXPECT_EQ(s.word(kStation), 0xFFFF);
    EXPECT_EQ(s.word(kReturn), 42);

    s.set_word(kReturn, 10);
    // An error from a station ends the dispatch and comes back with its text unchanged.
    s.answer("pilot", {RoutineResult::err("55AA: broken")});
    EXPECT_EQ(run("dispatch_ship_stations").text, "55AA: broken");

    // Slot 6 is empty here, so station 16 has nobody to run it and would loop without calling
    // anything; the dispatch reports that as an error.
    s.set_word(kReturn, 16);
    EXPECT_EQ(run("dispatch_ship_stations").text,
              "AF17: unoccupied station 16 repeats without calls");
}

// The pilot moves the ship one cell whenever its interval has passed; the kit's clock advances
// ten ticks an idle pass and the tenth pass brings Esc.
TEST_F(StationLoops, PilotMovesTheShipByItsSpeedAndHeading) {
    // Heading 90 is +x, 92 is -y, 94 is -x, and 97 is +x with +y; a negative speed moves the ship
    // backwards along its heading. Speed -2 on heading 94 therefore goes from x 8 to 9, where the
    // grid's edge stops the remaining moves.
    struct Case {
        std::int16_t speed;
        std::uint16_t heading;
        int x, y;
        int blocked_x, blocked_y;  // -1: nothing blocks
        int end_x, end_y;
    };
    // Speed 2 moves every 36 ticks: at ticks 10, 50 and 90. Speed -1 every 72: at 10 and 90.
    const std::vector<Case> cases = {
        {2, 90, 4, 4, -1, -1, 7, 4}, {-1, 92, 4, 4, -1, -1, 4, 6}, {1, 97, 4, 4, -1, -1, 6, 6},
        {2, 90, 4, 4, 5, 4, 4, 4},   {2, 91, 9, 0, -1, -1, 9, 0},  {-2, 94, 8, 3, -1, -1, 9, 3},
    };
    for (const Case& c : cases) {
        kit::FakeServices fresh;
        s = std::move(fresh);
        s.on("draw_pilot", [](kit::FakeServices&, auto) { return RoutineResult::ok(); });
        s.set_word(kStation, 10);
        s.set_word(849, static_cast<std::uint16_t>(c.speed));
        s.set_word(13496, c.heading);
        s.set_word(453, static_cast<std::uint16_t>(c.x));
        s.set_word(455, static_cast<std::uint16_t>(c.y));
        s.set_word(919, 5);
        set_grid(c.x, c.y, 0xFF);
        // Any occupied cell in the path holds the ship where it is, so the case with a 3 at (5, 4)
        // must end at (4, 4).
        if (c.blocked_x >= 0) set_grid(c.blocked_x, c.blocked_y, 3);
        s.tick_step = 10;
        s.keys = {0, 0, 0, 0, 0, 0, 0, 0, 0, 27};
        EXPECT_EQ(run("pilot"), RoutineResult::ok());
        EXPECT_EQ(s.word(453), c.end_x) << c.heading;
        EXPECT_EQ(s.word(455), c.end_y) << c.heading;
        // Exactly one 0xFF must remain: a move has to clear the old cell as well as mark the new
        // one.
        int ships = 0;
        for (int x = 0; x < 10; ++x)
            for (int y = 0; y < 10; ++y) ships += grid(x, y) == 0xFF;
        EXPECT_EQ(ships, 1);
        EXPECT_EQ(grid(c.end_x, c.end_y), 0xFF);
        EXPECT_EQ(s.word(919), 0);
        // Esc saves the station as the one to return to before clearing the current one, so the
        // next dispatch comes back to the pilot.
        EXPECT_EQ(s.word(kReturn), 10);
        EXPECT_EQ(s.word(kStation), 0xFFFF);
    }
    // The prompt carries the next move's tick.
    EXPECT_EQ(s.prompts.front().tag, "pilot");
    // The first prompt is issued before any move, so its tick is still 0.
    EXPECT_EQ(s.prompts.front().words, (Words{0, 0}));
}

// The next move is due 108 - 36·|speed| ticks after the last one, and not at that tick itself.
TEST_F(StationLoops, PilotPromptCarriesTheNextMoveTick) {
    struct Case {
        std::int16_t speed;
        std::uint32_t step;
        std::int32_t next;
        int moves;
    };
    // With speed 2 and step 36 the ship moves at tick 36 and is next due at 72. The clock reading
    // 72 does not move it, so the second prompt still says 72, and the second move comes at 108.
    // Speed 0 neither moves nor sets a tick.
    for (const Case& c : std::vector<Case>{
             {2, 10, 46, 1}, {-1, 10, 82, 1}, {2, 36, 72, 2}, {1, 40, 112, 2}, {0, 10, 0, 0}}) {
        kit::FakeServices fresh;
        s = std::move(fresh);
        s.on("draw_pilot", [](kit::FakeServices&, auto) { return RoutineResult::ok(); });
        s.set_word(kStation, 10);
        s.set_word(849, static_cast<std::uint16_t>(c.speed));
        s.set_word(13496, 94);
        s.set_word(453, 5);
        s.set_word(455, 5);
        s.tick_step = c.step;
        s.keys = {0, 9, 27};  // 9 is no pilot key: a second pass
        EXPECT_EQ(run("pilot"), RoutineResult::ok());
        ASSERT_EQ(s.prompts.size(), 2u);
        EXPECT_EQ(s.prompts[1].words, (Words{0, c.next})) << c.speed << " " << c.step;
        // The sign of the change depends on the speed, since heading 94 lowers x forwards and
        // raises it backwards; only the distance counts here.
        EXPECT_EQ(std::abs(s.word(453) - 5), c.moves) << c.speed << " " << c.step;
    }
}

// Speed stays within -2 to 2 and the heading wraps within 90 to 97. Word 835 starts at 7 to show
// whether a key wrote it: a change to a nonzero speed leaves 1, a change to 0 leaves 0, and a key
// pressed at the limit leaves 7. With party byte 252 at 0 the speed stays, yet word 835 becomes 0.
TEST_F(StationLoops, PilotSpeedAndTurnKeys) {
    struct Case {
        std::vector<std::uint8_t> keys;
        std::uint8_t speed_keys;  // party byte 252
        std::int16_t speed;
        std::uint16_t heading;
        std::uint8_t manoeuvre_damage;
        std::int16_t end_speed;
        std::uint16_t end_heading;
        std::uint16_t engine;
    };
    const std::vector<Case> cases = {
        {{1, 27}, 1, 0, 90, 0, 1, 90, 1},   {{1, 27}, 1, 2, 90, 0, 2, 90, 7},
        {{2, 27}, 1, -1, 90, 0, -2, 90, 1}, {{2, 27}, 1, -2, 90, 0, -2, 90, 7},
        {{2, 27}, 1, 1, 90, 0, 0, 90, 0},   {{1, 27}, 0, 1, 90, 0, 1, 90, 0},
        {{3, 27}, 1, 0, 97, 0, 0, 90, 7},   {{4, 27}, 1, 0, 90, 0, 0, 97, 7},
        {{3, 27}, 1, 0, 93, 100, 0, 93, 7}, {{'V', 27}, 1, 0, 90, 0, 1, 90, 1},
    };
    for (const Case& c : cases) {
        kit::FakeServices fresh;
        s = std::move(fresh);
        s.on("draw_pilot", [](kit::FakeServices&, auto) { return RoutineResult::ok(); });
        // Cancels the choice that V opens. The V case then expects the speed to rise from 0 to 1,
        // just as with key 1.
        s.answer_ax("choose_station", {-1});
        s.set_word(kStation, 10);
        s.set_word(451, 1);
        s.set_word(835, 7);
        s.party[252] = c.speed_keys;
        // At 100 this byte blocks turning: key 3 leaves heading 93 as it is.
        s.party[195] = c.manoeuvre_damage;
        s.set_word(849, static_cast<std::uint16_t>(c.speed));
        s.set_word(13496, c.heading);
        s.keys.assign(c.keys.begin(), c.keys.end());
        EXPECT_EQ(run("pilot"), RoutineResult::ok());
        EXPECT_EQ(static_cast<std::int16_t>(s.word(849)), c.end_speed) << int(c.keys[0]);
        EXPECT_EQ(s.word(13496), c.end_heading) << int(c.keys[0]);
        EXPECT_EQ(s.word(835), c.engine) << int(c.keys[0]);
    }
}

TEST_F(StationLoops, PilotFasterRedrawsAndLeavesWhenTheTacticalViewSaysSo) {
    s.set_word(kStation, 10);
    s.set_word(451, 1);
    s.party[252] = 1;
    s.answer_ax("redraw_tactical", {1});
    // One key is enough, because the answer 1 from redraw_tactical ends the loop before another is
    // read. Unlike Esc, this way out leaves the current station at 10.
    s.keys = {1};
    EXPECT_EQ(run("pilot"), RoutineResult::ok());
    EXPECT_EQ(s.names({"snapshot_clock", "run_tasks", "show_cursor", "hide_cursor"}),
              (std::vector<std::string>{"pilot", "draw_pilot", "handle_station_key",
                                        "translate_station_key", "back_buffer", "draw_pilot",
                                        "redraw_tactical"}));
    EXPECT_EQ(s.calls_of("redraw_tactical")[0].words, (Words{1}));
    EXPECT_EQ(s.word(kStation), 10);
}

TEST_F(StationLoops, PilotChosenStationAndConsumedKeys) {
    s.set_word(kStation, 10);
    s.answer_ax("choose_station", {5});
    s.keys = {'V'};
    EXPECT_EQ(run("pilot"), RoutineResult::ok());
    // The chooser returns a slot number, and the loop stores it plus 10: 5 becomes station 15.
    EXPECT_EQ(s.word(kStation), 15);

    // An F-key opens the crew record; in decision mode the pass ends there.
    for (const std::uint8_t mode : {1, 0}) {
        kit::FakeServices fresh;
        s = std::move(fresh);
        s.on("draw_pilot", [](kit::FakeServices&, auto) { return RoutineResult::ok(); });
        s.on("crew_record", [](kit::FakeServices&, auto) { return RoutineResult::ok(); });
        s.decision_mode = mode;
        s.set_word(kStation, 10);
        s.keys = {60, 27};
        EXPECT_EQ(run("pilot"), RoutineResult::ok());
        // The record's number is the key code minus 59, so key 60 opens record 1.
        EXPECT_EQ(s.calls_of("crew_record").at(0).words, (Words{1}));
        EXPECT_EQ(s.calls_of("translate_station_key").size(), mode ? 1u : 2u);
        // One drawing on entry and one after the record, which has covered the station's screen.
        EXPECT_EQ(s.calls_of("draw_pilot").size(), 2u);
    }
}

// The loop tests the current station only after its first drawing, so a routine started for
// another station still draws once and then returns without reading a key.
TEST_F(StationLoops, DrawingFirstThenLeavingWhenTheStationIsNotCurrent) {
    s.set_word(kStation, 11);
    EXPECT_EQ(run("pilot_station"), RoutineResult::ok());
    EXPECT_EQ(s.names(), (std::vector<std::string>{"pilot_station", "draw_pilot"}));
    s.calls.clear();
    EXPECT_EQ(run("engineer_station", {4}), RoutineResult::ok());
    EXPECT_EQ(s.names(), (std::vector<std::string>{"engineer_station", "struct_copy",
                                                   "draw_engineer_station"}));
    // Far pointers travel as offset then segment: 32 bytes go from 261D:08B6 to a local buffer
    // 0x24 below the frame at 0xFAFE. The repair menu later takes its list from that same buffer.
    EXPECT_EQ(s.calls[1].words, (Words{0x08B6, 0x261D, 0xFAFE - 0x24, 0x9000, 32}));
}

TEST_F(StationLoops, RepairResetsAllFourSlotsAndTimesTheChosenComponent) {
    s.set_word(kStation, 14);
    slot(4, 1);  // the engineer
    slot(2, 3);  // the second gunner, whose skills time component 2
    s.party[194 + 2] = 5;
    // Starting with all four repairs marked active shows that choosing one component sets the
    // other three to 0xFFFF.
    for (int c = 0; c < 4; ++c) s.set_word(13500 + 2 * c, 1);
    s.party[256 * 2 + 312] = 4;
    s.party[256 * 2 + 341] = 6;
    s.decision_mode = 1;
    s.ticks = 1000;
    std::vector<std::uint8_t> modes;
    s.on("station_menu", [&modes](kit::FakeServices& f, auto) {
        // Captures the outline mode while the menu is open; it must be 1 there and back to 0 once
        // the routine returns. The first answer picks an undamaged component, which makes the
        // station ask again.
        modes.push_back(f.outline_mode);
        return RoutineResult::ok(modes.size() == 1 ? 0 : 2);  // component 0 is undamaged
    });
    s.keys = {'R', 27};
    EXPECT_EQ(run("engineering", {4}), RoutineResult::ok());
    EXPECT_EQ(modes, (std::vector<std::uint8_t>{1, 1}));
    EXPECT_EQ(s.outline_mode, 0);
    EXPECT_EQ(s.calls_of("station_menu")[0].words,
              (Words{0xFAFE - 0x24, 0x9000, 4, 0, 6, 8, 0x1671, 0x261D, 1}));
    EXPECT_EQ(s.word(13500), 0xFFFF);
    EXPECT_EQ(s.word(13502), 0xFFFF);
    EXPECT_EQ(s.word(13504), 1);
    EXPECT_EQ(s.word(13506), 0xFFFF);
    EXPECT_EQ(s.calls_of("repair_interval")[0].words, (Words{2, 2}));
    const std::int32_t interval = ks1::stations::repair_interval(s, 2, 2);
    // This gives 18 * 12 + 540 = 756 ticks. The interval is stored in a 2-byte entry per
    // component, and the due time, 1000 + 756 = 1756, in a 4-byte entry, hence the offsets 4 and 8
    // for component 2.
    EXPECT_EQ(interval, 18 * (15 - 3) + 540);
    EXPECT_EQ(s.word(13468 + 4), interval);
    EXPECT_EQ(s.word(13410 + 8), interval + 1000);
    EXPECT_EQ(s.calls_of("draw_engineer_station").size(), 2u);

    // With the component's own slot empty the member is -1.
    s.calls.clear();
    // An empty slot is 0, and taking one off gives member -1, which is passed on as it stands.
    slot(2, 0);
    s.keys = {'R', 27};
    // The menu fake counts its calls by this vector, so clearing it makes the undamaged component
    // the first answer again.
    modes.clear();
    s.set_word(kStation, 14);
    EXPECT_EQ(run("engineering", {4}), RoutineResult::ok());
    EXPECT_EQ(s.calls_of("repair_interval")[0].words, (Words{2, -1}));
}

TEST_F(StationLoops, EngineeringRedrawsWhenTheRepairLineChanges) {
    s.set_word(kStation, 14);
    int reads = 0;
    // The repair line appears at the third read and then stays the same, so only its appearance
    // may cause a redraw: two drawings in total, counting the one on entry.
    s.record = [&reads]() -> std::optional<std::string> {
        ++reads;
        if (reads < 3) return std::nullopt;
        return std::string("gun1 +1 in 5s, all 1m");
    };
    s.keys = {0, 0, 0, 27};
    EXPECT_EQ(run("engineering", {4}), RoutineResult::ok());
    EXPECT_EQ(s.calls_of("draw_engineer_station").size(), 2u);
    EXPECT_EQ(s.prompts.at(0).words, (Words{4, 4}));
    EXPECT_EQ(s.prompts.at(0).tag, "engineer");
}

TEST_F(StationLoops, IntervalsAndTheirFloors) {
    struct Repair {
        std::int32_t component, member;
        std::uint8_t a, b, c, d;
        std::int32_t ticks;
    };
    // The terms can push the result below zero, and the row with 255s checks that it stops at 0.
    // Member -1 is valid input: its base is -256, so byte 312 becomes party byte 56, and the
    // result is 18 * 5 + 540 = 630.
    for (const Repair& r : std::vector<Repair>{
             {0, 0, 10, 20, 6, 2, 18 * (9 - 8) + 540},
             {1, 0, 10, 20, 6, 2, 18 * (9 - 20) + 540},
             {2, 0, 10, 20, 6, 2, 18 * (9 - 13) + 540},
             {3, 1, 10, 20, 6, 2, 18 * (9 - 13) + 540},
             {5, 0, 10, 20, 6, 2, 18 * (9 - 33) + 540},
             {5, 0, 255, 255, 255, 0, 0},
             {5, -1, 10, 0, 0, 0, 18 * 5 + 540},
         }) {
        kit::FakeServices f;
        const int base = 256 * r.member;
        f.party[static_cast<std::size_t>(base + 312)] = r.a;
        f.party[static_cast<std::size_t>(base + 341)] = r.b;
        f.party[static_cast<std::size_t>(base + 316)] = r.c;
        f.party[static_cast<std::size_t>(base + 318)] = r.d;
        EXPECT_EQ(f.call_routine("repair_interval", Words{r.component, r.member}),
                  RoutineResult::ok(static_cast<std::uint16_t>(r.ticks)))
            << r.component << " " << r.member;
    }
    kit::FakeServices f;
    // Patient 0 and medic 1 with all bytes zero give the unreduced time, 784 + 840 = 1624 ticks.
    EXPECT_EQ(ks1::stations::healing_interval(f, 0, 1), 7 * 112 + 840);
    f.party[256 + 352] = 5;
    f.party[256 + 299] = 4;  // X = 9
    f.party[256 + 342] = 2;
    f.party[256 + 282] = 5;
    f.party[256 + 281] = 3;  // Z = 2
    f.party[278] = 6;
    f.party[280] = 6;  // W = 3
    // The inner sum is 8 * -7 - 6 + 112 = 50, so the interval is 7 * 50 + 840 = 1190 ticks.
    EXPECT_EQ(f.call_routine("healing_interval", Words{0, 1}),
              RoutineResult::ok(7 * (8 * (-3 - 2 - 2) - 6 + 112) + 840));
    f.party[256 + 342] = 200;
    // A very high value cancels the variable part but not the fixed 840 ticks, which are the
    // floor.
    EXPECT_EQ(ks1::stations::healing_interval(f, 0, 1), 840);
}

// The drawing routine doubles as the source of the patient list: it writes slot numbers to the
// caller's far buffer and returns their count. Menu answers index that list, so answer 1 means
// slot 5, not slot 1.
class StationMedical : public StationLoops {
protected:
    StationMedical() {
        // The station lists the slots 4 and 5.
        s.on("draw_medical_station", [](kit::FakeServices& f, std::span<const std::int32_t> w) {
            const auto list = static_cast<std::uint16_t>(w[1]);
            f.write_far(list, 0x9000, 4, 2);
            f.write_far(static_cast<std::uint16_t>(list + 2), 0x9000, 5, 2);
            return RoutineResult::ok(2);
        });
        // This word holds the patient's member number, so 0 is a real patient and 0xFFFF has to
        // stand for none.
        s.set_word(13498, 0xFFFF);
        slot(4, 1);  // member 0
        slot(5, 3);  // member 2
        s.ticks = 500;
    }
};

TEST_F(StationMedical, HealStartsTheTimerOfThePatient) {
    s.set_word(kStation, 16);
    slot(6, 2);  // the medic, member 1
    s.party[295] = 3;
    s.party[293] = 5;
    s.answer_ax("station_menu", {0});
    s.keys = {'H', 27};
    EXPECT_EQ(run("crew", {6}), RoutineResult::ok());
    const std::uint32_t frame = 0xFAFE;
    EXPECT_EQ(s.calls_of("draw_medical_station")[0].words, (Words{6, int(frame - 0x14), 0x9000}));
    EXPECT_EQ(s.calls_of("station_menu")[0].words,
              (Words{int(frame - 0x34), 0x9000, 2, 0, 6, 8, 0x16BD, 0x261D, 1}));
    EXPECT_EQ(s.word(13498), 0);
    // List entry 0 is slot 4, which holds member 0; the medic in slot 6 is member 1.
    EXPECT_EQ(s.calls_of("healing_interval")[0].words, (Words{0, 1}));
    EXPECT_EQ(s.word(13466), 7 * 112 + 840);
    // The due tick is the interval added to the clock: 1624 + 500 = 2124.
    EXPECT_EQ(s.word(13406), 7 * 112 + 840 + 500);
    EXPECT_EQ(s.prompts.at(0).words, (Words{6, 6, 2}));
    EXPECT_EQ(s.calls_of("draw_medical_station").size(), 2u);

    // A patient already whole is left alone.
    s.set_word(13498, 0xFFFF);
    // Byte 293 now equals byte 295, which leaves nothing to heal, so no patient is recorded.
    s.party[293] = 3;
    s.answer_ax("station_menu", {0});
    s.keys = {'H', 27};
    s.set_word(kStation, 16);
    EXPECT_EQ(run("crew", {6}), RoutineResult::ok());
    EXPECT_EQ(s.word(13498), 0xFFFF);
}

TEST_F(StationMedical, RestMovesTheMemberToTheSickBay) {
    s.set_word(kStation, 17);
    s.set_word(13498, 2);
    s.party[256 * 2 + 295] = 4;
    s.party[256 * 2 + 294] = 1;
    s.answer_ax("station_menu", {1});
    s.keys = {'R', 27};
    EXPECT_EQ(run("medical_station", {7}), RoutineResult::ok());
    EXPECT_EQ(s.calls_of("station_menu")[0].words[6], 0x16C6);
    // Member 2 moves from slot 5 to slot 7, and being the current patient also ends the healing,
    // since the medic no longer has that member in the list.
    EXPECT_EQ(s.party[167], 3);
    EXPECT_EQ(s.party[165], 0);
    EXPECT_EQ(s.word(13498), 0xFFFF);
    // With the first bed taken the key does nothing.
    s.calls.clear();
    s.set_word(kStation, 17);
    s.keys = {'R', 27};
    EXPECT_EQ(run("medical_station", {7}), RoutineResult::ok());
    EXPECT_TRUE(s.calls_of("station_menu").empty());
}

TEST_F(StationLoops, AssignMovesCrewAndStopsBothStationsWork) {
    s.set_word(kStation, 13);
    slot(0, 1);
    slot(3, 2);
    s.set_word(13508, 1);
    s.party[173] = 0x45;
    // The remaining answers pick slot 3 as the source and slot 0 as the target. Both are occupied,
    // so their members change places and the current station becomes 10, the target's.
    s.answer_ax("station_menu", {5, 3, 0});  // slot 5 is empty: asked again
    EXPECT_EQ(run("assign_station"), RoutineResult::ok());
    const auto menus = s.calls_of("station_menu");
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_EQ(menus[0].words, (Words{853, 0x261D, 8, 3, 6, 8, 0x19A8, 0x261D, 1}));
    EXPECT_EQ(menus[2].words, (Words{853, 0x261D, 8, 3, 2, 8, 0x19B1, 0x261D, 1}));
    // Only bit 0x40 is cleared; the other bits of the byte must survive.
    EXPECT_EQ(s.party[173], 0x05);
    EXPECT_EQ(s.word(13508), 0xFFFF);
    EXPECT_EQ(s.party[160], 2);
    EXPECT_EQ(s.party[163], 1);
    EXPECT_EQ(s.word(kStation), 10);

    // To the sick bay: the first free bed; the patient moved off the medic's list.
    kit::FakeServices fresh;
    s = std::move(fresh);
    s.set_word(kStation, 16);
    slot(6, 4);
    slot(8, 1);
    s.set_word(13498, 0);
    s.set_word(13500, 1);
    s.answer_ax("station_menu", {6, 7});
    EXPECT_EQ(run("assign_station"), RoutineResult::ok());
    EXPECT_EQ(s.party[166], 0);
    // Target 7 stands for the beds, slots 8 to 11. Slot 8 is taken, so the member goes to slot 9.
    EXPECT_EQ(s.party[169], 4);
    EXPECT_EQ(s.word(13498), 0xFFFF);
    // The repair words belong to the engineer's station, which this move does not touch.
    EXPECT_EQ(s.word(13500), 1);
    EXPECT_EQ(s.word(kStation), 17);
}

TEST_F(StationLoops, AssignToAFullSickBayOnlyStopsTheWork) {
    s.set_word(kStation, 14);
    slot(4, 1);
    // Members 1 to 4 fill the four beds, so the move finds no room and the party bytes stay
    // identical, but the engineer's repairs have already been stopped by then.
    for (int i = 8; i < 12; ++i) slot(i, static_cast<std::uint8_t>(i - 6));
    for (int c = 0; c < 4; ++c) s.set_word(13500 + 2 * c, 1);
    s.set_word(13498, 3);
    const auto party = s.party;
    s.answer_ax("station_menu", {4, 7});
    EXPECT_EQ(run("assign_station"), RoutineResult::ok());
    EXPECT_EQ(s.party, party);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(s.word(13500 + 2 * c), 0xFFFF);
    EXPECT_EQ(s.word(13498), 3);  // the sick bay has no work to stop
    EXPECT_EQ(s.word(kStation), 14);

    // Cancelling either menu changes nothing.
    for (const std::vector<std::int32_t>& answers : {Words{-1}, Words{4, -1}}) {
        s.set_word(13500, 1);
        s.answer_ax("station_menu", answers);
        EXPECT_EQ(run("assign_station"), RoutineResult::ok());
        EXPECT_EQ(s.word(13500), 1);
    }
}

// A station can be chosen only if someone is there; otherwise the result is -1 and a notice names
// the station. Choice 7 counts as occupied when a bed such as slot 10 is in use. Cancelling gives
// -1 without a notice.
TEST_F(StationLoops, ChooseStationAndItsNotice) {
    struct Case {
        std::int32_t chosen;
        int occupied;  // -1: none
        std::int32_t result;
        bool notice;
    };
    for (const Case& c : std::vector<Case>{{-1, -1, -1, false},
                                           {2, 2, 2, false},
                                           {2, -1, -1, true},
                                           {7, 10, 7, false},
                                           {7, -1, -1, true},
                                           {0, 0, 0, false}}) {
        kit::FakeServices fresh;
        s = std::move(fresh);
        s.set_word(kStation, 12);
        s.set_word(919, 3);
        if (c.occupied >= 0) slot(c.occupied, 1);
        s.answer_ax("station_menu", {c.chosen});
        EXPECT_EQ(s.call_routine_int("choose_station", {}), c.result) << c.chosen;
        // The fourth word is the entry the menu starts on, the current station less 10: 12 gives
        // 2.
        EXPECT_EQ(s.calls_of("station_menu")[0].words,
                  (Words{853, 0x261D, 8, 2, 12, 8, 6586, 0x261D, 1}));
        EXPECT_EQ(s.word(919), 0);
        EXPECT_EQ(s.notices, c.notice ? Words{c.chosen} : Words{}) << c.chosen;
    }
}

TEST_F(StationLoops, CommonStationKeys) {
    for (const char* name : {"handle_station_key", "maybe_crew_record"}) {
        kit::FakeServices fresh;
        s = std::move(fresh);
        s.on("crew_record", [](kit::FakeServices&, auto) { return RoutineResult::ok(); });
        s.on("mouse_command", [](kit::FakeServices& f, auto) {
            f.image[kKeyByte] = 60;
            return RoutineResult::ok();
        });
        // Key 0x6E is first handed to mouse_command, which may replace the key byte; here it
        // becomes 60 and is then handled like a typed F-key.
        s.image[kKeyByte] = 0x6E;
        EXPECT_EQ(run(name), RoutineResult::ok(1));
        EXPECT_EQ(s.names(),
                  (std::vector<std::string>{name, "mouse_command", "crew_record", "hide_cursor"}));
        EXPECT_EQ(s.calls[1].words, (Words{1594, 0x261D}));
        EXPECT_EQ(s.calls[2].words, (Words{1}));
        // A consumed key is zeroed and reported as 1, so the station does not act on it again. An
        // unknown key such as A gives 0 and stays in place for the station.
        EXPECT_EQ(s.image[kKeyByte], 0);

        s.calls.clear();
        s.is_live = false;
        s.image[kKeyByte] = 63;
        EXPECT_EQ(run(name), RoutineResult::ok(1));
        EXPECT_TRUE(s.calls_of("crew_record").empty());

        s.image[kKeyByte] = 'A';
        EXPECT_EQ(run(name), RoutineResult::ok(0));
        EXPECT_EQ(s.image[kKeyByte], 'A');
    }
}

TEST_F(StationLoops, CommunicationsRowsDetailViewAndIdentify) {
    s.set_word(kStation, 15);
    s.set_word(451, 1);
    s.write_u32(10130, 0x00A0'1234);
    // Key 2 moves from row 1 to row 2, and 13 opens the detail view, shown as the negated row -2.
    // X identifies and sets the prompt's third word to 1; the first Esc returns from there to the
    // detail view, and the second leaves the station.
    s.keys = {2, 13, 'X', 27, 27};
    EXPECT_EQ(run("communications"), RoutineResult::ok());
    std::vector<Words> redraws;
    for (const auto& call : s.calls_of("redraw_communications")) redraws.push_back(call.words);
    EXPECT_EQ(redraws, (std::vector<Words>{{1}, {-2}, {-2}}));
    EXPECT_EQ(s.calls_of("copy_rect")[0].words,
              (Words{0x1234, 0xA0, 127, 1, 9, 1, 0x1234, 0xA0, 119, 1}));
    EXPECT_EQ(s.calls_of("set_text_position")[0].words, (Words{127, 8}));
    EXPECT_EQ(s.calls_of("draw_character")[0].words, (Words{5}));
    std::vector<Words> prompts;
    for (const auto& p : s.prompts) prompts.push_back(p.words);
    EXPECT_EQ(prompts,
              (std::vector<Words>{{1, 15, 0}, {2, 15, 0}, {-2, 15, 0}, {2, 15, 1}, {-2, 15, 0}}));
    EXPECT_EQ(s.calls_of("identify_encounter").size(), 1u);
    EXPECT_EQ(s.word(kReturn), 15);
    EXPECT_EQ(s.word(kStation), 0xFFFF);

    // "A" leaves for the dispatch to decide; a cancelled "V" stays.
    s.calls.clear();
    s.set_word(kStation, 15);
    s.answer_ax("choose_station", {-1});
    s.answer_ax("assign_station", {0});
    s.keys = {'V', 'A'};
    EXPECT_EQ(run("communications_station"), RoutineResult::ok());
    EXPECT_EQ(s.calls_of("assign_station").size(), 1u);
    // The loop ends after A without changing the current station itself, as the fake assignment
    // did not change it either.
    EXPECT_EQ(s.word(kStation), 15);
}

TEST_F(StationLoops, ErrorsOfCalledRoutinesEndTheLoop) {
    s.set_word(kStation, 10);
    s.set_word(849, 1);
    s.answer("run_tasks", {RoutineResult::err("4A4A: tasks")});
    EXPECT_EQ(run("pilot").text, "4A4A: tasks");
    // Nothing may be called after the failing routine, so it must be the last entry in the log.
    EXPECT_EQ(s.names().back(), "run_tasks");
}

}  // namespace
