#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/mcp/route.h"
#include "app/mcp/trace.h"
#include "bench/ratio.h"
#include "engine/core/json/write.h"
#include "tests/kit/traces.h"

namespace {

namespace route = app::mcp::route;
namespace trace = app::mcp::trace;
using engine::json::Value;

std::string hash(std::uint64_t n) {
    static const char* const kDigits = "0123456789abcdef";
    std::string out = "s:0000000000000000";
    for (int i = 17; i >= 2 && n != 0; --i, n >>= 4) out[i] = kDigits[n & 15];
    return out;
}

trace::Record record(std::uint64_t n) {
    Value pick;
    switch (n % 3) {
        case 0:
            pick = "opt:" + std::to_string(n % 7);
            break;
        case 1:
            pick = static_cast<std::int64_t>(n) - 40;
            break;
        default:
            pick = Value::object();
            pick["row"] = "list:15B69/" + std::to_string(n % 12);
            pick["qty"] = n % 5;
    }
    return {"d:" + std::to_string(n),
            n % 3 == 2 ? "list" : "menu",
            std::move(pick),
            hash(n),
            hash(n + 1),
            static_cast<std::uint32_t>(n * 2654435761u),
            100,
            40,
            60};
}

// A run's trace of as many answered decisions as fit in 16 MiB, with a step line after each.
std::string large_trace() {
    std::size_t bytes = 0;
    std::uint64_t n = 1;
    kit::TraceLines t(1u << 20);
    t.at("d:1", "menu", hash(1));
    for (;; ++n) {
        const std::size_t before = t.lines.size();
        const trace::Record r = record(n);
        t.answer(trace::record_to_json(r), record(n + 1).kind);
        t.step(n, "d:" + std::to_string(n + 1), record(n + 1).kind, hash(n + 1));
        for (std::size_t i = before; i < t.lines.size(); ++i) bytes += t.lines[i].size() + 1;
        if (bytes > route::kFileLimit - 4096) {
            t.lines.resize(before);
            break;
        }
    }
    return t.text();
}

// A route of 10,000 steps: picks of every form with their checks, snapshots, restores, asserts.
std::string large_route() {
    Value steps = Value::array();
    for (int i = 0; i < 10000; ++i) {
        Value step = Value::object();
        switch (i % 5) {
            case 0:
                step["pick"] = "opt:" + std::to_string(i);
                step["expect_kind"] = "menu";
                step["label"] = "pick " + std::to_string(i);
                break;
            case 1:
                step["pick"] = Value::object({{"row", "list:1/2"}, {"qty", 3}});
                step["after"] = Value::object(
                    {{"kind", "list"}, {"state", Value::object({{"cell", {{"changed", true}}}})}});
                break;
            case 2:
                step["snapshot"] = "s" + std::to_string(i);
                break;
            case 3:
                step["restore"] = "s" + std::to_string(i - 1);
                step["frame"] = true;
                break;
            default:
                step["assert"] = Value::object({{"system", 1},
                                                {"alive_mask", {{"ne", 0}}},
                                                {"cell", Value::array({-3, 4})},
                                                {"clock_days", {{"since", "s2"}, {"delta", 1}}},
                                                {"programs_loaded", Value::array({1, 3})}});
        }
        steps.push_back(std::move(step));
    }
    return kit::route_text(steps);
}

// A file in the temporary folder for the length of one benchmark.
class TempFile {
public:
    TempFile(const std::string& name, const std::string& bytes)
        : path_(std::filesystem::temp_directory_path() /
                (name + "-" + std::to_string(::getpid()))) {
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~TempFile() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Checks the file holding `text` once an iteration with `check`, which returns how many items
// (lines, steps) it kept, reported under `items`. Beside the memcpy of the bytes, the file's
// bounded read alone (warm in the page cache) is "read_ns" and the mean iteration over it
// "vs_read".
template <typename Check>
void run_file_check(benchmark::State& state, const std::string& name, const std::string& text,
                    const char* items, Check check) {
    const TempFile file(name, text);
    bench::VsMemcpy vs(text.size());
    std::size_t kept = 0;
    vs.start();
    for (auto _ : state) kept = check(file.path());
    const double per = vs.per_iteration(state);
    vs.report(state);
    const double read = bench::call_ns(
        [&] {
            auto bytes = route::read_limited(file.path());
            benchmark::DoNotOptimize(bytes);
        },
        4);
    state.counters["read_ns"] = read;
    state.counters["vs_read"] = read > 0 ? per / read : 0;
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters[items] = static_cast<double>(kept);
}

}  // namespace

// The check of a 16 MiB trace, read from its file, against reading the same bytes.
static void BM_TraceVerify16MiB(benchmark::State& state) {
    run_file_check(state, "ks1-trace-bench", large_trace(), "lines",
                   [](const std::filesystem::path& path) {
                       auto v = trace::verify_trace(path);
                       benchmark::DoNotOptimize(v);
                       return v ? v->lines.size() : 0;
                   });
}
BENCHMARK(BM_TraceVerify16MiB)->Unit(benchmark::kMillisecond);

// The check of a 10,000-step route, read from its file, against reading the same bytes.
static void BM_RouteCheck10000Steps(benchmark::State& state) {
    run_file_check(state, "ks1-route-bench", large_route(), "steps",
                   [](const std::filesystem::path& path) {
                       auto r = route::check_route(path);
                       benchmark::DoNotOptimize(r);
                       return r ? r->steps.size() : 0;
                   });
}
BENCHMARK(BM_RouteCheck10000Steps)->Unit(benchmark::kMillisecond);

// 60,000 records turned into journal entries, against a memcpy of their compact JSON.
static void BM_TraceRecordToEntry60000(benchmark::State& state) {
    std::vector<trace::Record> records;
    std::size_t bytes = 0;
    for (std::uint64_t n = 1; n <= 60000; ++n) {
        records.push_back(record(n));
        bytes += engine::json::compact(trace::record_to_json(records.back())).size();
    }
    bench::VsMemcpy vs(bytes);
    vs.start();
    for (auto _ : state) {
        for (const trace::Record& r : records) {
            auto entry = trace::record_to_entry(r);
            benchmark::DoNotOptimize(entry);
        }
    }
    vs.report(state);
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TraceRecordToEntry60000)->Unit(benchmark::kMillisecond);
