// The --play route executor over the kit's toy game: a route of N picks run to its end, timed
// per step (the trace lines, the step snapshot, the observation before each pick), for N of
// 100, 1,000 and 10,000 so that any growth of a step's cost with the route's length shows:
// menu steps (no anchor, the journal grows from the new game) and ground steps (a whole
// ground anchor of about 680 KB recorded before each decision, one byte of it changed); and one
// watchdog send.

#include <benchmark/benchmark.h>

#include <fcntl.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/mcp/executor.h"
#include "bench/ground_anchor.h"
#include "bench/quiet_stdout.h"
#include "bench/ratio.h"
#include "engine/io/clock.h"
#include "engine/play/decision.h"
#include "ks1/ground/anchors.h"
#include "ks1/save/file.h"
#include "tests/kit/play_stage.h"
#include "tests/kit/tempdir.h"

namespace {

namespace fs = std::filesystem;
namespace executor = app::executor;
using engine::json::Value;

executor::RouteRun route_run(std::size_t steps, const fs::path& out) {
    executor::RouteRun run;
    for (std::size_t i = 0; i < steps; ++i) {
        app::mcp::route::Step step;
        step.pick = Value(i % 2 ? "cmd:a" : "cmd:b");
        run.route.steps.push_back(std::move(step));
    }
    run.route.steps.back().after = app::mcp::route::After{"ground", std::nullopt};
    run.out_dir = out;
    fs::create_directories(out / "frames");
    run.trace = executor::TraceFile(
        ::open((out / "trace.jsonl").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    run.observer = std::make_shared<app::mcp::SharedViewCell>();
    ks1::prompts::DecisionSnapshot snapshot;
    snapshot.scene.party.assign(253, 0);
    run.observer->take()->snapshot = std::move(snapshot);
    return run;
}

// Runs the route to its completion; the bytes written into the snapshots folder. With `ground`
// each decision is preceded by a new anchor whose data segment holds the step's number.
std::uintmax_t run_route(std::size_t steps, const fs::path& out, bool ground) {
    const auto cell =
        std::make_shared<executor::RouteRunCell>(std::in_place, route_run(steps, out));
    auto host = std::make_unique<app::mcp::PlaySessionHost>(cell->take()->observer, true);
    host->session.answer_hook = [cell](engine::play::PlaySession& session) {
        const auto held = cell->take();
        executor::run_route(*held, session);
    };
    host->observer = [cell](engine::play::PlaySession& session) {
        executor::observe_decision(*cell, session);
    };
    engine::VirtualClock clock(0);
    kit::ToyStage stage(*host, clock);
    engine::GameHost* screen = host.get();
    engine::play::PlaySession* session = &host->session;
    ks1::SaveState anchor = bench::ground_anchor(true);
    stage.prompt = [screen, session, ground, &anchor](const kit::ToyStage& toy) {
        static const std::vector<std::uint32_t> pixels(320 * 200, 0x00203040u);
        screen->present(pixels);
        if (ground) {
            anchor.ds[0x100] = static_cast<std::uint8_t>(toy.keys.size());
            anchor.ds[0x101] = static_cast<std::uint8_t>(toy.keys.size() >> 8);
            const engine::Bytes body = ks1::save::encode_body(anchor);
            engine::play::record_anchor(*session, ks1::anchors::kAnchorTag,
                                        engine::OfferedSave(body, &ks1::save::seal));
        }
        return kit::ground_decision();
    };
    try {
        // The route's "complete: ..." line goes to standard output, which holds the report.
        const bench::QuietStdout quiet;
        stage.run(static_cast<int>(steps) + 1);
    } catch (executor::RouteControl& control) {
        if (!std::holds_alternative<executor::RouteControl::Complete>(control.value)) {
            throw;
        }
    }
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(out / "snapshots")) bytes += entry.file_size();
    return bytes;
}

void pick_route(benchmark::State& state, bool ground) {
    const auto steps = static_cast<std::size_t>(state.range(0));
    const kit::TempDir dir;
    const fs::path out = dir / "out";
    double total_ns = 0;
    std::uintmax_t written = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        written = run_route(steps, out, ground);
        total_ns +=
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
    }
    const double per_step =
        total_ns / static_cast<double>(state.iterations()) / static_cast<double>(steps);
    // The snapshot bytes one step writes on average, as the memcpy reference.
    const double copy = bench::memcpy_ns(static_cast<std::size_t>(written / steps));
    state.counters["step_ns"] = per_step;
    state.counters["snapshot_bytes_per_step"] = static_cast<double>(written / steps);
    state.counters["snapshot_bytes"] = static_cast<double>(written);
    state.counters["memcpy_ns"] = copy;
    state.counters["vs_memcpy"] = copy > 0 ? per_step / copy : 0;
}

void BM_PickRoutePerStep(benchmark::State& state) {
    pick_route(state, false);
}
BENCHMARK(BM_PickRoutePerStep)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_GroundRoutePerStep(benchmark::State& state) {
    pick_route(state, true);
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
