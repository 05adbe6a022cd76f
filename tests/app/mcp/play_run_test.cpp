// The --play run through play_command: routes and replays of the kit's toy stage in temporary
// folders, each run in a child process (the watchdog ends its process), its exit code, standard
// streams and output folder read back.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/mcp/executor.h"
#include "app/scenario/records.h"
#include "engine/core/json/read.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "engine/play/decision.h"
#include "tests/kit/game_folder.h"
#include "tests/kit/play_stage.h"
#include "tests/kit/program_run.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/traces.h"
#include "tests/kit/x11.h"

namespace {

namespace fs = std::filesystem;
namespace play = engine::play;
using engine::json::Value;
namespace executor = app::executor;

// How the toy game behaves once booted.
struct Toy {
    int presses = 10;     // key presses before the game ends by itself
    bool spin = false;    // never raises a decision
    bool party = false;   // each decision comes with a snapshot of a 253-byte party block
    bool frames = true;   // each decision presents a 320x200 frame first
    // The default of -1 never equals a key count, so the stage hangs only in a test that sets
    // this. With 1, the first decision is offered as usual and the hang comes after the first
    // pick.
    int spin_after = -1;  // after this many key presses it hangs
    int menu = 0;         // with this many options "o0", "o1", ... a menu, else a ground wait
};

// Builds the boot function handed to play_command. The toy is captured by copy because the
// returned function outlives the reference. The whole game is played inside the boot call: the
// stage runs until its key presses are used up, and only then does the call return, with an empty
// ground game.
app::mcp::boot::BootFn toy_boot(const Toy& toy) {
    return [toy](const play::Root& root, const fs::path&, const fs::path&,
                 std::unique_ptr<engine::GameHost> host,
                 app::mcp::SharedViewRef observed) -> app::mcp::boot::Booted {
        while (toy.spin) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The clock starts at the root's tick, so a run and its replay begin from the same time
        // and their state hashes can be compared.
        engine::VirtualClock clock(root.start_tick);
        kit::ToyStage stage(*host, clock);
        // The prompt keeps a plain pointer. The host stays owned by this call's own parameter,
        // which outlives the stage and its prompt.
        engine::GameHost* screen = host.get();
        stage.prompt = [toy, screen, observed](const kit::ToyStage& at) {
            // Nothing in this loop changes the key count, so once it matches, the prompt never
            // returns and only the watchdog can end the process. The cast keeps the comparison
            // signed, which the default of -1 needs.
            while (static_cast<int>(at.keys.size()) == toy.spin_after) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (toy.frames) {
                // The colour tells which decision a frame belongs to: it is the base value plus
                // the number of keys so far. Before any key every pixel is 0x00102030, and after
                // one key 0x00102031, which a test reads back from the PNG.
                std::vector<std::uint32_t> pixels(320 * 200, 0x00102030u + at.keys.size());
                screen->present(pixels);
            }
            if (toy.party) {
                // The block is zero except for byte 6, which follows the key count. The route
                // assertions on "system" therefore see 0 at the first decision and 1 after one
                // pick. The snapshot is put in the shared view before the decision is returned, so
                // the two belong together.
                ks1::prompts::DecisionSnapshot snapshot;
                snapshot.scene.party.assign(253, 0);
                snapshot.scene.party[6] = static_cast<std::uint8_t>(at.keys.size());
                observed->take()->snapshot = std::move(snapshot);
            }
            if (toy.menu == 0) return kit::ground_decision();
            std::vector<std::pair<std::string, std::uint16_t>> options;
            for (int i = 0; i < toy.menu; ++i) {
                // Option i gets the key code 'A' + i, so each option has a key of its own. With 30
                // options the codes run from 65 to 94.
                options.emplace_back("o" + std::to_string(i), static_cast<std::uint16_t>('A' + i));
            }
            return kit::key_decision(play::kMenu, std::move(options));
        };
        stage.run(toy.presses);
        return std::unique_ptr<ks1::GroundGame>{};
    };
}

// Reads in binary so that byte comparisons hold. A file that cannot be opened gives an empty
// string, so a comparison with expected text fails in the test instead of throwing.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parses each line of a trace as one JSON value, in file order. A missing trace gives an empty
// list, and state_at then returns an empty string for it.
std::vector<Value> trace_lines(const fs::path& path) {
    std::vector<Value> lines;
    std::istringstream in(read_text(path));
    for (std::string line; std::getline(in, line);) lines.push_back(*engine::json::read(line));
    return lines;
}

// Reduces a trace to its sequence of line types, which lets a test check the order of events
// without spelling out hashes.
std::vector<std::string> types_of(const std::vector<Value>& lines) {
    std::vector<std::string> types;
    for (const Value& line : lines) types.push_back(line.at("type").get<std::string>());
    return types;
}

// Each test gets a new fixture, so its temporary folder and the game files in it are its own. A
// test may change those files, as the one that appends to SKYF.MSG does, without touching the
// others.
class PlayRun : public ::testing::Test {
protected:
    void SetUp() override { kit::write_game_folder(dir / "games"); }

