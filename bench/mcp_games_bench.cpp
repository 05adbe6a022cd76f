// The --mcp serve loop with the game: the decision round trip over pipes (a choose line written
// into the loop's input, its result read back) beside a pipe echo of the same bytes, a
// choose_until of 100 picks, and a snapshot_restore after N picks (the snapshot's load and the
// replay of its journal to the decision): ground picks, each answered at a loop top, and
// record-page picks, each raised from inside the page. The loop runs on its own thread over the
// test kit's game folder (or the one KS_BENCH_GAMEFOLDER names), a quick-start game booted.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/mcp/serve.h"
#include "app/mcp/server.h"
#include "bench/folders.h"
#include "engine/core/panic.h"
#include "tests/kit/tempdir.h"

namespace {

namespace fs = std::filesystem;

// A pipe's two ends, closed on destruction.
struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        if (::pipe(fds) != 0) engine::panic("bench: pipe");
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    void close_read() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void close_write() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

void write_all(int fd, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) engine::panic("bench: write");
        at += static_cast<std::size_t>(n);
    }
}

// Reads up to and including the next newline.
std::size_t read_line(int fd, std::string& buffer) {
    buffer.clear();
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) engine::panic("bench: read");
        buffer.append(chunk, static_cast<std::size_t>(n));
        if (buffer.back() == '\n') return buffer.size();
    }
}

std::string call(int id, const std::string& tool, const std::string& args) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
           R"(,"method":"tools/call","params":{"name":")" + tool + R"(","arguments":)" + args +
           "}}\n";
}

// The pending decision's id in a tool's answer line: the first "id":"d:N" of its text (the
// text is a JSON string inside the line, its quotes escaped).
std::optional<std::string> decision_of(const std::string& answer) {
    const std::string key = R"(\"id\":\"d:)";
    const std::size_t at = answer.find(key);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t from = at + key.size() - 2;
    return answer.substr(from, answer.find('\\', from) - from);
}

// The serve loop on its own thread over two pipes, a quick-start game of the real program
// booted over the game folder.
class Served {
public:
    explicit Served(const fs::path& games) {
        auto server = std::make_shared<engine::ExclusiveCell<app::mcp::McpServer>>(
            std::in_place, games, dir_.path(), std::make_unique<app::mcp::FdLineReader>(in_.read),
            std::make_unique<app::mcp::FdWriter>(out_.write));
        server->take()->snapshots = dir_ / "snapshots";
        thread_ = std::thread([server] { (void)app::mcp::serve(server); });
        send(R"({"jsonrpc":"2.0","id":0,"method":"initialize"})"
             "\n");
        send(call(1, "game_new", R"({"start":"quickstart"})"));
        decision_ = decision_of(answer_).value_or("");
    }
    ~Served() {
        in_.close_write();  // end of input: the loop unwinds the game and returns
        thread_.join();
    }
    Served(const Served&) = delete;
    Served& operator=(const Served&) = delete;

    // Writes a request and reads its answer; the answer's size.
    std::size_t send(const std::string& line) {
        write_all(in_.write, line);
        return read_line(out_.read, answer_);
    }
    // A tool call with the next request id; the pending decision follows its answer.
    std::size_t tool(const std::string& name, const std::string& args) {
        const std::size_t bytes = send(call(++id_, name, args));
        if (auto next = decision_of(answer_)) decision_ = *next;
        return bytes;
    }
    const std::string& answer() const { return answer_; }
    const std::string& decision() const { return decision_; }
    bool failed() const { return answer_.find(R"("isError":true)") != std::string::npos; }

private:
    kit::TempDir dir_;
    Pipe in_, out_;
    std::thread thread_;
    std::string answer_;
    std::string decision_;
    int id_ = 1;
};

// KS_BENCH_GAMEFOLDER, else the kit's folder written at build time.
std::optional<fs::path> bench_folder() {
    return bench::game_folder("KS_BENCH_GAMEFOLDER", KS_BENCH_KIT_GAMEFOLDER);
}

// Picks `from` to `from + count` as a JSON array: `first` for pick 0, `then` for the others.
std::string pick_array(const std::string& first, const std::string& then, std::size_t from,
                       std::size_t count) {
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        out += '"' + (from + i == 0 ? first : then) + '"';
    }
    return out + "]";
}

}  // namespace

