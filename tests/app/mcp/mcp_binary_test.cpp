// The --mcp mode of the ks1 binary over real pipes.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include <optional>
#include <variant>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/json/read.h"
#include "engine/core/json/write.h"
#include "engine/io/files.h"
#include "tests/kit/game_folder.h"
#include "tests/kit/program_run.h"
#include "tests/kit/road_fight.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/road_ground.h"
#include "tests/kit/road_saves.h"
#include "tests/kit/road_space.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"

namespace {

using kit::ChildRun;

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            lines.emplace_back(text);
            break;
        }
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

TEST(McpMode, ServesUntilTheInputEnds) {
    KIT_SKIP_UNLESS_PROGRAM();
    const ChildRun run =
        kit::run_binary_fed({"--mcp"},
                            "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n\r\n"
                            "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/list\"}\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n"
              "{\"jsonrpc\":\"2.0\",\"id\":2,\"error\":{\"code\":-32000,\"message\":\"initialize "
              "first\"}}\n");
}

TEST(McpMode, AnOverlongLineEndsTheModeAsTheEndOfInput) {
    KIT_SKIP_UNLESS_PROGRAM();
    const std::string line = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"" +
                             std::string(1048576, ' ') + "}\n{\"jsonrpc\":\"2.0\",\"id\":2," +
                             "\"method\":\"ping\"}\n";
    const ChildRun run = kit::run_binary_fed({"--mcp"}, line);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out,
              "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32600,\"message\":\"request "
              "exceeds 1 MiB\"}}\n");
}

TEST(McpMode, StreamFailuresEndWithCode2) {
    KIT_SKIP_UNLESS_PROGRAM();
    const ChildRun closed_out = kit::run_binary_fed(
        {"--mcp"}, "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n", true);
    EXPECT_EQ(closed_out.code, 2);
    EXPECT_EQ(closed_out.err, "mcp: writing standard output: Broken pipe\n");

    const ChildRun closed_in = kit::run_binary({"--mcp"}, kit::ChildInput::Closed);
    EXPECT_EQ(closed_in.code, 2);
    EXPECT_EQ(closed_in.err, "mcp: reading standard input: Bad file descriptor\n");
    EXPECT_EQ(closed_in.out, "");
}

// A few thousand seeded malformed lines: one error each, then a ping is still answered.
TEST(McpMode, FloodOfMalformedLines) {
    KIT_SKIP_UNLESS_PROGRAM();
    std::mt19937 random(20261216);
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    const std::vector<std::string> ids = {"1.5", "null", "true", "[1]", "{}", "1e3", "-0.0"};
    std::string input;
    std::size_t count = 0;
    for (std::size_t i = 0; i < 3000; ++i) {
        std::string line;
        switch (i % 9) {
            case 0: {  // a request cut short
                const std::string whole = fmt::format(
                    R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"x"}}}})",
                    i);
                line = whole.substr(0, 1 + pick(whole.size() - 1));
                break;
            }
            case 1:  // random bytes, no newline among them
                line = "#";
                for (std::size_t n = pick(200); n > 0; --n) {
                    char c = static_cast<char>(pick(256));
                    line += c == '\n' ? 'x' : c;
                }
                break;
            case 2:  // ids of the kinds that make a request invalid
                line = R"({"jsonrpc":"2.0","id":)" + ids[pick(ids.size())] + R"(,"method":"ping"})";
                break;
            case 3:  // nesting past 128 levels
                line = std::string(129 + pick(2000), '[');
                break;
            case 4:  // a repeated key
                line = fmt::format(R"({{"jsonrpc":"2.0","id":{},"id":{},"method":"ping"}})", i, i);
                break;
            case 5:  // bytes that are not UTF-8 in a string
                line = "{\"jsonrpc\":\"2.0\",\"id\":\"\xED\xA0\x80\",\"method\":\"ping\"}";
                break;
            case 6:  // a byte-order mark
                line = "\xEF\xBB\xBF{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}";
                break;
            case 7:  // a valid request but for its version
                line = fmt::format(R"({{"jsonrpc":"2.0 ","id":{},"method":"ping"}})", i);
                break;
            default:  // large, just under the limit, unterminated
                line = "[\"" + std::string(i == 8 || i == 1808 ? 1048000 : 1000 + pick(5000), 'a');
                break;
        }
        input += line + "\n";
        ++count;
    }
    const std::string after = "{\"jsonrpc\":\"2.0\",\"id\":\"after\",\"method\":\"ping\"}\n";
    const auto expect_errors = [](const std::vector<std::string>& lines, std::size_t from,
                                  std::size_t n) {
        for (std::size_t i = from; i < from + n; ++i) {
            const auto message = engine::json::read(lines[i]);
            ASSERT_TRUE(message.has_value()) << lines[i];
            ASSERT_TRUE(message->contains("error")) << lines[i];
            const int code = (*message)["error"]["code"].get<int>();
            ASSERT_TRUE(code == -32700 || code == -32600) << lines[i];
        }
    };

    const ChildRun run = kit::run_binary_fed({"--mcp"}, input + after);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), count + 1);
    expect_errors(lines, 0, count);
    EXPECT_EQ(lines.back(), "{\"jsonrpc\":\"2.0\",\"id\":\"after\",\"result\":{}}");

    // The same flood on the kit's game folder while a game waits at its title decision: the
    // game is still there to answer afterwards.
    kit::TempDir dir;
    kit::write_road_folder(dir / "games");
    const std::string start =
        "{\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"initialize\"}\n"
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"game_new","arguments":{"start":"boot"}}})"
        "\n";
    const std::string choose =
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"choose","arguments":{"decision":"d:1","pick":"start"}}})"
        "\n";
    const ChildRun game = kit::run_binary_fed({"--mcp", "--gamefiles", (dir / "games").string()},
                                              start + input + choose + after);
    EXPECT_EQ(game.code, 0);
    EXPECT_EQ(game.err, "");
    const std::vector<std::string> game_lines = lines_of(game.out);
    ASSERT_EQ(game_lines.size(), count + 4);
    EXPECT_NE(game_lines[1].find(R"(\"program\":\"title\")"), std::string::npos) << game_lines[1];
    expect_errors(game_lines, 2, count);
    EXPECT_NE(game_lines[count + 2].find(R"(\"program\":\"cg\")"), std::string::npos)
        << game_lines[count + 2];
    EXPECT_EQ(game_lines.back(), "{\"jsonrpc\":\"2.0\",\"id\":\"after\",\"result\":{}}");
}

