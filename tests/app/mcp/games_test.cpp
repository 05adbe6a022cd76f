// The --mcp serve loop with games: a toy stage booted in place of the game, requests scripted
// in memory, every response read back as JSON.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/mcp/pick_run.h"
#include "app/mcp/serve.h"
#include "app/mcp/tools.h"
#include "engine/core/json/read.h"
#include "engine/core/panic.h"
#include "engine/io/clock.h"
#include "ks1/build_info.h"
#include "ks1/play/prompts.h"
#include "tests/kit/game_folder.h"
#include "tests/kit/play_stage.h"
#include "tests/kit/tempdir.h"

namespace mcp_games_test {

using engine::json::Value;
namespace play = engine::play;

// How the toy game behaves once booted.
struct Toy {
    int presses = 3;               // key presses before the game ends by itself
    std::function<void()> before;  // runs inside the boot, before the stage
    std::function<play::Decision(const kit::ToyStage&)> prompt;
    bool messages = false;  // each decision after the first records a message-box text
    // Scripts the decision and the decision snapshot the stage reports after `presses` key
    // presses (a ground scene with a 16-byte party block to begin with).
    std::function<void(std::size_t presses, play::Decision&, ks1::prompts::DecisionSnapshot&)>
        script;
    std::string boot_note;       // a message recorded at boot
    std::shared_ptr<int> alive;  // counts the booted games whose stage still stands
};

// Held by a booted toy game: counts it alive and records a message when its stack unwinds.
class StageGuard {
public:
    // A null counter switches the guard off altogether: nothing is counted and no "released"
    // message is recorded, so tests that don't set Toy::alive see no extra event from it.
    StageGuard(std::shared_ptr<int> alive, app::mcp::SharedViewRef observed)
        : alive_(std::move(alive)), observed_(std::move(observed)) {
        if (alive_) ++*alive_;
    }
    StageGuard(const StageGuard&) = delete;
    StageGuard& operator=(const StageGuard&) = delete;
    ~StageGuard() {
        if (!alive_) return;
        --*alive_;
        // Written while the old stack unwinds, so this message lands in the shared view after the
        // game's last decision. ReplacementsReleaseEveryStage relies on it to show up if the view
        // is carried over into the next game.
        observed_->take()->messages.push_back("released");
    }

private:
    std::shared_ptr<int> alive_;
    app::mcp::SharedViewRef observed_;
};

// Ten presses are more than any test using this toy sends (five at most), so the game can't end by
// itself halfway through a run.
Toy long_toy() {
    Toy toy;
    toy.presses = 10;
    return toy;
}

// Builds the function that McpServer calls in place of the real boot. It keeps its own copy of the
// toy, but the alive counter is a shared pointer, so the test and every booted game count in the
// same integer. The stage runs to its end inside the call, and the prompt hooks feed the shared
// view from there.
app::mcp::boot::BootFn toy_boot(const Toy& toy) {
    return [toy](const play::Root& root, const std::filesystem::path&, const std::filesystem::path&,
                 std::unique_ptr<engine::GameHost> host,
                 app::mcp::SharedViewRef observed) -> app::mcp::boot::Booted {
        // Runs ahead of the guard, so a hook that throws leaves the alive counter untouched and no
        // stage is ever built.
        if (toy.before) toy.before();
        // Declared before the clock and the stage so that it is destroyed after them: the count
        // drops only once the stage itself is gone, on a normal end as well as on an unwind.
        const StageGuard guard(toy.alive, observed);
        if (!toy.boot_note.empty()) observed->take()->messages.push_back(toy.boot_note);
        engine::VirtualClock clock(root.start_tick);
        kit::ToyStage stage(*host, clock);
        if (toy.prompt) stage.prompt = toy.prompt;
        // The hooks are assigned in the order prompt, messages, script, and each assignment
        // replaces the one before. A toy that sets several of them runs only the last.
        if (toy.messages) {
            stage.prompt = [observed](const kit::ToyStage& at) {
                // No key has been pressed at the first decision, so it records nothing. The
                // decision after press n records "note n".
                if (!at.keys.empty()) {
                    observed->take()->messages.push_back("note " + std::to_string(at.keys.size()));
                }
                return kit::ground_decision();
            };
        }
        if (toy.script) {
            stage.prompt = [observed, script = toy.script](const kit::ToyStage& at) {
                play::Decision decision = kit::ground_decision();
                ks1::prompts::DecisionSnapshot snapshot;
                // Scripts write party bytes 6 and 7 directly, so the block must have its size
                // before the script is called.
                snapshot.scene.party.resize(16);
                script(at.keys.size(), decision, snapshot);
                // The snapshot is put in the shared view before the decision is returned, so the
                // two describe the same moment when the server looks at them.
                observed->take()->snapshot = std::move(snapshot);
                return decision;
            };
        }
        stage.run(toy.presses);
        return std::unique_ptr<ks1::GroundGame>{};
    };
}

class McpGames : public ::testing::Test {
protected:
    // The server is given this folder as its game folder; without it there would be nothing to
    // start from.
    void SetUp() override { kit::write_game_folder(dir / "games"); }