    // Writes the route to one fixed path and returns it. A second call in the same test overwrites
    // the first, so a path returned earlier then holds the newest route.
    fs::path route(const Value& steps, const Value& extra = Value::object(),
                   const std::string& start = "boot") {
        const fs::path path = dir / "route.json";
        // The stream is a temporary that is destroyed at the end of this statement, so the text is
        // flushed and closed before a child process reads it.
        std::ofstream(path) << kit::route_text(steps, start, 0, extra);
        return path;
    }

    // Runs play_command on a route, or on a trace when replay is set, and returns the child's exit
    // code and streams. The child is needed because a time-out ends the whole process, which would
    // otherwise take the test program with it.
    kit::ChildRun run(const fs::path& input, const fs::path& out, const Toy& toy = {},
                      bool replay = false, const fs::path& cwd = {}) {
        const fs::path games = dir / "games";
        const fs::path exe = dir / "exe";
        return kit::run_child([&] {
            // Changed inside the child only, so the working folder of the test program and of
            // later runs stays as it was.
            if (!cwd.empty()) fs::current_path(cwd);
            return executor::play_command(input, replay, out, games, exe, toy_boot(toy),
                                          accept_scenario);
        });
    }

    // The trial load of a scenario start: any file reads as a scenario.
    static engine::Result<app::scenario::PreparedScenario> accept_scenario(const fs::path&,
                                                                           const fs::path&) {
        // Because this accepts anything, the scenario files in these tests can be a single comment
        // line. What is tested is how the file is found and copied, not what it says.
        return app::scenario::PreparedScenario{};
    }

    kit::TempDir dir;
};

// The hash of the toy stage after `keys` at clock 0, as the session registers it: read from
// the run's own at lines, which the tests then hold the other texts to.
std::string state_at(const std::vector<Value>& lines, const std::string& decision) {
    // The first match wins. This matters after a restore, when an id such as d:2 can appear again
    // for another branch. A decision that was never reached gives an empty string.
    for (const Value& line : lines) {
        if (line.at("type") == "at" && line.at("decision") == decision) {
            return line.at("state").get<std::string>();
        }
    }
    return "";
}

TEST_F(PlayRun, OnePickRouteWritesItsTraceSnapshotAndFrame) {
    const fs::path out = dir / "out";
    const kit::ChildRun ran = run(
        route(Value::parse(R"([{"label":"walk","pick":"cmd:a","after":{"kind":"ground"}}])")), out);
    ASSERT_EQ(ran.code, 0) << ran.err;
    EXPECT_EQ(ran.err, "");

    const std::vector<Value> lines = trace_lines(out / "trace.jsonl");
    // One pick gives this order: the decision is seen, the pick is written, the entry it made
    // follows, and the next decision is seen. The step line comes only after that, once the step's
    // "after" check has passed at d:2.
    EXPECT_EQ(types_of(lines), (std::vector<std::string>{"header", "at", "pick", "entry", "at",
                                                         "step", "complete"}));
    const Value& header = lines[0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : header.items()) keys.emplace_back(key);
    // The keys are compared in the order they stand in the line, so this holds the layout of the
    // header as well as its set of keys.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"type", "format", "hash_version", "build", "start_tick",
                                        "gamefiles", "timeout_ms", "route_steps", "start"}));
    EXPECT_EQ(header["start"], "boot");
    EXPECT_EQ(header["route_steps"], 1);
    EXPECT_EQ(header["build"], "dc04ab2827cc");

    const std::string h1 = state_at(lines, "d:1");
    const std::string h2 = state_at(lines, "d:2");
    // This also fails when neither at line was found, since both hashes would then be empty. The
    // comparisons below rely on the two being real and different.
    EXPECT_NE(h1, h2);
    // The hashes form a chain: the pick carries the state before it, the entry the state after it,
    // and the step, the complete line and the text on standard output all repeat that second
    // state.
    EXPECT_EQ(lines[2], Value::parse(R"({"type":"pick","decision":"d:1","kind":"ground",)"
                                     R"("pick":"cmd:a","before":")" +
                                     h1 + "\"}"));
    EXPECT_EQ(lines[3]["entry"]["decision"], "d:1");
    EXPECT_EQ(lines[3]["entry"]["after"], h2);
    EXPECT_EQ(lines[5], Value::parse(R"({"type":"step","index":1,"decision":"d:2",)"
                                     R"("kind":"ground","state":")" +
                                     h2 + "\"}"));
    EXPECT_EQ(lines[6], Value::parse(R"({"type":"complete","steps":1,"state":")" + h2 + "\"}"));
    EXPECT_EQ(ran.out, "complete: furthest step 1 \"walk\"; decision d:2; final hash " + h2 + "\n");

    EXPECT_TRUE(fs::exists(out / "snapshots" / "step-0001.json"));
    const auto png = engine::files::read_path_limited(out / "frames" / "0001.png", 1 << 20);
    ASSERT_TRUE(png.has_value());
    const kit::Picture picture = kit::read_png(*png);
    EXPECT_EQ(picture.width, 320u);
    EXPECT_EQ(picture.height, 200u);
    EXPECT_EQ(picture.pixels.front(), 0x00102031u);  // the frame presented with d:2
}

