#include "app/lockstep/run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/json/read.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "engine/io/host.h"
#include "ks1/gamefiles.h"
#include "ks1/ground/party.h"
#include "ks1/save/file.h"
#include "tests/kit/game_folder.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/state_schema_check.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/ks1/chargen/fixture.h"

namespace {

namespace ls = app::lockstep;
namespace fs = std::filesystem;
using engine::json::Value;

void write(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<Value> lines(const fs::path& path) {
    std::vector<Value> out;
    std::istringstream in(slurp(path));
    for (std::string line; std::getline(in, line);) out.push_back(Value::parse(line));
    return out;
}

// Steps 0 and 1 are typed in the set-up phase, step 2 is the title key, steps 3 and 4 fall in
// character generation.
constexpr const char* kKeys = "0 1\n1 2\n1 SPACE\n2 A\n2 B\n";

std::string seeds_json(std::uint64_t t_step = 3) {
    return R"({"seeds":[{"step":0,"prog":"STARTUP","seed":1},{"step":2,"prog":"STARTUP","seed":2},)"
           R"({"step":)" +
           std::to_string(t_step) + R"(,"prog":"T","seed":4660},{"step":)" +
           std::to_string(t_step) + R"(,"prog":"CG","seed":5},{"step":)" + std::to_string(t_step) +
           R"(,"prog":"CG","seed":6}]})";
}

// A stage set that plays nothing: each stage steps the script tick by tick and writes a frame
// without blocks for every due step.
class FakeStages final : public ls::Stages {
public:
    std::uint8_t outcome = 3;
    std::uint32_t cg_ticks = 100;
    std::uint32_t ground_ticks = 0;
    std::uint32_t tick_step = 1;  // 0: the stage polls at one tick, as a stage that hangs
    bool title_fails = false;
    std::vector<std::uint16_t> starfields;
    std::uint32_t cg_start = 0;
    fs::path log;                  // when set: the state file, read as character generation starts
    std::size_t logged_at_cg = 0;  // its records then

    engine::Result<void> load_title() override {
        if (title_fails) return engine::fail("missing TITLE.LY");
        return {};
    }
    void draw_starfield(std::uint16_t seed) override { starfields.push_back(seed); }
    engine::Result<ls::CgEnd> chargen(const ls::Shared& shared, std::uint32_t tick) override {
        cg_start = tick;
        if (!log.empty()) logged_at_cg = lines(log).size();
        {
            auto st = shared->borrow();
            ls::take_seed(*st, "CG");
            ls::take_seed(*st, "CG");
        }
        play(shared, "CG", tick, cg_ticks);
        return ls::CgEnd{outcome, engine::Bytes(3974)};
    }
    engine::Result<void> ground(const ls::Shared& shared, engine::Bytes) override {
        play(shared, "T", cg_start + cg_ticks, ground_ticks);
        return {};
    }

private:
    void play(const ls::Shared& shared, const char* prog, std::uint32_t from,
              std::uint32_t ticks) const {
        for (std::uint32_t i = 0, t = from; i < ticks; ++i, t += tick_step) {
            auto st = shared->borrow();
            while (auto due = ls::step_until(*st, t))
                ls::trace_record(*st, due->step, ls::step_record(prog, Value::object(), t), {});
        }
    }
};

struct Outcome {
    int code = -1;
    Value summary;
    std::vector<Value> records;
};

class LockstepRun : public testing::Test {
protected:
    kit::TempDir dir;
    fs::path state = dir / "out" / "run.jsonl";

    engine::Result<ls::RunState> start(const std::string& keys, const std::string& seeds,
                                       std::optional<std::string> transport = std::nullopt,
                                       std::optional<std::uint64_t> save_at = std::nullopt) {
        write(dir / "keys.txt", keys);
        write(dir / "seeds.json", seeds);
        std::optional<fs::path> transport_path;
        if (transport) {
            transport_path = dir / "transport.json";
            write(*transport_path, *transport);
        }
        return ls::start(dir / "keys.txt", dir / "seeds.json", std::nullopt, state, transport_path,
                         std::nullopt, save_at, false);
    }

    Outcome run(FakeStages& stages, const std::string& keys = kKeys,
                const std::string& seeds = seeds_json(),
                std::optional<std::string> transport = std::nullopt,
                std::optional<std::uint64_t> save_at = std::nullopt) {
        auto st = start(keys, seeds, transport, save_at);
        EXPECT_TRUE(st) << st.error();
        if (!st) return {};
        auto code = ls::run_to_end(std::move(*st), stages);
        EXPECT_TRUE(code) << code.error();
        Outcome out;
        out.code = code.value_or(-1);
        out.summary = Value::parse(slurp(dir / "out" / "run.summary.json"));
        out.records = lines(state);
        return out;
    }
};

TEST_F(LockstepRun, CompleteRunWritesEveryStepAndTheSummary) {
    FakeStages stages;
    stages.log = state;
    const Outcome out = run(stages);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.summary.dump(),
              R"({"status":"complete","save":null,"ref_steps":5,"emitted":5,"stop_step":null,)"
              R"("reason":"end of script","cg_late_max":0,"setup":"12 ","seeds_used":5,)"
              R"("seeds_unmodeled":[],"pokes_read_back":0})");
    ASSERT_EQ(out.records.size(), 5u);
    EXPECT_EQ(out.records[0].dump(),
              R"({"v":1,"step":0,"key":"1","prog":"STARTUP","rng":{},"bios":{"tick":0}})");
    EXPECT_EQ(out.records[2].dump(),
              R"({"v":1,"step":2,"key":" ","prog":"STARTUP","rng":{"STARTUP":2,"CG":null,)"
              R"("T":null,"S":null},"bios":{"tick":1}})");
    // The title ends in the tick after its key press; character generation starts there.
    EXPECT_EQ(stages.starfields, std::vector<std::uint16_t>{2});
    EXPECT_EQ(stages.cg_start, 2u);
    EXPECT_EQ(out.records[3]["prog"], "CG");
    EXPECT_EQ(out.records[4]["bios"]["tick"], 5);
    // The state file is a log: the three records before character generation are in it while
    // the run goes on, and no other file is written beside it.
    EXPECT_EQ(stages.logged_at_cg, 3u);
    EXPECT_FALSE(fs::exists(dir / "out" / "run.jsonl.tmp"));
}

TEST_F(LockstepRun, EndingsAndTheirCodes) {
    struct Case {
        const char* name;
        std::uint8_t outcome;
        std::uint32_t cg_ticks;
        std::uint32_t ground_ticks;
        std::string seeds;
        std::optional<std::string> transport;
        std::optional<std::uint64_t> save_at;
        int code;
        std::string status;
        Value stop_step;
        std::string reason;
        std::size_t records;
    };
    const Case cases[] = {
        {"quit", 0, 0, 0, seeds_json(), {}, {}, 0, "stopped", 3, "CG Dos", 3},
        {"continue", 1, 0, 0, seeds_json(), {}, {}, 0, "stopped", 3, "CG Continue", 3},
        {"ground returned", 3, 2, 1, seeds_json(), {}, {}, 0, "stopped", 4, "ground returned", 4},
        {"horizon",
         3,
         100,
         0,
         seeds_json(),
         R"({"seeds":[],"checkpoints":[],"cgReads":[],"stop":{"step":4,"reason":"S"}})",
         {},
         0,
         "horizon",
         4,
         "measured S horizon; native screen not reached",
         4},
        {"save never in T",
         3,
         100,
         0,
         seeds_json(),
         {},
         4,
         3,
         "error",
         nullptr,
         "save-at 4: step never sampled in T",
         5},
        {"misaligned seed",
         3,
         100,
         0,
         seeds_json(4),
         {},
         {},
         3,
         "error",
         3,
         "align: srand 2 expected T at step 4, got T at step 3",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStages stages;
        stages.outcome = c.outcome;
        stages.cg_ticks = c.cg_ticks;
        stages.ground_ticks = c.ground_ticks;
        const Outcome out = run(stages, kKeys, c.seeds, c.transport, c.save_at);
        EXPECT_EQ(out.code, c.code);
        EXPECT_EQ(out.summary["status"], c.status);
        EXPECT_EQ(out.summary["stop_step"], c.stop_step);
        EXPECT_EQ(out.summary["reason"], c.reason);
        EXPECT_EQ(out.summary["emitted"], c.records);
        EXPECT_EQ(out.records.size(), c.records);
    }
}

TEST_F(LockstepRun, PollBudget) {
    FakeStages stages;
    stages.cg_ticks = 2100000;
    stages.tick_step = 0;
    const Outcome out = run(stages, "0 1\n1 2\n1 SPACE\n2 A\n");
    EXPECT_EQ(out.code, 3);
    EXPECT_EQ(out.summary["reason"], "poll budget exceeded");
    EXPECT_EQ(out.summary["stop_step"], 3);
}

TEST_F(LockstepRun, SeedsNotTakenAreListed) {
    FakeStages stages;
    stages.outcome = 0;
    stages.cg_ticks = 0;
    const std::string seeds =
        R"({"seeds":[{"step":0,"prog":"STARTUP","seed":1},{"step":2,"prog":"STARTUP","seed":2},)"
        R"({"step":3,"prog":"T","seed":3},{"step":3,"prog":"CG","seed":5},)"
        R"({"step":3,"prog":"CG","seed":6},{"step":4,"prog":"S","seed":7},)"
        R"({"step":4,"prog":"T","seed":8}]})";
    const Outcome out = run(stages, kKeys, seeds);
    EXPECT_EQ(out.summary["seeds_used"], 5);
    EXPECT_EQ(out.summary["seeds_unmodeled"].dump(),
              R"([{"prog":"S","step":4},{"prog":"T","step":4}])");
}

TEST_F(LockstepRun, StartUpFaults) {
    // A poke in the set-up phase, then one on the title's key.
    const std::string pokes =
        R"({"pokes":[{"step":0,"hex":"01","bytes":[{"target":"t.row","value":1}]}]})";
    write(dir / "pokes.json", pokes);
    write(dir / "keys.txt", "0 !w 0 01\n1 2\n1 SPACE\n");
    write(dir / "seeds.json", R"({"seeds":[{"step":0,"prog":"STARTUP","seed":1}]})");
    auto st = ls::start(dir / "keys.txt", dir / "seeds.json", dir / "pokes.json", state,
                        std::nullopt, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(st) << st.error();
    FakeStages stages;
    EXPECT_EQ(ls::run_to_end(std::move(*st), stages).value_or(-1), 3);
    const Value summary = Value::parse(slurp(dir / "out" / "run.summary.json"));
    EXPECT_EQ(summary["reason"], "poke during unmodeled STARTUP setup");
    EXPECT_EQ(summary["stop_step"], 0);
    EXPECT_TRUE(lines(state).empty());
}

TEST_F(LockstepRun, SetUpErrorsAndRefusedStarts) {
    // The reading of the script makes the state file anew: a start refused after it (the
    // save-at step, a speaker log that cannot be made) leaves it empty, no earlier run's records.
    fs::create_directories(state.parent_path());
    write(state, "earlier\n");
    auto refused = start(kKeys, seeds_json(), std::nullopt, 5);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "--save-at step outside the script");
    EXPECT_EQ(slurp(state), "");
    write(state, "earlier\n");
    const fs::path no_folder = dir / "none" / "spk.jsonl";
    refused = ls::start(dir / "keys.txt", dir / "seeds.json", std::nullopt, state, std::nullopt,
                        no_folder, std::nullopt, false);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with(no_folder.string() + ": ")) << refused.error();
    EXPECT_EQ(slurp(state), "");

    // A stage that cannot be set up: its text, the state file replaced, no summary.
    auto st = start(kKeys, seeds_json());
    ASSERT_TRUE(st);
    FakeStages stages;
    stages.title_fails = true;
    auto code = ls::run_to_end(std::move(*st), stages);
    ASSERT_FALSE(code);
    EXPECT_EQ(code.error(), "missing TITLE.LY");
    EXPECT_EQ(slurp(state), "");
    EXPECT_FALSE(fs::exists(dir / "out" / "run.summary.json"));
}

TEST_F(LockstepRun, HostsAnswerWithoutInputAndTheSpeakerWritesLines) {
    const auto plain = ls::lockstep_host(nullptr);
    engine::VirtualClock clock(10);
    EXPECT_EQ(plain->read_key(), 0x1B);
    EXPECT_FALSE(plain->key_available());
    EXPECT_TRUE(std::holds_alternative<engine::input::Idle>(plain->poll_event(clock)));
    EXPECT_EQ(clock.counter(), 11u);
    EXPECT_FALSE(plain->wants_decision());
    plain->play_sound(3, 8000, {1, 2, 3}, 0);  // ignored

    write(dir / "keys.txt", kKeys);
    write(dir / "seeds.json", seeds_json());
    const fs::path speaker = dir / "out" / "spk.jsonl";
    auto st = ls::start(dir / "keys.txt", dir / "seeds.json", std::nullopt, state, std::nullopt,
                        speaker, std::nullopt, false);
    ASSERT_TRUE(st) << st.error();
    // The speaker log is made at its own path when the run starts (no side file renamed later),
    // so a stopped run leaves the lines written up to its end.
    EXPECT_TRUE(fs::exists(speaker));
    EXPECT_FALSE(fs::exists(dir / "out" / "spk.jsonl.tmp"));
    st->emitted = 4;
    const auto shared = std::make_shared<ls::SharedState>(std::move(*st));
    const auto host = ls::lockstep_host(shared);
    host->play_sound(0x10007, 8000, {1, 2, 3}, 0);
    ls::close_outputs(*shared->borrow());
    EXPECT_EQ(slurp(speaker), R"({"step":4,"sound":7,"hz":8000,"samples":3,"sha256":")" +
                                  ks1::gamefiles::sha256_hex(engine::Bytes{1, 2, 3}) + "\"}\n");
}

