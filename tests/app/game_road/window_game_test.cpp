// The window game loop over logging stages: the order of the stages in a pass, what moves
// between them, how each chargen outcome leads on, the teardowns, and each failure on the road
// with its message and exit code in a child process.

#include "app/game_road/window_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/start/startup.h"
#include "engine/io/clock.h"
#include "ks1/ground/party.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;
using app::game::ClockBox;
using app::game::HostBox;
using app::game::LoopState;
using app::game::Stages;
using Log = std::vector<std::string>;

// A host that notes its own end; `id` tells hosts apart in the log.
class LoggedHost final : public kit::FakeHost {
public:
    // The log is held by reference, so it must outlive the host; in these tests it is made before
    // the host and destroyed after it.
    LoggedHost(Log& log, int id) : log_(log), id(id) {}
    ~LoggedHost() override {
        // The id goes into the log so that a teardown can be matched to the host that the earlier
        // stages saw.
        log_.push_back("~host" + std::to_string(id));
        std::printf("~host%d\n", id);  // seen by a parent when this runs in a child
    }
    Log& log_;
    int id;
};

// A virtual clock that notes its own end.
class LoggedClock final : public engine::Clock {
public:
    // Sets the count of the wrapped clock directly, so the time starts at `tick` and no real time
    // enters the seeds.
    LoggedClock(Log& log, std::uint32_t tick) : log_(log) { inner.count = tick; }
    ~LoggedClock() override { log_.push_back("~clock"); }
    std::uint32_t now() override { return inner.now(); }
    void set(std::uint32_t tick) override { inner.set(tick); }
    void wait_tick() override { inner.wait_tick(); }
    std::uint32_t counter() override { return inner.counter(); }
    engine::VirtualClock inner;
    Log& log_;
};

// The cast is unchecked, so the pointer must be null or a LoggedHost. Null gives -1, so a stage
// that was handed no host shows as "host-1" in its log line.
int host_id(const engine::GameHost* host) {
    return host ? static_cast<const LoggedHost*>(host)->id : -1;
}

// Logging stages, answering from the scripts below.
struct Road {
    // The stages and the teardowns write here in the order they happen, so comparing this one list
    // checks the order of calls and the values passed along together.
    Log log;
    // Each menu call takes one entry without checking for an empty queue, so a script needs at
    // least as many entries as the menu will run.
    std::deque<std::uint8_t> outcomes;  // chargen menu results, in order
    std::deque<bool> chosen;            // whether the chooser answers a saved game
    // An empty queue counts as false, so a ground run without a script entry does not lead back to
    // the title.
    std::deque<bool> ended;             // the return-to-title flag after each ground run
    bool stop_after_ground = false;     // the ground run asks its host to stop
    // The default -1 never matches, because the pass count is already 1 when it is first compared.
    int stop_after_titles = -1;      // the title sets the stop flag on this pass (counted from 1)
    // Written after the run's log line, so the value shows in the line of the next pass, if there
    // is one.
    std::uint8_t grenade_after = 1;  // what each ground run leaves in its option byte
    int titles = 0;

    // The host and clock made here write to this Road's log, so the state must be gone before the
    // Road is. With `with_title` false the title stays empty, which is how the loop learns that
    // the assets are absent.
    LoopState state(bool with_title = true) {
        LoopState s;
        s.host = std::make_unique<LoggedHost>(log, 1);
        s.clock = std::make_unique<LoggedClock>(log, 0x12345);
        if (with_title) s.title.emplace();
        s.saves = "saves";
        return s;
    }

    // Logs the game before changing anything: the line shows what the loop had set up for the run,
    // while the assignments after it act as the results of that run.
    void ground_run(ks1::GroundGame& game, const char* kind) {
        log.push_back(std::string(kind) + " host" + std::to_string(host_id(game.host.get())) +
                      " mode=" + std::to_string(game.mode) + " mouse=" + (game.mouse ? "1" : "0") +
                      " combat=" + (game.combat ? "1" : "0") +
                      " grenade=" + std::to_string(game.grenade_range) + " saves=" +
                      game.save_location->folder.string() + " " + game.save_location->label);
        game.game_ended = ended.empty() ? false : ended.front();
        if (!ended.empty()) ended.pop_front();
        game.grenade_range = grenade_after;
        // The flag sits on the host inside the game, so the loop sees it once it looks at the host
        // after the run.
        if (stop_after_ground) static_cast<LoggedHost&>(*game.host).stop = true;
    }

