#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "app/ovrel/help.h"
#include "app/ovrel/journal.h"
#include "bench/ratio.h"

namespace {

using ks1::scene::Scene;
using ks1::scene::ScreenKind;

// A ground scene with all five members present, every carried word naming an object slot, the
// rescue timer running and a full-size map: the unlock rules read every item word.
Scene full_ground_scene() {
    Scene scene(ScreenKind::Ground);
    scene.party.assign(3974, 0);
    scene.party[0] = 0x1F;
    scene.party[6] = 1;
    for (std::size_t m = 0; m < 5; ++m)
        for (std::size_t k = 0; k < 25; ++k) {
            const std::size_t at = 258 + 256 * m + 204 + 2 * k;
            scene.party[at] = static_cast<std::uint8_t>(1 + (m * 25 + k) % 256);
        }
    scene.countdown = 120;
    auto map = std::make_shared<ks1::scene::SceneMap>();
    map->rows = 96;
    map->cols = 160;
    map->cells.assign(std::size_t{96} * 160 * 3, 0);
    scene.map = map;
    scene.row = 40;
    scene.col = 42;
    return scene;
}

// One unlock pass per iteration (the MCP host runs it at every decision) beside a copy of the
// party block's 3,974 bytes.
void BM_UpdateUnlocks(benchmark::State& state) {
    const Scene scene = full_ground_scene();
    app::journal::Journal journal;
    bench::VsMemcpy ratio(scene.party.size());
    ratio.start();
    for (auto _ : state) {
        app::journal::update_unlocks(journal, scene);
        benchmark::DoNotOptimize(journal);
    }
    ratio.report(state);
}
BENCHMARK(BM_UpdateUnlocks);

// The MCP help text of a walking ground scene, beside a copy of the embedded document.
void BM_HelpText(benchmark::State& state) {
    const Scene scene(ScreenKind::Ground);
    bench::VsMemcpy ratio(app::help::knowledge_document().size());
    ratio.start();
    for (auto _ : state) benchmark::DoNotOptimize(app::help::help_text(scene, nullptr));
    ratio.report(state);
}
BENCHMARK(BM_HelpText);

}  // namespace