    struct Served {
        engine::Result<void> ended;
        std::vector<Value> out;  // every response line
        std::size_t bytes = 0;   // the output's size
    };

    // Runs one whole server life: the initialize request, then the scripted lines, then end of
    // input. Each call makes a new server, so a game never carries over between calls, while files
    // in the snapshots folder do. The default fail_after lets the writer take any amount of
    // output.
    Served serve(const std::string& input, const Toy& toy = {},
                 std::size_t fail_after = std::string::npos) {
        auto writer = std::make_unique<app::mcp::TextWriter>(fail_after);
        // The server takes ownership of the writer, so this plain pointer is the way back to the
        // text. It stays valid because the local shared pointer keeps the server alive until the
        // function returns.
        app::mcp::TextWriter* out = writer.get();
        auto server = std::make_shared<engine::ExclusiveCell<app::mcp::McpServer>>(
            std::in_place, dir / "games", dir / "exe",
            std::make_unique<app::mcp::TextLineReader>(kInit + input), std::move(writer));
        {
            // The inner scope hands the cell back before serve is given the same cell.
            auto held = server->take();
            held->boot = toy_boot(toy);
            held->snapshots = dir / "snapshots";
        }
        // Braced initializers are evaluated left to right, so serve has finished before the text's
        // size is read. That size still includes the initialize answer, which ClosedOutputMidGame
        // needs.
        Served served{app::mcp::serve(server), {}, out->text.size()};
        std::istringstream lines(out->text);
        for (std::string line; std::getline(lines, line);) {
            served.out.push_back(*engine::json::read(line, {}));
        }
        // With this answer removed, out[i] belongs to the (i + 1)th scripted request as long as
        // every request gets an answer.
        served.out.erase(served.out.begin());  // the initialize answer
        return served;
    }

    // The arguments are pasted in as raw JSON and the line ends in a newline, so calls can be
    // joined with + into one input.
    static std::string call(int id, const std::string& tool, const std::string& args = "{}") {
        return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
               R"(,"method":"tools/call","params":{"name":")" + tool + R"(","arguments":)" + args +
               "}}\n";
    }
    // The pick is raw JSON as well: an option id needs its own quotes, as in R"("cmd:a")", and a
    // number goes in bare.
    static std::string choose(int id, const std::string& decision, const std::string& pick) {
        return call(id, "choose", R"({"decision":")" + decision + R"(","pick":)" + pick + "}");
    }

    // The tool result's text as JSON, with its id and isError.
    struct Tool {
        Value id;
        bool error = false;
        Value body;
    };
    // The body is JSON inside a JSON string: the tool's answer is the text of the first content
    // item and has to be parsed a second time.
    static Tool tool(const Value& response) {
        const Value& result = response.at("result");
        return {response.at("id"), result.at("isError").get<bool>(),
                *engine::json::read(engine::json::text(result.at("content")[0].at("text")), {})};
    }