    // The lambdas capture this Road by pointer, so it must neither move nor die while the returned
    // stages are in use. A test may replace single stages afterwards; the others go on writing to
    // the same log.
    Stages stages() {
        Stages st;
        st.title = [this](ks1::TitleState&, std::uint16_t seed, engine::Clock&,
                          engine::GameHost& host, const engine::pal::Dac&) {
            // Counted before the comparison below, so a `stop_after_titles` of 2 sets the flag
            // during the second title.
            ++titles;
            log.push_back("title seed=" + std::to_string(seed) + " host" +
                          std::to_string(host_id(&host)));
            if (titles == stop_after_titles) static_cast<LoggedHost&>(host).stop = true;
            // False lets the loop go on; true is the escape that ends the process, which the first
            // failure case uses.
            return false;
        };
        st.read_file = [this](std::string_view name) {
            log.push_back("read " + std::string(name));
            // The sizes work as tags: 5 for T.DAT, 7 for another file and 9 for the party file
            // below. A later "boot t_dat=5 party=7" therefore shows that the party came from
            // DEFAULT.SAV.
            return engine::Bytes(name == "T.DAT" ? 5 : 7, 0);
        };
        st.read_party = [this] {
            log.push_back("read party");
            return engine::Bytes(9, 0);
        };
        st.chargen_session = [this](HostBox host, ClockBox clock) {
            // The id is read before the host moves into the context; after the move the parameter
            // would be null and log -1.
            log.push_back("chargen host" + std::to_string(host_id(host.get())));
            auto cg = std::make_unique<ks1::CgContext>();
            // The context owns the host and clock from here. The loop has to take them out again
            // for boot or restore, and the host id in those lines shows that it did.
            cg->host = std::move(host);
            cg->clock = std::move(clock);
            return cg;
        };
        st.chargen_menu = [this](ks1::CgContext& cg) {
            ks1::pool::PartyOutcome out;
            out.outcome = outcomes.front();
            outcomes.pop_front();
            // Index 1 alone is filled, so the "slot2=1" of the party builder shows that the
            // generated party reached it in its place.
            out.party[1] = ks1::CharacterRecord{};
            log.push_back("menu " + std::to_string(out.outcome) + " scene=" +
                          (cg.scene_flag ? "1" : "0") + " seed=" + std::to_string(cg.random.seed));
            return out;
        };
        // No value stands for a chooser left without a pick, which sends the loop back to the
        // menu.
        st.choose_saved_game = [this](ks1::CgContext&) -> std::optional<ks1::SaveState> {
            const bool yes = chosen.front();
            chosen.pop_front();
            log.push_back(yes ? "choose save" : "choose none");
            if (!yes) return std::nullopt;
            return ks1::SaveState{};
        };
        st.build_party = [this](ks1::CgContext&, const app::game::PartySlots& slots) {
            log.push_back(std::string("build party slot2=") + (slots[1] ? "1" : "0"));
            // A real empty block, 0xF86 = 3974 bytes long, which is the party=3974 in the boot
            // line of a new party.
            return std::optional(ks1::party::empty_party_block());
        };
        st.boot = [this](engine::ByteView t_dat, engine::Bytes party, HostBox host,
                         ClockBox clock) {
            // Sizes and id are logged before the moves below empty the host pointer.
            log.push_back("boot t_dat=" + std::to_string(t_dat.size()) +
                          " party=" + std::to_string(party.size()) + " host" +
                          std::to_string(host_id(host.get())));
            // Builds the game inside the optional; an empty optional would mean that the boot
            // failed.
            std::optional<ks1::GroundGame> game(std::in_place);
            game->host = std::move(host);
            game->clock = std::move(clock);
            return game;
        };
        st.restore = [this](ks1::SaveState, HostBox host, ClockBox clock) {
            log.push_back("restore host" + std::to_string(host_id(host.get())));
            ks1::GroundGame game;
            game.host = std::move(host);
            game.clock = std::move(clock);
            return game;
        };
        // Both kinds share one body, so the first word of the line is what tells a booted game
        // from a restored one.
        st.run_fresh = [this](ks1::GroundGame& game) { ground_run(game, "fresh"); };
        st.run_restored = [this](ks1::GroundGame& game) { ground_run(game, "restored"); };
        st.load_npcs = [this] {
            log.push_back("npcs");
            return ks1::squad::CombatState{};
        };
        st.scenario_hooks = [this]() -> std::unique_ptr<ks1::ScenarioHooks> {
            log.push_back("hooks");
            // The scripted ground runs use no hooks, so null is enough; what counts is that the
            // loop asked for them, and when.
            return nullptr;
        };
        return st;
    }
};

