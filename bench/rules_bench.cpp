/*
 * Times three stages between the built-in rules text and an NPC profile: reading the text into a
 * document, loading it into a compendium, and looking profiles up in a loaded compendium. The two
 * text benchmarks take the same input and the same memcpy reference, so their ratios can be
 * compared directly. The profile benchmark fills a data segment, makes the game and loads the
 * compendium before its timed loop.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/idle_host.h"
#include "bench/ratio.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "ks1/ground/rules/adapters.h"
#include "ks1/ground/rules/compendium_load.h"
#include "ks1/ground/rules/default_npcs.h"
#include "ks1/ground/rules/rules_text.h"
#include "ks1/ground/state/state.h"

namespace {

// The built-in rules text loaded into a compendium, as every game start does.
void BM_CompendiumLoadDefault(benchmark::State& state) {
    const std::string_view text = ks1::compendium::DEFAULT_NPCS_TOML;
    bench::VsMemcpy ratio(text.size());
    ratio.start();
    for (auto _ : state) benchmark::DoNotOptimize(ks1::compendium::load(text));
    ratio.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CompendiumLoadDefault);

// The reader alone over the built-in text.
void BM_ParseDocumentDefault(benchmark::State& state) {
    const std::string_view text = ks1::compendium::DEFAULT_NPCS_TOML;
    bench::VsMemcpy ratio(text.size());
    ratio.start();
    for (auto _ : state) benchmark::DoNotOptimize(ks1::compendium::parse_document(text));
    ratio.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseDocumentDefault);

// The profiles of 32 NPCs with the built-in compendium: pictures 0..31 (roles, one missing
// role among them), every eighth NPC invulnerable.
void BM_NpcProfile32(benchmark::State& state) {
    engine::Bytes ds(0x10000, 0);
    for (std::uint8_t n = 1; n <= 32; ++n) {
        // Records lie 46 bytes apart and are counted from 1, so NPC 1 starts at 0x6422 and NPC 32
        // at 0x69B4, inside the 64 KiB segment.
        const std::size_t at = 0x63F4 + 46u * n;
        ds[at + 9] = static_cast<std::uint8_t>(n - 1);
        // NPCs 8, 16, 24 and 32 get 255; the other 28 get 20.
        ds[at + 10] = n % 8 == 0 ? 255 : 20;
        ds[at + 11] = 3;
    }
    const ks1::GroundGame game = ks1::state::new_game(
        ds, engine::Bytes(ks1::kPartyBlockBytes, 0), std::make_unique<bench::IdleHost>(),
        std::make_unique<engine::VirtualClock>(), std::make_unique<engine::files::OverlayFiles>());
    const ks1::compendium::Compendium compendium =
        *ks1::compendium::load(ks1::compendium::DEFAULT_NPCS_TOML);
    for (auto _ : state)
        for (std::uint8_t n = 1; n <= 32; ++n)
            benchmark::DoNotOptimize(ks1::adapters::npc_profile(game, n, compendium));
    // One pass makes 32 calls, so the reported rate is per profile, not per pass.
    state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_NpcProfile32);

}  // namespace
