#pragma once

// The --play run: a route (or a replayed trace) carried out against a headless play session.
// The driver reads and checks the input, prepares the output folder and boots the game; the
// route executor, installed as the session's answer hook, runs the steps at each decision and
// writes trace.jsonl, snapshots and frames; a watchdog thread ends the process with code 4 when
// no step or decision arrives within the route's time-out.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/mcp/boot/boot_session.h"
#include "app/mcp/host/play_host.h"
#include "app/mcp/host/shared_view.h"
#include "app/mcp/route.h"
#include "app/mcp/trace.h"
#include "app/play_store/store.h"
#include "engine/core/exclusive_cell.h"
#include "engine/core/json/read.h"
#include "engine/core/result.h"
#include "engine/play/journal.h"
#include "engine/play/replay.h"
#include "engine/play/session.h"
#include "ks1/ground/anchors.h"

namespace app::executor {

namespace fs = std::filesystem;
using engine::json::Value;

inline constexpr std::string_view kBuild = "dc04ab2827cc";
inline constexpr std::string_view kReplayLabel = "Replay from root";
inline constexpr std::string_view kNextDecision = "next decision / successful control";

// What the failure lines and the watchdog show of a run.
struct Progress {
    std::string label;
    std::string decision = "none (boot)";
    std::string expected = "first decision";
    std::string seen = "booting";
    std::uint64_t furthest = 0;
    std::uint64_t step = 1;

    bool operator==(const Progress&) const = default;
};

struct DecisionSeen {
    std::string decision;
    std::string seen;
};
struct Shutdown {};
using WatchdogMessage = std::variant<Progress, DecisionSeen, Shutdown>;

// The watchdog's channel: unbounded, one receiver, any number of senders.
struct WatchdogChannel {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<WatchdogMessage> queue;
    std::size_t senders = 0;
    bool receiver_gone = false;
};

class WatchdogSender {
public:
    WatchdogSender() = default;
    explicit WatchdogSender(std::shared_ptr<WatchdogChannel> channel);
    WatchdogSender(const WatchdogSender& other);
    WatchdogSender(WatchdogSender&& other) noexcept : channel_(std::move(other.channel_)) {}
    WatchdogSender& operator=(const WatchdogSender& other);
    ~WatchdogSender();
    // Never blocks; false when the receiver has ended (or there is no channel).
    bool send(WatchdogMessage message) const;

private:
    std::shared_ptr<WatchdogChannel> channel_;
};

class WatchdogReceiver {
public:
    explicit WatchdogReceiver(std::shared_ptr<WatchdogChannel> channel)
        : channel_(std::move(channel)) {}
    WatchdogReceiver(WatchdogReceiver&&) = default;
    ~WatchdogReceiver();
    // The next message; Shutdown once every sender is gone; nothing when `deadline` passes
    // first (no deadline: wait for ever).
    std::optional<WatchdogMessage> receive(
        std::optional<std::chrono::steady_clock::time_point> deadline);

private:
    std::shared_ptr<WatchdogChannel> channel_;
};

// A channel with its receiver and a first sender.
std::pair<WatchdogSender, WatchdogReceiver> watchdog_channel();

// The watchdog thread's body: keeps a copy of the progress, re-arms the deadline at every
// Progress or DecisionSeen message, ends on Shutdown; at the deadline prints the hang line and
// ends the process with code 4 (one write(2), then `engine::end_process_now`).
void watchdog_wait(WatchdogReceiver receiver, Progress progress, std::chrono::nanoseconds timeout);

// The unwind payload with which the route executor stops a running game. Not a
// std::exception: no handler in the stages may swallow it.
struct RouteControl {
    struct Complete {};
    struct Fail {
        std::string message;
        std::uint32_t code = 0;
    };
    struct Restore {
        engine::play::Snapshot snapshot;
    };
    std::variant<Complete, Fail, Restore> value;
};

// A snapshot step's store id and the records at that moment.
struct NamedSnapshot {
    std::string id;
    std::vector<mcp::trace::Record> records;
};

// The open trace.jsonl: every line goes out in one write.
class TraceFile {
public:
    TraceFile() = default;
    explicit TraceFile(int fd) : fd_(fd) {}
    TraceFile(TraceFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    TraceFile& operator=(TraceFile&& other) noexcept;
    ~TraceFile();
    // The whole text, or the system's text.
    engine::Result<void> write(std::string_view text) const;

private:
    int fd_ = -1;
};

// The shared state of one run; borrowed by one holder at a time.
struct RouteRun {
    static constexpr const char* kWhat = "play: the route run";

