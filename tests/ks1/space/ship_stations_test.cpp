/*
 * Checks how dispatch_ship_stations deals with the way the stations ended, and how
 * StationCallRecord::station_menu lays out a menu and gets its answer. A StationTableScope puts a
 * lambda in the place of the station routines, so a test chooses the result and sees the name,
 * words and stack passed in. A normal end, an unhandled call and the dead party change nothing;
 * another error either shows a banner and lets the flight go on, or ends the game with code 3,
 * depending on the UI mode, the observer and the agent. The menu tests share one record's scratch
 * memory between the caller and the routine, and one of them runs the real chooser with a scripted
 * pointer.
 */
#include "ks1/space/ship_stations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/panic.h"
#include "ks1/space/select_rect.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/station_host.h"
#include "tests/kit/screen.h"
#include "tests/kit/space.h"
#include "tests/ks1/space/scripted_pointer.h"
#include "tests/ks1/space/space_view_kit.h"

namespace {

using namespace ks1;
using engine::input::Key;
using host::RoutineResult;

// Keeps the text passed to finished, so a test can see that the observer heard of the end before
// the game stopped.
class Told final : public SpaceObserver {
public:
    std::vector<std::string> finished_with;
    std::optional<std::uint32_t> clock_reading(SpaceGame&) override { return std::nullopt; }
    void event(SpaceGame&, std::uint8_t) override {}
    std::optional<std::uint32_t> seed(SpaceGame&) override { return std::nullopt; }
    void finished(SpaceGame&, std::string_view how) override { finished_with.emplace_back(how); }
};

// One logged call. Name and words are copied, since the arguments are views that need not outlive
// the call.
struct Call {
    std::string name;
    std::vector<std::int32_t> words;
    std::uint32_t stack = 0;
    std::size_t scratch = 0;
};

class ShipStations : public ::testing::Test {
protected:
    void SetUp() override {
        f = kit::space_fixture();
        // Two different values, neither of them 0xFFFF, so a test can tell whether a station word
        // was kept or cleared.
        state::space_poke_word(f->game, state::kActiveStation, 12);
        state::space_poke_word(f->game, state::kLastStation, 11);
    }

    // The station table answering `answer` to every name, logging the calls.
    state::StationTable answering(RoutineResult answer) {
        return [this, answer](host::SpaceServices& s, std::string_view name, host::Args words,
                              std::uint32_t stack) {
            // The cast holds only when the services object is a StationHost. The scratch size is
            // noted during the call, while the routine has the memory.
            calls.push_back({std::string(name),
                             {words.begin(), words.end()},
                             stack,
                             static_cast<StationHost&>(s).scratch.size()});
            return answer;
        };
    }

    std::string run_capturing_stderr() {
        ::testing::internal::CaptureStderr();
        state::dispatch_ship_stations(f->game);
        return ::testing::internal::GetCapturedStderr();
    }

    std::unique_ptr<kit::SpaceFixture> f;
    std::vector<Call> calls;
};

TEST_F(ShipStations, ANormalEndAndTheDeadPartyAreQuiet) {
    // The dead party is recognised by its exact text: the next test adds one "!" and gets a fault.
    for (const RoutineResult& answer :
         {RoutineResult::ok(), RoutineResult::not_handled(), RoutineResult::err("S: party dead")}) {
        calls.clear();
        state::StationTableScope scope(answering(answer));
        f->game.ui_mode = true;
        EXPECT_EQ(run_capturing_stderr(), "");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].name, "dispatch_ship_stations");
        EXPECT_TRUE(calls[0].words.empty());
        EXPECT_EQ(calls[0].stack, 0xFEFEu);
        // The stations get a full 64 KB segment, with the stack top at 0xFEFE inside it.
        EXPECT_EQ(calls[0].scratch, 0x10000u);
        EXPECT_EQ(state::space_peek_word(f->game, state::kActiveStation), 12);
        EXPECT_EQ(state::space_peek_word(f->game, state::kLastStation), 11);
    }
}

TEST_F(ShipStations, AWindowedFaultIsReportedAndTheFlightGoesOn) {
    // The banner is checked through the logged text, so logging has to be on before anything is
    // drawn.
    const kit::TextLogOn log;
    SpaceGame& g = f->game;
    // The keys come while the stations run, after the pending input was drained.
    state::StationTableScope scope(
        [&](host::SpaceServices&, std::string_view, host::Args, std::uint32_t) {
            f->host->events.push_back(Key{' '});
            return RoutineResult::err("S: party dead!");
        });
    g.ui_mode = true;
    g.pending_key = 5;
    // The report puts its own "S: " in front of the error text, which here starts with the same
    // letters.
    EXPECT_EQ(run_capturing_stderr(), "S: S: party dead!\n");
    // The dword covers kActiveStation and the word after it, so both now hold 0xFFFF.
    EXPECT_EQ(state::space_peek_dword(g, state::kActiveStation), 0xFFFFFFFFu);
    EXPECT_FALSE(g.pending_key);
    EXPECT_EQ(g.pending_key_value, 5u);
    // The banner is up and the key that ended its wait is taken.
    EXPECT_TRUE(f->host->events.empty());
    EXPECT_EQ(state::space_peek_byte(g, state::kSpaceKeyByte), 0);
    const std::string shown = space_view_test::text_in_rows(g, 0, 0, 199) + "|" +
                              space_view_test::text_in_rows(g, 1, 0, 199);
    EXPECT_NE(shown.find("STATION FAULT - press a key"), std::string::npos) << shown;
}