    static inline const std::string kInit = R"({"jsonrpc":"2.0","id":0,"method":"initialize"})"
                                            "\n";
    kit::TempDir dir;
};

TEST_F(McpGames, StartChooseAndEnd) {
    // Three of the six picks are valid, which is exactly the default toy's three presses. The
    // refused ones in between must not use up a press, or the ids d:2 and d:3 and the point where
    // the game ends would shift.
    const Served served =
        serve(call(1, "game_new") + call(2, "decision") + choose(3, "d:1", R"("cmd:z")") +
              choose(4, "d:9", R"("cmd:a")") + choose(5, "d:1", R"("cmd:a")") +
              choose(6, "d:2", "9223372036854775808") + choose(7, "d:2", R"("cmd:b")") +
              choose(8, "d:3", R"("cmd:a")") + call(9, "state"));
    ASSERT_TRUE(served.ended);
    ASSERT_EQ(served.out.size(), 9u);

    const Tool started = tool(served.out[0]);
    EXPECT_EQ(started.id, 1);
    EXPECT_FALSE(started.error);
    std::vector<std::string> keys;
    for (const auto& [key, value] : started.body.items()) keys.emplace_back(key);
    // Comparing vectors checks the order of the keys too, not just which ones are there.
    EXPECT_EQ(keys, (std::vector<std::string>{"decision", "state", "events", "grants"}));
    EXPECT_EQ(started.body["decision"]["id"], "d:1");
    // Asking for the decision is a plain read: it gives the same one again and moves nothing on.
    EXPECT_EQ(tool(served.out[1]).body["decision"], started.body["decision"]);

    // A pick the decision refuses and one that is no pick at all are both refusals, told apart
    // from a failed game by their reason.
    const Tool refused = tool(served.out[2]);
    EXPECT_TRUE(refused.error);
    EXPECT_TRUE(refused.body["error"].get<std::string>().starts_with("play: "));
    EXPECT_EQ(refused.body["reason"], "refused");
    EXPECT_EQ(refused.body["applied"], 0);
    // 9223372036854775808 is one more than the largest signed 64-bit number, so it can't become a
    // numeric pick at all.
    EXPECT_EQ(tool(served.out[5]).body["reason"], "refused");
    // The stale id is reported even though the pick itself would be valid at d:1, and the game
    // still waits there for the next call.
    EXPECT_EQ(tool(served.out[3]).body["error"], "play: stale decision d:9; expected d:1");

    const Tool chosen = tool(served.out[4]);
    EXPECT_EQ(chosen.id, 5);
    EXPECT_EQ(chosen.body["decision"]["id"], "d:2");
    // A refused pick says what the decision does accept.
    const std::string bad = tool(served.out[5]).body["error"].get<std::string>();
    EXPECT_TRUE(bad.starts_with(std::string(app::mcp::kBadPick) + "; this decision accepts "))
        << bad;
    EXPECT_NE(bad.find("cmd:a"), std::string::npos) << bad;
    EXPECT_EQ(tool(served.out[6]).body["decision"]["id"], "d:3");

    // The third press ends the game: the choose gets the game-end result, which says why.
    Tool ended = tool(served.out[7]);
    EXPECT_FALSE(ended.error);
    const std::string why = ended.body["reason"].get<std::string>();
    EXPECT_TRUE(why.starts_with(R"(the game came to its end after the pick "cmd:a")")) << why;
    EXPECT_NE(why.find(" at d:3, "), std::string::npos) << why;
    // The reason is free text and was checked in pieces above. Without it the rest can be compared
    // whole, which also proves that no further key is present.
    ended.body.erase("reason");
    EXPECT_EQ(
        ended.body,
        (Value{
            {"decision", nullptr}, {"ended", true}, {"applied", 1}, {"events", Value::array()}}));
    EXPECT_EQ(tool(served.out[8]).body["error"], "no active game; call game_new or game_load");
}

TEST_F(McpGames, ChooseUntilStops) {
    struct Case {
        const char* what;
        std::string args;  // after "decision"
        std::string reason;
        int applied;
        std::string decision;
    };
    // With no count given, the number of picks is the count, so using them all up reports "count".
    // Only a count larger than the list, 5 against 3 picks, gives "exhausted". Stops are looked at
    // before the first pick too: the stage already waits at a ground decision, so kind "ground"
    // ends the run with nothing applied.
    const std::vector<Case> cases = {
        {"three picks end on count", R"("picks":["cmd:a","cmd:b","cmd:a"])", "count", 3, "d:4"},
        {"count 5 with three picks", R"("picks":["cmd:a","cmd:b","cmd:a"],"stop":{"count":5})",
         "exhausted", 3, "d:4"},
        {"count 1", R"("picks":["cmd:a","cmd:b"],"stop":{"count":1})", "count", 1, "d:2"},
        {"kind holds at once", R"("picks":["cmd:a"],"stop":{"kind":"ground"})", "kind", 0, "d:1"},
        {"no picks", R"("picks":[])", "count", 0, "d:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Served served = serve(
            call(1, "game_new") + call(2, "choose_until", R"({"decision":"d:1",)" + c.args + "}"),
            long_toy());
        ASSERT_EQ(served.out.size(), 2u);
        const Tool run = tool(served.out[1]);
        EXPECT_FALSE(run.error);
        EXPECT_EQ(run.body["reason"], c.reason);
        EXPECT_EQ(run.body["applied"], c.applied);
        EXPECT_EQ(run.body["decision"]["id"], c.decision);
        // Every applied pick adds one entry to the grants, so a run that stops at once has an
        // empty list.
        EXPECT_EQ(run.body["grants"].size(), static_cast<std::size_t>(c.applied));
    }
}

TEST_F(McpGames, MessagesBecomeEventsOfTheRun) {
    Toy toy = long_toy();
    // The first message comes with the decision after the first press, so a run that watches
    // messages stops there, with two picks left unused.
    toy.messages = true;
    const Served served = serve(
        call(1, "game_new") +
            call(
                2, "choose_until",
                R"({"decision":"d:1","picks":["cmd:a","cmd:a","cmd:a"],"stop":{"message":true}})") +
            choose(3, "d:2", R"("cmd:b")"),
        toy);
    ASSERT_EQ(served.out.size(), 3u);
    const Tool run = tool(served.out[1]);
    EXPECT_EQ(run.body["reason"], "message");
    EXPECT_EQ(run.body["applied"], 1);
    EXPECT_EQ(run.body["events"], Value::array({Value{{"type", "message"}, {"text", "note 1"}}}));
    // Only "note 2" is reported: the events handed out with the previous answer are not repeated.
    EXPECT_EQ(tool(served.out[2]).body["events"],
              Value::array({Value{{"type", "message"}, {"text", "note 2"}}}));
}

// Scripted snapshots: each stop meets the change it watches, in table order.
TEST_F(McpGames, ChooseUntilStopsOnScriptedSnapshots) {
    using Snapshot = ks1::prompts::DecisionSnapshot;
    using Script = std::function<void(std::size_t, play::Decision&, Snapshot&)>;
    constexpr std::size_t kSystem = 6, kArea = 7;
    // k is the number of presses so far, so the decision with id d:(k + 1) sees it. Here the
    // system byte is 1 at d:1 and d:2 and becomes 2 at d:3, which a run starting at d:1 reaches
    // after two picks.
    const Script system_at_2 = [=](std::size_t k, play::Decision&, Snapshot& s) {
        s.scene.party[kSystem] = k >= 2 ? 2 : 1;
    };
    const Script area_at_1 = [=](std::size_t k, play::Decision&, Snapshot& s) {
        s.scene.party[kArea] = k >= 1 ? 5 : 4;
    };
    const Script both_at_1 = [=](std::size_t k, play::Decision&, Snapshot& s) {
        s.scene.party[kSystem] = k >= 1 ? 2 : 1;
        s.scene.party[kArea] = k >= 1 ? 5 : 4;
    };
    const Script program_at_3 = [](std::size_t k, play::Decision& d, Snapshot&) {
        d.context.program = k >= 3 ? "s" : "t";
    };
    const Script layer_at_2 = [](std::size_t k, play::Decision&, Snapshot& s) {
        s.scene.combat.encounter = k >= 2;
    };
    // Gives the stage a flight whose group is the first value up to the second decision and the
    // second value from the third on.
    const auto flight = [](std::int16_t before, std::int16_t from_2) {
        return Script([=](std::size_t k, play::Decision&, Snapshot& s) {
            s.space = ks1::prompts::SpaceView{};
            s.space->group = k >= 2 ? from_2 : before;
        });
    };
    struct Case {
        const char* what;
        Script script;
        std::string stop;
        std::string reason;
        int applied;
    };
    // System, area and program stops compare with the start of the run, whereas combat stops on a
    // state that holds, even at the start: flight(3, 3) applies nothing. Group 0 is already an
    // encounter and -1 is none. Combat is watched without being asked for, until "encounter" is
    // false. When several stops hold at the same decision, the reason follows a fixed order, not
    // the order in the request: kind or combat before system, system before area.
    const std::vector<Case> cases = {
        {"system", system_at_2, R"({"system":true})", "system", 2},
        {"system unwatched", system_at_2, "{}", "count", 4},
        {"area", area_at_1, R"({"area":true})", "area", 1},
        {"area sees a program change", program_at_3, R"({"area":true})", "area", 3},
        {"program", program_at_3, R"({"program":true})", "program", 3},
        {"system before area", both_at_1, R"({"area":true,"system":true})", "system", 1},
        {"kind before system", both_at_1, R"({"kind":"ground","system":true})", "kind", 0},
        {"combat layer", layer_at_2, "{}", "combat", 2},
        {"combat layer unwatched", layer_at_2, R"({"encounter":false})", "count", 4},
        {"flight encounter 0", flight(-1, 0), "{}", "combat", 2},
        {"flight encounter -1", flight(-1, -1), "{}", "count", 4},
        {"flight encounter from the start", flight(3, 3), "{}", "combat", 0},
        {"combat before system", Script([=](std::size_t k, play::Decision& d, Snapshot& s) {
             system_at_2(k, d, s);
             layer_at_2(k, d, s);
         }),
         R"({"system":true})", "combat", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Toy toy = long_toy();
        toy.script = c.script;
        const Served served = serve(
            call(1, "game_new") +
                call(2, "choose_until",
                     R"({"decision":"d:1","picks":["cmd:a","cmd:a","cmd:a","cmd:a"],"stop":)" +
                         c.stop + "}"),
            toy);
        ASSERT_EQ(served.out.size(), 2u);
        const Tool run = tool(served.out[1]);
        EXPECT_FALSE(run.error) << run.body;
        EXPECT_EQ(run.body["reason"], c.reason);
        EXPECT_EQ(run.body["applied"], c.applied);
        // Ids start at d:1 and go up by one for each applied pick.
        EXPECT_EQ(run.body["decision"]["id"], "d:" + std::to_string(c.applied + 1));
    }
}

// The flight values reach the state as the snapshot holds them.
TEST_F(McpGames, StateShowsTheScriptedFlight) {
    Toy toy = long_toy();
    toy.script = [](std::size_t, play::Decision&, ks1::prompts::DecisionSnapshot& s) {
        // The position and velocity include negative numbers, so a value read as unsigned would
        // show up in the state.
        s.space = ks1::prompts::SpaceView{-5, 7, 1, -2, 3, 4, 1, 2};
        s.scene.party[6] = 9;
    };
    const Served served = serve(call(1, "game_new") + call(2, "state"), toy);
    ASSERT_EQ(served.out.size(), 2u);
    const Value state = tool(served.out[1]).body;
    EXPECT_EQ(state["ship"]["flight"], (Value{{"position", Value::array({-5, 7})},
                                              {"velocity", Value::array({1, -2})},
                                              {"heading", 3},
                                              {"thrust", 4},
                                              {"station", 1},
                                              {"encounter", 2}}));
    EXPECT_EQ(state["position"]["system"], 9);
    // Byte 7 was left at the zero that resize gave it, and a zero area is shown as null, not as
    // the number 0.
    EXPECT_TRUE(state["position"]["area"].is_null());
}

TEST_F(McpGames, CombatWatchingAndRefusedPicks) {
    Toy combat = long_toy();
    // The stage offers a combat turn at every decision, so a run that watches combat has its
    // reason from the beginning and one that doesn't goes on to its count.
    combat.prompt = [](const kit::ToyStage&) {
        return kit::key_decision(play::kCombatTurn, {{"end", 'e'}});
    };
    struct Case {
        const char* stop;
        std::string reason;
    };
    // "combat" wins when both switches are given: false turns the watch off despite "encounter"
    // being true. On its own, "encounter" decides.
    for (const Case& c : {Case{"{}", "combat"}, Case{R"({"encounter":true})", "combat"},
                          Case{R"({"combat":false,"encounter":true})", "count"},
                          Case{R"({"encounter":false})", "count"}}) {
        SCOPED_TRACE(c.stop);
        const Served served = serve(
            call(1, "game_new") +
                call(2, "choose_until",
                     std::string(R"({"decision":"d:1","picks":["end"],"stop":)") + c.stop + "}"),
            combat);
        ASSERT_EQ(served.out.size(), 2u);
        EXPECT_EQ(tool(served.out[1]).body["reason"], c.reason);
    }

    // A refusal in the middle of a list ends the run but takes nothing back. The first pick stays
    // applied, the third is never tried, and the game waits at d:2.
    const Served refused = serve(
        call(1, "game_new") +
            call(2, "choose_until", R"({"decision":"d:1","picks":["cmd:a","cmd:q","cmd:a"]})") +
            call(3, "decision"),
        long_toy());
    ASSERT_EQ(refused.out.size(), 3u);
    const Tool run = tool(refused.out[1]);
    EXPECT_TRUE(run.error);
    EXPECT_EQ(run.body["applied"], 1);
    EXPECT_EQ(run.body["reason"], "refused");
    EXPECT_EQ(tool(refused.out[2]).body["decision"]["id"], "d:2");
}

TEST_F(McpGames, FailuresAnswerTheCallAndServeOn) {
    struct Case {
        const char* what;
        std::function<void()> before;
        std::string text;
    };
    // Both hooks fail inside the boot, one through the engine's fatal and one through a play
    // exception. Each has to turn into the answer of the game_new that caused it.
    const std::vector<Case> cases = {
        {"a stage fatal", [] { engine::fatal(1, "toy: broken"); }, "toy: broken"},
        {"a play error", [] { throw play::PlayError(play::MissingDecision{}); },
         "play session: MissingDecision"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Toy toy;
        toy.before = c.before;
        const Served served = serve(call(1, "game_new") + call(2, "state"), toy);
        ASSERT_TRUE(served.ended);
        ASSERT_EQ(served.out.size(), 2u);
        const Tool failed = tool(served.out[0]);
        EXPECT_TRUE(failed.error);
        EXPECT_EQ(failed.body, (Value{{"error", c.text}}));
        // A failed first start leaves no game behind, and the server goes on reading requests.
        EXPECT_EQ(tool(served.out[1]).body["error"], "no active game; call game_new or game_load");
    }
}

TEST_F(McpGames, ReplacementAndEndOfInput) {
    // The third call fails because scenario names are case-sensitive; the default one is
    // "quickstart". The fourth is valid and replaces the game that stood at d:2.
    const Served served = serve(call(1, "game_new") + choose(2, "d:1", R"("cmd:a")") +
                                call(3, "game_new", R"({"start":"Quickstart"})") +
                                call(4, "game_new", R"({"tick":0})") + call(5, "trace"));
    ASSERT_TRUE(served.ended);
    ASSERT_EQ(served.out.size(), 5u);
    EXPECT_EQ(tool(served.out[2]).body["error"], "scenario not found");
    const Tool replaced = tool(served.out[3]);
    EXPECT_EQ(replaced.id, 4);
    EXPECT_EQ(replaced.body["decision"]["id"], "d:1");
    const Tool traced = tool(served.out[4]);
    // An explicit tick of 0 is kept as a real start tick, and the new game begins with an empty
    // journal at d:1 instead of carrying on from the old one.
    EXPECT_EQ(traced.body["root"]["start_tick"], 0);
    EXPECT_EQ(traced.body["root"]["scenario"], "quickstart");
    EXPECT_TRUE(traced.body["journal"]["entries"].empty());
    EXPECT_EQ(traced.body["at"]["decision"], "d:1");
}

// Each replacement unwinds the old game's whole stack; what it leaves in the shared view on the
// way out is gone before the new game starts, and end of input mid-game unwinds the last one.
TEST_F(McpGames, ReplacementsReleaseEveryStage) {
    Toy toy = long_toy();
    // Setting the counter also makes the guard record "released". If a replaced game's message got
    // through, the second, third and fourth answers would hold it besides "booted".
    toy.alive = std::make_shared<int>(0);
    toy.boot_note = "booted";
    std::string input = call(1, "game_new");
    for (int id = 2; id <= 4; ++id) input += call(id, "game_new");
    input += choose(5, "d:1", R"("cmd:a")");
    const Served served = serve(input, toy);
    ASSERT_TRUE(served.ended);
    ASSERT_EQ(served.out.size(), 5u);
    const Value booted = Value::array({Value{{"type", "message"}, {"text", "booted"}}});
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tool(served.out[i]).body["events"], booted);
    }
    EXPECT_EQ(tool(served.out[4]).body["events"], Value::array());
    // Four games were counted in. Three left when they were replaced and the last at the end of
    // input, so anything above zero means a stage is still standing.
    EXPECT_EQ(*toy.alive, 0);
}

// Output that closes mid-game ends the server with the stream's error (exit 2 in --mcp mode),
// the game unwound.
TEST_F(McpGames, ClosedOutputMidGame) {
    Toy toy = long_toy();
    toy.alive = std::make_shared<int>(0);
    // Room for the initialize answer and the start's result, then no more.
    const std::size_t room = serve(call(1, "game_new"), toy).bytes;
    const Served closed =
        serve(call(1, "game_new") + choose(2, "d:1", R"("cmd:a")") + call(3, "state"), toy, room);
    ASSERT_FALSE(closed.ended);
    EXPECT_EQ(closed.ended.error(), "mcp: writing standard output: Broken pipe");
    // Just the start's result fits. The answer to the pick fails to be written, and that ends the
    // server before the state call gets one.
    ASSERT_EQ(closed.out.size(), 1u);
    EXPECT_EQ(tool(closed.out[0]).body["decision"]["id"], "d:1");
    EXPECT_EQ(*toy.alive, 0);
}

TEST_F(McpGames, SnapshotsRestoreToTheSameDecision) {
    // The save and the restore run in two separate servers that share only the folder, so the
    // snapshot file has to carry everything needed to reach d:2 again.
    const Served saved = serve(call(1, "game_new") + choose(2, "d:1", R"("cmd:a")") +
                                   call(3, "snapshot_save") + call(4, "trace"),
                               long_toy());
    ASSERT_EQ(saved.out.size(), 4u);
    const Tool snapshot = tool(saved.out[2]);
    ASSERT_FALSE(snapshot.error) << snapshot.body;
    EXPECT_EQ(snapshot.body["name"], "Snapshot");
    const std::string id = snapshot.body["id"].get<std::string>();
    EXPECT_TRUE(id.starts_with("ks1-"));
    const Value at = tool(saved.out[3]).body["at"];

    const Served restored =
        serve(call(1, "snapshot_list") + call(2, "snapshot_restore", R"({"id":")" + id + "\"}") +
                  call(3, "trace") + call(4, "snapshot_restore", R"({"id":"../x"})"),
              long_toy());
    // The list answers without a game running, and the restore needs none to replace.
    ASSERT_EQ(restored.out.size(), 4u);
    EXPECT_EQ(tool(restored.out[0]).body["snapshots"][0]["id"], id);
    EXPECT_EQ(tool(restored.out[1]).body["decision"]["id"], "d:2");
    // The whole position is compared, not just the decision id, so a replay that ended in a
    // different state would be noticed.
    EXPECT_EQ(tool(restored.out[2]).body["at"], at);
    EXPECT_TRUE(tool(restored.out[3]).error);

