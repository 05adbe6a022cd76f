// The --mcp serve loop with a game: the decision round trip over pipes (a choose line written
// into the loop's input, its result read back) beside a pipe echo of the same bytes, a
// choose_until of 100 picks, and a snapshot_restore after N picks (the snapshot's load and the
// replay of its journal to the decision). The loop runs on its own thread with the kit's toy
// stage booted.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/mcp/serve.h"
#include "app/mcp/server.h"
#include "engine/core/panic.h"
#include "engine/io/clock.h"
#include "ks1/gamefiles.h"
#include "tests/kit/play_stage.h"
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

// The serve loop on its own thread over two pipes, its game the toy stage; the game folder holds
// the expected files empty, which is all the digest needs.
class Served {
public:
    Served() {
        for (const auto& file : ks1::gamefiles::expected_files()) {
            std::FILE* f = std::fopen((dir_ / std::string(file.name)).c_str(), "wb");
            if (f != nullptr) std::fclose(f);
        }
        auto server = std::make_shared<engine::ExclusiveCell<app::mcp::McpServer>>(
            std::in_place, dir_.path(), dir_.path(),
            std::make_unique<app::mcp::FdLineReader>(in_.read),
            std::make_unique<app::mcp::FdWriter>(out_.write));
        {
            auto held = server->take();
            held->snapshots = dir_ / "snapshots";
            held->boot = [](const engine::play::Root& root, const fs::path&, const fs::path&,
                            std::unique_ptr<engine::GameHost> host,
                            app::mcp::SharedViewRef) -> app::mcp::boot::Booted {
                engine::VirtualClock clock(root.start_tick);
                kit::ToyStage stage(*host, clock);
                stage.run(INT_MAX);
                return std::unique_ptr<ks1::GroundGame>{};
            };
        }
        thread_ = std::thread([server] { (void)app::mcp::serve(server); });
        send(R"({"jsonrpc":"2.0","id":0,"method":"initialize"})"
             "\n");
        send(call(1, "game_new", "{}"));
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
    const std::string& answer() const { return answer_; }

private:
    kit::TempDir dir_;
    Pipe in_, out_;
    std::thread thread_;
    std::string answer_;
};

}  // namespace

static void BM_McpChooseRoundTrip(benchmark::State& state) {
    Served served;
    int decision = 1;
    std::size_t line_bytes = 0, answer_bytes = 0;
    for (auto _ : state) {
        const std::string line =
            call(decision + 1, "choose",
                 R"({"decision":"d:)" + std::to_string(decision) + R"(","pick":"cmd:a"})");
        line_bytes = line.size();
        answer_bytes = served.send(line);
        ++decision;
    }
    state.counters["line_bytes"] = static_cast<double>(line_bytes);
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

static void BM_McpChooseUntil100(benchmark::State& state) {
    Served served;
    std::string picks;
    for (int i = 0; i < 100; ++i) picks += i == 0 ? R"("cmd:a")" : R"(,"cmd:a")";
    int decision = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(served.send(call(
            decision + 1, "choose_until",
            R"({"decision":"d:)" + std::to_string(decision) + R"(","picks":[)" + picks + "]}")));
        decision += 100;
    }
}
BENCHMARK(BM_McpChooseUntil100)->Unit(benchmark::kMicrosecond);

// N menu picks (100 at a call), a snapshot saved, then its restore timed: the snapshot's journal
// of N entries loaded and replayed from the new game.
static void BM_McpSnapshotRestoreAfterPicks(benchmark::State& state) {
    const auto picks = static_cast<int>(state.range(0));
    Served served;
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += i == 0 ? R"("cmd:a")" : R"(,"cmd:b")";
    int id = 2;
    for (int decision = 1; decision <= picks; decision += 100) {
        served.send(call(
            id++, "choose_until",
            R"({"decision":"d:)" + std::to_string(decision) + R"(","picks":[)" + hundred + "]}"));
    }
    served.send(call(id++, "snapshot_save", R"({"name":"bench"})"));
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
        answer_bytes =
            served.send(call(id++, "snapshot_restore", R"({"id":")" + snapshot + R"("})"));
        total_ns +=
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    if (served.answer().find(R"("isError":true)") != std::string::npos) {
        return state.SkipWithError(("restore failed: " + served.answer()).c_str());
    }
    state.counters["answer_bytes"] = static_cast<double>(answer_bytes);
    state.counters["per_entry_us"] =
        total_ns / 1e3 / static_cast<double>(state.iterations()) / static_cast<double>(picks);
}
BENCHMARK(BM_McpSnapshotRestoreAfterPicks)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
