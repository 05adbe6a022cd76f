#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "app/look/look.h"
#include "app/panels/registry.h"
#include "tests/kit/looks.h"
#include "tests/kit/tempdir.h"

// The window reads look.toml once at start and writes it after every settings change and at
// close: load and save of a full file (every key, all 17 panels), and the pre-parse guard over
// the largest file it accepts. Copying the same bytes is the reference.
namespace {

const std::string& full_text() {
    static const std::string text = app::look::to_toml(kit::look_off_defaults(1101));
    return text;
}

// 64 KiB that the guard accepts and must scan to the end: escaped and multi-line strings and
// comments full of brackets and dots, which do not count, after a section and an array that do.
const std::string& guard_text() {
    static const std::string text = [] {
        const std::string line =
            "s = \"[a.b] {c.d} \\\" [e]\" # [f.g] {h}\nm = \"\"\"x [.]\n'' \"\" y\"\"\"\n";
        std::string out = "[layout.components.Minimap]\nwindow_pos = [1, 2]\n";
        while (out.size() + line.size() <= app::look::kMaxFileBytes) out += line;
        return out;
    }();
    return text;
}

void BM_LookLoadFull(benchmark::State& state) {
    kit::TempDir dir;
    kit::write_file(dir / "look.toml", full_text());
    const app::panels::PanelRegistry registry = app::panels::build_registry();
    for (auto _ : state) {
        app::LoadedLook loaded = app::look::load(dir / "look.toml", registry);
        if (loaded.source != app::LookSource::File) state.SkipWithError("look.toml not read");
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * full_text().size()));
}
BENCHMARK(BM_LookLoadFull);

void BM_LookSaveFull(benchmark::State& state) {
    kit::TempDir dir;
    const app::Look look = kit::look_off_defaults(1101);
    for (auto _ : state) {
        if (!app::look::save(look, dir / "look.toml")) state.SkipWithError("look.toml not saved");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * full_text().size()));
}
BENCHMARK(BM_LookSaveFull);

void BM_LookToTomlFull(benchmark::State& state) {
    const app::Look look = kit::look_off_defaults(1101);
    for (auto _ : state) benchmark::DoNotOptimize(app::look::to_toml(look));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * full_text().size()));
}
BENCHMARK(BM_LookToTomlFull);

void BM_LookGuard64KiB(benchmark::State& state) {
    const std::string& text = guard_text();
    for (auto _ : state) {
        if (!app::look::toml_within_limits(text)) state.SkipWithError("guard refused the text");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LookGuard64KiB);

void copy_bytes(benchmark::State& state, const std::string& text) {
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), text.data(), text.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_MemcpyFullLook(benchmark::State& state) {
    copy_bytes(state, full_text());
}
BENCHMARK(BM_MemcpyFullLook);

void BM_Memcpy64KiB(benchmark::State& state) {
    copy_bytes(state, guard_text());
}
BENCHMARK(BM_Memcpy64KiB);

}  // namespace