    // A snapshot of another build is refused by the store; JSON paths in the folder load.
    const std::filesystem::path file = dir / "snapshots" / (id + ".json");
    std::string text = kit::read_file(file);
    // This server has the default toy with three presses. Replaying the single saved pick uses one
    // of them, so the game is still running at d:2.
    const Served by_path = serve(call(1, "game_load", R"({"path":")" + file.string() + "\"}"));
    ASSERT_EQ(by_path.out.size(), 1u);
    EXPECT_EQ(tool(by_path.out[0]).body["decision"]["id"], "d:2");
    const std::size_t build = text.find(std::string(ks1::kBuildId));
    ASSERT_NE(build, std::string::npos);
    // The new id may differ in length from the real one, which does no harm because the file is
    // text that is parsed again.
    text.replace(build, ks1::kBuildId.size(), "otherbuild01");
    kit::write_file(file, text);
    const Served foreign = serve(call(1, "snapshot_restore", R"({"id":")" + id + "\"}"));
    ASSERT_EQ(foreign.out.size(), 1u);
    EXPECT_TRUE(tool(foreign.out[0]).error);
    EXPECT_NE(tool(foreign.out[0]).body["error"].get<std::string>().find("otherbuild01"),
              std::string::npos);
}

// A failed start leaves the running game where it was.
TEST_F(McpGames, FailedLoadsChangeNothing) {
    std::filesystem::create_directories(dir / "snapshots/sub");
    kit::write_file(dir / "snapshots/sub/a.json", "{}");
    kit::write_file(dir / "save.JSON", "not a save");
    // Named pipes in a save's and a snapshot's place are refused without waiting for a writer.
    ASSERT_EQ(::mkfifo((dir / "fifo1").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "snapshots/fifo.json").c_str(), 0600), 0);
    // Saves of exactly 16 MiB reach the decoder; one byte more is refused unread.
    constexpr std::uintmax_t kLimit = 16u << 20;
    for (const auto& [name, size] :
         {std::pair{"limit.kssav", kLimit}, {"over.kssav", kLimit + 1}}) {
        kit::write_file(dir / name, "");
        // Growing an empty file fills it with zero bytes, so neither file is a valid save. The
        // error tells which check was reached: "save: " comes from the decoder, the size message
        // from the check in front of it.
        std::filesystem::resize_file(dir / name, size);
    }
    const auto path = [](const std::filesystem::path& file) {
        return R"({"path":")" + file.string() + "\"}";
    };
    struct Case {
        const char* what;
        std::string args;
        std::string text;  // the error's beginning
    };
    // The file below the snapshot folder exists, so its error is about the place and not about a
    // missing file. The extension is compared with case: save.JSON goes to the save decoder, which
    // then rejects its content.
    const std::vector<Case> cases = {
        {"a JSON path below the snapshot folder", path(dir / "snapshots/sub/a.json"),
         "snapshot JSON must be in the snapshot directory; use a local snapshot id"},
        {"a missing JSON path", path(dir / "snapshots/none.json"), "No such file or directory"},
        {"capital JSON is a save", path(dir / "save.JSON"), "save: "},
        {"a missing save", path(dir / "none.kssav"), "No such file or directory"},
        {"a named pipe as a save", path(dir / "fifo1"),
         (dir / "fifo1").string() + ": not a regular file"},
        {"a named pipe as a snapshot", path(dir / "snapshots/fifo.json"),
         "play snapshot: not a regular file"},
        {"a save of 16 MiB", path(dir / "limit.kssav"), "save: "},
        {"a save of 16 MiB and a byte", path(dir / "over.kssav"), "save exceeds 16 MiB"},
        {"a bad snapshot id", R"({"snapshot":"../x"})", "play: snapshot id must contain"},
        {"an unknown scenario", R"({"scenario":"boot"})", "scenario not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Served served = serve(call(1, "game_new") + call(2, "game_load", c.args) +
                                    choose(3, "d:1", R"("cmd:a")"));
        ASSERT_EQ(served.out.size(), 3u);
        const Tool failed = tool(served.out[1]);
        EXPECT_TRUE(failed.error);
        EXPECT_TRUE(failed.body["error"].get<std::string>().starts_with(c.text)) << failed.body;
        // The pick made for d:1 is still accepted after the failed load and leads to d:2, so the
        // first game was neither replaced nor moved.
        EXPECT_EQ(tool(served.out[2]).body["decision"]["id"], "d:2");
    }
}

