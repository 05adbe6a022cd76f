/*
 * Times the encoding and decoding of the squad and play sections of a save image, and the deep
 * copy of a combat state. Each benchmark takes a ready-made state from the test kit, and the
 * decoders get bytes that the matching encoder made before the loop. Some runs also report against
 * a memcpy of the section's encoded size, which has to be known before the reference is started.
 */
#include <benchmark/benchmark.h>

#include "bench/ratio.h"
#include "ks1/save/image/image_play.h"
#include "ks1/save/image/image_squad.h"
#include "tests/kit/play_images.h"

// Every resume anchor and snapshot encodes the whole squad state and play part; restoring one
// decodes them.
namespace {

using namespace ks1;

void BM_EncodeSquadSection(benchmark::State& state) {
    const std::optional<squad::CombatState> s = kit::full_combat_state();
    // Kept from the loop for the rate below; the state does not change, so each pass yields the
    // same size.
    std::size_t bytes = 0;
    for (auto _ : state) {
        const engine::Bytes out = image::encode_sqd(s);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeSquadSection);

// The largest usual record: 64 log lines, 32 NPCs, 25 roles.
void BM_EncodeLargeSquadSection(benchmark::State& state) {
    const std::optional<squad::CombatState> s = kit::large_combat_state();
    // An extra encoding before the clock starts, made just to learn the size that the memcpy
    // reference needs.
    const std::size_t bytes = image::encode_sqd(s).size();
    bench::VsMemcpy ratio(bytes);
    ratio.start();
    for (auto _ : state) {
        const engine::Bytes out = image::encode_sqd(s);
        benchmark::DoNotOptimize(out.data());
    }
    ratio.report(state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeLargeSquadSection);

// The deep copy that every anchor and snapshot takes, against a memcpy of its SQD bytes.
void BM_CloneCombatState(benchmark::State& state) {
    const squad::CombatState s = kit::large_combat_state();
    bench::VsMemcpy ratio(image::encode_sqd(s).size());
    ratio.start();
    for (auto _ : state) {
        // The copy is destroyed at the end of each pass, so the time includes freeing it as well
        // as making it.
        squad::CombatState copy = round::clone_combat_state(s);
        benchmark::DoNotOptimize(copy.p1.log.data());
    }
    ratio.report(state);
}
BENCHMARK(BM_CloneCombatState);

void BM_DecodeSquadSection(benchmark::State& state) {
    // Encoded once outside the loop, so the result holds no encoding time.
    const engine::Bytes in = image::encode_sqd(kit::full_combat_state());
    for (auto _ : state) {
        auto back = image::decode_sqd(in);
        benchmark::DoNotOptimize(back);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_DecodeSquadSection);

void BM_EncodePlaySection(benchmark::State& state) {
    const image::PlayImage p = kit::full_play_image();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The output buffer is made anew on each pass, so its allocation and release are part of
        // the measured cost.
        const engine::Bytes out = image::encode_play(p);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodePlaySection);

void BM_DecodePlaySection(benchmark::State& state) {
    const engine::Bytes in = image::encode_play(kit::full_play_image());
    // The reference is the size of the encoded input, so the ratio tells how much dearer decoding
    // is than copying the same bytes.
    bench::VsMemcpy ratio(in.size());
    ratio.start();
    for (auto _ : state) {
        auto back = image::decode_play(in);
        benchmark::DoNotOptimize(back);
    }
    ratio.report(state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_DecodePlaySection);

}  // namespace