// The line of a fresh first pass. The folder comes from state(), and grenade=1 is the value before
// a run has left its own.
const std::string kFresh = "fresh host1 mode=7 mouse=1 combat=1 grenade=1 saves=saves dc04ab2827cc";

// Each case scripts the answers and compares the whole log, so an extra, missing or swapped stage
// fails it. The cases also fix that DEFAULT.SAV is read once the menu is settled, even for outcome
// 0, and that the clock ends before the host. In the second case, outcome 3 builds a party, the
// ended flag brings back the title, and the same host1 goes through chargen again before outcome 0
// leaves.
TEST(WindowGameLoop, EachChargenOutcomeLeadsOn) {
    // 0x12345 & 0xFFFF = 9029: the title and the chargen seed from the clock's low 16 bits.
    const std::string title = "title seed=9029 host1";
    const std::string menu = " scene=1 seed=9029";
    struct Case {
        const char* name;
        std::deque<std::uint8_t> outcomes;
        std::deque<bool> chosen;
        std::deque<bool> ended;
        Log expected;
    };
    const std::vector<Case> cases = {
        {"return to DOS",
         {0},
         {},
         {},
         {title, "read T.DAT", "chargen host1", "menu 0" + menu, "read DEFAULT.SAV", "~clock",
          "~host1"}},
        {"new party, then back to the title and Return to DOS",
         {3, 0},
         {},
         {true},
         {title, "read T.DAT", "chargen host1", "menu 3" + menu, "read DEFAULT.SAV",
          "build party slot2=1", "boot t_dat=5 party=3974 host1", "hooks", "npcs", kFresh, title,
          "read T.DAT", "chargen host1", "menu 0" + menu, "read DEFAULT.SAV", "~clock", "~host1"}},
        {"quick start takes DEFAULT.SAV; the game ends without the title",
         {2},
         {},
         {false},
         {title, "read T.DAT", "chargen host1", "menu 2" + menu, "read DEFAULT.SAV",
          "boot t_dat=5 party=7 host1", "hooks", "npcs", kFresh, "~clock", "~host1"}},
        // Nothing chosen runs the menu again on the same context; T.DAT is not read again.
        {"continue: nothing, nothing, then a saved game",
         {1, 1, 1},
         {false, false, true},
         {false},
         {title, "read T.DAT", "chargen host1", "menu 1" + menu, "choose none", "menu 1" + menu,
          "choose none", "menu 1" + menu, "choose save", "read DEFAULT.SAV", "restore host1",
          "hooks", "npcs",
          "restored host1 mode=7 mouse=1 combat=1 grenade=1 saves=saves dc04ab2827cc", "~clock",
          "~host1"}},
    };
    for (const Case& c : cases) {
        Road road;
        road.outcomes = c.outcomes;
        road.chosen = c.chosen;
        road.ended = c.ended;
        // The state is a temporary, gone by the end of this statement, so both teardown lines are
        // in the log before it is compared.
        app::game::run_loop(road.state(), road.stages());
        EXPECT_EQ(road.log, c.expected) << c.name;
        // A leftover outcome would mean that the menu ran fewer times than the script expects.
        EXPECT_TRUE(road.outcomes.empty()) << c.name;
    }
}