TEST(LockstepFrame, BlocksBeforeBiosSummaryPathSoundLetter) {
    Value record = ls::step_record("T", ls::rng_value(false, 0, true, 9), 12);
    ls::record_common(record, "party", Value::object());
    ls::record_common(record, "t", Value{{"row", 1}});
    EXPECT_EQ(record.dump(),
              R"({"v":1,"step":0,"key":"","prog":"T","rng":{"STARTUP":null,"CG":null,"T":9,)"
              R"("S":null},"party":{},"t":{"row":1},"bios":{"tick":12}})");
    EXPECT_EQ(ls::summary_path("a/run.jsonl"), fs::path("a/run.summary.json"));
    EXPECT_EQ(ls::summary_path("a/run"), fs::path("a/run.summary.json"));
    for (const auto& [setup, letter] : std::vector<std::pair<std::string, char>>{
             {"111", 'A'}, {"112", 'B'}, {"11", 'C'}, {"113", 'C'}})
        EXPECT_EQ(ls::sound_letter(setup), letter) << setup;
}

// The real program on the kit's synthetic game folder (the one write-gamefolder writes), as a user
// starts it.
class LockstepBinary : public testing::Test {
protected:
    void SetUp() override {
        if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
        kit::write_road_folder(game);
        // Three set-up keys, the title key, the chargen menu's third item (the quick start),
        // then ground steps with one poke.
        write(dir / "keys.txt",
              "1 1\n1 1\n1 2\n5 SPACE\n20 Down\n2 Down\n2 Enter\n40\n5 Up\n5 !w 0 07\n5 Left\n5\n");
        write(dir / "pokes.json",
              R"({"pokes":[{"step":9,"hex":"07","bytes":[{"target":"t.row","value":7}]}]})");
        write_seeds(4);
    }
    void write_seeds(std::uint64_t t_step) {
        write(
            dir / "seeds.json",
            R"({"seeds":[{"step":0,"prog":"STARTUP","seed":1},{"step":3,"prog":"STARTUP","seed":4660},)"
            R"({"step":)" +
                std::to_string(t_step) + R"(,"prog":"T","seed":4661},{"step":)" +
                std::to_string(t_step) + R"(,"prog":"CG","seed":7},{"step":)" +
                std::to_string(t_step) + R"(,"prog":"CG","seed":8}]})");
    }
    kit::ChildRun ks1(const std::vector<std::string>& more) {
        std::vector<std::string> args = {"--gamefiles",
                                         game.string(),
                                         "--faithful",
                                         "--keys",
                                         (dir / "keys.txt").string(),
                                         "--seeds",
                                         (dir / "seeds.json").string(),
                                         "--pokes",
                                         (dir / "pokes.json").string(),
                                         "--state",
                                         state.string()};
        args.insert(args.end(), more.begin(), more.end());
        return kit::run_binary(args);
    }

