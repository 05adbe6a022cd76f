#include <benchmark/benchmark.h>

#include <string>

#include "app/ovrel/layout.h"
#include "app/ovrel/tabs.h"
#include "bench/ratio.h"

namespace {

// A paragraph of 1,024 characters in words of 3 to 11 letters.
std::string paragraph() {
    std::string out;
    for (std::size_t i = 0; out.size() < 1024; ++i) {
        out.append(3 + i % 9, static_cast<char>('a' + i % 26));
        out += ' ';
    }
    out.resize(1024);
    return out;
}

// The page's wrap of one paragraph at 312 units with the panel font, beside a copy of its bytes.
void BM_WrapToWidth(benchmark::State& state) {
    const app::ovrel::PageFont font = app::ovrel::PageFont::panel();
    const std::string text = paragraph();
    bench::VsMemcpy ratio(text.size());
    ratio.start();
    for (auto _ : state) benchmark::DoNotOptimize(app::ovrel::wrap_to_width(text, 312, font));
    ratio.report(state);
}
BENCHMARK(BM_WrapToWidth);

// The Log tab's lines over a full log of 256 entries with a party of five to pick out, font
// resolved once a call as the page does, beside a copy of the entries' text bytes.
void BM_LogTabLines(benchmark::State& state) {
    ks1::scene::Scene scene(ks1::scene::ScreenKind::Ground);
    scene.party.assign(3974, 0);
    scene.party[0] = 0x1F;
    const char* names[] = {"Ann", "Bo", "Cyra", "Dmitri", "Eve"};
    for (std::size_t s = 0; s < 5; ++s)
        for (std::size_t i = 0; names[s][i] != 0; ++i) scene.party[258 + 256 * s + i] = names[s][i];
    app::combat_log::CombatLog log;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        std::string line = i % 16 == 0 ? "Round " + std::to_string(i / 16) + " begins."
                                       : std::string(names[i % 5]) +
                                             " fires at the thug in the corridor and hits for " +
                                             std::to_string(i % 7) + " points of damage.";
        bytes += line.size();
        log.entries.push_back({1, std::move(line)});
    }
    app::ovrel::TabState tabs;
    tabs.tab = app::ovrel::kTabLog;
    tabs.log = &log;
    bench::VsMemcpy ratio(bytes);
    ratio.start();
    for (auto _ : state) benchmark::DoNotOptimize(app::ovrel::tab_lines(scene, tabs, {}));
    ratio.report(state);
}
BENCHMARK(BM_LogTabLines);

}  // namespace