// The failures of a step, each with its exact failure line and exit code.
TEST_F(PlayRun, StepFailuresEndWithTheirCodesAndLines) {
    struct Case {
        const char* steps;
        int code;
        const char* line;  // the failure line with "H1" for the first decision's hash
    };
    const Case cases[] = {
        {R"([{"label":"Fill \"me\"","pick":"cmd:a","unfilled":true},{"snapshot":"e"}])", 7,
         "unfilled route step; fill its actions and checks before continuing: furthest step 0; "
         "step 1 \"Fill \\\"me\\\"\"; decision d:1; expected next decision / successful control; "
         "seen ground H1"},
        {R"([{"label":"todo: Unfilled yet","pick":"cmd:a"},{"snapshot":"e"}])", 7,
         "unfilled route step; fill its actions and checks before continuing: furthest step 0; "
         "step 1 \"todo: Unfilled yet\"; decision d:1; expected next decision / successful "
         "control; seen ground H1"},
        {R"([{"label":"k","expect_kind":"menu","pick":"cmd:a"},{"snapshot":"e"}])", 3,
         "expected kind menu, seen ground: furthest step 0; step 1 \"k\"; decision d:1; "
         "expected menu; seen ground H1"},
        {R"([{"label":"l","expect_label":"CMD:B","pick":"cmd:a"},{"snapshot":"e"}])", 3,
         "expected label \"CMD:B\", seen \"CMD:A\": furthest step 0; step 1 \"l\"; decision d:1; "
         "expected next decision / successful control; seen ground H1"},
        {R"([{"label":"t","expect_label":"x","pick":7},{"snapshot":"e"}])", 3,
         "expected label \"x\", seen \"\": furthest step 0; step 1 \"t\"; decision d:1; "
         "expected next decision / successful control; seen ground H1"},
        {R"([{"label":"z","pick":"cmd:z"},{"snapshot":"e"}])", 2,
         "refused pick \"cmd:z\": play: expected wait:<ticks> or move:<direction>:<ticks>; "
         "legal ids "
         "[\"cmd:a\", \"cmd:b\"] (2 total); wait:1..65535; move directions [\"north\", "
         "\"south\"]: furthest step 0; step 1 \"z\"; decision d:1; expected next decision / "
         "successful control; seen ground H1"},
        {R"([{"label":"o","pick":7},{"snapshot":"e"}])", 2,
         "refused pick 7: play: pick is not offered by this decision; legal ids [\"cmd:a\", "
         "\"cmd:b\"] (2 total); wait:1..65535; move directions "
         "[\"north\", \"south\"]: furthest step 0; step 1 \"o\"; decision d:1; expected next "
         "decision / successful control; seen ground H1"},
        {R"([{"label":"a","assert":{"system":0}}])", 3,
         "expected game state; seen no observation: furthest step 0; step 1 \"a\"; decision "
         "d:1; expected next decision / successful control; seen ground H1"},
        {R"([{"label":"a","snapshot":"s","after":{"kind":"menu"}}])", 3,
         "after.kind: expected menu, seen ground: furthest step 0; step 1 \"a\"; decision d:1; "
         "expected next decision / successful control; seen ground H1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        // Every case needs a folder of its own, because a run into a folder that already holds a
        // trace is refused with code 5 before the game boots.
        const fs::path out = dir / ("out" + std::to_string(n++));
        const kit::ChildRun ran = run(route(Value::parse(c.steps)), out);
        EXPECT_EQ(ran.code, c.code);
        const std::vector<Value> lines = trace_lines(out / "trace.jsonl");
        std::string line = c.line;
        // The hash is taken from this run's own trace, so the table needs no fixed hashes. Each
        // row must contain "H1", since the position found is used as it is.
        line.replace(line.find("H1"), 2, state_at(lines, "d:1"));
        EXPECT_EQ(ran.err, line + "\n");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(types_of(lines).back(), "at");  // the failing step writes no step line
        // The failed files carry the number of the failing step, here 1, while the failure line
        // counts completed steps and so says 0.
        EXPECT_TRUE(fs::exists(out / "snapshots" / "failed-0001.json"));
        EXPECT_TRUE(fs::exists(out / "frames" / "0001.png"));
    }
}

TEST_F(PlayRun, ARefusedPickListsTheFirst24LegalIdsAndTheirTotal) {
    Toy toy;
    // Thirty options are named o0 to o29, so the route's o30 is the first id past the end. The
    // error lists o0 to o23 and still gives the full total of 30.
    toy.menu = 30;
    const fs::path out = dir / "out";
    const kit::ChildRun ran =
        run(route(Value::parse(R"([{"label":"m","pick":"o30"},{"snapshot":"e"}])")), out, toy);
    EXPECT_EQ(ran.code, 2);
    std::string ids;
    // Only the first id goes without a leading comma, giving "o0", "o1" and so on up to "o23". A
    // menu has no waiting or moving part, so no hint follows the total.
    for (int i = 0; i < 24; ++i) ids += (i ? ", \"o" : "\"o") + std::to_string(i) + "\"";
    EXPECT_EQ(ran.err,
              "refused pick \"o30\": play: pick is not offered by this decision; legal "
              "ids [" +
                  ids +
                  "] (30 total): furthest step 0; step 1 \"m\"; decision "
                  "d:1; expected next decision / successful control; seen menu " +
                  state_at(trace_lines(out / "trace.jsonl"), "d:1") + "\n");
}

