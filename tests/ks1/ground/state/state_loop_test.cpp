#include "ks1/ground/state/state_loop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ranges>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/core/panic.h"
#include "engine/io/clock.h"
#include "ks1/ground/anchors.h"
#include "ks1/ground/saving/slots.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/memory_access.h"
#include "ks1/save/file.h"
#include "ks1/stage_state/round.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/ground_boot.h"
#include "tests/kit/prompt_game.h"
#include "tests/kit/tempdir.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using namespace ks1;
using engine::input::Key;
using engine::input::KeyUp;

constexpr std::uint8_t kScanA = 0x1E;

// Walk routines that log each call as "<tick> <name> <args>"; an answer gives a routine its
// result and its effects.
struct LoggedRoutines {
    walk::RoutineTable table;
    std::vector<std::string> log;
    std::map<std::string, std::function<std::uint32_t(GroundGame&)>, std::less<>> answers;

    LoggedRoutines() {
        for (const char* name :
             {"check_party_alive", "self_destruct_tick", "alarm_tick", "atmosphere_hostile",
              "air_tick", "atmosphere_tick", "npc_tick", "move_party", "resolve_event"}) {
            table.by_name[name] = [this, name](walk::WalkCall& call,
                                               std::span<const std::uint16_t> args) {
                std::string line = fmt::format("{} {}", call.game.clock->now(), name);
                for (std::uint16_t a : args) line += fmt::format(" {}", a);
                log.push_back(line);
                const auto it = answers.find(name);
                return it == answers.end() ? 0u : it->second(call.game);
            };
        }
    }
};

kit::DsImage quiet_ds() {
    kit::DsImage ds;
    ds.byte(0x00E9, 0xFF);  // no pending event
    return ds;
}

GroundGame loop_game(const kit::DsImage& ds, LoggedRoutines& routines, std::uint32_t now) {
    GroundGame game = ground_test::make_game(ds.image(), kit::PartyBlockBuilder().block(), now);
    game.routines = &routines.table;
    return game;
}

// A loop state as a capture at a loop top leaves it: set up, every deadline passed.
void prepare_resume(GroundGame& game, std::uint8_t phase) {
    game.loop.initialized = true;
    game.resume_phase = phase;
}

void press_then_stop(GroundGame& game) {
    kit::FakeHost& host = ground_test::host_of(game);
    host.events.push_back(Key{'a'});
    host.stop = true;
}

TEST(GroundLoop, FreshStartRunsTheIdleJobsTickByTickUntilAKey) {
    LoggedRoutines routines;
    GroundGame game = loop_game(quiet_ds(), routines, 100);
    routines.answers["npc_tick"] = [](GroundGame& g) {
        press_then_stop(g);
        return 0u;
    };
    setenv("KS1_LOCKSTEP_TRACE", "", 1);  // an empty value still traces
    testing::internal::CaptureStderr();
    state::run_main_loop(game, false);
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("KS1_LOCKSTEP_TRACE");

    // The first pass takes the new-tick branch and does not poll; each later pass of the key wait
    // polls, which lets one tick pass, and runs the idle jobs. At 119 the self-destruct and NPC
    // deadlines (start + 18) have passed; the key then runs the key jobs.
    std::vector<std::string> want;
    for (std::uint32_t t = 100; t < 119; ++t) {
        want.push_back(fmt::format("{} check_party_alive", t));
        want.push_back(fmt::format("{} atmosphere_hostile", t));
    }
    for (const char* line : {"119 check_party_alive", "119 self_destruct_tick",
                             "119 atmosphere_hostile", "119 atmosphere_tick", "119 npc_tick 1",
                             "119 check_party_alive", "119 atmosphere_hostile"})
        want.emplace_back(line);
    EXPECT_EQ(routines.log, want);
    EXPECT_EQ(err,
              "main_loop_ready now=100 ticks=100\n"
              "npc job (idle) now=119 ticks=119 deadline=118\n");

    const LoopState& loop = game.loop;
    EXPECT_TRUE(loop.initialized);
    EXPECT_EQ(loop.sound_tick, 100u);
    EXPECT_EQ(loop.now, 119u);
    EXPECT_EQ(loop.alarm_deadline, 137u);
    EXPECT_EQ(loop.npc_deadline, 137u);
    EXPECT_EQ(loop.air_deadline, 208u);
    // The key dispatcher took the key.
    EXPECT_EQ(state::peek(game, kDataSegment, state::kKeyByte, 1), 0u);
    EXPECT_FALSE(game.in_key_wait);
    EXPECT_FALSE(game.game_ended);
}