// With `ground` set the loop goes from T.DAT straight to the party file: no chargen and no
// DEFAULT.SAV appear in the log. The first run ends with the title flag, so a second pass reads
// both files again, and party=9 shows that the block is the party file's.
TEST(WindowGameLoop, GroundOptionBootsFromThePartyFileEveryPass) {
    Road road;
    road.ended = {true, false};
    road.grenade_after = 0;  // the finished game's option value reaches the next pass
    LoopState s = road.state();
    s.ground = true;
    app::game::run_loop(std::move(s), road.stages());
    const std::string title = "title seed=9029 host1";
    const Log expected = {title,
                          "read T.DAT",
                          "read party",
                          "boot t_dat=5 party=9 host1",
                          "hooks",
                          "npcs",
                          kFresh,
                          title,
                          "read T.DAT",
                          "read party",
                          "boot t_dat=5 party=9 host1",
                          "hooks",
                          "npcs",
                          "fresh host1 mode=7 mouse=1 combat=1 grenade=0 saves=saves dc04ab2827cc",
                          "~clock",
                          "~host1"};
    EXPECT_EQ(road.log, expected);
}

TEST(WindowGameLoop, StopRequestsEndTheLoop) {
    {  // after the second title: teardown A, the clock before the host
        Road road;
        road.ended = {true};
        road.stop_after_titles = 2;
        LoopState s = road.state();
        s.ground = true;
        app::game::run_loop(std::move(s), road.stages());
        // Guards the indexing from the end below, which would run out of range on a shorter log.
        ASSERT_GE(road.log.size(), 3u);
        EXPECT_EQ(road.log[road.log.size() - 3], "title seed=9029 host1");
        EXPECT_EQ(road.log[road.log.size() - 2], "~clock");
        EXPECT_EQ(road.log.back(), "~host1");
        // One read belongs to the first pass; the stop on the second title comes before that pass
        // reads anything.
        EXPECT_EQ(std::count(road.log.begin(), road.log.end(), "read T.DAT"), 1);
    }
    {  // after a ground run that returned to the title: no second pass
        Road road;
        // The ended flag alone would start another pass, so the single title line below shows that
        // the stop request wins over it.
        road.ended = {true};
        road.stop_after_ground = true;
        LoopState s = road.state();
        s.ground = true;
        app::game::run_loop(std::move(s), road.stages());
        EXPECT_EQ(std::count(road.log.begin(), road.log.end(), "title seed=9029 host1"), 1);
        EXPECT_EQ(road.log.back(), "~host1");
    }
}

// Two passes with party combat off: the hooks are still fetched in each, the NPC data in neither,
// and the game gets combat=0.
TEST(WindowGameLoop, ClassicCombatNeverReadsTheRulesData) {
    Road road;
    road.ended = {true, false};
    LoopState s = road.state();
    s.ground = true;
    s.party_combat = false;
    app::game::run_loop(std::move(s), road.stages());
    EXPECT_EQ(std::count(road.log.begin(), road.log.end(), "npcs"), 0);
    EXPECT_EQ(std::count(road.log.begin(), road.log.end(), "hooks"), 2);
    // Third from the end is the last ground run, since the clock and host teardowns follow it.
    EXPECT_EQ(road.log[road.log.size() - 3],
              "fresh host1 mode=7 mouse=1 combat=0 grenade=1 saves=saves dc04ab2827cc");
}

// Three ground runs, two of them returning to the title, give three passes. The message must come
// once per pass, and the three T.DAT reads show that a skipped title does not hold up the rest.
TEST(WindowGameLoop, WithoutTitleAssetsEveryPassSaysTheTitleIsSkipped) {
    Road road;
    road.ended = {true, true, false};
    LoopState s = road.state(false);
    s.ground = true;
    testing::internal::CaptureStderr();
    app::game::run_loop(std::move(s), road.stages());
    const std::string line = "STARTUP.EXE/TITLE.LY/TIT.PIC/VES.PIC: title skipped\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line + line);
    EXPECT_EQ(std::count(road.log.begin(), road.log.end(), "read T.DAT"), 3);
}

