#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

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

// The same members in a shuffled order, as a writer that keeps no order gives them.
std::string shuffled_object() {
    std::vector<int> order(90000);
    for (int i = 0; i < 90000; ++i) order[static_cast<std::size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(133));
    std::string text = "{";
    for (std::size_t i = 0; i < order.size(); ++i)
        text += fmt::format("{}\"{:06}\":{}", i ? "," : "", order[i], order[i] % 10);
    return text + "}";
}

// Members with string values: a snapshot's or a scenario's texts.
std::string string_object() {
    std::string text = "{";
    for (int i = 0; i < 30000; ++i)
        text +=
            fmt::format("{}\"name_{:05}\":\"Skyfarer {} of the third watch\"", i ? "," : "", i, i);
    return text + "}";
}

// A trace's shape: an array of 9,000 records of ten members, ids, hashes and counters.
std::string record_array() {
    std::string text = "[";
    for (int i = 0; i < 9000; ++i) {
        text += fmt::format(
            "{}{{\"decision\":\"d:{}\",\"kind\":\"ground\",\"pick\":\"wait:1\","
            "\"before\":\"s:{:016x}\",\"after\":\"s:{:016x}\",\"label\":\"{:016x}\","
            "\"requested\":{},\"used\":{},\"remaining\":{},\"index\":{}}}",
            i ? "," : "", i + 1, 0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(i + 1),
            0xC2B2AE3D27D4EB4FULL * static_cast<std::uint64_t>(i + 1),
            0x165667B19E3779F9ULL * static_cast<std::uint64_t>(i), i % 7, i % 5, i % 3, i);
    }
    return text + "]";
}

// An MCP request line: a choose_until of 100 picks.
std::string mcp_line() {
    std::string picks;
    for (int i = 0; i < 100; ++i)
        picks += fmt::format("{}\"move:north:{}\"", i ? "," : "", i % 9 + 1);
    return R"({"jsonrpc":"2.0","id":4711,"method":"tools/call","params":{"name":"choose_until",)"
           R"("arguments":{"decision":"d:12345","picks":[)" +
           picks + "]}}}";
}

// Reads `text` in the loop against a memcpy of its bytes. The value is released in the loop as a
// caller would; "read_vs_memcpy" is the reading alone and "release_vs_memcpy" the value type's own
// freeing of what was read, which no reader can avoid. "copy_vs_memcpy" is a copy of the value
// read and its release, the same allocations and frees without any reading, to set beside
// "vs_memcpy".
// With `document`, the text is read as routes, traces and snapshot documents are: with each
// value's place kept (read_document).
void read_shape(benchmark::State& state, const std::string& text, bool document = false) {
    bench::VsMemcpy ratio(text.size());
    double read_ns = 0, release_ns = 0;
    ratio.start();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        engine::json::Document read;
        if (document) {
            auto doc = engine::json::read_document(text, {.max_depth = 128});
            if (!doc) return state.SkipWithError(doc.error().c_str());
            read = std::move(*doc);
        } else {
            auto value = engine::json::read(text, {.max_depth = 128});
            if (!value) return state.SkipWithError(value.error().c_str());
            read.value = std::move(*value);
        }
        benchmark::DoNotOptimize(read);
        const auto t1 = std::chrono::steady_clock::now();
        read = engine::json::Document();
        benchmark::DoNotOptimize(read);
        const auto t2 = std::chrono::steady_clock::now();
        read_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        release_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    ratio.report(state);
    const auto read = engine::json::read(text, {.max_depth = 128});
    const double copy_ns = bench::call_ns(
        [&] {
            engine::json::Value copy = *read;
            benchmark::DoNotOptimize(copy);
        },
        std::max<std::size_t>(1, (std::size_t{1} << 20) / text.size()));
    const double copy = state.counters["memcpy_ns"];
    const double n =
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["read_vs_memcpy"] = copy > 0 ? read_ns / n / copy : 0;
    state.counters["release_vs_memcpy"] = copy > 0 ? release_ns / n / copy : 0;
    state.counters["copy_vs_memcpy"] = copy > 0 ? copy_ns / copy : 0;
    state.counters["bytes"] = static_cast<double>(text.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

static void BM_JsonReadShuffledObject(benchmark::State& state) {
    read_shape(state, shuffled_object());
}
BENCHMARK(BM_JsonReadShuffledObject)->Unit(benchmark::kMillisecond);

static void BM_JsonReadStringValues(benchmark::State& state) {
    read_shape(state, string_object());
}
BENCHMARK(BM_JsonReadStringValues)->Unit(benchmark::kMillisecond);

static void BM_JsonReadTraceRecords(benchmark::State& state) {
    read_shape(state, record_array());
}
BENCHMARK(BM_JsonReadTraceRecords)->Unit(benchmark::kMillisecond);

// A trace as the program reads it, with every value's place.
static void BM_JsonReadDocumentTraceRecords(benchmark::State& state) {
    read_shape(state, record_array(), true);
}
BENCHMARK(BM_JsonReadDocumentTraceRecords)->Unit(benchmark::kMillisecond);

static void BM_JsonReadMcpLine(benchmark::State& state) {
    read_shape(state, mcp_line());
}
BENCHMARK(BM_JsonReadMcpLine)->Unit(benchmark::kMicrosecond);

// Reading it, each key checked against the others, against a memcpy of its bytes.
static void BM_JsonReadWideObject(benchmark::State& state) {
    read_shape(state, wide_object());
}
BENCHMARK(BM_JsonReadWideObject)->Unit(benchmark::kMillisecond);