// One ground pick (a tick waited) chosen and its answer read back: the game steps to its next
// loop top, keeps the anchor and raises the next decision.
static void BM_McpChooseRoundTrip(benchmark::State& state) {
    const std::optional<fs::path> folder = bench_folder();
    if (!folder) return state.SkipWithError("no game folder");
    Served served(*folder);
    if (served.decision().empty()) return state.SkipWithError("no first decision");
    std::size_t line_bytes = 0, answer_bytes = 0;
    for (auto _ : state) {
        const std::string args = R"({"decision":")" + served.decision() + R"(","pick":"wait:1"})";
        line_bytes = args.size();
        answer_bytes = served.tool("choose", args);
    }
    if (served.failed()) return state.SkipWithError(served.answer().c_str());
    state.counters["args_bytes"] = static_cast<double>(line_bytes);
    state.counters["answer_bytes"] = static_cast<double>(answer_bytes);
}
BENCHMARK(BM_McpChooseRoundTrip)->Unit(benchmark::kMicrosecond);

// The reference: the same request bytes through a pipe to a thread that echoes each line into a
// second pipe, read back.
static void BM_PipeEchoRoundTrip(benchmark::State& state) {
    Pipe in, out;
    std::thread echo([&] {
        std::string line;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(in.read, chunk, sizeof chunk);
            if (n <= 0) return;
            line.append(chunk, static_cast<std::size_t>(n));
            if (line.back() == '\n') {
                write_all(out.write, line);
                line.clear();
            }
        }
    });
    const std::string line = call(2, "choose", R"({"decision":"d:1","pick":"cmd:a"})");
    std::string back;
    for (auto _ : state) {
        write_all(in.write, line);
        benchmark::DoNotOptimize(read_line(out.read, back));
    }
    in.close_write();
    echo.join();
    state.counters["line_bytes"] = static_cast<double>(line.size());
}
BENCHMARK(BM_PipeEchoRoundTrip)->Unit(benchmark::kMicrosecond);

// 100 ground picks in one choose_until.
static void BM_McpChooseUntil100(benchmark::State& state) {
    const std::optional<fs::path> folder = bench_folder();
    if (!folder) return state.SkipWithError("no game folder");
    Served served(*folder);
    const std::string picks = pick_array("wait:1", "wait:1", 0, 100);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            served.tool("choose_until",
                        R"({"decision":")" + served.decision() + R"(","picks":)" + picks + "}"));
    }
    if (served.failed()) return state.SkipWithError(served.answer().c_str());
}
BENCHMARK(BM_McpChooseUntil100)->Unit(benchmark::kMicrosecond);

// N picks (100 at a call), `first` and then `then`, a snapshot saved, then its restore timed:
// the snapshot's anchor and journal loaded and the journal replayed to the decision.
void restore_after_picks(benchmark::State& state, const std::string& first,
                         const std::string& then) {
    const std::optional<fs::path> folder = bench_folder();
    if (!folder) return state.SkipWithError("no game folder");
    const auto picks = static_cast<std::size_t>(state.range(0));
    Served served(*folder);
    for (std::size_t done = 0; done < picks; done += 100) {
        const std::string before = served.decision();
        served.tool("choose_until",
                    R"({"decision":")" + before + R"(","picks":)" +
                        pick_array(first, then, done, std::min<std::size_t>(100, picks - done)) +
                        "}");
        if (served.failed() || served.decision() == before)
            return state.SkipWithError(("picks refused: " + served.answer()).c_str());
    }
    served.tool("snapshot_save", R"({"name":"bench"})");
    const std::string& saved = served.answer();
    const std::string key = R"(\"id\":\")";
    const std::size_t at = saved.find(key);
    if (at == std::string::npos) return state.SkipWithError(("not saved: " + saved).c_str());
    const std::size_t from = at + key.size();
    const std::string snapshot = saved.substr(from, saved.find('\\', from) - from);
    std::size_t answer_bytes = 0;
    double total_ns = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        answer_bytes = served.tool("snapshot_restore", R"({"id":")" + snapshot + R"("})");
        total_ns +=
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        if (served.failed())
            return state.SkipWithError(("restore failed: " + served.answer()).c_str());
    }
    state.counters["answer_bytes"] = static_cast<double>(answer_bytes);
    state.counters["per_entry_us"] =
        total_ns / 1e3 / static_cast<double>(state.iterations()) / static_cast<double>(picks);
}

// Ground picks: each waits a tick and returns to the loop top, where an anchor is kept.
static void BM_McpSnapshotRestoreAfterGroundPicks(benchmark::State& state) {
    restore_after_picks(state, "wait:1", "wait:1");
}
BENCHMARK(BM_McpSnapshotRestoreAfterGroundPicks)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Record-page picks: the first character's page opened, then its skills paged through, every
// decision raised inside the page (no loop top between them, so no anchor).
static void BM_McpSnapshotRestoreAfterRecordPicks(benchmark::State& state) {
    restore_after_picks(state, "cmd:char/0", "cmd:next-skill");
}
BENCHMARK(BM_McpSnapshotRestoreAfterRecordPicks)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