    WatchdogSender watchdog;
    mcp::route::Route route;
    engine::play::Root boot_root;
    engine::play::Root current_root;
    fs::path out_dir;
    Progress progress;
    std::vector<mcp::trace::Record> records;
    std::optional<std::string> accepted_kind;
    std::optional<std::pair<std::string, std::string>> replay_target;  // (decision id, hash)
    std::optional<mcp::trace::VerifiedTrace> trace_tail;
    std::optional<Value> before;
    std::optional<std::chrono::steady_clock::time_point> restore_started;
    mcp::SharedViewRef observer;
    std::map<std::string, NamedSnapshot> named;
    std::map<std::string, Value> named_states;
    std::map<std::string, std::string> expected_kinds;
    TraceFile trace;
    // The snapshot saved last in this session, as taken and as stored: the next step's is taken
    // into it and keeps only what it adds to it (a whole one heads a chain as well).
    std::optional<engine::play::Snapshot> taken;
    std::optional<play_store::ChainLink> chain;
    // The anchor `taken` holds the image of, and the store's stamp put in before its seal.
    engine::replay::SnapshotMemo taken_memo{0, &ks1::anchors::stamp_body};
    std::uint64_t count = 0;
    bool restored = false;
};

using RouteRunCell = engine::ExclusiveCell<RouteRun>;
using RouteRunRef = std::shared_ptr<RouteRunCell>;

// --- the route executor ---

// The answer hook: finishes the step left open, then runs steps until one queues an answer
// (and returns) or the run must stop (and raises).
void run_route(RouteRun& run, engine::play::PlaySession& session);

[[noreturn]] void raise(RouteControl control);
// The failure snapshot and frame of the current step, then Fail {message, code}.
[[noreturn]] void fail_step(RouteRun& run, const engine::play::PlaySession& session,
                            std::uint32_t code, const std::string& message);
void finish_step(RouteRun& run, const engine::play::PlaySession& session,
                 const mcp::route::Step& step);
void note_decision(RouteRun& run, const engine::play::PlaySession& session);
void check_assert(RouteRun& run, const engine::play::PlaySession& session, const Value& assertion);
// How a route snapshot is written: a step's as the next link of the session's chain, which keeps
// only what it adds, left to the system's write-back (see engine::files::Sync); a named or
// failed one, which a user keeps and a peer reads, and the run's last, as a whole document of
// the plain format, synced.
enum class SnapshotForm : std::uint8_t { Chained, Whole };
void save_route_snapshot(RouteRun& run, const engine::play::PlaySession& session,
                         const std::string& id, SnapshotForm form,
                         engine::files::Sync sync = engine::files::Sync::Durable);
void write_trace_line(RouteRun& run, const Value& line);
engine::play::Snapshot replay_branch(RouteRun& run, const mcp::trace::TraceBranch& branch);
mcp::trace::Record entry_record(const engine::play::JournalEntry& entry, std::string kind);
bool same_decision(const engine::play::PlaySession& session,
                   const std::pair<std::string, std::string>& target);
std::string movement_hint(const engine::play::TimeInput& part);
// The failure line on standard error, in one write.
void report_failure(const Progress& progress, std::string_view message);

// The step number as snapshot and frame names give it: at least four digits.
std::string step_number(std::uint64_t number);
// A text in double quotes with backslash escapes.
std::string quote(std::string_view text);
// Each record's decision id to its kind (a later record wins).
std::map<std::string, std::string> build_string_map(const std::vector<mcp::trace::Record>& records);

// --- the driver ---

// Everything that ended one boot: the game returned by itself, an error text, or an unwind.
struct BootReturned {};
using BootOutcome = std::variant<BootReturned, std::string, std::exception_ptr>;

// The --play entry: the run's exit code; an error before the boot prints the bad route line
// and gives 5.
// `boot` runs each game and `load` is the trial load of a scenario start (tests hand in their
// own).
int play_command(const fs::path& input, bool replay, const fs::path& out, const fs::path& gamefiles,
                 const fs::path& exe_folder,
                 const mcp::boot::BootFn& boot = mcp::boot::default_boot(),
                 const mcp::boot::ScenarioLoader& load = mcp::boot::load_scenario);

// The driver: an exit code, or the error text of a failure before the boot.
engine::Result<int> run_play(const fs::path& input, bool replay, const fs::path& out,
                             const fs::path& gamefiles, const fs::path& exe_folder,
                             const mcp::boot::BootFn& boot,
                             const mcp::boot::ScenarioLoader& load = mcp::boot::load_scenario);

// Boots one game on `session` through a new play-session host, catching every unwind.
BootOutcome boot_replay_session(engine::play::PlaySession session, const engine::play::Root& root,
                                const fs::path& gamefiles, const fs::path& exe_folder,
                                mcp::SharedViewRef observer,
                                mcp::PlaySessionHost::Observer decision_observer,
                                bool keep_ground_saves, const mcp::boot::BootFn& boot);

// The decision observer: reports the newest decision to the watchdog and, in a replay, checks
// its kind against the trace.
void observe_decision(RouteRunCell& cell, const engine::play::PlaySession& session);

// The header of a route run's trace without its "start".
Value route_header(std::uint32_t start_tick, const engine::play::Root& root,
                   std::uint64_t timeout_ms, std::uint64_t steps);

std::string output_trace_error(std::string_view error);

}  // namespace app::executor