TEST_F(PlayRun, AFailureAtTheThirdStepKeepsTheLastLabelAndTheFurthestStep) {
    const fs::path out = dir / "out";
    const kit::ChildRun ran =
        run(route(Value::parse(R"([{"label":"first","pick":"cmd:a"},{"pick":"cmd:b"},
                               {"expect_kind":"space","pick":"cmd:a","after":{"kind":"ground"}}])")),
            out);
    EXPECT_EQ(ran.code, 3);
    const std::vector<Value> lines = trace_lines(out / "trace.jsonl");
    // The third step has no label, so the line shows "first", the last label the route gave. Two
    // steps were completed, hence furthest step 2, and their two picks lead to d:3.
    EXPECT_EQ(ran.err,
              "expected kind space, seen ground: furthest step 2; step 3 \"first\"; "
              "decision d:3; expected space; seen ground " +
                  state_at(lines, "d:3") + "\n");
    EXPECT_TRUE(fs::exists(out / "snapshots" / "step-0002.json"));
    EXPECT_TRUE(fs::exists(out / "snapshots" / "failed-0003.json"));
    // The failed snapshot, which a user keeps, is a whole plain document with all three entries;
    // the step snapshots stay links of a chain, each with the entry it adds (a kept departure:
    // a long route's folder grows by its steps, not by their square).
    const Value failed = Value::parse(read_text(out / "snapshots" / "failed-0003.json"));
    EXPECT_EQ(failed["format"], 1);
    EXPECT_FALSE(failed.contains("parent"));
    // The journal grows by picks played, not by steps tried. The third step failed its kind check
    // before its pick was made, so two entries stand.
    EXPECT_EQ(failed["journal"]["entries"].size(), 2u);
    const Value step = Value::parse(read_text(out / "snapshots" / "step-0002.json"));
    EXPECT_EQ(step["format"], 2);
    // Only the second step's own pick is in this link; the entry before it has to be reached
    // through the chain.
    EXPECT_EQ(step["journal"]["entries"].size(), 1u);
    EXPECT_TRUE(fs::exists(out / "frames" / "0003.png"));
    EXPECT_FALSE(fs::exists(out / "frames" / "0001.png"));  // no frame asked, not the last
}

TEST_F(PlayRun, SnapshotAndAssertStepsRunWithinOneCall) {
    const fs::path out = dir / "out";
    Toy toy;
    // Assertions on game state need a snapshot from the game. Without the party block the same
    // assertion fails with "seen no observation", as a row of the failure table shows.
    toy.party = true;
    const kit::ChildRun ran = run(route(Value::parse(R"([{"label":"s","snapshot":"here"},
        {"assert":{"system":0,"in_space":false}},{"assert":{"fuel":0}}])")),
                                  out, toy);
    ASSERT_EQ(ran.code, 0) << ran.err;
    const std::vector<Value> lines = trace_lines(out / "trace.jsonl");
    // None of these steps makes a pick, so there is a single at line followed by one step line for
    // each of the three steps, all at the same decision.
    EXPECT_EQ(types_of(lines),
              (std::vector<std::string>{"header", "at", "step", "step", "step", "complete"}));
    EXPECT_TRUE(fs::exists(out / "snapshots" / "named-here.json"));
    // A snapshot the route asks for by name is a whole document, format 1, unlike the linked step
    // snapshots of format 2.
    EXPECT_EQ(Value::parse(read_text(out / "snapshots" / "named-here.json"))["format"], 1);
    EXPECT_TRUE(fs::exists(out / "snapshots" / "step-0003.json"));
    EXPECT_FALSE(fs::exists(out / "frames" / "0001.png"));
    EXPECT_TRUE(fs::exists(out / "frames" / "0003.png"));
}

TEST_F(PlayRun, AFailedAssertionNamesItsTerm) {
    const fs::path out = dir / "out";
    Toy toy;
    toy.party = true;
    const kit::ChildRun ran =
        run(route(Value::parse(R"([{"label":"p","pick":"cmd:a","after":{"kind":"ground",
                                    "state":{"system":0}}}])")),
            out, toy);
    EXPECT_EQ(ran.code, 3);
    // The state is checked at d:2, after the pick has added a key, so byte 6 of the party block is
    // 1 by then. The pick was played, yet the step does not count as completed and the furthest
    // step stays 0.
    EXPECT_TRUE(
        ran.err.starts_with("system: expected 0, seen 1: furthest step 0; step 1 \"p\"; "
                            "decision d:2;"))
        << ran.err;
}