    kit::TempDir dir;
    fs::path game = dir / "game";
    fs::path state = dir / "out" / "run.jsonl";
};

TEST_F(LockstepBinary, PlaysStartupChargenAndGround) {
    const kit::ChildRun run = ks1({});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string summary = slurp(dir / "out" / "run.summary.json");
    EXPECT_EQ(run.out, "LOCKSTEP " + summary);
    const Value s = Value::parse(summary);
    EXPECT_EQ(s["status"], "complete");
    EXPECT_EQ(s["setup"], "112 ");
    EXPECT_EQ(s["pokes_read_back"], 1);
    const std::vector<Value> records = lines(state);
    ASSERT_EQ(records.size(), 12u);
    const char* progs[] = {"STARTUP", "STARTUP", "STARTUP", "STARTUP", "CG", "CG",
                           "CG",      "T",       "T",       "T",       "T",  "T"};
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]["step"], i);
        EXPECT_EQ(records[i]["prog"], progs[i]) << i;
    }
    // The second CG seed is the one in effect; the T seed taken after the title stands beside.
    EXPECT_EQ(records[4]["rng"]["CG"], 8);
    EXPECT_EQ(records[4]["rng"]["T"], 4661);
    // The key order of a T record, and the poke read back.
    std::vector<std::string> keys;
    for (const auto& [key, value] : records[9].items()) keys.emplace_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"v", "step", "key", "prog", "rng", "party", "t", "bios"}));
    EXPECT_EQ(records[9]["t"]["row"], 7);
    EXPECT_EQ(records[4]["cg"]["pool"].size(), 15u);
    EXPECT_EQ(records[9]["t"]["monsters"].size(), 32u);
    // The set-up, title, CG and T records hold to the state schema.
    EXPECT_EQ(kit::state_schema_faults(records), "");
}