std::string tool_call(int id, const std::string& name, const std::string& arguments) {
    return fmt::format(
               R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"{}","arguments":{}}}}})",
               id, name, arguments) +
           "\n";
}

// The JSON text of a tool result line.
engine::json::Value tool_text(const std::string& line) {
    const auto message = engine::json::read(line);
    EXPECT_TRUE(message.has_value()) << line;
    const auto& content = (*message)["result"]["content"][0];
    return *engine::json::read(engine::json::text(content["text"]));
}

engine::Bytes base64_decoded(std::string_view text) {
    const std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    engine::Bytes out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') break;
        bits = (bits << 6) | static_cast<std::uint32_t>(alphabet.find(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return out;
}

// A new user's first game on the kit's synthetic game folder: the title, its trace and view,
// then character generation; end of input in the middle of the game is silent.
TEST(McpMode, PlaysTheTitleIntoCharacterGeneration) {
    KIT_SKIP_UNLESS_PROGRAM();
    kit::TempDir dir;
    kit::write_game_folder(dir / "games");
    const std::string init = R"({"jsonrpc":"2.0","id":0,"method":"initialize"})"
                             "\n";
    const std::string input = init + tool_call(1, "game_new", R"({"start":"boot"})") +
                              tool_call(2, "trace", "{}") + tool_call(3, "view", "{}") +
                              tool_call(4, "choose", R"({"decision":"d:1","pick":"start"})");
    const ChildRun run =
        kit::run_binary_fed({"--mcp", "--gamefiles", (dir / "games").string()}, input);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 5u) << run.out;

    const auto title = tool_text(lines[1]);
    EXPECT_EQ(title["decision"]["id"], "d:1");
    EXPECT_EQ(title["decision"]["context"]["program"], "title");
    EXPECT_EQ(tool_text(lines[2])["root"]["start_tick"], 1234);

    const auto view = engine::json::read(lines[3]);
    ASSERT_TRUE(view.has_value());
    const auto& image = (*view)["result"]["content"][0];
    EXPECT_EQ(image["mimeType"], "image/png");
    const kit::Picture picture = kit::read_png(base64_decoded(engine::json::text(image["data"])));
    EXPECT_EQ(picture.width, 320u);
    EXPECT_EQ(picture.height, 200u);

    const auto chargen = tool_text(lines[4]);
    EXPECT_EQ(chargen["decision"]["id"], "d:2");
    EXPECT_NE(chargen["decision"]["context"]["program"], "title");
}

// Three replacements (a title and character generation between two quick starts): the last
// start's text log is the messages of a fresh quick start, nothing carried from the games it
// replaced, and the sanitized binary ends with nothing left over.
TEST(McpMode, ThreeReplacementsLeaveOnlyTheNewGamesTextLog) {
    KIT_SKIP_UNLESS_PROGRAM();
    kit::TempDir dir;
    kit::write_road_folder(dir / "games");
    const std::string init = R"({"jsonrpc":"2.0","id":0,"method":"initialize"})"
                             "\n";
    const std::vector<std::string> starts = {"quickstart", "boot", "chargen", "quickstart"};
    std::string input = init;
    for (std::size_t i = 0; i < starts.size(); ++i)
        input +=
            tool_call(static_cast<int>(i + 1), "game_new", R"({"start":")" + starts[i] + R"("})");
    input += tool_call(9, "state", "{}");
    const ChildRun run =
        kit::run_binary_fed({"--mcp", "--gamefiles", (dir / "games").string()}, input);
    EXPECT_EQ(run.code, 0);
    // Each ground start reloads the encounter definitions, whose places the kit folder's W.DAT
    // holds: nothing is said.
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), starts.size() + 2) << run.out;
    const auto first = tool_text(lines[1]);
    const auto last = tool_text(lines[4]);
    const engine::json::Value log = engine::json::Value::array(
        {{{"type", "message"}, {"text", "Please wait, loading digitized sounds ..."}},
         {{"type", "message"}, {"text", "You have arrived."}}});
    EXPECT_EQ(first["events"], log);
    EXPECT_EQ(last["events"], log);
    EXPECT_NE(tool_text(lines[2])["events"], log);
    EXPECT_EQ(last["decision"]["id"], "d:1");
    EXPECT_EQ(tool_text(lines[5])["messages"], engine::json::Value::array());
}

// The program `name` on the PATH, or nothing.
std::optional<std::filesystem::path> on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path == nullptr ? "" : path;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

// The official SDK's stdio client (pinned by scripts/mcp-sdk, installed by scripts/install-deps)
// drives the mode; the script checks each answer as it arrives.
// The SDK client script run by node with `args` after the binary, or why it cannot run here.
std::variant<ChildRun, std::string> run_sdk_script(const std::vector<std::string>& args) {
    const auto node = on_path("node");
    if (!node) return std::string("node is not installed");
    const std::filesystem::path source = KS_SOURCE_DIR;
    const std::filesystem::path modules = source / "build/mcp-sdk/node_modules";
    if (!std::filesystem::exists(modules / "@modelcontextprotocol/sdk/package.json")) {
        return std::string("the MCP SDK is not installed (scripts/install-deps installs it)");
    }
    std::vector<std::string> all = {(source / "tests/app/mcp/sdk_client.cjs").string(),
                                    kit::binary_path()};
    all.insert(all.end(), args.begin(), args.end());
    return kit::run_program(node->string(), all, {{"NODE_PATH", modules.string()}});
}