TEST(McpTools, SnapshotNaming) {
    // The id joins the third argument and the time as one count of nanoseconds: 1700000000 seconds
    // and 5 give 1700000000000000005. In the created text the nanoseconds are padded to nine
    // digits.
    const auto naming = app::mcp::snapshot_naming(1700000000, 5, 42);
    EXPECT_EQ(naming.id, "ks1-42-1700000000000000005");
    EXPECT_EQ(naming.created, "1700000000.000000005 UTC Unix");
    // Past 2^64 nanoseconds the count still comes out whole.
    EXPECT_EQ(app::mcp::snapshot_naming(20000000000, 0, 1).id, "ks1-1-20000000000000000000");
}

TEST(McpTools, ParsePick) {
    play::Decision text;
    text.kind = play::kText;
    text.options.push_back({"done", "DONE", {}, nullptr, true});
    play::Decision menu;
    struct Case {
        const char* pick;
        const play::Decision* decision;
        std::optional<play::Pick> want;
    };
    // A string is read by the decision it answers: at a text decision an option's id stays an id
    // and anything else is typed text, while at other decisions it is taken as an id even if no
    // option has it. Quantities must fit 32 unsigned bits, so 4294967295 passes and 4294967296
    // doesn't. Unknown keys such as "x" are ignored.
    const std::vector<Case> cases = {
        {"-9223372036854775808", &menu, play::PickNumber{INT64_MIN}},
        {"9223372036854775808", &menu, std::nullopt},
        {R"("done")", &text, play::PickId{"done"}},
        {R"("Bob")", &text, play::PickText{"Bob"}},
        {R"("Bob")", &menu, play::PickId{"Bob"}},
        {R"({"row":"r1","qty":4294967295,"x":1})", &menu, play::PickRow{"r1", 4294967295u}},
        {R"({"row":"r1","qty":4294967296})", &menu, std::nullopt},
        {R"({"row":"r1","qty":-1})", &menu, std::nullopt},
        {"1.5", &menu, std::nullopt},
        {"null", &menu, std::nullopt},
        {"[1]", &menu, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pick);
        const auto got = app::mcp::parse_pick(*engine::json::read(c.pick, {}), *c.decision);
        if (c.want) {
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, *c.want);
        } else {
            EXPECT_EQ(got.error(), std::string(app::mcp::kBadPick));
        }
    }
}