TEST_F(PlayRun, RestoreRewindsTheRecordsAndReplaysVerifyEveryBranch) {
    const fs::path out = dir / "out";
    // The route makes two branches from d:1: two picks of cmd:a reach d:3, the restore goes back
    // to d:1, and cmd:b then reaches a new d:2. The last step replays what has been recorded.
    const kit::ChildRun ran = run(route(Value::parse(R"([{"label":"s","snapshot":"start"},
        {"pick":"cmd:a"},{"pick":"cmd:a"},{"restore":"start"},{"pick":"cmd:b"},
        {"replay":true,"after":{"kind":"ground"}}])")),
                                  out);
    ASSERT_EQ(ran.code, 0) << ran.err;
    // A restore reports its time on standard error even when the run succeeds, so the stream is
    // matched by pattern rather than expected to be empty. Step 4 is the restore step itself.
    EXPECT_TRUE(std::regex_match(ran.err, std::regex("restore step 4: [0-9]+\\.[0-9]{6} s; root "
                                                     "NewGame\n")))
        << ran.err;
    const std::vector<Value> lines = trace_lines(out / "trace.jsonl");
    const Value* restore = nullptr;
    for (const Value& line : lines) {
        if (line["type"] == "restore") restore = &line;
    }
    ASSERT_NE(restore, nullptr);
    // The snapshot was taken before the first pick, so going back to it leaves no entries and the
    // decision is d:1 again.
    EXPECT_EQ((*restore)["entries"], Value::array());
    EXPECT_EQ((*restore)["decision"], "d:1");
    EXPECT_EQ(ran.out.substr(ran.out.find(" (")), " (replay hash-equal)\n");

    const fs::path again = dir / "again";
    const kit::ChildRun replayed = run(out / "trace.jsonl", again, {}, true);
    ASSERT_EQ(replayed.code, 0) << replayed.err;
    // The replay ends at d:2, not d:3, because the final branch holds just the one pick made after
    // the restore.
    EXPECT_TRUE(replayed.out.starts_with("complete: route finished; decision d:2; final hash "));
    EXPECT_TRUE(replayed.out.ends_with(" (replay hash-equal; all branches verified)\n"));
    std::vector<Value> rewritten = trace_lines(again / "trace.jsonl");
    EXPECT_EQ(rewritten, lines);  // the same header (start "boot") and event lines

    // The replay's own trace replays again.
    const kit::ChildRun third = run(again / "trace.jsonl", dir / "third", {}, true);
    EXPECT_EQ(third.code, 0) << third.err;
}

TEST_F(PlayRun, ReplaysOfUnfinishedOrEditedTraces) {
    const fs::path out = dir / "out";
    const kit::ChildRun failed =
        run(route(Value::parse(R"([{"label":"x","pick":"cmd:a"},{"expect_kind":"menu",
                                   "pick":"cmd:a","after":{"kind":"ground"}}])")),
            out);
    ASSERT_EQ(failed.code, 3);
    const std::vector<Value> lines = trace_lines(out / "trace.jsonl");
    const std::string h2 = state_at(lines, "d:2");

    const kit::ChildRun prefix = run(out / "trace.jsonl", dir / "prefix", {}, true);
    // The recorded run stopped at its second step after one good pick. All that was recorded can
    // be confirmed, but the route has no end, which gives code 6 rather than success or a
    // mismatch.
    EXPECT_EQ(prefix.code, 6);
    EXPECT_EQ(prefix.err,
              "prefix verified to d:2, route did not finish: furthest step 0; step 1 "
              "\"Replay from root\"; decision d:2; expected first decision; seen "
              "ground " +
                  h2 + "\n");
    std::vector<Value> rewritten = trace_lines(dir / "prefix" / "trace.jsonl");
    EXPECT_EQ(rewritten.back(),
              Value::parse(R"({"type":"prefix_verified","decision":"d:2","state":")" + h2 + "\"}"));
    // Without its closing prefix_verified line, the rewritten trace must equal the recorded one
    // line for line.
    rewritten.pop_back();
    EXPECT_EQ(rewritten, lines);

    // The recorded kinds edited consistently: the trace reads, the game disagrees.
    std::string text = read_text(out / "trace.jsonl");
    // Replaces every "ground", eight characters with its quotes. The loop ends because the new
    // text does not contain the old one. Changing all of them keeps the trace in agreement with
    // itself, so the mismatch shows only against the running game, at d:1.
    for (std::size_t at; (at = text.find("\"ground\"")) != std::string::npos;) {
        text.replace(at, 8, "\"menu\"");
    }
    std::ofstream(dir / "edited.jsonl") << text;
    const kit::ChildRun edited = run(dir / "edited.jsonl", dir / "edited", {}, true);
    EXPECT_EQ(edited.code, 3);
    EXPECT_TRUE(
        edited.err.starts_with("expected kind menu, seen ground at d:1: furthest step 0; "
                               "step 1 \"Replay from root\"; decision d:1;"))
        << edited.err;

    // A game data file stands in for a trace that cannot be read as one. It is reported as a
    // mismatch, and no output folder is made for it.
    const kit::ChildRun broken = run(dir / "games" / "W.DAT", dir / "broken", {}, true);
    EXPECT_EQ(broken.code, 3);
    EXPECT_TRUE(broken.err.starts_with("mismatch: trace verification failed: ")) << broken.err;
    EXPECT_FALSE(fs::exists(dir / "broken"));
}