TEST_F(LockstepBinary, SaveRoundTripAndSpeaker) {
    const kit::ChildRun run =
        ks1({"--save-at", "8", "--save-fault", "--speaker", (dir / "out" / "spk.jsonl").string()});
    ASSERT_EQ(run.code, 0) << run.err;
    const Value s = Value::parse(slurp(dir / "out" / "run.summary.json"));
    EXPECT_EQ(s["status"], "complete");
    const Value& save = s["save"];
    const fs::path file = dir / "out" / "save-8.kssav";
    EXPECT_EQ(save["step"], 8);
    EXPECT_EQ(save["mode"], "Ground");
    EXPECT_EQ(save["fault"], true);
    EXPECT_EQ(save["file"], file.string());
    const auto bytes = engine::files::read_path_limited(file, 1 << 22);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(save["bytes"], bytes->size());
    EXPECT_EQ(save["sha256"], ks1::gamefiles::sha256_hex(*bytes));
    EXPECT_TRUE(ks1::save::decode(*bytes));
    EXPECT_TRUE(fs::exists(dir / "out" / "spk.jsonl"));
    // The restored game goes on exactly as the game that was never saved.
    const std::string saved = slurp(state);
    ASSERT_EQ(ks1({"--save-at", "8"}).code, 0);
    EXPECT_EQ(slurp(state), saved);
    ASSERT_EQ(ks1({}).code, 0);
    EXPECT_EQ(slurp(state), saved);
    EXPECT_EQ(lines(state).size(), 12u);
}

