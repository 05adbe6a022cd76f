#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/mcp/host/play_host.h"
#include "bench/ground_anchor.h"
#include "bench/ratio.h"
#include "engine/io/step.h"
#include "ks1/save/file.h"

namespace {

// A view with every message kept, a journal and a scenario continuation.
app::mcp::SharedViewRef full_view() {
    auto view = std::make_shared<app::mcp::SharedViewCell>();
    auto v = view->take();
    for (int i = 0; i < 500; ++i) v->messages.push_back("Message number " + std::to_string(i));
    v->journal.unlocked = {"J1", "J2", "J5", "J7"};
    v->journal.notes = {{1700000000, "the guard at the gate"}};
    v->continuation =
        R"({"pending_srand":{"ground":7,"space":9},"npc_sheets":{"3":{"role":"guard"}},)"
        R"("encounter_defs":[{"id":1}],"pending_space":{"ship":{"fuel":10}}})";
    return view;
}

}  // namespace

// What a quiet ground loop top pays to keep its anchor, offered as the loop top offers it (its
// end record left to the reader, the host continuation already in it): the plain sections
// decoded for the identity check and the bytes recorded, against a memcpy of the save's bytes.
static void BM_PlayHostStoreGroundSave(benchmark::State& state) {
    const engine::Bytes bytes = ks1::save::encode_body(bench::ground_anchor(false));
    const engine::OfferedSave offered(bytes, &ks1::save::seal);
    app::mcp::PlaySessionHost host(full_view(), true);
    host.view->take()->identity =
        app::mcp::Identity{0x33, 0x33, static_cast<std::uint8_t>(232 * 7)};
    host.store_save("t.6923", offered);
    if (!host.session.anchor) state.SkipWithError("the anchor was not kept");
    bench::VsMemcpy vs(bytes.size());
    vs.start();
    for (auto _ : state) {
        host.store_save("t.6923", offered);
        benchmark::DoNotOptimize(host.session.anchor->image.bytes.data());
    }
    vs.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PlayHostStoreGroundSave)->Unit(benchmark::kMicrosecond);

// What each decision pays for its snapshot: a full ground snapshot, made anew (here a copy of a
// made one, as the stage builds one for every decision), handed to the view, with the journal's
// unlock rules run on its scene.
static void BM_PlayHostNotifySnapshot(benchmark::State& state) {
    ks1::prompts::DecisionSnapshot snapshot;
    snapshot.scene.party.assign(ks1::kPartyBlockBytes, 0x11);
    snapshot.scene.message.assign(64, 0x20);
    snapshot.scene.npcs.resize(32);
    snapshot.scene.objects.resize(200);
    snapshot.members = {{0, 1, 2}, {1, 3, 4}, {2, 5, 6}, {3, 7, 8}, {4, 9, 10}};
    for (std::uint8_t n = 1; n <= 32; ++n) snapshot.npc_hits[n] = n * 3;
    snapshot.encounter = "ground-17";
    app::mcp::PlaySessionHost host(std::make_shared<app::mcp::SharedViewCell>(), true);
    for (auto _ : state) {
        ks1::prompts::DecisionSnapshot made = snapshot;
        host.notify(engine::AnyRef(made));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlayHostNotifySnapshot)->Unit(benchmark::kMicrosecond);

// The save codec alone, the floor under the kept anchor.
static void BM_PlayHostSaveCodecOnly(benchmark::State& state) {
    const engine::Bytes bytes = ks1::save::encode(bench::ground_anchor(false));
    for (auto _ : state) {
        auto decoded = ks1::save::decode(bytes);
        engine::Bytes again = ks1::save::encode(*decoded);
        benchmark::DoNotOptimize(again.data());
    }
}
BENCHMARK(BM_PlayHostSaveCodecOnly)->Unit(benchmark::kMicrosecond);