TEST(McpTools, ResolveScenario) {
    kit::TempDir dir;
    std::filesystem::create_directories(dir / "exe/scenarios");
    // The file is empty on purpose: resolving a name only finds the file and doesn't read a
    // scenario from it.
    kit::write_file(dir / "exe/scenarios/first.toml", "");
    const auto found = app::mcp::resolve_scenario(dir / "exe", "first");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found,
              "scenario:" + std::filesystem::canonical(dir / "exe/scenarios/first.toml").string());
    // The extension is optional, and both spellings give the same canonical path.
    EXPECT_EQ(app::mcp::resolve_scenario(dir / "exe", "first.toml"), found);
    EXPECT_EQ(app::mcp::resolve_scenario(dir / "exe", "second").error(), "scenario not found");
}

// The decision ids of a trace answer's entries and its page.
std::pair<std::vector<std::string>, Value> page_of(const Value& body) {
    std::vector<std::string> ids;
    for (const Value& entry : body["journal"]["entries"]) ids.push_back(entry["decision"]);
    return {ids, body["page"]};
}

// The trace answers a page of the journal and says which one.
TEST_F(McpGames, TracePagesTheJournal) {
    std::string input = call(1, "game_new");
    // Pick i answers d:i and has call id i + 1, because game_new took id 1. The four traces are
    // therefore out[6] to out[9].
    for (int i = 1; i <= 5; ++i) input += choose(i + 1, "d:" + std::to_string(i), R"("cmd:a")");
    input += call(7, "trace") + call(8, "trace", R"({"limit":2})") +
             call(9, "trace", R"({"from":1,"limit":2})") + call(10, "trace", R"({"from":99})");
    const Served served = serve(input, long_toy());
    ASSERT_EQ(served.out.size(), 10u);
    const auto page = [](std::uint64_t from, std::uint64_t count, std::uint64_t limit) {
        return Value{{"from", from}, {"count", count}, {"total", 5}, {"limit", limit}};
    };
    using Ids = std::vector<std::string>;
    EXPECT_EQ(page_of(tool(served.out[6]).body),
              std::make_pair(Ids{"d:1", "d:2", "d:3", "d:4", "d:5"}, page(0, 5, 200)));
    // With a limit and no "from", the page is the end of the journal: 5 entries and a limit of 2
    // start at 3.
    EXPECT_EQ(page_of(tool(served.out[7]).body), std::make_pair(Ids{"d:4", "d:5"}, page(3, 2, 2)));
    EXPECT_EQ(page_of(tool(served.out[8]).body), std::make_pair(Ids{"d:2", "d:3"}, page(1, 2, 2)));
    // A start past the end is brought back to the total, 5, and gives an empty page, not an error.
    EXPECT_EQ(page_of(tool(served.out[9]).body), std::make_pair(Ids{}, page(5, 0, 200)));
}

