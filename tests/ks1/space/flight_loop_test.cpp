#include "ks1/space/flight_loop.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/io/host_notes.h"
#include "ks1/save/file.h"
#include "ks1/space/encounters.h"
#include "ks1/space/launch.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_save.h"
#include "ks1/space/station_dispatcher.h"
#include "tests/kit/saves.h"
#include "tests/kit/screen.h"
#include "tests/kit/space.h"
#include "tests/ks1/space/jump_kit.h"
#include "tests/ks1/space/space_view_kit.h"

namespace {

using ks1::state::party_byte;
using ks1::state::set_party_byte;
using ks1::state::space_peek_word;
using ks1::state::space_poke_word;
using Step = kit::SpaceKeysHost::Step;

constexpr std::uint16_t kUp = 0x148, kDown = 0x150, kLeft = 0x14B, kRight = 0x14D, kPad5 = 0x14C;
constexpr std::uint16_t kEscKey = 27;

struct Flight {
    std::unique_ptr<kit::SpaceFixture> fx;
    kit::SpaceKeysHost* host = nullptr;
    ks1::SpaceGame& game() { return fx->game; }
    std::int16_t word(std::uint16_t at) {
        return static_cast<std::int16_t>(space_peek_word(game(), at));
    }
    void set(std::uint16_t at, std::int32_t v) {
        space_poke_word(game(), at, static_cast<std::uint16_t>(v));
    }
    std::int16_t fly(std::vector<Step> script) {
        host->script.assign(script.begin(), script.end());
        ks1::state::LoopPoint record = ks1::SpaceGame::fresh_loop_point();
        return ks1::state::flight_loop(game(), record);
    }
    // Resumes at a decision point with the ship as it is: a fresh start would stop the engine.
    std::int16_t resume(std::vector<Step> script) {
        host->script.assign(script.begin(), script.end());
        ks1::state::LoopPoint record{};
        const auto put = [&](std::size_t at, std::int16_t v) {
            record[at] = static_cast<std::uint8_t>(v);
            record[at + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
        };
        put(20, word(0x37D6));
        put(22, word(0x387C));
        put(24, 4951);
        put(26, word(0x0353));
        return ks1::state::flight_loop(game(), record);
    }
};

// A stage in free flight at (100, 100), heading 1, at rest, with 50 tons of fuel.
Flight free_flight(bool agent = false) {
    auto plan = kit::default_game_folder();
    kit::SpaceImage image = kit::default_space_image();
    kit::with_key_table(image);
    image.far_string(0x0481 + 4 * 2, 0x3340, "kestrel");
    image.far_string(0x0481 + 4 * 3, 0x3350, "vantor");
    plan.space_data_segment = image.dgroup();
    auto host = std::make_unique<kit::SpaceKeysHost>();
    host->agent = agent;
    Flight f;
    f.host = host.get();
    f.fx = kit::space_fixture(plan, std::move(host));
    f.host->game = &f.game();
    ks1::state::init_space_screen(f.game());
    f.set(0x37D6, 100);
    f.set(0x387C, 100);
    f.set(0x0353, 1);
    f.set(0x034B, -1);
    f.set(0x01C3, -1);
    set_party_byte(f.game(), 252, 50);
    for (std::uint16_t i = 0; i < 15; ++i) f.set(static_cast<std::uint16_t>(0x34BA + 2 * i), -1);
    return f;
}

const std::vector<Step> kQuit = {{'q', 0}, {'y', 0}};

std::vector<Step> then_quit(std::vector<Step> steps) {
    steps.insert(steps.end(), kQuit.begin(), kQuit.end());
    return steps;
}

TEST(FlightLoop, ThrustTwoFromRestGrowsTheVelocityByTwoUpToSixteen) {
    Flight f = free_flight();
    f.set(0x0351, 2);
    f.set(0x0343, 1);
    EXPECT_EQ(f.resume({{'q', 400}, {'y', 0}}), -1);
    std::vector<std::int16_t> vx;
    for (const auto& s : f.host->shown)
        if (vx.empty() || vx.back() != s.vx) vx.push_back(s.vx);
    EXPECT_EQ(vx, (std::vector<std::int16_t>{2, 4, 6, 8, 10, 12, 14, 16}));
    // The ship moves only once the velocity is above 2.
    for (const auto& s : f.host->shown) {
        if (s.vx == 2) {
            EXPECT_EQ(s.first, 100);
        } else if (s.vx == 4) {
            EXPECT_EQ(s.first, 101);
        }
    }
}

TEST(FlightLoop, CommandsChangeTheShipAsTheirTableSays) {
    struct Case {
        const char* name;
        std::uint16_t key;
        std::int16_t heading, thrust, vx;
        std::uint8_t fuel, turn_limit;
        std::uint16_t cell;
        std::int16_t expected;
    };
    const Case cases[] = {
        {"left from 8 gives 1", kLeft, 8, 0, 0, 50, 0, 0x0353, 1},
        {"right from 1 gives 8", kRight, 1, 0, 0, 50, 0, 0x0353, 8},
        {"no turn above 99", kLeft, 3, 0, 0, 50, 100, 0x0353, 3},
        {"up at 2 stays 2", kUp, 1, 2, 0, 50, 0, 0x0351, 2},
        {"down at -2 stays -2", kDown, 1, -2, 0, 50, 0, 0x0351, -2},
        {"up without fuel", kUp, 1, 0, 0, 0, 0, 0x0351, 0},
        {"up from 0", kUp, 1, 0, 0, 50, 0, 0x0351, 1},
        {"stop clears the velocity", kPad5, 1, 0, 12, 50, 0, 0x034D, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flight f = free_flight();
        f.set(0x0353, c.heading);
        f.set(0x0351, c.thrust);
        f.set(0x0343, c.thrust != 0 ? 1 : 0);
        f.set(0x034D, c.vx);
        set_party_byte(f.game(), 252, c.fuel);
        set_party_byte(f.game(), 195, c.turn_limit);
        std::int16_t seen = 0;
        f.host->on_present = [&] {
            if (f.host->script.size() == kQuit.size()) seen = f.word(c.cell);
        };
        EXPECT_EQ(f.resume(then_quit({{c.key, 1}})), -1);
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(FlightLoop, TheStationsMeetAGroupThreeCellsAwayButNotFour) {
    struct Case {
        std::int16_t dx, dy;
        std::int16_t group_at_stations;  // the current group while the stations run
    };
    for (const Case& c : {Case{3, 0, 1}, Case{0, -3, 1}, Case{-3, 3, 1}, Case{4, 0, -1},
                          Case{0, 4, -1}, Case{-4, -3, -1}}) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        Flight f = free_flight();
        f.set(ks1::state::kGroupCount, 1);
        const std::uint16_t rec = ks1::state::group_record(0);
        f.set(rec, 100 + c.dx);
        f.set(static_cast<std::uint16_t>(rec + 2), 100 + c.dy);
        f.set(static_cast<std::uint16_t>(rec + 4), -1);  // the group does not move
        std::vector<std::int16_t> seen;
        ks1::state::StationTableScope scope(
            [&](ks1::host::SpaceServices&, std::string_view, ks1::host::Args, std::uint32_t) {
                seen.push_back(f.word(ks1::state::kCurrentGroup));
                return ks1::host::RoutineResult::ok();
            });
        EXPECT_EQ(f.resume(then_quit({{'s', 1}})), -1);
        EXPECT_EQ(seen, (std::vector<std::int16_t>{c.group_at_stations}));
        EXPECT_LT(f.word(ks1::state::kCurrentGroup), 0);  // free flight again afterwards
    }
}

TEST(FlightLoop, EscapeDoesNotEndTheFlight) {
    Flight f = free_flight();
    EXPECT_EQ(f.fly(then_quit({{kEscKey, 1}, {kEscKey, 1}})), -1);
    EXPECT_TRUE(f.host->script.empty());
}

TEST(FlightLoop, TheEdgeStopsTheShipAtFive) {
    Flight f = free_flight();
    f.set(0x37D6, 5);
    f.set(0x034D, -3);
    f.resume(kQuit);
    EXPECT_EQ(f.word(0x37D6), 5);
    EXPECT_EQ(f.word(0x034D), 0);
}

TEST(FlightLoop, RefuellingNeedsBothFittingBitsAndStopsAt124) {
    for (const auto& [bits, fuel] : std::vector<std::pair<std::uint8_t, std::uint8_t>>{
             {0x18, 124}, {0x08, 123}, {0x10, 123}}) {
        SCOPED_TRACE(bits);
        Flight f = free_flight();
        f.set(0x034B, 0);
        f.set(0x37DC, 4);  // object 0 is a landing object with a dock
        f.set(0x3578, 3);
        f.set(0x01B6, 9);  // the encounter step makes it 10
        set_party_byte(f.game(), 252, 123);
        set_party_byte(f.game(), 193, bits);
        EXPECT_EQ(f.resume({{'l', 25}}), 0);
        EXPECT_EQ(party_byte(f.game(), 252), fuel);
    }
}

TEST(FlightLoop, AHazardousCellRaisesTheCounterThenKills) {
    Flight f = free_flight();
    f.set(0x3700, 26);  // the cell read in free flight
    set_party_byte(f.game(), 198, 99);
    std::vector<std::uint8_t> counters;
    f.host->on_present = [&] { counters.push_back(party_byte(f.game(), 198)); };
    // The resumed first pass raises the counter; the death screen of the second takes the key.
    EXPECT_EQ(f.resume({{' ', 11}}), -1);
    EXPECT_TRUE(f.game().party_dead);
    EXPECT_EQ(counters.at(0), 100);
    EXPECT_EQ(party_byte(f.game(), 7), 1);
}

TEST(FlightLoop, AConfirmedJumpTellsTheArrival) {
    const kit::TextLogOn log;
    Flight f = free_flight();
    space_jump_test::write_jump_tables(f.game());
    f.game().ui_mode = true;
    std::string shown;
    f.host->on_present = [&] {
        std::string t = space_view_test::text_in_rows(f.game(), 0, 60, 140) +
                        space_view_test::text_in_rows(f.game(), 1, 60, 140);
        std::replace(t.begin(), t.end(), '/', ' ');
        if (t.find("arrived") != std::string::npos) shown = t;
    };
    // J, the first destination, Yes, then a key for the message.
    // Keys pressed during the animation are dropped: the message's key comes after its frames.
    EXPECT_EQ(f.fly(then_quit({{'j', 1}, {13, 0}, {'y', 0}, {' ', 101}})), -1);
    // The button column's label shares the message's rows.
    EXPECT_NE(shown.find("You have arrived in the"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Sys1 system. Seven days have passed. Fuel: 60 tons."), std::string::npos)
        << shown;
    EXPECT_EQ(party_byte(f.game(), 6), 1);
    EXPECT_FALSE(f.game().jump_target);
}

TEST(FlightLoop, AFailedJumpIsReportedAndLeavesThePartyWhereItWas) {
    // The default image reaches no system from any other: the jump's menu cannot be built.
    Flight f = free_flight();
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.fly(then_quit({{'j', 1}, {'j', 1}})), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "jump: jump: empty reachable menu outside oracle contract\n"
              "jump: jump: empty reachable menu outside oracle contract\n");
    EXPECT_EQ(party_byte(f.game(), 6), kit::default_game_folder().party_block.at(6));
}

TEST(FlightLoop, AnAgentGetsAnInFlightSaveThatResumesAtTheSamePass) {
    Flight f = free_flight(true);
    f.host->decisions = true;
    f.host->transport = engine::play::TransportState{};
    f.game().launch_anchor = ks1::save::encode(kit::full_save());
    // The host stops wanting decisions once it holds a save.
    f.host->on_notify = [&](engine::AnyRef) {
        if (!f.host->saves.empty()) f.host->decisions = false;
    };
    EXPECT_EQ(f.fly(kQuit), -1);
    ASSERT_FALSE(f.host->saves.empty());
    for (const auto& [tag, bytes] : f.host->saves) EXPECT_EQ(tag, "s.4FCB");
    auto decoded = ks1::save::decode(f.host->saves.front().second);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_TRUE(decoded->play && decoded->play->space);
    const ks1::state::SpaceSnapshot& snap = *decoded->play->space;
    EXPECT_EQ(snap.space_ds.size(), 0x10000u);
    EXPECT_EQ(snap.flight_point.command, 4951);
    EXPECT_EQ(snap.flight_point.old_direction, 1);
    EXPECT_FALSE(snap.flight_point.stop);
    EXPECT_EQ(snap.flight_point.old_x, 100);

    // Restored into a fresh stage, the clock reads the saved value and the loop resumes at the
    // decision: the flight decision comes before any frame.
    Flight g = free_flight(true);
    ASSERT_TRUE(ks1::state::restore_space_state(snap, g.game()));
    EXPECT_EQ(g.game().clock->now(), snap.clock_now);
    {
        // The drawing style comes back byte for byte: modes, colour and mode.
        ks1::state::SpaceSnapshot styled = snap;
        styled.view_word = 0x0605;
        styled.view_long = {1, 2, 3, 4};
        Flight h = free_flight(true);
        ASSERT_TRUE(ks1::state::restore_space_state(styled, h.game()));
        const engine::ly::DrawStyle& style = h.game().assets.style;
        EXPECT_EQ(style.modes, (std::array<std::uint8_t, 4>{5, 6, 1, 2}));
        EXPECT_EQ(style.colour, 3);
        EXPECT_EQ(style.mode, 4);
    }
    EXPECT_EQ(g.game().image, snap.space_ds);
    EXPECT_TRUE(g.game().ui_mode);
    ks1::state::LoopPoint point = g.game().loop_point;
    EXPECT_NE(point[28], 2);
    g.game().ui_mode = false;
    g.host->decisions = true;
    // The scene's notice turns decisions off; the loop's question whether a time answer runs
    // is no notice of the game's.
    g.host->on_notify = [&](engine::AnyRef note) {
        if (!note.get<engine::TimeGrantQuery>()) g.host->decisions = false;
    };
    bool frame_before_decision = false;
    g.host->on_present = [&] {
        if (g.host->presented.empty()) frame_before_decision = true;
    };
    g.host->script.assign(kQuit.begin(), kQuit.end());
    EXPECT_EQ(ks1::state::flight_loop(g.game(), point), -1);
    EXPECT_EQ(point[28], 2);
    ASSERT_FALSE(g.host->presented.empty());
    EXPECT_EQ(g.host->presented.front().context.routine, "4FCB");
    EXPECT_FALSE(frame_before_decision);
}

TEST(FlightLoop, AHumanHostGetsNoInFlightSave) {
    Flight f = free_flight();
    f.host->decisions = true;
    f.host->observes = true;
    f.host->transport = engine::play::TransportState{};
    f.game().launch_anchor = ks1::save::encode(kit::full_save());
    f.fly(kQuit);
    for (const auto& [tag, bytes] : f.host->saves) EXPECT_NE(tag, "s.4FCB");
}

// The texts of the banner rows (a banner at row 89, a notice's second line at 103) of the
// shown page at every presented frame.
struct BannerWatch {
    std::vector<std::string> texts;
    explicit BannerWatch(Flight& f) {
        f.host->on_present = [this, &f] {
            std::string t = space_view_test::text_in_rows(f.game(), 0, 86, 110) + " | " +
                            space_view_test::text_in_rows(f.game(), 1, 86, 110);
            if (texts.empty() || texts.back() != t) texts.push_back(std::move(t));
        };
    }
    bool saw(const std::string& part) const {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return t.find(part) != std::string::npos; });
    }
    std::string all() const {
        std::string out;
        for (const std::string& t : texts) out += t + "\n";
        return out;
    }
};

TEST(FlightLoop, TheFirstPassPausesForAHumanNotForAnAgent) {
    for (const bool agent : {false, true}) {
        SCOPED_TRACE(agent ? "an agent" : "a human");
        const kit::TextLogOn log;
        Flight f = free_flight(agent);
        f.game().ui_mode = true;
        const BannerWatch watch(f);
        // The pause takes the space bar before the quit.
        EXPECT_EQ(f.fly(agent ? kQuit : then_quit({{' ', 1}})), -1);
        EXPECT_TRUE(f.host->script.empty());
        EXPECT_EQ(watch.saw("PAUSED - press P to fly"), !agent) << watch.all();
    }
}

TEST(FlightLoop, PPausesAndTheSaveKeysAreRefusedInFlight) {
    struct Case {
        const char* what;
        std::uint16_t key;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"P", 'p', {"PAUSED"}},
        {"F6", 0x140, {"NO SAVE OR LOAD IN FLIGHT", "LAND FIRST"}},
        {"F9", 0x143, {"NO SAVE OR LOAD IN FLIGHT", "LAND FIRST"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kit::TextLogOn log;
        Flight f = free_flight();
        f.game().ui_mode = true;
        const BannerWatch watch(f);
        // The first pass's pause, the key, a key for its banner, then a quit.
        EXPECT_EQ(f.fly(then_quit({{' ', 1}, {c.key, 1}, {' ', 2}})), -1);
        EXPECT_TRUE(f.host->script.empty());
        for (const std::string& part : c.shown) EXPECT_TRUE(watch.saw(part)) << watch.all();
        EXPECT_EQ(party_byte(f.game(), 252), 50);  // no save ran: the flight goes on
    }
}

TEST(FlightLoop, CommunicationsNeedSomeoneAtTheStation) {
    const kit::TextLogOn log;
    Flight f = free_flight();
    f.game().ui_mode = true;
    set_party_byte(f.game(), 165, 0);
    const BannerWatch watch(f);
    EXPECT_EQ(f.fly(then_quit({{' ', 1}, {'c', 1}, {' ', 2}})), -1);
    EXPECT_TRUE(watch.saw("NO ONE AT THE COMMS STATION")) << watch.all();
    EXPECT_TRUE(watch.saw("SEAT ONE: STATIONS, ASSIGN")) << watch.all();
}

// The kit's host ends a run whose stage still waits for a key after the script: the flight
// went on. A landing ends the loop within some 40 polls of its key, so 400 polls without an end
// show that none came (the host's default of 20,000 flies for minutes under the sanitizers).
bool flies_on(Flight& f, std::vector<Step> script) {
    f.host->poll_limit = 400;
    try {
        f.resume(std::move(script));
    } catch (const std::runtime_error&) {
        return true;
    }
    return false;
}

TEST(FlightLoop, TakeOffLeavesTheObjectAndLandingNeedsADock) {
    Flight f = free_flight();
    f.set(0x034B, 2);
    f.set(0x3578 + 4, 3);  // object 2 has a dock
    f.set(0x34B8, 91);     // heading 2's ship
    std::vector<std::int16_t> after_take_off;
    f.host->on_present = [&] {
        if (after_take_off.empty() && f.word(0x034B) == -1)
            after_take_off = {f.word(0x0351), f.word(0x01C9), f.word(0x0343)};
    };
    EXPECT_TRUE(flies_on(f, {{'t', 1}}));
    // Thrust 2, the object kept (negated) as the one taken off from, the engine on.
    EXPECT_EQ(after_take_off, (std::vector<std::int16_t>{2, -2, 1}));

    // Without a dock L does nothing and the flight goes on; with one the loop ends there.
    Flight g = free_flight();
    g.set(0x034B, 1);
    EXPECT_TRUE(flies_on(g, {{'l', 1}}));
    Flight h = free_flight();
    h.set(0x034B, 1);
    h.set(0x3578 + 2, 5);
    EXPECT_EQ(h.resume({{'l', 1}}), 1);
}

// Whether the move of a resumed pass ran its physics wait to its end: a finished wait clears
// the wait mark (0xFFFF) that the move set, where a skipped wait leaves it. The keys come late
// enough not to break the wait (each tick of it presents a frame).
bool waited_after_the_move(std::int16_t first, std::int16_t vx) {
    Flight f = free_flight();
    f.set(0x37D6, first);
    f.set(0x034D, vx);
    f.set(0x34B8, 90);  // heading 1's ship, as it is drawn
    bool cleared = false;
    f.host->on_present = [&] {
        if (f.host->script.size() == 2)  // before the quit's keys
            cleared = cleared || ks1::state::space_peek_dword(f.game(), 0x0188) == 0xFFFF;
    };
    EXPECT_EQ(f.resume({{'q', 40}, {'y', 0}}), -1);
    return cleared;
}

TEST(FlightLoop, TheMoveWaitsAndTheEdgeStopKeepsTheWait) {
    EXPECT_FALSE(waited_after_the_move(100, 0));  // at rest: no move, no wait
    EXPECT_TRUE(waited_after_the_move(100, -3));
    EXPECT_TRUE(waited_after_the_move(100, 16));
    // At the edge the ship stops, but the wait takes the speed it had before.
    EXPECT_TRUE(waited_after_the_move(5, -3));
}

TEST(FlightLoop, ARestoreRefusesAShortPlaneVector) {
    Flight f = free_flight();
    ks1::state::SpaceSnapshot snap = ks1::state::space_snapshot(f.game(), f.game().loop_point);
    snap.planes.pop_back();
    const ks1::Bytes before = f.game().image;
    snap.space_ds[0] ^= 1;
    const auto r = ks1::state::restore_space_state(snap, f.game());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "play: invalid space image size");
    EXPECT_EQ(f.game().image, before);
}

}  // namespace