// The real party builder takes the generated party slot by slot: present slots become members.
TEST(WindowGameLoop, TheGeneratedPartyBecomesTheNewPartyBlock) {
    app::game::WindowGameInput input;
    const Stages st = app::game::real_stages(input);
    ks1::CgContext cg;
    // A zero-filled image of the full segment size lets the real builder run without a CG.DAT.
    cg.image.bytes = std::make_shared<engine::Bytes>(ks1::CgTables::kSegmentBytes, 0);
    app::game::PartySlots slots;
    // Slot 0 stays empty on purpose: a builder that packed the members to the front would put the
    // marker byte in the wrong place.
    slots[1] = ks1::CharacterRecord{};
    (*slots[1])[0] = 'Q';
    const std::optional<engine::Bytes> block = st.build_party(cg, slots);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->size(), ks1::party::empty_party_block().size());
    // Bit n belongs to slot n, so slot 1 alone gives 0b10.
    EXPECT_EQ((*block)[ks1::party::kAliveMask], 0b10);  // member 2 alone
    // One member's size past the start of the members is the first byte of member index 1, where
    // the marker of slot 1 must land.
    EXPECT_EQ((*block)[ks1::party::kMembers + ks1::party::kMemberBytes], 'Q');
}

// A snapshot launch's game brings its host and clock: no window is opened, and a stop request
// after the title tears them down.
TEST(WindowGame, TheSnapshotGameContinuesAtTheTitleWithItsOwnHost) {
    // Declared before the game, so it is still there when the host and clock write their ends into
    // it.
    Log log;
    auto game = std::make_unique<ks1::GroundGame>();
    auto host = std::make_unique<LoggedHost>(log, 7);
    // Set before the loop starts, so the first check after the skipped title ends it and no game
    // files are needed.
    host->stop = true;
    game->host = std::move(host);
    game->clock = std::make_unique<LoggedClock>(log, 5);
    app::game::WindowGameInput input;
    input.launched = std::move(game);
    testing::internal::CaptureStderr();
    app::game::run_window_game(std::move(input));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "STARTUP.EXE/TITLE.LY/TIT.PIC/VES.PIC: title skipped\n");
    // The id 7 shows that the host torn down is the one the launched game brought.
    EXPECT_EQ(log, (Log{"~clock", "~host7"}));
}

// --- failures, each in a child

struct Failure {
    const char* name;
    // Runs in the child just before the loop, and may script the road, replace stages or change
    // the state.
    std::function<void(Road&, Stages&, LoopState&)> arrange;
    int code;
    // Compared as a prefix, so a case can leave out an ending that varies; an empty text asks for
    // no output at all.
    std::string err;
};

// The failing paths end the process, so each case runs in a child and the parent checks its exit
// code and error output. Most cases replace one stage and leave the others scripted, so the loop
// gets as far as the failure under test.
TEST(WindowGameLoop, FailuresEndTheProcessWithTheirMessage) {
    const kit::TempDir dir;
    kit::write_file(dir / "T.DAT", "t");  // a folder with T.DAT only
    const app::main::GameFileListing only_t_dat = app::main::list_gamefiles(dir.path());
    app::game::WindowGameInput real_input;
    real_input.gamefiles = dir.path();
    const std::vector<Failure> cases = {
        {"escape on the title",
         [](Road&, Stages& st, LoopState&) {
             st.title = [](ks1::TitleState&, std::uint16_t, engine::Clock&, engine::GameHost&,
                           const engine::pal::Dac&) { return true; };
         },
         1, ""},
        {"T.DAT missing",
         [](Road&, Stages& st, LoopState&) {
             st.read_file = [](std::string_view name) {
                 // An empty listing holds no file, so the real reader fails on the first name it
                 // is asked for.
                 return app::main::read_listed_file({}, name);
             };
         },
         1, "T.DAT: cannot read\n"},
        {"DEFAULT.SAV missing, Return to DOS chosen",
         [&](Road& road, Stages& st, LoopState&) {
             // Even Return to DOS reads DEFAULT.SAV after the menu. The listing has T.DAT, so the
             // first read succeeds and the second one fails.
             road.outcomes = {0};
             st.read_file = [&](std::string_view name) {
                 return app::main::read_listed_file(only_t_dat, name);
             };
         },
         1, "DEFAULT.SAV: cannot read\n"},
        {"the chargen context cannot be made",
         [](Road&, Stages& st, LoopState&) {
             st.chargen_session = [](HostBox, ClockBox) { return nullptr; };
         },
         1, "CG.DAT: tables not found\n"},
        {"the party block cannot be built",
         [](Road& road, Stages& st, LoopState&) {
             // Outcome 3 is the one that goes through the party builder.
             road.outcomes = {3};
             st.build_party = [](ks1::CgContext&, const app::game::PartySlots&) {
                 return std::optional<engine::Bytes>();
             };
         },
         1, "CG: invalid initial party block\n"},
        {"quick start with a DEFAULT.SAV that is not a party block",
         [&](Road& road, Stages& st, LoopState&) {
             // Outcome 2 boots with the bytes of DEFAULT.SAV, here the 7 of the scripted reader
             // against the 3974 (0xF86) that the real boot wants. The 5 zero bytes of T.DAT are no
             // program either, and one message covers both.
             road.outcomes = {2};
             st.boot = app::game::real_stages(real_input).boot;
         },
         1, "T.DAT: not the EXEPACK program, or the party block is not 0xF86 bytes\n"},
        {"the party file cannot be read",
         [&](Road&, Stages& st, LoopState& s) {
             // The party file is read on the ground road, so the case has to switch to it.
             s.ground = true;
             st.read_party = [&] {
                 return app::main::read_party_file(dir / "missing.sav", only_t_dat);
             };
         },
         1, (dir / "missing.sav").string() + ": "},
    };
    for (const Failure& c : cases) {
        const kit::ChildRun run = kit::run_child([&] {
            // Made inside the child, so its log never reaches the parent; a teardown is visible
            // there through what the host prints.
            Road road;
            Stages st = road.stages();
            LoopState s = road.state();
            c.arrange(road, st, s);
            app::game::run_loop(std::move(s), st);
            // Reached if the loop returns instead of ending the process; the code 0 then fails the
            // case.
            return 0;
        });
        EXPECT_EQ(run.code, c.code) << c.name;
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << c.name;
        if (c.err.empty()) {  // Escape: at once, nothing written and nothing torn down
            EXPECT_EQ(run.err, "") << c.name;
            // An empty output also rules out the "~host1" line, so the host was not destroyed on
            // the way out.
            EXPECT_EQ(run.out, "") << c.name;
        }
    }
}

