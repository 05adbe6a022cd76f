/*
 * Alternates between serving requests with no game and running one game inside the loop's own
 * frame. A starting tool throws its request as a ServerUnwind, which leaves a running game and
 * brings the loop round to boot the new one. While a game runs, its session calls the answer hook,
 * which takes the server and handles requests until the decision is answered. How a game ended is
 * kept as a GameOver and reported to the waiting call before more requests are served. The server
 * sits in an exclusive cell, so it must be given back before a game boots.
 */
#include "app/mcp/serve.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <utility>
#include <variant>

#include <unistd.h>

#include "app/mcp/host/play_host.h"
#include "app/mcp/pick_run.h"
#include "engine/core/panic.h"

namespace app::mcp {

namespace {

struct GameEnded {};
// A failure kept as text, whether run_game returned it or serve() caught it as an exception. Only
// a caught replay mismatch sets `diverged`.
struct GameFailed {
    std::string text;
    bool diverged = false;  // the replay of the start's snapshot diverged
};
using GameOver = std::variant<GameEnded, GameFailed>;

// Boots and runs one game; the server is held only while the game waits at a decision.
GameOver run_game(const ServerCell& cell, StartRequest start) {
    // Copies that outlive the block below. The block has to give the server back before the boot,
    // because the answer hook takes the same cell while the game runs.
    boot::BootFn boot;
    std::filesystem::path gamefiles;
    std::filesystem::path exe_dir;
    SharedViewRef shared;
    {
        const auto server = cell->take();
        // The root is copied, since the boot still reads it. Resetting the shared view in the same
        // hold keeps the previous game's observations out of this one.
        server->current = start.root;
        *server->shared->take() = SharedView{};
        boot = server->boot;
        gamefiles = server->gamefiles;
        exe_dir = server->exe_dir;
        shared = server->shared;
    }
    auto host = std::make_unique<PlaySessionHost>(shared, true);
    // The lambda captures the cell's shared pointer by value, so the server lives at least as long
    // as the hook that uses it.
    host->session.answer_hook = [cell](engine::play::PlaySession& session) {
        answer_decision(*cell, session);
    };
    if (start.snapshot) {
        // The session must be given its snapshot before the host is moved into the boot. A failure
        // here leaves `diverged` false, so no fallback is played for it.
        if (auto started = engine::play::start_session(host->session, *start.snapshot); !started) {
            return GameFailed{std::move(started.error())};
        }
    }
    // A stage's fatal end fails this game only; the server serves on.
    const engine::FatalScope fatal_scope;
    // Nothing thrown by the game is caught here: a new start, a play error or a fatal exit passes
    // through to the handlers in serve().
    auto booted = boot(start.root, gamefiles, exe_dir, std::move(host), shared);
    if (!booted) return GameFailed{std::move(booted.error())};
    return GameEnded{};
}

// Answers the call that waits for the game that ended or failed.
void report(const ServerCell& cell, const GameOver& over) {
    const auto server = cell->take();
    server->current.reset();
    std::optional<PickRun> run = std::move(server->pending);
    // Moving out of an optional leaves it engaged, so it is reset by hand. Otherwise the next
    // game's first decision would find a stale run to continue.
    server->pending.reset();
    const auto* failed = std::get_if<GameFailed>(&over);
    // A failure with no pick applied is an error result. After 3 applied picks the same failure is
    // an ordinary result with "applied" 3, so the client still learns what its picks did.
    if (failed && !(run && run->applied != 0)) {
        // A start that failed before its first decision: no game was played.
        if (run) {
            tool_result(*server, run->id, Value{{"error", failed->text}}, true);
        } else {
            // Without a waiting call there is no id to answer, and under serve_stdio standard
            // output belongs to the protocol.
            std::fprintf(stderr, "%s\n", failed->text.c_str());
            std::fflush(stderr);
        }
        return;
    }
    // A game that ended normally with no call waiting writes nothing.
    if (run) {
        // A game that a pick ended, by its own end or by a failure it could not go on past.
        std::string why = "the game came to its end after the pick " + run->last_pick;
        if (failed)
            why = "the game could not go on after the pick " + run->last_pick + ": " + failed->text;
        tool_result(*server, run->id,
                    Value{{"decision", nullptr},
                          {"ended", true},
                          {"reason", std::move(why)},
                          {"applied", run->applied},
                          {"events", Value(std::move(run->events))}},
                    false);
    }
}

}  // namespace

// Returns once the decision is answered or the pending run has dealt with it. A false result from
// serve_until_answer means that a request was consumed without answering, so the loop reads on.
// End of input and new starts leave by exception instead.
void answer_decision(engine::ExclusiveCell<McpServer>& cell, engine::play::PlaySession& session) {
    const auto server = cell.take();
    if (continue_pick_run(*server, session)) return;
    while (!serve_until_answer(*server, &session)) {
    }
}

engine::Result<void> serve(const ServerCell& server) {
    std::optional<StartRequest> next;
    std::optional<GameOver> over;
    // The game a replayed start replaced, played again when that replay diverges.
    std::optional<engine::play::Snapshot> fallback;
    for (;;) {
        try {
            // Reporting is done inside the try because writing the result can throw a stream
            // failure, which the handlers below must see.
            if (over) {
                const GameOver done = std::move(*over);
                over.reset();
                report(server, done);
                const auto* failed = std::get_if<GameFailed>(&done);
                if (failed && failed->diverged && fallback) {
                    // Copied first, because the next line moves the snapshot that holds it. The
                    // new request carries no fallback of its own, so if this replay diverges as
                    // well, the loop returns to serving without a game instead of trying again.
                    engine::play::Root root = fallback->root;
                    next = StartRequest{std::move(root), std::move(fallback), std::nullopt};
                }
                fallback.reset();
            }
            if (next) {
                StartRequest start = std::move(*next);
                next.reset();
                // Kept in the loop's own variable so that it is still there after run_game has
                // returned or thrown.
                fallback = std::move(start.fallback);
                over = run_game(server, std::move(start));
                continue;
            }
            for (;;) {
                // Taken anew for each request, and released by the unwinding when a start is
                // thrown, so that run_game can take the server itself.
                const auto held = server->take();
                serve_until_answer(*held, nullptr);
            }
        } catch (ServerUnwind& unwind) {
            if (std::holds_alternative<ServerUnwind::InputEnded>(unwind.kind())) return {};
            if (auto* failed = std::get_if<ServerUnwind::StreamFailed>(&unwind.kind())) {
                return engine::fail(std::move(failed->text));
            }
            // `over` is still empty here, so a game that this start replaces gets no report of its
            // own.
            next = std::move(std::get<ServerUnwind::Start>(unwind.kind()).request);
        } catch (engine::play::PlayError& error) {
            const bool diverged =
                std::holds_alternative<engine::play::ReplayMismatch>(error.value());
            over = GameFailed{"play session: " + error.to_text(), diverged};
        } catch (engine::FatalExit& fatal) {
            over = GameFailed{fatal.text()};
        }
    }
}

engine::Result<void> serve_stdio(const std::filesystem::path& gamefiles,
                                 const std::filesystem::path& exe_folder, boot::BootFn boot) {
    std::signal(SIGPIPE, SIG_IGN);
    auto server = std::make_shared<engine::ExclusiveCell<McpServer>>(
        std::in_place, gamefiles, exe_folder, std::make_unique<FdLineReader>(STDIN_FILENO),
        std::make_unique<FdWriter>(STDOUT_FILENO));
    (*server->take()).boot = std::move(boot);
    return serve(server);
}

}  // namespace app::mcp