// A scripted run whose ground plays a sound: with the folder's two sounds playable, the walk
// that step 8's Up starts plays the walking sound (sound 0), each play one speaker line naming
// the step then waited for. The speaker host changes no record; on the plain folder, whose
// sounds have no files, the same run is silent.
TEST_F(LockstepBinary, TheGroundsSoundsInTheSpeakerLines) {
    const fs::path speaker = dir / "out" / "spk.jsonl";
    ASSERT_EQ(ks1({"--speaker", speaker.string()}).code, 0);
    EXPECT_EQ(slurp(speaker), "");

    fs::remove_all(game);
    kit::write_road_folder(game, true);
    ASSERT_EQ(ks1({}).code, 0);
    const std::string plain = slurp(state);
    const kit::ChildRun run = ks1({"--speaker", speaker.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(slurp(state), plain);
    EXPECT_EQ(lines(state).size(), 12u);
    const std::vector<Value> sounds = lines(speaker);
    ASSERT_FALSE(sounds.empty());
    for (const Value& line : sounds) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : line.items()) keys.emplace_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"step", "sound", "hz", "samples", "sha256"}));
        EXPECT_EQ(line["step"], 9);
        EXPECT_EQ(line["sound"], 0);
        EXPECT_EQ(line["hz"], 8008);  // the timer's rate over its divisor for 8,000 Hz
        EXPECT_GT(line["samples"], 0);
        EXPECT_EQ(line["samples"], sounds[0]["samples"]);
        EXPECT_EQ(line["sha256"], sounds[0]["sha256"]);
        EXPECT_EQ(line["sha256"].get<std::string>().size(), 64u);
    }
}

