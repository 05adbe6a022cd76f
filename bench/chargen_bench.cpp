#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/idle_host.h"
#include "engine/core/fnv.h"
#include "engine/io/clock.h"
#include "ks1/chargen/context.h"
#include "ks1/chargen/pool.h"
#include "tests/kit/cg_career.h"
#include "tests/kit/cg_dat.h"
#include "tests/kit/exe.h"
#include "tests/kit/fake_files.h"

namespace {

// A context as a running generation holds it: an open window, a record copy, hot keys and a
// file set with a full roster file, which the hash reads on every call.
std::unique_ptr<ks1::CgContext> full_context() {
    kit::CgDat dat;
    std::array<std::uint8_t, 256> advance{};
    advance.fill(8);
    dat.font_tables(advance, {});
    engine::ly::Drawings glyphs(256, engine::ly::Drawing{});
    auto cg = ks1::cg::run_session(
        kit::build_mz(dat.exe()), std::move(glyphs), {}, std::make_unique<bench::IdleHost>(),
        std::make_unique<engine::VirtualClock>(), std::make_unique<engine::files::OverlayFiles>());
    cg->file_set.emplace();
    engine::Bytes roster(1 + 256 * 15, 0x41);
    roster[0] = 15;
    (void)cg->file_set->write("UCHARS.DAT", roster);
    cg->open_window(57, 97, 38, 214, 0, 2, 7);
    cg->set_record_copy(ks1::CharacterRecord{});
    cg->hot_keys.push_back({[](ks1::CgContext&) {}, 0x13B, true});
    return cg;
}

// The text box sends an observing host a probe with this hash on every waited tick.
void BM_CgStateHash(benchmark::State& state) {
    auto cg = full_context();
    for (auto _ : state) benchmark::DoNotOptimize(ks1::cg::state_hash(*cg));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 65536);
}
BENCHMARK(BM_CgStateHash);

// The floor: FNV-1a and a copy of the data segment alone.
void BM_CgSegmentFnv(benchmark::State& state) {
    auto cg = full_context();
    for (auto _ : state) benchmark::DoNotOptimize(engine::fnv::hash(cg->image.ds()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 65536);
}
BENCHMARK(BM_CgSegmentFnv);

void BM_CgSegmentCopy(benchmark::State& state) {
    auto cg = full_context();
    std::vector<std::uint8_t> out(65536);
    for (auto _ : state) {
        std::memcpy(out.data(), cg->image.ds().data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 65536);
}
BENCHMARK(BM_CgSegmentCopy);

// One whole generation headless from a fixed seed: a new disk, one character through up to five
// terms, mustering out, the name, the party and the start item, with virtual waits.
void BM_CgWholeGeneration(benchmark::State& state) {
    const engine::Bytes cg_dat = kit::build_mz(kit::career_cg_dat().exe());
    engine::ly::Drawings glyphs(256, engine::ly::Drawing{});
    for (auto _ : state) {
        auto cg = ks1::cg::run_session(cg_dat, glyphs, {}, std::make_unique<kit::CareerPlayer>(5),
                                       std::make_unique<engine::VirtualClock>(),
                                       std::make_unique<kit::FakeFiles>());
        cg->file_set.emplace();
        ks1::cg::seed_rng(*cg, 1234);
        benchmark::DoNotOptimize(ks1::pool::generate_party(*cg));
    }
}
BENCHMARK(BM_CgWholeGeneration)->Unit(benchmark::kMillisecond);

}  // namespace