TEST_F(PlayRun, AReplayAgainstOtherGameFilesStopsBeforeTheOutputFolder) {
    const fs::path out = dir / "out";
    ASSERT_EQ(run(route(Value::parse(R"([{"pick":"cmd:a","after":{"kind":"ground"}}])")), out).code,
              0);
    // One added byte is enough to change the digest of the game files. The trace recorded above
    // keeps the old digest, and the two are compared before the game boots.
    std::ofstream(dir / "games" / "SKYF.MSG", std::ios::app) << "x";
    const kit::ChildRun ran = run(out / "trace.jsonl", dir / "other", {}, true);
    EXPECT_EQ(ran.code, 3);
    EXPECT_EQ(ran.err,
              "mismatch: expected trace gamefiles digest; seen different assets: "
              "furthest step 0; step 1 \"Replay from root\"; decision none (boot); "
              "expected first decision; seen booting\n");
    EXPECT_FALSE(fs::exists(dir / "other"));
}

TEST_F(PlayRun, TheGameEndingOrHangingBeforeTheRouteEnds) {
    const Value steps = Value::parse(
        R"([{"label":"one","pick":"cmd:a"},{"pick":"cmd:a","after":{"kind":"ground"}}])");
    Toy short_game;
    // The game ends after one key press while the route still has a second pick to make. That
    // counts as a mismatch, code 3, and not as a hang.
    short_game.presses = 1;
    const kit::ChildRun ended = run(route(steps), dir / "ended", short_game);
    EXPECT_EQ(ended.code, 3);
    EXPECT_TRUE(
        ended.err.starts_with("expected next decision; seen session ended before route "
                              "completion: furthest step 0; step 1 \"one\";"))
        << ended.err;

    Toy spinning;
    // No decision is ever raised here, so a short time-out is enough, and the message can name no
    // decision, only the boot.
    spinning.spin = true;
    const kit::ChildRun hung =
        run(route(steps, Value::parse(R"({"timeout_ms":50})")), dir / "hung", spinning);
    EXPECT_EQ(hung.code, 4);
    EXPECT_EQ(hung.err,
              "hang (decision timeout): furthest step 0; step 1 \"one\"; decision none "
              "(boot); expected first decision; seen booting\n");

    // A hang after the first pick shows the newest decision. The time-out leaves the run's
    // start many times the time it needs.
    Toy hanging;
    // The first decision is offered and answered, and the stage then hangs before offering the
    // second. The message therefore names d:1, the last one seen, and step 1 is still unfinished.
    hanging.spin_after = 1;
    const kit::ChildRun late =
        run(route(steps, Value::parse(R"({"timeout_ms":3000})")), dir / "late", hanging);
    EXPECT_EQ(late.code, 4);
    EXPECT_EQ(late.err,
              "hang (decision timeout): furthest step 0; step 1 \"one\"; decision d:1; "
              "expected next decision / successful control; seen ground " +
                  state_at(trace_lines(dir / "late" / "trace.jsonl"), "d:1") + "\n");
}

TEST_F(PlayRun, ManyDecisionsEachWithinTheTimeOutNeverTimeOut) {
    Value steps = Value::array();
    for (int i = 0; i < 40; ++i) steps.push_back(Value{{"pick", i % 2 ? "cmd:a" : "cmd:b"}});
    steps.push_back(Value{{"snapshot", "end"}});
    Toy toy;
    // The default of ten key presses would end the game long before the fortieth pick.
    toy.presses = 100;
    const kit::ChildRun ran =
        run(route(steps, Value::parse(R"({"timeout_ms":2000})")), dir / "out", toy);
    EXPECT_EQ(ran.code, 0) << ran.err;
}