TEST(McpSdk, TheOfficialStdioClientDrivesTheMode) {
    auto outcome = run_sdk_script({});
    if (auto* why = std::get_if<std::string>(&outcome)) GTEST_SKIP() << *why;
    const ChildRun& run = std::get<ChildRun>(outcome);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "sdk: ok\n");
    EXPECT_EQ(run.err, "");
}

// The same client on a game from the kit's synthetic folder (what write-gamefolder writes): the
// title, its trace, the view's image that the script saves, then character generation.
TEST(McpSdk, TheOfficialStdioClientPlaysTheKitFolder) {
    kit::TempDir dir;
    kit::write_road_folder(dir / "games");
    auto outcome = run_sdk_script({(dir / "games").string(), (dir / "view.png").string()});
    if (auto* why = std::get_if<std::string>(&outcome)) GTEST_SKIP() << *why;
    const ChildRun& run = std::get<ChildRun>(outcome);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "sdk: ok\n");
    EXPECT_EQ(run.err, "");
    const std::string png = kit::read_file(dir / "view.png");
    const kit::Picture picture = kit::read_png(engine::Bytes(png.begin(), png.end()));
    EXPECT_EQ(picture.width, 320u);
    EXPECT_EQ(picture.height, 200u);
}

}  // namespace

// A quick-start game on the kit's folder answered with `picks` in turn (decisions d:1, d:2,
// ...), then a "decision" call: every request is answered and the server ends with its input.
struct PlayedPicks {
    std::vector<engine::json::Value> answers;  // the tool texts of the chooses, in order
    engine::json::Value last;                  // the decision of the closing call
};

