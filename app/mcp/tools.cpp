// The thirteen tools of the MCP server: the starts that replace the running game, the looks at
// the waiting game, snapshots, and the pick runs.

#include "app/mcp/tools.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

#include <time.h>
#include <unistd.h>

#include "app/mcp/boot/boot_session.h"
#include "app/mcp/describe.h"
#include "app/mcp/digest.h"
#include "app/mcp/frame.h"
#include "app/mcp/pick_run.h"
#include "app/mcp/server.h"
#include "app/mcp/state/answers.h"
#include "app/mcp/state/observe.h"
#include "app/play_store/store.h"
#include "engine/io/files.h"
#include "engine/play/replay.h"
#include "ks1/build_info.h"
#include "ks1/save/file.h"

namespace app::mcp {

namespace fs = std::filesystem;
namespace play = engine::play;

namespace {

// Save files are read up to one byte past this.
constexpr std::uint64_t kMaxSaveBytes = 16u << 20;
// Stands in when game_new gets no integer tick, and is the tick of each scenario started through
// game_load.
constexpr std::uint32_t kDefaultTick = 1234;
// The journal entries of a trace answer when the call names no limit.
constexpr std::uint64_t kTracePage = 200;
constexpr std::string_view kNoGame = "no active game; call game_new or game_load";
constexpr std::string_view kOutsideSnapshots =
    "snapshot JSON must be in the snapshot directory; use a local snapshot id";

// Gives a reference into `object`, or to one shared null for an absent name, so callers can test
// the type straight away. The object must outlive the reference.
const Value& tools_member(const Value& object, std::string_view name) {
    static const Value kNull;
    const auto it = object.find(name);
    return it == object.end() ? kNull : *it;
}

std::uint32_t tick_of(const Value& arguments) {
    const Value& tick = tools_member(arguments, "tick");
    // An absent tick and one of another type, such as 12.5 or a text, both give the default rather
    // than an error.
    return tick.is_number_integer() ? tick.get<std::uint32_t>() : kDefaultTick;
}

// Leaves the start's empty run and unwinds to the serve loop, which boots it.
[[noreturn]] void start_game(McpServer& server, const Value& id, StartRequest request) {
    PickRun run;
    run.id = id;
    // The run holds just the call's id. It is moved to the server because this frame and its
    // locals are gone after the throw.
    server.pending = std::move(run);
    // A start from a snapshot takes the kept running game with it. This must come before the reset
    // below, which drops the fallback for the other starts.
    if (request.snapshot) request.fallback = std::exchange(server.fallback, std::nullopt);
    server.fallback.reset();
    // The exception passes through the calling tool functions, so a start that succeeds returns no
    // outcome; the start tools return only when a check has failed.
    throw ServerUnwind(ServerUnwind::Start{std::move(request)});
}

// The checks every start passes before it replaces the running game.
ToolOutcome common_start(McpServer& server, const Value& id, StartRequest request) {
    // Starts from a save or a scenario carry no snapshot and so have no build to compare.
    if (request.snapshot && request.snapshot->build != ks1::kBuildId) {
        return outcome::Failed{"snapshot build '" + request.snapshot->build +
                               "' differs from executable build '" + std::string(ks1::kBuildId) +
                               "' (source archive is not a verifiable build)"};
    }
    // Done before start_game, so a refusal is returned as an ordinary failure while the running
    // game is still in place.
    if (auto anchored = boot::check_anchor(request.root, server.gamefiles); !anchored) {
        return outcome::Failed{std::move(anchored.error())};
    }
    start_game(server, id, std::move(request));
}

// `start` is a built-in name or a scenario already resolved by the caller. The digest of the
// current game files goes into the root, and a failure to compute it ends the call before anything
// is replaced.
ToolOutcome new_game(McpServer& server, const Value& id, std::string start, std::uint32_t tick) {
    auto digest = gamefiles_digest(server.gamefiles);
    if (!digest) return outcome::Failed{std::move(digest.error())};
    play::Root root;
    root.gamefiles = std::move(*digest);
    root.scenario = std::move(start);
    root.start_tick = tick;
    root.kind = play::RootKind::NewGame;
    return common_start(server, id, StartRequest{std::move(root), std::nullopt, std::nullopt});
}

ToolOutcome restore(McpServer& server, const Value& id, const fs::path& folder,
                    std::string_view snapshot_id) {
    auto snapshot = play_store::load_snapshot(folder, snapshot_id, ks1::kBuildId);
    if (!snapshot) return outcome::Failed{std::move(snapshot.error())};
    // Copied, not moved: the request holds the root on its own as well as the whole snapshot,
    // which is moved in next to it.
    play::Root root = snapshot->root;
    return common_start(server, id,
                        StartRequest{std::move(root), std::move(*snapshot), std::nullopt});
}

ToolOutcome load_json_path(McpServer& server, const Value& id, const fs::path& given) {
    std::error_code error;
    // Both paths are made canonical before they are compared, so links and ".." are resolved and a
    // link in the folder that leads elsewhere is refused. canonical also fails for a path that
    // does not exist.
    const fs::path folder = fs::canonical(server.snapshots, error);
    if (error) return outcome::Failed{error.message()};
    const fs::path path = fs::canonical(given, error);
    if (error) return outcome::Failed{error.message()};
    // Only files directly in the folder pass; one in a subfolder has another parent.
    if (!path.has_parent_path() || path.parent_path() != folder) {
        return outcome::Failed{std::string(kOutsideSnapshots)};
    }
    const std::string file = path.filename().string();
    // The id is the file name up to its last dot: "a.b.json" gives "a.b", and a bare ".json" gives
    // an empty id, refused below.
    const std::string stem = file.substr(0, file.rfind('.'));
    if (stem.empty()) return outcome::Failed{"invalid snapshot path"};
    return restore(server, id, folder, stem);
}

ToolOutcome load_save(McpServer& server, const Value& id, const fs::path& path) {
    auto read = engine::files::read_path_limited(path, kMaxSaveBytes);
    if (!read) {
        // The kinds of failure are told apart by message text, so these comparisons rely on the
        // reader's own constants.
        if (read.error().message == engine::files::kBudgetExceeded)
            return outcome::Failed{"save exceeds 16 MiB"};
        // The system's texts are the call's own; the reader's refusal of what is no file names
        // the path.
        if (read.error().message == engine::files::kNotRegular)
            return outcome::Failed{path.string() + ": " + read.error().to_text()};
        return outcome::Failed{read.error().to_text()};
    }
    engine::Bytes bytes = std::move(*read);
    // Decoding proves the file readable and yields the clock for the start tick. The root keeps
    // the undecoded bytes, which are moved only after this.
    auto save = ks1::save::decode(bytes);
    if (!save) return outcome::Failed{std::move(save.error())};
    auto digest = gamefiles_digest(server.gamefiles);
    if (!digest) return outcome::Failed{std::move(digest.error())};
    play::Root root;
    root.gamefiles = std::move(*digest);
    root.start_tick = save->clock_counter;
    root.image = std::move(bytes);
    root.kind = play::RootKind::Save;
    return common_start(server, id, StartRequest{std::move(root), std::nullopt, std::nullopt});
}

// Takes the first usable argument in the order snapshot, path, scenario; one that is no string is
// passed over as if absent. So a call with both a snapshot and a path restores the snapshot.
ToolOutcome game_load(McpServer& server, const Value& id, const Value& arguments) {
    if (const Value& snapshot = tools_member(arguments, "snapshot"); snapshot.is_string()) {
        return restore(server, id, server.snapshots, engine::json::text(snapshot));
    }
    if (const Value& path = tools_member(arguments, "path"); path.is_string()) {
        const fs::path given = engine::json::text(path);
        const std::string file = given.filename().string();
        const std::size_t dot = file.rfind('.');
        // The extension decides between snapshot and save, and its case matters: "x.JSON" and a
        // name without a dot are both read as saves.
        if (dot != std::string::npos && file.substr(dot + 1) == "json") {
            return load_json_path(server, id, given);
        }
        return load_save(server, id, given);
    }
    const Value& scenario = tools_member(arguments, "scenario");
    auto start =
        resolve_scenario(server.exe_dir, scenario.is_string() ? scenario.get<std::string>() : "");
    if (!start) return outcome::Failed{std::move(start.error())};
    return new_game(server, id, std::move(*start), kDefaultTick);
}

ToolOutcome game_new(McpServer& server, const Value& id, const Value& arguments) {
    const Value& given = tools_member(arguments, "start");
    std::string start = given.is_string() ? given.get<std::string>() : "quickstart";
    // Built-in names go on unchanged and are not looked up, so a scenario file called quickstart
    // must be given with its extension or as a path such as "./quickstart".
    if (start != "quickstart" && start != "chargen" && start != "boot") {
        auto resolved = resolve_scenario(server.exe_dir, start);
        if (!resolved) return outcome::Failed{std::move(resolved.error())};
        start = std::move(*resolved);
    }
    return new_game(server, id, std::move(start), tick_of(arguments));
}

ToolOutcome snapshot_list(McpServer& server) {
    auto listed = play_store::list_snapshots(server.snapshots);
    if (!listed) return outcome::Failed{std::move(listed.error())};
    Value list = Value::array();
    for (const play::Snapshot& snapshot : listed->snapshots)
        list.push_back(snapshot_list_json(snapshot));
    // Files with faults are reported next to the snapshots; the tool fails only when the listing
    // as a whole does.
    Value faults = Value::array();
    for (const play_store::ListingFault& fault : listed->faults)
        faults.push_back(Value{{"file", fault.file}, {"error", fault.error}});
    return outcome::Value{Value{{"snapshots", std::move(list)}, {"faults", std::move(faults)}}};
}

ToolOutcome snapshot_save(McpServer& server, const play::PlaySession& session,
                          const Value& arguments) {
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return outcome::Failed{std::strerror(errno)};
    // snapshot_naming converts the seconds to an unsigned type, where a negative count would
    // become a huge one.
    if (now.tv_sec < 0) return outcome::Failed{"system clock is set before 1970"};
    SnapshotNaming naming = snapshot_naming(now.tv_sec, now.tv_nsec, static_cast<long>(getpid()));
    const Value& name = tools_member(arguments, "name");
    const play::Root root = server.current ? *server.current : play::Root{};
    auto snapshot =
        engine::replay::snapshot(session, root, std::move(naming.id),
                                 name.is_string() ? name.get<std::string>() : "Snapshot",
                                 std::move(naming.created), std::string(ks1::kBuildId));
    if (!snapshot) return outcome::Failed{std::move(snapshot.error())};
    // Stored before the answer is made, so a snapshot that could not be written is never reported
    // as saved.
    if (auto saved = play_store::save_snapshot(server.snapshots, *snapshot); !saved) {
        return outcome::Failed{std::move(saved.error())};
    }
    return outcome::Value{snapshot_list_json(*snapshot)};
}

// The count of `name` in the arguments, or `fallback` when it is absent.
std::uint64_t count_argument(const Value& arguments, std::string_view name,
                             std::uint64_t fallback) {
    const Value& given = tools_member(arguments, name);
    // A count that is negative, fractional or a text also gives the fallback.
    return given.is_number_unsigned() ? given.get<std::uint64_t>() : fallback;
}

ToolOutcome trace(McpServer& server, const play::PlaySession& session,
                  const play::Decision& decision, const Value& arguments) {
    const play::Root root = server.current ? *server.current : play::Root{};
    const std::vector<play::JournalEntry>& journal = session.journal;
    const std::uint64_t total = journal.size();
    const std::uint64_t limit = count_argument(arguments, "limit", kTracePage);
    // Without `from` the page is the end of the journal: 450 entries and a limit of 200 start at
    // 250. A journal no longer than the limit starts at 0.
    const std::uint64_t last_page = total > limit ? total - limit : 0;
    // Clamped to the total so that the subtraction below cannot wrap and both journal iterators
    // stay in range. With 450 entries and a limit of 200, from 400 gives 50 entries and from 900
    // gives none.
    const std::uint64_t from = std::min(count_argument(arguments, "from", last_page), total);
    const std::uint64_t count = std::min(limit, total - from);
    Value out;
    out["journal"] = trace_answer(play::Journal{
        play::kHashVersion,
        std::vector<play::JournalEntry>(journal.begin() + from, journal.begin() + from + count)});
    out["page"] = Value{{"from", from}, {"count", count}, {"total", total}, {"limit", limit}};
    out["at"] = Value{{"decision", decision.id}, {"state", decision.state_hash}};
    // A root without a scenario, as made from a save, shows null there.
    out["root"] = Value{{"start_tick", root.start_tick},
                        {"scenario", root.scenario ? Value(*root.scenario) : Value()},
                        {"gamefiles", root.gamefiles}};
    return outcome::Value{std::move(out)};
}

ToolOutcome view(McpServer& server, const play::PlaySession& session, const Value& id) {
    auto png = frame::png_320x200(session.frame);
    if (!png) return outcome::Failed{std::move(png.error())};
    Value image{{"type", "image"}, {"mimeType", "image/png"}, {"data", base64_encode(*png)}};
    // The response with the image is sent from here, and Written tells the caller so, in place of
    // a value to send.
    result_response(server, id,
                    Value{{"content", Value::array({std::move(image)})}, {"isError", false}});
    return outcome::Written{};
}

}  // namespace

engine::Result<std::string> resolve_scenario(const fs::path& exe_dir, const std::string& given) {
    std::error_code error;
    fs::path taken;
    // An existing file wins over a name, with relative paths taken from the working directory.
    // Anything else is treated as a scenario name.
    if (!given.empty() && fs::is_regular_file(given, error)) {
        taken = given;
    } else {
        std::string name = given;
        // "foo" and "foo.toml" therefore find the same file.
        if (!name.ends_with(".toml")) name += ".toml";
        // The folder beside the executable comes before the one in the working directory, so its
        // file wins when both have the name. The error code makes a missing folder a plain miss
        // instead of an exception.
        for (const fs::path& folder : {exe_dir / "scenarios", fs::path("scenarios")}) {
            if (fs::is_regular_file(folder / name, error)) {
                taken = folder / name;
                break;
            }
        }
        if (taken.empty()) return engine::fail("scenario not found");
    }
    // The canonical path gives the root the same scenario text however the file was named and from
    // whichever working directory.
    const fs::path canonical = fs::canonical(taken, error);
    if (error) return engine::fail(error.message());
    return std::string(boot::kScenarioPrefix) + canonical.string();
}

// Puts process id and time in nanoseconds into the id, and the time in seconds into the creation
// text. Seconds 12, nanos 5 and pid 7 give "ks1-7-12000000005" and "12.000000005 UTC Unix".
SnapshotNaming snapshot_naming(std::int64_t seconds, std::int64_t nanos, long pid) {
    __extension__ using u128 = unsigned __int128;
    // Seconds times a billion can exceed 64 bits, so the sum is kept in 128. std::to_string does
    // not take that type, hence the digit loop below.
    u128 count = static_cast<u128>(seconds) * 1000000000u + static_cast<u128>(nanos);
    std::string digits;
    // Digits come out lowest first and are put in front. The test at the end makes a count of 0
    // still give "0".
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(count % 10)));
        count /= 10;
    } while (count != 0);
    std::string fraction = std::to_string(nanos);
    // Zeros fill the fraction to nine digits, without which 5 nanoseconds would read as half a
    // second. The min keeps the subtraction from wrapping on a longer text.
    fraction.insert(0, 9 - std::min<std::size_t>(9, fraction.size()), '0');
    return {"ks1-" + std::to_string(pid) + "-" + digits,
            std::to_string(seconds) + "." + fraction + " UTC Unix"};
}