TEST_F(ShipStations, AFaultEndsTheGameElsewhereWithTheObserverToldFirst) {
    struct Case {
        const char* name;
        bool ui_mode, observer, agent;
    };
    // The banner needs UI mode with neither observer nor agent. Each case breaks just one of these
    // conditions, and that is enough to end the game.
    const Case cases[] = {
        {"observer", true, true, false},
        {"agent", true, false, true},
        {"no UI mode", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        state::StationTableScope scope(answering(RoutineResult::err("9FDB: boom")));
        SpaceGame& g = f->game;
        g.ui_mode = c.ui_mode;
        f->host->agent = c.agent;
        auto told = std::make_shared<Told>();
        if (c.observer) g.observer = told;
        // While this scope lives, a fatal end is thrown as FatalExit instead of ending the
        // process, so the loop can go on to the next case.
        engine::FatalScope fatal;
        try {
            state::dispatch_ship_stations(g);
            ADD_FAILURE() << "the game went on";
        } catch (const engine::FatalExit& e) {
            EXPECT_EQ(e.code(), 3);
            EXPECT_EQ(e.text(), "S: 9FDB: boom");
        }
        if (c.observer) {
            // The observer gets "error: " and the routine's text, without the "S: " that the exit
            // text carries.
            EXPECT_EQ(told->finished_with, std::vector<std::string>{"error: 9FDB: boom"});
        }
        // Unlike the banner path, this one leaves the active station as it was.
        EXPECT_EQ(state::space_peek_word(g, state::kActiveStation), 12);
    }
}

TEST_F(ShipStations, AFatalFaultEndsTheProcessWithCodeThree) {
    // In this style the child process starts the test binary afresh and runs the test up to the
    // exit, instead of only forking.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    f->game.ui_mode = true;
    f->game.observer = std::make_shared<Told>();
    // With no FatalScope the exit is real, so it has to happen in a child process. The pattern is
    // matched against what the child wrote to stderr.
    EXPECT_EXIT(
        {
            state::StationTableScope scope(answering(RoutineResult::err("9FDB: boom")));
            state::dispatch_ship_stations(f->game);
        },
        ::testing::ExitedWithCode(3), "S: 9FDB: boom");
}

class ShipStationMenu : public ShipStations {
protected:
    // The -1 shows how a negative field is stored: as the 16-bit word 0xFFFF.
    std::vector<MenuEntry> entries = {{10, 20, 30, 40}, {-1, 2, 3, 4}, {5, 6, 7, 8}};
};

TEST_F(ShipStationMenu, TheRoutinePlacesTheEntriesAndHotKeysBelowTheStack) {
    // The entries go 0x400 below the record's stack top, 0xFEFE - 0x400 = 0xFAFE. Three entries of
    // four words take 24 bytes, so the hot keys follow at 0xFAFE + 0x18 = 0xFB16. The routine's
    // own stack starts another 0x400 lower, at 0xF6FE, clear of both.
    StationCallRecord record(engine::Bytes(0x10000, 0), 0xFEFE);
    std::vector<std::uint32_t> placed;
    state::StationTableScope scope(
        [&](host::SpaceServices& s, std::string_view name, host::Args words, std::uint32_t stack) {
            calls.push_back({std::string(name), {words.begin(), words.end()}, stack, 0});
            // Twelve words of entries and two more for the hot keys: '1' and '2' read as the
            // little-endian word 0x3231, and the next word starts with their closing zero.
            for (std::uint16_t i = 0; i < 14; ++i)
                placed.push_back(s.read_far(static_cast<std::uint16_t>(0xFAFE + 2 * i), 0x9000, 2));
            return RoutineResult::ok(1, 0x55);
        });
    const std::uint8_t keys[] = {'1', '2'};
    // The limit 5 is above the three entries, so 3 are offered. Only the first value of the
    // routine's result comes back; the 0x55 is dropped.
    EXPECT_EQ(record.station_menu(f->game, entries, 3, 5, -2, engine::ByteView(keys), true),
              RoutineResult::ok(1));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "station_menu");
    EXPECT_EQ(calls[0].words,
              (std::vector<std::int32_t>{0xFAFE, 0x9000, 3, -2, 6, 8, 0xFB16, 0x9000, 0}));
    EXPECT_EQ(calls[0].stack, 0xF6FEu);
    EXPECT_EQ(placed,
              (std::vector<std::uint32_t>{10, 20, 30, 40, 0xFFFF, 2, 3, 4, 5, 6, 7, 8, 0x3231, 0}));
    // The record has its memory back after the call, with what was written for the routine still
    // in it.
    ASSERT_EQ(record.scratch.size(), 0x10000u);
    EXPECT_EQ(record.scratch[0xFB16], '1');
}