// Refusals before the boot: the bad route line and code 5, the folder left as it was.
TEST_F(PlayRun, BadRoutesAndOutputFolders) {
    const std::string bad =
        "bad route: furthest step 0; decision none; expected valid route "
        "and assets; seen ";
    const fs::path out = dir / "out";
    const fs::path good = route(Value::parse(R"([{"pick":"cmd:a","after":{"kind":"ground"}}])"));
    ASSERT_EQ(run(good, out).code, 0);
    const std::string trace = read_text(out / "trace.jsonl");
    // A folder's write time changes when an entry is added to or removed from it, so an equal time
    // after the refused run shows that no frame file was created there.
    const auto frames = fs::last_write_time(out / "frames");
    kit::ChildRun again = run(good, out);
    EXPECT_EQ(again.code, 5);
    EXPECT_EQ(again.err, bad + "output trace: File exists; use a fresh --out directory\n");
    EXPECT_EQ(read_text(out / "trace.jsonl"), trace);
    EXPECT_EQ(fs::last_write_time(out / "frames"), frames);

    struct Case {
        std::string start;
        std::string seen;
    };
    // The same folder name can serve every case because a refusal here must not create it, which
    // the loop checks each time. The first two rows show that "scenario:" before the name makes no
    // difference.
    const Case cases[] = {
        {"chargen", "scenario path not found"},
        {"scenario:chargen", "scenario path not found"},
        {"/nowhere/at/all.toml", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const kit::ChildRun ran = run(
            route(Value::parse(R"([{"snapshot":"a"}])"), Value::object(), c.start), dir / "never");
        EXPECT_EQ(ran.code, 5);
        EXPECT_EQ(ran.err, bad + c.seen + "\n");
        EXPECT_FALSE(fs::exists(dir / "never"));
    }

    std::ofstream(dir / "broken.json") << "{";
    const kit::ChildRun broken = run(dir / "broken.json", dir / "never");
    EXPECT_EQ(broken.code, 5);
    EXPECT_TRUE(broken.err.starts_with(bad)) << broken.err;

    // A NUL byte does not end a route: what follows it is read as trailing characters.
    std::ofstream(dir / "nul.json", std::ios::binary) << read_text(good) << '\0' << "garbage";
    // The copied text is the route last written by the loop above, whose start does not exist. The
    // error is still about the trailing characters, so the text is parsed before the start is
    // looked up.
    const kit::ChildRun nul = run(dir / "nul.json", dir / "never");
    EXPECT_EQ(nul.code, 5);
    EXPECT_NE(nul.err.find("trailing characters"), std::string::npos) << nul.err;

    // A named pipe as the route or as the trace to replay is refused without waiting.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
    // does so here. Without the check on the file type the run would wait instead of failing.
    for (const bool replay : {false, true}) {
        SCOPED_TRACE(replay);
        const kit::ChildRun fifo = run(dir / "fifo", dir / "never", {}, replay);
        EXPECT_NE(fifo.code, 0);
        EXPECT_NE(fifo.err.find("not a regular file"), std::string::npos) << fifo.err;
        EXPECT_FALSE(fs::exists(dir / "never"));
    }
}

// A relative scenario start: beside the route first (a folder of that name passed over), then
// the working folder, then the executable's scenarios; the output holds a byte copy.
TEST_F(PlayRun, AScenarioStartIsFoundCopiedAndReplayedFromRootToml) {
    const std::string scenario = "# a scenario\n[meta]\nname = \"here\"\n";
    fs::create_directories(dir / "work");
    fs::create_directories(dir / "exe" / "scenarios");
    // A folder with the name of a scenario file, beside the route. The search has to pass over it
    // and go on to the working folder.
    fs::create_directories(dir / "sub" / "folder.toml");
    std::ofstream(dir / "sub" / "s.toml") << scenario;
    std::ofstream(dir / "work" / "s.toml") << "# the working folder's\n";
    std::ofstream(dir / "work" / "folder.toml") << "# the working folder's folder.toml\n";
    std::ofstream(dir / "exe" / "scenarios" / "e.toml") << "# the executable's\n";
    const Value steps = Value::parse(R"([{"pick":"cmd:a","after":{"kind":"ground"}}])");
    const fs::path input = dir / "sub" / "route.json";

    struct Case {
        std::string start;
        std::string copied;  // root.toml
        fs::path canonical;  // the root's scenario path
    };
    // Each row is settled at a different place in the search. The name s.toml exists both beside
    // the route and in the working folder, and the one beside the route wins; e.toml is found only
    // among the executable's scenarios.
    const Case cases[] = {
        {"scenario:s.toml", scenario, dir / "sub" / "s.toml"},
        {"folder.toml", "# the working folder's folder.toml\n", dir / "work" / "folder.toml"},
        {"e.toml", "# the executable's\n", dir / "exe" / "scenarios" / "e.toml"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        std::ofstream(input) << kit::route_text(steps, c.start);
        const fs::path out = dir / ("out" + std::to_string(n++));
        const kit::ChildRun ran = run(input, out, {}, false, dir / "work");
        ASSERT_EQ(ran.code, 0) << ran.err;
        EXPECT_EQ(read_text(out / "root.toml"), c.copied);
        // The trace names the copy rather than the original, so the output folder can be replayed
        // without the scenario file it came from.
        EXPECT_EQ(trace_lines(out / "trace.jsonl")[0]["start"], "scenario:root.toml");
        const std::string stored = read_text(out / "snapshots" / "step-0001.json");
        // The snapshot keeps the full path of the original file. The expected path is made
        // canonical as well, so a temporary folder reached through a link still compares equal.
        EXPECT_NE(stored.find("scenario:" + fs::canonical(c.canonical).string()), std::string::npos)
            << stored;
    }

    // "scenario:" before a start of its own names that start.
    std::ofstream(input) << kit::route_text(steps, "scenario:boot");
    // The prefix is taken off and "boot" keeps its own meaning. No scenario file is involved, so
    // no root.toml is written.
    const kit::ChildRun boot = run(input, dir / "boot", {}, false, dir / "work");
    EXPECT_EQ(boot.code, 0) << boot.err;
    EXPECT_EQ(trace_lines(dir / "boot" / "trace.jsonl")[0]["start"], "boot");
    EXPECT_FALSE(fs::exists(dir / "boot" / "root.toml"));

    // The replay finds root.toml beside the trace, whatever the working folder.
    const kit::ChildRun replayed =
        run(dir / "out0" / "trace.jsonl", dir / "again", {}, true, dir.path());
    EXPECT_EQ(replayed.code, 0) << replayed.err;
    EXPECT_EQ(read_text(dir / "again" / "root.toml"), scenario);
}

TEST(PlayRunTexts, NumbersQuotesHintsAndHeaders) {
    // Numbers are padded to four digits but never cut, so step 12345 keeps all five.
    EXPECT_EQ(executor::step_number(7), "0007");
    EXPECT_EQ(executor::step_number(12345), "12345");
    EXPECT_EQ(executor::quote("a\"b\\c\t\r\n"), R"("a\"b\\c\t\r\n")");
    // The length is given because the string starts with a NUL, which would otherwise end it at
    // once. NUL has a short form of its own, while other control characters are written as
    // hexadecimal code points.
    EXPECT_EQ(executor::quote(std::string("\0\x1b", 2)), R"("\0\u{1b}")");
    // The directions are given as west, east and come out as east, west: the hint sorts them, so
    // its text does not depend on the order in the decision. The 12 becomes the upper end of the
    // wait range.
    play::TimeInput part{12, {{"west", 1}, {"east", 2}}};
    EXPECT_EQ(executor::movement_hint(part), R"(; wait:1..12; move directions ["east", "west"])");
    EXPECT_EQ(executor::output_trace_error("File exists"),
              "output trace: File exists; use a fresh --out directory");
    play::Root root;
    root.gamefiles = "s:0123456789abcdef";
    // The text is compared whole, which fixes the order of the keys. There is no "start" key in
    // what this function builds, while the header line of a finished run ends with one.
    EXPECT_EQ(executor::route_header(5, root, 30000, 2).dump(),
              R"({"type":"header","format":2,"hash_version":5,"build":"dc04ab2827cc",)"
              R"("start_tick":5,"gamefiles":"s:0123456789abcdef","timeout_ms":30000,)"
              R"("route_steps":2})");
}

TEST(PlayRunWatchdog, MessagesArriveInOrderAndTheLastSenderEndsIt) {
    auto [sender, receiver] = executor::watchdog_channel();
    EXPECT_TRUE(sender.send(executor::DecisionSeen{"d:1", "menu s:1"}));
    EXPECT_TRUE(sender.send(executor::Shutdown{}));
    // Without a deadline the receiver waits until something arrives. The message sent first comes
    // out first, so Shutdown is not seen before the decision ahead of it.
    auto first = receiver.receive(std::nullopt);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(std::get<executor::DecisionSeen>(*first).decision, "d:1");
    EXPECT_TRUE(std::holds_alternative<executor::Shutdown>(*receiver.receive(std::nullopt)));
    // An empty queue with a deadline in the past: nothing.
    EXPECT_FALSE(receiver.receive(std::chrono::steady_clock::now()).has_value());
    { executor::WatchdogSender gone = std::move(sender); }
    // The only sender was moved into the block above and destroyed there. The receiver then
    // reports Shutdown by itself instead of waiting for ever for a message nobody can send.
    EXPECT_TRUE(std::holds_alternative<executor::Shutdown>(*receiver.receive(std::nullopt)));
}

TEST(PlayRunWatchdog, ASendToAnEndedWatchdogIsRefused) {
    auto channel = executor::watchdog_channel();
    // The sender is copied, so senders still exist when the receiver is destroyed below. The
    // refusal therefore comes from the missing receiver alone, and the caller learns of it from
    // the returned false.
    executor::WatchdogSender sender = channel.first;
    { executor::WatchdogReceiver gone = std::move(channel.second); }
    EXPECT_FALSE(sender.send(executor::Shutdown{}));
}

}  // namespace

namespace {

// A new user's first route on the kit's game folder: the title's "start", the quick start at
// character generation, then an assertion on the ground; its trace replays.
TEST(PlayMode, ABootRouteOfTheBinaryPlaysTheTitleAndReplays) {
    // This test needs the built program and the real game start, not the toy stage, so it is
    // skipped where the program is not available.
    KIT_SKIP_UNLESS_PROGRAM();
    kit::TempDir dir;
    kit::write_road_folder(dir / "games");
    std::ofstream(dir / "route.json") << kit::route_text(
        Value::parse(R"([{"label":"title","pick":"start","after":{"kind":"menu"}},
                         {"label":"quick","pick":"menu:519a.80:30/2"},
                         {"label":"on the ground","assert":{"in_space":false}}])"),
        "boot");
    const std::string games = (dir / "games").string();
    const kit::ChildRun run = kit::run_binary({"--play", (dir / "route.json").string(), "--out",
                                               (dir / "out").string(), "--gamefiles", games});
    EXPECT_EQ(run.code, 0) << run.err;
    // The road folder's W.DAT holds every place of the built-in encounter data: nothing is said.
    EXPECT_EQ(run.err, "");
    // Two picks lead from the title at d:1 through the quick start at d:2 to the ground at d:3.
    // The assertion makes no pick, so it is checked at d:3 too.
    EXPECT_TRUE(run.out.starts_with("complete: furthest step 3 \"on the ground\"; decision d:3; "))
        << run.out;
    EXPECT_TRUE(fs::exists(dir / "out" / "frames" / "0003.png"));

    // The replay is given the same game folder, because a trace is accepted only with files whose
    // digest matches the recorded one.
    const kit::ChildRun replay =
        kit::run_binary({"--play", "--replay", (dir / "out" / "trace.jsonl").string(), "--out",
                         (dir / "again").string(), "--gamefiles", games});
    EXPECT_EQ(replay.code, 0) << replay.err;
    EXPECT_TRUE(replay.out.ends_with(" (replay hash-equal; all branches verified)\n"))
        << replay.out;
}

}  // namespace
