#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/mcp/describe.h"
#include "app/mcp/digest.h"
#include "app/mcp/frame.h"
#include "bench/ratio.h"
#include "engine/core/json/write.h"
#include "ks1/gamefiles.h"

namespace {

namespace play = engine::play;

// A combat turn whose movement part reaches 15,000 cells.
play::Decision large_combat_turn() {
    play::Decision d;
    d.kind = play::kCombatTurn;
    d.id = "d:123";
    d.state_hash = "s:0123456789abcdef";
    d.context = {"t", "3F21", std::nullopt, 2, 1};
    for (int i = 0; i < 8; ++i) {
        play::DecisionOption o;
        o.id = "cmd:" + std::to_string(i);
        o.label = "Command " + std::to_string(i);
        d.options.push_back(o);
    }
    play::Movement m;
    m.origin = {60, 60};
    for (std::int16_t r = 0; r < 120; ++r) {
        for (std::int16_t c = 0; c < 125; ++c) m.cells.emplace_back(r, c);
    }
    m.max_steps = 30;
    m.directions = {{"north", {-1, 0}}, {"south", {1, 0}}, {"east", {0, 1}}, {"west", {0, -1}}};
    m.bounds = {120, 125};
    d.movement = std::move(m);
    return d;
}

}  // namespace

// What every `view` pays: the frame's PNG and its base64 text, against a memcpy of the PNG.
static void BM_McpViewFramePngBase64(benchmark::State& state) {
    std::vector<std::uint32_t> pixels(app::mcp::frame::kWords);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint32_t>(i * 2654435761U);
    bench::VsMemcpy vs(192278);
    std::size_t chars = 0;
    vs.start();
    for (auto _ : state) {
        auto png = app::mcp::frame::png_320x200(pixels);
        std::string text = app::mcp::base64_encode(*png);
        chars = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    vs.report(state);
    state.counters["base64_chars"] = static_cast<double>(chars);
}
BENCHMARK(BM_McpViewFramePngBase64);

// The description of a 15,000-cell combat turn as the decision and choose tools write it (its
// compact JSON, the cells written straight into the text), against a memcpy of its cells.
static void BM_McpDecisionJsonCombatTurn(benchmark::State& state) {
    const play::Decision d = large_combat_turn();
    bench::VsMemcpy vs(d.movement->cells.size() * sizeof(play::Cell));
    std::size_t bytes = 0;
    vs.start();
    for (auto _ : state) {
        std::string text = app::mcp::decision_text(d);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    vs.report(state);
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_McpDecisionJsonCombatTurn);

// The same description built as a JSON value and written by the value writer, as a bug report
// takes it.
static void BM_McpDecisionValueCombatTurn(benchmark::State& state) {
    const play::Decision d = large_combat_turn();
    bench::VsMemcpy vs(d.movement->cells.size() * sizeof(play::Cell));
    vs.start();
    for (auto _ : state) {
        std::string text = engine::json::compact(app::mcp::decision_json(d));
        benchmark::DoNotOptimize(text.data());
    }
    vs.report(state);
}
BENCHMARK(BM_McpDecisionValueCombatTurn);

// The digest of a folder of 64 files of 100 KB (warm in the page cache).
static void BM_McpGamefilesDigest(benchmark::State& state) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("ks1-digest-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string content(100 * 1000, '\x5A');
    for (const auto& file : ks1::gamefiles::expected_files()) {
        std::ofstream(folder / std::string(file.name), std::ios::binary) << content;
    }
    bench::VsMemcpy vs(64 * content.size());
    vs.start();
    for (auto _ : state) {
        auto digest = app::mcp::gamefiles_digest(folder);
        benchmark::DoNotOptimize(digest);
    }
    vs.report(state);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_McpGamefilesDigest);
