// The --play route executor on the game: a quick-start route of N picks run to its end over
// the test kit's game folder (or the one KS_BENCH_GAMEFOLDER names), timed per step (the
// decision, the trace lines, the step snapshot, the observation before each pick: a one-pick
// route's run, boot and start, taken off), for N of 100, 1,000 and 10,000 so that any growth
// of a step's cost with the route's length shows: ground steps (a tick waited, each decision at
// a loop top with its anchor of the whole image) and record-page steps (the first character's
// page opened, then its skills paged through: no anchor, the journal grows); and one watchdog
// send.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/mcp/executor.h"
#include "bench/folders.h"
#include "bench/quiet_stdout.h"
#include "bench/ratio.h"
#include "tests/kit/tempdir.h"

namespace {

namespace fs = std::filesystem;
namespace executor = app::executor;

// KS_BENCH_GAMEFOLDER, else the kit's folder written at build time.
std::optional<fs::path> bench_folder() {
    return bench::game_folder("KS_BENCH_GAMEFOLDER", KS_BENCH_KIT_GAMEFOLDER);
}

// The picks of a route: the first, the others, and the kind of decision the last leads to.
struct Picks {
    std::string first, then, last_kind;
};

// A quick-start route of `steps` picks.
void write_route(const fs::path& file, std::size_t steps, const Picks& picks) {
    std::string route = R"({"start":"quickstart","start_tick":1234,"steps":[)";
    for (std::size_t i = 0; i < steps; ++i) {
        if (i > 0) route += ',';
        route += R"({"pick":")" + (i == 0 ? picks.first : picks.then) + '"';
        if (i + 1 == steps) route += R"(,"after":{"kind":")" + picks.last_kind + R"("})";
        route += '}';
    }
    std::ofstream(file) << route << "]}";
}

// Runs the route to its end; the seconds it took, or none when it did not complete. The bytes
// written into the snapshots folder go to `written`.
std::optional<double> run_route(const fs::path& folder, const fs::path& work, std::size_t steps,
                                const Picks& picks, std::uintmax_t& written) {
    const fs::path route = work / "route.json", out = work / "out";
    fs::remove_all(out);
    write_route(route, steps, picks);
    const auto t0 = std::chrono::steady_clock::now();
    engine::Result<int> ran = 0;
    {
        // The route's "complete: ..." line goes to standard output, which holds the report.
        const bench::QuietStdout quiet;
        ran = executor::run_play(route, false, out, folder, work, app::mcp::boot::default_boot());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!ran || *ran != 0) return std::nullopt;
    written = 0;
    for (const auto& entry : fs::directory_iterator(out / "snapshots"))
        written += entry.file_size();
    return seconds;
}

void route_per_step(benchmark::State& state, const Picks& picks) {
    const std::optional<fs::path> folder = bench_folder();
    if (!folder) return state.SkipWithError("no game folder");
    const auto steps = static_cast<std::size_t>(state.range(0));
    const kit::TempDir dir;
    double total = 0, base = 0;
    std::uintmax_t written = 0, one = 0;
    for (auto _ : state) {
        const std::optional<double> start = run_route(*folder, dir.path(), 1, picks, one);
        const std::optional<double> whole = run_route(*folder, dir.path(), steps, picks, written);
        if (!start || !whole) return state.SkipWithError("the route did not complete");
        base += *start;
        total += *whole;
    }
    const double per_step = (total - base) * 1e9 / static_cast<double>(state.iterations()) /
                            static_cast<double>(steps - 1);
    const std::uintmax_t step_bytes = (written - one) / (steps - 1);
    // The snapshot bytes one step writes on average, as the memcpy reference.
    const double copy = bench::memcpy_ns(static_cast<std::size_t>(step_bytes));
    state.counters["step_ns"] = per_step;
    state.counters["snapshot_bytes_per_step"] = static_cast<double>(step_bytes);
    state.counters["snapshot_bytes"] = static_cast<double>(written);
    state.counters["memcpy_ns"] = copy;
    state.counters["vs_memcpy"] = copy > 0 ? per_step / copy : 0;
}

void BM_PickRoutePerStep(benchmark::State& state) {
    route_per_step(state, {"cmd:char/0", "cmd:next-skill", "menu"});
}
BENCHMARK(BM_PickRoutePerStep)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_GroundRoutePerStep(benchmark::State& state) {
    route_per_step(state, {"wait:1", "wait:1", "ground"});
}
BENCHMARK(BM_GroundRoutePerStep)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_WatchdogSend(benchmark::State& state) {
    auto [sender, receiver] = executor::watchdog_channel();
    executor::Progress progress;
    progress.label = "walk to the starport";
    progress.decision = "d:1234";
    progress.seen = "ground s:0123456789abcdef";
    bench::VsMemcpy vs(sizeof(executor::Progress) + progress.label.size() + progress.seen.size());
    std::size_t queued = 0;
    vs.start();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sender.send(progress));
        if (++queued == 4096) {
            state.PauseTiming();
            for (; queued > 0; --queued) receiver.receive(std::nullopt);
            state.ResumeTiming();
        }
    }
    vs.report(state);
}
BENCHMARK(BM_WatchdogSend);

}  // namespace
