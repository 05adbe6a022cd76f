#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// Reading it, each key checked against the others, against a memcpy of its bytes. The value is
// released in the loop as a caller would; "read_vs_memcpy" is the reading alone and
// "release_vs_memcpy" the value type's own freeing of what was read, which no reader can avoid.
static void BM_JsonReadWideObject(benchmark::State& state) {
    const std::string text = wide_object();
    bench::VsMemcpy ratio(text.size());
    double read_ns = 0, release_ns = 0;
    ratio.start();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto value = engine::json::read(text, {.max_depth = 128});
        benchmark::DoNotOptimize(value);
        const auto t1 = std::chrono::steady_clock::now();
        value = engine::json::Value();
        benchmark::DoNotOptimize(value);
        const auto t2 = std::chrono::steady_clock::now();
        read_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        release_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    ratio.report(state);
    const double copy = state.counters["memcpy_ns"];
    const double n =
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["read_vs_memcpy"] = copy > 0 ? read_ns / n / copy : 0;
    state.counters["release_vs_memcpy"] = copy > 0 ? release_ns / n / copy : 0;
    state.counters["bytes"] = static_cast<double>(text.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonReadWideObject)->Unit(benchmark::kMillisecond);