TEST(GroundLoop, IdleAndKeyPathsPaceTheJobsDifferently) {
    struct Case {
        const char* name;
        std::uint8_t phase;
        bool key_waiting;
        std::vector<std::string> log;
        std::uint32_t air_deadline;
        std::uint16_t npc_moved;
    };
    const std::vector<Case> cases = {
        // Phase 4 polls first (one tick passes), then the idle jobs; the key they feed then runs
        // the key jobs, whose deadlines have not passed.
        {"idle",
         4,
         false,
         {"51 check_party_alive", "51 alarm_tick", "51 atmosphere_hostile", "51 air_tick",
          "51 atmosphere_tick", "51 npc_tick 1", "51 check_party_alive", "51 atmosphere_hostile"},
         51 + 108,
         0},
        // A key already waiting goes straight to the key jobs, which keep the NPC result.
        {"key",
         3,
         true,
         {"50 check_party_alive", "50 alarm_tick", "50 atmosphere_hostile", "50 air_tick",
          "50 atmosphere_tick", "50 npc_tick 0"},
         50 + 54,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggedRoutines routines;
        kit::DsImage ds = quiet_ds();
        ds.byte(0x00E7, 100);  // no self-destruct countdown
        ds.word(0x6D0C, 1);    // the alarm is on
        if (c.key_waiting) ds.byte(state::kKeyByte, kScanA);
        GroundGame game = loop_game(ds, routines, 50);
        prepare_resume(game, c.phase);
        routines.answers["atmosphere_hostile"] = [](GroundGame&) { return 1u; };
        routines.answers["npc_tick"] = [](GroundGame& g) {
            press_then_stop(g);
            return 1u;
        };
        if (c.key_waiting) ground_test::host_of(game).stop = true;
        ASSERT_TRUE(state::resume_main_loop(game));
        EXPECT_EQ(routines.log, c.log);
        EXPECT_EQ(game.loop.air_deadline, c.air_deadline);
        EXPECT_EQ(game.loop.npc_moved, c.npc_moved);
    }
}

// In the party-combat state a poll of the key wait that brings no key lets a held key go; a poll
// that brings one, and every poll without that state, leaves the host's key alone.
TEST(GroundLoop, TheKeyWaitReleasesAHeldKeyOnlyInPartyCombatWithoutAKey) {
    struct Case {
        const char* name;
        bool combat;
        bool key_waiting;  // the key is in the host's queue before the first poll
        long releases;
    };
    const Case cases[] = {
        {"party combat, no key", true, false, 1},
        {"party combat, a key", true, true, 0},
        {"classic combat, no key", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggedRoutines routines;
        GroundGame game = loop_game(quiet_ds(), routines, 10);
        if (c.combat) game.combat.emplace();
        prepare_resume(game, 4);
        kit::FakeHost& host = ground_test::host_of(game);
        if (c.key_waiting) {
            press_then_stop(game);
        } else {
            // The first poll finds nothing; the NPC job after it presses the key.
            routines.answers["npc_tick"] = [](GroundGame& g) {
                press_then_stop(g);
                return 0u;
            };
        }
        ASSERT_TRUE(state::resume_main_loop(game));
        EXPECT_EQ(std::ranges::count(host.calls, "release_key"), c.releases);
        EXPECT_EQ(state::peek(game, kDataSegment, state::kKeyByte, 1), 0u);
    }
}

TEST(GroundLoop, PadClicksBecomeMovementKeys) {
    struct Case {
        std::uint16_t x, y;
        std::uint8_t mode_before;
        std::uint8_t key;
        std::uint8_t mode_after;
    };
    const Case cases[] = {
        {198, 141, 0, 71, 1},  // the top-left pad cell
        {265, 171, 0, 86, 1},  // the bottom-right one: 71 + 4 * 3 + 3
        {220, 155, 0, 15, 2},  // a first click on the centre
        {237, 160, 2, 76, 2},  // a held centre click
        {100, 100, 0, 71, 1},  // off the pad
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("({}, {})", c.x, c.y));
        LoggedRoutines routines;
        kit::DsImage ds = quiet_ds();
        ds.byte(state::kKeyByte, 111).word(0x6FFC, c.x).word(0x6FFE, c.y);
        ds.bytes(0x0095, engine::Bytes{0xFF, 0x01, 0x02});
        GroundGame game = loop_game(ds, routines, 10);
        prepare_resume(game, 3);
        game.loop.key_mode = c.mode_before;
        ground_test::host_of(game).stop = true;
        ASSERT_TRUE(state::resume_main_loop(game));
        // A movement key stays in the key byte; the key dispatcher takes any other.
        const bool moves = c.key == 71 || c.key == 76;
        EXPECT_EQ(state::peek(game, kDataSegment, state::kKeyByte, 1), moves ? c.key : 0u);
        EXPECT_EQ(game.loop.key_mode, c.mode_after);
        const bool moved =
            !routines.log.empty() && routines.log.back() == "10 move_party 65535 1 2";
        EXPECT_EQ(moved, c.key == 71);
    }
}

TEST(GroundLoop, AClickTakesTheKeyOfTheButtonUnderIt) {
    struct Case {
        std::int16_t x, y;
        std::uint8_t key;  // the key byte afterwards
    };
    // Buttons at 0x0120: (x 10..19, y 20..24) gives 0x1E; a record with key 0 ends the table,
    // so the button after it is never hit. The poll leaves the click's row (y) in DS:7008 and
    // its column (x) in DS:700A.
    const Case cases[] = {{10, 20, 0x1E}, {19, 24, 0x1E}, {20, 20, 0}, {10, 25, 0}, {50, 50, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("({}, {})", c.x, c.y));
        LoggedRoutines routines;
        kit::DsImage ds = quiet_ds();
        kit::button(ds, 0x0120, 20, 10, 5, 10, 0x1E);
        kit::button(ds, 0x0120 + 18, 50, 50, 5, 5, 0x2E);
        ds.byte(state::kKeyByte, 110).word(0x7008, c.y).word(0x700A, c.x).word(0x7004, 2);
        GroundGame game = loop_game(ds, routines, 10);
        game.mouse_seen = true;
        prepare_resume(game, 3);
        ground_test::host_of(game).stop = true;
        ASSERT_TRUE(state::resume_main_loop(game));
        // The button's key went on to the key dispatcher, which took it.
        EXPECT_EQ(state::peek(game, kDataSegment, state::kKeyByte, 1), 0u);
        const bool hit = c.key != 0;
        EXPECT_EQ(state::peek(game, kDataSegment, 0x7014, 1), hit ? 1u : 0u);
        EXPECT_EQ(state::peek(game, kDataSegment, 0x7004, 2), hit ? 0u : 2u);
        EXPECT_EQ(game.mouse_seen, !hit);
        // A miss goes back to the loop top without the key jobs.
        EXPECT_EQ(routines.log.empty(), !hit);
    }
}

TEST(GroundLoop, APendingEventIsResolvedAfterTheKeyAndMayLaunch) {
    struct Case {
        const char* name;
        bool locked;       // a locked fight keeps the party where it is
        bool launch;       // the event takes the party into space
        std::string tail;  // the last routine run
        std::string err;
    };
    const std::vector<Case> cases = {
        {"event", false, false, "10 resolve_event", ""},
        {"locked fight", true, false, "10 npc_tick 0", ""},
        {"launch", false, true, "10 resolve_event", "launch: missing S.DAT\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggedRoutines routines;
        kit::DsImage ds = quiet_ds();
        ds.byte(0x00E9, 4).byte(state::kKeyByte, kScanA);
        GroundGame game = loop_game(ds, routines, 10);
        prepare_resume(game, 3);
        if (c.locked) {
            round::RoundState& p1 = game.combat.emplace().p1;
            round::Def& gate = p1.defs.emplace_back();
            gate.id = "gate";
            gate.end = round::ending::Locked{};
            p1.encounter.emplace().def = "gate";
        }
        routines.answers["resolve_event"] = [&c](GroundGame& g) {
            g.launch_requested = c.launch;
            state::poke_ds_byte(g, 0x00E9, 0xFF);
            return 0u;
        };
        kit::FakeHost& host = ground_test::host_of(game);
        host.stop = true;
        host.agent = true;  // an agent host is handed the message's note
        std::vector<std::string> shown;
        host.on_notify = [&shown](engine::AnyRef value) {
            if (const auto* m = value.get<engine::TextNote>()) shown.push_back(m->text);
        };
        testing::internal::CaptureStderr();
        ASSERT_TRUE(state::resume_main_loop(game));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(routines.log.back(), c.tail);
        EXPECT_EQ(state::peek(game, kDataSegment, 0x00E9, 1), 0xFFu);
        EXPECT_EQ(shown, c.locked ? std::vector<std::string>{"No way out but through."}
                                  : std::vector<std::string>{});
    }
}

TEST(GroundLoop, AStepInPartyCombatIsChargedOnlyOnWholeCells) {
    for (const std::uint16_t new_x : {12, 13}) {
        SCOPED_TRACE(new_x);
        LoggedRoutines routines;
        kit::DsImage ds = quiet_ds();
        ds.byte(state::kKeyByte, 72).word(0x6B6C, 10);
        ds.bytes(0x0098, engine::Bytes{0x00, 0xFE, 0x03});
        GroundGame game = loop_game(ds, routines, 10);
        game.combat.emplace();
        prepare_resume(game, 3);
        routines.answers["move_party"] = [new_x](GroundGame& g) {
            state::poke_ds_word(g, 0x6B6C, new_x);
            return 0u;
        };
        kit::FakeHost& host = ground_test::host_of(game);
        host.stop = true;
        ASSERT_TRUE(state::resume_main_loop(game));
        EXPECT_EQ(routines.log.back(), "10 move_party 0 65534 3");
        const bool whole = new_x % 2 == 0;
        EXPECT_EQ(game.combat->p1.pending, whole ? 11u : 0u);
        EXPECT_EQ(state::peek(game, kDataSegment, 0x6D17, 1), whole ? 1u : 0u);
        EXPECT_EQ(std::ranges::count(host.calls, "release_key") > 0, whole);
    }
}

// A cursor key read from a keyboard that only polls see: each step of the walk takes a tick, as
// it does on a loaded machine, so that the poll before a new tick is skipped.
TEST(GroundLoop, AKeyReleasedDuringASlowStepEndsTheWalk) {
    struct Case {
        const char* name;
        bool released;  // the release comes while the first step is under way
        bool agent;
        int moves;  // 3: walking on until the test stops it
    };
    const Case cases[] = {
        {"a tap at the keyboard", true, false, 1},
        {"a key held down walks on", false, false, 3},
        {"an agent's keys wait for its own polls", true, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggedRoutines routines;
        GroundGame game = loop_game(quiet_ds(), routines, 100);
        kit::FakeHost& host = ground_test::host_of(game);
        host.agent = c.agent;
        host.events.push_back(Key{0x14D});
        int moves = 0;
        routines.answers["move_party"] = [&](GroundGame& g) {
            if (++moves == 1 && c.released) host.events.push_back(KeyUp{0x14D});
            g.clock->wait_tick();
            if (moves == 3) host.stop = true;
            return 0u;
        };
        // Idle again: the next NPC job ends the run.
        routines.answers["npc_tick"] = [](GroundGame& g) {
            press_then_stop(g);
            return 0u;
        };
        state::run_main_loop(game, false);
        EXPECT_EQ(moves, c.moves);
    }
}

TEST(GroundLoop, CombatClockPaysAtMostEighteenTicksAnAdvance) {
    GroundGame game =
        ground_test::make_game(quiet_ds().image(), kit::PartyBlockBuilder().block(), 100);
    game.combat.emplace();
    game.combat->p1.pending = 40;
    auto& clock = static_cast<engine::VirtualClock&>(*game.clock);
    for (const std::uint32_t want : {118u, 136u, 140u}) {
        state::advance_combat_clock(game);
        EXPECT_EQ(game.combat->p1.clock, want);
        EXPECT_EQ(clock.counter(), want);  // the hold waited for the counter
        EXPECT_EQ(clock.now(), want);
    }
    EXPECT_EQ(game.combat->p1.pending, 0u);
}

TEST(GroundLoop, CombatClockHoldDoesNotWaitForAClockSetFarAway) {
    // A virtual clock set 2^31 - 256 ticks ahead of its counter: waiting for the counter would
    // take 2^31 ticks.
    GroundGame game =
        ground_test::make_game(quiet_ds().image(), kit::PartyBlockBuilder().block(), 0);
    game.combat.emplace();
    game.combat->p1.pending = 5;
    game.clock->set(0x7FFFFF00u);
    state::advance_combat_clock(game);
    EXPECT_EQ(game.combat->p1.clock, 0x7FFFFF05u);
    EXPECT_EQ(game.clock->now(), 0x7FFFFF05u);
    EXPECT_EQ(game.clock->counter(), 0u);
}

TEST(GroundLoop, TheEndingEndsAScreenGameQuietlyAndTheProcessOfOthers) {
    for (const std::uint8_t mode : {std::uint8_t{7}, kModeHeadless}) {
        SCOPED_TRACE(int{mode});
        LoggedRoutines routines;
        kit::DsImage ds = quiet_ds();
        ds.byte(0x00B7, 1);  // the game is won
        GroundGame game = loop_game(ds, routines, 30);
        kit::BootWorld world = kit::boot_world();
        kit::add_ending_picture(world);
        // The closing messages 189, 190 and 191.
        world.files.put("SKYF.MSG",
                        kit::message_file(std::vector<std::vector<std::uint16_t>>(192, {1})));
        game.files = std::make_unique<kit::FakeFiles>(world.files);
        auto keys = std::make_unique<kit::ScreenKeysHost>();
        keys->script = {'a', 'b', 'c', 27};
        game.host = std::move(keys);
        game.mode = mode;
        prepare_resume(game, 4);
        if (mode == kModeHeadless) {
            engine::FatalScope scope;
            try {
                state::run_main_loop(game, true);
                ADD_FAILURE() << "the loop returned";
            } catch (const engine::FatalExit& e) {
                EXPECT_EQ(e.code(), 1);
            }
        } else {
            state::run_main_loop(game, true);
            EXPECT_TRUE(game.game_ended);
        }
        EXPECT_EQ(routines.log.back(), "31 npc_tick 1");
    }
}

TEST(GroundLoop, ResumeRefusesALoopThatWasNeverSetUp) {
    LoggedRoutines routines;
    GroundGame game = loop_game(quiet_ds(), routines, 0);
    const auto resumed = state::resume_main_loop(game);
    ASSERT_FALSE(resumed);
    EXPECT_EQ(resumed.error(), "play: anchor has no initialized LOOP state");
    EXPECT_TRUE(routines.log.empty());
}

// Stops at the second loop top it is asked at.
class StopAtSecondTop : public kit::FakeHost {
public:
    bool stop_requested() override { return ++asked > 1; }
    int asked = 0;
};

TEST(GroundLoop, SaveKeysWaitForTheNextLoopTopInScreenGamesOnly) {
    for (const std::uint8_t mode : {std::uint8_t{7}, kModeHeadless}) {
        SCOPED_TRACE(int{mode});
        kit::TempDir dir;
        LoggedRoutines routines;
        kit::DsImage ds = quiet_ds();
        ds.byte(state::kKeyByte, save::kQuickSaveKey);
        auto host = std::make_unique<StopAtSecondTop>();
        host->events.push_back(Key{'a'});  // brings the loop back to its top
        GroundGame game = state::new_game(
            ds.image(), kit::PartyBlockBuilder().block(), std::move(host),
            std::make_unique<engine::VirtualClock>(5), std::make_unique<kit::FakeFiles>());
        game.routines = &routines.table;
        game.mode = mode;
        game.save_location = SaveLocation{dir.path(), "label"};
        prepare_resume(game, 3);
        state::run_main_loop(game, true);
        EXPECT_EQ(std::filesystem::exists(dir / "quick.kssav"), mode != kModeHeadless);
        EXPECT_EQ(save::pending_quick_key(), 0);
    }
}

// An agent host that notes, for each save it is handed, how far the routine log had come.
class AnchorKeeper : public kit::FakeHost {
public:
    AnchorKeeper() {
        agent = true;
        decisions = true;
        transport = engine::play::TransportState{};
    }
    void store_save(std::string_view tag, engine::OfferedSave save) override {
        FakeHost::store_save(tag, save);
        marks.push_back(log ? log->size() : 0);
    }
    const std::vector<std::string>* log = nullptr;
    std::vector<std::size_t> marks;
};

GroundGame agent_game(LoggedRoutines& routines, std::unique_ptr<AnchorKeeper> host,
                      std::uint32_t now) {
    host->log = &routines.log;
    GroundGame game = state::new_game(quiet_ds().image(), kit::PartyBlockBuilder().block(),
                                      std::move(host), std::make_unique<engine::VirtualClock>(now),
                                      std::make_unique<kit::FakeFiles>());
    game.routines = &routines.table;
    return game;
}

// A key comes at tick 103, while the loop is idle; the loop then stops.
void key_at_103(LoggedRoutines& routines) {
    routines.answers["atmosphere_hostile"] = [](GroundGame& g) {
        if (g.clock->now() == 103) press_then_stop(g);
        return 0u;
    };
}

TEST(GroundLoop, AnAnchorFromAnyLoopPointResumesTheRunExactly) {
    LoggedRoutines routines;
    key_at_103(routines);
    GroundGame game = agent_game(routines, std::make_unique<AnchorKeeper>(), 100);
    state::run_main_loop(game, false);
    const auto& host = static_cast<AnchorKeeper&>(*game.host);
    const auto key_time = std::ranges::find(routines.log, "103 atmosphere_hostile");
    ASSERT_NE(key_time, routines.log.end());

    // Every anchor taken before the key arrived: the key came from outside the game.
    std::set<std::uint8_t> points;
    for (std::size_t k = 0; k < host.saves.size(); ++k) {
        if (routines.log.begin() + host.marks[k] > key_time) break;
        ASSERT_EQ(host.saves[k].first, anchors::kAnchorTag);
        auto saved = save::decode(host.saves[k].second);
        ASSERT_TRUE(saved) << saved.error();
        points.insert(saved->play->loop_point);
        SCOPED_TRACE(fmt::format("anchor {} at loop point {}", k, saved->play->loop_point));

        LoggedRoutines again;
        key_at_103(again);
        auto keeper = std::make_unique<AnchorKeeper>();
        keeper->log = &again.log;
        auto resumed =
            anchors::resume_exact(std::move(*saved), std::move(keeper),
                                  std::make_unique<engine::VirtualClock>(saved->clock_counter),
                                  std::make_unique<kit::FakeFiles>());
        ASSERT_TRUE(resumed) << resumed.error();
        resumed->routines = &again.table;
        ASSERT_TRUE(state::resume_main_loop(*resumed));
        // The same routines at the same ticks, and the same anchors byte for byte (beginning
        // with this one, offered again where the loop re-enters), as the first run from there.
        EXPECT_EQ(again.log, std::vector<std::string>(routines.log.begin() + host.marks[k],
                                                      routines.log.end()));
        const auto& later = static_cast<AnchorKeeper&>(*resumed->host).saves;
        EXPECT_TRUE(std::ranges::equal(later, host.saves | std::views::drop(k)));
    }
    EXPECT_EQ(points, (std::set<std::uint8_t>{0, 1, 3, 4}));
}

}  // namespace
