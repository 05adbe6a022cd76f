#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "bench/ratio.h"
#include "engine/core/json/read.h"

namespace {

// A request-sized object at the line limit: 90,000 keys in just under 1 MiB.
std::string wide_object() {
    std::string text = "{";
    for (int i = 0; i < 90000; ++i) text += fmt::format("{}\"{:06}\":{}", i ? "," : "", i, i % 10);
    return text + "}";
}

}  // namespace

// Reading it, each key checked against the others, against a memcpy of its bytes.
static void BM_JsonReadWideObject(benchmark::State& state) {
    const std::string text = wide_object();
    bench::VsMemcpy ratio(text.size());
    ratio.start();
    for (auto _ : state) {
        auto value = engine::json::read(text, {.max_depth = 128});
        benchmark::DoNotOptimize(value);
    }
    ratio.report(state);
    state.counters["bytes"] = static_cast<double>(text.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonReadWideObject)->Unit(benchmark::kMillisecond);
