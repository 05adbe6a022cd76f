// The play-session boot over the test kit's game folder written at build time, or the folder
// KS_BENCH_GAMEFOLDER names: the quick start to its first decision, and the anchor check beside
// reading the folder's files.

#include <benchmark/benchmark.h>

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
#include "engine/io/files.h"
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
