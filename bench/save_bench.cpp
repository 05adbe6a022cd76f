#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/idle_host.h"
#include "bench/ratio.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "engine/io/host.h"
#include "ks1/ground/anchors.h"
#include "ks1/ground/saving/capture.h"
#include "ks1/ground/state/state.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/save/file.h"
#include "tests/kit/play_images.h"

// Agent hosts take a resume anchor at every main-loop top: a capture of the whole game with its
// squad and play parts, encoded with its checksum.
namespace {

using bench::IdleHost;

// A game with a filled image, an extra segment and a party-combat state.
ks1::GroundGame full_game() {
    ks1::GroundGame game =
        ks1::state::new_game(engine::Bytes(0x10000, 0x5A), kit::pattern(ks1::kPartyBlockBytes, 3),
                             std::make_unique<IdleHost>(), std::make_unique<engine::VirtualClock>(),
                             std::make_unique<engine::files::OverlayFiles>());
    game.memory.segments[0x9100] = kit::pattern(0x4000, 7);
    game.combat = kit::full_combat_state();
    return game;
}

ks1::SaveState full_save(const ks1::GroundGame& game, const ks1::image::PlayImage& play) {
    ks1::SaveState s = ks1::save::capture(game, ks1::kSavedOnGround, "");
    s.squad = game.combat;
    s.play = play;
    return s;
}

void BM_CaptureAndEncodeFullSave(benchmark::State& state) {
    ks1::GroundGame game = full_game();
    const ks1::image::PlayImage play = kit::full_play_image();
    const std::size_t bytes = ks1::save::encode(full_save(game, play)).size();
    // Against a copy of the file's bytes.
    bench::VsMemcpy ratio(bytes);
    ratio.start();
    for (auto _ : state) {
        const engine::Bytes out = ks1::save::encode(full_save(game, play));
        benchmark::DoNotOptimize(out.data());
    }
    ratio.report(state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
// Ten rounds: the allocator must not switch into a mode that faults the buffers in afresh at
// every call, so the worst round stays near the median.
BENCHMARK(BM_CaptureAndEncodeFullSave)
    ->Repetitions(10)
    ->ComputeStatistics("worst/median", bench::worst_over_median, benchmark::kPercentage);

// A game at a quiet loop top; `combat`: with the largest usual party-combat record.
ks1::GroundGame loop_top_game(bool combat) {
    ks1::GroundGame game = full_game();
    game.memory.ds[ks1::state::kKeyByte] = 0;
    game.memory.ds[ks1::anchors::kPendingEvent] = ks1::anchors::kNoPendingEvent;
    game.loop.initialized = true;
    if (combat) game.combat = kit::large_combat_state();
    return game;
}

// The anchor that the main loop takes at a quiet loop top, captured and encoded by `encoder`,
// against a copy of the anchor file's bytes. Arg 1: with the largest usual party-combat record.
template <engine::Bytes (*encoder)(const ks1::SaveState&)>
void anchor_at_loop_top(benchmark::State& state) {
    ks1::GroundGame game = loop_top_game(state.range(0) != 0);
    auto first = ks1::anchors::capture_anchor(game, 0, 0);
    if (!first) {
        state.SkipWithError(first.error().c_str());
        return;
    }
    const std::size_t bytes = ks1::save::encode(*first).size();
    bench::VsMemcpy ratio(bytes);
    ratio.start();
    for (auto _ : state) {
        auto anchor = ks1::anchors::capture_anchor(game, 0, 0);
        const engine::Bytes out = encoder(*anchor);
        benchmark::DoNotOptimize(out.data());
    }
    ratio.report(state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// What the loop top pays: the capture and the bytes before the end record, which is left to a
// host that keeps the anchor and sealed only where the anchor is read.
void BM_AnchorAtLoopTop(benchmark::State& state) {
    anchor_at_loop_top<ks1::save::encode_body>(state);
}
BENCHMARK(BM_AnchorAtLoopTop)->Arg(0)->Arg(1);

// The anchor file completed with its end record: what the loop top paid when it sealed every
// anchor, and what reading a kept one adds once.
void BM_AnchorAtLoopTopSealed(benchmark::State& state) {
    anchor_at_loop_top<ks1::save::encode>(state);
}
BENCHMARK(BM_AnchorAtLoopTopSealed)->Arg(0)->Arg(1);

void BM_DecodeFullSave(benchmark::State& state) {
    ks1::SaveState s;
    s.ds.assign(0x10000, 0);
    s.segments[ks1::kPartySegment] = kit::pattern(ks1::kPartyBlockBytes, 3);
    s.ds[0x6D68] = 0x90;  // the party block at 9000:0000
    s.loop_state.emplace();
    s.squad = kit::full_combat_state();
    s.play = kit::full_play_image();
    const engine::Bytes in = ks1::save::encode(s);
    for (auto _ : state) {
        auto back = ks1::save::decode(in);
        benchmark::DoNotOptimize(back);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_DecodeFullSave);

}  // namespace