// Checks narrow step by step: the start tools and the snapshot list work without a game, the next
// group needs a session, and the last also needs a pending decision. A new tool belongs after the
// checks it relies on.
ToolOutcome call_tool(McpServer& server, std::string_view name, const Value& arguments,
                      const Value& id, play::PlaySession* session) {
    // Drops a fallback left by an earlier call, so a start can only take along one made in this
    // call.
    server.fallback.reset();
    // Only these two tools can start from a snapshot, the one case in which start_game passes the
    // fallback on. It also takes a known root and a waiting decision.
    if (session != nullptr && server.current && session->pending() != nullptr &&
        (name == "game_load" || name == "snapshot_restore")) {
        // Kept in memory only; a running game that cannot be taken so is simply replaced.
        if (auto running = engine::replay::snapshot(*session, *server.current, "running", "running",
                                                    "", std::string(ks1::kBuildId)))
            server.fallback = std::move(*running);
    }
    if (name == "game_new") return game_new(server, id, arguments);
    if (name == "game_load") return game_load(server, id, arguments);
    if (name == "snapshot_restore") {
        return restore(server, id, server.snapshots, arguments["id"].get<std::string>());
    }
    if (name == "snapshot_list") return snapshot_list(server);
    // The tools below dereference the session, so this check must stay ahead of them.
    if (session == nullptr) return outcome::Failed{std::string(kNoGame)};

    if (name == "choose") return choose(server, *session, id, arguments);
    if (name == "choose_until") return choose_until(server, *session, id, arguments);
    if (name == "snapshot_save") return snapshot_save(server, *session, arguments);
    if (name == "view") return view(server, *session, id);

    // May be null: the decision tool hands it on as it is, while the tools after it are refused
    // without one.
    const play::Decision* decision = session->pending();
    if (name == "decision") {
        tool_result_text(server, id, with_decision_text(decision, Value::object()), false);
        return outcome::Written{};
    }
    const bool looks = name == "state" || name == "journal" || name == "help" || name == "trace";
    // Tested before the decision, so a wrong name gets this error whether or not a decision is
    // waiting.
    if (!looks) return outcome::Failed{"unknown tool"};
    if (decision == nullptr) return outcome::Failed{"play: no pending decision"};
    if (name == "trace") return trace(server, *session, *decision, arguments);
    // One view is taken and serves the whole answer; trace has returned already, as it needs only
    // the session and the root.
    const auto shared = server.shared->take();
    if (name == "state") return outcome::Value{state::observe(*decision, *shared)};
    if (name == "journal") return outcome::Value{state::journal_answer(*decision, *shared)};
    // Only help is left here. Unlike state and journal, its answer can fail.
    auto help = state::help_answer(*decision, *shared);
    if (!help) return outcome::Failed{std::move(help.error())};
    return outcome::Value{std::move(*help)};
}

}  // namespace app::mcp