PlayedPicks play_picks(const std::vector<std::string>& picks) {
    kit::TempDir dir;
    kit::write_road_folder(dir / "games");
    std::string input = "{\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"initialize\"}\n" +
                        tool_call(1, "game_new", "{}");
    for (std::size_t i = 0; i < picks.size(); ++i)
        input += tool_call(static_cast<int>(i) + 2, "choose",
                           fmt::format(R"({{"decision":"d:{}","pick":"{}"}})", i + 1, picks[i]));
    input += tool_call(static_cast<int>(picks.size()) + 2, "decision", "{}");
    const ChildRun run =
        kit::run_binary_fed({"--mcp", "--gamefiles", (dir / "games").string()}, input);
    EXPECT_EQ(run.code, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    PlayedPicks played;
    EXPECT_EQ(lines.size(), picks.size() + 3) << run.out;
    if (lines.size() != picks.size() + 3) return played;
    for (std::size_t i = 0; i < picks.size(); ++i) {
        played.answers.push_back(tool_text(lines[i + 2]));
        EXPECT_FALSE(played.answers.back().contains("error")) << picks[i] << ": " << lines[i + 2];
    }
    played.last = tool_text(lines.back())["decision"];
    return played;
}

// Time picks in space, a launch under a move that still had ticks, and the starport's
// acknowledgements answered with their default: each once left the server spinning for good.
TEST(McpMode, TimePicksAndAcknowledgementsAreAnswered) {
    KIT_SKIP_UNLESS_PROGRAM();
    struct Case {
        std::string name;
        std::vector<std::string> picks;
        std::string kind;           // of the decision reached at the end
        std::uint64_t granted = 0;  // ticks the last pick's grant used, when it is a time pick
    };
    const std::vector<Case> cases = {
        {"wait in space", {"move:east:3", "move:east:3", "wait:10"}, "space", 10},
        {"thrust in space", {"move:east:3", "move:east:3", "move:forward:5"}, "space", 5},
        {"launch under a move", {"move:east:6", "move:east:6"}, "space", 0},
        {"information", {"move:west:6", "move:west:20", "cmd:info", "continue"}, "", 0},
        {"save", {"move:west:6", "move:west:20", "cmd:save", "continue"}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlayedPicks played = play_picks(c.picks);
        ASSERT_EQ(played.answers.size(), c.picks.size());
        ASSERT_TRUE(played.last.is_object()) << played.last;
        if (!c.kind.empty()) {
            EXPECT_EQ(played.last["kind"], c.kind);
        }
        if (c.granted != 0) {
            const auto& grants = played.answers.back()["grants"];
            ASSERT_EQ(grants.size(), 1u) << grants;
            EXPECT_EQ(grants[0]["used"], c.granted) << grants;
            EXPECT_EQ(grants[0]["remaining"], 0u) << grants;
        }
    }
}

namespace {

// One `ks1 --mcp` process over pipes on a game folder, asked one request at a time as an agent
// asks: each answer is read before the next request is written.
class McpPlayer {
public:
    McpPlayer(const std::filesystem::path& games, const std::filesystem::path& folder) {
        const std::string path = kit::binary_path();
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("McpPlayer: no pipe");
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("McpPlayer: fork failed");
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            for (const int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            const std::string games_arg = games.string();
            const char* argv[] = {path.c_str(), "--mcp", "--gamefiles", games_arg.c_str(), nullptr};
            ::execv(path.c_str(), const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
        ::signal(SIGPIPE, SIG_IGN);
        request(R"("method":"initialize")");
    }

    McpPlayer(const McpPlayer&) = delete;
    McpPlayer& operator=(const McpPlayer&) = delete;

    ~McpPlayer() {
        if (pid_ > 0) close();
    }

    // The JSON text of tool `name`'s answer; null when the server gave none in time.
    engine::json::Value tool(const std::string& name, const std::string& arguments) {
        const std::string line = tool_line(name, arguments);
        if (line.empty()) return nullptr;
        return tool_text(line);
    }

    // The whole answer line of tool `name`; empty when the server gave none in time.
    std::string tool_line(const std::string& name, const std::string& arguments) {
        return request(fmt::format(
            R"("method":"tools/call","params":{{"name":"{}","arguments":{}}})", name, arguments));
    }

    // Ends the input; the server's exit code (-1 when it had to be killed).
    int close() {
        ::close(in_);
        int status = 0;
        for (int i = 0; i < 600 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(100000);
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            status = -1;
        }
        ::close(out_);
        pid_ = -1;
        return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // Writes a request with the next id; its answer line, empty after 60 s without one.
    std::string request(const std::string& body) {
        const std::string line =
            fmt::format(R"({{"jsonrpc":"2.0","id":{},{}}})", ++next_id_, body) + "\n";
        if (::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (buffer_.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{out_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return {};
            char chunk[65536];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        const std::size_t end = buffer_.find('\n');
        std::string answer = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return answer;
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int next_id_ = 0;
    std::string buffer_;
};

bool offers(const engine::json::Value& decision, const std::string& id) {
    for (const auto& option : decision["options"])
        if (option["id"] == id && option.value("enabled", true)) return true;
    return false;
}

// The fight player's pick at a fight turn: the party goes first, the acting member fires at
// the first ambusher it can, else the turn ends.
std::string fight_pick(const engine::json::Value& decision) {
    if (offers(decision, "first:party")) return "first:party";
    for (const std::uint8_t npc : kit::kAmbushers) {
        const std::string fire = fmt::format("fire:npc/{}", npc);
        if (offers(decision, fire)) return fire;
    }
    return "end_turn";
}

// The id of the enabled option labelled `label`, or the label itself (which is refused).
std::string option_labelled(const engine::json::Value& decision, const std::string& label) {
    for (const auto& option : decision["options"])
        if (option["label"] == label && option.value("enabled", true))
            return option["id"].get<std::string>();
    return label;
}

// A road an agent plays on the kit's folder: from the quick start or a kit save, picks as a
// decision offers them. "label:L" picks the option labelled L; "fight" picks by fight_pick for
// as long as the decision is a fight turn.
struct Road {
    std::string name;
    std::string save;  // a kit save's slot file ("game1.kssav", ...), empty for the quick start
    std::vector<std::string> picks;
};

struct RoadEnd {
    std::vector<engine::json::Value> answers;  // every choose's answer, in order
    engine::json::Value decision;              // the last decision
    engine::json::Value state;                 // the last answer's state
    int code = -1;                             // the server's exit code
};

RoadEnd play_road(const Road& road) {
    kit::TempDir dir;
    kit::write_road_folder(dir / "games");
    std::filesystem::create_directories(dir / "work");
    kit::write_road_saves(dir.path());
    McpPlayer player(dir / "games", dir / "work");
    RoadEnd end;
    engine::json::Value answer =
        road.save.empty() ? player.tool("game_new", "{}")
                          : player.tool("game_load", fmt::format(R"({{"path":"{}"}})",
                                                                 (dir / road.save).string()));
    const auto choose = [&](const std::string& pick) {
        answer = player.tool("choose", fmt::format(R"({{"decision":"{}","pick":"{}"}})",
                                                   end.decision["id"].get<std::string>(), pick));
        EXPECT_TRUE(answer.is_object()) << road.name << ": no answer to " << pick;
        if (!answer.is_object()) return false;
        EXPECT_FALSE(answer.contains("error")) << road.name << ": " << pick << ": " << answer;
        end.answers.push_back(answer);
        return answer.contains("decision") && answer["decision"].is_object();
    };
    bool going = answer.is_object() && answer["decision"].is_object();
    if (going) end.decision = answer["decision"];
    for (const std::string& pick : road.picks) {
        if (!going) break;
        if (pick == "fight") {
            for (int turn = 0; going && turn < 500 && end.decision["kind"] == "combat.turn";
                 ++turn) {
                going = choose(fight_pick(end.decision));
                if (going) end.decision = answer["decision"];
            }
            continue;
        }
        going = choose(pick.starts_with("label:") ? option_labelled(end.decision, pick.substr(6))
                                                  : pick);
        if (going) end.decision = answer["decision"];
    }
    if (answer.is_object()) end.state = answer["state"];
    end.code = player.close();
    return end;
}

// Whether any answer's events hold a message or message list with `text` in it.
bool said(const std::vector<engine::json::Value>& answers, std::string_view text) {
    for (const auto& answer : answers)
        for (const auto& event : answer["events"]) {
            const auto& t = event.value("text", engine::json::Value());
            if (t.is_string() && t.get<std::string>().find(text) != std::string::npos) return true;
            if (t.is_array())
                for (const auto& line : t)
                    if (line.get<std::string>().find(text) != std::string::npos) return true;
        }
    return false;
}

bool event_of(const std::vector<engine::json::Value>& answers, std::string_view type) {
    for (const auto& answer : answers)
        for (const auto& event : answer["events"])
            if (event["type"] == type) return true;
    return false;
}

}  // namespace

// What an agent reaches on the kit's folder with the offered options alone: a person talked to,
// the second level through its door, a jump to the other system, and a fight won. Each road is
// checked by what the answers and the last decision and state say.
TEST(McpMode, AnAgentReachesEveryStageOfTheKitFolder) {
    KIT_SKIP_UNLESS_PROGRAM();
    struct Case {
        Road road;
        std::function<void(const RoadEnd&)> check;
    };
    const std::vector<Case> cases = {
        // Two steps north, a turn west to face the talker, and the talk: its words are noted.
        {{"talk", "", {"move:north:2", "move:west:2", "cmd:talk"}},
         [](const RoadEnd& end) {
             EXPECT_TRUE(said(end.answers, kit::kRoadTalkText));
             EXPECT_EQ(end.decision["kind"], "ground");
             EXPECT_EQ(end.state["position"]["cell"], engine::json::Value::array({20, 6}));
         }},
        // North past the object's cell onto the door: level 1 greets the party by its name.
        {{"door", "", {"move:north:2", "move:north:2"}},
         [](const RoadEnd& end) {
             EXPECT_TRUE(
                 said(end.answers, std::string("Welcome to ") + std::string(kit::kRoadAnnexName)));
             EXPECT_EQ(end.state["position"]["level"], 1);
             EXPECT_EQ(end.state["position"]["cell"],
                       engine::json::Value::array({kit::kRoadAnnexRow, kit::kRoadAnnexCol}));
         }},
        // East onto the launch column, off the dock, the jump menu's one system in reach.
        {{"jump", "", {"move:east:3", "move:east:3", "cmd:launch", "cmd:jump", "label:Sys1"}},
         [](const RoadEnd& end) {
             EXPECT_EQ(end.decision["kind"], "space");
             EXPECT_EQ(end.state["screen"], "space");
             EXPECT_EQ(end.state["position"]["system"], 1);
         }},
        // The kit's ambush fought to its end: the party stands on the ground again.
        {{"fight", "game1.kssav", {"fight"}},
         [](const RoadEnd& end) {
             ASSERT_FALSE(end.answers.empty());
             EXPECT_TRUE(event_of(end.answers, "encounter_end"));
             EXPECT_EQ(end.decision["kind"], "ground");
             EXPECT_TRUE(end.state["combat"].is_null()) << end.state["combat"];
             bool standing = false;
             for (const auto& member : end.state["party"]) standing |= member["alive"] == true;
             EXPECT_TRUE(standing) << end.state["party"];
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road.name);
        const RoadEnd end = play_road(c.road);
        EXPECT_EQ(end.code, 0);
        ASSERT_TRUE(end.decision.is_object());
        ASSERT_TRUE(end.state.is_object());
        c.check(end);
    }
}

namespace {

// A player on a fresh kit folder with a working folder of its own.
struct KitPlay {
    kit::TempDir dir;
    std::filesystem::path work = dir / "work";

    KitPlay() {
        kit::write_road_folder(dir / "games");
        std::filesystem::create_directories(work);
    }
};

std::string choose_args(const engine::json::Value& decision, const std::string& pick) {
    return fmt::format(R"({{"decision":"{}","pick":"{}"}})", decision["id"].get<std::string>(),
                       pick);
}

bool has_fault(const engine::json::Value& answer, std::string_view text) {
    for (const auto& event : answer["events"])
        if (event["type"] == "fault" && event["text"] == text) return true;
    return false;
}

}  // namespace

// The main menu's SAVED GAMES, offered and enabled, has no saves to offer an agent: its pick
// ends the game, and the answer says so as every other end does, naming no folder of the
// machine.
TEST(McpMode, SavedGamesInCharacterGenerationEndsTheGameWithItsReason) {
    KIT_SKIP_UNLESS_PROGRAM();
    KitPlay play;
    McpPlayer player(play.dir / "games", play.work);
    const auto menu = player.tool("game_new", R"({"start":"chargen"})")["decision"];
    ASSERT_TRUE(menu.is_object());
    const std::string saved = option_labelled(menu, "SAVED GAMES");
    const auto answer = player.tool("choose", choose_args(menu, saved));
    ASSERT_TRUE(answer.is_object());
    EXPECT_FALSE(answer.contains("error")) << answer;
    EXPECT_EQ(answer["ended"], true);
    EXPECT_TRUE(answer["decision"].is_null());
    const std::string reason = answer["reason"].get<std::string>();
    EXPECT_NE(reason.find("SAVED GAMES"), std::string::npos) << reason;
    EXPECT_NE(reason.find("Use game_load with a remaster save path"), std::string::npos) << reason;
    const std::string text = engine::json::compact(answer);
    for (const std::filesystem::path& folder :
         {std::filesystem::path(kit::binary_path()).parent_path(), play.dir.path()})
        EXPECT_EQ(text.find(folder.string()), std::string::npos) << text;
    EXPECT_EQ(player.tool("decision", "{}")["error"], "no active game; call game_new or game_load");
    EXPECT_EQ(player.close(), 0);
}

// A fault the game goes on past reaches the answer of the pick that met it: the talk to a
// scenario's person whose message (the default one) names a word the kit's dictionary lacks.
TEST(McpMode, ATalkFaultIsAnEventOfItsAnswer) {
    KIT_SKIP_UNLESS_PROGRAM();
    KitPlay play;
    std::filesystem::create_directories(play.work / "scenarios");
    kit::write_file(play.work / "scenarios/fight.toml", R"(
[meta]
format = 1.5
name = "fight"
version = "1"
author = "kit"
purpose = "play"

[place]
world = 0
area = 0
level = 0
cell = [22, 6]

[[npc]]
id = "thug"
role = "thug"
at = [21, 6]
attitude = "hostile"
)");
    McpPlayer player(play.dir / "games", play.work);
    auto decision = player.tool("game_new", R"({"start":"fight"})")["decision"];
    ASSERT_TRUE(decision.is_object());
    decision = player.tool("choose", choose_args(decision, "move:north:1"))["decision"];
    ASSERT_TRUE(decision.is_object());
    const auto talked = player.tool("choose", choose_args(decision, "cmd:talk"));
    EXPECT_TRUE(has_fault(talked, "dialogue: invalid dictionary index 999")) << talked["events"];
    EXPECT_EQ(player.close(), 0);
}

// The name field states the limits it applies: its 14 characters (its buffer's 15 less the
// end) and its 76 pixels, in which ten of the road font's 7-pixel capitals fit; an eleventh is
// refused with those same limits.
TEST(McpMode, TheNameFieldStatesTheLimitItApplies) {
    KIT_SKIP_UNLESS_PROGRAM();
    KitPlay play;
    McpPlayer player(play.dir / "games", play.work);
    // The kit's road to the name box: a new character, its careers' first entries.
    const std::vector<std::string> road = {
        "menu:519a.80:30/0",   "menu:519a.80:30/1",   "menu:519a.80:30/0",
        "menu:56a6.118:220/0", "menu:56a6.118:170/0", "menu:519a.110:150/0",
        "menu:519a.103:170/0", "menu:519a.103:170/0", "menu:56a6.100:175/0"};
    auto decision = player.tool("game_new", R"({"start":"chargen"})")["decision"];
    for (const std::string& pick : road) {
        ASSERT_TRUE(decision.is_object()) << pick;
        decision = player.tool("choose", choose_args(decision, pick))["decision"];
    }
    ASSERT_TRUE(decision.is_object());
    ASSERT_EQ(decision["kind"], "text");
    EXPECT_EQ(decision["input"]["max_len"], 14);
    const auto refused = player.tool("choose", choose_args(decision, std::string(11, 'A')));
    EXPECT_NE(refused["error"].get<std::string>().find(
                  "a text of at most 14 characters whose widths add up to at most 76 pixels"),
              std::string::npos)
        << refused;
    const auto named = player.tool("choose", choose_args(decision, std::string(10, 'A')));
    EXPECT_FALSE(named.contains("error")) << named;
    EXPECT_TRUE(named["decision"].is_object()) << named;
    EXPECT_EQ(player.close(), 0);
}

// The ground clock moves by the ticks a wait's grant reports, and a landing goes on from the
// flight's time instead of the time before the launch.
TEST(McpMode, WaitsAndLandingsMoveTheClockOnByWhatTheyUsed) {
    KIT_SKIP_UNLESS_PROGRAM();
    KitPlay play;
    McpPlayer player(play.dir / "games", play.work);
    auto answer = player.tool("game_new", "{}");
    const auto tick = [](const engine::json::Value& a) {
        return a["state"]["time"]["tick"].get<std::uint64_t>();
    };
    for (const std::uint64_t n : {1u, 10u}) {
        SCOPED_TRACE(n);
        const std::uint64_t before = tick(answer);
        answer = player.tool("choose", choose_args(answer["decision"], fmt::format("wait:{}", n)));
        ASSERT_EQ(answer["grants"].size(), 1u) << answer;
        EXPECT_EQ(answer["grants"][0]["used"], n);
        EXPECT_EQ(tick(answer), before + n);
    }
    for (const std::string pick : {"move:east:3", "move:east:3", "wait:200"}) {
        answer = player.tool("choose", choose_args(answer["decision"], pick));
        ASSERT_TRUE(answer["decision"].is_object()) << pick << ": " << answer;
    }
    ASSERT_EQ(answer["state"]["screen"], "space");
    const std::uint64_t flown = tick(answer);
    answer = player.tool("choose", choose_args(answer["decision"], "cmd:land"));
    ASSERT_EQ(answer["state"]["screen"], "ground") << answer;
    EXPECT_GE(tick(answer), flown);
    EXPECT_EQ(player.close(), 0);
}

// A long batch answers in bounded time with the part it applied and why it stopped; the
// rest can follow from the decision it stopped at.
TEST(McpMode, ALongBatchAnswersWithThePartItApplied) {
    KIT_SKIP_UNLESS_PROGRAM();
    KitPlay play;
    McpPlayer player(play.dir / "games", play.work);
    const auto start = player.tool("game_new", "{}");
    std::string picks;
    for (int i = 0; i < 100; ++i) picks += std::string(i == 0 ? "" : ",") + "\"wait:65535\"";
    const auto answer =
        player.tool("choose_until", fmt::format(R"({{"decision":"{}","picks":[{}]}})",
                                                start["decision"]["id"].get<std::string>(), picks));
    ASSERT_TRUE(answer.is_object()) << "no answer within a minute";
    EXPECT_EQ(answer["reason"], "time");
    const std::uint64_t applied = answer["applied"].get<std::uint64_t>();
    EXPECT_GE(applied, 1u);
    EXPECT_LT(applied, 100u);
    EXPECT_EQ(answer["grants"].size(), applied);
    EXPECT_EQ(player.tool("decision", "{}")["decision"]["id"], answer["decision"]["id"]);
    EXPECT_EQ(player.close(), 0);
}

// Found by the soak (seed 1 from the ambush save): a step past the cells the acting member can
// reach is refused, and the answer must say so, as a refusal, not as a game that failed: the
// fight goes on at the same decision.
TEST(McpMode, AStepPastTheReachableCellsIsARefusalAndTheFightGoesOn) {
    KIT_SKIP_UNLESS_PROGRAM();
    kit::TempDir dir;
    kit::write_road_folder(dir / "games");
    std::filesystem::create_directories(dir / "work");
    ASSERT_TRUE(engine::files::write_path(dir / "game1.kssav", kit::road_ambush_save()));
    McpPlayer player(dir / "games", dir / "work");
    engine::json::Value answer =
        player.tool("game_load", fmt::format(R"({{"path":"{}"}})", (dir / "game1.kssav").string()));
    // "menu:0" on the member's menu is Break, which shows the party menu: "back" leaves it.
    const std::vector<std::string> picks = {
        "first:party", "move:south:2", "menu:skyfarer/3",  "menu:0",      "back",
        "fire:npc/2",  "first:npcs",   "move:northwest:2", "menu:npc/15", "back",
        "menu:npc/1",  "menu:5",       "first:npcs"};
    for (const std::string& pick : picks) {
        ASSERT_TRUE(answer["decision"].is_object()) << pick << ": " << answer;
        answer =
            player.tool("choose", fmt::format(R"({{"decision":"{}","pick":"{}"}})",
                                              answer["decision"]["id"].get<std::string>(), pick));
    }
    ASSERT_EQ(answer["decision"]["kind"], "combat.turn") << answer;
    const std::string id = answer["decision"]["id"].get<std::string>();
    const engine::json::Value refused =
        player.tool("choose", fmt::format(R"({{"decision":"{}","pick":"move:east:5"}})", id));
    EXPECT_EQ(refused["reason"], "refused") << refused;
    EXPECT_NE(refused["error"].get<std::string>().find("outside the reachable movement range"),
              std::string::npos)
        << refused;
    EXPECT_EQ(player.tool("decision", "{}")["decision"]["id"], id);
    EXPECT_EQ(player.close(), 0);
}

// The kit's ship saves played by an agent: each takes off a few steps east, and the crew
// stations key opens the station of the leading member; the hostile save's ship jumps to the
// system of the encounter groups, takes off from its world and meets a group on its way out,
// which the gunner station then aims at.
TEST(McpMode, AnAgentReachesEveryShipStationOfTheKitSaves) {
    KIT_SKIP_UNLESS_PROGRAM();
    const auto road = [](std::string save, const std::vector<std::string>& then) {
        Road r{save, std::move(save), {"move:east:3", "move:east:3", "cmd:launch"}};
        r.picks.insert(r.picks.end(), then.begin(), then.end());
        return r;
    };
    struct Case {
        Road road;
        std::string table;  // the station (or crew record) the last decision belongs to
        std::string offered;
    };
    const std::vector<Case> cases = {
        {road("game5.kssav",
              {"cmd:jump", "label:Sys2", "cmd:launch", "wait:5", "cmd:stations", "cmd:target"}),
         "station:11", "cmd:fire"},
        {road("game6.kssav", {"cmd:stations"}), "station:13", "cmd:load"},
        {road("game7.kssav", {"cmd:stations", "cmd:char/0"}), "held:0", "cmd:equip"},
        {road("game8.kssav", {"cmd:stations", "cmd:repair"}), "station:14", "back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road.name);
        const RoadEnd end = play_road(c.road);
        EXPECT_EQ(end.code, 0);
        ASSERT_TRUE(end.decision.is_object());
        ASSERT_TRUE(end.state.is_object());
        EXPECT_EQ(end.decision["kind"], "menu");
        EXPECT_EQ(end.decision["context"]["table"], c.table) << end.decision;
        EXPECT_TRUE(offers(end.decision, c.offered)) << end.decision;
        EXPECT_EQ(end.state["screen"], "space");
        if (c.road.save != "game5.kssav") continue;
        // The encounter began in the system of the groups, with the group the ship met.
        EXPECT_TRUE(event_of(end.answers, "encounter_start"));
        EXPECT_EQ(end.state["position"]["system"], kit::kRoadHostileSystem);
        EXPECT_GE(end.state["ship"]["flight"]["encounter"].get<int>(), 1);
    }
}

// The hostile save's gunner destroys a ship that carries goods and takes some of them: the
// group's first ship stands in the gun's view after one turn (the gun's direction and the
// grid's place the save's draws give it), the sharp gunner's one shot at full charge wrecks
// it, and the wreck's hold is offered; a hold's box taken into the party's first slot fills
// it, and the flight goes on.
TEST(McpMode, TheHostileSavesGunnerWrecksAShipAndTakesItsCargo) {
    KIT_SKIP_UNLESS_PROGRAM();
    const Road road{"cargo transfer",
                    "game5.kssav",
                    {"move:east:3", "move:east:3", "cmd:launch", "cmd:jump", "label:Sys2",
                     "cmd:launch", "wait:5", "cmd:stations", "cmd:right", "cmd:target", "cmd:fire",
                     "cmd:transfer", "menu:1c1c/0", "menu:1c1c/0", "back"}};
    const RoadEnd end = play_road(road);
    EXPECT_EQ(end.code, 0);
    ASSERT_EQ(end.answers.size(), road.picks.size());
    const auto decision_after = [&](std::string_view pick) {
        const auto at = std::find(road.picks.begin(), road.picks.end(), pick) - road.picks.begin();
        return end.answers[static_cast<std::size_t>(at)]["decision"];
    };
    EXPECT_TRUE(offers(decision_after("cmd:fire"), "cmd:transfer")) << decision_after("cmd:fire");
    const engine::json::Value hold = decision_after("cmd:transfer");
    EXPECT_EQ(hold["context"]["routine"], "1C1C") << hold;
    EXPECT_TRUE(offers(hold, "menu:1c1c/0")) << hold;
    const engine::json::Value& before = end.answers[0]["state"]["ship"]["cargo"];
    const engine::json::Value& after = end.answers.back()["state"]["ship"]["cargo"];
    ASSERT_TRUE(before.is_array() && after.is_array());
    EXPECT_EQ(before[0], 0);
    EXPECT_NE(after[0], 0) << after;
    EXPECT_EQ(end.state["screen"], "space");
}

// The hostile save's crew moves a member from the sick bay to the communications station at
// the encounter (nobody sits there in any kit save; rows 6 and 5 of the station menu): the station
// opens with its contacts, the systems' list, and a ship of the group picked on the tactical map is
// identified, after which the station goes on. These picks once ended the game at the station's
// first screen, whose formats the kit's S.DAT lacked ("S station: unused format arguments").
TEST(McpMode, TheHostileSavesCrewSeatsAnOperatorWhoIdentifiesAShip) {
    KIT_SKIP_UNLESS_PROGRAM();
    const Road road{"communications",
                    "game5.kssav",
                    {"move:east:3", "move:east:3", "cmd:launch", "cmd:jump", "label:Sys2",
                     "cmd:launch", "wait:5", "cmd:stations", "cmd:assign", "menu:1c1c/6",
                     "menu:1c1c/5", "accept", "cmd:identify", "ship/0"}};
    const RoadEnd end = play_road(road);
    EXPECT_EQ(end.code, 0);
    ASSERT_EQ(end.answers.size(), road.picks.size());
    const auto after = [&](std::size_t back) { return end.answers[end.answers.size() - back]; };
    const engine::json::Value seated = after(4);
    EXPECT_EQ(seated["decision"]["context"]["routine"], "communications") << seated["decision"];
    EXPECT_EQ(seated["decision"]["context"]["table"], "station:15");
    const engine::json::Value& seats = seated["state"]["ship"]["stations"];
    ASSERT_TRUE(seats.is_array());
    EXPECT_EQ(seats[5], 5) << seats;  // the sick bay's member now at communications
    EXPECT_EQ(seats[6], 0) << seats;
    EXPECT_EQ(after(3)["decision"]["context"]["table"], "station:15");
    const engine::json::Value map = after(2)["decision"];
    EXPECT_EQ(map["context"]["routine"], "6743.select") << map;
    EXPECT_TRUE(offers(map, "ship/0")) << map;
    const engine::json::Value reported = after(1)["decision"];
    EXPECT_EQ(reported["context"]["table"], "station:15") << reported;
    EXPECT_TRUE(offers(reported, "cmd:identify")) << reported;
    EXPECT_FALSE(after(1).value("ended", false));
}

// The launcher save's gunner loads a missile at the encounter: Reload lists the magazine's
// twenty slots, the first slot's missile goes into the first of the four tubes, and the station
// goes on. Unlike the station's other keys the loading passes ticks, after which the group's
// ships can have their turn at the station's next wait (the one way found for time to pass at
// a station under an agent).
TEST(McpMode, TheLauncherSavesGunnerLoadsAMissileAndTimePasses) {
    KIT_SKIP_UNLESS_PROGRAM();
    const Road road{
        "missile",
        "auto2.kssav",
        {"move:east:3", "move:east:3", "cmd:launch", "cmd:jump", "label:Sys2", "cmd:launch",
         "wait:5", "cmd:stations", "cmd:reload", "menu:1c1c/0", "menu:1c1c/0"}};
    const RoadEnd end = play_road(road);
    EXPECT_EQ(end.code, 0);
    ASSERT_EQ(end.answers.size(), road.picks.size());
    const auto after = [&](std::size_t back) { return end.answers[end.answers.size() - back]; };
    const engine::json::Value station = after(4)["decision"];
    EXPECT_EQ(station["context"]["table"], "station:12") << station;
    const engine::json::Value magazine = after(3)["decision"];
    EXPECT_TRUE(offers(magazine, "menu:1c1c/19")) << magazine;
    EXPECT_FALSE(offers(magazine, "menu:1c1c/20")) << magazine;
    const engine::json::Value tubes = after(2)["decision"];
    EXPECT_TRUE(offers(tubes, "menu:1c1c/3")) << tubes;
    EXPECT_FALSE(offers(tubes, "menu:1c1c/4")) << tubes;
    EXPECT_EQ(after(1)["decision"]["context"]["table"], "station:12") << after(1)["decision"];
    const auto tick = [](const engine::json::Value& answer) {
        return answer["state"]["time"]["tick"].get<std::int64_t>();
    };
    EXPECT_GT(tick(after(1)), tick(after(4)));
    EXPECT_EQ(tick(after(3)), tick(after(4))) << "the station's keys pass no time";
}

// A restore after a long stretch of record-page picks (no loop top between them) holds what the
// played game held: the same decision and state, the same frame, and the next pick (which
// changes the state) leads both to the same place.
TEST(McpMode, ARestoreAfterRecordPagePicksHoldsThePlayedGame) {
    KIT_SKIP_UNLESS_PROGRAM();
    KitPlay kit;
    McpPlayer player(kit.dir / "games", kit.work);
    const engine::json::Value started = player.tool("game_new", "{}");
    engine::json::Value decision = started["decision"];
    ASSERT_TRUE(decision.is_object()) << started;
    const auto pick = [&](const std::string& id) {
        const engine::json::Value answer = player.tool("choose", choose_args(decision, id));
        ASSERT_TRUE(answer.is_object() && answer["decision"].is_object()) << id << ": " << answer;
        decision = answer["decision"];
    };
    pick("cmd:char/0");
    for (int i = 0; i < 40; ++i) pick("cmd:next-skill");
    // What the game holds at a decision: its id and state hash, the full state, the frame.
    struct Held {
        engine::json::Value decision, state;
        std::string view;
    };
    const auto held = [&] {
        const auto view = engine::json::read(player.tool_line("view", "{}"));
        Held h{decision, player.tool("state", "{}"),
               view ? (*view)["result"]["content"][0].value("data", std::string()) : ""};
        h.decision.erase("events");
        return h;
    };
    const Held saved = held();
    const engine::json::Value snapshot = player.tool("snapshot_save", R"({"name":"pages"})");
    ASSERT_TRUE(snapshot.contains("id")) << snapshot;
    pick("cmd:next-skill");
    const Held next = held();
    ASSERT_NE(next.state, saved.state) << "the next skill page changes nothing";

    const engine::json::Value restored = player.tool(
        "snapshot_restore", fmt::format(R"({{"id":"{}"}})", snapshot["id"].get<std::string>()));
    ASSERT_TRUE(restored.is_object() && restored["decision"].is_object()) << restored;
    decision = restored["decision"];
    const Held again = held();
    EXPECT_EQ(again.decision, saved.decision);
    EXPECT_EQ(again.state, saved.state);
    EXPECT_EQ(again.view, saved.view);
    pick("cmd:next-skill");
    const Held after = held();
    EXPECT_EQ(after.decision, next.decision);
    EXPECT_EQ(after.state, next.state);
    EXPECT_EQ(after.view, next.view);
    EXPECT_EQ(player.close(), 0);
}