TEST_F(LockstepBinary, TransportHoldsTheStagesInStep) {
    // A CG read measured before the clock raises cg_late_max; one measured ahead moves the
    // clock to it, recording the steps due on the way.
    write(dir / "transport.json", R"({"seeds":[],"checkpoints":[{"name":"main_loop","tick":60}],)"
                                  R"("cgReads":[{"tick":0},{"tick":30}]})");
    kit::ChildRun run = ks1({"--transport", (dir / "transport.json").string()});
    ASSERT_EQ(run.code, 0) << run.err;
    Value s = Value::parse(slurp(dir / "out" / "run.summary.json"));
    EXPECT_EQ(s["cg_late_max"], 8);
    const std::vector<Value> records = lines(state);
    ASSERT_EQ(records.size(), 12u);
    EXPECT_EQ(records[4]["bios"]["tick"], 27);
    EXPECT_EQ(records[5]["bios"]["tick"], 29);

    // A named point reached after its measured tick.
    write(dir / "transport.json",
          R"({"seeds":[],"checkpoints":[{"name":"main_loop","tick":10}],"cgReads":[]})");
    run = ks1({"--transport", (dir / "transport.json").string()});
    EXPECT_EQ(run.code, 3);
    s = Value::parse(slurp(dir / "out" / "run.summary.json"));
    EXPECT_EQ(s["reason"], "align: main_loop reached 39 after measured 10");
    EXPECT_EQ(lines(state).size(), 7u);
}

TEST_F(LockstepBinary, AStageThatEndsTheGameKeepsTheRecords) {
    // The plain synthetic set has no ground world: the ground start ends the game.
    fs::remove_all(game);
    kit::write_game_folder(game);
    const kit::ChildRun run = ks1({});
    EXPECT_EQ(run.code, 3);
    EXPECT_EQ(run.err, "ground: unable to load W.DAT world/level\n");
    EXPECT_EQ(lines(state).size(), 7u);
    EXPECT_FALSE(fs::exists(dir / "out" / "run.jsonl.tmp"));
    EXPECT_FALSE(fs::exists(dir / "out" / "run.summary.json"));
}