TEST(WindowGame, TheWindowThatCannotBeMadeEndsTheProcess) {
    // The half-made window host writes look.toml beside the executable as it goes.
    const fs::path look = app::main::exe_folder() / "look.toml";
    // Remembered so that the cleanup removes the file if this test made it, and leaves one that
    // was there before.
    const bool had_look = fs::exists(look);
    // The environment changes stay in the child and cannot disturb the tests that run after this
    // one.
    const kit::ChildRun run = kit::run_child([] {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("SDL_VIDEODRIVER", "none-such", 1);
        app::main::open_window({});
        return 0;
    });
    EXPECT_EQ(run.code, 1);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test;
    // the rest of the message is left open.
    EXPECT_EQ(run.err.rfind("event loop: ", 0), 0u) << run.err;
    if (!had_look) fs::remove(look);
}

TEST(WindowGame, TheLaunchWindowHasTheGameFilesAndSetsTheOpenedFlag) {
    const kit::TempDir dir;
    const kit::ChildRun run = kit::run_headless_window_child([&] {
        // Shared so that the launch can set it; the count printed below tells whether another
        // holder is left.
        auto opened = std::make_shared<bool>(false);
        app::launch::WindowSettings settings{dir.path(), dir / "scenarios",
                                             std::make_shared<app::main::ScenarioRequestCell>()};
        auto launched = app::main::launch_window(settings, opened);
        if (!launched) {
            std::printf("failed: %s\n", launched.error().c_str());
            // A code other than 1 keeps a launch that returned an error apart from a process that
            // ended with a start failure.
            return 2;
        }
        auto& host = static_cast<app::window::WindowHost&>(*launched->host);
        // Points the settings at the temporary folder instead of the look.toml beside the
        // executable.
        host.app.settings_path = dir / "look.toml";
        // The cast gives null for another kind of clock, so the flag shows that the launch made a
        // real one.
        const bool real_clock = dynamic_cast<engine::RealClock*>(launched->clock.get()) != nullptr;
        // The child reports its findings as one line for the parent to compare. holders=1 means
        // that the local pointer is the last one, so the launch kept no copy of the flag.
        std::printf("opened=%d attached=%d real_clock=%d holders=%ld\n", *opened ? 1 : 0,
                    host.app.gamefiles_attached ? 1 : 0, real_clock ? 1 : 0, opened.use_count());
        return 0;
    });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "opened=1 attached=1 real_clock=1 holders=1\n");
}

}  // namespace
