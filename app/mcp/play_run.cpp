// The --play driver: input, start, output folder and the boot loop of one run, with its
// watchdog thread.

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "app/mcp/boot/boot_session.h"
#include "app/mcp/digest.h"
#include "app/mcp/executor.h"
#include "app/mcp/route_replay.h"
#include "engine/core/panic.h"
#include "engine/io/files.h"
#include "engine/play/session.h"

namespace app::executor {

namespace play = engine::play;
using Clock = std::chrono::steady_clock;

// --- the watchdog channel ---

WatchdogSender::WatchdogSender(std::shared_ptr<WatchdogChannel> channel)
    : channel_(std::move(channel)) {
    // The count is what lets the receiver notice that nobody is left to send, so it changes under
    // the mutex that the receiver waits with. A sender without a channel is allowed and sends
    // nothing.
    if (channel_) {
        const std::lock_guard lock(channel_->mutex);
        ++channel_->senders;
    }
}

// Goes through the counting constructor, since a copy is one more sender.
WatchdogSender::WatchdogSender(const WatchdogSender& other) : WatchdogSender(other.channel_) {}

WatchdogSender& WatchdogSender::operator=(const WatchdogSender& other) {
    if (this != &other) {
        // The swap hands the old channel to `copy`, whose destructor takes this sender off that
        // channel's count.
        WatchdogSender copy(other);
        std::swap(channel_, copy.channel_);
    }
    return *this;
}

WatchdogSender::~WatchdogSender() {
    if (!channel_) return;
    {
        const std::lock_guard lock(channel_->mutex);
        --channel_->senders;
    }
    // The receiver has to wake when the last sender goes, even with an empty queue, because it
    // then reads the channel as shut down.
    channel_->ready.notify_all();
}

// False means that the message was dropped: there is no channel, or the receiver is gone.
bool WatchdogSender::send(WatchdogMessage message) const {
    if (!channel_) return false;
    {
        const std::lock_guard lock(channel_->mutex);
        if (channel_->receiver_gone) return false;
        channel_->queue.push_back(std::move(message));
    }
    channel_->ready.notify_one();
    return true;
}

WatchdogReceiver::~WatchdogReceiver() {
    if (!channel_) return;
    const std::lock_guard lock(channel_->mutex);
    // Later sends see the mark and return false, so the queue does not grow with nobody reading
    // it.
    channel_->receiver_gone = true;
    channel_->queue.clear();
}

// An empty result means that the deadline passed with nothing to read. Messages still queued are
// delivered first; only an empty queue without senders gives Shutdown.
std::optional<WatchdogMessage> WatchdogReceiver::receive(
    std::optional<Clock::time_point> deadline) {
    std::unique_lock lock(channel_->mutex);
    // Tested again at every wake-up, so a spurious one does not end the wait.
    const auto arrived = [this] { return !channel_->queue.empty() || channel_->senders == 0; };
    if (deadline) {
        if (!channel_->ready.wait_until(lock, *deadline, arrived)) return std::nullopt;
    } else {
        channel_->ready.wait(lock, arrived);
    }
    if (channel_->queue.empty()) return Shutdown{};
    WatchdogMessage message = std::move(channel_->queue.front());
    channel_->queue.pop_front();
    return message;
}

std::pair<WatchdogSender, WatchdogReceiver> watchdog_channel() {
    auto channel = std::make_shared<WatchdogChannel>();
    return {WatchdogSender(channel), WatchdogReceiver(channel)};
}

// Each message starts the timeout afresh, so it limits the gap between messages and not the length
// of the run.
void watchdog_wait(WatchdogReceiver receiver, Progress progress, std::chrono::nanoseconds timeout) {
    for (;;) {
        const Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> deadline;
        // A timeout reaching past the clock's last time point would overflow the sum, so it gets
        // no deadline and the wait lasts until a message comes.
        if (timeout <= Clock::time_point::max() - now) deadline = now + timeout;
        auto message = receiver.receive(deadline);
        if (!message) {
            report_failure(progress, "hang (decision timeout)");
            // The whole process ends with code 4 from this thread, since the thread running the
            // game may be stuck and could not be waited for.
            engine::end_process_now(4);
        }
        if (auto* next = std::get_if<Progress>(&*message)) {
            progress = std::move(*next);
        } else if (auto* seen = std::get_if<DecisionSeen>(&*message)) {
            // Only the decision and what was seen change here; the rest of the progress stays from
            // the last full message.
            progress.decision = std::move(seen->decision);
            progress.seen = std::move(seen->seen);
        } else {
            // Shutdown: returning ends the thread, so the join in ~Watchdog can finish.
            return;
        }
    }
}

namespace {

// The watchdog thread of a run: told to shut down and waited for on every way out.
class Watchdog {
public:
    Watchdog(WatchdogSender sender, std::thread thread)
        : sender_(std::move(sender)), thread_(std::move(thread)) {}
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() {
        // Sent explicitly, because the run holds a copy of this sender and the count may not be at
        // zero yet. Without the message the join could last until the timeout, which ends the
        // process.
        sender_.send(Shutdown{});
        if (thread_.joinable()) thread_.join();
    }
    const WatchdogSender& sender() const { return sender_; }

private:
    WatchdogSender sender_;
    std::thread thread_;
};

engine::Result<std::unique_ptr<Watchdog>> start_watchdog(const Progress& initial,
                                                         std::uint64_t timeout_ms) {
    auto [sender, receiver] = watchdog_channel();
    // Split into whole seconds and a remainder: 2500 ms becomes 2 s plus 500000000 ns.
    const std::chrono::nanoseconds timeout =
        std::chrono::seconds(timeout_ms / 1000) +
        std::chrono::nanoseconds((timeout_ms % 1000) * 1'000'000);
    // std::thread throws system_error when no thread can be started; it becomes an ordinary error
    // so that the run stops before any output exists.
    try {
        std::thread thread([receiver = std::move(receiver), initial, timeout]() mutable {
            ::pthread_setname_np(::pthread_self(), "play-watchdog");
            watchdog_wait(std::move(receiver), std::move(initial), timeout);
        });
        return std::make_unique<Watchdog>(std::move(sender), std::move(thread));
    } catch (const std::system_error& e) {
        return engine::fail(e.code().message());
    }
}

void print_error(std::string_view line) {
    // Text and newline go out in one call, so another thread's output on stderr cannot come
    // between them.
    std::string text(line);
    text += '\n';
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

// Turns a trace header into a route with a single step marked as replay; the recorded answers
// themselves come from the trace's branches. The header must hold all three fields, since at()
// throws on a missing one.
mcp::route::Route replay_route(const Value& header) {
    mcp::route::Route route;
    route.start = header.at("start").get<std::string>();
    route.start_tick = header.at("start_tick").get<std::uint32_t>();
    route.timeout_ms = header.at("timeout_ms").get<std::uint64_t>();
    mcp::route::Step step;
    step.label = std::string(kReplayLabel);
    step.replay = true;
    route.steps.push_back(std::move(step));
    return route;
}

// The start of the run: "boot", "quickstart" or "scenario:" and a canonical path.
engine::Result<std::string> resolve_start(const std::string& start, const fs::path& input,
                                          const fs::path& exe_folder) {
    // The prefix is optional on input, so "scenario:a.toml" and "a.toml" resolve alike, and a
    // prefixed quickstart is still the quickstart.
    std::string_view rest = start;
    if (rest.starts_with(mcp::boot::kScenarioPrefix)) {
        rest.remove_prefix(mcp::boot::kScenarioPrefix.size());
    }
    if (rest == mcp::boot::kQuickStart || rest == mcp::boot::kTitleStart) return std::string(rest);
    fs::path path(rest);
    if (!path.is_absolute()) {
        const fs::path beside = input.has_parent_path() ? input.parent_path() : fs::path(".");
        // The first regular file wins: beside the input, then relative to the working directory,
        // then in the scenarios folder of the executable. For input runs/r.toml and start a.toml
        // the first try is runs/a.toml.
        const fs::path candidates[] = {beside / path, path, exe_folder / "scenarios" / path};
        bool found = false;
        for (const fs::path& candidate : candidates) {
            std::error_code ec;
            if (fs::is_regular_file(candidate, ec)) {
                path = candidate;
                found = true;
                break;
            }
        }
        if (!found) return engine::fail("scenario path not found");
    }
    std::error_code ec;
    // Fails when the file does not exist, which is also the check for an absolute path, as that
    // one skips the search above.
    const fs::path canonical = fs::canonical(path, ec);
    if (ec) return engine::fail(ec.message());
    return std::string(mcp::boot::kScenarioPrefix) + canonical.string();
}

// The folder with its parents, a new trace.jsonl (an existing one is refused before anything
// is written), frames/.
engine::Result<TraceFile> prepare_output(const fs::path& out) {
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) return engine::fail(out.string() + ": " + ec.message());
    const fs::path trace = out / "trace.jsonl";
    // O_EXCL makes the open fail when the file exists, with no gap between test and creation, so
    // an earlier run's trace is not overwritten.
    const int fd = ::open(trace.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return engine::fail(output_trace_error(std::strerror(errno)));
    TraceFile file(fd);
    // A frames folder that is already there is no error.
    fs::create_directory(out / "frames", ec);
    if (ec) return engine::fail((out / "frames").string() + ": " + ec.message());
    return file;
}

// Writes the scenario's bytes to root.toml; the trace start that names it.
engine::Result<std::string> copy_scenario(const std::string& resolved, const fs::path& out) {
    // A start without a scenario file has nothing to copy and keeps its name.
    if (!resolved.starts_with(mcp::boot::kScenarioPrefix)) return resolved;
    const fs::path source(resolved.substr(mcp::boot::kScenarioPrefix.size()));
    auto bytes = mcp::route::read_limited(source);
    if (!bytes) return engine::fail(std::move(bytes.error()));
    const engine::ByteView view(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                bytes->size());
    const fs::path target = out / "root.toml";
    if (auto wrote = engine::files::write_path(target, view); !wrote) {
        return engine::fail(target.string() + ": " + wrote.error().to_text());
    }
    // The name is relative, and resolve_start looks beside the input first, so replaying this
    // folder's trace.jsonl finds the copy even after the folder has moved.
    return std::string(mcp::boot::kScenarioPrefix) + "root.toml";
}

// The exit code of one boot that did not restart, with its failure line; nothing for a
// restart (its snapshot in `restart`).
std::optional<int> settle(RouteRunCell& cell, BootOutcome outcome,
                          std::optional<play::Snapshot>& restart) {
    // Takes the cell itself, so it must not be called while the cell is held.
    const auto report = [&cell](std::string_view label) {
        report_failure(cell.take()->progress, label);
    };
    // A finished route leaves the boot as a RouteControl exception, so a plain return means that
    // the game ended too soon.
    if (std::holds_alternative<BootReturned>(outcome)) {
        report("expected next decision; seen session ended before route completion");
        return 3;
    }
    // The boot's own error gives 5, the code play_command uses for a bad route or bad assets.
    if (auto* error = std::get_if<std::string>(&outcome)) {
        report(*error);
        return 5;
    }
    try {
        // The stored exception is thrown again here so that the handlers can sort it by type.
        std::rethrow_exception(std::get<std::exception_ptr>(outcome));
    } catch (RouteControl& control) {
        if (std::holds_alternative<RouteControl::Complete>(control.value)) return 0;
        if (auto* fail = std::get_if<RouteControl::Fail>(&control.value)) {
            report(fail->message);
            return static_cast<int>(fail->code);
        }
        // What is left is a restore: its snapshot goes to the boot loop, and the empty result
        // tells the loop to go round again.
        restart = std::move(std::get<RouteControl::Restore>(control.value).snapshot);
        // The restarted session's snapshots continue none taken before.
        {
            const auto held = cell.take();
            held->taken.reset();
            held->chain.reset();
        }
        return std::nullopt;
    } catch (play::PlayError& error) {
        report("expected valid decision/replay; seen " + error.to_text());
    } catch (engine::Panic& panic) {
        report(std::string("expected next decision; seen simulation panic: ") + panic.what());
    } catch (...) {
        report("expected next decision; seen simulation panic: unknown panic");
    }
    // Play errors, panics and unknown exceptions share the code for a mismatch.
    return 3;
}

}  // namespace

std::string output_trace_error(std::string_view error) {
    return "output trace: " + std::string(error) + "; use a fresh --out directory";
}

// Leaves out "start", which run_play adds once the scenario has been copied and its name in the
// output is known.
Value route_header(std::uint32_t start_tick, const play::Root& root, std::uint64_t timeout_ms,
                   std::uint64_t steps) {
    return Value{{"type", "header"},
                 {"format", 2},
                 {"hash_version", play::kHashVersion},
                 {"build", std::string(kBuild)},
                 {"start_tick", start_tick},
                 {"gamefiles", root.gamefiles},
                 {"timeout_ms", timeout_ms},
                 {"route_steps", steps}};
}

void observe_decision(RouteRunCell& cell, const play::PlaySession& session) {
    // The decision being observed is the last one in the session's list, so the list must have
    // been extended before this runs.
    if (session.decisions.empty()) engine::panic("play: the decision observer saw no decision");
    const play::Decision& decision = session.decisions.back();
    const std::string kind = play::kind_name(decision.kind);
    const auto run = cell.take();
    run->progress.decision = decision.id;
    run->progress.seen = kind + " " + decision.state_hash;
    // Besides naming the decision for a hang report, this message restarts the watchdog's timeout.
    run->watchdog.send(DecisionSeen{run->progress.decision, run->progress.seen});
    // Kinds are compared only where a trace supplied them, and a decision whose id is not in the
    // map passes. An early mismatch stops the game at the decision where it parts from the
    // recording.
    if (run->expected_kinds.empty()) return;
    const auto recorded = run->expected_kinds.find(decision.id);
    if (recorded != run->expected_kinds.end() && recorded->second != kind) {
        // Thrown through the running game; boot_replay_session catches it and settle turns it into
        // exit code 3.
        raise(RouteControl{RouteControl::Fail{
            "expected kind " + recorded->second + ", seen " + kind + " at " + decision.id, 3}});
    }
}

// Gives one of three outcomes: the boot's error text, a plain return, or the exception that ended
// the game, kept for settle to sort.
BootOutcome boot_replay_session(play::PlaySession session, const play::Root& root,
                                const fs::path& gamefiles, const fs::path& exe_folder,
                                mcp::SharedViewRef observer,
                                mcp::PlaySessionHost::Observer decision_observer,
                                bool keep_ground_saves, const mcp::boot::BootFn& boot) {
    auto host = std::make_unique<mcp::PlaySessionHost>(observer, keep_ground_saves);
    // The session, with its answer hook, and the observer go in before the boot takes the host
    // over.
    host->session = std::move(session);
    host->observer = std::move(decision_observer);
    try {
        auto booted = boot(root, gamefiles, exe_folder, std::move(host), std::move(observer));
        if (!booted) return std::move(booted.error());
        return BootReturned{};
    } catch (...) {
        return std::current_exception();
    }
}

// A returned number is an exit code whose message, if it has one, is already out. An error is a
// text still to be printed, which play_command does. Input, start, game files and scenario are
// checked before the output folder is touched, so a bad route leaves no folder behind.
engine::Result<int> run_play(const fs::path& input, bool replay, const fs::path& out,
                             const fs::path& gamefiles, const fs::path& exe_folder,
                             const mcp::boot::BootFn& boot, const mcp::boot::ScenarioLoader& load) {
    // The input.
    mcp::route::Route route;
    std::optional<mcp::trace::VerifiedTrace> verified;
    if (replay) {
        auto read = mcp::trace::verify_trace(input);
        if (!read) {
            print_error("mismatch: trace verification failed: " + read.error());
            return 3;
        }
        verified = std::move(*read);
        route = replay_route(verified->header);
    } else {
        auto checked = mcp::route::check_route(input);
        if (!checked) return engine::fail(std::move(checked.error()));
        route = std::move(*checked);
    }
    Progress initial;
    // This is what the watchdog reports if time runs out before the first decision; hashing the
    // game files and booting count against that first timeout.
    if (!route.steps.empty()) initial.label = route.steps.front().label;

    // The watchdog runs from here to the end of the run.
    auto watchdog = start_watchdog(initial, route.timeout_ms);
    if (!watchdog) return engine::fail(std::move(watchdog.error()));

    // The start and the game files.
    auto resolved = resolve_start(route.start, input, exe_folder);
    if (!resolved) return engine::fail(std::move(resolved.error()));
    auto digest = mcp::gamefiles_digest(gamefiles);
    if (!digest) return engine::fail(std::move(digest.error()));
    // Recorded answers fit only the game files they were made with. A header without a digest, or
    // with one that is no string, is treated as a difference.
    if (verified) {
        const auto recorded = verified->header.find("gamefiles");
        if (recorded == verified->header.end() || !recorded->is_string() ||
            engine::json::text(*recorded) != *digest) {
            report_failure(initial,
                           "mismatch: expected trace gamefiles digest; seen different assets");
            return 3;
        }
    }
    play::Root boot_root;
    boot_root.kind = play::RootKind::NewGame;
    boot_root.scenario = *resolved;
    boot_root.start_tick = route.start_tick;
    boot_root.gamefiles = *digest;
    if (auto checked = mcp::boot::check_anchor(boot_root, gamefiles, load); !checked) {
        return engine::fail(std::move(checked.error()));
    }

    // The output folder and the header.
    auto trace = prepare_output(out);
    if (!trace) return engine::fail(std::move(trace.error()));
    auto trace_start = copy_scenario(*resolved, out);
    if (!trace_start) return engine::fail(std::move(trace_start.error()));

    RouteRun run;
    // A copy, which counts as a second sender beside the watchdog's own.
    run.watchdog = (*watchdog)->sender();
    run.boot_root = boot_root;
    run.current_root = boot_root;
    run.out_dir = out;
    run.progress = initial;
    run.observer = std::make_shared<mcp::SharedViewCell>();
    run.trace = std::move(*trace);

    Value header;
    if (verified) {
        // A replay keeps the recorded header, its gamefiles and timeout included, and changes just
        // the start to name the copy in this output folder.
        header = verified->header;
        header["start"] = *trace_start;
    } else {
        header = route_header(route.start_tick, boot_root, route.timeout_ms, route.steps.size());
        header["start"] = *trace_start;
    }
    // Moved only now, because the header above still reads the route's steps and timeout.
    run.route = std::move(route);
    try {
        // One JSON object per line. dump throws on text that is not valid UTF-8, and the handler
        // turns that into an error.
        if (auto wrote = run.trace.write(header.dump() + "\n"); !wrote) {
            return engine::fail(std::move(wrote.error()));
        }
    } catch (const nlohmann::json::exception& e) {
        return engine::fail(e.what());
    }

    // A replay's first branch.
    std::optional<play::Snapshot> restart;
    if (verified) {
        if (!verified->branches.empty()) {
            // The first branch is taken off the list, since it is replayed by the first boot; the
            // rest goes along in trace_tail.
            mcp::trace::TraceBranch branch = std::move(verified->branches.front());
            verified->branches.pop_front();
            auto snapshot = mcp::route::snapshot_from_trace(
                run.boot_root, branch.entries, branch.boundary.decision, branch.boundary.state);
            if (!snapshot) {
                report_failure(initial, "mismatch: " + snapshot.error());
                return 3;
            }
            restart = std::move(*snapshot);
            run.expected_kinds = build_string_map(branch.entries);
            // The decision at which the branch stops is added apart from the entries, so its kind
            // is compared as well when the trace gives one.
            if (!branch.boundary.kind.empty()) {
                run.expected_kinds[branch.boundary.decision] = branch.boundary.kind;
            }
        }
        run.trace_tail = std::move(*verified);
    }

    // The boot loop.
    const auto cell = std::make_shared<RouteRunCell>(std::in_place, std::move(run));
    // Each turn boots one session. settle ends the loop with an exit code, except on a restore,
    // which leaves a snapshot in `restart` for the next turn.
    for (;;) {
        mcp::SharedViewRef observer;
        play::Root root;
        {
            // Held for this block alone, as the hooks and settle take the cell again later. The
            // view is emptied so that messages of an earlier boot do not show up in this one.
            const auto held = cell->take();
            observer = held->observer;
            *observer->take() = mcp::SharedView{};
            root = held->boot_root;
        }
        play::PlaySession session;
        // The cell stays held for the whole of run_route, so code called from there must work on
        // the run it is given and not take the cell again.
        session.answer_hook = [cell](play::PlaySession& at) {
            const auto held = cell->take();
            run_route(*held, at);
        };
        if (restart) {
            // Emptied before the boot, so that only a new restore can cause another replay.
            const play::Snapshot snapshot = std::move(*restart);
            restart.reset();
            if (auto started = play::start_session(session, snapshot); !started) {
                return engine::fail(std::move(started.error()));
            }
            // The boot has to start from the root that the snapshot's journal was recorded on,
            // which replaces the run's own.
            root = snapshot.root;
        }
        // Set before the boot, so the hooks see the root of the session they belong to.
        cell->take()->current_root = root;
        BootOutcome outcome = boot_replay_session(
            std::move(session), root, gamefiles, exe_folder, observer,
            [cell](play::PlaySession& at) { observe_decision(*cell, at); }, true, boot);
        if (auto code = settle(*cell, std::move(outcome), restart)) return *code;
    }
}

int play_command(const fs::path& input, bool replay, const fs::path& out, const fs::path& gamefiles,
                 const fs::path& exe_folder, const mcp::boot::BootFn& boot,
                 const mcp::boot::ScenarioLoader& load) {
    auto ran = run_play(input, replay, out, gamefiles, exe_folder, boot, load);
    // Exit codes set in this file are 0 for a completed route, 3 for a mismatch or a game that
    // ended early, 4 for a hang and 5 for a bad route or assets. A route failure brings its own.
    if (ran) return *ran;
    // Errors that reach this point get the same fixed step and decision, with only the last part
    // telling what went wrong.
    print_error(
        "bad route: furthest step 0; decision none; expected valid route and assets; seen " +
        ran.error());
    return 5;
}

}  // namespace app::executor