// A snapshot whose replay diverges is refused with the divergence, and the game it was to
// replace plays on from where it was; a stray file in the folder hides no snapshot.
TEST_F(McpGames, ADivergingRestoreKeepsTheRunningGame) {
    const Served saved =
        serve(call(1, "game_new") + choose(2, "d:1", R"("cmd:a")") + call(3, "snapshot_save"),
              long_toy());
    ASSERT_EQ(saved.out.size(), 3u);
    const std::string id = tool(saved.out[2]).body["id"].get<std::string>();
    const std::filesystem::path file = dir / "snapshots" / (id + ".json");
    std::string text = kit::read_file(file);
    // Changes the first "before" hash after its "s:" mark, 16 digits for 16, so the file still
    // parses and fails only when the replay compares its first entry.
    const std::size_t before = text.find("\"before\"");
    ASSERT_NE(before, std::string::npos);
    const std::size_t hash = text.find("s:", before);
    ASSERT_NE(hash, std::string::npos);
    text.replace(hash + 2, 16, "0123456789abcdef");
    kit::write_file(file, text);
    kit::write_file(dir / "snapshots" / "stray.json", "[]");

    // The running game is taken to d:3 while the snapshot stands at d:2, so the decision asked for
    // after the refusal shows which of the two is being played.
    const Served served = serve(
        call(1, "game_new") + choose(2, "d:1", R"("cmd:a")") + choose(3, "d:2", R"("cmd:a")") +
            call(4, "snapshot_restore", R"({"id":")" + id + "\"}") + call(5, "decision") +
            choose(6, "d:3", R"("cmd:a")") + call(7, "snapshot_list"),
        long_toy());
    ASSERT_EQ(served.out.size(), 7u);
    const Tool refused = tool(served.out[3]);
    EXPECT_TRUE(refused.error);
    EXPECT_NE(refused.body["error"].get<std::string>().find("replay diverged at 0"),
              std::string::npos)
        << refused.body;
    EXPECT_EQ(tool(served.out[4]).body["decision"]["id"], "d:3");
    EXPECT_EQ(tool(served.out[5]).body["decision"]["id"], "d:4");
    const Tool listed = tool(served.out[6]);
    // The changed snapshot is still listed, since listing doesn't replay anything. The stray file
    // parses as JSON but is no snapshot, so it is named among the faults and the list goes on.
    ASSERT_EQ(listed.body["snapshots"].size(), 1u) << listed.body;
    EXPECT_EQ(listed.body["snapshots"][0]["id"], id);
    ASSERT_EQ(listed.body["faults"].size(), 1u) << listed.body;
    EXPECT_EQ(listed.body["faults"][0]["file"], "stray.json");
}

}  // namespace mcp_games_test
