#pragma once

// The MCP server's protocol layer: JSON-RPC 2.0, one compact message a line, over a line
// reader and a writer. One serve call reads lines until it has handled one request.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/mcp/boot/boot_session.h"
#include "app/mcp/host/shared_view.h"
#include "app/mcp/streams.h"
#include "engine/core/json/read.h"
#include "engine/play/journal.h"
#include "engine/play/session.h"

namespace app::mcp {

using engine::json::Value;

// Request lines may hold this many bytes, their newline included.
inline constexpr std::size_t kMaxLineBytes = 1048576;
// Levels of arrays and objects a request may nest.
inline constexpr std::size_t kMaxRequestDepth = 128;

// The call that waits for its result while the game runs on: the picks still to apply, what
// happened on the way and when to stop. A game start leaves an empty one.
struct PickRun {
    std::deque<Value> picks;
    std::vector<Value> events;
    Value id;                       // the waiting tools/call's id
    Value stop;                     // choose_until's stop conditions, an object
    std::optional<Value> start;     // the observation when the run began
    std::optional<Value> previous;  // the observation at the last decision seen
    std::uint64_t count = 0;        // the most picks the run may apply
    std::uint64_t applied = 0;
    std::uint64_t journal_start = 0;  // answer-journal entries when the run began
    bool until = false;               // a choose_until run
    std::string last_pick;            // the last pick applied, in words (an ended game's why)
    std::chrono::steady_clock::time_point began;  // when the call came in
};

// The real time after which a choose_until run answers with the picks it has applied, well
// inside the minute MCP clients wait for an answer by default.
inline constexpr std::chrono::seconds kPickRunTime{10};

// The server's state, one per --mcp run.
struct McpServer {
    static constexpr const char* kWhat = "mcp: the server";

    McpServer(std::filesystem::path gamefiles_folder, std::filesystem::path exe_folder,
              std::unique_ptr<LineReader> reader, std::unique_ptr<Writer> writer)
        : gamefiles(std::move(gamefiles_folder)),
          exe_dir(std::move(exe_folder)),
          input(std::move(reader)),
          output(std::move(writer)) {}

    std::filesystem::path gamefiles;  // the 1990 game-file folder chosen at start-up
    std::filesystem::path exe_dir;    // scenarios, saves and data lie under it
    std::filesystem::path snapshots = "acceptance/local/play/snapshots";
    std::optional<engine::play::Root> current;  // the running game's start
    std::optional<PickRun> pending;             // the call awaiting a later decision
    // The running game as a snapshot, taken when a replayed start replaces it: played again
    // when the replay diverges.
    std::optional<engine::play::Snapshot> fallback;
    SharedViewRef shared = std::make_shared<SharedViewCell>();
    boot::BootFn boot = boot::default_boot();
    std::unique_ptr<LineReader> input;
    std::unique_ptr<Writer> output;
    bool initialized = false;
    std::string line;  // the request line being handled
};

// What a tools/call hands back.
namespace outcome {
struct Value {
    engine::json::Value value;  // a tool result with "isError" false
};
struct Failed {
    std::string text;  // {"error": text} with "isError" true
};
struct Answered {};  // the pending decision is answered; the result follows later
struct Written {};   // the response is already written
}  // namespace outcome
using ToolOutcome =
    std::variant<outcome::Value, outcome::Failed, outcome::Answered, outcome::Written>;

// A game to start: its root and, for a snapshot, the snapshot whose journal is replayed.
struct StartRequest {
    engine::play::Root root;
    std::optional<engine::play::Snapshot> snapshot;
    // The game the start replaces, to be played again if the snapshot's replay diverges.
    std::optional<engine::play::Snapshot> fallback;
};

// The server's own unwinding, caught only by the serve loop. It derives from no standard
// exception, so that nothing in the stages catching std::exception intercepts it.
class ServerUnwind {
public:
    struct InputEnded {};  // input ended, or a request line exceeded 1 MiB
    struct StreamFailed {
        std::string text;
    };
    struct Start {
        StartRequest request;
    };
    using Kind = std::variant<InputEnded, StreamFailed, Start>;

    explicit ServerUnwind(Kind kind) : kind_(std::move(kind)) {}
    const Kind& kind() const { return kind_; }
    Kind& kind() { return kind_; }

private:
    Kind kind_;
};

// Reads request lines until one request is handled; true only when a tools/call answered the
// pending decision. `session`: the running game's, or none. End of input, an over-long line and
// stream failures unwind with ServerUnwind.
bool serve_until_answer(McpServer& server, engine::play::PlaySession* session);

void write_message(McpServer& server, const Value& message);
void result_response(McpServer& server, const Value& id, Value result);
void error_response(McpServer& server, const Value& id, std::int32_t code,
                    std::string_view message);
// {"content": [{"type": "text", "text": compact value}], "isError": is_error}.
void tool_result(McpServer& server, const Value& id, const Value& value, bool is_error);
// The same for a result already written as compact text.
void tool_result_text(McpServer& server, const Value& id, std::string text, bool is_error);

// The tool execution; game starts unwind with ServerUnwind Start.
ToolOutcome call_tool(McpServer& server, std::string_view name, const Value& arguments,
                      const Value& id, engine::play::PlaySession* session);

}  // namespace app::mcp