TEST_F(LockstepBinary, MisalignedSeedAndRefusedStart) {
    write_seeds(5);
    const kit::ChildRun run = ks1({});
    EXPECT_EQ(run.code, 3);
    const Value s = Value::parse(slurp(dir / "out" / "run.summary.json"));
    EXPECT_EQ(s["status"], "error");
    EXPECT_EQ(s["reason"], "align: srand 2 expected T at step 5, got T at step 4");
    EXPECT_EQ(lines(state).size(), 4u);

    // A start refused after the script was read leaves the state file made anew, empty: no
    // records of the run before stand beside this run's refusal.
    ASSERT_FALSE(slurp(state).empty());
    const kit::ChildRun refused = ks1({"--save-at", "12"});
    EXPECT_EQ(refused.code, 3);
    EXPECT_EQ(refused.err, "--save-at step outside the script\n");
    EXPECT_EQ(slurp(state), "");
}

}  // namespace

namespace {

// Character generation's waits through the step hook: the clock moves only here, a press in the
// queue cuts the wait short and empties it; a wait with no ticks left leaves it. No script step
// falls due.
TEST(LockstepCgWait, EachCase) {
    constexpr std::uint8_t kPress = 0x1E, kRelease = 0x9E;
    struct Case {
        const char* what;
        std::uint32_t from;
        std::int16_t ticks;
        std::vector<ls::KeyCode> queued;
        bool cut;
        std::uint32_t until;   // the clock after the wait
        std::size_t left = 0;  // keys still queued
    };
    const std::vector<Case> cases = {
        {"a wait runs out", 100, 5, {}, false, 105},
        {"no ticks", 100, 0, {}, false, 100},
        {"negative ticks are none", 100, -3, {{kPress, 'a'}}, false, 100, 1},
        {"a press cuts it at once", 100, 5, {{kRelease, 0}, {kPress, 'a'}}, true, 100},
        {"releases alone do not", 100, 5, {{kRelease, 0}}, false, 105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ls::RunState st;
        st.in.steps.push_back(ls::ScriptStep{"A", {{kPress, 'a'}}, 0xFFFFFFFFu});
        st.keys.assign(c.queued.begin(), c.queued.end());
        const auto shared = std::make_shared<ls::SharedState>(std::move(st));
        const auto hook = ls::cg_step_hook(shared);
        cgtest::Cg cg;
        ASSERT_TRUE(cg.cg);
        cg.clock->count = c.from;
        EXPECT_EQ(hook->wait(*cg, c.ticks), c.cut);
        EXPECT_EQ(cg.clock->counter(), c.until);
        const auto after = shared->borrow();
        EXPECT_EQ(after->keys.size(), c.left);
        EXPECT_EQ(after->emitted, 0u);
    }
}

}  // namespace

namespace {

// A wait whose deadline does not fit the clock's 32 bits is held at the clock's last tick: the
// step due there is recorded with its CG block and the run, its script used up, completes.
// Without the hold the deadline wraps below the clock and the wait returns at once.
TEST(LockstepCgWait, ADeadlinePastTheClocksEndStopsAtItsLastTick) {
    kit::TempDir dir;
    ls::RunState st;
    st.in.base_party = ks1::party::empty_party_block();
    st.in.state_path = dir / "run.jsonl";
    st.in.out.open(dir / "run.jsonl", std::ios::binary);
    st.in.steps.push_back(ls::ScriptStep{"A", {{0x1E, 'a'}}, 0xFFFFFFFFu});
    const auto shared = std::make_shared<ls::SharedState>(std::move(st));
    const auto hook = ls::cg_step_hook(shared);
    cgtest::Cg cg;
    ASSERT_TRUE(cg.cg);
    cg.clock->count = 0xFFFFFF00u;
    int code = -1;
    try {
        hook->wait(*cg, 0x7FFF);
        ADD_FAILURE() << "the wait returned at " << cg.clock->counter();
    } catch (const ls::RunEnd& end) {
        code = end.code;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(cg.clock->counter(), 0xFFFFFFFFu);
    const std::vector<Value> records = lines(dir / "run.jsonl");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["step"], 0);
    EXPECT_EQ(records[0]["prog"], "CG");
    EXPECT_EQ(records[0]["bios"]["tick"], 0xFFFFFFFFu);
    EXPECT_TRUE(records[0].contains("cg"));
    const Value summary = Value::parse(slurp(ls::summary_path(dir / "run.jsonl")));
    EXPECT_EQ(summary["status"], "complete");
}

}  // namespace
