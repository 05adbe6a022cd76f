#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "app/lockstep/run.h"
#include "app/lockstep/schema.h"
#include "app/lockstep/symbolic.h"
#include "bench/ratio.h"
#include "bench/space_game.h"
#include "engine/core/json/write.h"
#include "ks1/ground/party.h"

namespace {

namespace schema = app::schema;

const schema::Value& node(const char* key) {
    return schema::reviewed_schema().at("properties").at(key);
}

schema::Bytes random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    schema::Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(gen());
    return out;
}

}  // namespace

// What every T record costs: the t block from the 64 KiB data segment, the party block decoded
// and encoded back, against a memcpy of the same 65,536 + 3,974 bytes.
static void BM_LockstepTRecordBlocks(benchmark::State& state) {
    const auto ds = random_bytes(0x10000, 1);
    const auto party = random_bytes(schema::kPartyBytes, 2);
    bench::VsMemcpy ratio(ds.size() + party.size());
    ratio.start();
    for (auto _ : state) {
        benchmark::DoNotOptimize(schema::decode_struct(node("t"), ds));
        const auto value = schema::decode_struct(node("party"), party);
        benchmark::DoNotOptimize(schema::encode_party(node("party"), value));
    }
    ratio.report(state);
}
BENCHMARK(BM_LockstepTRecordBlocks);

// One whole T step record as the ground capture writes it: the record frame, the party block's
// round trip, the t block, the compact JSON line; against a memcpy of the 69,510 bytes read.
static void BM_LockstepTStepRecord(benchmark::State& state) {
    namespace ls = app::lockstep;
    ls::RunState st;
    const auto ds = random_bytes(0x10000, 1);
    const auto party = ks1::party::empty_party_block();
    bench::VsMemcpy ratio(ds.size() + party.size());
    std::size_t line_bytes = 0;
    ratio.start();
    for (auto _ : state) {
        schema::Value record = ls::step_record("T", ls::rng_value(true, 8, true, 4661), 1234);
        ls::record_common(record, "party", ls::encode_party_record(st, party));
        ls::record_common(record, "t", schema::decode_struct(node("t"), ds));
        const std::string line = engine::json::compact(record);
        line_bytes = line.size();
        benchmark::DoNotOptimize(line.data());
    }
    ratio.report(state);
    state.counters["line_bytes"] = static_cast<double>(line_bytes);
}
BENCHMARK(BM_LockstepTStepRecord)->Unit(benchmark::kMicrosecond);

// The space observer's event report with no trace variable set, the next recorded event not due
// yet: the common case of a space pass.
static void BM_LockstepReportEventTracingOff(benchmark::State& state) {
    namespace ls = app::lockstep;
    ls::RunState st;
    ls::SEvent later;
    later.k = "i";
    later.at = {0xFFFFFFFFu, 0, 0, 0, 0, 0};
    st.in.s_events.push_back(later);
    const auto shared = std::make_shared<ls::SharedState>(std::move(st));
    const auto observer = ls::space_observer(shared);
    ks1::SpaceGame game = bench::screen_space_game();
    for (auto _ : state) {
        observer->event(game, 1);
        ++game.clock_reads;
    }
}
BENCHMARK(BM_LockstepReportEventTracingOff);

static void BM_LockstepDecodeT(benchmark::State& state) {
    const auto ds = random_bytes(0x10000, 1);
    bench::VsMemcpy ratio(ds.size());
    ratio.start();
    for (auto _ : state) benchmark::DoNotOptimize(schema::decode_struct(node("t"), ds));
    ratio.report(state);
}
BENCHMARK(BM_LockstepDecodeT);

static void BM_LockstepDecodeParty(benchmark::State& state) {
    const auto party = random_bytes(schema::kPartyBytes, 2);
    bench::VsMemcpy ratio(party.size());
    ratio.start();
    for (auto _ : state) benchmark::DoNotOptimize(schema::decode_struct(node("party"), party));
    ratio.report(state);
}
BENCHMARK(BM_LockstepDecodeParty);

static void BM_LockstepEncodeParty(benchmark::State& state) {
    const auto value = schema::decode_struct(node("party"), random_bytes(schema::kPartyBytes, 2));
    bench::VsMemcpy ratio(schema::kPartyBytes);
    ratio.start();
    for (auto _ : state) benchmark::DoNotOptimize(schema::encode_party(node("party"), value));
    ratio.report(state);
}
BENCHMARK(BM_LockstepEncodeParty);

// A lookup of every name of the ground symbol table through its index ...
static void BM_LockstepLookupIndexed(benchmark::State& state) {
    const auto& table = app::symbolic::build_symbol_table();
    for (auto _ : state)
        for (const auto& e : table.entries()) benchmark::DoNotOptimize(table.find(e.name));
    state.counters["names"] = static_cast<double>(table.entries().size());
}
BENCHMARK(BM_LockstepLookupIndexed);

// ... and the same lookups as first-match scans from the front, for reference.
static void BM_LockstepLookupScan(benchmark::State& state) {
    const auto& entries = app::symbolic::build_symbol_table().entries();
    for (auto _ : state)
        for (const auto& e : entries)
            benchmark::DoNotOptimize(std::find_if(entries.begin(), entries.end(),
                                                  [&](const auto& x) { return x.name == e.name; }));
    state.counters["names"] = static_cast<double>(entries.size());
}
BENCHMARK(BM_LockstepLookupScan);
