// The play-session boot over the test kit's game folder written at build time, or the folder
// KS_BENCH_GAMEFOLDER names: the quick start to its first decision, and the anchor check beside
// reading the folder's files; a ground time grant's ticks per second.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/mcp/boot/boot_session.h"
#include "app/mcp/digest.h"
#include "app/mcp/host/play_host.h"
#include "bench/folders.h"
#include "bench/ratio.h"
#include "engine/io/files.h"
#include "engine/play/answerer.h"
#include "engine/play/session.h"

namespace {

namespace fs = std::filesystem;

// KS_BENCH_GAMEFOLDER, else the kit's folder written at build time.
std::optional<fs::path> bench_folder() {
    return bench::game_folder("KS_BENCH_GAMEFOLDER", KS_BENCH_KIT_GAMEFOLDER);
}

}  // namespace

// From the boot's call to the quick start's first ground decision, where the session unwinds.
static void BM_BootQuickstartToFirstDecision(benchmark::State& state) {
    const std::optional<fs::path> folder = bench_folder();
    if (!folder) return state.SkipWithError("no game folder");
    engine::play::Root root;
    root.scenario = "quickstart";
    std::uint64_t reached = 0;
    for (auto _ : state) {
        auto view = std::make_shared<app::mcp::SharedViewCell>();
        auto host = std::make_unique<app::mcp::PlaySessionHost>(view, true);
        host->session.answer_hook = [](engine::play::PlaySession&) {
            engine::play::resume_panic(engine::play::PlayError(engine::play::AwaitingDecision{}));
        };
        try {
            auto booted =
                app::mcp::boot::boot_session(root, *folder, *folder, std::move(host), view);
            if (!booted) return state.SkipWithError(booted.error().c_str());
        } catch (const engine::play::PlayError&) {
            ++reached;
        }
    }
    if (reached != state.iterations()) state.SkipWithError("the first decision was not reached");
}
BENCHMARK(BM_BootQuickstartToFirstDecision)->Unit(benchmark::kMillisecond);

// The check of a new game's root: the folder's digest.
static void BM_CheckAnchor(benchmark::State& state) {
    const std::optional<fs::path> folder = bench_folder();
    if (!folder) return state.SkipWithError("no game folder");
    engine::play::Root root;
    root.gamefiles = app::mcp::gamefiles_digest(*folder).value_or("");
    for (auto _ : state) {
        auto checked = app::mcp::boot::check_anchor(root, *folder);
        if (!checked) return state.SkipWithError(checked.error().c_str());
    }
}
BENCHMARK(BM_CheckAnchor)->Unit(benchmark::kMicrosecond);

// The reference: every file of the folder read into memory once.
static void BM_CheckAnchorReferenceReadFiles(benchmark::State& state) {
    const std::optional<fs::path> folder = bench_folder();
    if (!folder) return state.SkipWithError("no game folder");
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (const auto& entry : fs::directory_iterator(*folder)) {
            auto read = engine::files::read_path_limited(entry.path(), app::mcp::kGameFileBudget);
            if (!read) return state.SkipWithError(read.error().to_text().c_str());
            bytes += static_cast<std::int64_t>(read->size());
            benchmark::DoNotOptimize(read->data());
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CheckAnchorReferenceReadFiles)->Unit(benchmark::kMicrosecond);

// A time grant on the ground: the quick start's first decision answered "wait:<ticks>", run to
// the next decision. The counter "ticks_per_s" is the grant's ticks over the time the wait adds
// to the boot alone (measured beside it in the same run).
static void BM_WaitOnGround(benchmark::State& state) {
    const std::optional<fs::path> folder = bench_folder();
    if (!folder) return state.SkipWithError("no game folder");
    const auto ticks = static_cast<std::uint32_t>(state.range(0));
    engine::play::Root root;
    root.scenario = "quickstart";
    // One boot that answers the first decision with `pick` (none: the boot alone) and unwinds
    // at the next; true when that decision was reached.
    const auto boot = [&](const std::optional<std::string>& pick) {
        auto view = std::make_shared<app::mcp::SharedViewCell>();
        auto host = std::make_unique<app::mcp::PlaySessionHost>(view, true);
        host->session.answer_hook = [pick, answered = false](engine::play::PlaySession& s) mutable {
            if (pick && !answered && s.pending() != nullptr) {
                answered = true;
                if (engine::answerer::choose(
                        s, engine::play::Answer{s.pending()->id, engine::play::PickId{*pick}}))
                    return;
            }
            engine::play::resume_panic(engine::play::PlayError(engine::play::AwaitingDecision{}));
        };
        try {
            (void)app::mcp::boot::boot_session(root, *folder, *folder, std::move(host), view);
        } catch (const engine::play::PlayError&) {
            return true;
        }
        return false;
    };
    const double boot_ns = bench::call_ns([&] { benchmark::DoNotOptimize(boot(std::nullopt)); }, 1);
    const std::string pick = "wait:" + std::to_string(ticks);
    bool reached = true;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) reached = boot(pick) && reached;
    const double per =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
        static_cast<double>(state.iterations());
    if (!reached) return state.SkipWithError("the decision after the wait was not reached");
    state.counters["boot_ms"] = boot_ns / 1e6;
    state.counters["ticks_per_s"] = per > boot_ns ? ticks / ((per - boot_ns) / 1e9) : 0;
}
BENCHMARK(BM_WaitOnGround)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