TEST_F(ShipStationMenu, TheLimitBoundsTheEntriesOffered) {
    StationCallRecord record(engine::Bytes(0x10000, 0), 0xFEFE);
    state::StationTableScope scope(answering(RoutineResult::ok(0)));
    struct Case {
        std::size_t count;
        std::int16_t limit;
        std::int32_t offered;
    };
    // The number offered is the smaller of count and limit, and a negative limit counts as 0:
    // count 3 with limit 2 offers 2, count 2 with limit 3 also 2.
    for (const Case& c :
         {Case{3, 0, 0}, Case{3, -4, 0}, Case{3, 5, 3}, Case{3, 2, 2}, Case{2, 3, 2}}) {
        calls.clear();
        record.station_menu(f->game, entries, c.count, c.limit, 0, std::nullopt, true);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].words[2], c.offered) << c.count << " " << c.limit;
        // Without hot keys both halves of their far address are 0.
        EXPECT_EQ(calls[0].words[6], 0);
        EXPECT_EQ(calls[0].words[7], 0);
    }
    // Empty hot keys still get their zero byte and a far address.
    calls.clear();
    // With no entries offered the table takes no bytes, so the closing zero of the hot keys lands
    // at 0xFAFE itself.
    record.station_menu(f->game, entries, 3, 0, 0, engine::ByteView(), true);
    EXPECT_EQ(calls[0].words[6], 0xFAFE);
    EXPECT_EQ(calls[0].words[7], 0x9000);
}

TEST_F(ShipStationMenu, MissingAndFailingRoutines) {
    StationCallRecord record(engine::Bytes(0x10000, 0), 0xFEFE);
    {
        // An unhandled call is an error here, while dispatch_ship_stations takes it as a quiet
        // end.
        state::StationTableScope scope(answering(RoutineResult::not_handled()));
        EXPECT_EQ(record.station_menu(f->game, entries, 3, 3, 0, std::nullopt, true),
                  RoutineResult::err("S host: station_menu missing"));
    }
    state::StationTableScope scope(answering(RoutineResult::err("1C1C: invalid rectangle count")));
    EXPECT_EQ(record.station_menu(f->game, entries, 3, 3, 0, std::nullopt, true),
              RoutineResult::err("1C1C: invalid rectangle count"));
    // The scratch memory comes back after a failure too, so the record can be used for further
    // calls.
    EXPECT_EQ(record.scratch.size(), 0x10000u);
}

TEST_F(ShipStationMenu, WithoutTheRoutineTheChooserRunsOverTheOfferedEntries) {
    StationCallRecord record(engine::Bytes(0x10000, 0), 0xFEFE);
    auto pointer = std::make_unique<space_view_test::ScriptedPointer>();
    // Two entries offered: down twice wraps back to the first, then Enter.
    std::uint32_t tick = 0;
    // The choice starts at 1 of two entries: down wraps to 0, down again reaches 1, and Enter
    // answers 1.
    for (const std::uint8_t k : {0x50, 0x50, 0x1C})
        pointer->at[++tick] = [k](SpaceGame& g) {
            state::space_poke_byte(g, state::kSpaceKeyByte, k);
        };
    f->game.pointer = std::move(pointer);
    // The table would answer 9, so the answer 1 and the empty log show that the last argument,
    // false, sends the menu past the table to the chooser.
    state::StationTableScope scope(answering(RoutineResult::ok(9)));
    EXPECT_EQ(record.station_menu(f->game, entries, 3, 2, 1, std::nullopt, false),
              RoutineResult::ok(1));
    EXPECT_TRUE(calls.empty());
    // Entries take nine bytes each, so 2 * 9 = 18 is the first byte after the second box.
    EXPECT_EQ(state::space_peek_byte(f->game, state::kBoxTable + 18), 0);  // two boxes written

    // Limit 0: nothing offered; Enter answers 0 and Esc 0xFFFF.
    auto second = std::make_unique<space_view_test::ScriptedPointer>();
    // A new pointer counts its ticks from 0 again, so Esc comes at its first tick.
    second->at[1] = [](SpaceGame& g) { state::space_poke_byte(g, state::kSpaceKeyByte, 0x01); };
    f->game.pointer = std::move(second);
    EXPECT_EQ(record.station_menu(f->game, entries, 3, 0, 1, std::nullopt, false),
              RoutineResult::ok(0xFFFF));
}

}  // namespace
